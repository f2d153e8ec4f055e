/*
 * Writes lines prefixed "nhw32: " to standard error when NHW32_TRACE is set, non-empty and not
 * starting with '0'; the variable is read once, at the first call, and kept.
 */
#include "Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace lexora::capture {

bool TraceOn() {
    static const bool enabled = [] {
        const char *value = std::getenv("NHW32_TRACE");
        return value && *value && *value != '0';
    }();
    return enabled;
}

void Trace(const char *format, ...) {
    if (!TraceOn())
        return;
    std::va_list args;
    va_start(args, format);
    std::fputs("nhw32: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

} // namespace lexora::capture
