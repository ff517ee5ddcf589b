#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace yac {

// One language catalogue: INI text ("[Section]" lines and "Key=Value" lines; ';' and '#' begin comment
// lines). Sections and keys are matched case-insensitively; values are trimmed of surrounding blanks.
class TYACIniText {
public:
    TYACIniText() = default;
    explicit TYACIniText(std::string_view AText);

    bool HasKey(std::string_view ASection, std::string_view AKey) const;
    // The value, or nullptr when the key is absent.
    const std::string* Value(std::string_view ASection, std::string_view AKey) const;
    // Every (section, key) pair in the text, lower-cased, in sorted order.
    std::vector<std::pair<std::string, std::string>> Keys() const;

private:
    std::map<std::string, std::string> FValues; // "section\nkey" (lower case) -> value
};

// The library language manager: word catalogues per language id (lower case, e.g. "pl", "en"), one
// current language and the one before the last change. The texts of library messages (sections
// "YACStreams", "YACMsgKind", "YACMsgList", "YACScanner", "YDSScanner") come from it.
class TYACLangManager {
public:
    // `catalogues`: language id and its INI text. Ids are lower-cased; a later duplicate is ignored.
    // The language starts as the closest available to `langID`.
    explicit TYACLangManager(const std::vector<std::pair<std::string, std::string_view>>& ACatalogues,
                             std::string_view ALangID = "en");

    const std::vector<std::string>& AvailableLangs() const { return FAvailableLangs; }
    const std::string& LangID() const { return FLangID; }
    const std::string& PrevLangID() const { return FPrevLangID; }

    // Lower-cases the id; when it differs from the current one, the current becomes the previous one and
    // the closest available language becomes current.
    void SetLangID(std::string_view AValue);

    // Resolves the library markup "<pl>Tak<en>Yes<*>!" for a language id (`prevLang`: for PrevLangID()).
    std::string ExtractLangStr(std::string_view AValue, std::string_view ALangID, bool APrevLang = false) const;
    // ExtractLangStr with the current language.
    std::string ExtractStr(std::string_view AValue, bool APrevLang = false) const;

    // The lower-cased id when available; else the id without its last character; else the first
    // available id beginning with that; else the first available id; "" when none is available.
    std::string FindClosestAvailable(std::string_view ALangID) const;

    // The words under section and key (every backslash-n becomes CR LF). An empty section resolves the
    // key itself as library markup. `linesNbr` > 1 reads and joins the parts key1 … keyN (see GetStrDef).
    // A missing key is a contract violation; the result is then "[<section>].<key>".
    std::string GetStr(std::string_view ASection, std::string_view AKey, int ALinesNbr = 1,
                       bool APrevLang = false) const;
    // The words under key, or, when key is absent, the parts key1, key2, … as long as they exist.
    std::string GetStrMulti(std::string_view ASection, std::string_view AKey, bool APrevLang = false) const;
    // As GetStr, with `def` for an absent key instead of a contract violation. Parts are joined with one
    // space after each part that does not already end with CR LF.
    std::string GetStrDef(std::string_view ASection, std::string_view AKey, std::string_view ADef, int ALinesNbr = 1,
                          bool APrevLang = false) const;
    // Whether the current catalogue has the key.
    bool CheckStr(std::string_view ASection, std::string_view AKey) const;

    // GetStr for an explicit language id (not changing the current one): used to build texts in both
    // languages. A missing catalogue or key gives "[<section>].<key>" (contract violation).
    std::string GetStrFor(std::string_view ALangID, std::string_view ASection, std::string_view AKey) const;

    // The catalogue of a language id, or nullptr.
    const TYACIniText* Catalogue(std::string_view ALangID) const;

private:
    const TYACIniText* CurrentCatalogue(bool APrevLang) const;

    std::vector<std::string> FAvailableLangs; // sorted, unique
    std::string FLangID;
    std::string FPrevLangID;
    std::map<std::string, TYACIniText, std::less<>> FCatalogues;
};

// The library language id for a yac::CurrentLang() value: 1 -> "pl", anything else -> "en".
const char* LibLangIDFor(int ALang);

// The one process-wide manager, holding the compiled-in Polish and English catalogues. Each call makes
// its language follow yac::CurrentLang() (use it from the user-interface thread).
TYACLangManager& LibLangManager();

// "[PL]" + Polish words + "[EN]" + English words of a library catalogue key: the form exceptions carry.
std::string LibStrBilingual(std::string_view ASection, std::string_view AKey);

} // namespace yac
