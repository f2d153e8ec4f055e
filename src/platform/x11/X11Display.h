#pragma once

namespace lexora::x11 {

// Whether an X server answers on $DISPLAY, asked before Qt is started: Qt ends the process with an
// abort when it cannot reach one.
bool DisplayOpens();

} // namespace lexora::x11
