// The journal's window on the screens schools have: laid out in what 1024 × 768 and 1366 × 768
// leave beside a task bar, every control the teacher needs stands whole within the window and
// every column of the table comes into sight; and a folder opened any way is watched.
#include "ModalScript.h"
#include "TestSupport.h"

#include "Cp1251.h"
#include "JournalWindow.h"
#include "SettingsBar.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

namespace {

const QString kGolden = QStringLiteral(GOLDEN_DIR);

// A results file the quiz wrote, for another pupil of another class.
QByteArray resultsOf(const QString& pupil, const QString& schoolClass) {
    QByteArray bytes = readFile(kGolden + QStringLiteral("/all_answered.txt"));
    const qsizetype end = bytes.indexOf("\r\n");
    return QByteArray::fromStdString(
               cp1251::encode(pupil + u' ' + schoolClass + QStringLiteral(" класс"))) +
           bytes.mid(end);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A school's classes, with a long name and a class list, so that every control is as wide
// as a teacher will see it.
QString schoolFolder(const QTemporaryDir& dir) {
    const QString root = dir.filePath(QStringLiteral("школа"));
    writeFile(root + QStringLiteral("/7А/Абрамов.txt"),
              resultsOf(QStringLiteral("Абрамов Олег Ильич"), QStringLiteral("7А")));
    writeFile(root + QStringLiteral("/11 Б/Щербакова-Оглы.txt"),
              resultsOf(QStringLiteral("Щербакова-Оглы Анастасия-Виктория Константиновна"),
                        QStringLiteral("11 Б")));
    writeFile(root + QStringLiteral("/9В/Ли.txt"),
              resultsOf(QStringLiteral("Ли Ан Ир"), QStringLiteral("9В")));
    writeFile(root + QStringLiteral("/заметки.txt"), "not a results file\r\n");
    return root;
}

bool waitLoaded(JournalWindow& window) {
    return waitUntil([&] { return !window.Loading(); }, std::chrono::minutes(1));
}

QString nameOf(const QWidget* widget) {
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return QString::fromLatin1(widget->metaObject()->className());
}

// The controls a teacher uses, and the views: everything but the parts of the views.
QList<QWidget*> teacherControls(QWidget* window) {
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
        bool insideView = false;
        for (QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget())
            insideView =
                insideView || qobject_cast<QAbstractScrollArea*>(up) || qobject_cast<QTabBar*>(up);
        if (control && !insideView && w->isVisibleTo(window))
            controls << w;
    }
    for (const char* view : {"pupilTable", "classViews", "skippedFiles"})
        controls << window->findChild<QWidget*>(QString::fromLatin1(view));
    return controls;
}

// The widget's rectangle in the window, cut by each of its parents as they draw it.
QRect shownPart(const QWidget* widget, const QWidget* window) {
    QRect shown = widget->rect();
    for (const QWidget* w = widget; w != window; w = w->parentWidget()) {
        shown.translate(w->pos());
        shown &= w->parentWidget()->rect();
    }
    return shown;
}

struct Screen {
    const char* name;
    QSize client; // the window's inside, less a 30-pixel task bar and the frame; none: its least
    int rows;     // of the table in sight at least
};

void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.name;
}

std::string screenName(const ::testing::TestParamInfo<Screen>& screen) {
    return screen.param.name;
}

class JournalScreens : public ::testing::TestWithParam<Screen> {};

