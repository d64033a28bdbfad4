#include "Keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <string_view>

namespace {

// The letters by key code as X and Wayland number keys (evdev code + 8), row by row on a US
// keyboard.
struct Row {
    quint32 first;
    std::string_view letters;
};
constexpr Row kRows[] = {{24, "QWERTYUIOP"}, {38, "ASDFGHJKL"}, {52, "ZXCVBNM"}};

Qt::Key letterAtPlace(quint32 code) {
    for (const Row& row : kRows)
        if (code >= row.first && code - row.first < row.letters.size())
            return Qt::Key(row.letters[code - row.first]);
    return Qt::Key_unknown;
}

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

} // namespace

Qt::Key LatinLetterOf(const QKeyEvent& event) {
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return Qt::Key(key);
    // A letter of another script (Qt gives those as their capital's code point); a key that
    // types a digit or a sign in its layout stands for no letter.
    if (key > 0 && key <= 0xffff && QChar(char16_t(key)).isLetter())
        return letterAtPlace(event.nativeScanCode());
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
