// The start-up and memory floor: the least a Qt Widgets program does to show a window of the
// quiz's main window size. Width and height come from the command line (the bench reads them
// from the quiz's own first frame), so the two frames are the same size.
//
// With --menu it also carries a menu bar with the main window's two top items, the least
// that shows text: the gap to it is what showing any text at all costs (the font database,
// fontconfig's configuration), which the plain floor never pays.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    if (argc >= 3)
        window.resize(QString::fromLocal8Bit(argv[1]).toInt(),
                      QString::fromLocal8Bit(argv[2]).toInt());
    if (argc >= 4 && QString::fromLocal8Bit(argv[3]) == QStringLiteral("--menu")) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QMenuBar(&window);
        bar->addAction(QStringLiteral("Регистрация"));
        QMenu* information = bar->addMenu(QStringLiteral("Информация"));
        information->addAction(QStringLiteral("Инструкция"));
        layout->addWidget(bar);
        layout->addStretch();
    }
    window.show();
    return app.exec();
}
