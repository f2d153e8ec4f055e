#pragma once
// What the Jet 4.0 format stores in a page image, as our reader, our walk of the file and our writer all
// use it: little-endian numbers, and the marks and sizes of pages, rows, columns and long values.

#include "store/jet4/Jet4Header.h"

#include <cstddef>
#include <cstdint>

namespace lexora::jet4 {

inline std::uint16_t U16(const std::uint8_t *p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t U32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Page types, and the catalog's table definition, which is always on page 2.
inline constexpr std::uint8_t kPageData = 0x01;
inline constexpr std::uint32_t kCatalogDefinitionPage = 2;
// The catalog's type of a table.
inline constexpr std::int16_t kObjectTable = 1;

// Data pages: rows fill the page from its end; their offsets follow the 14-byte page header, with flags in
// their top bits.
inline constexpr std::size_t kRowOffsetsStart = 14;
inline constexpr std::uint16_t kRowDeleted = 0x8000;
inline constexpr std::uint16_t kRowOverflow = 0x4000;
inline constexpr std::uint16_t kRowOffsetMask = 0x1FFF;

// Column types and flags of table definitions.
inline constexpr std::uint8_t kTypeInt = 0x03;
inline constexpr std::uint8_t kTypeLong = 0x04;
inline constexpr std::uint8_t kTypeBinary = 0x09;
inline constexpr std::uint8_t kTypeText = 0x0A;
inline constexpr std::uint8_t kTypeOle = 0x0B;
inline constexpr std::uint8_t kTypeMemo = 0x0C;
inline constexpr std::uint8_t kColumnFixed = 0x01;

// Long values (memo): a 12-byte header whose first word holds the kind and the length.
inline constexpr std::size_t kMemoHeaderSize = 12;
inline constexpr std::uint32_t kMemoInline = 0x80000000;
inline constexpr std::uint32_t kMemoOneRow = 0x40000000;
inline constexpr std::uint32_t kMemoLengthMask = 0x3FFFFFFF;

// Pages a usage map's bitmap page covers.
inline constexpr std::uint32_t kBitmapPagePages = (kPageSize - 4) * 8;

} // namespace lexora::jet4
