#include "xr/XRStrings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "xr/XRLocale.h"
#include "yac/YACClasses.h"
#include "yac/YACStrings.h"

namespace xr {

std::string FloatToFixedStr(double value, int decimals) {
    return yac::FloatToFixedStrWith(value, decimals, DecimalMark());
}

std::string FloatToDotStr(double value, int decimals) {
    return yac::FloatToFixedStrWith(value, decimals, '.');
}

std::string PercentNumStr(double value, int decimals) {
    return FloatToFixedStr(value * 100.0, decimals);
}

std::string PercentStr(double value, int decimals, bool withSign) {
    std::string s = PercentNumStr(value, decimals) + "%";
    if (withSign && value > 0) {
        s.insert(s.begin(), '+');
    }
    return s;
}

std::optional<double> TryStrToFloatAnySep(std::string_view text) {
    const char mark = DecimalMark();
    const char other = mark == '.' ? ',' : '.';
    std::string s(yac::TrimStr(text));
    if (const std::size_t first = s.find(other); first != std::string::npos) {
        s[first] = mark;
    }
    if (s.find(other) != std::string::npos) {
        return std::nullopt;
    }
    // Now in the locale's form; from_chars reads '.' only.
    std::replace(s.begin(), s.end(), mark, '.');
    std::size_t start = 0;
    if (!s.empty() && s[0] == '+') {
        start = 1;
        if (s.size() > 1 && s[1] == '-') {
            return std::nullopt;
        }
    }
    const std::size_t body = start < s.size() && s[start] == '-' ? start + 1 : start;
    // Digits or a decimal mark must follow the sign: no "inf", "nan" or a second sign.
    if (body >= s.size() || !((s[body] >= '0' && s[body] <= '9') || s[body] == '.')) {
        return std::nullopt;
    }
    double value = 0;
    const char* begin = s.data() + start;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

double StrToFloatAnySep(std::string_view text) {
    if (const std::optional<double> v = TryStrToFloatAnySep(text)) {
        return *v;
    }
    std::string shown(text.substr(0, 64));
    if (text.size() > 64) {
        shown += "...";
    }
    throw yac::EYAC("[PL]'" + shown + "' nie jest poprawną liczbą[EN]'" + shown + "' is not a valid number");
}

std::string JoinIntegers(std::span<const int> values, std::string_view separator) {
    std::string r;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            r.append(separator);
        }
        r += std::to_string(values[i]);
    }
    return r;
}

std::string JoinFloats(std::span<const double> values, int decimals, std::string_view separator) {
    std::string r;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            r.append(separator);
        }
        r += FloatToDotStr(values[i], decimals);
    }
    return r;
}

} // namespace xr
