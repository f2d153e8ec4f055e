#pragma once
// Whether the desktop's accessibility bus answers, asked in a child process with a deadline. Qt's
// accessibility bridge and the capture engine connect to that bus without a time-out of their own: a
// bus that accepts a connection and never answers would freeze the start for good.

#include <chrono>
#include <string>

namespace lexora {

struct AccessibilityBus {
    bool answers = false;        // the bus gave its address and answered a ping in time
    bool sessionAnswers = false; // the session bus answered (or was not needed)
    std::string address;         // the bus's address when it answers
    std::string why;             // what failed otherwise
};

// Asks the session bus for the accessibility bus (or takes $AT_SPI_BUS_ADDRESS), connects to it and pings
// it, all within `limit`. Call before any thread is started.
AccessibilityBus ProbeAccessibilityBus(std::chrono::milliseconds limit);

// An address that fails at once: given to Qt and the engine when the bus does not answer.
inline constexpr const char *kNoBusAddress = "unix:path=/dev/null/no-accessibility-bus";

} // namespace lexora
