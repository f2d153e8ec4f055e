#pragma once
// X11 details of our windows that Qt does not expose.

class QWidget;

namespace lexora::x11 {

// Asks the window manager to keep the window off the taskbar and the pager. Call before the first show.
void SkipTaskbarAndPager(QWidget *window);

} // namespace lexora::x11
