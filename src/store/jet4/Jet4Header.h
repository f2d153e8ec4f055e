#pragma once
// Page 0 of a Jet 4.0 database: the fields the dictionary store checks and our writer fills in.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lexora::jet4 {

inline constexpr std::size_t kPageSize = 4096;
inline constexpr std::size_t kMaskedOffset = 0x18;
inline constexpr std::size_t kMaskedLength = 128;
inline constexpr std::size_t kCodePageOffset = 0x3C;
inline constexpr std::size_t kDbKeyOffset = 0x3E;
inline constexpr std::size_t kPasswordOffset = 0x42;
inline constexpr std::size_t kPasswordLength = 40; // 20 UTF-16LE characters
inline constexpr std::size_t kSortOrderOffset = 0x6E;
inline constexpr std::size_t kCreationDateOffset = 0x72;
inline constexpr std::array<std::uint8_t, 4> kHeaderMaskKey{0xC7, 0xDA, 0x39, 0x6B};

// RC4 applied in place (the same call masks and unmasks).
void Rc4(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

enum class Format { NotJet, Jet3, Jet4, Ace };

struct HeaderInfo {
    Format format = Format::NotJet;
    std::uint16_t codePage = 0;
    std::uint32_t dbKey = 0; // 0: pages are not RC4-encoded
    double creationDate = 0; // days since 1899-12-30
    std::u16string password; // empty: the database has no password
};

// Reads the header fields of a page-0 image (at least kPageSize bytes; shorter gives Format::NotJet).
HeaderInfo ParseHeader(std::span<const std::uint8_t> page0);

// Writes the password field (masked with the creation date) into an unmasked header image.
// The password must be at most 20 UTF-16 code units.
void StorePassword(std::span<std::uint8_t> unmaskedPage0, const std::u16string &password,
                   double creationDate);

// UTF-8 to UTF-16 for passwords and names (malformed input gives U+FFFD).
std::u16string Utf16FromUtf8(const std::string &utf8);
std::string Utf8FromUtf16(const std::u16string &utf16);

} // namespace lexora::jet4
