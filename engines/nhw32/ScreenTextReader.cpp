#include "ScreenTextReader.h"

#include "CaptureText.h"
#include "Trace.h"

#include <cstdlib>
#include <limits>

namespace lexora::capture {
namespace {

constexpr const char *kTextInterface = "org.a11y.atspi.Text";
constexpr const char *kRootPath = "/org/a11y/atspi/accessible/root";
// An application that once let a call time out is skipped this long, so that a hung program
// costs one time-out, not one per capture.
constexpr auto kHungPause = std::chrono::seconds(3);
constexpr int kMaxDepth = 32;                    // accessible-at-point descent
constexpr int kMaxWalkUp = 4;                    // from a hit without text (a viewport) to its text parent
constexpr std::size_t kMaxChildrenSearched = 64; // when a container's hit test misses

const char *Name(CallResult r) {
    switch (r) {
    case CallResult::Ok:
        return "ok";
    case CallResult::Unsupported:
        return "unsupported";
    case CallResult::Gone:
        return "gone";
    case CallResult::TimedOut:
        return "timed out";
    case CallResult::Failed:
        return "failed";
    }
    return "?";
}

// How far an accessible frame is from the X window we found under the point.
long Distance(const Rect &frame, const WindowHit &window) {
    return std::labs(frame.x - window.x) + std::labs(frame.y - window.y) +
           std::labs(frame.width - window.width) + std::labs(frame.height - window.height);
}

} // namespace

LineAtPoint ScreenTextReader::Fail(CallResult result, const std::string &bus) {
    Trace("%s: %s", bus.c_str(), Name(result));
    if (result == CallResult::TimedOut)
        hungUntil_[bus] = Clock::now() + kHungPause;
    if (result == CallResult::Gone)
        pidOfBus_.erase(bus);
    return LineAtPoint{LineAtPoint::Status::Failed, {}, 0};
}

std::vector<std::string> ScreenTextReader::ApplicationsOf(std::uint32_t pid) {
    auto matching = [&] {
        std::vector<std::string> buses;
        for (const auto &[bus, owner] : pidOfBus_)
            if (owner == pid)
                buses.push_back(bus);
        return buses;
    };
    std::vector<std::string> found = matching();
    if (!found.empty())
        return found;

    // Not known yet: the application may have registered since we last looked.
    std::vector<ObjectRef> applications;
    if (bus_.Applications(applications) != CallResult::Ok)
        return {};
    std::unordered_map<std::string, std::uint32_t> fresh;
    for (const ObjectRef &application : applications) {
        auto known = pidOfBus_.find(application.bus);
        if (known != pidOfBus_.end()) {
            fresh.emplace(application.bus, known->second);
            continue;
        }
        std::uint32_t owner = 0;
        if (bus_.ProcessId(application.bus, owner) == CallResult::Ok)
            fresh.emplace(application.bus, owner);
    }
    pidOfBus_ = std::move(fresh); // drops applications that have left
    return matching();
}

LineAtPoint ScreenTextReader::Read(const WindowHit &window, int x, int y,
                                   const std::function<bool()> &abandoned) {
    Trace("(%d,%d) over window 0x%x of pid %u", x, y, window.client, window.pid);
    LineAtPoint outcome{LineAtPoint::Status::NotShown, {}, 0};
    if (window.pid == 0)
        return outcome;
    for (const std::string &bus : ApplicationsOf(window.pid)) {
        auto hung = hungUntil_.find(bus);
        if (hung != hungUntil_.end()) {
            if (Clock::now() < hung->second) {
                outcome.status = LineAtPoint::Status::Failed;
                continue;
            }
            hungUntil_.erase(hung);
        }
        outcome = ReadApplication(bus, window, x, y, abandoned);
        if (outcome.status == LineAtPoint::Status::Found || outcome.status == LineAtPoint::Status::Abandoned)
            break;
    }
    return outcome;
}

CallResult ScreenTextReader::ChildAtPointByExtents(const ObjectRef &parent, int x, int y, ObjectRef &out,
                                                   int depth) {
    out = ObjectRef{};
    std::vector<ObjectRef> children;
    CallResult r = bus_.Children(parent, children);
    if (r != CallResult::Ok)
        return r == CallResult::TimedOut || r == CallResult::Gone ? r : CallResult::Ok;
    if (children.size() > kMaxChildrenSearched)
        children.resize(kMaxChildrenSearched);
    for (const ObjectRef &child : children) {
        if (child.IsNull() || child == parent)
            continue;
        Rect extents;
        r = bus_.Extents(child, extents);
        if (r == CallResult::TimedOut || r == CallResult::Gone)
            return r;
        if (r != CallResult::Ok)
            continue;
        if (extents.width > 0 && extents.height > 0) {
            if (extents.Contains(x, y)) {
                out = child;
                return CallResult::Ok;
            }
        } else if (depth < 2) {
            // No extents of its own: look at what it holds.
            ObjectRef inner;
            r = ChildAtPointByExtents(child, x, y, inner, depth + 1);
            if (r != CallResult::Ok)
                return r;
            if (!inner.IsNull()) {
                out = inner;
                return CallResult::Ok;
            }
        }
    }
    return CallResult::Ok;
}

CallResult ScreenTextReader::OffsetByExtents(const ObjectRef &text, int x, int y,
                                             const std::function<bool()> &abandoned, int &out) {
    out = -1;
    int count = 0;
    CallResult r = bus_.CharacterCount(text, count);
    if (r != CallResult::Ok)
        return r;
    // Characters follow each other in reading order: line by line downwards, left to right
    // within a line. Characters without extents (a hidden part) end the search.
    int low = 0, high = count - 1;
    while (low <= high && !abandoned()) {
        const int middle = low + (high - low) / 2;
        Rect box;
        r = bus_.CharacterExtents(text, middle, box);
        if (r != CallResult::Ok)
            return r;
        if (box.height <= 0)
            return CallResult::Ok;
        if (y < box.y || (y < box.y + box.height && x < box.x))
            high = middle - 1;
        else if (y >= box.y + box.height || x >= box.x + box.width)
            low = middle + 1;
        else {
            out = middle;
            return CallResult::Ok;
        }
    }
    return CallResult::Ok;
}

LineAtPoint ScreenTextReader::ReadApplication(const std::string &bus, const WindowHit &window, int x, int y,
                                              const std::function<bool()> &abandoned) {
    const LineAtPoint kAbandoned{LineAtPoint::Status::Abandoned, {}, 0};
    const LineAtPoint kNoText{LineAtPoint::Status::NoText, {}, 0};
    const LineAtPoint kNotShown{LineAtPoint::Status::NotShown, {}, 0};

    // The application's top-level accessibles; take the one that lies under the point and
    // matches the X window best (a dialog and its main window may overlap).
    std::vector<ObjectRef> frames;
    CallResult r = bus_.Children(ObjectRef{bus, kRootPath}, frames);
    if (r != CallResult::Ok)
        return Fail(r, bus);
    ObjectRef frame;
    long best = std::numeric_limits<long>::max();
    for (const ObjectRef &candidate : frames) {
        if (abandoned())
            return kAbandoned;
        Rect extents;
        r = bus_.Extents(candidate, extents);
        if (r == CallResult::TimedOut || r == CallResult::Gone)
            return Fail(r, bus);
        if (r != CallResult::Ok || !extents.Contains(x, y))
            continue;
        long distance = Distance(extents, window);
        if (distance < best) {
            best = distance;
            frame = candidate;
        }
    }
    Trace("%s: %zu top-level accessibles, %s under the point", bus.c_str(), frames.size(),
          frame.IsNull() ? "none" : frame.path.c_str());
    if (frame.IsNull())
        return kNotShown;

    // Down to the innermost accessible at the point.
    ObjectRef hit = frame;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        if (abandoned())
            return kAbandoned;
        ObjectRef child;
        r = bus_.AccessibleAtPoint(hit, x, y, child);
        if (r == CallResult::TimedOut || r == CallResult::Gone)
            return Fail(r, bus);
        if (r != CallResult::Ok || child.IsNull() || child == hit) {
            // A container whose own hit test misses (GTK's notebook: its page reports no
            // extents, so the terminal inside is never found) is searched child by child.
            r = ChildAtPointByExtents(hit, x, y, child);
            if (r == CallResult::TimedOut || r == CallResult::Gone)
                return Fail(r, bus);
            if (child.IsNull())
                break;
        }
        hit = child;
    }
    Trace("innermost at the point: %s", hit.path.c_str());

