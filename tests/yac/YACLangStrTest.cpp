/*
 * Tests the language helpers: picking one language's text out of strings tagged with [PL] and
 * [EN], mapping language codes to indexes, choosing between two texts, the localized text of an
 * EYAC exception, and counted nouns with plural forms. CountedNoun returns a tagged string, and
 * the test resolves it through LangStrFor, so those two must agree on the tag format.
 */
#include "yac/YACLangStr.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "yac/YACClasses.h"

namespace {

struct LangCase {
    const char* FText;
    const char* FPolish;
    const char* FEnglish;
};

TEST(LangStr, ResolvesTaggedTextForEachLanguage) {
    // Text before the first tag goes to every language ("Total "), and the text of an unknown tag
    // such as [XX] is kept for both. Tags are matched case-sensitively, so "[pl]" is plain text. A
    // language with no section gets "" instead of another language's text. An unclosed "[PL" stays
    // as it is. Spaces next to tags are kept.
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
        EXPECT_EQ(yac::LangStrFor(c.FText, yac::LangPL), c.FPolish) << c.FText;
        EXPECT_EQ(yac::LangStrFor(c.FText, yac::LangEN), c.FEnglish) << c.FText;
    }
}

TEST(LangStr, LangCodeIndexMapsUnknownCodesToEnglish) {
    // Only "PL" and "EN" in uppercase get their own indexes, and "XX" gives 0. Every other code
    // tried, including lowercase "pl" and the empty string, gives 2, the same index as "EN".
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
    // LangAll is not Polish, so it gets the English text.
    EXPECT_EQ(yac::Bilingual("Waga", "Weight", yac::LangAll), "Weight");
    // The current language is shared by the whole process, so it is saved and restored for the
    // tests that follow.
    const std::uint8_t before = yac::CurrentLang();
    yac::SetCurrentLang(yac::LangPL);
    EXPECT_EQ(yac::Bilingual("Waga", "Weight"), "Waga"); // the current language by default
    yac::SetCurrentLang(before);
}

TEST(EYAC, TextNamesFileAndPositionInEachLanguage) {
    // The message, file, line and column build the text; what() gives the English form.
    const yac::EYAC e("[PL]Zły plik[EN]Bad file", "a.ztw", 3, 7);
    EXPECT_EQ(e.TextFor(yac::LangEN), "Bad file (file: a.ztw, line 3, column 7)");
    EXPECT_EQ(e.TextFor(yac::LangPL), "Zły plik (plik: a.ztw, wiersz 3, kolumna 7)");
    EXPECT_STREQ(e.what(), "Bad file (file: a.ztw, line 3, column 7)");
}

} // namespace

namespace {

// Every count a Polish reader sorts differently: 1; 2-4 and 22-24, 102-104 (few); 0, 5-21, 25, 111-114
// (many); negative counts as their absolute value.
TEST(CountedNoun, PolishHasThreeFormsEnglishTwo) {
    // The English list repeats its plural for the second and third slots, since English has two
    // forms.
    const yac::TYACNounForms polish{"projekt", "projekty", "projektów"};
    const yac::TYACNounForms english{"project", "projects", "projects"};
    struct Case {
        long long FCount;
        const char* FPolish;
        const char* FEnglish;
    };
    // 101 and 112 fall under "many" while 102 falls under "few", so the form cannot be chosen from
    // the last digit alone. The minimum long long has no positive counterpart in long long, yet
    // its full digits and the "many" form are still expected.
    const Case cases[] = {
        {1, "1 projekt", "1 project"},
        {2, "2 projekty", "2 projects"},
        {4, "4 projekty", "4 projects"},
        {5, "5 projektów", "5 projects"},
        {0, "0 projektów", "0 projects"},
        {11, "11 projektów", "11 projects"},
        {12, "12 projektów", "12 projects"},
        {14, "14 projektów", "14 projects"},
        {21, "21 projektów", "21 projects"},
        {22, "22 projekty", "22 projects"},
        {24, "24 projekty", "24 projects"},
        {25, "25 projektów", "25 projects"},
        {101, "101 projektów", "101 projects"},
        {102, "102 projekty", "102 projects"},
        {112, "112 projektów", "112 projects"},
        {-3, "-3 projekty", "-3 projects"},
        {-1, "-1 projekt", "-1 project"},
        {std::numeric_limits<long long>::min(), "-9223372036854775808 projektów", "-9223372036854775808 projects"},
    };
    for (const Case& c : cases) {
        // CountedNoun puts both languages into one tagged string, and each language's text is then
        // taken out of it.
        const std::string text = yac::CountedNoun(c.FCount, polish, english);
        EXPECT_EQ(yac::LangStrFor(text, yac::LangPL), c.FPolish) << c.FCount;
        EXPECT_EQ(yac::LangStrFor(text, yac::LangEN), c.FEnglish) << c.FCount;
    }
}

} // namespace
