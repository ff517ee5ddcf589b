/*
 * Implements the text helpers declared in the header: search and replace, cutting and searching
 * byte strings, undoubling delimiters, fixed-notation output of doubles, and number parsing that
 * does not depend on the locale. Parsing is layered: ParseFloatAnySep trims the text, then tries
 * the inline ParsePlainDecimal, then from_chars with '.', then the same text with its first ','
 * turned into '.'. StrToFloatAnySep wraps it and raises EYAC on failure. FloatToFixedStrWith first
 * reduces a value to 12 significant digits, then rounds them to the requested decimals and writes
 * them out place by place. The functions share no state.
 */
#include "yac/YACStrings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "yac/YACClasses.h"

namespace yac {

std::string ReplaceAllStr(std::string_view AText, std::string_view APattern, std::string_view AReplacement) {
    // An empty pattern would be found at every position without moving pos on, so the loop would
    // never end.
    if (!Expects(!APattern.empty(), "ReplaceAllStr: empty pattern")) {
        return std::string(AText);
    }
    std::string result;
    result.reserve(AText.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = AText.find(APattern, pos);
        if (hit == std::string_view::npos) {
            result.append(AText.substr(pos));
            break;
        }
        result.append(AText.substr(pos, hit - pos)).append(AReplacement);
        // Moving past the whole match keeps hits from overlapping: replacing "aa" with "b" in
        // "aaa" gives "ba".
        pos = hit + APattern.size();
    }
    return result;
}

std::string CommonPrefix(std::string_view AA, std::string_view AB) {
    // The range is limited to the shorter length so that AB is never read past its end.
    const auto mismatch =
        std::mismatch(AA.begin(), AA.begin() + static_cast<std::ptrdiff_t>(std::min(AA.size(), AB.size())), AB.begin());
    return std::string(AA.begin(), mismatch.first);
}

std::string HeadStr(std::string_view AText, int ACount) {
    if (ACount <= 0) {
        return {};
    }
    return std::string(AText.substr(0, static_cast<std::size_t>(ACount)));
}

std::string TailStr(std::string_view AText, int ACount) {
    if (ACount <= 0) {
        return {};
    }
    // Clamping n keeps the start offset from underflowing when ACount exceeds the size.
    const std::size_t n = std::min(AText.size(), static_cast<std::size_t>(ACount));
    return std::string(AText.substr(AText.size() - n));
}

std::pair<std::string, std::string> SplitAtFirst(std::string_view AText, std::string_view ASeparator) {
    const std::size_t hit = ASeparator.empty() ? std::string_view::npos : AText.find(ASeparator);
    if (hit == std::string_view::npos) {
        return {std::string(AText), std::string()};
    }
    return {std::string(AText.substr(0, hit)), std::string(AText.substr(hit + ASeparator.size()))};
}

int PosStr(std::string_view AText, std::string_view APart) {
    if (APart.empty()) {
        return 0;
    }
    const std::size_t hit = AText.find(APart);
    // The 0-based offset becomes a 1-based position, which leaves 0 free to mean "absent".
    return hit == std::string_view::npos ? 0 : static_cast<int>(hit) + 1;
}

int CountOccurrences(std::string_view AText, std::string_view APart) {
    if (APart.empty()) {
        return 0;
    }
    int count = 0;
    std::size_t pos = AText.find(APart);
    while (pos != std::string_view::npos) {
        ++count;
        // Stepping one byte rather than the part's length counts overlaps: "aa" in "aaa" is found
        // at 0 and at 1.
        pos = AText.find(APart, pos + 1);
    }
    return count;
}

std::string UndoubleStr(std::string_view AText, char ADelimiter) {
    std::string result;
    result.reserve(AText.size());
    for (std::size_t i = 0; i < AText.size(); ++i) {
        result.push_back(AText[i]);
        // Only the second byte of a pair is skipped, so an odd run keeps its last byte: '"""'
        // gives '""'.
        if (AText[i] == ADelimiter && i + 1 < AText.size() && AText[i + 1] == ADelimiter) {
            ++i;
        }
    }
    return result;
}

namespace {
constexpr int kSignificantDigits = 12;
constexpr int kMaxDecimals = 30;

} // namespace

std::string FloatToFixedStrWith(double AValue, int ADecimals, char AMark) {
    if (std::isnan(AValue)) {
        return "NAN";
    }
    if (std::isinf(AValue)) {
        return AValue < 0 ? "-INF" : "INF";
    }
    ADecimals = std::clamp(ADecimals, 0, kMaxDecimals);
    const bool negative = std::signbit(AValue);
    const double magnitude = std::fabs(AValue);

    // 12 significant digits: d.ddddddddddde±x.
    std::string digits;
    int exponent = 0;
    if (magnitude != 0.0) {
        char buf[64];
        // Precision 11 after the point gives 12 significant digits. For example, 1234.5 becomes
        // "1.23450000000e+03", which yields digits "123450000000" and exponent 3. One byte of buf
        // is kept free for the terminator that strchr needs.
        const auto conv =
            std::to_chars(buf, buf + sizeof buf - 1, magnitude, std::chars_format::scientific, kSignificantDigits - 1);
        *conv.ptr = '\0';
        const char* e = std::strchr(buf, 'e');
        if (conv.ec != std::errc() || e == nullptr) {
            return "NAN";
        }
        for (const char* p = buf; p != e; ++p) {
            if (*p >= '0' && *p <= '9') {
                digits.push_back(*p);
            }
        }
        exponent = static_cast<int>(std::strtol(e + 1, nullptr, 10));
    }

    // `digits[0]` stands at the place 10^exponent; keep the places down to 10^-decimals.
    std::string kept;
    if (!digits.empty()) {
        // keep is the number of digits from place 10^exponent down to 10^-decimals. For 1234.5
        // with 0 decimals it is 4, giving "1234", and the next digit '5' rounds this to "1235".
        const int keep = exponent + ADecimals + 1;
        if (keep <= 0) {
            // keep 0 means the first digit lies just below the last kept place. For 0.005 with 2
            // decimals the exponent is -3, so the value rounds up to a single 1 at 10^-2, giving
            // "0.01". For 0.004 nothing is kept.
            if (keep == 0 && digits[0] >= '5') {
                kept = "1";
                exponent = -ADecimals;
            }
        } else if (keep < static_cast<int>(digits.size())) {
            kept = digits.substr(0, static_cast<std::size_t>(keep));
            if (digits[static_cast<std::size_t>(keep)] >= '5') {
                int i = keep - 1;
                // The carry runs left through nines. For 9.99 with 1 decimal, kept "99" becomes
                // "00", then a '1' is prepended and the exponent rises to 1, giving "10.0".
                while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') {
                    kept[static_cast<std::size_t>(i)] = '0';
                    --i;
                }
                if (i >= 0) {
                    ++kept[static_cast<std::size_t>(i)];
                } else {
                    kept.insert(kept.begin(), '1');
                    ++exponent;
                }
            }
        } else {
            kept = digits;
        }
    }
    if (kept.empty()) {
        // When nothing is kept, exponent 0 makes the loop print only zeros.
        exponent = 0;
    }

