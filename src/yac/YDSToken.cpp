#include "yac/YDSToken.h"

#include <array>

namespace yac {

namespace {

struct TTerminalDef {
    const char* Text;
    TYACTokenKind Kind;
};

constexpr std::array<TTerminalDef, 17> Terminals = {{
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
    for (const auto& t : Terminals) {
        AddTerminal(t.Text, t.Kind);
    }
    BuildMap();
}

std::string YDSTokenKindName(TYACTokenKind kind) {
    for (const auto& t : Terminals) {
        if (t.Kind == kind) {
            return std::string("'") + t.Text + "'";
        }
    }
    return TokenKindName(kind);
}

} // namespace yac
