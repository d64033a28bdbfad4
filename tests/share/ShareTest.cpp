// Saving onto a school's file server, as a pupil's computer sees it: a class folder served by
// Samba and by SSH, mounted here through FUSE (smbnetfs, sshfs). share.sh starts the servers
// and mounts before this runs and stops them after; the tests stop, restart and restrict a
// server through it. Files are checked on the server's own disk.
#include "QuizFixture.h"
#include "TestSupport.h"

#include "Application.h"
#include "Journal.h"
#include "JournalWindow.h"
#include "Output.h"
#include "TextFile.h"

#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QString state() {
    return qEnvironmentVariable("SUVELAR_SHARE_STATE");
}

QString stateFile(const QString& name) {
    QFile file(state() + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// share.sh stop|start|readonly KIND.
bool control(const char* command, const QString& kind) {
    const QString line =
        QStringLiteral("bash '%1' %2 %3 '%4'")
            .arg(QStringLiteral(SHARE_SCRIPT), QString::fromLatin1(command), kind, state());
    return std::system(line.toLocal8Bit().constData()) == 0;
}

// The names in a folder that the quiz's temporary copies would have.
QStringList temporaries(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".suvelar-*")}, QDir::Files | QDir::Hidden);
}

class ShareTest : public QuizFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ASSERT_FALSE(state().isEmpty()) << "run through share_test.sh, which brings up the share";
        QuizFixture::SetUp();
        kind_ = QString::fromLatin1(GetParam());
        // A folder of the test's own on the share, made as a pupil would make it.
        const QString name =
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        sub_ = name.section(u'/', 0, 0) + u'-' + kind_;
        ASSERT_TRUE(reachable());
        ASSERT_TRUE(QDir(mounted()).mkpath(QStringLiteral(".")) || QDir(mounted()).exists());
        ASSERT_TRUE(QDir(served()).exists());
    }
    void TearDown() override {
        // A test that failed half-way must not leave its server down for the next one.
        control("start", kind_);
        QuizFixture::TearDown();
    }

    // The test's folder as the pupil's computer sees it, and on the server's disk.
    QString mounted() const { return stateFile(kind_ + QStringLiteral(".folder")) + u'/' + sub_; }
    QString served() const { return stateFile(kind_ + QStringLiteral(".served")) + u'/' + sub_; }

    // Waits (30 s at most) until the share answers again after a restart of its server.
    bool reachable() const {
        const QString root = stateFile(kind_ + QStringLiteral(".folder"));
        return waitUntil(
            [&root] {
                DIR* dir = ::opendir(encoded(root).constData());
                if (!dir)
                    return false;
                const bool listed = ::readdir(dir) != nullptr;
                ::closedir(dir);
                return listed;
            },
            std::chrono::seconds(30));
    }

    // Runs the save as the button does, through the error funnel; the error box's text, or
    // an empty string when the save went through.
    QString save(const QString& path, FileSystem& fs = SystemFileSystem()) {
        QString shown;
        {
            ModalScript script;
            script.then([&shown](QDialog* d) {
                shown = d->findChild<QLabel*>(QStringLiteral("Message"))->text();
                d->accept();
            });
            Application->Handle([&] { Form1->SaveResults(path, fs); });
        }
        return shown;
    }

    QString kind_;
    QString sub_;
};

void registerAndAnswer(const QString& surname, std::initializer_list<int> options) {
    Surname = surname;
    FirstName = QStringLiteral("Иван");
    Patronymic = QStringLiteral("Петрович");
    SchoolClass = QStringLiteral("10А");
    int k = 0;
    for (int option : options)
        Form2->AnswerQuestion(++k, option);
    Form2->FinishTest();
}

