#pragma once

#include <string>

// Number and value texts of the application. Numbers shown to the user use the locale's decimal mark
// (xr::DecimalMark()); numbers written into definition text use '.' (yac::YDSFloatToDotStr) and are read
// with either mark (yac::ParseFloatAnySep).
namespace xr {

// Fixed notation with `decimals` digits after the mark, after rounding the value to 12 significant
// digits (then to the decimals, halves away from zero); the locale's decimal mark; no thousands
// separators; '-' for negatives. Never an exponent form, whatever the magnitude (1e300 gives all its
// digits). A value that rounds to zero has no sign ("-0" and -0.001 with 2 decimals give "0.00").
// Not-a-number gives "NAN", infinities "INF" and "-INF". `decimals` is clamped to 0..30.
std::string FloatToFixedStr(double AValue, int ADecimals);
// FloatToFixedStr of value × 100.
std::string PercentNumStr(double AValue, int ADecimals);
// PercentNumStr followed by "%"; with `withSign`, a value greater than 0 gets a leading "+".
std::string PercentStr(double AValue, int ADecimals, bool AWithSign = false);

} // namespace xr
