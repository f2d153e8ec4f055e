#pragma once
// Finds the line of text that an application shows at a screen point, through the
// accessibility tree of the application that owns the window there.

#include "AtspiConnection.h"
#include "XScreen.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lexora::capture {

struct LineAtPoint {
    enum class Status {
        Found,     // line and index are set
        NoText,    // the application answered: no character at the point
        NotShown,  // no application, accessible or text interface there to ask
        Abandoned, // the caller gave up while we asked
        Failed,    // the application did not answer in time, or has gone
    } status = Status::NoText;
    std::u32string line;
    std::size_t index = 0; // of the pointed character in line
};

class ScreenTextReader final {
  public:
    explicit ScreenTextReader(AtspiConnection &bus) : bus_(bus) {}

    // `abandoned` is polled between calls; once it returns true the look-up ends.
    LineAtPoint Read(const WindowHit &window, int x, int y, const std::function<bool()> &abandoned);

  private:
    using Clock = std::chrono::steady_clock;
    std::vector<std::string> ApplicationsOf(std::uint32_t pid);
    LineAtPoint ReadApplication(const std::string &bus, const WindowHit &window, int x, int y,
                                const std::function<bool()> &abandoned);
    // The child whose extents hold the point, looking through children without extents of their
    // own (two levels at most); a null reference when none does.
    CallResult ChildAtPointByExtents(const ObjectRef &parent, int x, int y, ObjectRef &out, int depth = 0);
    // The character at the point, by bisection over character extents, for text widgets whose own
    // hit test answers nothing (Qt's plain text editor). -1 when no character is there.
    CallResult OffsetByExtents(const ObjectRef &text, int x, int y, const std::function<bool()> &abandoned,
                               int &out);
    // Turns a call's failure into the look-up's end; remembers applications that hang.
    LineAtPoint Fail(CallResult result, const std::string &bus);

    AtspiConnection &bus_;
    std::unordered_map<std::string, std::uint32_t> pidOfBus_;
    std::unordered_map<std::string, Clock::time_point> hungUntil_;
};

} // namespace lexora::capture
