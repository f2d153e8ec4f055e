// The hook's C entry points. Nothing runs before installhook: loading the library costs nothing.

#include "MHook_GetPos.h"

#include "PointerWatch.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

std::mutex gWatchMutex;
std::unique_ptr<lexora::hook::PointerWatch> gWatch;

} // namespace

#define MHOOK_API extern "C" __attribute__((visibility("default")))

MHOOK_API void installhook(unsigned long window, int32_t /*unused*/) {
    try {
        std::lock_guard lock(gWatchMutex);
        gWatch.reset();
        std::string why;
        gWatch = lexora::hook::PointerWatch::Start(static_cast<std::uint32_t>(window), why);
        if (!gWatch)
            std::fprintf(stderr, "MHook_GetPos: pointer reports unavailable: %s\n", why.c_str());
    } catch (...) {
    }
}

MHOOK_API void uninstallhook(void) {
    try {
        std::lock_guard lock(gWatchMutex);
        gWatch.reset();
    } catch (...) {
    }
}
