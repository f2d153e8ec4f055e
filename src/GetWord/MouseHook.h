#pragma once
// The mouse-hook library (libMHook_GetPos.so, linked with the program): between installhook and
// uninstallhook it reports every pointer movement to the window as message 7024 with x and y, and
// 7026 once the pointer has rested for a tenth of a second after a movement.

#include <cstdint>

extern "C" {
void installhook(unsigned long window, std::int32_t unused);
void uninstallhook(void);
}
