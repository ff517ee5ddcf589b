#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Number and value texts of the application. Numbers shown to the user use the locale's decimal mark
// (xr::DecimalMark()); numbers written into definition text use '.' (FloatToDotStr).
namespace xr {

// Fixed notation with `decimals` digits after the mark, after rounding the value to 12 significant
// digits (then to the decimals, halves away from zero); the locale's decimal mark; no thousands
// separators; '-' for negatives. Never an exponent form, whatever the magnitude (1e300 gives all its
// digits). A value that rounds to zero has no sign ("-0" and -0.001 with 2 decimals give "0.00").
// Not-a-number gives "NAN", infinities "INF" and "-INF". `decimals` is clamped to 0..30.
std::string FloatToFixedStr(double value, int decimals);
// FloatToFixedStr with '.' as the decimal mark under any locale: the form of numbers in definition text.
std::string FloatToDotStr(double value, int decimals);
// FloatToFixedStr of value × 100.
std::string PercentNumStr(double value, int decimals);
// PercentNumStr followed by "%"; with `withSign`, a value greater than 0 gets a leading "+".
std::string PercentStr(double value, int decimals, bool withSign = false);

// Reads a decimal number written with '.' or ',': the first occurrence of the other mark is taken as
// the locale's mark, then the text must be a number in the locale's form (optional sign, digits, one
// decimal mark, optional exponent; blanks around it are allowed). Not locale-dependent in any other way.
// nullopt for a malformed, empty, out-of-range or non-finite text.
std::optional<double> TryStrToFloatAnySep(std::string_view text);
// The same, raising yac::EYAC with a bilingual "'<text>' is not a valid number" on failure.
double StrToFloatAnySep(std::string_view text);

// The values in decimal, separated by `separator` (an empty array gives "").
std::string JoinIntegers(std::span<const int> values, std::string_view separator);
// The values with FloatToDotStr(value, decimals), separated by `separator`.
std::string JoinFloats(std::span<const double> values, int decimals, std::string_view separator);

} // namespace xr
