// Number texts on arbitrary input: reading never fails in any other way than "not a number", and every
// number read is written back in fixed notation that reads again.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xr/XRLocale.h"
#include "xr/XRStrings.h"
#include "yac/YACStrings.h"
#include "yac/YDSWriter.h"

namespace {
void Check(bool AOk) {
    if (!AOk) {
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view text(AData != nullptr ? reinterpret_cast<const char*>(AData) : "", ASize);
    for (const char mark : {'.', ','}) {
        xr::SetDecimalMark(mark);
        double value = 0;
        if (!yac::ParseFloatAnySep(text, value)) {
            continue;
        }
        Check(std::isfinite(value));
        for (const int decimals : {0, 2, 12}) {
            const std::string dot = yac::YDSFloatToDotStr(value, decimals);
            Check(dot.find_first_of("eE,") == std::string::npos);
            double back = 0;
            const auto [ptr, ec] = std::from_chars(dot.data(), dot.data() + dot.size(), back);
            Check(ec == std::errc() && ptr == dot.data() + dot.size());
            Check(std::fabs(back - value) <= std::fabs(value) * 1e-11 + std::pow(10.0, -decimals));
            double again = 0;
            Check(yac::ParseFloatAnySep(xr::FloatToFixedStr(value, decimals), again));
        }
    }
    xr::SetDecimalMark('.');
    return 0;
}
