#pragma once
// A way to answer the modal boxes that a handler opens, and keys typed as a person types them:
// for any window's tests, the quiz's or the journal's.
#include "FolderSnapshot.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

// What a modal box showed when the script met it.
struct SeenBox {
    QString title;
    QString text; // the message, or the input box's prompt
    QStringList buttons;
};

// Answers the modal boxes as they open, in order, one action each.
class ModalScript {
public:
    using Action = std::function<void(QDialog*)>;

    ModalScript& then(Action action) {
        actions_.push_back(std::move(action));
        return *this;
    }
    const std::vector<SeenBox>& seen() const { return seen_; }
    bool done() const { return actions_.empty(); }

private:
    void answer(QDialog* dialog) {
        SeenBox box{dialog->windowTitle(), {}, {}};
        if (auto* message = dialog->findChild<QLabel*>(QStringLiteral("Message")))
            box.text = message->text();
        else if (auto* prompt = dialog->findChild<QLabel*>())
            box.text = prompt->text();
        for (auto* b : dialog->findChildren<QPushButton*>())
            box.buttons << b->text();
        seen_.push_back(box);
        if (actions_.empty()) {
            ADD_FAILURE() << "unexpected modal box: " << box.title.toStdString();
            dialog->done(0);
            return;
        }
        Action action = std::move(actions_.front());
        actions_.pop_front();
        action(dialog);
    }

    std::deque<Action> actions_;
    std::vector<SeenBox> seen_;
    ModalWatch watch_{[this](QDialog* dialog) { answer(dialog); }};
};

// Presses the button whose caption, without its shortcut mark, is the one given.
inline ModalScript::Action PressLabelled(const QString& caption) {
    return [caption](QDialog* d) {
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->text().remove(u'&') == caption)
                return b->click();
        ADD_FAILURE() << "no button " << caption.toStdString();
        d->done(0);
    };
}

// Typing as a pupil would: one key event per character, carrying its text.
inline void typeText(QWidget* widget, const QString& text) {
    for (const char32_t codePoint : text.toUcs4()) {
        const QString c = QString::fromUcs4(&codePoint, 1);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, c);
        QApplication::sendEvent(widget, &release);
    }
}

inline void pressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Makes the window the active one, as a click on it would; false if the platform never did.
inline bool activate(QWidget* window) {
    window->activateWindow();
    return waitUntil([window] { return QApplication::activeWindow() == window; },
                     std::chrono::seconds(5));
}

// Actions for the script.
inline ModalScript::Action typeAndEnter(const QString& text) {
    return [text](QDialog* d) {
        auto* field = d->findChild<QLineEdit*>();
        typeText(field, text);
        pressKey(field, Qt::Key_Return);
    };
}
inline ModalScript::Action pressButton(const QString& caption) {
    return [caption](QDialog* d) {
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->text() == caption)
                return b->click();
        ADD_FAILURE() << "no button " << caption.toStdString();
        d->done(0);
    };
}
inline ModalScript::Action pressEscape() {
    return [](QDialog* d) { pressKey(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape); };
}
inline ModalScript::Action closeBox() {
    return [](QDialog* d) { d->close(); };
}
