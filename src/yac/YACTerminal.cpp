#include "yac/YACTerminal.h"

#include <utility>

#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"

namespace yac {

TYACTerminalList::TYACTerminalList(bool caseSensitive) : FCaseSensitive(caseSensitive) {}

void TYACTerminalList::AddTerminal(std::string_view text, TYACTokenKind kind) {
    if (!Expects(!text.empty(), "TYACTerminalList: empty terminal text") ||
        !Expects(IsKindOf(kind, TYACTerminal), "TYACTerminalList: a terminal kind derives from TYACTerminal") ||
        !Expects(!FBuilt, "TYACTerminalList: terminals are registered before the map is built")) {
        return;
    }
    std::string ansi = Utf8ToAnsi(text);
    if (!FCaseSensitive) {
        ansi = AnsiUpperCase(ansi);
    }
    FMapArr.push_back({std::move(ansi), kind});
}

void TYACTerminalList::BuildMap() {
    for (auto& item : FMapArr) {
        FMap[static_cast<unsigned char>(item.TokenText.front())].push_back(std::move(item));
    }
    FMapArr.clear();
    FMapArr.shrink_to_fit();
    for (auto& bucket : FMap) {
        // Stable insertion sort, longest text first.
        for (std::size_t i = 1; i < bucket.size(); ++i) {
            TItem item = std::move(bucket[i]);
            std::size_t j = i;
            while (j > 0 && bucket[j - 1].TokenText.size() < item.TokenText.size()) {
                bucket[j] = std::move(bucket[j - 1]);
                --j;
            }
            bucket[j] = std::move(item);
        }
    }
    FBuilt = true;
}

unsigned char TYACTerminalList::BucketOf(char first) const {
    const auto ch = static_cast<unsigned char>(first);
    return FCaseSensitive ? ch : AnsiUpperChar(ch);
}

bool TYACTerminalList::Matches(const TItem& item, std::string_view text, std::size_t pos) const {
    const std::size_t len = item.TokenText.size();
    if (pos > text.size() || text.size() - pos < len) {
        return false;
    }
    const std::string_view part = text.substr(pos, len);
    return FCaseSensitive ? part == item.TokenText : AnsiSameText(part, item.TokenText);
}

std::optional<TYACTerminalList::TMatch> TYACTerminalList::MapSymbol(std::string_view text, std::size_t pos) const {
    if (!Expects(FBuilt, "TYACTerminalList: BuildMap must run before lookups") || pos >= text.size()) {
        return std::nullopt;
    }
    for (const TItem& item : FMap[BucketOf(text[pos])]) {
        if (Matches(item, text, pos)) {
            return TMatch{item.Kind, item.TokenText.size()};
        }
    }
    return std::nullopt;
}

std::optional<TYACTokenKind> TYACTerminalList::MapTokenText(std::string_view word) const {
    if (!Expects(FBuilt, "TYACTerminalList: BuildMap must run before lookups") || word.empty()) {
        return std::nullopt;
    }
    for (const TItem& item : FMap[BucketOf(word.front())]) {
        if (item.TokenText.size() == word.size() && Matches(item, word, 0)) {
            return item.Kind;
        }
    }
    return std::nullopt;
}

} // namespace yac
