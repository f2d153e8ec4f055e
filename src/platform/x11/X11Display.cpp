/*
 * Probes for an X server with a throwaway xcb connection, closed before returning.
 */
#include "platform/x11/X11Display.h"

#include <xcb/xcb.h>

namespace lexora::x11 {

bool DisplayOpens() {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return ok;
}

} // namespace lexora::x11
