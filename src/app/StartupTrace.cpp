/*
 * Writes named start-up stages to stderr with the milliseconds elapsed since an origin given in
 * LEXORA_STARTUP_TRACE, read as CLOCK_MONOTONIC nanoseconds; without a valid origin nothing is
 * written.
 */
#include "app/StartupTrace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace lexora::startup {
namespace {

// The start's reading, or -1 when the trace is off (read once).
long long Origin() {
    static const long long origin = [] {
        const char *text = std::getenv("LEXORA_STARTUP_TRACE");
        if (!text || !*text)
            return -1LL;
        char *end = nullptr;
        errno = 0;
        const long long value = std::strtoll(text, &end, 10);
        // Trailing characters, negative values and overflow (errno set) all turn the trace off.
        return errno == 0 && end && *end == '\0' && value >= 0 ? value : -1LL;
    }();
    return origin;
}

} // namespace

void Mark(const char *name) {
    const long long origin = Origin();
    if (origin < 0)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    // For example, origin 5000000000 and now 5012345678 print "12.3".
    std::fprintf(stderr, "startup: %s %.1f\n", name, double(ns - origin) / 1e6);
}

} // namespace lexora::startup
