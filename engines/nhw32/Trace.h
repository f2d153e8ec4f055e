#pragma once
// NHW32_TRACE=1 in the environment makes the engine print each step of a look-up on standard
// error: what to look at when an application does not answer.

namespace lexora::capture {

bool TraceOn();
void Trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace lexora::capture
