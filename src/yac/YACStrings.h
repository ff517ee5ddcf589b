#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// Small text helpers of the generic library. Texts are byte strings (UTF-8 inside the program); counts
// and positions are in bytes.
namespace yac {

// Every occurrence of `pattern` replaced, left to right; replacements are not scanned again. An empty
// pattern is a contract violation and returns the text unchanged.
std::string ReplaceAllStr(std::string_view AText, std::string_view APattern, std::string_view AReplacement);
// The longest common prefix (exact comparison).
std::string CommonPrefix(std::string_view AA, std::string_view AB);
// The first / last `count` characters (the whole text when shorter; empty for count <= 0).
std::string HeadStr(std::string_view AText, int ACount);
std::string TailStr(std::string_view AText, int ACount);
// The text before and after the first occurrence of `separator`; without one, the whole text and "".
std::pair<std::string, std::string> SplitAtFirst(std::string_view AText, std::string_view ASeparator);
// 1-based position of the first occurrence of `part`, 0 when absent (an empty part: 0).
int PosStr(std::string_view AText, std::string_view APart);
// Occurrences of `part`, overlapping ones included ('aa' in 'aaa' is 2); an empty part: 0.
int CountOccurrences(std::string_view AText, std::string_view APart);
// Every doubled delimiter reduced to one, left to right: 'a""b""""' -> 'a"b""'.
std::string UndoubleStr(std::string_view AText, char ADelimiter);
// The value in fixed notation with `decimals` digits after `decimalMark`, after rounding it to 12
// significant digits (then to the decimals, halves away from zero); no thousands separators; '-' for
// negatives. Never an exponent form, whatever the magnitude (1e300 gives all its digits). A value that
// rounds to zero has no sign. Not-a-number gives "NAN", infinities "INF" and "-INF". `decimals` is
// clamped to 0..30. xr::FloatToFixedStr is this with the locale's mark, YDSFloatToDotStr (definition text)
// with '.'.
std::string FloatToFixedStrWith(double AValue, int ADecimals, char ADecimalMark);

// Which characters TrimStr removes: blanks (space, tab, carriage return, line feed), or every byte up to
// ' ' (blanks and all control characters: how fields of records and tables are cut).
enum class TTrim : std::uint8_t { Blanks, Controls };
// The text without leading and trailing blanks (or control characters too).
inline std::string_view TrimStr(std::string_view AText, TTrim AWhat = TTrim::Blanks) {
    const auto trimmed = [AWhat](char AC) {
        return AWhat == TTrim::Controls ? static_cast<unsigned char>(AC) <= ' '
                                        : AC == ' ' || AC == '\t' || AC == '\r' || AC == '\n';
    };
    while (!AText.empty() && trimmed(AText.front())) {
        AText.remove_prefix(1);
    }
    while (!AText.empty() && trimmed(AText.back())) {
        AText.remove_suffix(1);
    }
    return AText;
}

// Reads a decimal number written with '.' or ',' as its decimal mark: at most one mark of either kind,
// an optional sign and exponent, blanks around it ignored; the whole text must be the number and it
// must be finite. The same under any locale ('0.001' and '0,001' alike; '1.000,5' is malformed). False,
// `out` unchanged, for a malformed, empty, out-of-range or non-finite text. No allocation: it reads
// every field of a project's record table.
bool ParseFloatAnySep(std::string_view AText, double& AOut);
// The common case of ParseFloatAnySep, read inline without the library: an optional '-', digits with at
// most one decimal mark ('.' or ','), nothing around them, the digits making an integer below 2^53 with
// at most 22 of them after the mark. That integer and the power of ten are exact doubles, so the one
// division rounds correctly, as the library does. False, `out` unchanged, for any other text (which
// ParseFloatAnySep may still read).
inline bool ParsePlainDecimal(std::string_view AText, double& AOut) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = AText.data();
    const char* const end = p + AText.size();
    const bool negative = p != end && *p == '-';
    p += negative ? 1 : 0;
    const char* const digits = p;
    std::uint64_t mantissa = 0;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10 && p - digits < 19) {
        mantissa = mantissa * 10 + static_cast<unsigned char>(*p - '0');
        ++p;
    }
    auto count = p - digits;
    std::ptrdiff_t fraction = 0;
    if (p != end && (*p == '.' || *p == ',')) {
        const char* const mark = ++p;
        while (p != end && static_cast<unsigned char>(*p - '0') < 10 && count + (p - mark) < 19) {
            mantissa = mantissa * 10 + static_cast<unsigned char>(*p - '0');
            ++p;
        }
        fraction = p - mark;
        count += fraction;
    }
    if (p != end || count == 0 || fraction > 22 || mantissa > (std::uint64_t{1} << 53)) {
        return false;
    }
    // The sign as a bit (the value is never negative), so that no branch depends on it.
    const double value = static_cast<double>(mantissa) / kPow10[fraction];
    AOut = std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) | (static_cast<std::uint64_t>(negative) << 63));
    return true;
}
// ParseFloatAnySep, raising EYAC with a bilingual "'<text>' is not a valid number" on failure.
double StrToFloatAnySep(std::string_view AText);
// A 32-bit signed decimal integer with an optional sign, blanks around it ignored; the whole text must
// be the number. False, `out` unchanged, otherwise.
bool ParseInt32(std::string_view AText, std::int32_t& AOut);
// The value of a hexadecimal digit ('0'..'9', 'a'..'f', 'A'..'F'); -1 for any other character.
int HexValue(char AC);
// The text with 'A'..'Z' lower-cased (other bytes, UTF-8 included, unchanged).
std::string LowerAsciiStr(std::string_view AText);
// `count` spaces (none for count <= 0).
std::string Spaces(int ACount);

} // namespace yac
