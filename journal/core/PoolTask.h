#pragma once
// A task for a QThreadPool, handed over where ThreadSanitizer can see it.
#include <QRunnable>
#include <functional>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// QThreadPool hands a task to one of its threads under a QMutex, which waits on a futex that
// ThreadSanitizer does not follow (Qt is not built with it): what the starting thread wrote
// for the task would look unguarded to the thread that runs it. The hand-over is told to it
// here, from the task's making to its run; in any other build this is a plain QRunnable.
class PoolTask : public QRunnable {
public:
    explicit PoolTask(std::function<void()> work) : work_(std::move(work)) {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
    }
    void run() override {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
        work_();
    }

private:
    std::function<void()> work_;
};
