#pragma once
/* The mouse-hook library, libMHook_GetPos.so, linked by the program at load time.
 *
 * installhook(window, 0) starts watching the pointer over every application; each movement is
 * reported to X window `window` as a ClientMessage (format 32) of type MHOOK_MESSAGE_ATOM with
 * data.l = {MHOOK_MOUSEMOVE, x, y} in screen coordinates. uninstallhook() stops it; it may be
 * called when nothing is installed, and installhook may be called again afterwards. A second
 * installhook replaces the first. Loading the library does nothing by itself.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MHOOK_MESSAGE_ATOM "LEXORA_WINDOW_MESSAGE"
enum { MHOOK_MOUSEMOVE = 7024 };

void installhook(unsigned long window, int32_t unused);
void uninstallhook(void);

#ifdef __cplusplus
}
#endif
