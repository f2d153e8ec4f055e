/*
 * Turns the line under the pointer into the text the engine hands out. CaptureAt picks the
 * non-blank run around the index, strips enclosing punctuation from its ends using IsBlank and
 * IsEnclosingPunctuation, and appends the rest of the line. GbkForDelivery then converts that
 * UTF-32 text through UTF-8 into GBK. CopyOut cuts the GBK into the caller's buffer. These run in
 * that order: CaptureAt, GbkForDelivery, CopyOut.
 */
#include "CaptureText.h"

#include "text/GbkText.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace lexora::capture {

// Besides the listed spaces, the range U+2000 to U+200B, every C0 control and DEL count as blank,
// so control characters also end a run.
bool IsBlank(char32_t c) {
    switch (c) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x00A0: // no-break space
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: // ideographic space
    case 0xFEFF:
        return true;
    default:
        return (c >= 0x2000 && c <= 0x200B) || c < 0x20 || c == 0x7F;
    }
}

bool IsEnclosingPunctuation(char32_t c) {
    // Quotes, brackets, commas, colons, semicolons, question and exclamation marks, ASCII and
    // their typographic and full-width forms; also the ideographic full stop and the ellipsis.
    // Sorted, for the binary search.
    static constexpr char32_t kPunctuation[] = {
        U'!',   U'"',   U'\'',  U'(',   U')',   U',',   U':',   U';',   U'<',   U'>',   U'?',
        U'[',   U']',   U'`',   U'{',   U'}',   0x00A1, 0x00AB, 0x00BB, 0x00BF, 0x2018, 0x2019,
        0x201A, 0x201B, 0x201C, 0x201D, 0x201E, 0x201F, 0x2026, 0x2039, 0x203A, 0x3001, 0x3002,
        0x3008, 0x3009, 0x300A, 0x300B, 0x300C, 0x300D, 0x300E, 0x300F, 0x3010, 0x3011, 0x3014,
        0x3015, 0x3016, 0x3017, 0xFF01, 0xFF02, 0xFF07, 0xFF08, 0xFF09, 0xFF0C, 0xFF1A, 0xFF1B,
        0xFF1C, 0xFF1E, 0xFF1F, 0xFF3B, 0xFF3D, 0xFF5B, 0xFF5D,
    };
    // The binary search below depends on this order, so an entry added out of place stops the
    // build instead of quietly never matching.
    static_assert(std::is_sorted(std::begin(kPunctuation), std::end(kPunctuation)));
    return std::binary_search(std::begin(kPunctuation), std::end(kPunctuation), c);
}

// Example: in "say (hello), world" with index on 'h', the run is "(hello),". Stripping leaves
// "hello", and the rest gives "hello world". Text before the run is dropped.
std::u32string CaptureAt(std::u32string_view line, std::size_t index) {
    if (index >= line.size() || IsBlank(line[index]))
        return {};
    std::size_t runBegin = index;
    while (runBegin > 0 && !IsBlank(line[runBegin - 1]))
        --runBegin;
    std::size_t runEnd = index + 1;
    while (runEnd < line.size() && !IsBlank(line[runEnd]))
        ++runEnd;

    std::size_t begin = runBegin, end = runEnd;
    while (begin < end && IsEnclosingPunctuation(line[begin]))
        ++begin;
    while (end > begin && IsEnclosingPunctuation(line[end - 1]))
        --end;
    if (begin == end)
        return {};

    std::u32string out(line.substr(begin, end - begin));
    // The rest starts at runEnd, not end, so punctuation stripped off the run's tail (the "),"
    // above) is not repeated.
    std::size_t restBegin = runEnd, restEnd = line.size();
    while (restBegin < restEnd && IsBlank(line[restBegin]))
        ++restBegin;
    while (restEnd > restBegin && IsBlank(line[restEnd - 1]))
        --restEnd;
    if (restBegin < restEnd) {
        out.push_back(U' ');
        for (std::size_t i = restBegin; i < restEnd; ++i)
            out.push_back(line[i] < 0x20 || line[i] == 0x7F ? U' ' : line[i]);
    }
    return out;
}

std::string GbkForDelivery(std::u32string_view text) {
    return text::GbkFromUtf8(Utf8FromUtf32(text));
}

std::int32_t CopyOut(std::string_view gbk, char *buffer, std::int32_t size) {
    if (!buffer || size <= 0)
        return 0;
    // size - 1 leaves room for the NUL. With size 1 no text fits, and the buffer gets only the
    // terminator.
    std::size_t length = text::GbkPrefixLength(gbk, static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, gbk.data(), length);
    buffer[length] = '\0';
    return static_cast<std::int32_t>(length);
}

std::u32string Utf32FromUtf8(std::string_view utf8) {
    return text::DecodeUtf8Substituting(utf8);
}

std::string Utf8FromUtf32(std::u32string_view text) {
    std::string out;
    // One byte per character is a lower bound; characters past U+007F take more, and the string
    // grows as needed.
    out.reserve(text.size());
    for (char32_t c : text)
        text::AppendUtf8(c, out);
    return out;
}

} // namespace lexora::capture