// What the FUSE clients make of the calls a save is made of.
TEST_P(ShareTest, ClientKeepsTheCallsASaveNeeds) {
    const QByteArray a = encoded(mounted() + QStringLiteral("/a.txt"));
    const QByteArray b = encoded(mounted() + QStringLiteral("/b.txt"));
    auto create = [](const QByteArray& path, const char* text) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        EXPECT_GE(fd, 0) << path.constData() << ": " << std::strerror(errno);
        EXPECT_EQ(::write(fd, text, std::strlen(text)), ssize_t(std::strlen(text)));
        EXPECT_EQ(::fsync(fd), 0) << std::strerror(errno);
        EXPECT_EQ(::close(fd), 0);
    };
    create(a, "earlier");
    // A name that is taken is refused, not opened: the temporary copy is never someone else's.
    errno = 0;
    EXPECT_LT(::open(a.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666), 0);
    EXPECT_EQ(errno, EEXIST);
    create(b, "new");
    // Renaming over an existing file replaces it.
    EXPECT_EQ(::rename(b.constData(), a.constData()), 0) << std::strerror(errno);
    EXPECT_EQ(readFile(served() + QStringLiteral("/a.txt")), "new");
    EXPECT_FALSE(QFileInfo::exists(served() + QStringLiteral("/b.txt")));
}

TEST_P(ShareTest, SavesByteForByteAndReplacesTheEarlierFile) {
    registerAndAnswer(QStringLiteral("Сидоров"), {3, 2, 1, 2, 1, 4, 1, 3});
    const QString target = mounted() + QStringLiteral("/Сидоров.txt");
    EXPECT_EQ(save(target), QString());
    EXPECT_EQ(readFile(served() + QStringLiteral("/Сидоров.txt")), reference());

    Form1->Edit[1]->setText(QStringLiteral("4"));
    const QByteArray second = reference();
    EXPECT_EQ(save(target), QString());
    EXPECT_EQ(readFile(served() + QStringLiteral("/Сидоров.txt")), second);
    EXPECT_EQ(QDir(served()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("Сидоров.txt")}));
}

// Stops the server between the temporary file and the swap, as a power cut or a restart of
// the school's server would.
class ServerStopsBeforeTheSwap : public FileSystem {
public:
    explicit ServerStopsBeforeTheSwap(const QString& kind) : kind_(kind) {}
    int Rename(const char* from, const char* to) override {
        // Once: a refused swap is tried again.
        if (!stopped)
            stopped = control("stop", kind_);
        return FileSystem::Rename(from, to);
    }
    bool stopped = false;

private:
    QString kind_;
};

// A failed save on the share: the error box with the system's message, and once the server
// is back, the earlier file as it was and no temporary copy (removed at once, or by the next
// save where the server was gone when the copy was to go).
TEST_P(ShareTest, FailedSaveKeepsTheEarlierFile) {
    registerAndAnswer(QStringLiteral("Кузнецова"), {1, 2, 3, 4});
    const QString target = mounted() + QStringLiteral("/Кузнецова.txt");
    ASSERT_EQ(save(target), QString());
    const QByteArray earlier = readFile(served() + QStringLiteral("/Кузнецова.txt"));
    Form1->Edit[1]->setText(QStringLiteral("3")); // the failed saves would write this

    const struct {
        const char* name;
        const char* before; // share.sh command before the save, if any
        bool stopAtSwap;
        const char* shown; // the error box's text, when the system's code decides it
    } cases[] = {
        {"server stopped", "stop", false, nullptr},
        {"share read-only", "readonly", false, "File access denied."},
        // Last: the copy stays on the server until the next save.
        {"server stopped before the swap", nullptr, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) {
            ASSERT_TRUE(control(c.before, kind_));
        }
        ServerStopsBeforeTheSwap hook(kind_);
        FileSystem& fs = c.stopAtSwap ? hook : SystemFileSystem();
        int code = 0;
        try {
            Form1->SaveResults(target, fs);
        } catch (const EInOutError& error) {
            code = error.ErrorCode;
        }
        ASSERT_NE(code, 0) << "the save went through";
        // The same through the button's error funnel: the error box says it.
        const QString shown = save(target);
        EXPECT_EQ(shown, c.shown ? QString::fromUtf8(c.shown)
                                 : QString::fromStdString(InOutErrorMessage(code)) + u'.');
        EXPECT_EQ(hook.stopped, c.stopAtSwap);
        std::cout << kind_.toStdString() << ", " << c.name << ": " << shown.toStdString() << '\n';

        ASSERT_TRUE(control("start", kind_));
        ASSERT_TRUE(reachable());
        EXPECT_EQ(readFile(served() + QStringLiteral("/Кузнецова.txt")), earlier);
        if (!c.stopAtSwap) {
            EXPECT_EQ(temporaries(served()), QStringList());
        }
    }
    // The next save, with the server back, puts the new file in place and removes what the
    // interrupted one had to leave.
    EXPECT_EQ(save(target), QString());
    EXPECT_EQ(readFile(served() + QStringLiteral("/Кузнецова.txt")), reference());
    EXPECT_EQ(temporaries(served()), QStringList());
    EXPECT_TRUE(TTextFile::Leftovers().empty());
}

