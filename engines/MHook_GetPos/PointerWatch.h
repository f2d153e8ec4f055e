#pragma once
// Watches the pointer on a thread with an X connection of its own and reports each new position
// to one window. XInput 2 raw motion on the root window says when the pointer moved; a slow poll
// catches what raw events miss (pointer warps by other programs produce none).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace lexora::hook {

class PointerWatch final {
public:
    // Null (and why) when there is no X display.
    static std::unique_ptr<PointerWatch> Start(std::uint32_t target, std::string &why);
    ~PointerWatch(); // stops the thread and closes the connection
    PointerWatch(const PointerWatch &) = delete;
    PointerWatch &operator=(const PointerWatch &) = delete;

private:
    PointerWatch() = default;
    void Run();
    void ReportIfMoved();

    void *display_ = nullptr; // Display *
    unsigned long root_ = 0;
    std::uint32_t messageAtom_ = 0;
    std::uint32_t target_ = 0;
    int xiOpcode_ = -1; // -1: no XInput 2, polling only
    int wakeRead_ = -1, wakeWrite_ = -1;
    std::atomic<bool> quit_{false};
    bool targetGone_ = false;
    bool havePosition_ = false;
    int lastX_ = 0, lastY_ = 0;
    std::thread thread_;
};

} // namespace lexora::hook
