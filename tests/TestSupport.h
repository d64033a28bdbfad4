#pragma once
// What the test programs share: readable failure output, files read whole, the buttons of a
// dialog by role, waits with deadlines, modal dialogs as they open, and one file system that
// fails a chosen call.
#include "TextFile.h"

#include <QByteArray>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Readable failure output.
void PrintTo(const QString& text, std::ostream* os);

// The file's bytes, or "<unreadable>".
QByteArray readFile(const QString& path);

QPushButton* buttonOfRole(QDialog* d, QDialogButtonBox::ButtonRole role);

// Runs the event loop until the condition holds or the deadline passes (Qt Test's QTRY_ way,
// without a fixed sleep); whether it came to hold.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Hands each modal dialog to `answer` as it opens, once the dialog's own event loop runs: a
// Show event, not a poll. A dialog still open `deadline` after its answer is a failure and is
// closed, so a wrong answer fails the test instead of hanging it.
class ModalWatch : public QObject {
public:
    explicit ModalWatch(std::function<void(QDialog*)> answer,
                        std::chrono::milliseconds deadline = std::chrono::seconds(20));
    ~ModalWatch() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QDialog*)> answer_;
    std::chrono::milliseconds deadline_;
};

// The system calls of a save, each logged with the file it is on; the one chosen fails with the
// given error. Either the nth call of a save, whatever it is, or the nth call of one kind.
class FaultyFileSystem : public FileSystem {
public:
    enum class Op {
        Lstat,
        Stat,
        Realpath,
        Open,
        Write,
        Fchmod,
        Fchown,
        Fsync,
        Close,
        Rename,
        Unlink
    };
    struct Call {
        Op op;
        std::string path;
        bool failed;
    };

    // The nth call fails (1-based); 0: none does.
    static FaultyFileSystem NthCall(size_t nth, int code) {
        return FaultyFileSystem({}, nth, code);
    }
    // The nth call of `op` fails.
    static FaultyFileSystem NthOf(Op op, size_t nth, int code) {
        return FaultyFileSystem(op, nth, code);
    }

    int Lstat(const char* path, struct stat* found) override;
    int Stat(const char* path, struct stat* found) override;
    int Realpath(const char* path, std::string& resolved) override;
    int Open(const char* path, int flags, mode_t mode) override;
    ssize_t Write(int fd, const void* data, size_t size) override;
    int Fchmod(int fd, mode_t mode) override;
    int Fchown(int fd, uid_t owner, gid_t group) override;
    int Fsync(int fd) override;
    int Close(int fd) override;
    int Rename(const char* from, const char* to) override;
    int Unlink(const char* path) override;
    // A refused swap is tried again at once: the tests do not wait.
    void Pause(std::chrono::milliseconds) override {}

    size_t count(Op op) const;

    std::vector<Call> calls;

private:
    FaultyFileSystem(std::optional<Op> only, size_t nth, int code)
        : only_(only), nth_(nth), code_(code) {}
    bool due(Op op, const std::string& path);

    std::optional<Op> only_;
    size_t nth_;
    int code_;
    std::map<int, std::string> opened_;
};
