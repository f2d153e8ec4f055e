/*
 * Decodes and encodes Unicode code points under one set of UTF-8 well-formedness checks.
 * DecodeUtf8At is the single decoder: DecodeUtf8 stops at its first length-0 result, while
 * DecodeUtf8Substituting emits U+FFFD there and moves on one byte. AppendUtf8 and AppendUtf16 each
 * write one code point.
 */
#include "text/Utf8.h"

namespace lexora::text {

Utf8Char DecodeUtf8At(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return {c, 1};
    // Leads 0xC0, 0xC1 and 0xF5 to 0xFF give n 0, as does a stray continuation byte. Example
    // "\xc0\xaf": both bytes are refused here, giving two U+FFFD when substituting.
    const std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    // A sequence cut off by the end of s is malformed rather than read past the end.
    if (n == 0 || i + n > s.size())
        return {};
    // Keeps the payload bits of the lead byte: 5, 4 or 3 of them.
    char32_t cp = n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (std::size_t k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        // Every trail byte must have the form 10xxxxxx.
        if ((t & 0xC0u) != 0x80u)
            return {};
        cp = (cp << 6) | (t & 0x3Fu);
    }
    // Rejects overlong three- and four-byte forms (E0 80 80 decodes to 0, below 0x800), values
    // past U+10FFFF that a 0xF4 lead still allows, and surrogates.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return {};
    return {cp, n};
}

bool DecodeUtf8(std::string_view s, std::u32string &out) {
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Char c = DecodeUtf8At(s, i);
        if (c.length == 0)
            return false;
        out.push_back(c.value);
        i += c.length;
    }
    return true;
}

std::u32string DecodeUtf8Substituting(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Char c = DecodeUtf8At(s, i);
        out.push_back(c.length ? c.value : kReplacementCharacter);
        // Moving on one byte after a failure gives each bad byte its own U+FFFD: "\xe5\x8c" yields
        // two.
        i += c.length ? c.length : 1;
    }
    return out;
}

void AppendUtf16(char32_t c, std::u16string &out) {
    if (c >= 0x10000) {
        // Example U+1F600: 0xF600 remains; the high unit is 0xD800 + 0x3D = 0xD83D, the low 0xDC00
        // + 0x200 = 0xDE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

void AppendUtf8(char32_t c, std::string &out) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacementCharacter;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // Example U+00E9: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace lexora::text
