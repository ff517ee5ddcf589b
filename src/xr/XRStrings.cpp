#include "xr/XRStrings.h"

#include "xr/XRLocale.h"
#include "yac/YACStrings.h"

namespace xr {

std::string FloatToFixedStr(double value, int decimals) {
    return yac::FloatToFixedStrWith(value, decimals, DecimalMark());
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

} // namespace xr