// The teacher's table saved into the class folder on the server by the journal, through the
// same writer: replaced whole each time with no copy left beside it; with the server stopped
// the reason is said, and the earlier table is there once the server is back.
TEST_P(ShareTest, JournalsTableReplacedOnTheShare) {
    const QString target = mounted() + QStringLiteral("/Журнал.csv");
    const QString onServer = served() + QStringLiteral("/Журнал.csv");
    for (const QByteArray& table : {QByteArray("first\r\n"), QByteArray("second, longer\r\n")}) {
        EXPECT_EQ(SaveWhole(target, table), QString());
        EXPECT_EQ(readFile(onServer), table);
    }
    EXPECT_EQ(temporaries(served()), QStringList());
    ASSERT_TRUE(control("stop", kind_));
    EXPECT_EQ(SaveWhole(target, "third\r\n"), SystemErrorText(EIO));
    ASSERT_TRUE(control("start", kind_));
    ASSERT_TRUE(reachable());
    EXPECT_EQ(readFile(onServer), "second, longer\r\n");
    EXPECT_EQ(temporaries(served()), QStringList());
}

// Another program looking into the class folder all the while (a second quiz's save dialog
// opens every new file there): a file server that swaps in two steps refuses the rename of a
// copy that is open elsewhere after it has deleted the earlier file. Every re-save leaves the
// pupil's file whole under their name, the new results or, where the box says the save
// failed, the earlier ones, and no copy beside it.
TEST_P(ShareTest, ReSavesWhileAnotherProgramOpensEachFileKeepAWholeFile) {
    registerAndAnswer(QStringLiteral("Иванов"), {1, 1, 1});
    const QString target = mounted() + QStringLiteral("/Иванов.txt");
    const QString onServer = served() + QStringLiteral("/Иванов.txt");
    ASSERT_EQ(save(target), QString());

    std::atomic_bool stop = false;
    std::thread opener([&stop, folder = encoded(mounted())] {
        while (!stop) {
            if (DIR* dir = ::opendir(folder.constData())) {
                std::vector<int> open;
                while (const dirent* entry = ::readdir(dir))
                    if (entry->d_name[0] != '.' || std::strncmp(entry->d_name, ".suvelar-", 9) == 0)
                        if (const int fd = ::open((folder + '/' + entry->d_name).constData(),
                                                  O_RDONLY | O_CLOEXEC);
                            fd >= 0)
                            open.push_back(fd);
                ::closedir(dir);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                for (int fd : open)
                    ::close(fd);
            }
        }
    });
    int failed = 0;
    constexpr int kSaves = 12;
    for (int n = 0; n < kSaves; ++n) {
        SCOPED_TRACE(n);
        const QByteArray earlier = readFile(onServer);
        Form1->Edit[1]->setText(QString::number(n % 4 + 1));
        const QByteArray now = reference();
        const QString shown = save(target);
        if (!shown.isEmpty()) {
            ++failed;
            std::cout << kind_.toStdString() << ", re-save " << n << ": " << shown.toStdString()
                      << '\n';
        }
        ASSERT_TRUE(QFileInfo::exists(onServer))
            << "no file under the name; the box said \"" << shown.toStdString() << '"';
        EXPECT_EQ(readFile(onServer), shown.isEmpty() ? now : earlier) << shown.toStdString();
    }
    stop = true;
    opener.join();
    std::cout << kind_.toStdString() << ": " << failed << " of " << kSaves
              << " re-saves reported failed\n";
    // A copy the server would not delete while it was held open is noted, and the pupil's next
    // save removes it.
    for (const QString& copy : temporaries(served())) {
        const std::vector<std::string> noted = TTextFile::Leftovers();
        EXPECT_TRUE(std::any_of(noted.begin(), noted.end(),
                                [&copy](const std::string& path) {
                                    return QFileInfo(QString::fromStdString(path)).fileName() ==
                                           copy;
                                }))
            << "a copy left and not noted: " << copy.toStdString();
    }
    ASSERT_EQ(save(target), QString());
    EXPECT_EQ(temporaries(served()), QStringList());
}

