#pragma once
// Holds every call of one of the journal's test hooks (SetReadingHook,
// JournalLoader::SetListingHook) until opened: a reading seen under way, or a folder that does
// not answer, whatever the machine's speed. It opens by itself after 30 s, so that code that
// waits for a held call fails its test rather than hanging it.
#include "Journal.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class HookGate {
public:
    using Install = void (*)(ReadingHook);

    explicit HookGate(Install install) : install_(install) {
        {
            const std::lock_guard lock(state().mutex);
            state().open = false;
            state().held = 0;
        }
        install_(&hold);
        timeout_ = std::thread([] {
            std::unique_lock lock(state().mutex);
            state().changed.wait_for(lock, std::chrono::seconds(30), [] { return state().open; });
            state().open = true;
            state().changed.notify_all();
        });
    }
    ~HookGate() {
        Open();
        timeout_.join();
        install_(nullptr);
    }
    HookGate(const HookGate&) = delete;
    HookGate& operator=(const HookGate&) = delete;

    // The calls come to the gate so far, held or let through once open.
    int Held() {
        const std::lock_guard lock(state().mutex);
        return state().held;
    }
    // Whether a call has come to the gate, waiting a minute at most (without an event loop).
    bool Reached() {
        std::unique_lock lock(state().mutex);
        return state().changed.wait_for(lock, std::chrono::minutes(1),
                                        [] { return state().held > 0; });
    }
    void Open() {
        const std::lock_guard lock(state().mutex);
        state().open = true;
        state().changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = true;
        int held = 0;
    };
    static State& state() {
        static State s;
        return s;
    }
    static void hold(const QString&) {
        std::unique_lock lock(state().mutex);
        ++state().held;
        state().changed.notify_all();
        state().changed.wait(lock, [] { return state().open; });
    }

    Install install_;
    std::thread timeout_;
};
