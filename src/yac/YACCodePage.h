#pragma once

#include <string>
#include <string_view>

// The 8-bit code page of definition text and of the record table: Windows-1250 ("ANSI" below).
// Inside the program every string is UTF-8; conversion happens where bytes enter or leave.
//
// AnsiToUtf8 maps every byte (the five bytes Windows-1250 leaves undefined, 0x81 0x83 0x88 0x90 0x98,
// become the C1 controls U+0081 … U+0098), so it never fails, and Utf8ToAnsi(AnsiToUtf8(b)) == b for
// every byte string b. Utf8ToAnsi replaces every code point the code page cannot hold, and every byte
// of a malformed UTF-8 sequence, with the replacement character; it never fails either.
namespace yac {

inline constexpr char kAnsiReplacementChar = '?';

// The Unicode code point of one Windows-1250 byte.
char32_t AnsiCharToUnicode(unsigned char ACh);
// The Windows-1250 byte of a code point, or -1 when the code page has none.
int UnicodeToAnsiChar(char32_t ACodePoint);

std::string AnsiToUtf8(std::string_view AAnsi);
std::string Utf8ToAnsi(std::string_view AUtf8, char AReplacement = kAnsiReplacementChar);

// True when the text is well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view AText);
// Appends code point cp (at most U+10FFFF, not a surrogate) as UTF-8.
void AppendUtf8(std::string& AOut, char32_t ACp);
// True when every character of the UTF-8 text has a place in the code page (the files keep it).
bool FitsAnsi(std::string_view AUtf8);

// True when the text holds only 7-bit characters (then both conversions leave it unchanged).
bool IsAscii(std::string_view AText);

// Upper and lower case under the code page's rules (Polish and the other Central European letters
// included); characters without a case pair are returned unchanged.
unsigned char AnsiUpperChar(unsigned char ACh);
unsigned char AnsiLowerChar(unsigned char ACh);
std::string AnsiUpperCase(std::string_view AAnsi);
std::string AnsiLowerCase(std::string_view AAnsi);
// Case-insensitive equality of two Windows-1250 texts.
bool AnsiSameText(std::string_view AA, std::string_view AB);

} // namespace yac
