#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yac/YACToken.h"

namespace yac {

// The terminal table of a scanner: keywords and symbols, each with its token kind. Terminals are kept
// in buckets by their first character, each bucket ordered longest first (registration order among
// equal lengths), so a lookup compares only the few terminals sharing a first character and the longest
// one that matches wins ('<=' before '<' whichever was registered first).
//
// Texts are 8-bit (Windows-1250) like the scanned text; a case-insensitive table stores them upper-cased
// and compares under the code page's case rules.
class TYACTerminalList {
public:
    struct TMatch {
        TYACTokenKind FKind = TYACTerminal;
        std::size_t FLength = 0; // characters matched
    };

    explicit TYACTerminalList(bool ACaseSensitive);

    bool CaseSensitive() const { return FCaseSensitive; }

    // Registers a terminal (non-empty text, a kind derived from TYACTerminal). Texts are given in
    // UTF-8 and stored in the code page. Register everything, then call BuildMap once.
    void AddTerminal(std::string_view AText, TYACTokenKind AKind);
    void AddPlainTerminal(std::string_view AText) { AddTerminal(AText, TYACTerminal); }
    void BuildMap();

    // The terminal whose text occurs in `text` at the 0-based offset `pos` (longest first), or none.
    std::optional<TMatch> MapSymbol(std::string_view AText, std::size_t APos) const;
    // The terminal whose text equals the whole (non-empty) `word`, or none.
    std::optional<TYACTokenKind> MapTokenText(std::string_view AWord) const;

private:
    struct TItem {
        std::string FTokenText;
        TYACTokenKind FKind = TYACTerminal;
    };

    bool Matches(const TItem& AItem, std::string_view AText, std::size_t APos) const;
    unsigned char BucketOf(char AFirst) const;

    bool FCaseSensitive;
    bool FBuilt = false;
    std::vector<TItem> FMapArr;                 // staging, emptied by BuildMap
    std::array<std::vector<TItem>, 256> FMap{}; // by first character
};

} // namespace yac
