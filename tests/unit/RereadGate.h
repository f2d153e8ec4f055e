#pragma once
// Holds the dictionary's background re-reading before it reads the file, for tests that need to see what
// happens while a re-reading is under way (as on a slow or stuck file system).

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lexora::testing {

// Generous: only a broken build ever waits this long.
constexpr std::chrono::seconds kPatience{30};

// The connection's re-read hook: holds each reading until the test opens the gate, and counts them.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;

    void Enter() {
        std::unique_lock lock(mutex);
        ++entered;
        changed.notify_all();
        changed.wait_for(lock, kPatience, [this] { return open; });
    }
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    void Close() {
        std::lock_guard lock(mutex);
        open = false;
    }
    bool WaitEntered(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return entered >= n; });
    }
    int Entered() {
        std::lock_guard lock(mutex);
        return entered;
    }
};

} // namespace lexora::testing
