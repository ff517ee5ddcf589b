#include "yac/YACLangStr.h"

#include <gtest/gtest.h>

#include "yac/YACClasses.h"

namespace {

struct LangCase {
    const char* text;
    const char* polish;
    const char* english;
};

TEST(LangStr, ResolvesTaggedTextForEachLanguage) {
    const LangCase cases[] = {
        {"[PL]Waga[EN]Weight", "Waga", "Weight"},
        {"[PL]Kw. [EN]Q", "Kw. ", "Q"},
        {"[PL] (aktywny scenariusz)[EN] (active scenario)", " (aktywny scenariusz)", " (active scenario)"},
        {"Total [PL]razem[EN]sum", "Total razem", "Total sum"},
        {"A[XX]B[PL]C[EN]D", "ABC", "ABD"},
        {"x[y]z", "x[y]z", "x[y]z"},
        {"[pl]a", "[pl]a", "[pl]a"},
        {"[PL]tylko", "tylko", ""},
        {"[PL", "[PL", "[PL"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(yac::LangStrFor(c.text, yac::LangPL), c.polish) << c.text;
        EXPECT_EQ(yac::LangStrFor(c.text, yac::LangEN), c.english) << c.text;
    }
}

TEST(LangStr, LangCodeIndexMapsUnknownCodesToEnglish) {
    EXPECT_EQ(yac::LangCodeIndex("PL"), 1);
    EXPECT_EQ(yac::LangCodeIndex("EN"), 2);
    EXPECT_EQ(yac::LangCodeIndex("XX"), 0);
    EXPECT_EQ(yac::LangCodeIndex("DE"), 2);
    EXPECT_EQ(yac::LangCodeIndex("pl"), 2);
    EXPECT_EQ(yac::LangCodeIndex(""), 2);
}

TEST(LangStr, BilingualPicksPolishOnlyForPolish) {
    EXPECT_EQ(yac::Bilingual("Waga", "Weight", yac::LangPL), "Waga");
    EXPECT_EQ(yac::Bilingual("Waga", "Weight", yac::LangEN), "Weight");
    EXPECT_EQ(yac::Bilingual("Waga", "Weight", yac::LangAll), "Weight");
    const std::uint8_t before = yac::CurrentLang();
    yac::SetCurrentLang(yac::LangPL);
    EXPECT_EQ(yac::Bilingual("Waga", "Weight"), "Waga"); // the current language by default
    yac::SetCurrentLang(before);
}

TEST(EYAC, TextNamesFileAndPositionInEachLanguage) {
    const yac::EYAC e("[PL]Zły plik[EN]Bad file", "a.ztw", 3, 7);
    EXPECT_EQ(e.TextFor(yac::LangEN), "Bad file (file: a.ztw, line 3, column 7)");
    EXPECT_EQ(e.TextFor(yac::LangPL), "Zły plik (plik: a.ztw, wiersz 3, kolumna 7)");
    EXPECT_STREQ(e.what(), "Bad file (file: a.ztw, line 3, column 7)");
}

} // namespace