// The server stopped inside the swap, after smbnetfs has deleted the earlier file and before
// the copy is renamed over it: the pupil is told the earlier file may be gone and which copy
// holds the results, the copy holds them whole, and the next save puts them in place and
// leaves no copy.
TEST_P(ShareTest, ServerStoppedInsideTheSwapLosesNoResults) {
    if (kind_ != u"smb")
        GTEST_SKIP() << "sshfs swaps in one step";
    ASSERT_FALSE(stateFile(QStringLiteral("smb/preload")).isEmpty())
        << "smbd runs without the rename gate";
    registerAndAnswer(QStringLiteral("Павлов"), {4, 4, 4});
    const QString target = mounted() + QStringLiteral("/Павлов.txt");
    const QString onServer = served() + QStringLiteral("/Павлов.txt");
    ASSERT_EQ(save(target), QString());
    const QByteArray earlier = readFile(onServer);
    Form1->Edit[1]->setText(QStringLiteral("2"));
    const QByteArray now = reference();

    const QString gate = state() + QStringLiteral("/smb/gate/rename");
    {
        QFile file(gate);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    bool reached = false;
    std::thread stopper([&] {
        reached = waitUntil([&] { return QFileInfo::exists(gate + QStringLiteral(".reached")); },
                            std::chrono::seconds(30));
        control("stop", kind_);
        QFile::remove(gate);
    });
    const QString shown = save(target);
    stopper.join();
    QFile::remove(gate + QStringLiteral(".reached"));
    ASSERT_TRUE(reached) << "the save never reached the server's rename";
    ASSERT_TRUE(control("start", kind_));
    ASSERT_TRUE(reachable());
    std::cout << "server stopped inside the swap: " << shown.toStdString() << '\n';

    if (QFileInfo::exists(onServer)) {
        EXPECT_TRUE(readFile(onServer) == earlier || readFile(onServer) == now);
    } else {
        const QStringList copies = temporaries(served());
        ASSERT_EQ(copies.size(), 1) << shown.toStdString();
        EXPECT_TRUE(shown.contains(copies[0])) << shown.toStdString();
        EXPECT_EQ(readFile(served() + u'/' + copies[0]), now);
    }
    EXPECT_EQ(save(target), QString());
    EXPECT_EQ(readFile(onServer), now);
    EXPECT_EQ(temporaries(served()), QStringList());
}

// A folder on the share that takes no new file, holding a file the pupils may write: the
// temporary copy cannot be made there, so the file is written where it stands, as on a local
// disk.
TEST_P(ShareTest, FolderThatTakesNoNewFileHasTheFileWrittenInPlace) {
    registerAndAnswer(QStringLiteral("Орлов"), {2, 2, 2});
    const QString locked = served() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString onServer = locked + QStringLiteral("/Орлов.txt");
    {
        QFile file(onServer);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    ASSERT_EQ(::chmod(encoded(onServer).constData(), 0666), 0);
    ASSERT_EQ(::chmod(encoded(locked).constData(), 0555), 0); // the server acts for "nobody"

    EXPECT_EQ(save(mounted() + QStringLiteral("/locked/Орлов.txt")), QString());
    EXPECT_EQ(readFile(onServer), reference());
    EXPECT_EQ(QDir(locked).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("Орлов.txt")}));
    ::chmod(encoded(locked).constData(), 0755);
}

// Pupils' saves as separate programs, each the quiz's own file output.
struct PupilSave {
    QString path;
    QString surname;
    QString answers; // 18 option digits
};

// Starts every save, then lets them all go at once; each one's exit code, and what each said
// on standard error (the error box's message) where the caller asks for it.
std::vector<int> saveAtOnce(const std::vector<PupilSave>& saves,
                            std::vector<QString>* messages = nullptr) {
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const PupilSave& s : saves) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(SAVE_DRIVER),
                       {s.path, s.surname, QStringLiteral("Ученик"), QStringLiteral("Иванович"),
                        QStringLiteral("7Б"), s.answers});
        EXPECT_TRUE(process->waitForStarted());
        processes.push_back(std::move(process));
    }
    for (auto& process : processes)
        process->closeWriteChannel(); // the go
    std::vector<int> codes;
    for (auto& process : processes) {
        EXPECT_TRUE(process->waitForFinished(120000));
        codes.push_back(process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1);
        const QString said = QString::fromUtf8(process->readAllStandardError());
        std::cerr << said.toStdString();
        if (messages)
            messages->push_back(said);
    }
    return codes;
}

