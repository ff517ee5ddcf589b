/*
 * Builds the definition language's terminal table from one array of text and kind pairs. Each pair
 * is registered in array order before the lookup map is built. Token kinds are named from the same
 * array, falling back to the general kind names.
 */
#include "yac/YDSToken.h"

#include <array>

namespace yac {

namespace {

struct TTerminalDef {
    const char* FText;
    TYACTokenKind FKind;
};

constexpr std::array<TTerminalDef, 17> kTerminals = {{
    {";", TYDSTokenInstrSep},
    {"Set", TYDSTokenDefStart},
    {"End", TYDSTokenDefEnd},
    {"=", TYDSTokenDefSimple},
    {"@", TYDSTokenIDPartSep},
    {"(", TYDSTokenExprLPar},
    {")", TYDSTokenExprRPar},
    {"and", TYDSTokenConjunction},
    {"or", TYDSTokenDisjunction},
    {"not", TYDSTokenNegation},
    {"in", TYDSTokenInList},
    {"[", TYDSTokenListLPar},
    {"]", TYDSTokenListRPar},
    {",", TYDSTokenListSep},
    {":", TYDSTokenRangeSep},
    {"-", TYDSTokenMinus},
    {"/", TYDSTokenDateSep},
}};

} // namespace

TYDSTerminalList::TYDSTerminalList() : TYACTerminalList(false) {
    for (const auto& t : kTerminals) {
        AddTerminal(t.FText, t.FKind);
    }
    BuildMap();
}

std::string YDSTokenKindName(TYACTokenKind AKind) {
    for (const auto& t : kTerminals) {
        if (t.FKind == AKind) {
            // A terminal kind is named by its quoted text, so TYDSTokenListSep gives ','; any kind
            // not in the array goes to TokenKindName.
            return std::string("'") + t.FText + "'";
        }
    }
    return TokenKindName(AKind);
}

} // namespace yac
