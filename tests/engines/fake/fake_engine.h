#pragma once
/* Test engines for the program's engine binding. Each libfake_nhw32_<behaviour>.so (in
 * ${CMAKE_BINARY_DIR}/fake-engines/) exports the engine's entry points (less the one it is built
 * without) and behaves in one way:
 *
 *   missing_setflag, missing_gettext, missing_set, missing_reset
 *                 lacks BL_SetFlag32 / BL_GetText32 / SetNHW32 / ResetNHW32; otherwise as "once"
 *   set_fails     SetNHW32 returns false
 *   silent        never signals (BL_GetText32 still gives FAKE_TEXT)
 *   once          signals once, at once, after NHW32_CAPTURE (data.l[0] = 0)
 *   twice         signals twice after NHW32_CAPTURE
 *   late          signals 200 ms after NHW32_CAPTURE, whatever comes meanwhile (NHW32_STOP included)
 *   nonzero       signals once with data.l[0] = FAKE_NONZERO_VALUE
 *   long_text     delivers FAKE_LONG_TEXT (more than 1024 bytes)
 *   non_gbk       delivers FAKE_NON_GBK_TEXT, whose emoji and Thai letter GBK lacks: "?" each
 *
 * Signals are ClientMessages (format 32) of type NHW32_SIGNAL_ATOM (nhw32.h) to the window given with
 * NHW32_CAPTURE.
 * Text is GBK, NUL-terminated, cut between characters to the size given; the return value is the
 * number of bytes delivered.
 *
 * Every call is logged; the log survives until the library is unloaded (hold a dlopen handle of
 * your own to read it after the binding let go of the library):
 *   "SetNHW32;BL_SetFlag32(<NHW32_CAPTURE>,<window>,<x>,<y>);BL_SetFlag32(<NHW32_STOP>,0,0,0);BL_GetText32(1025);ResetNHW32;"
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the log (NUL-terminated, cut to size) and returns its full length. */
typedef int (*FakeCallsFn)(char *out, int size);
int fake_calls(char *out, int size);
/* Empties the log. */
void fake_clear_calls(void);

#ifdef __cplusplus
}
#endif

/* UTF-8 forms of what the engines deliver (as GBK). */
#define FAKE_TEXT                                                                                            \
    "NATO \xe5\x8c\x97\xe5\xa4\xa7\xe8\xa5\xbf\xe6\xb4\x8b\xe5\x85\xac\xe7\xba\xa6\xe7\xbb\x84\xe7\xbb\x87" /* "NATO 北大西洋公约组织" */
#define FAKE_NON_GBK_TEXT "NATO \xf0\x9f\x98\x80 \xe0\xb8\x81 ok" /* "NATO 😀 ก ok" -> GBK "NATO ? ? ok" */
#define FAKE_NON_GBK_AS_GBK "NATO ? ? ok"
/* "LONG" and 600 times "缩" (GBK B5 F5): 1204 bytes. Cut to 1024 bytes with the NUL it keeps 509
 * of them (1022 bytes); cut to 1025 it keeps 510 (1024 bytes). */
#define FAKE_LONG_PREFIX "LONG"
#define FAKE_LONG_REPEAT 600
#define FAKE_NONZERO_VALUE 1
#define FAKE_LATE_MS 200