// Saves of one name at once, on the share, and each one's bytes as a local disk gets them:
// what stands under the name is one of them whole, never a mix. It need not be one whose save
// said it went through: the server may report a failed swap that it made after all, and the
// last swap wins. A copy may stay beside the file only where a failed save named it to its
// pupil as where the results are.
void expectOneWholeSave(const QString& landedPath, const std::vector<int>& codes,
                        const std::vector<QString>& messages,
                        const std::vector<QByteArray>& contents) {
    ASSERT_TRUE(std::find(codes.begin(), codes.end(), 0) != codes.end()) << "no save went through";
    const QByteArray landed = readFile(landedPath);
    const auto found = std::find(contents.begin(), contents.end(), landed);
    EXPECT_TRUE(found != contents.end()) << "not one save's bytes:\n" << landed.toStdString();
    if (found != contents.end() && codes[size_t(found - contents.begin())] != 0)
        std::cout << "[ note ] the file holds a save that reported failure: "
                  << messages[size_t(found - contents.begin())].toStdString() << "\n";
    for (const QString& copy : temporaries(QFileInfo(landedPath).path())) {
        const bool named = std::any_of(messages.begin(), messages.end(),
                                       [&copy](const QString& m) { return m.contains(copy); });
        EXPECT_TRUE(named) << "a copy left that no pupil was told of: " << copy.toStdString();
    }
}

QString randomAnswers(QRandomGenerator& random) {
    QString answers;
    for (int k = 0; k < kQuestionCount; ++k)
        answers += QChar(u'1' + random.bounded(4));
    return answers;
}

// Thirty pupils save into the class folder at the same moment: thirty whole files, each the
// bytes the same save gives on a local disk; and pupils who chose the same name leave one
// whole file of one of them, never a mix.
TEST_P(ShareTest, ThirtyPupilsSaveAtOnce) {
    QRandomGenerator random(22);
    QTemporaryDir local;
    std::vector<PupilSave> onShare;
    std::vector<PupilSave> onDisk;
    for (int n = 1; n <= 30; ++n) {
        const QString surname = QStringLiteral("Ученик%1").arg(n, 2, 10, QChar(u'0'));
        const QString answers = randomAnswers(random);
        onShare.push_back({mounted() + u'/' + surname + QStringLiteral(".txt"), surname, answers});
        onDisk.push_back({local.filePath(surname + QStringLiteral(".txt")), surname, answers});
    }
    EXPECT_EQ(saveAtOnce(onShare), std::vector<int>(30, 0));
    EXPECT_EQ(saveAtOnce(onDisk), std::vector<int>(30, 0));
    for (const PupilSave& s : onDisk)
        EXPECT_EQ(readFile(served() + u'/' + QFileInfo(s.path).fileName()), readFile(s.path))
            << s.surname.toStdString();
    EXPECT_EQ(temporaries(served()), QStringList());

    // Two pupils, one name, again and again: each time one whole file of one of the two. A
    // save that lost the race may say so; one of them always goes through.
    const QString same = mounted() + QStringLiteral("/Иванов.txt");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const std::vector<PupilSave> pair = {
            {same, QStringLiteral("Иванов"), randomAnswers(random)},
            {same, QStringLiteral("Иванов"), randomAnswers(random)}};
        std::vector<QString> messages;
        const std::vector<int> codes = saveAtOnce(pair, &messages);
        std::vector<QByteArray> contents;
        for (size_t i = 0; i < pair.size(); ++i) {
            const QString file = local.filePath(QStringLiteral("pair%1.txt").arg(i));
            saveAtOnce({{file, pair[i].surname, pair[i].answers}});
            contents.push_back(readFile(file));
        }
        expectOneWholeSave(served() + QStringLiteral("/Иванов.txt"), codes, messages, contents);
    }
}

