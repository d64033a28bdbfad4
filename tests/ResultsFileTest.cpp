// Saving the results: the file's bytes, the save dialog's part in it, and what a failed save
// leaves behind.
#include "QuizFixture.h"
#include "TestSupport.h"

#include "QuestionBank.h"
#include "SaveDialog.h"
#include "TextFile.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray golden(const char* name) {
    return readFile(QString::fromUtf8(GOLDEN_DIR "/") + QString::fromUtf8(name) +
                    QStringLiteral(".txt"));
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// The 1-based columns of the vertical bars.
std::vector<int> bars(const QString& line) {
    std::vector<int> columns;
    for (qsizetype i = 0; i < line.size(); ++i)
        if (line[i] == u'|')
            columns.push_back(int(i + 1));
    return columns;
}

// A save under a restriction that makes the system refuse even root.
class Restriction {
public:
    enum Kind { None, Unprivileged, FileSizeLimit, NoFileDescriptors };

    explicit Restriction(Kind kind) : kind_(kind) {
        switch (kind_) {
        case None:
            break;
        case Unprivileged:
            // Root passes permission bits by; the user "nobody" does not. Back to root after.
            if (::geteuid() == 0)
                asNobody_ = ::seteuid(65534) == 0;
            break;
        case FileSizeLimit:
            // A disk that takes no more than 600 bytes of the file; no signal, just EFBIG.
            ::getrlimit(RLIMIT_FSIZE, &saved_);
            previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
            lower(RLIMIT_FSIZE, 600);
            break;
        case NoFileDescriptors:
            // The sanitizers' runtime opens a pipe the first time it checks an object of a
            // class with virtual functions: let it meet the file system and the error that
            // the save will use before no descriptor is left.
            SystemFileSystem().Close(-1);
            (void)EInOutError("", 0).ErrorCode;
            ::getrlimit(RLIMIT_NOFILE, &saved_);
            lower(RLIMIT_NOFILE, 0);
            break;
        }
    }
    ~Restriction() {
        switch (kind_) {
        case None:
            break;
        case Unprivileged:
            if (asNobody_) {
                EXPECT_EQ(::seteuid(0), 0);
            }
            break;
        case FileSizeLimit:
            ::setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, previousHandler_);
            break;
        case NoFileDescriptors:
            ::setrlimit(RLIMIT_NOFILE, &saved_);
            break;
        }
    }

private:
    void lower(int resource, rlim_t soft) {
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        EXPECT_EQ(::setrlimit(resource, &lowered), 0);
    }

    Kind kind_;
    bool asNobody_ = false;
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// Runs the save; the error it raised, if any.
struct Outcome {
    int code = 0;
    std::string message;
};
Outcome saveTo(const QString& path, Restriction::Kind restriction,
               FileSystem& fs = SystemFileSystem()) {
    try {
        Restriction restricted(restriction); // lifted before the error is looked at
        Form1->SaveResults(path, fs);
    } catch (const EInOutError& error) {
        return {error.ErrorCode, error.what()};
    }
    return {};
}

// What the save dialog proposed when it opened.
struct Proposal {
    QString folder;
    QString name;
};

QLineEdit* fileNameBox(QDialog* d) {
    auto* box = d->findChild<QLineEdit*>(kSaveDialogFileNameEdit);
    if (!box)
        ADD_FAILURE() << "no file name box in " << d->objectName().toStdString();
    return box;
}

// Notes the proposal, then lets the script's next step act on the same dialog.
ModalScript::Action noting(Proposal* proposal, ModalScript::Action then) {
    return [proposal, then](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        ASSERT_TRUE(dialog) << "not the save dialog: " << d->windowTitle().toStdString();
        proposal->folder = dialog->directory().absolutePath();
        if (QLineEdit* box = fileNameBox(d))
            proposal->name = box->text();
        then(d);
    };
}

// Types the path into the file name box and presses Save.
ModalScript::Action saveAs(const QString& path) {
    return [path](QDialog* d) {
        QLineEdit* box = fileNameBox(d);
        if (!box)
            return d->done(0);
        box->setText(path);
        QPushButton* save = buttonOfRole(d, QDialogButtonBox::AcceptRole);
        ASSERT_TRUE(save && save->isEnabled());
        // A question the dialog asks opens inside this action, where the script's own timer
        // cannot fire: turn it down from here.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [d] {
            auto* question = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (question && question != d) {
                ADD_FAILURE() << "the save dialog asked: " << question->windowTitle().toStdString();
                question->reject();
            }
        });
        watch.start(5);
        save->click();
        if (d->isVisible()) { // it asked something, or refused the name
            ADD_FAILURE() << "the save dialog stayed open for " << path.toStdString();
            d->reject();
        }
    };
}

