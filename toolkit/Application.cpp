#include "toolkit/Application.h"

#include "toolkit/Dialogs.h"
#include "toolkit/Forms.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QSettings>
#include <QStyleFactory>
#include <QWidget>

namespace {
TApplication theApplication;
}

TApplication* Application = &theApplication;

QString TitleFromExecutable(const QString& path) {
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    // The first letter stays as it is; only the rest is lowered.
    return name.left(1) + name.mid(1).toLower();
}

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void InitializeToolkit() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    InstallAccessibleRoles();
    // A settings path below a file can be neither created nor read: the file dialog's
    // history and the like go nowhere.
    const QString nowhere = QStringLiteral("/dev/null");
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (auto scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, nowhere);
    // The program carries its icon as MAINICON; every window's caption shows it.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
}

void TApplication::RegisterForm(QWidget* form) {
    if (!mainForm_)
        mainForm_ = form;
}

QString TApplication::Title() const {
    return TitleFromExecutable(QCoreApplication::applicationFilePath());
}

int TApplication::Run() {
    QApplication::setQuitOnLastWindowClosed(false);
    if (mainForm_)
        mainForm_->show();
    return QApplication::exec();
}

void TApplication::ShowException(const std::exception& error) {
    ShowErrorBox(Title(), ErrorBoxText(QString::fromUtf8(error.what())));
}
