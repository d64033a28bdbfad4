// The quiz: the main window and the test window, created once, and the event loop.
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    InitializeToolkit();
    Form1 = new TForm1;
    Form2 = new TForm2;
    const int code = Application->Run();
    delete Form2;
    delete Form1;
    return code;
}
