/*
 * Makes and moves the small capture window and finds the window under a screen point, all over the
 * xcb connection Qt opened. CreateCaptureWindow returns an id that PlaceCaptureWindow and
 * DestroyCaptureWindow take back; these do nothing without a connection. FindWindowUnderPoint
 * walks down the window tree from the root to the deepest window holding the point. It then climbs
 * back to the nearest window carrying a WM_CLASS and reports that window's class and its rectangle
 * in root coordinates.
 */
#include "platform/x11/X11Capture.h"

#include "platform/x11/X11Connection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace lexora::x11 {
namespace {

xcb_window_t Root(xcb_connection_t *c) {
    // The root of the setup's first screen.
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Owns an xcb reply and frees it with std::free.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

QString ClassOf(xcb_connection_t *c, xcb_window_t w) {
    // Asks for up to 256 four-byte units of the property as STRING.
    auto cookie = xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr), &std::free);
    // Only 8-bit data is read; any other format or an empty value gives an empty class.
    if (!reply || reply->format != 8 || xcb_get_property_value_length(reply.get()) <= 0)
        return {};
    const char *value = static_cast<const char *>(xcb_get_property_value(reply.get()));
    int length = xcb_get_property_value_length(reply.get());
    // WM_CLASS is "instance\0class\0".
    int first = static_cast<int>(strnlen(value, static_cast<std::size_t>(length)));
    // With nothing after the first part, the instance name stands in for the class.
    if (first + 1 >= length)
        return QString::fromLatin1(value, first);
    const char *cls = value + first + 1;
    return QString::fromLatin1(cls,
                               static_cast<int>(strnlen(cls, static_cast<std::size_t>(length - first - 1))));
}

} // namespace

unsigned long CreateCaptureWindow() {
    xcb_connection_t *c = Connection();
    if (!c)
        return 0;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t w = xcb_generate_id(c);
    // Values follow the order of their mask bits, back pixel before override-redirect;
    // override-redirect keeps the window manager from managing the window.
    std::uint32_t values[] = {screen->white_pixel, 1 /* override-redirect */};
    // The checked request lets the error be fetched at once, so a failure returns 0 rather than an
    // unusable id.
    xcb_void_cookie_t cookie = xcb_create_window_checked(
        c, XCB_COPY_FROM_PARENT, w, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    if (xcb_generic_error_t *error = xcb_request_check(c, cookie)) {
        std::free(error);
        return 0;
    }
    // sizeof counts the final terminator, so both parts of WM_CLASS end in one, while the title is
    // sent without its terminator.
    static const char kClass[] = "NHD_FLYWIN_DEMO\0NHD_FLYWIN_DEMO";
    static const char kTitle[] = "dict getword";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass,
                        kClass);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof kTitle - 1,
                        kTitle);
    // Mapped, raised above its siblings, then flushed so the requests reach the server before the
    // id is returned.
    xcb_map_window(c, w);
    std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
    return w;
}

void DestroyCaptureWindow(unsigned long window) {
    if (xcb_connection_t *c = Connection()) {
        xcb_destroy_window(c, static_cast<xcb_window_t>(window));
        xcb_flush(c);
    }
}

void PlaceCaptureWindow(unsigned long window, int x, int y, int width, int height) {
    xcb_connection_t *c = Connection();
    if (!c || !window)
        return;
    // Width and height are clamped to at least 1, since an X window cannot have a zero size; the
    // stack mode raises it on each placement.
    std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                              static_cast<std::uint32_t>(std::max(width, 1)),
                              static_cast<std::uint32_t>(std::max(height, 1)), XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, static_cast<xcb_window_t>(window),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
    xcb_flush(c);
}

WindowUnderPoint FindWindowUnderPoint(int x, int y) {
    WindowUnderPoint found;
    xcb_connection_t *c = Connection();
    if (!c)
        return found;
    // Descend from the root to the deepest window that holds the point.
    std::vector<xcb_window_t> chain;
    xcb_window_t parent = Root(c);
    // The point is narrowed to the 16-bit coordinates the protocol carries.
    auto px = static_cast<std::int16_t>(x), py = static_cast<std::int16_t>(y);
    // Each step translates the root point into the current parent and takes the child under it;
    // the walk ends at a window with no child there or after 64 levels.
    for (int depth = 0; depth < 64; ++depth) {
        auto cookie = xcb_translate_coordinates(c, Root(c), parent, px, py);
        Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(c, cookie, nullptr),
                                                       &std::free);
        if (!reply || reply->child == XCB_WINDOW_NONE)
            break;
        chain.push_back(reply->child);
        parent = reply->child;
    }
    // With no child of the root under the point, the result keeps window 0.
    if (chain.empty())
        return found;
    // The deepest window stands when no window in the chain has a class.
    found.window = chain.back();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        QString cls = ClassOf(c, *it);
        if (!cls.isEmpty()) {
            found.window = *it;
            found.className = cls;
            break;
        }
    }
    auto geometry = xcb_get_geometry(c, static_cast<xcb_window_t>(found.window));
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, geometry, nullptr), &std::free);
    if (g) {
        // Translating the window's origin (0, 0) to the root gives its screen position, joined
        // with the geometry's size; if either reply fails, screenRect stays null.
        auto cookie = xcb_translate_coordinates(c, static_cast<xcb_window_t>(found.window), Root(c), 0, 0);
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, cookie, nullptr),
                                                        &std::free);
        if (origin)
            found.screenRect = QRect(origin->dst_x, origin->dst_y, g->width, g->height);
    }
    return found;
}

} // namespace lexora::x11
