#pragma once
// What the capture engine makes of the line under the pointer: the token the pointer rests on,
// then the rest of that line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lexora::capture {

// The token around line[index] followed by the rest of the line:
//  - the token is the run of non-blank characters holding line[index], with enclosing punctuation
//    (quotes, brackets, commas, colons, semicolons, question and exclamation marks) taken off both
//    ends; dots, slashes, ampersands and hyphens stay, so "e.g.", "TCP/IP", "R&D" and "Wi-Fi" come
//    through whole;
//  - if anything but blanks follows the run on the line, one space and that text (blanks at its
//    ends removed, control characters turned into spaces) are appended.
// Empty when index is past the line, points at a blank, or the run is punctuation only.
std::u32string CaptureAt(std::u32string_view line, std::size_t index);

// The text as the engine hands it out: GBK, a character GBK lacks becoming "?".
std::string GbkForDelivery(std::u32string_view text);

// Copies GBK text into buffer as BL_GetText32 delivers it: NUL-terminated, at most size bytes in
// all, cut between characters. Returns the bytes of text copied (0 also when size < 2).
std::int32_t CopyOut(std::string_view gbk, char *buffer, std::int32_t size);

bool IsBlank(char32_t c);
bool IsEnclosingPunctuation(char32_t c);

// UTF-8 <-> UTF-32. Malformed UTF-8 sequences become U+FFFD.
std::u32string Utf32FromUtf8(std::string_view utf8);
std::string Utf8FromUtf32(std::u32string_view text);

} // namespace lexora::capture
