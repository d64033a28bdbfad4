#include "Keys.h"

#include "KeyPlace.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>

namespace {

class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!enter || !button || !button->hasFocus() ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // Held down, the key presses once, as Space does.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

constexpr int kLongestHold = 1000;   // ms a key may stay down before a window opens anyway
constexpr int kReaderTakesKey = 150; // ms after a key comes up before a window opens

class KeyWatcher : public QObject {
public:
    using QObject::QObject;

    QSet<quint32> down; // keys by their codes
    QElapsedTimer sinceRelease;
    QPointer<QEventLoop> waiting;

private:
    static bool holdsMenuBar(QObject* watched) {
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && widget->findChild<QMenuBar*>();
    }
    static void checkForShortcuts(const QKeyEvent& key, QWidget* window) {
        if (!holdsMenuBar(window))
            return;
        // Qt 6 reads a modifier key's own modifier toggled: made with the modifiers the key
        // reports, the check would report them toggled once more.
        const auto made = [&key](Qt::KeyboardModifiers modifiers) {
            return QKeyEvent(QEvent::ShortcutOverride, key.key(), modifiers, key.nativeScanCode(),
                             key.nativeVirtualKey(), key.nativeModifiers());
        };
        const Qt::KeyboardModifiers toggled = made(key.modifiers()).modifiers() ^ key.modifiers();
        QKeyEvent check = made(key.modifiers() ^ toggled);
        QCoreApplication::sendEvent(window, &check);
    }

    const QEvent* arrival_ = nullptr; // the last Alt's check as it arrived
    quint64 arrivalTime_ = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // The check as the key arrives goes to no menu bar's window; that of the key the
            // controls get does.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Alt && key->key() != Qt::Key_Meta)
                return false;
            if (watched->isWindowType() && event->spontaneous()) {
                arrival_ = event;
                arrivalTime_ = key->timestamp();
                return false;
            }
            return event == arrival_ && key->timestamp() == arrivalTime_ && holdsMenuBar(watched);
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // Counted as the controls get them, after the screen reader.
            auto* key = static_cast<QKeyEvent*>(event);
            if (!watched->isWidgetType() || key->isAutoRepeat())
                return false;
            if (event->type() == QEvent::KeyPress) {
                down.insert(key->nativeScanCode());
                // Come straight, with no screen reader between: the check the menu bar's
                // window missed on arrival.
                if (event->spontaneous() &&
                    (key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta))
                    checkForShortcuts(*key, static_cast<QWidget*>(watched)->window());
            } else {
                down.remove(key->nativeScanCode());
                sinceRelease.start();
                if (down.isEmpty() && waiting)
                    waiting->quit();
            }
            return false;
        }
        case QEvent::ApplicationDeactivate:
            // Let go elsewhere: the program never hears of it.
            down.clear();
            return false;
        default:
            return false;
        }
    }
};

QPointer<KeyWatcher> watcher;

void runEventsFor(int ms, KeyWatcher* quitter = nullptr) {
    QEventLoop loop;
    if (quitter)
        quitter->waiting = &loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

void WatchKeys() {
    if (!watcher) {
        watcher = new KeyWatcher(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watcher);
    }
}

void WaitForKeysUp() {
    if (!watcher)
        return;
    if (!watcher->down.isEmpty())
        runEventsFor(kLongestHold, watcher);
    if (watcher && QAccessible::isActive() && watcher->sinceRelease.isValid() &&
        watcher->sinceRelease.elapsed() < kReaderTakesKey)
        runEventsFor(int(kReaderTakesKey - watcher->sinceRelease.elapsed()));
}

Qt::Key LatinLetterOf(const QKeyEvent& event) {
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return Qt::Key(key);
    // A letter of another script (Qt gives those as their capital's code point); a key that
    // types a digit or a sign in its layout stands for no letter.
    if (key > 0 && key <= 0xffff && QChar(char16_t(key)).isLetter())
        return LetterAtPlace(event.nativeScanCode());
    return Qt::Key_unknown;
}

void PressButtonsByEnter() {
    // Once for each application object: the filter goes with it.
    static QPointer<EnterPresses> filter;
    if (!filter) {
        filter = new EnterPresses(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}
