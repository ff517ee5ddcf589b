#include "yac/YACLangStr.h"

#include <atomic>
#include <string>

namespace yac {
namespace {
std::atomic<std::uint8_t> gCurrentLang{LangEN};
constexpr std::string_view kTags[] = {"[XX]", "[PL]", "[EN]"};
} // namespace

std::uint8_t CurrentLang() {
    return gCurrentLang.load(std::memory_order_relaxed);
}

void SetCurrentLang(std::uint8_t lang) {
    gCurrentLang.store(lang, std::memory_order_relaxed);
}

std::string LangStrFor(std::string_view text, std::uint8_t lang) {
    std::string result;
    result.reserve(text.size());
    std::uint8_t section = LangAll;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '[' && i + 4 <= text.size()) {
            const std::string_view candidate = text.substr(i, 4);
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
        if (section == LangAll || section == lang) {
            result.push_back(text[i]);
        }
        ++i;
    }
    return result;
}

std::string LangStr(std::string_view text) {
    return LangStrFor(text, CurrentLang());
}

std::uint8_t LangCodeIndex(std::string_view code) {
    if (code == "XX") {
        return LangAll;
    }
    if (code == "PL") {
        return LangPL;
    }
    return LangEN;
}

std::string MakeLangStr(std::string_view pl, std::string_view en) {
    std::string s = "[PL]";
    s.append(pl).append("[EN]").append(en);
    return s;
}

std::string_view NounForm(long long ACount, const TYACNounForms& ANoun, std::uint8_t ALang) {
    if (ACount == 1 || ACount == -1) {
        return ANoun.One;
    }
    if (ALang != LangPL) {
        return ANoun.Many;
    }
    // The last two digits (a remainder, so the smallest value needs no negation).
    const long long lastTwo = ACount < 0 ? -(ACount % 100) : ACount % 100;
    const long long last = lastTwo % 10;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) {
        return ANoun.Few;
    }
    return ANoun.Many;
}

std::string CountedNoun(long long ACount, const TYACNounForms& APolish, const TYACNounForms& AEnglish) {
    const std::string number = std::to_string(ACount);
    std::string s = "[PL]" + number + ' ';
    s.append(NounForm(ACount, APolish, LangPL)).append("[EN]").append(number).append(" ");
    s.append(NounForm(ACount, AEnglish, LangEN));
    return s;
}

std::string Bilingual(std::string_view pl, std::string_view en, std::uint8_t lang) {
    return std::string(lang == LangPL ? pl : en);
}

} // namespace yac
