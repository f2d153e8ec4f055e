/*
 * Converts text between UTF-8 and GBK through iconv, putting a substitute in place of whatever
 * cannot convert instead of failing, and offers byte-level GBK helpers. Each conversion opens its
 * own Iconv, whose Convert drains input through a fixed buffer and stops at the first character it
 * cannot convert. The caller then skips that character, measured with the UTF-8 decoder or with
 * GbkSequenceLength, writes its substitute and resumes. Utf8FromGbk and GbkPrefixLength share
 * GbkSequenceLength, so both treat a lead byte without a valid trail byte as one byte.
 */
#include "text/GbkText.h"

#include "text/Utf8.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace lexora::text {
namespace {

// One converter per call: iconv descriptors are not thread-safe and conversions are short.
class Iconv final {
  public:
    // iconv_open signals failure with (iconv_t)-1, not null; throwing here means the destructor
    // only ever closes a descriptor that opened.
    Iconv(const char *to, const char *from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Iconv() { iconv_close(cd_); }
    // Copying is deleted so each descriptor is closed exactly once.
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    // Converts one character run; returns false when the input at `in` cannot be converted.
    bool Convert(const char *&in, std::size_t &inLeft, std::string &out) {
        char buffer[256];
        while (inLeft > 0) {
            char *o = buffer;
            std::size_t oLeft = sizeof buffer;
            // iconv advances in and inLeft past what it consumed even when it stops with an error,
            // so the caller learns where conversion failed.
            std::size_t r = iconv(cd_, const_cast<char **>(&in), &inLeft, &o, &oLeft);
            // Output is appended before the result is checked, so characters converted ahead of a
            // failure are kept.
            out.append(buffer, static_cast<std::size_t>(o - buffer));
            if (r == static_cast<std::size_t>(-1)) {
                // E2BIG only means the 256-byte buffer filled; the loop empties it and resumes.
                if (errno == E2BIG)
                    continue;
                // Resets the conversion state so the next Convert after a skip starts fresh.
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                return false;
            }
        }
        return true;
    }

  private:
    iconv_t cd_;
};

// Example: 0xB1 0xB1 gives 2; 0xB1 followed by 0x7F, or 0xB1 as the last byte, gives 1.
std::size_t GbkSequenceLength(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsGbkLeadByte(c) && i + 1 < s.size()) {
        unsigned char t = static_cast<unsigned char>(s[i + 1]);
        if (t >= 0x40 && t <= 0xFE && t != 0x7F)
            return 2;
    }
    return 1;
}

} // namespace

std::string GbkFromUtf8(std::string_view utf8) {
    Iconv conv("GBK", "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    const char *in = utf8.data();
    std::size_t left = utf8.size();
    while (left > 0) {
        // True only when all remaining input converted; false leaves in at the failing character.
        if (conv.Convert(in, left, out))
            break;
        // Skip the character that failed (a malformed byte alone) and stand a "?" in for it.
        const std::size_t length = DecodeUtf8At(utf8, static_cast<std::size_t>(in - utf8.data())).length;
        // DecodeUtf8At gives length 0 for a malformed byte, so one byte is skipped. Example
        // "a\xffb": 'a' converts, 0xFF fails and becomes "?", then "b" follows, giving "a?b".
        const std::size_t skip = length ? length : 1;
        in += skip;
        left -= skip;
        out.push_back('?');
    }
    return out;
}

std::string Utf8FromGbk(std::string_view gbk) {
    Iconv conv("UTF-8", "GBK");
    std::string out;
    // Two GBK bytes mostly become three UTF-8 bytes, hence half as much again.
    out.reserve(gbk.size() * 3 / 2);
    const char *in = gbk.data();
    std::size_t left = gbk.size();
    while (left > 0) {
        if (conv.Convert(in, left, out))
            break;
        std::size_t offset = static_cast<std::size_t>(in - gbk.data());
        std::size_t skip = GbkSequenceLength(gbk, offset);
        in += skip;
        left -= skip;
        out += "\xEF\xBF\xBD";
    }
    return out;
}

bool IsGbkRepresentable(std::string_view utf8) {
    Iconv conv("GBK", "UTF-8");
    std::string out;
    const char *in = utf8.data();
    std::size_t left = utf8.size();
    // The output is thrown away; only whether every character converted matters.
    return conv.Convert(in, left, out);
}

std::string_view TrimControl(std::string_view s) {
    std::size_t b = 0, e = s.size();
    // Codes 0 to 32 cover space, tab, CR and LF along with the other control characters.
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

std::size_t GbkPrefixLength(std::string_view gbk, std::size_t maxBytes) {
    std::size_t i = 0;
    while (i < gbk.size()) {
        std::size_t n = GbkSequenceLength(gbk, i);
        // Example: "NATO \xb1\xb1\xd4\xbc" with maxBytes 8 reaches i 7 after the first double-byte
        // character; the next would end at 9, past 8, so 7 is returned.
        if (i + n > maxBytes)
            break;
        i += n;
    }
    return i;
}

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace lexora::text
