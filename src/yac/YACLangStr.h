#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Tagged bilingual strings: "[PL]Waga[EN]Weight". Text before the first tag and after "[XX]" belongs
// to every language.
namespace yac {

enum : std::uint8_t { LangAll = 0, LangPL = 1, LangEN = 2 };

// The process-wide language: 1 Polish, 2 English (the start value), 0 only the common texts.
std::uint8_t CurrentLang();
void SetCurrentLang(std::uint8_t ALang);

// The text for an explicit language index / for CurrentLang(). Never fails.
std::string LangStrFor(std::string_view AText, std::uint8_t ALang);
std::string LangStr(std::string_view AText);

// "XX" 0, "PL" 1, "EN" 2 (case-sensitive); anything else 2.
std::uint8_t LangCodeIndex(std::string_view ACode);

// "[PL]" + pl + "[EN]" + en: how names typed in both languages are stored.
std::string MakeLangStr(std::string_view APl, std::string_view AEn);

// One of two literals by language: the Polish one for LangPL, otherwise the English one (captions and
// messages written as a pair of literals rather than one tagged string).
std::string Bilingual(std::string_view APl, std::string_view AEn, std::uint8_t ALang = CurrentLang());

// A noun's forms after a number. Polish has three: AOne after 1 ("1 projekt"), AFew after a number
// ending in 2, 3 or 4 but not in 12, 13 or 14 ("2 projekty", "23 projekty"), AMany after every other
// number ("0 projektów", "5 projektów", "12 projektów"). English has two: AOne after 1, AMany otherwise
// (AFew is then the same as AMany).
struct TYACNounForms {
    std::string_view FOne;
    std::string_view FFew;
    std::string_view FMany;
};

// Nouns more than one message counts.
inline constexpr TYACNounForms kCharactersPL{"znak", "znaki", "znaków"};
inline constexpr TYACNounForms kCharactersEN{"character", "characters", "characters"};

// The form of ANoun that follows ACount in ALang's grammar (a negative count as its absolute value).
std::string_view NounForm(long long ACount, const TYACNounForms& ANoun, std::uint8_t ALang);

// The count, a blank and the noun in its form, in both languages as a tagged text:
// CountedNoun(3, {"projekt", "projekty", "projektów"}, {"project", "projects", "projects"}) gives
// "[PL]3 projekty[EN]3 projects".
std::string CountedNoun(long long ACount, const TYACNounForms& APolish, const TYACNounForms& AEnglish);

} // namespace yac
