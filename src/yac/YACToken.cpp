/*
 * Implements the token-kind derivation test, the kind names, and the token's text, number and
 * binary-data conversions. A compile-time table stores, for each built-in kind, a bit set of that
 * kind and all of its ancestors. The table is built by walking parent links up to TYACTokenAny.
 * IsKindOf treats a language terminal (a kind at or above TYACTerminalFirst) as TYACTerminal and
 * then tests one bit. Tokens hold their text in the 8-bit code page and convert it to UTF-8 only
 * when asked.
 */
#include "yac/YACToken.h"

#include <array>
#include <cstdio>

#include "yac/YACCodePage.h"
#include "yac/YACStrings.h"

namespace yac {

namespace {

// Only kinds up to TYACTerminal (12) reach this, so the shift stays within 32 bits.
constexpr std::uint32_t Bit(TYACTokenKind AK) {
    return std::uint32_t{1} << AK;
}

// For every built-in kind: the set of kinds it is or derives from.
constexpr std::array<std::uint32_t, TYACTerminal + 1> kAncestry = [] {
    std::array<TYACTokenKind, TYACTerminal + 1> parent{};
    // The root is its own parent and the walk stops there, so every chain ends.
    parent[TYACTokenAny] = TYACTokenAny;
    parent[TYACTokenBOF] = TYACTokenAny;
    parent[TYACTokenEOF] = TYACTokenAny;
    parent[TYACTokenText] = TYACTokenAny;
    parent[TYACTokenUnknown] = TYACTokenText;
    parent[TYACTokenString] = TYACTokenText;
    parent[TYACTokenStringMultiLine] = TYACTokenString;
    parent[TYACTokenIdentifier] = TYACTokenText;
    parent[TYACTokenNumber] = TYACTokenText;
    parent[TYACTokenInteger] = TYACTokenNumber;
    parent[TYACTokenFloat] = TYACTokenNumber;
    parent[TYACTokenBinData] = TYACTokenText;
    parent[TYACTerminal] = TYACTokenText;
    std::array<std::uint32_t, TYACTerminal + 1> result{};
    for (std::size_t k = 0; k < result.size(); ++k) {
        auto kind = static_cast<TYACTokenKind>(k);
        std::uint32_t bits = Bit(kind);
        // Example: Integer -> Number -> Text -> Any gives the bits of those four kinds.
        while (kind != TYACTokenAny) {
            kind = parent[kind];
            bits |= Bit(kind);
        }
        result[k] = bits;
    }
    return result;
}();

} // namespace

bool IsKindOf(TYACTokenKind AKind, TYACTokenKind ABase) {
    if (AKind == ABase) {
        return true;
    }
    // A language terminal as the base matches only itself, which the equality test above already
    // handled.
    if (ABase >= TYACTerminalFirst) {
        return false; // language terminals have no descendants
    }
    if (ABase > TYACTerminal) {
        return false; // unused gap between the built-in kinds and the language terminals
    }
    // Example: kind 33 tested against TYACTokenText becomes TYACTerminal, whose ancestry holds
    // Text, so the result is true; kinds 13 to 31 give false.
    const TYACTokenKind effective = AKind >= TYACTerminalFirst ? TYACTerminal : AKind;
    if (effective > TYACTerminal) {
        return false;
    }
    return (kAncestry[effective] & Bit(ABase)) != 0;
}

std::string TokenKindName(TYACTokenKind AKind) {
    // The order of these names must follow the enum values exactly, because the kind is used
    // directly as the index.
    static constexpr std::array<const char*, TYACTerminal + 1> kNames = {
        "Any",   "BOF",    "EOF",     "Text",  "Unknown", "String",   "StringMultiLine",
        "Ident", "Number", "Integer", "Float", "BinData", "Terminal",
    };
    if (AKind <= TYACTerminal) {
        return kNames[AKind];
    }
    // A language terminal has no entry in kNames and is named by its number, for example
    // "Terminal#33".
    return "Terminal#" + std::to_string(static_cast<int>(AKind));
}

std::string TYACToken::Text() const {
    return AnsiToUtf8(FRawText);
}

std::string TYACToken::AsString() const {
    // Numbers are formatted from their parsed values, so the result can differ from the text as
    // written.
    if (FKind == TYACTokenInteger) {
        return std::to_string(FIntValue);
    }
    if (FKind == TYACTokenFloat) {
        char buf[64];
        // %g keeps six significant digits, so 0.1234567 is shown as "0.123457"; 64 bytes hold any
        // %g output.
        std::snprintf(buf, sizeof buf, "%g", FFloatValue);
        return buf;
    }
    return Text();
}

bool HexToBinData(const std::string& AText, std::vector<std::uint8_t>& AOut) {
    // The output is cleared on every path, so a failed conversion always leaves it empty.
    AOut.clear();
    if (AText.empty() || AText.size() % 2 != 0) {
        return false;
    }
    AOut.reserve(AText.size() / 2);
    for (std::size_t i = 0; i < AText.size(); i += 2) {
        const int hi = HexValue(AText[i]);
        const int lo = HexValue(AText[i + 1]);
        if (hi < 0 || lo < 0) {
            AOut.clear();
            return false;
        }
        // Example: "1b" gives hi 1 and lo 11, so the byte is 1*16+11 = 27.
        AOut.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

} // namespace yac
