#pragma once
// A ClientMessage (format 32) sent as a checked request, for the engine, the mouse hook and the
// test engines alike: a target window that has gone away comes back as false here, never as an
// error for Xlib's handler (whose default ends the process).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <xcb/xcb.h>

namespace lexora::x11 {

inline bool SendClientMessage(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t type,
                              std::initializer_list<std::uint32_t> data) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::size_t i = 0;
    for (std::uint32_t value : data)
        if (i < 5)
            event.data.data32[i++] = value;
    xcb_void_cookie_t cookie = xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                      reinterpret_cast<const char *>(&event));
    xcb_generic_error_t *error = xcb_request_check(connection, cookie);
    const bool delivered = error == nullptr;
    std::free(error);
    return delivered;
}

} // namespace lexora::x11
