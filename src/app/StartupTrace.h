#pragma once
// Marks of the program's start, for the start-up benchmark: with LEXORA_STARTUP_TRACE set to the
// monotonic clock's reading (in nanoseconds) when the program was started, each mark writes one line
// "startup: NAME MS" to standard error, MS counted from that reading. Unset, marks cost a branch.

namespace lexora::startup {

void Mark(const char *name);

} // namespace lexora::startup
