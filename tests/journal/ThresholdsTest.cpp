// The mark thresholds where the settings file cannot be written: not remembered, the reason
// given, in the window's status bar too; an existing file keeps what else it holds.
#include "JournalWindow.h"
#include "Marks.h"
#include "SettingsBar.h"

#include <QFile>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A settings file that cannot be written: the thresholds are not remembered, and the reason
// is given; an existing file keeps what else it holds.
TEST(Reading, ThresholdsWhereTheyCannotBeStored) {
    QTemporaryDir scratch;
    const QString blocked = scratch.filePath(QStringLiteral("file"));
    {
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a folder\n");
    }
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, blocked);
    const QString error = StoreMarks({80, 60, 40});
    EXPECT_TRUE(
        error.startsWith(QStringLiteral("Пороги оценок не запомнятся: не удалось записать ")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("suvelar-journal.ini"))) << error.toStdString();
    EXPECT_EQ(StoredMarks(), MarkThresholds{});
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "not a folder\n");
    {
        // The window says so in its status bar, and uses the thresholds all the same.
        JournalWindow window;
        auto* five = window.findChild<QSpinBox*>(QStringLiteral("markFive"));
        ASSERT_TRUE(five);
        five->setValue(80);
        EXPECT_TRUE(window.statusBar()->currentMessage().startsWith(
            QStringLiteral("Пороги оценок не запомнятся")))
            << window.statusBar()->currentMessage().toStdString();
        EXPECT_EQ(window.Settings()->Settings().marks, (MarkThresholds{80, 70, 50}));
    }

    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch.path());
    const QString ini = scratch.filePath(QStringLiteral("suvelar/suvelar-journal.ini"));
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("window/other"), 7);
    EXPECT_EQ(StoreMarks({80, 60, 40}), QString());
    EXPECT_EQ(StoredMarks(), (MarkThresholds{80, 60, 40}));
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("window/other")).toInt(),
              7);
}
