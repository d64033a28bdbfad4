#include "Application.h"
#include "Desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QWidget>
#include <windows.h>

// Windows gives a task-bar entry to every top-level window that has no owner: the window is
// owned by the main window, which also keeps it above the main window and minimises the two
// together.
void KeepOffTaskBar(QWidget* window) {
    QWidget* main = Application ? Application->MainForm() : nullptr;
    if (!main || main == window)
        return;
    const auto owned = reinterpret_cast<HWND>(window->winId());
    const auto owner = reinterpret_cast<HWND>(main->winId());
    ::SetWindowLongPtrW(owned, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

// Windows has one window system.
void PreferX11BesideWayland() {}

void AddShippedFonts() {
    const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(name));
}
