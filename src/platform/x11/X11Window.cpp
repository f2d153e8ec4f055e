#include "platform/x11/X11Window.h"

#include "platform/x11/X11Atom.h"
#include "platform/x11/X11Connection.h"

#include <QWidget>

namespace lexora::x11 {

void SkipTaskbarAndPager(QWidget *window) {
    xcb_connection_t *c = Connection();
    if (!c)
        return; // not on X11 (tests run offscreen)
    auto id = static_cast<xcb_window_t>(window->winId());
    // Qt keeps the states it finds on an unmapped window and adds its own (above, stays on top).
    xcb_atom_t states[] = {InternAtom("_NET_WM_STATE_SKIP_TASKBAR"), InternAtom("_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, InternAtom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2,
                        states);
    xcb_flush(c);
}

} // namespace lexora::x11