    std::string result;
    // top is at least 0, so there is always an integer digit, as in "0.25".
    const int top = std::max(exponent, 0);
    result.reserve(static_cast<std::size_t>(top + ADecimals + 3));
    bool allZero = true;
    for (int place = top; place >= -ADecimals; --place) {
        // The mark goes before place -1, so with 0 decimals the loop never reaches it and no mark
        // is written.
        if (place == -1) {
            result.push_back(AMark);
        }
        const int index = exponent - place;
        const char c =
            index >= 0 && index < static_cast<int>(kept.size()) ? kept[static_cast<std::size_t>(index)] : '0';
        allZero = allZero && c == '0';
        result.push_back(c);
    }
    // A negative value that rounds to all zeros, such as -0.001 with 2 decimals, or -0.0, is
    // written without '-'.
    if (negative && !allZero) {
        result.insert(result.begin(), '-');
    }
    return result;
}

namespace {

// Steps over a leading '+' (from_chars takes only '-'). False when a second sign follows it or no text
// is left.
bool SkipPlusSign(const char*& AFirst, const char* ALast) {
    if (AFirst != ALast && *AFirst == '+') {
        ++AFirst;
        if (AFirst != ALast && (*AFirst == '-' || *AFirst == '+')) {
            return false;
        }
    }
    // Without a leading '+', the result only says whether any text is there.
    return AFirst != ALast;
}

// The whole text as a number with '.' as the mark: an optional sign ('+' or '-', only one), then what
// from_chars reads (a non-finite result such as "inf" or "nan" is refused), nothing after it.
bool ParseDotFloat(const char* AFirst, const char* ALast, double& AOut) {
    if (!SkipPlusSign(AFirst, ALast)) {
        return false;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(AFirst, ALast, value, std::chars_format::general);
    // ptr must reach ALast so that trailing bytes are refused. isfinite refuses "inf" and "nan",
    // which from_chars accepts.
    if (ec != std::errc{} || ptr != ALast || !std::isfinite(value)) {
        return false;
    }
    AOut = value;
    return true;
}

} // namespace

bool ParseFloatAnySep(std::string_view AText, double& AOut) {
    // Trimming comes first because ParsePlainDecimal accepts nothing around the digits.
    AText = TrimStr(AText);
    const char* first = AText.data();
    const char* last = first + AText.size();
    if (ParsePlainDecimal(AText, AOut)) {
        return true;
    }
    // A text that reads with '.' holds no ','; only the others are looked at again.
    if (ParseDotFloat(first, last, AOut)) {
        return true;
    }
    // Only the first ',' is replaced. A second ',' or a '.' elsewhere makes from_chars stop early,
    // so "1.000,5" fails.
    const std::size_t comma = AText.find(',');
    if (comma == std::string_view::npos) {
        return false;
    }
    // The first ',' becomes '.'; a second decimal mark of either kind makes the text malformed.
    std::array<char, 64> buffer{};
    // A text longer than the 64-byte stack buffer is copied to the heap instead.
    if (AText.size() > buffer.size()) {
        std::string copy(AText);
        copy[comma] = '.';
        return ParseDotFloat(copy.data(), copy.data() + copy.size(), AOut);
    }
    std::memcpy(buffer.data(), first, AText.size());
    buffer[comma] = '.';
    return ParseDotFloat(buffer.data(), buffer.data() + AText.size(), AOut);
}

double StrToFloatAnySep(std::string_view AText) {
    double value = 0;
    if (ParseFloatAnySep(AText, value)) {
        return value;
    }
    // At most 64 bytes of the text are shown, followed by "..." when it was cut.
    std::string shown(AText.substr(0, 64));
    if (AText.size() > 64) {
        shown += "...";
    }
    throw EYAC("[PL]'" + shown + "' nie jest poprawną liczbą[EN]'" + shown + "' is not a valid number");
}

bool ParseInt32(std::string_view AText, std::int32_t& AOut) {
    AText = TrimStr(AText);
    const char* first = AText.data();
    const char* last = first + AText.size();
    // SkipPlusSign is needed because from_chars for integers accepts '-' but not '+'. A value
    // outside the int32 range makes from_chars report an error, so false is returned.
    if (!SkipPlusSign(first, last)) {
        return false;
    }
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, 10);
    if (ec != std::errc{} || ptr != last) {
        return false;
    }
    AOut = value;
    return true;
}

int HexValue(char AC) {
    if (AC >= '0' && AC <= '9') {
        return AC - '0';
    }
    if (AC >= 'a' && AC <= 'f') {
        return AC - 'a' + 10;
    }
    if (AC >= 'A' && AC <= 'F') {
        return AC - 'A' + 10;
    }
    return -1;
}

std::string LowerAsciiStr(std::string_view AText) {
    std::string r(AText);
    for (char& c : r) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return r;
}

std::string Spaces(int ACount) {
    return ACount <= 0 ? std::string() : std::string(static_cast<std::size_t>(ACount), ' ');
}

} // namespace yac
