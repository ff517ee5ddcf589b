/*
 * Holds the process-wide language index and resolves bilingual texts tagged [PL], [EN] and [XX].
 * LangStrFor scans the text once, switching section at each tag and keeping the characters of the
 * common section and of the requested language. LangStr applies it with CurrentLang(), and the
 * noun helpers pick a grammatical form from a count.
 */
#include "yac/YACLangStr.h"

#include <atomic>
#include <string>

namespace yac {
namespace {
// Relaxed atomic operations keep concurrent reads and writes of the index race-free without
// ordering any other memory.
std::atomic<std::uint8_t> gCurrentLang{LangEN};
// Positions match LangAll, LangPL and LangEN, so a matched tag's index becomes the section
// directly.
constexpr std::string_view kTags[] = {"[XX]", "[PL]", "[EN]"};
} // namespace

std::uint8_t CurrentLang() {
    return gCurrentLang.load(std::memory_order_relaxed);
}

void SetCurrentLang(std::uint8_t ALang) {
    gCurrentLang.store(ALang, std::memory_order_relaxed);
}

std::string LangStrFor(std::string_view AText, std::uint8_t ALang) {
    std::string result;
    result.reserve(AText.size());
    std::uint8_t section = LangAll;
    std::size_t i = 0;
    while (i < AText.size()) {
        if (AText[i] == '[' && i + 4 <= AText.size()) {
            const std::string_view candidate = AText.substr(i, 4);
            bool matched = false;
            for (std::uint8_t t = 0; t < 3; ++t) {
                if (candidate == kTags[t]) {
                    section = t;
                    matched = true;
                    break;
                }
            }
            if (matched) {
                i += 4;
                continue;
            }
        }
        // Example for LangEN: "x[PL]a[XX]b" keeps "x" (before any tag), drops "a" and keeps "b"
        // after [XX], giving "xb"; an unknown "[DE]" is copied as text.
        if (section == LangAll || section == ALang) {
            result.push_back(AText[i]);
        }
        ++i;
    }
    return result;
}

std::string LangStr(std::string_view AText) {
    return LangStrFor(AText, CurrentLang());
}

std::uint8_t LangCodeIndex(std::string_view ACode) {
    if (ACode == "XX") {
        return LangAll;
    }
    if (ACode == "PL") {
        return LangPL;
    }
    return LangEN;
}

std::string MakeLangStr(std::string_view APl, std::string_view AEn) {
    std::string s = "[PL]";
    s.append(APl).append("[EN]").append(AEn);
    return s;
}

std::string_view NounForm(long long ACount, const TYACNounForms& ANoun, std::uint8_t ALang) {
    if (ACount == 1 || ACount == -1) {
        return ANoun.FOne;
    }
    if (ALang != LangPL) {
        return ANoun.FMany;
    }
    // The last two digits (a remainder, so the smallest value needs no negation).
    const long long lastTwo = ACount < 0 ? -(ACount % 100) : ACount % 100;
    const long long last = lastTwo % 10;
    // Example: -22 % 100 is -22, negated to 22; the last digit is 2 and 22 is not 12 … 14, so FFew
    // is returned, whereas 112 gives 12 and so FMany.
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) {
        return ANoun.FFew;
    }
    return ANoun.FMany;
}

std::string CountedNoun(long long ACount, const TYACNounForms& APolish, const TYACNounForms& AEnglish) {
    const std::string number = std::to_string(ACount);
    std::string s = "[PL]" + number + ' ';
    s.append(NounForm(ACount, APolish, LangPL)).append("[EN]").append(number).append(" ");
    s.append(NounForm(ACount, AEnglish, LangEN));
    return s;
}

std::string Bilingual(std::string_view APl, std::string_view AEn, std::uint8_t ALang) {
    return std::string(ALang == LangPL ? APl : AEn);
}

} // namespace yac
