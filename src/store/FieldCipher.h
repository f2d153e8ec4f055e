#pragma once
// The cipher of the dictionary's sense columns: a chained, keyed byte cipher written out as hex text.
// A stored value is the seed as two hex digits followed by two hex digits per plain byte.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lexora::store {

// The fixed key every dictionary file is enciphered with.
inline constexpr std::string_view kDictionaryKey =
    "uyi!&$#+vhp}{+#!74383393qhmdvvydvaob0019vmdcfqwjizlxvfcxdbplixahrk";

// A hex number that does not convert: the message reads "'$..' is not a valid integer value".
class ConvertError final : public std::runtime_error {
  public:
    explicit ConvertError(const std::string &argument);
};

// Returns the plain (GBK) bytes of a stored value. Throws ConvertError on a malformed value.
std::string DecipherField(std::string_view value, std::string_view key);

// Returns the stored value of a plain text under a seed drawn uniformly from 0 to 255.
std::string EncipherField(std::string_view plain, std::string_view key);

// The same with a given seed, for tests and reproducible dictionary builds.
std::string EncipherFieldWithSeed(std::string_view plain, std::string_view key, std::uint8_t seed);

} // namespace lexora::store