ModalScript::Action cancelButton() {
    return [](QDialog* d) { buttonOfRole(d, QDialogButtonBox::RejectRole)->click(); };
}

ModalScript::Action ok() {
    return pressButton(QStringLiteral("OK"));
}

const QString kStoredFileName =
    QStringLiteral("C:\\Documents and Settings\\Admin\\Рабочий стол\\Результат.txt");

void registerAs(const QString& surname, const QString& firstName, const QString& patronymic,
                const QString& schoolClass) {
    Surname = surname;
    FirstName = firstName;
    Patronymic = patronymic;
    SchoolClass = schoolClass;
}

class ResultsFileTest : public QuizFixture {
protected:
    void SetUp() override {
        QuizFixture::SetUp();
        ASSERT_TRUE(dir_.isValid());
        // Open to all, so that a test may act as an unprivileged user inside it.
        ASSERT_EQ(::chmod(encoded(dir_.path()).constData(), 0755), 0);
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
};

TEST(ResultsLines, RowsLineUpWithTheHeading) {
    EXPECT_EQ(ResultsDashLine(), QStringLiteral(" ") + QString(47, u'-'));
    EXPECT_EQ(ResultsHeading().size(), 49);
    EXPECT_EQ(bars(ResultsHeading()), std::vector<int>({1, 15, 29, 49}));
    for (int k = 1; k <= 18; ++k) {
        const QString row = ResultsRow(k, QStringLiteral("3"), QStringLiteral("1"));
        EXPECT_EQ(row.size(), 49) << k;
        EXPECT_EQ(bars(row), std::vector<int>({1, 15, 29, 49})) << k;
        // The Cyrillic А, question 2 included.
        EXPECT_EQ(row.mid(7, k < 10 ? 2 : 3), QStringLiteral("А") + QString::number(k)) << k;
        EXPECT_EQ(row[7].unicode(), 0x0410) << k;
        EXPECT_EQ(row[21], u'3') << k; // column 22
        EXPECT_EQ(row[38], u'1') << k; // column 39
        // An unanswered question: the fixed parts alone.
        const QString empty = ResultsRow(k, QString(), QString());
        EXPECT_EQ(empty.size(), 47) << k;
        EXPECT_EQ(bars(empty), std::vector<int>({1, 15, 28, 47})) << k;
    }
    EXPECT_EQ(ResultsHeader({}, {}, {}, {}), QStringLiteral("    класс"));
    EXPECT_EQ(ResultsPercentLine(0), QStringLiteral(" Процент выполнения 0%"));
    EXPECT_EQ(ResultsPercentLine(100), QStringLiteral(" Процент выполнения 100%"));
}

// Whole files against files kept beside the tests.
struct GoldenCase {
    const char* name;
    void (*prepare)();
};
void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.name;
}

class GoldenTest : public ResultsFileTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenTest, FileMatchesByteForByte) {
    GetParam().prepare();
    ModalScript script;
    script.then(saveAs(path(QStringLiteral("Результат.txt"))));
    Form1->Button2->click();

    ASSERT_TRUE(script.done());
    ASSERT_EQ(script.seen().size(), 1u); // the dialog only: no question, no message
    EXPECT_EQ(script.seen()[0].title, QStringLiteral("Сохранить как..."));
    EXPECT_EQ(readFile(path(QStringLiteral("Результат.txt"))), golden(GetParam().name));
    EXPECT_EQ(snapshot(dir_.path()).keys(), QStringList({QStringLiteral("Результат.txt")}));
}

void answer(std::initializer_list<int> options) {
    int k = 0;
    for (int option : options)
        Form2->AnswerQuestion(++k, option);
}

