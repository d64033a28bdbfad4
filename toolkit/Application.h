#pragma once
// The application object: the main window, the title, and the one place where an error
// escaping a handler is caught and shown (Qt must never see an exception in its loop).
#include "Errors.h"

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <utility>

// The title the toolkit uses when the program sets none: the executable's file name
// without folder, cut at its first full stop, every letter after the first in lower case.
QString TitleFromExecutable(const QString& path);

// The error box's text: the message, plus a full stop when its last character's code is
// higher than '.'.
QString ErrorBoxText(const QString& message);

// Settles the toolkit once the QApplication exists: a fixed widget style, the program's icon
// (the resource :/MAINICON.png) for all its windows, no settings store, so that Qt's own
// widgets persist nothing on the program's behalf, Qt's own texts in the system's language, and
// Enter pressing the focused push button.
void InitializeToolkit();

// For a program that keeps settings of its own: after InitializeToolkit, QSettings in
// IniFormat for the user go to the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config) as Qt would put them; what Qt's own widgets would store still goes nowhere.
void KeepUserSettings();

// Qt's own texts (the file dialog's labels and buttons, an edit box's context menu) in the
// language of the locale, from Qt's translations installed on the system; they replace those
// an earlier call installed. English and the C locale need none. False when nothing is
// installed for the locale. The toolkit's own boxes keep their English titles and buttons.
bool InstallQtTranslations(const QLocale& locale);

class TApplication {
public:
    // The first form registered becomes the main form; closing it ends the loop. (Once
    // destroyed, the next form registered takes its place.)
    void RegisterForm(QWidget* form);
    QWidget* MainForm() const { return mainForm_; }
    QString Title() const;
    // A program that names itself: its title instead of the executable's name.
    void SetTitle(const QString& title) { title_ = title; }

    // Shows the main form in the state the process was asked for and runs the loop.
    int Run();

    void ShowException(const std::exception& error);

    // For the program's start: work that windows made from now on put off (their controls)
    // runs once the main window's first frame is out, so that frame waits for nothing it
    // does not show. A handler that runs earlier has it done first. Without this call,
    // nothing is put off.
    void DeferStartUpWork() { deferring_ = true; }
    bool DefersStartUpWork() const { return deferring_; }
    // Work for `owner`, dropped if the owner is gone by then.
    void Defer(QObject* owner, std::function<void()> work);
    // Runs the work put off, in the order it was given.
    void RunDeferred();

    // Runs a handler; an error it raises ends the handler and goes to the error box.
    template <class F> void Handle(F&& handler) noexcept {
        RunDeferred();
        try {
            handler();
        } catch (const std::exception& error) {
            ShowException(error);
        } catch (...) {
            ShowException(Exception("Unknown error"));
        }
    }

private:
    QPointer<QWidget> mainForm_;
    QString title_;
    bool deferring_ = false;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> deferred_;
};

extern TApplication* Application;
