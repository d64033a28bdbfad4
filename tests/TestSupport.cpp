/*
 * Gives tests a hold on two things they could not otherwise reach: dialogs that block in their own
 * event loop, and system calls that fail on demand. The waits and the dialog watch need a
 * QCoreApplication to exist first. In the file system, the overridden calls ask due() whether
 * theirs is the one to fail, and if not the real FileSystem's result is returned. Open also notes
 * the path of each descriptor, so that later calls on it are logged by path.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <gtest/gtest.h>

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QPushButton* buttonOfRole(QDialog* d, QDialogButtonBox::ButtonRole role) {
    auto* buttons = d->findChild<QDialogButtonBox*>();
    if (!buttons)
        return nullptr;
    // The first button with the role wins when several share it.
    for (QAbstractButton* b : buttons->buttons())
        if (buttons->buttonRole(b) == role)
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// deadline.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= deadline.count())
            return false;
        // Sleeps in the event loop until something happens, at most 10 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

ModalWatch::ModalWatch(std::function<void(QDialog*)> answer, std::chrono::milliseconds deadline)
    : answer_(std::move(answer)), deadline_(deadline) {
    QCoreApplication::instance()->installEventFilter(this);
}

ModalWatch::~ModalWatch() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool ModalWatch::eventFilter(QObject* watched, QEvent* event) {
    auto* dialog = event->type() == QEvent::Show ? qobject_cast<QDialog*>(watched) : nullptr;
    if (!dialog || !dialog->isWindow() || !dialog->isModal())
        return false;
    // The dialog may be deleted before either timer fires, and the pointer then reads null. Both
    // timers have this watch as context, so they lapse when it is destroyed.
    QPointer<QDialog> guard(dialog);
    // The dialog's own loop is running by the time this comes round.
    QTimer::singleShot(0, this, [this, guard] {
        if (!guard || !guard->isVisible())
            return;
        answer_(guard);
        QTimer::singleShot(deadline_, this, [guard] {
            if (!guard || !guard->isVisible())
                return;
            ADD_FAILURE() << "the dialog \"" << guard->windowTitle().toStdString()
                          << "\" stayed open after its answer";
            guard->done(0);
        });
    });
    return false;
}

bool FaultyFileSystem::due(Op op, const std::string& path) {
    // The call is not logged yet, hence the + 1. With NthOf(Op::Write, 2, code), the calls Open,
    // Write, Write give the second Write a count of 1, so n is 2 and it fails. As n starts at 1,
    // an nth_ of 0 matches nothing.
    const size_t n = only_ ? count(op) + 1 : calls.size() + 1;
    const bool fails = (!only_ || *only_ == op) && n == nth_;
    calls.push_back({op, path, fails});
    // Set after the push_back, whose allocation could change errno.
    if (fails)
        errno = code_;
    return fails;
}

size_t FaultyFileSystem::count(Op op) const {
    size_t n = 0;
    for (const Call& call : calls)
        n += call.op == op;
    return n;
}

int FaultyFileSystem::Lstat(const char* path, struct stat* found) {
    return due(Op::Lstat, path) ? -1 : FileSystem::Lstat(path, found);
}
int FaultyFileSystem::Stat(const char* path, struct stat* found) {
    return due(Op::Stat, path) ? -1 : FileSystem::Stat(path, found);
}
int FaultyFileSystem::Realpath(const char* path, std::string& resolved) {
    return due(Op::Realpath, path) ? -1 : FileSystem::Realpath(path, resolved);
}
int FaultyFileSystem::Open(const char* path, int flags, mode_t mode) {
    if (due(Op::Open, path))
        return -1;
    const int fd = FileSystem::Open(path, flags, mode);
    if (fd >= 0)
        opened_[fd] = path;
    return fd;
}
ssize_t FaultyFileSystem::Write(int fd, const void* data, size_t size) {
    return due(Op::Write, opened_[fd]) ? -1 : FileSystem::Write(fd, data, size);
}
int FaultyFileSystem::Fchmod(int fd, mode_t mode) {
    return due(Op::Fchmod, opened_[fd]) ? -1 : FileSystem::Fchmod(fd, mode);
}
int FaultyFileSystem::Fchown(int fd, uid_t owner, gid_t group) {
    return due(Op::Fchown, opened_[fd]) ? -1 : FileSystem::Fchown(fd, owner, group);
}
int FaultyFileSystem::Fsync(int fd) {
    return due(Op::Fsync, opened_[fd]) ? -1 : FileSystem::Fsync(fd);
}
int FaultyFileSystem::Close(int fd) {
    // The descriptor goes even when close() reports an error.
    const int result = FileSystem::Close(fd);
    // The entry stays after the close; when the system reuses the number, the next successful Open
    // overwrites it.
    return due(Op::Close, opened_[fd]) ? -1 : result;
}
int FaultyFileSystem::Rename(const char* from, const char* to) {
    return due(Op::Rename, from) ? -1 : FileSystem::Rename(from, to);
}
int FaultyFileSystem::Unlink(const char* path) {
    return due(Op::Unlink, path) ? -1 : FileSystem::Unlink(path);
}
