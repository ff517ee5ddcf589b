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

std::string MapKey(std::string_view section, std::string_view key) {
    return LowerAsciiStr(section) + '\n' + LowerAsciiStr(key);
}

// Every backslash-n pair becomes CR LF.
std::string ExpandLineBreaks(const std::string& value) {
    std::string r;
    r.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
            r += "\r\n";
            ++i;
        } else {
            r.push_back(value[i]);
        }
    }
    return r;
}

bool EndsWithCRLF(const std::string& s) {
    return s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0;
}

std::string MissingKeyText(std::string_view section, std::string_view key) {
    std::string r = "[";
    r.append(section).append("].").append(key);
    return r;
}

// The parts joined with one space after each part that does not already end with CR LF.
std::string JoinParts(const std::vector<std::string>& parts) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        joined += parts[i];
        if (i + 1 < parts.size() && !EndsWithCRLF(parts[i])) {
            joined += ' ';
        }
    }
    return joined;
}

// key1 … keyN read with `read`, joined; N is bounded by kMaxParts (contract).
template <typename Read>
std::string ReadParts(std::string_view key, int linesNbr, const Read& read, const char* what) {
    if (!Expects(linesNbr <= kMaxParts, what)) {
        linesNbr = kMaxParts;
    }
    std::vector<std::string> parts;
    for (int n = 1; n <= linesNbr; ++n) {
        parts.push_back(read(std::string(key) + std::to_string(n)));
    }
    return JoinParts(parts);
}

} // namespace

TYACIniText::TYACIniText(std::string_view text) {
    std::string section;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = TrimStr(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            section = std::string(TrimStr(line.substr(1, line.size() - 2)));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        FValues.emplace(MapKey(section, TrimStr(line.substr(0, eq))), std::string(TrimStr(line.substr(eq + 1))));
    }
}

bool TYACIniText::HasKey(std::string_view section, std::string_view key) const {
    return FValues.count(MapKey(section, key)) != 0;
}

const std::string* TYACIniText::Value(std::string_view section, std::string_view key) const {
    const auto it = FValues.find(MapKey(section, key));
    return it == FValues.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string, std::string>> TYACIniText::Keys() const {
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& [k, v] : FValues) {
        const std::size_t nl = k.find('\n');
        keys.emplace_back(k.substr(0, nl), k.substr(nl + 1));
    }
    return keys;
}

TYACLangManager::TYACLangManager(const std::vector<std::pair<std::string, std::string_view>>& catalogues,
                                 std::string_view langID) {
    for (const auto& [id, text] : catalogues) {
        const std::string lower = LowerAsciiStr(id);
        if (lower.empty() || FCatalogues.count(lower) != 0) {
            continue;
        }
        FCatalogues.emplace(lower, TYACIniText(text));
        FAvailableLangs.push_back(lower);
    }
    std::sort(FAvailableLangs.begin(), FAvailableLangs.end());
    FLangID = FindClosestAvailable(langID);
}

void TYACLangManager::SetLangID(std::string_view value) {
    const std::string lower = LowerAsciiStr(value);
    if (lower != FLangID) {
        FPrevLangID = FLangID;
        FLangID = FindClosestAvailable(lower);
    }
}

std::string TYACLangManager::ExtractLangStr(std::string_view value, std::string_view langID, bool prevLang) const {
    const std::string target = prevLang ? FPrevLangID : LowerAsciiStr(langID);
    std::string result;
    result.reserve(value.size());
    std::string section;
    std::size_t i = 0;
    while (i < value.size()) {
        if (value[i] == '<') {
            const std::size_t close = value.find('>', i + 1);
            if (close != std::string_view::npos) {
                const std::string id = LowerAsciiStr(value.substr(i + 1, close - i - 1));
                if (std::binary_search(FAvailableLangs.begin(), FAvailableLangs.end(), id)) {
                    section = id;
                    i = close + 1;
                    continue;
                }
            }
            if (value.substr(i, 3) == "<*>") {
                section.clear();
                i += 3;
                continue;
            }
        }
        if (section.empty() || section == target) {
            result.push_back(value[i]);
        }
        ++i;
    }
    return result;
}

std::string TYACLangManager::ExtractStr(std::string_view value, bool prevLang) const {
    return ExtractLangStr(value, FLangID, prevLang);
}