    // A viewport or similar part of a text widget has no text of its own: its parent has.
    for (int up = 0;; ++up) {
        if (abandoned())
            return kAbandoned;
        bool hasText = false;
        r = bus_.HasInterface(hit, kTextInterface, hasText);
        if (r != CallResult::Ok)
            return r == CallResult::TimedOut || r == CallResult::Gone ? Fail(r, bus) : kNotShown;
        Trace("%s %s text", hit.path.c_str(), hasText ? "has" : "has no");
        if (hasText)
            break;
        ObjectRef parent;
        if (up == kMaxWalkUp || bus_.Parent(hit, parent) != CallResult::Ok || parent.IsNull() ||
            parent == frame || parent.path == kRootPath)
            return kNotShown;
        hit = parent;
    }

    int offset = -1;
    r = bus_.OffsetAtPoint(hit, x, y, offset);
    if (r != CallResult::Ok)
        return r == CallResult::TimedOut || r == CallResult::Gone ? Fail(r, bus) : kNoText;
    Trace("offset %d (%s)", offset, Name(r));
    if (offset < 0) {
        r = OffsetByExtents(hit, x, y, abandoned, offset);
        Trace("offset by extents %d (%s)", offset, Name(r));
        if (r != CallResult::Ok)
            return r == CallResult::TimedOut || r == CallResult::Gone ? Fail(r, bus) : kNoText;
        if (abandoned())
            return kAbandoned;
        if (offset < 0)
            return kNoText;
    }
    // The offset snaps to the nearest character, or (Qt) to the nearest caret position, which is
    // the next character's in the right half of a character: only a point inside the character
    // counts, and the one before is tried too.
    bool inside = false;
    for (int candidate : {offset, offset - 1}) {
        if (candidate < 0)
            break;
        Rect character;
        r = bus_.CharacterExtents(hit, candidate, character);
        if (r != CallResult::Ok)
            return r == CallResult::TimedOut || r == CallResult::Gone ? Fail(r, bus) : kNoText;
        Trace("character %d at %d,%d %dx%d", candidate, character.x, character.y, character.width,
              character.height);
        if (character.Contains(x, y)) {
            offset = candidate;
            inside = true;
            break;
        }
    }
    if (!inside)
        return kNoText;
    if (abandoned())
        return kAbandoned;

    TextRange line;
    r = bus_.LineAt(hit, offset, line);
    Trace("line at %d: %s", offset, Name(r));
    if (r != CallResult::Ok)
        return r == CallResult::TimedOut || r == CallResult::Gone ? Fail(r, bus) : kNoText;
    Trace("line %d-%d \"%s\"", line.start, line.end, line.text.c_str());
    if (offset < line.start)
        return kNoText;
    LineAtPoint found{LineAtPoint::Status::Found, Utf32FromUtf8(line.text),
                      static_cast<std::size_t>(offset - line.start)};
    if (found.index >= found.line.size())
        return kNoText;
    return found;
}

} // namespace lexora::capture
