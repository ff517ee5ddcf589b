#pragma once

#include <string>
#include <string_view>
#include <utility>

// Small text helpers of the generic library. Texts are byte strings (UTF-8 inside the program); counts
// and positions are in bytes.
namespace yac {

// Every occurrence of `pattern` replaced, left to right; replacements are not scanned again. An empty
// pattern is a contract violation and returns the text unchanged.
std::string ReplaceAllStr(std::string_view text, std::string_view pattern, std::string_view replacement);
// The longest common prefix (exact comparison).
std::string CommonPrefix(std::string_view a, std::string_view b);
// The first / last `count` characters (the whole text when shorter; empty for count <= 0).
std::string HeadStr(std::string_view text, int count);
std::string TailStr(std::string_view text, int count);
// The text before and after the first occurrence of `separator`; without one, the whole text and "".
std::pair<std::string, std::string> SplitAtFirst(std::string_view text, std::string_view separator);
// 1-based position of the first occurrence of `part`, 0 when absent (an empty part: 0).
int PosStr(std::string_view text, std::string_view part);
// Occurrences of `part`, overlapping ones included ('aa' in 'aaa' is 2); an empty part: 0.
int CountOccurrences(std::string_view text, std::string_view part);
// Every doubled delimiter reduced to one, left to right: 'a""b""""' -> 'a"b""'.
std::string UndoubleStr(std::string_view text, char delimiter);
// The value in fixed notation with `decimals` digits after `decimalMark`, after rounding it to 12
// significant digits (then to the decimals, halves away from zero); no thousands separators; '-' for
// negatives. Never an exponent form, whatever the magnitude (1e300 gives all its digits). A value that
// rounds to zero has no sign. Not-a-number gives "NAN", infinities "INF" and "-INF". `decimals` is
// clamped to 0..30. xr::FloatToFixedStr / xr::FloatToDotStr are this with the locale's mark / '.'.
std::string FloatToFixedStrWith(double value, int decimals, char decimalMark);
// The text without leading and trailing blanks (space, tab, carriage return, line feed).
std::string_view TrimStr(std::string_view text);
// The text with 'A'..'Z' lower-cased (other bytes, UTF-8 included, unchanged).
std::string LowerAsciiStr(std::string_view text);
// `count` spaces (none for count <= 0).
std::string Spaces(int count);

} // namespace yac
