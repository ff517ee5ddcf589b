/*
 * Hex helpers and a plaintext generator for the crypto tests. FromHex turns a hex string into raw
 * bytes and ToHex turns bytes back into lowercase hex, so the two round-trip. VectorPlaintext
 * builds a fixed byte pattern of any length.
 */
#include "CryptTestSupport.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "yac/YACStrings.h"

namespace xrtest {

namespace {
// A negative result from yac::HexValue counts as a non-hex character and throws, so a typo in a
// test vector stops the test instead of giving a silent zero.
int HexDigit(char AC) {
    const int value = yac::HexValue(AC);
    if (value < 0) {
        throw std::invalid_argument("bad hex digit");
    }
    return value;
}
} // namespace

// Spaces are dropped first, so "0a ff" and "0aff" both give the bytes 0x0a, 0xff. An odd count of
// digits throws std::invalid_argument.
std::string FromHex(std::string_view AHex) {
    std::string digits;
    for (const char c : AHex) {
        if (c != ' ') {
            digits += c;
        }
    }
    if (digits.size() % 2 != 0) {
        throw std::invalid_argument("odd hex length");
    }
    std::string bytes;
    // Each pair is high digit times 16 plus low digit, so "ff" gives 15 * 16 + 15 = 255.
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes += static_cast<char>(HexDigit(digits[i]) * 16 + HexDigit(digits[i + 1]));
    }
    return bytes;
}

std::string ToHex(std::string_view ABytes) {
    static const char* const digits = "0123456789abcdef";
    std::string hex;
    for (const char c : ABytes) {
        // The cast to unsigned char keeps bytes 0x80 and above from going negative before the
        // shifts.
        const auto b = static_cast<unsigned char>(c);
        // The high nibble comes first, so byte 0xAF becomes "af".
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::string VectorPlaintext(std::size_t ASize) {
    std::string text(ASize, '\0');
    for (std::size_t i = 0; i < ASize; ++i) {
        // Byte i is (7 * i + 3) mod 256, so i = 0 gives 3, i = 1 gives 10 and i = 37 gives 262 mod
        // 256 = 6.
        text[i] = static_cast<char>((7 * i + 3) % 256);
    }
    return text;
}

} // namespace xrtest