// Every control stands whole in the window, none over another, Tab going as the row reads;
// the window keeps the size it was given (its least is no larger), and made as small as it
// goes, nothing is cut either; every column of the table can be brought beside the frozen
// name.
TEST_P(JournalScreens, EveryControlWholeAndEveryColumnInReach) {
    const Screen screen = GetParam();
    QTemporaryDir dir;
    const QString folder = schoolFolder(dir);
    const QString roster = dir.filePath(QStringLiteral("список 7А.txt"));
    writeFile(roster, QStringLiteral("Абрамов Олег Ильич\nБелова Анна Петровна\n").toUtf8());

    JournalWindow window;
    window.show();
    window.resize(screen.client);
    // Not watched: a poll's new status line mid-test would move the least size it measures.
    window.Load({folder}, false);
    ASSERT_TRUE(waitLoaded(window));
    ASSERT_TRUE(window.Settings()->LoadRoster(roster).isEmpty());
    auto* lessonEnded = window.findChild<QCheckBox*>(QStringLiteral("lessonEnded"));
    lessonEnded->setChecked(true);
    QApplication::processEvents();
    QSize size = screen.client;
    if (size.isEmpty()) {
        // The least size, once the layout has settled at it: the row's wrapping depends on the
        // width, and the table's deferred fitting may run after the first resize.
        EXPECT_TRUE(waitUntil([&window] {
            const QSize least = window.minimumSize();
            window.resize(least);
            QApplication::processEvents();
            return window.minimumSize() == least;
        }));
        size = window.minimumSize();
    }
    window.resize(size);
    QApplication::processEvents();

    EXPECT_LE(window.minimumSize().width(), size.width());
    EXPECT_LE(window.minimumSize().height(), size.height());
    EXPECT_EQ(window.size(), size) << "the window would not shrink to the screen";

    const QList<QWidget*> controls = teacherControls(&window);
    for (const char* needed :
         {"openFolder", "openFiles",   "saveTable",   "saveChart",    "saveWorkbook",
          "saveReport", "printReport", "watchFolder", "classFilter",  "markFive",
          "markFour",   "markThree",   "attemptRule", "everyAttempt", "lessonEnded",
          "lessonEnd",  "roster",      "dropRoster",  "classAverage", "loadStatus"})
        EXPECT_TRUE(std::ranges::any_of(
            controls,
            [needed](const QWidget* w) { return w->objectName() == QString::fromLatin1(needed); }))
            << needed << " is not shown";
    for (const QWidget* w : controls) {
        const std::string name = nameOf(w).toStdString();
        const QRect inWindow(w->mapTo(&window, QPoint(0, 0)), w->size());
        EXPECT_EQ(shownPart(w, &window), inWindow) << name << " is cut";
        const QSize least = qobject_cast<const QLabel*>(w) ? w->sizeHint() : w->minimumSizeHint();
        EXPECT_GE(w->width(), least.width()) << name << " is narrower than its text";
        EXPECT_GE(w->height(), least.height()) << name << " is lower than its text";
        for (const QWidget* other : controls) {
            if (other == w || other->isAncestorOf(w) || w->isAncestorOf(other))
                continue;
            const QRect otherInWindow(other->mapTo(&window, QPoint(0, 0)), other->size());
            EXPECT_FALSE(inWindow.intersects(otherInWindow))
                << name << " lies over " << nameOf(other).toStdString();
        }
    }

    // Tab goes through the row as it reads, line by line, left to right, wherever it wrapped.
    std::vector<QWidget*> tabbed;
    for (QWidget* w = window.findChild<QWidget*>(QStringLiteral("openFolder"));
         w && std::ranges::find(tabbed, w) == tabbed.end(); w = w->nextInFocusChain())
        if (controls.contains(w) && (w->focusPolicy() & Qt::TabFocus) &&
            !qobject_cast<QAbstractScrollArea*>(w) && !qobject_cast<QTabWidget*>(w))
            tabbed.push_back(w);
    const auto readsBefore = [&window](const QWidget* a, const QWidget* b) {
        const QRect ra(a->mapTo(&window, QPoint(0, 0)), a->size());
        const QRect rb(b->mapTo(&window, QPoint(0, 0)), b->size());
        const bool sameLine = ra.center().y() >= rb.top() && ra.center().y() <= rb.bottom();
        return sameLine ? ra.left() < rb.left() : ra.top() < rb.top();
    };
    for (size_t i = 1; i < tabbed.size(); ++i)
        EXPECT_TRUE(readsBefore(tabbed[i - 1], tabbed[i]))
            << "Tab goes from " << nameOf(tabbed[i - 1]).toStdString() << " back to "
            << nameOf(tabbed[i]).toStdString();
    EXPECT_GE(tabbed.size(), size_t(18)) << "the row's controls are not all reached by Tab";

    auto* table = window.findChild<QTableView*>(QStringLiteral("pupilTable"));
    auto* frozen = window.findChild<QTableView*>(QStringLiteral("frozenColumn"));
    ASSERT_GE(table->viewport()->height(),
              screen.rows * table->verticalHeader()->defaultSectionSize())
        << "the table has no room for " << screen.rows << " rows";
    const QHeaderView* header = table->horizontalHeader();
    EXPECT_TRUE(table->horizontalScrollBar()->maximum() > 0 ||
                header->length() <= table->viewport()->width());
    for (int visual = 1; visual < header->count(); ++visual) {
        const QModelIndex cell = table->model()->index(0, header->logicalIndex(visual));
        table->scrollTo(cell);
        const QRect rect = table->visualRect(cell);
        SCOPED_TRACE(
            table->model()->headerData(cell.column(), Qt::Horizontal).toString().toStdString());
        EXPECT_GE(rect.left(), frozen->columnWidth(header->logicalIndex(0)));
        EXPECT_LE(rect.right(), table->viewport()->width());
    }
}

