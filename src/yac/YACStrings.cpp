#include "yac/YACStrings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "yac/YACClasses.h"

namespace yac {

std::string ReplaceAllStr(std::string_view text, std::string_view pattern, std::string_view replacement) {
    if (!Expects(!pattern.empty(), "ReplaceAllStr: empty pattern")) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find(pattern, pos);
        if (hit == std::string_view::npos) {
            result.append(text.substr(pos));
            break;
        }
        result.append(text.substr(pos, hit - pos)).append(replacement);
        pos = hit + pattern.size();
    }
    return result;
}

std::string CommonPrefix(std::string_view a, std::string_view b) {
    const auto mismatch =
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())), b.begin());
    return std::string(a.begin(), mismatch.first);
}

std::string HeadStr(std::string_view text, int count) {
    if (count <= 0) {
        return {};
    }
    return std::string(text.substr(0, static_cast<std::size_t>(count)));
}

std::string TailStr(std::string_view text, int count) {
    if (count <= 0) {
        return {};
    }
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(count));
    return std::string(text.substr(text.size() - n));
}

std::pair<std::string, std::string> SplitAtFirst(std::string_view text, std::string_view separator) {
    const std::size_t hit = separator.empty() ? std::string_view::npos : text.find(separator);
    if (hit == std::string_view::npos) {
        return {std::string(text), std::string()};
    }
    return {std::string(text.substr(0, hit)), std::string(text.substr(hit + separator.size()))};
}

int PosStr(std::string_view text, std::string_view part) {
    if (part.empty()) {
        return 0;
    }
    const std::size_t hit = text.find(part);
    return hit == std::string_view::npos ? 0 : static_cast<int>(hit) + 1;
}

int CountOccurrences(std::string_view text, std::string_view part) {
    if (part.empty()) {
        return 0;
    }
    int count = 0;
    std::size_t pos = text.find(part);
    while (pos != std::string_view::npos) {
        ++count;
        pos = text.find(part, pos + 1);
    }
    return count;
}

std::string UndoubleStr(std::string_view text, char delimiter) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        result.push_back(text[i]);
        if (text[i] == delimiter && i + 1 < text.size() && text[i + 1] == delimiter) {
            ++i;
        }
    }
    return result;
}

namespace {
constexpr int kSignificantDigits = 12;
constexpr int kMaxDecimals = 30;

} // namespace

std::string FloatToFixedStrWith(double value, int decimals, char mark) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);

    // 12 significant digits: d.ddddddddddde±x.
    std::string digits;
    int exponent = 0;
    if (magnitude != 0.0) {
        char buf[64];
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
        const int keep = exponent + decimals + 1;
        if (keep <= 0) {
            if (keep == 0 && digits[0] >= '5') {
                kept = "1";
                exponent = -decimals;
            }
        } else if (keep < static_cast<int>(digits.size())) {
            kept = digits.substr(0, static_cast<std::size_t>(keep));
            if (digits[static_cast<std::size_t>(keep)] >= '5') {
                int i = keep - 1;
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
        exponent = 0;
    }

    std::string result;
    const int top = std::max(exponent, 0);
    result.reserve(static_cast<std::size_t>(top + decimals + 3));
    bool allZero = true;
    for (int place = top; place >= -decimals; --place) {
        if (place == -1) {
            result.push_back(mark);
        }
        const int index = exponent - place;
        const char c =
            index >= 0 && index < static_cast<int>(kept.size()) ? kept[static_cast<std::size_t>(index)] : '0';
        allZero = allZero && c == '0';
        result.push_back(c);
    }
    if (negative && !allZero) {
        result.insert(result.begin(), '-');
    }
    return result;
}

namespace {

// Steps over a leading '+' (from_chars takes only '-'). False when a second sign follows it or no text
// is left.
bool SkipPlusSign(const char*& first, const char* last) {
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '-' || *first == '+')) {
            return false;
        }
    }
    return first != last;
}

// The whole text as a number with '.' as the mark: an optional sign ('+' or '-', only one), then what
// from_chars reads (a non-finite result such as "inf" or "nan" is refused), nothing after it.
bool ParseDotFloat(const char* first, const char* last, double& out) {
    if (!SkipPlusSign(first, last)) {
        return false;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc{} || ptr != last || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

} // namespace

bool ParseFloatAnySep(std::string_view text, double& out) {
    text = TrimStr(text);
    const char* first = text.data();
    const char* last = first + text.size();
    if (ParsePlainDecimal(text, out)) {
        return true;
    }
    // A text that reads with '.' holds no ','; only the others are looked at again.
    if (ParseDotFloat(first, last, out)) {
        return true;
    }
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        return false;
    }
    // The first ',' becomes '.'; a second decimal mark of either kind makes the text malformed.
    std::array<char, 64> buffer{};
    if (text.size() > buffer.size()) {
        std::string copy(text);
        copy[comma] = '.';
        return ParseDotFloat(copy.data(), copy.data() + copy.size(), out);
    }
    std::memcpy(buffer.data(), first, text.size());
    buffer[comma] = '.';
    return ParseDotFloat(buffer.data(), buffer.data() + text.size(), out);
}

double StrToFloatAnySep(std::string_view text) {
    double value = 0;
    if (ParseFloatAnySep(text, value)) {
        return value;
    }
    std::string shown(text.substr(0, 64));
    if (text.size() > 64) {
        shown += "...";
    }
    throw EYAC("[PL]'" + shown + "' nie jest poprawną liczbą[EN]'" + shown + "' is not a valid number");
}

bool ParseInt32(std::string_view text, std::int32_t& out) {
    text = TrimStr(text);
    const char* first = text.data();
    const char* last = first + text.size();
    if (!SkipPlusSign(first, last)) {
        return false;
    }
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, 10);
    if (ec != std::errc{} || ptr != last) {
        return false;
    }
    out = value;
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string LowerAsciiStr(std::string_view text) {
    std::string r(text);
    for (char& c : r) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return r;
}

std::string Spaces(int count) {
    return count <= 0 ? std::string() : std::string(static_cast<std::size_t>(count), ' ');
}

} // namespace yac
