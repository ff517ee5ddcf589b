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
void SetCurrentLang(std::uint8_t lang);

// The text for an explicit language index / for CurrentLang(). Never fails.
std::string LangStrFor(std::string_view text, std::uint8_t lang);
std::string LangStr(std::string_view text);

// "XX" 0, "PL" 1, "EN" 2 (case-sensitive); anything else 2.
std::uint8_t LangCodeIndex(std::string_view code);

// "[PL]" + pl + "[EN]" + en: how names typed in both languages are stored.
std::string MakeLangStr(std::string_view pl, std::string_view en);

// One of two literals by language: the Polish one for LangPL, otherwise the English one (captions and
// messages written as a pair of literals rather than one tagged string).
std::string Bilingual(std::string_view pl, std::string_view en, std::uint8_t lang = CurrentLang());

} // namespace yac
