#pragma once
// The engine's own X connection (xcb): which top-level window lies under a point, whose process
// it belongs to, and the signal to the capture window. Requests that name other clients' windows
// are checked, so a window that has gone away is an error value here, never a process exit.

#include <cstdint>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace lexora::capture {

struct WindowHit {
    std::uint32_t topLevel = 0;              // child of the root window under the point (a frame under a WM)
    std::uint32_t client = 0;                // the application's window inside it, the one with _NET_WM_PID
    std::uint32_t pid = 0;                   // 0 when the window does not say
    int x = 0, y = 0, width = 0, height = 0; // client window on the screen
};

class XScreen final {
  public:
    // Connects to $DISPLAY; nullopt (and why) when there is none.
    static std::optional<XScreen> Open(std::string &why);
    XScreen(XScreen &&other) noexcept;
    XScreen &operator=(XScreen &&other) noexcept;
    XScreen(const XScreen &) = delete;
    XScreen &operator=(const XScreen &) = delete;
    ~XScreen();

    // The child of the root window under the point (the frame under a window manager), or 0.
    std::uint32_t TopLevelAt(int x, int y);
    // Finds the application's window inside that top-level window, its process and geometry.
    WindowHit Describe(std::uint32_t topLevel, int x, int y);

    // The accessibility bus address that the bus launcher leaves on the root window, if any.
    std::string AccessibilityBusAddress();

    // ClientMessage, format 32, of type NHW32_SIGNAL_ATOM with data.l[0] = value. False when the
    // window does not exist (any more).
    bool SendSignal(std::uint32_t window, std::int32_t value);

  private:
    explicit XScreen(xcb_connection_t *connection, std::uint32_t root);
    std::uint32_t Atom(const char *name);
    std::uint32_t PidOf(std::uint32_t window);

    xcb_connection_t *connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t signalAtom_ = 0;
    std::uint32_t pidAtom_ = 0;
};

} // namespace lexora::capture
