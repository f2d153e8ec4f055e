// One source for all test engines; the build picks the behaviour with compile definitions:
//   FAKE_WITHOUT_SETFLAG / _GETTEXT / _SET / _RESET   leave that entry point out
//   FAKE_SET_FAILS                                    SetNHW32 returns false
//   FAKE_SIGNALS=n                                    signals per capture (default 1)
//   FAKE_DELAY_MS=n                                   signal from a thread, n ms after a capture
//   FAKE_SIGNAL_VALUE=n                               data.l[0] of the signal (default 0)
//   FAKE_DELIVERS_LONG / FAKE_DELIVERS_NON_GBK        which text BL_GetText32 gives

#include "fake_engine.h"
#include "nhw32.h"

#include "CaptureText.h"
#include "XcbClientMessage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <xcb/xcb.h>

#ifndef FAKE_SIGNALS
// Without a count from the build, each capture signals once. BL_SetFlag32 sends this many signals
// in a row, except when FAKE_DELAY_MS is defined: then it sends a single delayed one.
#define FAKE_SIGNALS 1
#endif
#ifndef FAKE_SIGNAL_VALUE
// Sent as the only data word of every signal, cast to 32 bits in Signal.
#define FAKE_SIGNAL_VALUE 0
#endif

namespace {

// Guards gCalls only: Log, fake_calls and fake_clear_calls take it. The delayed thread never
// touches the log.
std::mutex gMutex;
std::string gCalls;
// One connection is shared by every entry point. Connect opens it on first use; only gCleanup
// closes it, at unload.
xcb_connection_t *gConnection = nullptr;
// Stays 0 if interning the atom gave no reply. Signal sends with whatever value it holds.
xcb_atom_t gSignalAtom = 0;
// At most one pending delayed signal. It must be joined before a new thread is assigned, because
// assigning over a joinable std::thread terminates the process.
std::thread gLate;

// Appends the call and a ';', which gives the "A;B;C;" log format that fake_calls hands out.
void Log(const std::string &call) {
    std::lock_guard lock(gMutex);
    gCalls += call;
    gCalls += ';';
}

// Unused when BL_GetText32 is compiled out, hence maybe_unused. The UTF-8 source text goes to
// UTF-32 and then through the same GBK conversion the capture code uses. The long variant is the
// prefix followed by FAKE_LONG_REPEAT three-byte characters.
[[maybe_unused]] std::string Text() {
#if defined(FAKE_DELIVERS_LONG)
    std::string utf8 = FAKE_LONG_PREFIX;
    for (int i = 0; i < FAKE_LONG_REPEAT; ++i)
        utf8 += "\xe7\xbc\xa9"; // 缩
#elif defined(FAKE_DELIVERS_NON_GBK)
    std::string utf8 = FAKE_NON_GBK_TEXT;
#else
    std::string utf8 = FAKE_TEXT;
#endif
    return lexora::capture::GbkForDelivery(lexora::capture::Utf32FromUtf8(utf8));
}

// Idempotent once connected. On failure the errored connection object is still released with
// xcb_disconnect and gConnection stays null, so a later call tries again.
bool Connect() {
    if (gConnection)
        return true;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    // Interned with only_if_exists 0, so the atom is created if no client has made it yet.
    const char *name = NHW32_SIGNAL_ATOM;
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    // A null reply leaves the atom at 0. The reply is malloc'd by xcb and must be freed with free.
    gSignalAtom = reply ? reply->atom : 0;
    std::free(reply);
    gConnection = c;
    return true;
}

// Used only by BL_SetFlag32, which may be compiled out.
[[maybe_unused]] void Signal(std::uint32_t window) {
    lexora::x11::SendClientMessage(gConnection, window, gSignalAtom,
                                   {static_cast<std::uint32_t>(FAKE_SIGNAL_VALUE)});
}

// Blocks until a pending delayed thread has slept and sent its signal. It does nothing if no
// thread was started or it was already joined.
void JoinLate() {
    if (gLate.joinable())
        gLate.join();
}

// Ends a late signal still waiting when the library is unloaded without ResetNHW32.
struct Cleanup {
    // Runs at library unload. It joins first because the delayed thread sends on gConnection, so
    // disconnecting before the join could pull the connection out from under it.
    ~Cleanup() {
        JoinLate();
        if (gConnection)
            xcb_disconnect(gConnection);
    }
} gCleanup;

} // namespace

// C linkage and default visibility keep the names unmangled and findable with dlsym even when the
// library is built with hidden visibility.
#define FAKE_API extern "C" __attribute__((visibility("default")))

// Copies at most size-1 bytes plus a NUL and always returns the full length, so a caller can see
// the cut and retry. Example: a 30-byte log with size 10 gives 9 bytes and a NUL, and returns 30.
// A null out or a size of 0 or less only reports the length.
FAKE_API int fake_calls(char *out, int size) {
    std::lock_guard lock(gMutex);
    if (out && size > 0) {
        std::size_t n = std::min(gCalls.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(out, gCalls.data(), n);
        out[n] = '\0';
    }
    return static_cast<int>(gCalls.size());
}

FAKE_API void fake_clear_calls(void) {
    std::lock_guard lock(gMutex);
    gCalls.clear();
}

#ifndef FAKE_WITHOUT_SET
FAKE_API bool SetNHW32(void) {
    // Logged before the result is decided, so the set_fails build still records the attempt.
    Log("SetNHW32");
#ifdef FAKE_SET_FAILS
    return false;
#else
    return Connect();
#endif
}
#endif

#ifndef FAKE_WITHOUT_SETFLAG
FAKE_API void BL_SetFlag32(int32_t code, unsigned long window, int32_t x, int32_t y) {
    char call[96];
    std::snprintf(call, sizeof call, "BL_SetFlag32(%d,%lu,%d,%d)", code, window, x, y);
    Log(call);
    // Every code is logged, but only NHW32_CAPTURE signals. Connecting here lets a capture signal
    // even when SetNHW32 was never called.
    if (code != NHW32_CAPTURE || !Connect())
        return;
    // The window arrives as unsigned long and is cut to the 32 bits a ClientMessage target
    // carries.
    const auto target = static_cast<std::uint32_t>(window);
#ifdef FAKE_DELAY_MS
    // Waits for any earlier delayed signal, so a second capture cannot overwrite a joinable
    // thread.
    JoinLate();
    // The thread captures only the target and sleeps unconditionally. Nothing cancels it, which is
    // why a later NHW32_STOP does not prevent the signal.
    gLate = std::thread([target] {
        std::this_thread::sleep_for(std::chrono::milliseconds(FAKE_DELAY_MS));
        Signal(target);
    });
#else
    for (int i = 0; i < FAKE_SIGNALS; ++i)
        Signal(target);
#endif
}
#endif

#ifndef FAKE_WITHOUT_GETTEXT
FAKE_API int32_t BL_GetText32(char *buffer, int32_t size, void * /*info*/) {
    Log("BL_GetText32(" + std::to_string(size) + ")");
    // Returns whatever CopyOut reports for the GBK text and the caller's buffer size.
    return lexora::capture::CopyOut(Text(), buffer, size);
}
#endif

#ifndef FAKE_WITHOUT_RESET
FAKE_API void ResetNHW32(void) {
    Log("ResetNHW32");
    // Waits out a pending delayed signal but keeps the connection open for later calls.
    JoinLate();
}
#endif