std::string TYACLangManager::FindClosestAvailable(std::string_view langID) const {
    if (FAvailableLangs.empty()) {
        return {};
    }
    const std::string lower = LowerAsciiStr(langID);
    const auto available = [this](const std::string& id) {
        return std::binary_search(FAvailableLangs.begin(), FAvailableLangs.end(), id);
    };
    if (available(lower)) {
        return lower;
    }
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

const TYACIniText* TYACLangManager::Catalogue(std::string_view langID) const {
    const auto it = FCatalogues.find(LowerAsciiStr(langID));
    return it == FCatalogues.end() ? nullptr : &it->second;
}

const TYACIniText* TYACLangManager::CurrentCatalogue(bool prevLang) const {
    return Catalogue(prevLang ? FPrevLangID : FLangID);
}

std::string TYACLangManager::GetStr(std::string_view section, std::string_view key, int linesNbr, bool prevLang) const {
    if (section.empty()) {
        return ExtractStr(key, prevLang);
    }
    const TYACIniText* cat = CurrentCatalogue(prevLang);
    const auto read = [&](const std::string& k) -> std::string {
        const std::string* v = cat != nullptr ? cat->Value(section, k) : nullptr;
        if (v == nullptr) {
            const std::string missing = MissingKeyText(section, k);
            ContractViolation(missing.c_str());
            return missing;
        }
        return ExpandLineBreaks(*v);
    };
    if (linesNbr <= 1) {
        return read(std::string(key));
    }
    return ReadParts(key, linesNbr, read, "TYACLangManager::GetStr: too many parts");
}

std::string TYACLangManager::GetStrMulti(std::string_view section, std::string_view key, bool prevLang) const {
    const TYACIniText* cat = CurrentCatalogue(prevLang);
    if (section.empty() || (cat != nullptr && cat->HasKey(section, key))) {
        return GetStr(section, key, 1, prevLang);
    }
    const std::string first = std::string(key) + "1";
    if (cat == nullptr || !cat->HasKey(section, first)) {
        const std::string missing = MissingKeyText(section, first);
        ContractViolation(missing.c_str());
        return missing;
    }
    std::vector<std::string> parts;
    for (int n = 1; n <= kMaxParts; ++n) {
        const std::string* v = cat->Value(section, std::string(key) + std::to_string(n));
        if (v == nullptr) {
            break;
        }
        parts.push_back(ExpandLineBreaks(*v));
    }
    return JoinParts(parts);
}

std::string TYACLangManager::GetStrDef(std::string_view section, std::string_view key, std::string_view ADef,
                                       int linesNbr, bool prevLang) const {
    const TYACIniText* cat = CurrentCatalogue(prevLang);
    const auto read = [&](const std::string& k) -> std::string {
        const std::string* v = cat != nullptr ? cat->Value(section, k) : nullptr;
        return v == nullptr ? std::string(ADef) : ExpandLineBreaks(*v);
    };
    if (linesNbr <= 1) {
        return read(std::string(key));
    }
    return ReadParts(key, linesNbr, read, "TYACLangManager::GetStrDef: too many parts");
}

bool TYACLangManager::CheckStr(std::string_view section, std::string_view key) const {
    const TYACIniText* cat = CurrentCatalogue(false);
    return cat != nullptr && cat->HasKey(section, key);
}

std::string TYACLangManager::GetStrFor(std::string_view langID, std::string_view section, std::string_view key) const {
    const TYACIniText* cat = Catalogue(langID);
    const std::string* v = cat != nullptr ? cat->Value(section, key) : nullptr;
    if (v == nullptr) {
        const std::string missing = MissingKeyText(section, key);
        ContractViolation(missing.c_str());
        return missing;
    }
    return ExpandLineBreaks(*v);
}

const char* LibLangIDFor(int lang) {
    return lang == LangPL ? "pl" : "en";
}

TYACLangManager& LibLangManager() {
    static TYACLangManager manager(LibCatalogues(), "en");
    const char* wanted = LibLangIDFor(CurrentLang());
    if (manager.LangID() != wanted) {
        manager.SetLangID(wanted);
    }
    return manager;
}

std::string LibStrBilingual(std::string_view section, std::string_view key) {
    const TYACLangManager& m = LibLangManager();
    return "[PL]" + m.GetStrFor("pl", section, key) + "[EN]" + m.GetStrFor("en", section, key);
}

} // namespace yac
