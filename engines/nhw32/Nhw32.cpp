// The engine's C entry points. Each one catches everything: no exception may cross into the caller.

#include "nhw32.h"

#include "CaptureEngine.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// One lock serialises all four entry points, so ResetNHW32 cannot destroy the engine while another
// call is still using it.
std::mutex gEngineMutex;
std::unique_ptr<lexora::capture::CaptureEngine> gEngine;

} // namespace

#define NHW32_API extern "C" __attribute__((visibility("default")))

// A repeat call keeps the running engine and returns true. A failed start leaves gEngine null, so
// a later call tries again.
NHW32_API bool SetNHW32(void) {
    try {
        std::lock_guard lock(gEngineMutex);
        if (gEngine)
            return true;
        std::string why;
        gEngine = lexora::capture::CaptureEngine::Start(why);
        if (!gEngine)
            std::fprintf(stderr, "nhw32: screen-word capture unavailable: %s\n", why.c_str());
        return gEngine != nullptr;
    } catch (...) {
        return false;
    }
}

NHW32_API void BL_SetFlag32(int32_t code, unsigned long window, int32_t x, int32_t y) {
    try {
        std::lock_guard lock(gEngineMutex);
        if (!gEngine)
            return;
        // Codes other than these two are ignored.
        if (code == NHW32_CAPTURE)
            gEngine->Capture(static_cast<std::uint32_t>(window), x, y);
        else if (code == NHW32_STOP)
            gEngine->Stop();
    } catch (...) {
    }
}

NHW32_API int32_t BL_GetText32(char *buffer, int32_t size, void * /*info*/) {
    try {
        std::lock_guard lock(gEngineMutex);
        if (gEngine)
            return gEngine->CopyText(buffer, size);
    } catch (...) {
    }
    // Without an engine, or after an exception, the buffer still ends up an empty string whenever
    // it has room.
    if (buffer && size > 0)
        buffer[0] = '\0';
    return 0;
}

NHW32_API void ResetNHW32(void) {
    try {
        std::lock_guard lock(gEngineMutex);
        gEngine.reset();
    } catch (...) {
    }
}