// The teacher's window on the share takes in a pupil's file saved from another computer
// (here straight onto the server's disk, of which the mount hears nothing) within two seconds.
// Thirty computers, each through a mount of its own, save one name at the same moment, round
// after round: a save may lose the race and say so, but one whole file of a save that went
// through lands, and no copy is left beside it.
TEST_P(ShareTest, ThirtyComputersSaveOneNameAtOnce) {
    if (kind_ != u"smb")
        GTEST_SKIP() << "one sshfs mount here";
    QStringList computers = {mounted()};
    for (int n = 2; n <= 6; ++n) {
        const QString root = stateFile(QStringLiteral("smb%1.folder").arg(n));
        ASSERT_FALSE(root.isEmpty()) << "no mount smb" << n;
        computers << root + u'/' + sub_;
    }
    QRandomGenerator random(30);
    QTemporaryDir local;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<PupilSave> onShare, onDisk;
        for (int i = 0; i < 30; ++i) {
            const QString answers = randomAnswers(random);
            onShare.push_back({computers[i % computers.size()] + QStringLiteral("/Иванов.txt"),
                               QStringLiteral("Иванов"), answers});
            onDisk.push_back({local.filePath(QStringLiteral("%1.txt").arg(i)),
                              QStringLiteral("Иванов"), answers});
        }
        std::vector<QString> messages;
        const std::vector<int> codes = saveAtOnce(onShare, &messages);
        ASSERT_EQ(saveAtOnce(onDisk), std::vector<int>(30, 0));
        std::vector<QByteArray> contents;
        for (const PupilSave& s : onDisk)
            contents.push_back(readFile(s.path));
        std::cout << "round " << round << ": "
                  << std::count_if(codes.begin(), codes.end(), [](int c) { return c != 0; })
                  << " of 30 lost the race\n";
        expectOneWholeSave(served() + QStringLiteral("/Иванов.txt"), codes, messages, contents);
    }
}

TEST_P(ShareTest, TeachersWindowSeesANewPupilWithinTwoSeconds) {
    JournalWindow window;
    window.show();
    window.Load({mounted()}, true);
    auto idle = [&window] { return !window.Loading(); };
    ASSERT_TRUE(waitUntil(idle, std::chrono::seconds(30)));
    ASSERT_TRUE(window.Watching());
    ASSERT_TRUE(window.ShownPupils().empty());

    registerAndAnswer(QStringLiteral("Сидоров"), {3, 1, 1, 2});
    Form1->SaveResults(served() + QStringLiteral("/Сидоров.txt"));
    QElapsedTimer clock;
    clock.start();
    auto shown = [&window] { return window.ShownPupils().size() == 1; };
    ASSERT_TRUE(waitUntil(shown, std::chrono::seconds(10))) << "not shown in 10 s";
    const qint64 took = clock.elapsed();
    std::cout << "[ figure ] " << kind_.toStdString() << ": a new file shown after " << took
              << " ms\n";
    EXPECT_LE(took, 2000);
}

// The answer key as option digits, with the questions named answered wrong.
QString keyWithWrong(std::initializer_list<int> wrong) {
    QString answers;
    for (int k = 1; k <= kQuestionCount; ++k) {
        const int key = QuestionAt(k).correct;
        const bool right = std::find(wrong.begin(), wrong.end(), k) == wrong.end();
        answers += QChar(u'0' + (right ? key : key % 4 + 1));
    }
    return answers;
}

// The bytes the quiz saves for a pupil of 7Б with those answers.
QByteArray savedBytes(const QString& surname, const QString& answers) {
    QTemporaryDir local;
    const QString file = local.filePath(QStringLiteral("r.txt"));
    EXPECT_EQ(saveAtOnce({{file, surname, answers}}), std::vector<int>{0});
    return readFile(file);
}

