#pragma once
// The X connection Qt opened for the program; private to this folder.

#include <xcb/xcb.h>

namespace lexora::x11 {

// Null when the program does not run on X (tests run offscreen).
xcb_connection_t *Connection();

} // namespace lexora::x11
