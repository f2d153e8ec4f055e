#pragma once
// The desktop's accessibility switch: the bus launcher's org.a11y.Status property IsEnabled on the
// session bus. Toolkits that start while it is true (Qt 6, browsers) expose their text; those
// started while it is false may never do. ScreenReaderEnabled is never touched: desktops start a
// screen reader when it turns true.

#include <string>

namespace lexora::capture {

enum class AccessibilitySwitch {
    WasOn,      // IsEnabled was true already
    SwitchedOn, // it was false and is true now
    Failed,     // no session bus, no launcher, a time-out or a refusal (why says which)
};

// Reads IsEnabled and sets it to true when it is false; each call waits at most timeoutMs.
AccessibilitySwitch SwitchAccessibilityOn(int timeoutMs, std::string &why);

} // namespace lexora::capture
