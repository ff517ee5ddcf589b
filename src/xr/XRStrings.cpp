/*
 * Passes the current decimal mark to yac::FloatToFixedStrWith; the percent forms scale by 100
 * first.
 */
#include "xr/XRStrings.h"

#include "xr/XRLocale.h"
#include "yac/YACStrings.h"

namespace xr {

std::string FloatToFixedStr(double AValue, int ADecimals) {
    return yac::FloatToFixedStrWith(AValue, ADecimals, DecimalMark());
}

std::string PercentNumStr(double AValue, int ADecimals) {
    return FloatToFixedStr(AValue * 100.0, ADecimals);
}

std::string PercentStr(double AValue, int ADecimals, bool AWithSign) {
    std::string s = PercentNumStr(AValue, ADecimals) + "%";
    // The sign test uses the unscaled value: 0.0000001 with 1 decimal gives "+0.0%".
    if (AWithSign && AValue > 0) {
        s.insert(s.begin(), '+');
    }
    return s;
}

} // namespace xr
