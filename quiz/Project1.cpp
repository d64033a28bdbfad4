// The quiz: the main window and the test window, created once, and the event loop. Under a
// Wayland session it runs through XWayland, where there is one (PreferX11BesideWayland).
#include "Desktop.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>

int main(int, char* argv[]) {
    // The program reads no argument, and Qt's own options (-qwindowtitle and the like) must
    // not reach the toolkit either: it is handed the program's name alone.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    PreferX11BesideWayland();
    QApplication app(toolkitArgc, toolkitArgv);
    AddShippedFonts();
    InitializeToolkit();
    // Both windows are made before the main one shows, the test window with its pictures'
    // data; their controls, none of which the first frame shows, follow that frame.
    Application->DeferStartUpWork();
    Form1 = new TForm1;
    Form2 = new TForm2;
    const int code = Application->Run();
    delete Form2;
    delete Form1;
    return code;
}
