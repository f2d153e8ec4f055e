#pragma once
// Text in the core is kept as GBK byte strings: lengths, cuts and the cipher all count bytes.
// Conversion happens only at the edges (UTF-8 files and Qt strings in, UTF-8 out).

#include <string>
#include <string_view>

namespace lexora::text {

// UTF-8 to GBK. A character GBK cannot hold becomes "?"; a malformed UTF-8 sequence too.
std::string GbkFromUtf8(std::string_view utf8);

// GBK to UTF-8. A byte sequence that is not valid GBK becomes U+FFFD.
std::string Utf8FromGbk(std::string_view gbk);

// True when every character of the UTF-8 text exists in GBK (and the UTF-8 is well formed).
bool IsGbkRepresentable(std::string_view utf8);

// Removes leading and trailing characters of code 32 or less (GBK trail bytes are never that low).
std::string_view TrimControl(std::string_view s);

// A byte that begins a GBK double-byte character (when a trail byte follows).
inline bool IsGbkLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// Length of the longest prefix of at most maxBytes bytes that does not cut a GBK double-byte character.
std::size_t GbkPrefixLength(std::string_view gbk, std::size_t maxBytes);

// ASCII-only lower-casing, as the dictionary's comparisons of abbreviations do.
std::string AsciiLower(std::string_view s);

} // namespace lexora::text
