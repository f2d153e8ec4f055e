#pragma once
// A private connection to the accessibility bus, speaking the AT-SPI D-Bus protocol directly.
// Every call blocks for at most the configured timeout; nothing here needs a main loop, so the
// connection belongs wholly to the thread that uses it (a GLib main loop of the host program,
// which a client library would hook into, never sees it).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DBusConnection;
struct DBusMessage;
struct DBusMessageIter;

namespace lexora::capture {

struct ObjectRef {
    std::string bus;
    std::string path;
    bool IsNull() const { return bus.empty() || path.empty() || path == "/org/a11y/atspi/null"; }
    bool operator==(const ObjectRef &) const = default;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct TextRange {
    std::string text; // UTF-8
    int start = 0;    // character offsets
    int end = 0;
};

enum class CallResult {
    Ok,
    Unsupported, // the object does not implement the method
    Gone,        // the application has left the bus
    TimedOut,    // no answer in time: the application is busy or hung
    Failed,      // anything else, including a malformed answer
};

class AtspiConnection final {
  public:
    // Connects to the bus at `address`, or, when it is empty, asks the session bus for the
    // accessibility bus address. Null (and why) when no accessibility bus or registry answers.
    static std::unique_ptr<AtspiConnection> Open(const std::string &address, int timeoutMs, std::string &why);
    ~AtspiConnection();
    AtspiConnection(const AtspiConnection &) = delete;
    AtspiConnection &operator=(const AtspiConnection &) = delete;

    bool Connected() const;
    void SetTimeout(int milliseconds) { timeoutMs_ = milliseconds; }

    CallResult Applications(std::vector<ObjectRef> &out);
    CallResult ProcessId(const std::string &bus, std::uint32_t &pid);
    CallResult Children(const ObjectRef &object, std::vector<ObjectRef> &out);
    CallResult Parent(const ObjectRef &object, ObjectRef &out);
    CallResult HasInterface(const ObjectRef &object, const char *interfaceName, bool &out);
    CallResult Extents(const ObjectRef &object, Rect &out);
    CallResult AccessibleAtPoint(const ObjectRef &object, int x, int y, ObjectRef &out);
    CallResult OffsetAtPoint(const ObjectRef &object, int x, int y, int &out);
    CallResult CharacterCount(const ObjectRef &object, int &out);
    CallResult CharacterExtents(const ObjectRef &object, int offset, Rect &out);
    // The line holding `offset`: the string-at-offset call where the application has it, else
    // the older text-at-offset call with line boundaries.
    CallResult LineAt(const ObjectRef &object, int offset, TextRange &out);

    // Drops messages nobody asked for (bus signals addressed to us).
    void DropUnsolicited();

  private:
    explicit AtspiConnection(DBusConnection *connection, int timeoutMs);
    // A property's value, as a variant iterator into the reply (which the caller frees).
    DBusMessage *GetProperty(const ObjectRef &object, const char *interfaceName, const char *property,
                             CallResult &result, DBusMessageIter &value);
    DBusMessage *Call(const ObjectRef &object, const char *interfaceName, const char *method,
                      CallResult &result, int firstArgType, ...);

    DBusConnection *connection_;
    int timeoutMs_;
    std::vector<std::string> busesWithoutStringAtOffset_; // applications that lack it (Qt)
};

} // namespace lexora::capture
