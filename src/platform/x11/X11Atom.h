#pragma once
// Atoms of the program's X connection: the one place a name becomes an atom.

#include <cstdint>

namespace lexora::x11 {

// The atom of a name, registered when new (0 without an X connection).
std::uint32_t InternAtom(const char *name);

} // namespace lexora::x11
