// The save dialog as the pupil meets it: its settings, the folder it opens in, and that it
// stores nothing of its own. These tests run with a home folder of their own.
#include "QuizFixture.h"

#include "Dialogs.h"
#include "SaveDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Pieces are split at each bar and taken two at a time, so three pieces give one described entry
// and a leftover pattern. Within a pattern, semicolons turn into the spaces Qt expects:
// "*.txt;*.text" comes out as "(*.txt *.text)".
TEST(NameFilters, PairsDescriptionsWithPatterns) {
    const struct {
        const char* filter;
        QStringList expected;
    } cases[] = {
        // A last piece without a pattern stands as an entry of its own.
        {"Текстовый документ|*.text|*.txt",
         {QStringLiteral("Текстовый документ (*.text)"), QStringLiteral("*.txt")}},
        {"Text|*.txt;*.text|All|*",
         {QStringLiteral("Text (*.txt *.text)"), QStringLiteral("All (*)")}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameFilters(QString::fromUtf8(c.filter)), c.expected) << c.filter;
}

TEST(StartOf, UsesTheStoredFolderOnlyWhereItExists) {
    QTemporaryDir dir;
    // A bare name carries no folder, so the folder returned for it is the default one. Which
    // folder that is gets checked through the open dialog in SaveDialogTest.
    const QString fallback = StartOf(QStringLiteral("x.txt")).folder;
    // The rows under "gone" rely on that folder never being made. The Windows path is cut to its
    // last piece, "Результат.txt", while "a\b.txt" keeps its backslash because it follows an
    // existing folder.
    const struct {
        QString stored;
        DialogStart expected;
    } cases[] = {
        {dir.filePath(QStringLiteral("a.txt")), {dir.path(), QStringLiteral("a.txt")}},
        // A backslash is part of a name here.
        {dir.filePath(QStringLiteral("a\\b.txt")), {dir.path(), QStringLiteral("a\\b.txt")}},
        // A full path whose folder is gone is proposed whole, from the nearest folder there.
        {dir.filePath(QStringLiteral("gone/c.txt")),
         {dir.path(), dir.filePath(QStringLiteral("gone/c.txt"))}},
        {dir.filePath(QStringLiteral("gone/deeper/d")),
         {dir.path(), dir.filePath(QStringLiteral("gone/deeper/d"))}},
        {QStringLiteral("C:\\Documents and Settings\\Admin\\Рабочий стол\\Результат.txt"),
         {fallback, QStringLiteral("Результат.txt")}},
        {QStringLiteral("Итоги"), {fallback, QStringLiteral("Итоги")}},
    };
    for (const auto& c : cases) {
        const DialogStart start = StartOf(c.stored);
        EXPECT_EQ(start.folder, c.expected.folder) << c.stored.toStdString();
        EXPECT_EQ(start.name, c.expected.name) << c.stored.toStdString();
    }
}

// What the shown dialog offered.
struct Shown {
    // lookAndCancel fills this struct by position, so the order of members here must match its
    // list. Two swapped strings would still compile and land in each other's place.
    QString title, objectName, folder, fileName, selectedFilter, defaultSuffix;
    QStringList filters;
    // Each flag starts at the opposite of what the settings test expects, so a Shown that was
    // never filled in cannot pass.
    bool save = false, confirmsOverwrite = true, native = true, sizeGrip = false,
         applicationModal = false, visible = false;
};

// The action keeps only the pointer, so the Shown must outlive the run of the script. Everything
// is copied out before reject() closes the dialog.
ModalScript::Action lookAndCancel(Shown* shown) {
    return [shown](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        ASSERT_TRUE(dialog);
        // The box is read directly because selectedFiles() gives full paths, not the text the
        // pupil sees.
        auto* box = d->findChild<QLineEdit*>(kSaveDialogFileNameEdit);
        ASSERT_TRUE(box);
        *shown = {dialog->windowTitle(),
                  dialog->objectName(),
                  dialog->directory().absolutePath(),
                  box->text(),
                  dialog->selectedNameFilter(),
                  dialog->defaultSuffix(),
                  dialog->nameFilters(),
                  dialog->acceptMode() == QFileDialog::AcceptSave,
                  !dialog->testOption(QFileDialog::DontConfirmOverwrite),
                  !dialog->testOption(QFileDialog::DontUseNativeDialog),
                  dialog->isSizeGripEnabled(),
                  dialog->windowModality() == Qt::ApplicationModal,
                  dialog->isVisible()};
        dialog->reject();
    };
}

class SaveDialogTest : public QuizFixture {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the recursive deletions in the
    // tests below are not reached with another home folder.
    void SetUp() override {
        QuizFixture::SetUp();
        // Never look at, or change, a real user's folders.
        ASSERT_TRUE(QDir::homePath().contains(QStringLiteral("/home/save_dialog_test")))
            << QDir::homePath().toStdString();
    }
};

TEST_F(SaveDialogTest, OpensWithItsSettingsInTheDesktopOrElseTheHomeFolder) {
    const QString desktop = QDir::home().filePath(QStringLiteral("Desktop"));
    // Making or removing this folder steers the dialog only if Qt reports the same path as the
    // desktop.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), desktop);
    for (const bool withDesktop : {true, false}) {
        if (withDesktop)
            QDir().mkpath(desktop);
        else
            QDir(desktop).removeRecursively();
        // A new Shown for each round keeps the first round's values from satisfying the second.
        Shown shown;
        ModalScript script;
        // The step is queued before Execute(), since it has to act while that call is still
        // showing the dialog.
        script.then(lookAndCancel(&shown));
        EXPECT_FALSE(Form1->SaveDialog1->Execute());
        ASSERT_TRUE(script.done());

        EXPECT_EQ(shown.title, QStringLiteral("Сохранить как..."));
        EXPECT_EQ(shown.objectName, kSaveDialogName);
        EXPECT_EQ(shown.folder, withDesktop ? desktop : QDir::homePath());
        // The stored name is a Windows path, so only its last piece is offered, as in the StartOf
        // cases.
        EXPECT_EQ(shown.fileName, QStringLiteral("Результат.txt"));
        EXPECT_EQ(shown.filters, QStringList({QStringLiteral("Текстовый документ (*.text)"),
                                              QStringLiteral("*.txt")}));
        EXPECT_EQ(shown.selectedFilter, QStringLiteral("Текстовый документ (*.text)"));
        // With no default suffix, Qt leaves a name typed without an extension as it is.
        EXPECT_TRUE(shown.defaultSuffix.isEmpty());
        EXPECT_TRUE(shown.save);
        EXPECT_FALSE(shown.confirmsOverwrite);
        // Qt's own widget dialog is needed for findChild to reach the name box, the labels and the
        // buttons.
        EXPECT_FALSE(shown.native);
        EXPECT_TRUE(shown.sizeGrip);
        EXPECT_TRUE(shown.applicationModal);
        EXPECT_TRUE(shown.visible);
        // Cancelling leaves FileName at its stored value, so the second round starts from the same
        // name as the first.
        EXPECT_EQ(Form1->SaveDialog1->FileName,
                  QStringLiteral("C:\\Documents and Settings\\Admin\\Рабочий стол\\Результат.txt"));
    }
    QDir(desktop).removeRecursively();
}

TEST_F(SaveDialogTest, StoresNothingOfItsOwn) {
    // Where Qt keeps what its dialogs remember; emptied first, so what is found came now.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // This guards the recursive removal that follows. An unset variable fails here too, as it
    // reads as an empty string.
    ASSERT_TRUE(config.startsWith(QDir::homePath()));
    QDir(config).removeRecursively();

    QTemporaryDir dir(QDir::home().filePath(QStringLiteral("work-XXXXXX")));
    // The folder must exist for the dialog to walk into it; x.txt need not, since a save dialog
    // accepts a new name.
    QDir().mkdir(dir.filePath(QStringLiteral("sub")));
    {
        // Confirm a name after a walk into a folder (history), then open and cancel.
        ModalScript script;
        script
            .then([&dir](QDialog* d) {
                auto* dialog = qobject_cast<QFileDialog*>(d);
                ASSERT_TRUE(dialog);
                dialog->setDirectory(dir.filePath(QStringLiteral("sub")));
                dialog->findChild<QLineEdit*>(kSaveDialogFileNameEdit)
                    ->setText(dir.filePath(QStringLiteral("sub/x.txt")));
                // Called through the QDialog pointer because QFileDialog declares accept()
                // protected; the virtual call still runs QFileDialog's version.
                d->accept();
            })
            .then([](QDialog* d) { d->reject(); });
        EXPECT_TRUE(Form1->SaveDialog1->Execute());
        EXPECT_FALSE(Form1->SaveDialog1->Execute());
        EXPECT_TRUE(script.done());
    }
    // The second, cancelled run must leave the name confirmed by the first.
    EXPECT_EQ(Form1->SaveDialog1->FileName, dir.filePath(QStringLiteral("sub/x.txt")));
    // The dialog is gone: whatever it would store has been written by now.
    QStringList found;
    // Hidden is asked for because QDir::Files alone passes over dot files, and a settings file may
    // lie in a subfolder.
    for (QDirIterator it(config, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        found << it.next();
    EXPECT_TRUE(found.isEmpty()) << found.join(u' ').toStdString();
}

// The system's dialog speaks the desktop's language; the toolkit's own boxes keep their
// English titles and buttons whatever it is.
TEST_F(SaveDialogTest, SpeaksTheLanguageOfTheLocaleWhileTheBoxesKeepTheirEnglish) {
    const QStringList english = {QStringLiteral("Look in:"), QStringLiteral("File name:"),
                                 QStringLiteral("Files of type:"), QStringLiteral("Save"),
                                 QStringLiteral("Cancel")};
    const struct {
        QLocale locale;
        bool installed;
        QStringList texts; // look in, file name, file types, the two buttons
    } cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia),
         true,
         {QStringLiteral("Перейти к:"), QStringLiteral("Имя файла:"),
          QStringLiteral("Типы файлов:"), QStringLiteral("Сохранить"), QStringLiteral("Отмена")}},
        {QLocale(QLocale::English, QLocale::UnitedStates), false, english},
        {QLocale::c(), false, english},
    };
    // Captions carry a mnemonic mark, so "&Save" is compared as "Save". The text is taken by value
    // because remove() changes it in place.
    const auto plain = [](QString text) { return text.remove(u'&'); };
    // Russian comes first on purpose of the check: the English rows after it pass only if its
    // translation no longer applies.
    for (const auto& c : cases) {
        const std::string name = c.locale.name().toStdString();
        EXPECT_EQ(InstallQtTranslations(c.locale), c.installed) << name;
        QStringList texts;
        ModalScript script;
        script.then([&](QDialog* d) {
            // Texts are gathered in the order of the table's lists. A widget that is not found
            // adds nothing, and the shorter list then fails the comparison below.
            for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                if (auto* shown = d->findChild<QLabel*>(QString::fromLatin1(label)))
                    texts << plain(shown->text());
            if (auto* buttons = d->findChild<QDialogButtonBox*>())
                for (auto which : {QDialogButtonBox::Save, QDialogButtonBox::Cancel})
                    if (QPushButton* button = buttons->button(which))
                        texts << plain(button->text());
            d->reject();
        });
        // The steps answer the three windows in the order they open: save dialog, message box,
        // input box. The message box's button is named with its ampersand, the input box's without
        // one.
        script.then(pressButton(QStringLiteral("&No"))).then(pressButton(QStringLiteral("Cancel")));
        EXPECT_FALSE(Form1->SaveDialog1->Execute());
        MessageDlg(QStringLiteral("?"), mtInformation, {mbYes, mbNo});
        InputBox(QStringLiteral("Регистрация: 1 шаг из 4"), QStringLiteral("Введите Фамилию"), {});
        ASSERT_TRUE(script.done()) << name;
        EXPECT_EQ(texts, c.texts) << name;
        // Fatal, because the checks below index entries 1 and 2; entry 0 is the save dialog.
        ASSERT_EQ(script.seen().size(), 3u);
        EXPECT_EQ(script.seen()[1].title, QStringLiteral("Information")) << name;
        EXPECT_EQ(script.seen()[1].buttons,
                  QStringList({QStringLiteral("&Yes"), QStringLiteral("&No")}))
            << name;
        EXPECT_EQ(script.seen()[2].buttons,
                  QStringList({QStringLiteral("OK"), QStringLiteral("Cancel")}))
            << name;
    }
    // Translations apply to the whole application, so the last row's choice is replaced before
    // other tests run in this process.
    InstallQtTranslations(QLocale::system());
}

} // namespace
