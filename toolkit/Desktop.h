#pragma once
// How windows meet the desktop: kept within the screen's work area, off the task bar where the
// application already has its entry, and controls with room for their captions.
#include <QMargins>
#include <QRect>
#include <cstdio>

class QAbstractButton;
class QPushButton;
class QString;
class QWidget;

// The frame moved into the area by the least distance, and cut to the area's size where it
// is larger. A frame that fits is returned as it is.
QRect KeptWithin(const QRect& frame, const QRect& area);

// Before `window` shows: its frame (the one the window manager drew, or `assumedFrame` around
// the client area while none has been drawn yet) kept within the work area of its screen, the
// panels left out. Where it must shrink, the window's content scrolls.
void KeepOnScreen(QWidget* window, const QMargins& assumedFrame);

// Before `window` shows: keeps it off the task bar, so that the application keeps one entry
// (X11: asks the window manager for _NET_WM_STATE_SKIP_TASKBAR; Windows: the main window owns
// it). Elsewhere it does nothing.
void KeepOffTaskBar(QWidget* window);

// Before the QApplication exists: where the session offers X11 beside Wayland (XWayland) and
// Qt's platform was not chosen (QT_QPA_PLATFORM), the program runs on X11, and on Wayland only
// when no X server answers. Only X11 lets a program place its windows, keep one off the task
// bar and minimise them together; the menu entry, and any other way of starting it, gets that.
void PreferX11BesideWayland();

// Whether a window can be shown at all: on Windows always; elsewhere when Qt's platform was
// chosen (QT_QPA_PLATFORM) or a display is there to connect to (DISPLAY, WAYLAND_DISPLAY).
bool WindowSystemAvailable();

// Windows: a window program has no console of its own, so the lines it prints from a command
// prompt or a script would go nowhere; where its output was not redirected, it writes them to
// the console it was started from. Standard output and error become binary, so that a file or
// pipe gets the bytes a Linux run writes ('\n' alone). Elsewhere nothing to do.
void UseParentConsole();

// Windows: the text written to the console that stream is, in UTF-16, which a console shows
// whatever its code page; false where the stream is no console (and elsewhere).
bool WriteToConsole(std::FILE* stream, const QString& text);

// Once the QApplication exists: the fonts that travel with the program (the Windows build's
// Liberation Sans, in the folder fonts beside it) are made available to it. Elsewhere the
// system's fonts serve.
void AddShippedFonts();

// The size a push button needs to show its caption whole in its font: its stored size where
// that is enough.
QSize RoomForCaption(const QPushButton* button);
// Grows the button to hold its caption (radio buttons: marker and caption); never shrinks it.
void GrowToCaption(QAbstractButton* button);
