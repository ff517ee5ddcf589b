#pragma once

#include "yac/YACTerminal.h"
#include "yac/YACToken.h"

// Terminals of the definition language. Every one is a terminal kind (IsKindOf(k, TYACTerminal)).
// Those no reader uses still matter: their words cannot be names, and their characters are tokens
// rather than unknown symbols.
namespace yac {

inline constexpr TYACTokenKind TYDSTokenInstrSep = TYACTokenKind(TYACTerminalFirst + 0);    // ";"
inline constexpr TYACTokenKind TYDSTokenDefStart = TYACTokenKind(TYACTerminalFirst + 1);    // "Set"
inline constexpr TYACTokenKind TYDSTokenDefEnd = TYACTokenKind(TYACTerminalFirst + 2);      // "End"
inline constexpr TYACTokenKind TYDSTokenDefSimple = TYACTokenKind(TYACTerminalFirst + 3);   // "="
inline constexpr TYACTokenKind TYDSTokenIDPartSep = TYACTokenKind(TYACTerminalFirst + 4);   // "@"
inline constexpr TYACTokenKind TYDSTokenExprLPar = TYACTokenKind(TYACTerminalFirst + 5);    // "("
inline constexpr TYACTokenKind TYDSTokenExprRPar = TYACTokenKind(TYACTerminalFirst + 6);    // ")"
inline constexpr TYACTokenKind TYDSTokenConjunction = TYACTokenKind(TYACTerminalFirst + 7); // "and"
inline constexpr TYACTokenKind TYDSTokenDisjunction = TYACTokenKind(TYACTerminalFirst + 8); // "or"
inline constexpr TYACTokenKind TYDSTokenNegation = TYACTokenKind(TYACTerminalFirst + 9);    // "not"
inline constexpr TYACTokenKind TYDSTokenInList = TYACTokenKind(TYACTerminalFirst + 10);     // "in"
inline constexpr TYACTokenKind TYDSTokenListLPar = TYACTokenKind(TYACTerminalFirst + 11);   // "["
inline constexpr TYACTokenKind TYDSTokenListRPar = TYACTokenKind(TYACTerminalFirst + 12);   // "]"
inline constexpr TYACTokenKind TYDSTokenListSep = TYACTokenKind(TYACTerminalFirst + 13);    // ","
inline constexpr TYACTokenKind TYDSTokenRangeSep = TYACTokenKind(TYACTerminalFirst + 14);   // ":"
inline constexpr TYACTokenKind TYDSTokenMinus = TYACTokenKind(TYACTerminalFirst + 15);      // "-"
inline constexpr TYACTokenKind TYDSTokenDateSep = TYACTokenKind(TYACTerminalFirst + 16);    // "/"

// The terminal table of the definition language (case-insensitive), registered in the order above.
class TYDSTerminalList : public TYACTerminalList {
public:
    TYDSTerminalList();
};

// A readable name of a token kind that also knows the definition-language terminals (";" , "Set" …).
std::string YDSTokenKindName(TYACTokenKind AKind);

} // namespace yac
