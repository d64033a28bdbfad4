// The start-up and memory floor: the least a Qt Widgets program does to show a window of the
// quiz's main window size. Width and height come from the command line (the bench reads them
// from the quiz's own first frame), so the two frames are the same size.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    if (argc >= 3)
        window.resize(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt());
    window.show();
    return app.exec();
}
