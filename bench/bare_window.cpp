// The start-up and memory floors: the least a Qt Widgets program does to show a window of the
// quiz's main window size. Width and height come from the command line (the bench reads them
// from the quiz's own first frame), so the frames are the same size.
//
// --menu adds a menu bar with the main window's two top items; --text adds that menu bar and
// a label too, in a window font picked from the installed families as the quiz picks its
// own: what the quiz's first frame shows, and the start-up floor. Without either it is a bare
// window that draws no text at all (fontconfig never even reads its configuration).
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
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
    const QString mode = argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (mode == QStringLiteral("--menu") || mode == QStringLiteral("--text")) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        if (mode == QStringLiteral("--text")) {
            const QStringList installed = QFontDatabase::families();
            QStringList families;
            for (const QString& family :
                 {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")})
                if (installed.contains(family, Qt::CaseInsensitive))
                    families << family;
            QFont font;
            font.setFamilies(families);
            font.setPixelSize(11);
            window.setFont(font);
        }
        auto* bar = new QMenuBar(&window);
        bar->addAction(QStringLiteral("Регистрация"));
        QMenu* information = bar->addMenu(QStringLiteral("Информация"));
        information->addAction(QStringLiteral("Инструкция"));
        layout->addWidget(bar);
        if (mode == QStringLiteral("--text"))
            layout->addWidget(new QLabel(QStringLiteral("Тест 1"), &window));
        layout->addStretch();
    }
    window.show();
    return app.exec();
}
