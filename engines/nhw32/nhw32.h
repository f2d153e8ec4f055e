#pragma once
/* The screen-word capture engine, libnhw32.so. Loaded at run time by name; all entry points are
 * plain C.
 *
 * BL_SetFlag32(NHW32_CAPTURE, window, x, y) starts looking for the text at screen point (x, y) and
 * returns at once. When the look-up ends, the engine sends X window `window` a ClientMessage
 * (format 32) of type NHW32_SIGNAL_ATOM with data.l[0] = 0; BL_GetText32 then gives the token under
 * the point followed by a space and the rest of its line, or nothing (return 0) when the point is
 * not on a character. BL_SetFlag32(NHW32_STOP, 0, 0, 0) abandons a pending look-up: no signal
 * follows for it.
 *
 * Text is GBK, NUL-terminated, never more than `size` bytes in all, cut between characters.
 */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NHW32_SIGNAL_ATOM "BL_HASSTRING"
enum { NHW32_CAPTURE = 1001, NHW32_STOP = 1002 };

bool SetNHW32(void);
void BL_SetFlag32(int32_t code, unsigned long window, int32_t x, int32_t y);
int32_t BL_GetText32(char *buffer, int32_t size, void *info);
void ResetNHW32(void);

#ifdef __cplusplus
}
#endif
