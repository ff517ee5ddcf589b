// Number texts and cell wrapping on arbitrary input: reading never fails in any other way than
// "not a number", every number read is written back in fixed notation that reads again, and wrapping
// always ends with lines that fit the cell.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xr/XRLocale.h"
#include "xr/XRStrings.h"
#include "xr/XRTextFit.h"

namespace {
void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(data != nullptr ? reinterpret_cast<const char*>(data) : "", size);
    for (const char mark : {'.', ','}) {
        xr::SetDecimalMark(mark);
        const auto value = xr::TryStrToFloatAnySep(text);
        if (!value) {
            continue;
        }
        Check(std::isfinite(*value));
        for (const int decimals : {0, 2, 12}) {
            const std::string dot = xr::FloatToDotStr(*value, decimals);
            Check(dot.find_first_of("eE,") == std::string::npos);
            double back = 0;
            const auto [ptr, ec] = std::from_chars(dot.data(), dot.data() + dot.size(), back);
            Check(ec == std::errc() && ptr == dot.data() + dot.size());
            Check(std::fabs(back - *value) <= std::fabs(*value) * 1e-11 + std::pow(10.0, -decimals));
            Check(xr::TryStrToFloatAnySep(xr::FloatToFixedStr(*value, decimals)).has_value());
        }
    }
    xr::SetDecimalMark('.');

    const int width = size > 0 ? 1 + data[0] % 40 : 10;
    const int height = size > 1 ? data[1] % 60 : 20;
    const xr::TXRFixedPitchMeasure measure(1, 10);
    for (const int angle : {0, 90}) {
        const auto lines = xr::WrapTextToLines(text, measure, width, height, angle);
        const int across = angle == 0 ? height : width;
        Check(static_cast<int>(lines.size()) <= across / 10);
        for (const std::string& line : lines) {
            Check(!line.empty());
        }
    }
    return 0;
}
