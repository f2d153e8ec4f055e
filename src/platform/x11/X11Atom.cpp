/*
 * Supplies the xcb connection Qt opened and turns names into atoms over it.
 */
#include "platform/x11/X11Atom.h"

#include "platform/x11/X11Connection.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace lexora::x11 {

xcb_connection_t *Connection() {
    // Null when no QGuiApplication exists or the platform is not X11.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::uint32_t InternAtom(const char *name) {
    xcb_connection_t *c = Connection();
    if (!c)
        return 0;
    // only_if_exists is 0, so the server creates the atom for a new name; the reply call waits for
    // the answer.
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : 0;
}

} // namespace lexora::x11
