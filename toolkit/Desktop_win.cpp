#include "Application.h"
#include "Desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QString>
#include <QWidget>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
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

bool WindowSystemAvailable() {
    return true;
}

namespace {
bool redirected(DWORD stream) {
    const HANDLE handle = ::GetStdHandle(stream);
    return handle && handle != INVALID_HANDLE_VALUE;
}
} // namespace

void UseParentConsole() {
    const bool out = redirected(STD_OUTPUT_HANDLE), err = redirected(STD_ERROR_HANDLE);
    if (!(out && err) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!out)
            (void)std::freopen("CONOUT$", "w", stdout);
        if (!err)
            (void)std::freopen("CONOUT$", "w", stderr);
    }
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool WriteToConsole(std::FILE* stream, const QString& text) {
    const HANDLE console = ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(console, &mode))
        return false;
    std::fflush(stream);
    const std::wstring line = text.toStdWString();
    DWORD written = 0;
    return ::WriteConsoleW(console, line.c_str(), DWORD(line.size()), &written, nullptr);
}

void AddShippedFonts() {
    const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(name));
}
