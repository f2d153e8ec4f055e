#pragma once
// Watches the pointer on a thread with an X connection of its own and reports each new position
// to one window, and once more when it has come to rest there. XInput 2 raw motion on the root
// window says when the pointer moved; a short poll catches what raw events miss (pointer warps by
// other programs produce none).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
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
    // Reports a new position; true when the pointer had moved.
    bool ReportIfMoved();
    void Send(std::int32_t message, int x, int y);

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
    // When the pointer last moved, while its rest is still to be reported.
    std::optional<std::chrono::steady_clock::time_point> restDue_;
    std::thread thread_;
};

} // namespace lexora::hook
