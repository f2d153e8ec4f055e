#pragma once
// Little-endian numbers in a page image, as the Jet 4.0 format stores them.

#include <cstdint>

namespace lexora::jet4 {

inline std::uint16_t U16(const std::uint8_t *p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t U32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace lexora::jet4
