/*
 * Loads language catalogues written as INI text and looks up message texts in them. TYACIniText
 * parses its text once into a map keyed by the lower-cased "section\nkey". TYACLangManager owns
 * one such catalogue per language id and keeps a sorted id list for binary search. It also tracks
 * a current and a previous language, and each lookup can choose either. Lookups turn backslash-n
 * into CR LF and can join the numbered parts key1 … keyN; a missing key reports a contract
 * violation and returns a "[section].key" placeholder. LibLangManager holds one process-wide
 * manager and brings its language in line with CurrentLang() on each call.
 */
#include "yac/YACLang.h"

#include <algorithm>

#include "yac/YACCatalogues.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"
#include "yac/YACStrings.h"

namespace yac {
namespace {

// Catalogue values are read in at most this many parts.
constexpr int kMaxParts = 1000;

// Parsing splits lines at newlines, so no parsed section or key can hold the separator, and Keys()
// can split the map key back unambiguously.
std::string MapKey(std::string_view ASection, std::string_view AKey) {
    return LowerAsciiStr(ASection) + '\n' + LowerAsciiStr(AKey);
}

// Every backslash-n pair becomes CR LF.
std::string ExpandLineBreaks(const std::string& AValue) {
    std::string r;
    r.reserve(AValue.size());
    // Example: "a\\nb" (a backslash, then n) becomes "a\r\nb"; a backslash at the very end, or
    // before any other character, is kept.
    for (std::size_t i = 0; i < AValue.size(); ++i) {
        if (AValue[i] == '\\' && i + 1 < AValue.size() && AValue[i + 1] == 'n') {
            r += "\r\n";
            ++i;
        } else {
            r.push_back(AValue[i]);
        }
    }
    return r;
}

bool EndsWithCRLF(const std::string& AS) {
    return AS.size() >= 2 && AS.compare(AS.size() - 2, 2, "\r\n") == 0;
}

std::string MissingKeyText(std::string_view ASection, std::string_view AKey) {
    std::string r = "[";
    r.append(ASection).append("].").append(AKey);
    return r;
}

// The parts joined with one space after each part that does not already end with CR LF.
std::string JoinParts(const std::vector<std::string>& AParts) {
    std::string joined;
    // Example: {"a", "b\r\n", "c"} gives "a b\r\nc": a blank goes after "a", none after the part
    // ending in CR LF and none after the last part.
    for (std::size_t i = 0; i < AParts.size(); ++i) {
        joined += AParts[i];
        if (i + 1 < AParts.size() && !EndsWithCRLF(AParts[i])) {
            joined += ' ';
        }
    }
    return joined;
}

// key1 … keyN read with `read`, joined; N is bounded by kMaxParts (contract).
template <typename Read>
std::string ReadParts(std::string_view AKey, int ALinesNbr, const Read& ARead, const char* AWhat) {
    // When the check fails, the count is clamped so that at most kMaxParts keys are read.
    if (!Expects(ALinesNbr <= kMaxParts, AWhat)) {
        ALinesNbr = kMaxParts;
    }
    std::vector<std::string> parts;
    // Each part is read through ARead, so a missing part gets whatever the caller's reader returns
    // (a placeholder or a default) and the join still goes on.
    for (int n = 1; n <= ALinesNbr; ++n) {
        parts.push_back(ARead(std::string(AKey) + std::to_string(n)));
    }
    return JoinParts(parts);
}

} // namespace

TYACIniText::TYACIniText(std::string_view AText) {
    std::string section;
    std::size_t start = 0;
    // The <= lets a last line without a trailing newline be parsed; when the text ends in a
    // newline, the final pass sees an empty line and skips it.
    while (start <= AText.size()) {
        std::size_t end = AText.find('\n', start);
        if (end == std::string_view::npos) {
            end = AText.size();
        }
        const std::string_view line = TrimStr(AText.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        // A bracketed line switches the section for the keys that follow it; keys before any
        // section line go under the empty section.
        if (line.front() == '[' && line.back() == ']') {
            section = std::string(TrimStr(line.substr(1, line.size() - 2)));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        // emplace never overwrites, so when a section and key repeat, the first value in the text
        // wins; only the first '=' splits, so a value may itself contain '='.
        FValues.emplace(MapKey(section, TrimStr(line.substr(0, eq))), std::string(TrimStr(line.substr(eq + 1))));
    }
}

bool TYACIniText::HasKey(std::string_view ASection, std::string_view AKey) const {
    return FValues.count(MapKey(ASection, AKey)) != 0;
}

const std::string* TYACIniText::Value(std::string_view ASection, std::string_view AKey) const {
    const auto it = FValues.find(MapKey(ASection, AKey));
    return it == FValues.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string, std::string>> TYACIniText::Keys() const {
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& [k, v] : FValues) {
        const std::size_t nl = k.find('\n');
        // Every map key holds the separator, because MapKey always inserts it.
        keys.emplace_back(k.substr(0, nl), k.substr(nl + 1));
    }
    return keys;
}

TYACLangManager::TYACLangManager(const std::vector<std::pair<std::string, std::string_view>>& ACatalogues,
                                 std::string_view ALangID) {
    for (const auto& [id, text] : ACatalogues) {
        const std::string lower = LowerAsciiStr(id);
        // Empty ids are dropped, and because ids are compared lower-cased, "EN" after "en" counts
        // as a duplicate and is ignored.
        if (lower.empty() || FCatalogues.count(lower) != 0) {
            continue;
        }
        FCatalogues.emplace(lower, TYACIniText(text));
        FAvailableLangs.push_back(lower);
    }
    // The binary searches in ExtractLangStr and FindClosestAvailable need this sorted order, and
    // it also decides which id front() returns as the fallback.
    std::sort(FAvailableLangs.begin(), FAvailableLangs.end());
    FLangID = FindClosestAvailable(ALangID);
}

void TYACLangManager::SetLangID(std::string_view AValue) {
    const std::string lower = LowerAsciiStr(AValue);
    // Setting the current id again leaves the previous language untouched; otherwise the old
    // current id becomes the previous one, even when the request falls back to a different id.
    if (lower != FLangID) {
        FPrevLangID = FLangID;
        FLangID = FindClosestAvailable(lower);
    }
}

std::string TYACLangManager::ExtractLangStr(std::string_view AValue, std::string_view ALangID, bool APrevLang) const {
    // With APrevLang the ALangID argument is ignored and the previous language is the target.
    const std::string target = APrevLang ? FPrevLangID : LowerAsciiStr(ALangID);
    std::string result;
    result.reserve(AValue.size());
    std::string section;
    std::size_t i = 0;
    // Example with target "en": "<pl>Tak<en>Yes<*>!" switches to pl and drops "Tak", switches to
    // en and keeps "Yes", then "<*>" returns to the common section, so the result is "Yes!".
    while (i < AValue.size()) {
        if (AValue[i] == '<') {
            const std::size_t close = AValue.find('>', i + 1);
            if (close != std::string_view::npos) {
                const std::string id = LowerAsciiStr(AValue.substr(i + 1, close - i - 1));
                // Only ids of loaded catalogues count as tags; an unknown "<b>" is copied as
                // ordinary text.
                if (std::binary_search(FAvailableLangs.begin(), FAvailableLangs.end(), id)) {
                    section = id;
                    i = close + 1;
                    continue;
                }
            }
            if (AValue.substr(i, 3) == "<*>") {
                section.clear();
                i += 3;
                continue;
            }
        }
        // Text in the common section or in the target's section is kept; text in any other
        // language's section is dropped.
        if (section.empty() || section == target) {
            result.push_back(AValue[i]);
        }
        ++i;
    }
    return result;
}

std::string TYACLangManager::ExtractStr(std::string_view AValue, bool APrevLang) const {
    return ExtractLangStr(AValue, FLangID, APrevLang);
}

std::string TYACLangManager::FindClosestAvailable(std::string_view ALangID) const {
    if (FAvailableLangs.empty()) {
        return {};
    }
    const std::string lower = LowerAsciiStr(ALangID);
    const auto available = [this](const std::string& AId) {
        return std::binary_search(FAvailableLangs.begin(), FAvailableLangs.end(), AId);
    };
    if (available(lower)) {
        return lower;
    }
    // Example with "en" and "pl" loaded: "enx" does not match, but its shorter form "en" does; "p"
    // shortens to "", which every id begins with, so the first id "en" is returned.
    const std::string shorter = lower.empty() ? lower : lower.substr(0, lower.size() - 1);
    if (available(shorter)) {
        return shorter;
    }
    for (const std::string& id : FAvailableLangs) {
        if (id.compare(0, shorter.size(), shorter) == 0) {
            return id;
        }
    }
    return FAvailableLangs.front();
}

const TYACIniText* TYACLangManager::Catalogue(std::string_view ALangID) const {
    const auto it = FCatalogues.find(LowerAsciiStr(ALangID));
    return it == FCatalogues.end() ? nullptr : &it->second;
}

const TYACIniText* TYACLangManager::CurrentCatalogue(bool APrevLang) const {
    return Catalogue(APrevLang ? FPrevLangID : FLangID);
}

std::string TYACLangManager::GetStr(std::string_view ASection, std::string_view AKey, int ALinesNbr,
                                    bool APrevLang) const {
    // An empty section means AKey is itself markup text, not a catalogue key.
    if (ASection.empty()) {
        return ExtractStr(AKey, APrevLang);
    }
    const TYACIniText* cat = CurrentCatalogue(APrevLang);
    // A missing catalogue (no languages loaded) is handled like a missing key.
    const auto read = [&](const std::string& AK) -> std::string {
        const std::string* v = cat != nullptr ? cat->Value(ASection, AK) : nullptr;
        if (v == nullptr) {
            const std::string missing = MissingKeyText(ASection, AK);
            ContractViolation(missing.c_str());
            return missing;
        }
        return ExpandLineBreaks(*v);
    };
    if (ALinesNbr <= 1) {
        return read(std::string(AKey));
    }
    return ReadParts(AKey, ALinesNbr, read, "TYACLangManager::GetStr: too many parts");
}

std::string TYACLangManager::GetStrMulti(std::string_view ASection, std::string_view AKey, bool APrevLang) const {
    const TYACIniText* cat = CurrentCatalogue(APrevLang);
    // A plain key takes precedence over numbered parts, and an empty section goes straight to
    // markup resolution.
    if (ASection.empty() || (cat != nullptr && cat->HasKey(ASection, AKey))) {
        return GetStr(ASection, AKey, 1, APrevLang);
    }
    const std::string first = std::string(AKey) + "1";
    // The plain key is already known to be absent, so the placeholder names key1.
    if (cat == nullptr || !cat->HasKey(ASection, first)) {
        const std::string missing = MissingKeyText(ASection, first);
        ContractViolation(missing.c_str());
        return missing;
    }
    std::vector<std::string> parts;
    // Parts are read until the first gap, so key1, key2 and key4 yield only the first two, and at
    // most kMaxParts parts are read.
    for (int n = 1; n <= kMaxParts; ++n) {
        const std::string* v = cat->Value(ASection, std::string(AKey) + std::to_string(n));
        if (v == nullptr) {
            break;
        }
        parts.push_back(ExpandLineBreaks(*v));
    }
    return JoinParts(parts);
}

std::string TYACLangManager::GetStrDef(std::string_view ASection, std::string_view AKey, std::string_view ADef,
                                       int ALinesNbr, bool APrevLang) const {
    const TYACIniText* cat = CurrentCatalogue(APrevLang);
    const auto read = [&](const std::string& AK) -> std::string {
        const std::string* v = cat != nullptr ? cat->Value(ASection, AK) : nullptr;
        // In a multi-part read each missing part becomes ADef on its own and is joined with the
        // parts that were found.
        return v == nullptr ? std::string(ADef) : ExpandLineBreaks(*v);
    };
    if (ALinesNbr <= 1) {
        return read(std::string(AKey));
    }
    return ReadParts(AKey, ALinesNbr, read, "TYACLangManager::GetStrDef: too many parts");
}

bool TYACLangManager::CheckStr(std::string_view ASection, std::string_view AKey) const {
    const TYACIniText* cat = CurrentCatalogue(false);
    return cat != nullptr && cat->HasKey(ASection, AKey);
}

std::string TYACLangManager::GetStrFor(std::string_view ALangID, std::string_view ASection,
                                       std::string_view AKey) const {
    const TYACIniText* cat = Catalogue(ALangID);
    const std::string* v = cat != nullptr ? cat->Value(ASection, AKey) : nullptr;
    if (v == nullptr) {
        const std::string missing = MissingKeyText(ASection, AKey);
        ContractViolation(missing.c_str());
        return missing;
    }
    return ExpandLineBreaks(*v);
}

const char* LibLangIDFor(int ALang) {
    return ALang == LangPL ? "pl" : "en";
}

TYACLangManager& LibLangManager() {
    // Built once, on the first call, starting in "en"; later calls switch language only when
    // CurrentLang() maps to a different id.
    static TYACLangManager manager(LibCatalogues(), "en");
    const char* wanted = LibLangIDFor(CurrentLang());
    if (manager.LangID() != wanted) {
        manager.SetLangID(wanted);
    }
    return manager;
}

std::string LibStrBilingual(std::string_view ASection, std::string_view AKey) {
    const TYACLangManager& m = LibLangManager();
    // Both lookups name their language explicitly, so the result does not depend on the current
    // language.
    return "[PL]" + m.GetStrFor("pl", ASection, AKey) + "[EN]" + m.GetStrFor("en", ASection, AKey);
}

} // namespace yac
