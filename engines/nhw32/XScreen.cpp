/*
 * Wraps one xcb connection to the display, used to find the window and process under a screen
 * point and to signal a window. Open connects and takes the chosen screen's root, and the
 * constructor interns the signal and _NET_WM_PID atoms that SendSignal and PidOf use. TopLevelAt
 * gives the root's child under the point. Describe walks down from that child to the window that
 * carries a process id and reads its position and size. The object owns its connection: a move
 * hands it over and leaves the source without one, and whichever object holds it disconnects on
 * destruction.
 */
#include "XScreen.h"

#include "XcbClientMessage.h"
#include "XcbReply.h"
#include "nhw32.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <xcb/xcb.h>

namespace lexora::capture {
namespace {

constexpr std::uint32_t kNone = 0; // XCB_NONE, as a plain number

} // namespace

// Each atom is interned with its own round trip. Either one is kNone when the server gives no
// reply.
XScreen::XScreen(xcb_connection_t *connection, std::uint32_t root) : connection_(connection), root_(root) {
    signalAtom_ = Atom(NHW32_SIGNAL_ATOM);
    pidAtom_ = Atom("_NET_WM_PID");
}

std::optional<XScreen> XScreen::Open(std::string &why) {
    int screenNumber = 0;
    // A null display name means $DISPLAY. A connection in error must still be freed with
    // xcb_disconnect.
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        why = "cannot connect to the X display";
        return std::nullopt;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    if (it.rem == 0) {
        xcb_disconnect(c);
        why = "the X display has no such screen";
        return std::nullopt;
    }
    return XScreen(c, it.data->root);
}

// The source loses only its connection, so neither its destructor nor a later move into it
// disconnects the connection it handed over.
XScreen::XScreen(XScreen &&other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)), root_(other.root_),
      signalAtom_(other.signalAtom_), pidAtom_(other.pidAtom_) {}

XScreen &XScreen::operator=(XScreen &&other) noexcept {
    if (this != &other) {
        // The connection held before is closed first, because this object owns at most one.
        if (connection_)
            xcb_disconnect(connection_);
        connection_ = std::exchange(other.connection_, nullptr);
        root_ = other.root_;
        signalAtom_ = other.signalAtom_;
        pidAtom_ = other.pidAtom_;
    }
    return *this;
}

XScreen::~XScreen() {
    if (connection_)
        xcb_disconnect(connection_);
}

std::uint32_t XScreen::Atom(const char *name) {
    auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    auto reply = Wait<xcb_intern_atom_reply_t>(connection_, cookie, xcb_intern_atom_reply);
    return reply ? reply->atom : kNone;
}

std::uint32_t XScreen::PidOf(std::uint32_t window) {
    auto cookie = xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1);
    auto reply = Wait<xcb_get_property_reply_t>(connection_, cookie, xcb_get_property_reply);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.p) < 4)
        return 0;
    std::uint32_t pid = 0;
    std::memcpy(&pid, xcb_get_property_value(reply.p), sizeof pid);
    return pid;
}

std::uint32_t XScreen::TopLevelAt(int x, int y) {
    // Coordinates go into 16-bit request fields, so a point outside -32768..32767 is answered with
    // no window instead of being wrapped.
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767)
        return XCB_WINDOW_NONE;
    // Translating from the root to itself reports, in child, the root's child that contains the
    // point, or none.
    auto top = Wait<xcb_translate_coordinates_reply_t>(
        connection_,
        xcb_translate_coordinates(connection_, root_, root_, static_cast<std::int16_t>(x),
                                  static_cast<std::int16_t>(y)),
        xcb_translate_coordinates_reply);
    return top ? top->child : kNone;
}

WindowHit XScreen::Describe(std::uint32_t topLevel, int x, int y) {
    WindowHit hit;
    hit.topLevel = topLevel;
    // Under a window manager the application's window sits inside a frame; the window that
    // carries _NET_WM_PID is the application's. A few levels are enough for every manager seen.
    std::uint32_t window = topLevel;
    // Each step translates the point into the current window and moves to that window's child
    // under it. The walk ends at the first window with a process id, or when the point lies in no
    // child.
    for (int depth = 0; depth < 4 && window != XCB_WINDOW_NONE; ++depth) {
        if (std::uint32_t pid = PidOf(window)) {
            hit.client = window;
            hit.pid = pid;
            break;
        }
        auto inner = Wait<xcb_translate_coordinates_reply_t>(
            connection_,
            xcb_translate_coordinates(connection_, root_, window, static_cast<std::int16_t>(x),
                                      static_cast<std::int16_t>(y)),
            xcb_translate_coordinates_reply);
        window = inner ? inner->child : kNone;
    }
    // When no process id is found, the top-level window stands in as the client and pid stays 0.
    if (!hit.client)
        hit.client = topLevel;

    // Both requests are sent before either reply is awaited, so they share one round trip. If
    // either one fails, the position and size stay 0.
    auto originCookie = xcb_translate_coordinates(connection_, hit.client, root_, 0, 0);
    auto geometryCookie = xcb_get_geometry(connection_, hit.client);
    auto origin =
        Wait<xcb_translate_coordinates_reply_t>(connection_, originCookie, xcb_translate_coordinates_reply);
    auto geometry = Wait<xcb_get_geometry_reply_t>(connection_, geometryCookie, xcb_get_geometry_reply);
    if (origin && geometry) {
        hit.x = origin->dst_x;
        hit.y = origin->dst_y;
        hit.width = geometry->width;
        hit.height = geometry->height;
    }
    return hit;
}

std::string XScreen::AccessibilityBusAddress() {
    std::uint32_t atom = Atom("AT_SPI_BUS");
    if (atom == XCB_ATOM_NONE)
        return {};
    // At most 1024 32-bit units (4096 bytes) of a STRING property are read. A missing property, or
    // one not in 8-bit format, gives an empty address.
    auto cookie = xcb_get_property(connection_, 0, root_, atom, XCB_ATOM_STRING, 0, 1024);
    auto reply = Wait<xcb_get_property_reply_t>(connection_, cookie, xcb_get_property_reply);
    if (!reply || reply->format != 8)
        return {};
    const char *value = static_cast<const char *>(xcb_get_property_value(reply.p));
    int length = xcb_get_property_value_length(reply.p);
    return std::string(value, static_cast<std::size_t>(length > 0 ? length : 0));
}

bool XScreen::SendSignal(std::uint32_t window, std::int32_t value) {
    // The value's bits pass unchanged into data.l[0], so a negative value keeps its bits through
    // the cast.
    return x11::SendClientMessage(connection_, window, signalAtom_, {static_cast<std::uint32_t>(value)});
}

} // namespace lexora::capture