void writeInPlace(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The teacher's window through a restart of the file server: while it is down the table keeps
// what was read and the status line says the folder does not answer, the box stays ticked;
// once the share answers again (smbnetfs takes up to a minute), the files saved meanwhile
// show.
TEST_P(ShareTest, TeachersWindowOutlivesARestartOfTheServer) {
    writeInPlace(served() + QStringLiteral("/Сидоров.txt"),
                 savedBytes(QStringLiteral("Сидоров"), keyWithWrong({1})));
    JournalWindow window;
    window.show();
    window.Load({mounted()}, true);
    ASSERT_TRUE(waitUntil([&window] { return !window.Loading(); }, std::chrono::seconds(30)));
    ASSERT_EQ(window.ShownPupils().size(), 1u);
    auto* status = window.findChild<QLabel*>(QStringLiteral("loadStatus"));
    auto* watch = window.findChild<QCheckBox*>(QStringLiteral("watchFolder"));
    ASSERT_TRUE(status && watch);

    ASSERT_TRUE(control("stop", kind_));
    QElapsedTimer clock;
    clock.start();
    const bool said =
        waitUntil([status] { return status->text().contains(QStringLiteral("не отвечает")); },
                  std::chrono::seconds(10));
    std::cout << "[ figure ] " << kind_.toStdString() << ": the server stopped, said after "
              << clock.elapsed() << " ms: " << status->text().toStdString() << '\n';
    EXPECT_TRUE(said) << status->text().toStdString();
    EXPECT_EQ(window.ShownPupils().size(), 1u);
    EXPECT_TRUE(window.Watching());
    EXPECT_TRUE(watch->isEnabled());
    EXPECT_TRUE(watch->isChecked());

    // Three pupils save meanwhile, onto the server's disk.
    for (int n = 1; n <= 3; ++n) {
        const QString surname = QStringLiteral("Петров%1").arg(n);
        writeInPlace(served() + u'/' + surname + QStringLiteral(".txt"),
                     savedBytes(surname, keyWithWrong({n})));
    }
    ASSERT_TRUE(control("start", kind_));
    clock.restart();
    size_t fewest = window.ShownPupils().size();
    const bool back = waitUntil(
        [&] {
            fewest = std::min(fewest, window.ShownPupils().size());
            return window.ShownPupils().size() == 4;
        },
        std::chrono::seconds(120));
    std::cout << "[ figure ] " << kind_.toStdString() << ": the server started, "
              << window.ShownPupils().size() << " shown after " << clock.elapsed() << " ms\n";
    EXPECT_TRUE(back) << status->text().toStdString();
    EXPECT_EQ(fewest, 1u) << "the table emptied meanwhile";
    EXPECT_FALSE(status->text().contains(QStringLiteral("не отвечает")))
        << status->text().toStdString();
}

// A pupil who saves again at once, the same size: the file's time (whole seconds over sshfs)
// and size are those of the first save, only its bytes differ; the window shows the second.
TEST_P(ShareTest, TeachersWindowSeesAReSaveWithinTheSameSecond) {
    const QByteArray first = savedBytes(QStringLiteral("Сидоров"), keyWithWrong({1}));
    const QByteArray second = savedBytes(QStringLiteral("Сидоров"), keyWithWrong({2}));
    ASSERT_EQ(first.size(), second.size());
    ASSERT_NE(first, second);
    JournalWindow window;
    window.show();
    window.Load({mounted()}, true);
    ASSERT_TRUE(waitUntil([&window] { return !window.Loading(); }, std::chrono::seconds(30)));
    auto answerOne = [&window] {
        const auto shown = window.ShownPupils();
        return shown.size() == 1 ? shown.front()->answers[0] : QString();
    };
    const QString onServer = served() + QStringLiteral("/Сидоров.txt");
    writeInPlace(onServer, first);
    const QString wrong = QString::number(QuestionAt(1).correct % 4 + 1);
    ASSERT_TRUE(waitUntil([&] { return answerOne() == wrong; }, std::chrono::seconds(10)));

    // The second save over the first, its time put back to the first's: what a save within
    // the same tick of the file's clock leaves.
    struct stat before {};
    ASSERT_EQ(::stat(encoded(onServer).constData(), &before), 0);
    writeInPlace(onServer, second);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, encoded(onServer).constData(), times, 0), 0);
    QElapsedTimer clock;
    clock.start();
    const QString right = QString::number(QuestionAt(1).correct);
    EXPECT_TRUE(waitUntil([&] { return answerOne() == right; }, std::chrono::seconds(5)))
        << "the second save not shown in 5 s";
    std::cout << "[ figure ] " << kind_.toStdString() << ": the same-second re-save shown after "
              << clock.elapsed() << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(Shares, ShareTest, ::testing::Values("smb", "ssh"),
                         [](const auto& instance) { return std::string(instance.param); });

} // namespace
