#pragma once
/* The mouse-hook library, libMHook_GetPos.so, linked by the program at load time.
 *
 * installhook(window, 0) starts watching the pointer over every application; each movement is
 * reported to X window `window` as a ClientMessage (format 32) of type MHOOK_MESSAGE_ATOM with
 * data.l = {MHOOK_MOUSEMOVE, x, y} in screen coordinates. When the pointer has then stayed where it
 * is for MHOOK_REST_MS milliseconds, one more message says so: {MHOOK_MOUSEREST, x, y}, once per
 * rest (the next one only after the pointer has moved again). uninstallhook() stops it; it may be
 * called when nothing is installed, and installhook may be called again afterwards. A second
 * installhook replaces the first. Loading the library does nothing by itself.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MHOOK_MESSAGE_ATOM "LEXORA_WINDOW_MESSAGE"
enum { MHOOK_MOUSEMOVE = 7024, MHOOK_MOUSEREST = 7026 };
enum { MHOOK_REST_MS = 100 };

void installhook(unsigned long window, int32_t unused);
void uninstallhook(void);

#ifdef __cplusplus
}
#endif
