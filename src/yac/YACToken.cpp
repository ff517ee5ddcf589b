#include "yac/YACToken.h"

#include <array>
#include <cstdio>

#include "yac/YACCodePage.h"
#include "yac/YACStrings.h"

namespace yac {

namespace {

constexpr std::uint32_t Bit(TYACTokenKind k) {
    return std::uint32_t{1} << k;
}

// For every built-in kind: the set of kinds it is or derives from.
constexpr std::array<std::uint32_t, TYACTerminal + 1> Ancestry = [] {
    std::array<TYACTokenKind, TYACTerminal + 1> parent{};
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
        while (kind != TYACTokenAny) {
            kind = parent[kind];
            bits |= Bit(kind);
        }
        result[k] = bits;
    }
    return result;
}();

} // namespace

bool IsKindOf(TYACTokenKind kind, TYACTokenKind base) {
    if (kind == base) {
        return true;
    }
    if (base >= TYACTerminalFirst) {
        return false; // language terminals have no descendants
    }
    if (base > TYACTerminal) {
        return false; // unused gap between the built-in kinds and the language terminals
    }
    const TYACTokenKind effective = kind >= TYACTerminalFirst ? TYACTerminal : kind;
    if (effective > TYACTerminal) {
        return false;
    }
    return (Ancestry[effective] & Bit(base)) != 0;
}

std::string TokenKindName(TYACTokenKind kind) {
    static constexpr std::array<const char*, TYACTerminal + 1> names = {
        "Any",   "BOF",    "EOF",     "Text",  "Unknown", "String",   "StringMultiLine",
        "Ident", "Number", "Integer", "Float", "BinData", "Terminal",
    };
    if (kind <= TYACTerminal) {
        return names[kind];
    }
    return "Terminal#" + std::to_string(static_cast<int>(kind));
}

std::string TYACToken::Text() const {
    return AnsiToUtf8(RawText);
}

std::string TYACToken::AsString() const {
    if (Kind == TYACTokenInteger) {
        return std::to_string(IntValue);
    }
    if (Kind == TYACTokenFloat) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", FloatValue);
        return buf;
    }
    return Text();
}

bool HexToBinData(const std::string& text, std::vector<std::uint8_t>& out) {
    out.clear();
    if (text.empty() || text.size() % 2 != 0) {
        return false;
    }
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexValue(text[i]);
        const int lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0) {
            out.clear();
            return false;
        }
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

} // namespace yac