INSTANTIATE_TEST_SUITE_P(
    Files, GoldenTest,
    ::testing::Values(
        // 13 of 18 right: 72%.
        GoldenCase{"all_answered",
                   [] {
                       registerAs(QStringLiteral("Иванов"), QStringLiteral("Иван"),
                                  QStringLiteral("Иванович"), QStringLiteral("10А"));
                       answer({3, 2, 1, 2, 1, 4, 1, 3, 4, 3, 1, 2, 4, 4, 2, 3, 1, 3});
                   }},
        GoldenCase{"ended_before_any_answer",
                   [] {
                       registerAs(QStringLiteral("Петров"), QStringLiteral("Пётр"),
                                  QStringLiteral("Петрович"), QStringLiteral("9Б"));
                       Form2->Button1->click();
                   }},
        // Five right, then "Закончить тест": 28%.
        GoldenCase{"no_names",
                   [] {
                       answer({3, 1, 1, 2, 2});
                       Form2->Button1->click();
                   }},
        GoldenCase{"edited_boxes",
                   [] {
                       registerAs(QStringLiteral("Сидорова-Петрова"), QStringLiteral("Анна Мария"),
                                  QString(), QStringLiteral("11 «Б»"));
                       for (int k = 1; k <= kQuestionCount; ++k)
                           Form2->AnswerQuestion(k, QuestionAt(k).correct);
                       const struct {
                           int box;
                           QString text;
                       } edits[] = {{1, QStringLiteral("1234567890")}, {4, QString()},
                                    {5, QStringLiteral("Ω")}, // no Windows-1251 form
                                    {20, QStringLiteral("ё")},         {36, QStringLiteral("😀")},
                                    {37, QStringLiteral("55")}}; // the file takes Percent
                       for (const auto& edit : edits) {
                           TEdit* box = Form1->Edit[size_t(edit.box)];
                           box->clear();
                           typeText(box, edit.text);
                       }
                   }}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(ResultsFileTest, CancelWritesNothingAndKeepsTheName) {
    Form2->FinishTest();
    for (auto leave : {cancelButton(), pressEscape(), closeBox()}) {
        Proposal proposal;
        ModalScript script;
        script.then(noting(&proposal, leave));
        Form1->Button2->click();
        ASSERT_TRUE(script.done());
        EXPECT_EQ(script.seen().size(), 1u); // no message
        EXPECT_EQ(proposal.name, QStringLiteral("Результат.txt"));
        EXPECT_EQ(Form1->SaveDialog1->FileName, kStoredFileName);
    }
    EXPECT_TRUE(snapshot(dir_.path()).isEmpty());

    // After a confirmed save a cancel keeps that path, and the file as it was.
    {
        ModalScript script;
        script.then(saveAs(path(QStringLiteral("a.txt"))));
        Form1->Button2->click();
    }
    const auto saved = snapshot(dir_.path());
    Form1->Edit[1]->setText(QStringLiteral("4"));
    ModalScript script;
    script.then(pressEscape());
    Form1->Button2->click();
    EXPECT_EQ(Form1->SaveDialog1->FileName, path(QStringLiteral("a.txt")));
    EXPECT_EQ(snapshot(dir_.path()), saved);
}

TEST_F(ResultsFileTest, SecondSaveReplacesTheWholeContentWithoutAQuestion) {
    answer({3, 1, 1});
    Form2->FinishTest();
    for (int box = 1; box <= 36; ++box)
        Form1->Edit[size_t(box)]->setText(QString(40, u'ж'));
    {
        ModalScript script;
        script.then(saveAs(path(QStringLiteral("r.txt"))));
        Form1->Button2->click();
    }
    const qint64 longSize = readFile(path(QStringLiteral("r.txt"))).size();

    for (int box = 1; box <= 36; ++box)
        Form1->Edit[size_t(box)]->clear();
    Proposal proposal;
    ModalScript script;
    // A question about overwriting would be one box more, and fail the script.
    script.then(noting(&proposal, saveAs(path(QStringLiteral("r.txt")))));
    Form1->Button2->click();
    ASSERT_TRUE(script.done());
    EXPECT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(proposal.folder, dir_.path());
    EXPECT_EQ(proposal.name, QStringLiteral("r.txt"));

    const QByteArray second = readFile(path(QStringLiteral("r.txt")));
    EXPECT_LT(second.size(), longSize);
    EXPECT_EQ(second, reference());
    EXPECT_EQ(snapshot(dir_.path()).keys(), QStringList({QStringLiteral("r.txt")}));
}

TEST_F(ResultsFileTest, NameWithoutExtensionStaysAsTyped) {
    Form2->FinishTest();
    ModalScript script;
    script.then(saveAs(path(QStringLiteral("Итоги"))));
    Form1->Button2->click();
    EXPECT_EQ(Form1->SaveDialog1->FileName, path(QStringLiteral("Итоги")));
    EXPECT_EQ(snapshot(dir_.path()).keys(), QStringList({QStringLiteral("Итоги")}));
}

TEST_F(ResultsFileTest, FailedSaveIsReportedAndTheDialogProposesItsPath) {
    Form2->FinishTest();
    struct {
        QString path;
        Restriction::Kind restriction;
        QString shown;
        Proposal next; // what the following dialog proposes
    } failures[] = {
        {path(QStringLiteral("a.txt")),
         Restriction::FileSizeLimit,
         QStringLiteral("I/O error 27."),
         {dir_.path(), QStringLiteral("a.txt")}},
        // A folder that is gone cannot be opened: its nearest folder, with the whole path.
        {path(QStringLiteral("missing/b.txt")),
         Restriction::None,
         QStringLiteral("Invalid filename."),
         {dir_.path(), path(QStringLiteral("missing/b.txt"))}},
    };
    for (const auto& failure : failures) {
        {
            ModalScript script;
            script.then(saveAs(failure.path)).then(ok());
            Restriction restricted(failure.restriction);
            Form1->Button2->click();
            ASSERT_TRUE(script.done());
            ASSERT_EQ(script.seen().size(), 2u);
            EXPECT_EQ(script.seen()[1].title, Application->Title());
            EXPECT_EQ(script.seen()[1].text, failure.shown);
            EXPECT_EQ(script.seen()[1].buttons, QStringList({QStringLiteral("OK")}));
        }
        EXPECT_EQ(Form1->SaveDialog1->FileName, failure.path);
        EXPECT_TRUE(snapshot(dir_.path()).isEmpty()); // no file, no temporary one

        // The program goes on: the grid stands, and the next save starts from that path. Taken
        // as proposed, it is tried again, and nowhere else.
        EXPECT_TRUE(Form1->isVisible());
        EXPECT_TRUE(Form1->Button2->isVisible());
        // Where the name alone would go: this test's own home, cleared of an earlier run's file.
        ASSERT_TRUE(QDir::homePath().contains(QStringLiteral("/home/results_file_test")));
        const QString elsewhere =
            QDir(StartOf(QStringLiteral("x")).folder).filePath(QFileInfo(failure.path).fileName());
        QFile::remove(elsewhere);
        Proposal proposal;
        ModalScript script;
        script.then(noting(&proposal, [](QDialog* d) { saveAs(fileNameBox(d)->text())(d); }))
            .then(ok());
        Restriction restricted(failure.restriction);
        Form1->Button2->click();
        EXPECT_EQ(proposal.folder, failure.next.folder);
        EXPECT_EQ(proposal.name, failure.next.name);
        ASSERT_EQ(script.seen().size(), 2u);
        EXPECT_EQ(script.seen()[1].text, failure.shown);
        EXPECT_EQ(Form1->SaveDialog1->FileName, failure.path);
        EXPECT_TRUE(snapshot(dir_.path()).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(elsewhere)) << elsewhere.toStdString();
    }
}

// Failures the system really reports, here and for root. Nothing in the folder may change:
// an earlier file keeps its bytes, and no temporary file is left.
struct FailureCase {
    const char* name;
    QString (*prepare)(const QString& dir); // the path to save to
    Restriction::Kind restriction;
    int code;
    const char* message;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FailureTest : public ResultsFileTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, ReportsTheErrorAndChangesNothing) {
    const FailureCase& c = GetParam();
    answer({3, 1});
    Form2->FinishTest();
    const QString target = c.prepare(dir_.path());
    const auto before = snapshot(dir_.path());
    Form1->Edit[1]->setText(QStringLiteral("4")); // the failed save would differ

    const Outcome outcome = saveTo(target, c.restriction);
    EXPECT_EQ(outcome.code, c.code) << outcome.message;
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(snapshot(dir_.path()), before);
}

QString makeFolder(const QString& dir, const char* name, mode_t mode) {
    const QString folder = dir + u'/' + QString::fromUtf8(name);
    QDir().mkdir(folder);
    ::chmod(encoded(folder).constData(), mode);
    return folder;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, FailureTest,
    ::testing::Values(
        FailureCase{"ReadOnlyFolder",
                    [](const QString& dir) {
                        return makeFolder(dir, "ro", 0555) + QStringLiteral("/r.txt");
                    },
                    Restriction::Unprivileged, EACCES, "File access denied"},
        // The folder would take a new file; the file itself refuses.
        FailureCase{"ReadOnlyFile",
                    [](const QString& dir) {
                        const QString file = makeFolder(dir, "rw", 0777) + QStringLiteral("/r.txt");
                        Form1->SaveResults(file);
                        ::chmod(encoded(file).constData(), 0444);
                        return file;
                    },
                    Restriction::Unprivileged, EACCES, "File access denied"},
        FailureCase{"MissingFolder",
                    [](const QString& dir) { return dir + QStringLiteral("/missing/r.txt"); },
                    Restriction::None, ENOENT, "Invalid filename"},
        FailureCase{"FileAsFolder",
                    [](const QString& dir) {
                        writeFile(dir + QStringLiteral("/f"), "x");
                        return dir + QStringLiteral("/f/r.txt");
                    },
                    Restriction::None, ENOTDIR, "Invalid filename"},
        FailureCase{"NameTooLong",
                    [](const QString& dir) { return dir + u'/' + QString(300, u'x'); },
                    Restriction::None, ENAMETOOLONG, "Invalid filename"},
        FailureCase{"FolderAsPath", [](const QString& dir) { return makeFolder(dir, "sub", 0755); },
                    Restriction::None, EISDIR, "File access denied"},
        FailureCase{"FullDiskKeepsEarlierFile",
                    [](const QString& dir) {
                        const QString file = dir + QStringLiteral("/r.txt");
                        Form1->SaveResults(file);
                        return file;
                    },
                    Restriction::FileSizeLimit, EFBIG, "I/O error 27"},
        // Behind a link the file is replaced as safely as any other.
        FailureCase{"FullDiskKeepsEarlierFileBehindALink",
                    [](const QString& dir) {
                        Form1->SaveResults(dir + QStringLiteral("/real.txt"));
                        QFile::link(QStringLiteral("real.txt"), dir + QStringLiteral("/link.txt"));
                        return dir + QStringLiteral("/link.txt");
                    },
                    Restriction::FileSizeLimit, EFBIG, "I/O error 27"},
        FailureCase{"TooManyOpenFiles",
                    [](const QString& dir) { return dir + QStringLiteral("/r.txt"); },
                    Restriction::NoFileDescriptors, EMFILE, "Too many open files"}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(InOutErrorMessage, FollowsTheErrorCode) {
    const struct {
        int code;
        const char* message;
    } cases[] = {{ENOENT, "Invalid filename"},
                 {ENOTDIR, "Invalid filename"},
                 {ENAMETOOLONG, "Invalid filename"},
                 {EACCES, "File access denied"},
                 {EPERM, "File access denied"},
                 {EROFS, "File access denied"},
                 {EISDIR, "File access denied"},
                 {EMFILE, "Too many open files"},
                 {ENFILE, "Too many open files"},
                 {ENOSPC, "I/O error 28"},
                 {EIO, "I/O error 5"},
                 {EDQUOT, "I/O error 122"}};
    for (const auto& c : cases)
        EXPECT_EQ(InOutErrorMessage(c.code), c.message) << c.code;
    EXPECT_NO_THROW(InOutCheck(0));
    try {
        InOutCheck(ENOSPC);
        ADD_FAILURE() << "no error raised";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode, ENOSPC);
        EXPECT_STREQ(error.what(), "I/O error 28");
    }
}

struct InjectedCase {
    const char* name;
    FaultyFileSystem::Op op;
    size_t nth;
    int code;
    size_t writes; // lines written before the save stopped
};
void PrintTo(const InjectedCase& c, std::ostream* os) {
    *os << c.name;
}

class InjectedFailureTest : public ResultsFileTest,
                            public ::testing::WithParamInterface<InjectedCase> {};

TEST_P(InjectedFailureTest, StopsAtOnceAndKeepsTheEarlierFile) {
    const InjectedCase& c = GetParam();
    Form2->FinishTest();
    const QString target = path(QStringLiteral("r.txt"));
    Form1->SaveResults(target);
    const auto before = snapshot(dir_.path());
    Form1->Edit[1]->setText(QStringLiteral("4"));

    auto fs = FaultyFileSystem::NthOf(c.op, c.nth, c.code);
    const Outcome outcome = saveTo(target, Restriction::None, fs);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.message, InOutErrorMessage(c.code));
    EXPECT_EQ(fs.count(FaultyFileSystem::Op::Write), c.writes);
    EXPECT_EQ(snapshot(dir_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InjectedFailureTest,
    ::testing::Values(
        // The first open tries whether the existing file may be written at all.
        InjectedCase{"OpenExisting", FaultyFileSystem::Op::Open, 1, EACCES, 0},
        InjectedCase{"CreateTemporary", FaultyFileSystem::Op::Open, 2, EIO, 0},
        InjectedCase{"Header", FaultyFileSystem::Op::Write, 1, EIO, 1},
        InjectedCase{"Row9", FaultyFileSystem::Op::Write, 14, ENOSPC, 14},
        InjectedCase{"PercentLine", FaultyFileSystem::Op::Write, 25, EIO, 25},
        InjectedCase{"Fsync", FaultyFileSystem::Op::Fsync, 1, EIO, 25},
        // The second close is the file's own, after the check on the existing one.
        InjectedCase{"Close", FaultyFileSystem::Op::Close, 2, EIO, 25},
        // A swap refused for good (a refusal that may pass is tried again).
        InjectedCase{"Rename", FaultyFileSystem::Op::Rename, 1, EXDEV, 25}),
    [](const auto& instance) { return std::string(instance.param.name); });

// A failure at any operation of a save, into a new file, over an earlier one or through a link
// to one: the save stops at the check that follows it, the error box shows its message once,
// no temporary file stays behind, an earlier file keeps its bytes, and the next save goes
// through.
TEST_F(ResultsFileTest, FailureAtAnyOperationIsReportedOnceAndLosesNothing) {
    answer({3, 1, 1, 2});
    Form2->FinishTest();
    const QString target = path(QStringLiteral("r.txt"));
    const QString linked = path(QStringLiteral("linked.txt"));
    Form1->SaveResults(target);
    const QByteArray earlier = readFile(target);
    Form1->Edit[1]->setText(QStringLiteral("4")); // a save now writes something else
    const QByteArray now = reference();
    ASSERT_NE(now, earlier);

    const struct {
        int code;
        const char* shown;
    } errors[] = {{EIO, "I/O error 5."},           {ENOSPC, "I/O error 28."},
                  {EACCES, "File access denied."}, {EMFILE, "Too many open files."},
                  {ENOENT, "Invalid filename."},   {EDQUOT, "I/O error 122."},
                  {EROFS, "File access denied."}};
    const auto temporary = [](const std::string& file) {
        return file.find("/.suvelar-") != std::string::npos;
    };
    enum class Earlier { None, File, Link };
    int faults = 0;
    for (const Earlier earlierIs : {Earlier::None, Earlier::File, Earlier::Link}) {
        auto restore = [&] {
            QFile::remove(target);
            QFile::remove(linked);
            if (earlierIs == Earlier::File)
                writeFile(target, earlier);
            if (earlierIs == Earlier::Link) {
                writeFile(linked, earlier);
                ASSERT_TRUE(QFile::link(linked, target));
            }
        };
        // What a save leaves: the file (through the link) with the new text.
        auto saved = [&] {
            EXPECT_EQ(readFile(target), now);
            EXPECT_EQ(QFileInfo(target).isSymLink(), earlierIs == Earlier::Link);
        };
        restore();
        auto clean = FaultyFileSystem::NthCall(0, 0);
        Form1->SaveResults(target, clean);
        saved();
        const std::vector<FaultyFileSystem::Call> steps = clean.calls;

        for (size_t n = 1; n <= steps.size(); ++n)
            for (const auto& error : errors) {
                const auto& step = steps[n - 1];
                SCOPED_TRACE(testing::Message()
                             << "earlier " << int(earlierIs) << ", operation " << n << " of "
                             << steps.size() << " fails with " << error.code);
                using Op = FaultyFileSystem::Op;
                // Failures the save gets past. Closing the unwritten probe that checks whether
                // an earlier file may be written says nothing of consequence. A folder that
                // refuses the temporary file while the earlier file may be written has the
                // file written where it stands, as has a link that cannot be followed. A file
                // not found is a new one. A swap refused for a moment is made again.
                const bool ignored =
                    (step.op == Op::Close && !temporary(step.path)) ||
                    (step.op == Op::Rename && (error.code == EIO || error.code == ENOENT)) ||
                    (earlierIs != Earlier::None && step.op == Op::Open && temporary(step.path) &&
                     error.code == EACCES) ||
                    step.op == Op::Realpath || step.op == Op::Stat ||
                    (step.op == Op::Lstat && error.code == ENOENT);
                restore();
                const auto before = snapshot(dir_.path());
                auto fs = FaultyFileSystem::NthCall(n, error.code);
                {
                    ModalScript script;
                    if (!ignored)
                        script.then(ok());
                    Application->Handle([&] { Form1->SaveResults(target, fs); });
                    ASSERT_TRUE(script.done());
                    if (!ignored) {
                        ASSERT_EQ(script.seen().size(), 1u);
                        EXPECT_EQ(script.seen()[0].title, Application->Title());
                        EXPECT_EQ(script.seen()[0].text, QString::fromUtf8(error.shown));
                        EXPECT_EQ(script.seen()[0].buttons, QStringList({QStringLiteral("OK")}));
                    }
                }
                ++faults;
                if (ignored) {
                    EXPECT_EQ(readFile(target), now);
                    for (const QString& name : snapshot(dir_.path()).keys())
                        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
                    continue;
                }
                // Stopped at once: up to the failure the same operations as a clean save, then
                // only letting go of the temporary file (after a refused swap, once it is seen
                // that the earlier file still stands).
                ASSERT_GE(fs.calls.size(), n);
                for (size_t i = 0; i < n; ++i)
                    EXPECT_EQ(fs.calls[i].op, steps[i].op) << "operation " << i + 1;
                for (size_t i = n; i < fs.calls.size(); ++i)
                    EXPECT_TRUE(fs.calls[i].op == Op::Close || fs.calls[i].op == Op::Unlink ||
                                (step.op == Op::Rename && i == n && fs.calls[i].op == Op::Lstat))
                        << "operation " << i + 1 << " after the failure";
                EXPECT_EQ(snapshot(dir_.path()), before);
            }
        // The program goes on: the next save writes the file whole.
        restore();
        Application->Handle([&] { Form1->SaveResults(target); });
        saved();
        for (const QString& name : snapshot(dir_.path()).keys())
            EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
    }
    RecordProperty("faults", faults);
    std::cout << faults << " faults injected\n";
}

// A file server that replaces a file in two steps, the file deleted and then the copy
// renamed, where the rename is refused while another program has the copy open: `refusals`
// times, and a file written where the deleted one stood fails with `inPlace` (0: it does not).
class TwoStepReplacement : public FileSystem {
public:
    TwoStepReplacement(int refusals, int inPlace, int lookUp)
        : refusals_(refusals), inPlace_(inPlace), lookUp_(lookUp) {}
    // Whether the file stands, once the swap has failed: the server may not answer.
    int Lstat(const char* path, struct stat* found) override {
        if (refused_ && lookUp_ != 0) {
            errno = lookUp_;
            return -1;
        }
        return FileSystem::Lstat(path, found);
    }
    int Rename(const char* from, const char* to) override {
        ::unlink(to);
        if (refusals_ > 0) {
            --refusals_;
            refused_ = true;
            errno = EBUSY;
            return -1;
        }
        return FileSystem::Rename(from, to);
    }
    int Open(const char* path, int flags, mode_t mode) override {
        const bool inPlace = (flags & O_EXCL) && !std::strstr(path, "/.suvelar-");
        if (inPlace && inPlace_ != 0) {
            errno = inPlace_;
            return -1;
        }
        return FileSystem::Open(path, flags, mode);
    }
    void Pause(std::chrono::milliseconds time) override { waited += time; }
    std::chrono::milliseconds waited{0};

private:
    int refusals_;
    int inPlace_;
    int lookUp_;
    bool refused_ = false;
};

// Whatever becomes of the swap, the pupil's name holds a whole file, the earlier or the new
// one, and no copy is left beside it; where the name is left empty, the copy holding the new
// results stays, the box says where, and the next save puts the file in place.
TEST_F(ResultsFileTest, RefusedSwapAfterTheFileWentLeavesAWholeFile) {
    answer({2, 2, 4});
    Form2->FinishTest();
    const QString target = path(QStringLiteral("Иванов.txt"));
    const auto hidden = [this] {
        return QDir(dir_.path())
            .entryList({QStringLiteral(".suvelar-*")}, QDir::Files | QDir::Hidden);
    };
    const struct {
        const char* name;
        int refusals, inPlace, lookUp;
        const char* said; // after the system's message; none: saved
    } cases[] = {
        {"refused twice: renamed", 2, 0, 0, nullptr},
        {"refused for good: written in place", 1000, 0, 0, nullptr},
        {"refused for good, the folder refuses the file too", 1000, EIO, 0,
         "Прежнего файла больше нет"},
        {"refused for good, the server cannot say what stands", 1000, 0, EIO,
         "Прежний файл мог пропасть"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Form1->SaveResults(target);
        Form1->Edit[1]->setText(Form1->Edit[1]->text() == u"1" ? QStringLiteral("3")
                                                               : QStringLiteral("1"));
        const QByteArray now = reference();
        TwoStepReplacement fs(c.refusals, c.inPlace, c.lookUp);
        const Outcome outcome = saveTo(target, Restriction::None, fs);
        EXPECT_LE(fs.waited, std::chrono::milliseconds(4000));
        if (!c.said) {
            EXPECT_EQ(outcome.code, 0) << outcome.message;
            EXPECT_EQ(readFile(target), now);
            EXPECT_EQ(hidden(), QStringList());
            continue;
        }
        EXPECT_EQ(outcome.code, EBUSY);
        const QStringList copies = hidden();
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(outcome.message, "I/O error 16. " + std::string(c.said) +
                                       "; результаты остались в файле " + copies[0].toStdString() +
                                       " рядом с ним. Сохраните их ещё раз");
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(readFile(path(copies[0])), now);
        // Saved again, the file is in place and the copy gone.
        EXPECT_EQ(saveTo(target, Restriction::None).code, 0);
        EXPECT_EQ(readFile(target), now);
        EXPECT_EQ(hidden(), QStringList());
    }
}

// Short writes and interrupted calls still give the whole file.
class PiecemealFileSystem : public FileSystem {
public:
    ssize_t Write(int fd, const void* data, size_t size) override {
        if (++calls_ % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return FileSystem::Write(fd, data, std::min<size_t>(size, 7));
    }

private:
    int calls_ = 0;
};

TEST_F(ResultsFileTest, ShortAndInterruptedWritesGiveTheWholeFile) {
    answer({3, 1, 1, 2});
    Form2->FinishTest();
    PiecemealFileSystem fs;
    const Outcome outcome = saveTo(path(QStringLiteral("r.txt")), Restriction::None, fs);
    EXPECT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(readFile(path(QStringLiteral("r.txt"))), reference());
}

// Where the file is written when the path is not a plain file of its own.
struct TargetCase {
    const char* name;
    QString (*prepare)(const QString& dir); // the path to save to
    Restriction::Kind restriction;
    // Checks the folder afterwards, given the bytes the save should have written.
    void (*check)(const QString& dir, const QByteArray& expected);
};
void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

class TargetTest : public ResultsFileTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(TargetTest, WritesTheFileBehindThePath) {
    const TargetCase& c = GetParam();
    Form2->FinishTest();
    const QString target = c.prepare(dir_.path());
    const QByteArray expected = reference();
    const Outcome outcome = saveTo(target, c.restriction);
    EXPECT_EQ(outcome.code, 0) << outcome.message;
    c.check(dir_.path(), expected);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::lstat(encoded(path).constData(), &st);
    return st.st_mode;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TargetTest,
    ::testing::Values(
        TargetCase{"SymbolicLinkStaysALink",
                   [](const QString& dir) {
                       writeFile(dir + QStringLiteral("/real.txt"), "earlier");
                       QFile::link(QStringLiteral("real.txt"), dir + QStringLiteral("/link.txt"));
                       return dir + QStringLiteral("/link.txt");
                   },
                   Restriction::None,
                   [](const QString& dir, const QByteArray& expected) {
                       EXPECT_TRUE(S_ISLNK(modeOf(dir + QStringLiteral("/link.txt"))));
                       EXPECT_EQ(readFile(dir + QStringLiteral("/real.txt")), expected);
                       EXPECT_EQ(snapshot(dir).size(), 2);
                   }},
        TargetCase{"HardLinkKeepsBothNames",
                   [](const QString& dir) {
                       writeFile(dir + QStringLiteral("/a.txt"), "earlier");
                       EXPECT_EQ(::link(encoded(dir + QStringLiteral("/a.txt")).constData(),
                                        encoded(dir + QStringLiteral("/b.txt")).constData()),
                                 0);
                       return dir + QStringLiteral("/a.txt");
                   },
                   Restriction::None,
                   [](const QString& dir, const QByteArray& expected) {
                       EXPECT_EQ(readFile(dir + QStringLiteral("/a.txt")), expected);
                       EXPECT_EQ(readFile(dir + QStringLiteral("/b.txt")), expected);
                   }},
        // The owner is another user's where root saves; "owner" shows whose it should be.
        TargetCase{"PermissionsAndOwnerKept",
                   [](const QString& dir) {
                       for (const char* name : {"/p.txt", "/owner"}) {
                           const QString file = dir + QString::fromUtf8(name);
                           writeFile(file, "earlier");
                           ::chmod(encoded(file).constData(), 0604);
                           if (::geteuid() == 0) {
                               EXPECT_EQ(::chown(encoded(file).constData(), 65534, 65534), 0);
                           }
                       }
                       return dir + QStringLiteral("/p.txt");
                   },
                   Restriction::None,
                   [](const QString& dir, const QByteArray& expected) {
                       EXPECT_EQ(readFile(dir + QStringLiteral("/p.txt")), expected);
                       struct stat saved {
                       }, owner{};
                       ::stat(encoded(dir + QStringLiteral("/p.txt")).constData(), &saved);
                       ::stat(encoded(dir + QStringLiteral("/owner")).constData(), &owner);
                       EXPECT_EQ(saved.st_mode & 07777, 0604u);
                       EXPECT_EQ(saved.st_uid, owner.st_uid);
                       EXPECT_EQ(saved.st_gid, owner.st_gid);
                   }},
        // The folder takes no new file, but the file may be written: it is, in place.
        TargetCase{"ReadOnlyFolderWritableFile",
                   [](const QString& dir) {
                       const QString folder = makeFolder(dir, "ro", 0755);
                       const QString file = folder + QStringLiteral("/w.txt");
                       writeFile(file, "earlier");
                       ::chmod(encoded(file).constData(), 0666);
                       ::chmod(encoded(folder).constData(), 0555);
                       return file;
                   },
                   Restriction::Unprivileged,
                   [](const QString& dir, const QByteArray& expected) {
                       EXPECT_EQ(readFile(dir + QStringLiteral("/ro/w.txt")), expected);
                   }}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(ResultsFileTest, PipeIsWrittenWhereItStands) {
    Form2->FinishTest();
    const QString fifo = path(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(encoded(fifo).constData(), 0600), 0);
    const QByteArray expected = reference();
    QByteArray received;
    std::thread reader([&] {
        const int fd = ::open(encoded(fifo).constData(), O_RDONLY);
        char buffer[512];
        ssize_t n;
        while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
            received.append(buffer, n);
        ::close(fd);
    });
    const Outcome outcome = saveTo(fifo, Restriction::None);
    if (outcome.code != 0) // the reader still waits for a writer: let it go
        ::close(::open(encoded(fifo).constData(), O_WRONLY | O_NONBLOCK));
    reader.join();
    EXPECT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
    EXPECT_EQ(snapshot(dir_.path()).keys(), QStringList({QStringLiteral("pipe")}));
}

} // namespace