INSTANTIATE_TEST_SUITE_P(SchoolScreens, JournalScreens,
                         ::testing::Values(Screen{"1024x768", {1024 - 8, 768 - 30 - 34}, 5},
                                           Screen{"1366x768", {1366 - 8, 768 - 30 - 34}, 5},
                                           Screen{"1280x1024", {1280 - 8, 1024 - 30 - 34}, 10},
                                           Screen{"least", {}, 1}),
                         screenName);

// Opened by the menu, dropped on the window, or named on the command line (and by a desktop
// shortcut, which names it there): a folder is watched, until the teacher unticks the box;
// files alone are not.
TEST(JournalWatch, AFolderOpenedAnyWayIsWatched) {
    QTemporaryDir dir;
    const QString folder = schoolFolder(dir);
    const QString file = folder + QStringLiteral("/7А/Абрамов.txt");
    struct Case {
        const char* how;
        QStringList paths;
        std::function<void(JournalWindow&, const QStringList&)> open;
        bool watched;
    };
    const auto byMenu = [](JournalWindow& window, const QStringList& paths) {
        ModalScript script;
        script.then([&paths](QDialog* d) {
            auto* chooser = qobject_cast<QFileDialog*>(d);
            ASSERT_TRUE(chooser);
            chooser->setDirectory(paths.front());
            QMetaObject::invokeMethod(chooser, "accept");
        });
        window.findChild<QPushButton*>(QStringLiteral("openFolder"))->click();
        EXPECT_TRUE(script.done());
    };
    const auto byDrop = [](JournalWindow& window, const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        // As a file manager's drag arrives: entering the window, then let go over it.
        const QPoint at = window.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
        EXPECT_TRUE(drop.isAccepted());
    };
    // As main() does with the paths it was given.
    const auto byCommandLine = [](JournalWindow& window, const QStringList& paths) {
        window.Load(paths);
    };
    const std::vector<Case> cases = {
        {"the menu", {folder}, byMenu, true},
        {"a drop", {folder}, byDrop, true},
        {"a drop of a file and a folder", {file, folder + QStringLiteral("/9В")}, byDrop, true},
        {"the command line", {folder}, byCommandLine, true},
        {"a drop of a file", {file}, byDrop, false},
        {"the command line naming a file", {file}, byCommandLine, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        JournalWindow window;
        window.show();
        c.open(window, c.paths);
        ASSERT_TRUE(waitUntil([&] { return !window.ShownPupils().empty() && !window.Loading(); },
                              std::chrono::minutes(1)));
        auto* watch = window.findChild<QCheckBox*>(QStringLiteral("watchFolder"));
        EXPECT_EQ(watch->isChecked(), c.watched);
        EXPECT_EQ(watch->isEnabled(), c.watched);
        EXPECT_EQ(window.Watching(), c.watched);
        if (c.watched) {
            // The teacher may untick it.
            watch->click();
            EXPECT_FALSE(window.Watching());
        }
    }
}

} // namespace
