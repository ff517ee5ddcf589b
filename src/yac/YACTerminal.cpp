/*
 * Builds a scanner's lookup table of keywords and symbols and answers two queries: the longest
 * terminal that starts at a position, and the terminal equal to a whole word. AddTerminal converts
 * each text from UTF-8 to the code page, upper-cases it when the table ignores case, and stages it
 * in FMapArr. BuildMap moves the staged items into 256 buckets keyed by their first byte, sorts
 * each bucket longest first and sets FBuilt. Lookups refuse to run before BuildMap, and
 * AddTerminal refuses to run after it.
 */
#include "yac/YACTerminal.h"

#include <utility>

#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"

namespace yac {

TYACTerminalList::TYACTerminalList(bool ACaseSensitive) : FCaseSensitive(ACaseSensitive) {}

void TYACTerminalList::AddTerminal(std::string_view AText, TYACTokenKind AKind) {
    // When any check fails the terminal is dropped and the call returns; nothing registered after
    // BuildMap ever reaches the buckets.
    if (!Expects(!AText.empty(), "TYACTerminalList: empty terminal text") ||
        !Expects(IsKindOf(AKind, TYACTerminal), "TYACTerminalList: a terminal kind derives from TYACTerminal") ||
        !Expects(!FBuilt, "TYACTerminalList: terminals are registered before the map is built")) {
        return;
    }
    std::string ansi = Utf8ToAnsi(AText);
    // Upper-casing at registration puts the stored text in the same bucket that BucketOf picks for
    // a scanned first character of either case.
    if (!FCaseSensitive) {
        ansi = AnsiUpperCase(ansi);
    }
    FMapArr.push_back({std::move(ansi), AKind});
}

void TYACTerminalList::BuildMap() {
    for (auto& item : FMapArr) {
        // AddTerminal rejects empty texts, so front() is valid; the index is the stored first
        // byte, already upper-cased for a case-insensitive table.
        FMap[static_cast<unsigned char>(item.FTokenText.front())].push_back(std::move(item));
    }
    FMapArr.clear();
    FMapArr.shrink_to_fit();
    for (auto& bucket : FMap) {
        // Stable insertion sort, longest text first.
        for (std::size_t i = 1; i < bucket.size(); ++i) {
            TItem item = std::move(bucket[i]);
            std::size_t j = i;
            // The strict < keeps terminals of equal length in registration order; for example '<'
            // then '<=' in bucket '<' ends as ['<=', '<'].
            while (j > 0 && bucket[j - 1].FTokenText.size() < item.FTokenText.size()) {
                bucket[j] = std::move(bucket[j - 1]);
                --j;
            }
            bucket[j] = std::move(item);
        }
    }
    FBuilt = true;
}

unsigned char TYACTerminalList::BucketOf(char AFirst) const {
    const auto ch = static_cast<unsigned char>(AFirst);
    // This must mirror how AddTerminal stored the first character, or lookups would search the
    // wrong bucket.
    return FCaseSensitive ? ch : AnsiUpperChar(ch);
}

bool TYACTerminalList::Matches(const TItem& AItem, std::string_view AText, std::size_t APos) const {
    const std::size_t len = AItem.FTokenText.size();
    // The size test keeps substr in range; a text that ends before the terminal's length cannot
    // match.
    if (APos > AText.size() || AText.size() - APos < len) {
        return false;
    }
    const std::string_view part = AText.substr(APos, len);
    // The scanned part is not upper-cased, so a case-insensitive table compares with AnsiSameText
    // instead of ==.
    return FCaseSensitive ? part == AItem.FTokenText : AnsiSameText(part, AItem.FTokenText);
}

std::optional<TYACTerminalList::TMatch> TYACTerminalList::MapSymbol(std::string_view AText, std::size_t APos) const {
    if (!Expects(FBuilt, "TYACTerminalList: BuildMap must run before lookups") || APos >= AText.size()) {
        return std::nullopt;
    }
    // Because each bucket is sorted longest first, the first match is the longest.
    for (const TItem& item : FMap[BucketOf(AText[APos])]) {
        if (Matches(item, AText, APos)) {
            return TMatch{item.FKind, item.FTokenText.size()};
        }
    }
    return std::nullopt;
}

std::optional<TYACTokenKind> TYACTerminalList::MapTokenText(std::string_view AWord) const {
    if (!Expects(FBuilt, "TYACTerminalList: BuildMap must run before lookups") || AWord.empty()) {
        return std::nullopt;
    }
    for (const TItem& item : FMap[BucketOf(AWord.front())]) {
        // Matches alone tests a prefix, so the length test stops the word "ENDX" from matching the
        // terminal "END".
        if (item.FTokenText.size() == AWord.size() && Matches(item, AWord, 0)) {
            return item.FKind;
        }
    }
    return std::nullopt;
}

} // namespace yac
