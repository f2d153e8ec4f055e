#pragma once
// UTF-8 decoding with one set of rules for the whole program: overlong forms, surrogates, values past
// U+10FFFF, stray continuation bytes and cut sequences are malformed. The strict functions refuse
// malformed input; the substituting ones put U+FFFD for each byte that does not begin a well-formed
// sequence and go on with the next byte.

#include <cstddef>
#include <string>
#include <string_view>

namespace lexora::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point at byte i of s and its length in bytes; length 0 when s is malformed at i.
struct Utf8Char {
    char32_t value = 0;
    std::size_t length = 0;
};
Utf8Char DecodeUtf8At(std::string_view s, std::size_t i);

// Strict: false on malformed input (out then holds what came before).
bool DecodeUtf8(std::string_view s, std::u32string &out);

// Substituting: every malformed byte becomes U+FFFD.
std::u32string DecodeUtf8Substituting(std::string_view s);

// The UTF-16 code units of a code point (a surrogate pair above U+FFFF).
void AppendUtf16(char32_t c, std::u16string &out);

// The UTF-8 form of a code point; surrogates and values past U+10FFFF become U+FFFD.
void AppendUtf8(char32_t c, std::string &out);

} // namespace lexora::text
