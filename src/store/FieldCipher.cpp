#include "store/FieldCipher.h"

#include <random>

namespace lexora::store {
namespace {

// Reads "$" + digits as a hexadecimal integer; anything but 0-9, A-F, a-f (or no digit) fails.
int HexToInt(std::string_view digits) {
    if (digits.empty())
        throw ConvertError("$");
    int v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            throw ConvertError("$" + std::string(digits));
        v = v * 16 + d;
    }
    return v;
}

void AppendHexByte(std::string &out, unsigned v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.push_back(kDigits[(v >> 4) & 0xF]);
    out.push_back(kDigits[v & 0xF]);
}

} // namespace

ConvertError::ConvertError(const std::string &argument)
    : std::runtime_error("'" + argument + "' is not a valid integer value") {}

std::string DecipherField(std::string_view value, std::string_view key) {
    if (key.empty())
        throw std::invalid_argument("the cipher key is empty");
    int chain = HexToInt(value.substr(0, 2));
    std::string plain;
    plain.reserve(value.size() / 2);
    std::size_t keyPos = 0; // 1-based once advanced
    std::size_t pos = 2;    // 0-based reading position: the third character
    do {
        int s = HexToInt(pos < value.size() ? value.substr(pos, 2) : std::string_view{});
        keyPos = keyPos % key.size() + 1;
        int x = s ^ static_cast<unsigned char>(key[keyPos - 1]);
        int b = x > chain ? x - chain : x + 255 - chain;
        plain.push_back(static_cast<char>(b & 0xFF));
        chain = s;
        pos += 2;
    } while (pos + 1 < value.size()); // a lone last digit after a full pair is not read
    return plain;
}

std::string EncipherFieldWithSeed(std::string_view plain, std::string_view key, std::uint8_t seed) {
    if (key.empty())
        throw std::invalid_argument("the cipher key is empty");
    if (plain.empty())
        return {};
    std::string out;
    out.reserve(2 + 2 * plain.size());
    AppendHexByte(out, seed);
    unsigned chain = seed;
    std::size_t keyPos = 0;
    for (char c : plain) {
        chain = (chain + static_cast<unsigned char>(c)) % 255;
        keyPos = keyPos % key.size() + 1;
        chain ^= static_cast<unsigned char>(key[keyPos - 1]);
        AppendHexByte(out, chain);
    }
    return out;
}

std::string EncipherField(std::string_view plain, std::string_view key) {
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> seed(0, 255);
    return EncipherFieldWithSeed(plain, key, static_cast<std::uint8_t>(seed(generator)));
}

} // namespace lexora::store
