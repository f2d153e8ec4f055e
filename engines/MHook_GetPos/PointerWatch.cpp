#include "PointerWatch.h"

#include "MHook_GetPos.h"
#include "XcbClientMessage.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace lexora::hook {
namespace {

constexpr std::int32_t kMouseMove = MHOOK_MOUSEMOVE;
constexpr std::int32_t kMouseRest = MHOOK_MOUSEREST;
constexpr auto kRest = std::chrono::milliseconds(MHOOK_REST_MS);
// Raw motion covers ordinary movement; the poll catches warps. A warp is seen only when the poll
// looks, and the rest is counted from there, so the poll must be short beside the rest.
constexpr int kPollMs = 20;

Display *Dpy(void *p) {
    return static_cast<Display *>(p);
}

} // namespace

std::unique_ptr<PointerWatch> PointerWatch::Start(std::uint32_t target, std::string &why) {
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        why = "cannot open the X display";
        return nullptr;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        why = std::string("cannot make a pipe: ") + std::strerror(errno);
        XCloseDisplay(display);
        return nullptr;
    }
    std::unique_ptr<PointerWatch> watch(new PointerWatch);
    watch->display_ = display;
    watch->wakeRead_ = fds[0];
    watch->wakeWrite_ = fds[1];
    watch->root_ = DefaultRootWindow(display);
    watch->target_ = target;
    watch->messageAtom_ = static_cast<std::uint32_t>(XInternAtom(display, MHOOK_MESSAGE_ATOM, False));

    int event = 0, error = 0, major = 2, minor = 0;
    if (XQueryExtension(display, "XInputExtension", &watch->xiOpcode_, &event, &error) &&
        XIQueryVersion(display, &major, &minor) == Success) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawMotion);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(display, watch->root_, &mask, 1);
    } else {
        watch->xiOpcode_ = -1;
    }
    XFlush(display);
    watch->thread_ = std::thread([w = watch.get()] { w->Run(); });
    return watch;
}

PointerWatch::~PointerWatch() {
    quit_.store(true);
    if (thread_.joinable()) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(wakeWrite_, &byte, 1);
        thread_.join();
    }
    if (display_)
        XCloseDisplay(Dpy(display_));
    if (wakeRead_ >= 0)
        close(wakeRead_);
    if (wakeWrite_ >= 0)
        close(wakeWrite_);
}

void PointerWatch::Run() {
    using Clock = std::chrono::steady_clock;
    Display *display = Dpy(display_);
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    ReportIfMoved(); // where the pointer is when the watch starts; not a rest of its own
    while (!quit_.load()) {
        int timeout = kPollMs;
        if (restDue_) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*restDue_ - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, kPollMs));
        }
        // Events may already sit in Xlib's queue, read along with an earlier reply.
        int ready = XPending(display) > 0 ? 1 : poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (quit_.load())
            break;
        bool look = ready == 0; // the poll timed out: look anyway, for warps and for the rest
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.xcookie.type == GenericEvent && event.xcookie.extension == xiOpcode_ &&
                event.xcookie.evtype == XI_RawMotion)
                look = true;
        }
        if (!look)
            continue;
        if (ReportIfMoved()) {
            restDue_ = Clock::now() + kRest;
        } else if (restDue_ && Clock::now() >= *restDue_) {
            restDue_.reset();
            Send(kMouseRest, lastX_, lastY_);
        }
    }
}

bool PointerWatch::ReportIfMoved() {
    Display *display = Dpy(display_);
    Window rootReturn = 0, child = 0;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(display, root_, &rootReturn, &child, &x, &y, &windowX, &windowY, &buttons))
        return false; // on another screen
    if (havePosition_ && x == lastX_ && y == lastY_)
        return false;
    havePosition_ = true;
    lastX_ = x;
    lastY_ = y;
    Send(kMouseMove, x, y);
    return true;
}

void PointerWatch::Send(std::int32_t message, int x, int y) {
    if (targetGone_)
        return;
    // Through xcb, checked: a target window that is gone must not reach Xlib's error handler.
    if (!x11::SendClientMessage(XGetXCBConnection(Dpy(display_)), target_, messageAtom_,
                                {static_cast<std::uint32_t>(message), static_cast<std::uint32_t>(x),
                                 static_cast<std::uint32_t>(y)}))
        targetGone_ = true; // nothing more to report until the next installhook
}

} // namespace lexora::hook
