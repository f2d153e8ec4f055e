#pragma once
// Client messages (format 32) that other processes and our libraries send to one of the program's windows.

#include <array>
#include <cstdint>
#include <functional>

namespace lexora::x11 {

// Calls handler(type, data) for 32-bit client messages sent to the window, until the returned remover runs.
using ClientData = std::array<long, 5>;
std::function<void()>
WatchClientMessages(unsigned long window,
                    std::function<void(std::uint32_t type, const ClientData &data)> handler);

} // namespace lexora::x11
