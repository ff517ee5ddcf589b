#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "yac/YACTextPos.h"

namespace yac {

// Token kinds. Kinds form a derivation tree, and every kind test is a derivation test: a long string is
// a string, an integer is a number, every keyword or symbol is a terminal:
//
//   TYACTokenAny ─┬─ TYACTokenBOF, TYACTokenEOF
//                 └─ TYACTokenText ─┬─ TYACTokenUnknown, TYACTokenIdentifier, TYACTokenBinData
//                                   ├─ TYACTokenString ── TYACTokenStringMultiLine
//                                   ├─ TYACTokenNumber ─┬─ TYACTokenInteger, TYACTokenFloat
//                                   └─ TYACTerminal ── every kind from TYACTerminalFirst on
//
// A language defines its keywords and symbols as kinds TYACTerminalFirst + n (see YDSToken.h).
enum TYACTokenKind : std::uint16_t {
    TYACTokenAny = 0,         // the abstract token; its text is empty
    TYACTokenBOF,             // what a new scanner holds before its first NextToken
    TYACTokenEOF,             // the end of the text
    TYACTokenText,            // a token carrying text
    TYACTokenUnknown,         // one character no rule accepts
    TYACTokenString,          // short string: the content, doubled delimiters made single
    TYACTokenStringMultiLine, // long string (may span lines)
    TYACTokenIdentifier,      // identifier that is not a keyword
    TYACTokenNumber,          // abstract number; text as written
    TYACTokenInteger,         // 32-bit signed integer
    TYACTokenFloat,           // non-integer number (or an integer outside 32 bits)
    TYACTokenBinData,         // '$' + hexadecimal digits; text is the digits as written
    TYACTerminal,             // plain keyword or symbol
    TYACTerminalFirst = 32,   // first kind a language defines for its own terminals
};

// True when `kind` is `base` or derives from it.
bool IsKindOf(TYACTokenKind AKind, TYACTokenKind ABase);
// A readable name of the kind, for tests and diagnostics ("Integer", "Terminal#33").
std::string TokenKindName(TYACTokenKind AKind);

// One token: its kind, where it begins, the position just behind it, and its contents. A plain value:
// copies are deep and independent.
struct TYACToken {
    TYACTokenKind FKind = TYACTokenBOF;
    TYACTextPos FPosBeg;
    TYACTextPos FPosFin;
    // The text as scanned, in the 8-bit code page: identifiers and terminals as written, strings with
    // their delimiters removed and doubled closing delimiters made single, numbers and binary data as
    // written. Empty for the text-less kinds (BOF, EOF, Any).
    std::string FRawText;
    std::int32_t FIntValue = 0; // TYACTokenInteger
    double FFloatValue = 0.0;   // TYACTokenFloat
    std::vector<std::uint8_t> FBinData;

    bool IsA(TYACTokenKind ABase) const { return IsKindOf(FKind, ABase); }
    // The text converted to UTF-8.
    std::string Text() const;
    // Numbers: an integer in decimal, a float formatted with "%g"; other tokens: Text().
    std::string AsString() const;
};

// Converts the hexadecimal text of binary data ('0A1b') to bytes; false when it is empty, of odd length
// or holds a character that is not a hexadecimal digit.
bool HexToBinData(const std::string& AText, std::vector<std::uint8_t>& AOut);

} // namespace yac
