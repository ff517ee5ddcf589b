/*
 * Tests the language manager and the library's built-in catalogues. A manager is built from named
 * INI-style texts and a starting language. It answers lookups by section and key, pulls language
 * parts out of markup such as "<pl>...<en>...", picks the nearest language it has for a requested
 * code, and remembers the language it used before. A missing key yields a "[Section].Key" text and
 * is reported through the contract handler, which ContractRecorder swaps in so such reports are
 * recorded instead of aborting. The catalogue tests check that both languages hold the same keys
 * with matching "%s" counts, and that every message class declared in the sources has text in
 * both.
 */
#include "yac/YACLang.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "yac/YACCatalogues.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"

namespace {

// The handler is a plain function, so the recorded reports go into this global list;
// ContractRecorder clears it when it is created.
std::vector<std::string> gViolations;
void RecordViolation(const char* AWhat) {
    gViolations.emplace_back(AWhat);
}

// Replaces the aborting contract handler for one test.
class ContractRecorder {
public:
    // The previous handler is kept and put back by the destructor, so the next test gets the usual
    // handler even when this one fails.
    ContractRecorder() : FPrevious(yac::SetContractHandler(&RecordViolation)) { gViolations.clear(); }
    ~ContractRecorder() { yac::SetContractHandler(FPrevious); }
    // The violations a test expects: an installed handler hears them in every build.
    static std::vector<std::string> Expected(std::vector<std::string> AViolations) { return AViolations; }

private:
    yac::TContractHandler FPrevious;
};

// A raw string, so "\n" in Broken and Part2 is a backslash and an n that the manager itself turns
// into a line break. The spaces around Spaced's key and value must be trimmed. Part1 to Part3 and
// Only1 to Only2 feed the numbered-part lookups. [other] with KEY tests lookups that ignore case.
constexpr std::string_view kTestEN = R"(
[Sec]
Plain=Hello
Spaced =  padded value  
Broken=one\ntwo
Part1=first
Part2=second\n
Part3=third
Only1=a
Only2=b
[other]
KEY=upper
)";
// The Polish text has only Sec.Plain, so every other lookup in Polish finds no key.
constexpr std::string_view kTestPL = R"(
[Sec]
Plain=Cześć
)";

yac::TYACLangManager MakeManager(std::string_view ALang = "en") {
    // The Polish catalogue is registered as "PL" but is reported as "pl" (see AvailableLangs
    // below), so ids are stored in lowercase.
    return yac::TYACLangManager({{"en", kTestEN}, {"PL", kTestPL}}, ALang);
}

TEST(YACLangManager, ExtractsLibraryMarkup) {
    const yac::TYACLangManager m = MakeManager();
    struct Case {
        const char* FValue;
        const char* FPolish;
        const char* FEnglish;
    };
    // "<*>" goes back to text for all languages, so "!" ends both results. An unknown tag like
    // "<de>" stays as text. Tags ignore case. "a<b" is not a tag. An unclosed "<*" stays inside
    // the Polish part, and English gets nothing.
    const Case cases[] = {
        {"<pl>Tak<en>Yes<*>!", "Tak!", "Yes!"},
        {"<de>x", "<de>x", "<de>x"},
        {"all <EN>en only", "all ", "all en only"},
        {"a<b", "a<b", "a<b"},
        {"<pl>x<*", "x<*", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.ExtractLangStr(c.FValue, "pl"), c.FPolish) << c.FValue;
        EXPECT_EQ(m.ExtractLangStr(c.FValue, "EN"), c.FEnglish) << c.FValue;
    }
    // ExtractStr uses the manager's own language, "en" here.
    EXPECT_EQ(m.ExtractStr("<pl>Tak<en>Yes"), "Yes");
}

TEST(YACLangManager, FindsTheClosestAvailableLanguage) {
    const yac::TYACLangManager m = MakeManager();
    EXPECT_EQ(m.AvailableLangs(), (std::vector<std::string>{"en", "pl"}));
    // A three-letter code is matched on its leading letters without regard to case, so "PLK" finds
    // "pl" and "ENU" finds "en".
    EXPECT_EQ(m.FindClosestAvailable("PLK"), "pl");
    // A code with no match gets "en" here but "de" in the second manager, so the fallback is not
    // tied to English.
    EXPECT_EQ(m.FindClosestAvailable("DEU"), "en");
    EXPECT_EQ(m.FindClosestAvailable("pl"), "pl");
    EXPECT_EQ(m.FindClosestAvailable(""), "en");

    const yac::TYACLangManager prefixes({{"pt-br", "x"}, {"en", "x"}, {"de", "x"}});
    EXPECT_EQ(prefixes.FindClosestAvailable("PTX"), "pt-br");
    EXPECT_EQ(prefixes.FindClosestAvailable("ENU"), "en");
    EXPECT_EQ(prefixes.FindClosestAvailable("FRA"), "de");

    // With no catalogues, both the nearest language and the current id are empty.
    const yac::TYACLangManager none({});
    EXPECT_EQ(none.FindClosestAvailable("PLK"), "");
    EXPECT_EQ(none.LangID(), "");
}

TEST(YACLangManager, SetLangIDKeepsThePreviousLanguage) {
    yac::TYACLangManager m = MakeManager();
    EXPECT_EQ(m.LangID(), "en");
    EXPECT_EQ(m.PrevLangID(), "");
    // SetLangID resolves the code the same way as FindClosestAvailable, so "PLK" becomes "pl", and
    // the old id becomes PrevLangID.
    m.SetLangID("PLK");
    EXPECT_EQ(m.LangID(), "pl");
    EXPECT_EQ(m.PrevLangID(), "en");
    m.SetLangID("pl"); // the same id: nothing changes
    EXPECT_EQ(m.PrevLangID(), "en");
    EXPECT_EQ(m.GetStr("Sec", "Plain"), "Cześć");
    // With these extra arguments, the value comes from the English catalogue even though Polish is
    // current.
    EXPECT_EQ(m.GetStr("Sec", "Plain", 1, true), "Hello");
}

TEST(YACLangManager, ReadsCatalogueValues) {
    const yac::TYACLangManager m = MakeManager();
    EXPECT_EQ(m.GetStr("Sec", "Plain"), "Hello");
    // Section and key are looked up without regard to case.
    EXPECT_EQ(m.GetStr("sec", "PLAIN"), "Hello");
    EXPECT_EQ(m.GetStr("Sec", "Spaced"), "padded value");
    // The escaped "\n" from the catalogue comes back as CR LF.
    EXPECT_EQ(m.GetStr("Sec", "Broken"), "one\r\ntwo");
    EXPECT_EQ(m.GetStr("Other", "key"), "upper");
    // A count of 3 joins Part1 to Part3 with spaces, but no space follows a part ending in a line
    // break: "first" + " " + "second\r\n" + "third".
    EXPECT_EQ(m.GetStr("Sec", "Part", 3), "first second\r\nthird");
    // An empty section makes the key itself the markup to resolve in the current language.
    EXPECT_EQ(m.GetStr("", "<pl>Tak<en>Yes"), "Yes");
    EXPECT_EQ(m.GetStrMulti("Sec", "Plain"), "Hello");
    // GetStrMulti returns a plain key as it stands ("Plain"), and otherwise joins numbered parts
    // until the first missing one ("Only1", "Only2" gives "a b").
    EXPECT_EQ(m.GetStrMulti("Sec", "Only"), "a b");
    EXPECT_EQ(m.GetStrMulti("Sec", "Part"), "first second\r\nthird");
    EXPECT_EQ(m.GetStrDef("Sec", "Plain", "def"), "Hello");
    EXPECT_EQ(m.GetStrDef("Sec", "Absent", "def"), "def");
    // Only3 is missing, so the default takes its place: "a" + " " + "b" + " " + "?".
    EXPECT_EQ(m.GetStrDef("Sec", "Only", "?", 3), "a b ?");
    EXPECT_TRUE(m.CheckStr("SEC", "plain"));
    EXPECT_FALSE(m.CheckStr("Sec", "Absent"));
    EXPECT_FALSE(m.CheckStr("Absent", "Plain"));
    EXPECT_EQ(m.GetStrFor("pl", "Sec", "Plain"), "Cześć");
}

TEST(YACLangManager, MissingKeyIsAContractViolationWithASafeText) {
    // The recorder is created first, so it is in place before the first lookup and is destroyed
    // last.
    const ContractRecorder recorder;
    const yac::TYACLangManager m = MakeManager();
    EXPECT_EQ(m.GetStr("Sec", "Absent"), "[Sec].Absent");
    // An unknown language is treated like a missing key: the same "[Sec].Plain" text and one
    // report.
    EXPECT_EQ(m.GetStrFor("de", "Sec", "Plain"), "[Sec].Plain");
    // With no numbered parts found, the text and the report name the first part the manager tried,
    // "Nothing1".
    EXPECT_EQ(m.GetStrMulti("Sec", "Nothing"), "[Sec].Nothing1");
    EXPECT_EQ(gViolations, ContractRecorder::Expected({"[Sec].Absent", "[Sec].Plain", "[Sec].Nothing1"}));
}

TEST(YACLangManager, LibraryManagerFollowsTheCurrentLanguage) {
    // LibLangManager follows the process-wide current language, so the test saves it and puts it
    // back at the end.
    const std::uint8_t saved = yac::CurrentLang();
    yac::SetCurrentLang(yac::LangPL);
    EXPECT_EQ(yac::LibLangManager().LangID(), "pl");
    EXPECT_EQ(yac::LibLangManager().GetStr("YACMsgKind", "Error"), "Błąd");
    yac::SetCurrentLang(yac::LangEN);
    EXPECT_EQ(yac::LibLangManager().LangID(), "en");
    EXPECT_EQ(yac::LibLangManager().PrevLangID(), "pl");
    EXPECT_EQ(yac::LibLangManager().GetStr("YACMsgKind", "Error"), "Error");
    // LangAll has no catalogue of its own, and the library manager stays on "en".
    yac::SetCurrentLang(yac::LangAll);
    EXPECT_EQ(yac::LibLangManager().LangID(), "en");
    yac::SetCurrentLang(saved);
}

// Counts "%s" pairs without overlap: after a match the 's' is skipped, so "a %s b %s" gives 2. The
// bound i + 1 < size keeps the look-ahead inside the string, and a '%' at the very end is not
// counted.
int CountPlaceholders(const std::string& AS) {
    int n = 0;
    for (std::size_t i = 0; i + 1 < AS.size(); ++i) {
        if (AS[i] == '%' && AS[i + 1] == 's') {
            ++n;
            ++i;
        }
    }
    return n;
}

// Every message word the library uses: section, key, number of "%s".
struct UsedKey {
    const char* FSection;
    const char* FKey;
    int FPlaceholders;
};
// Only YACScanner.UnknownSymbol takes two values; every other key here must have no "%s" at all.
const UsedKey kUsedKeys[] = {
    {"YACStreams", "SIGErr", 0},
    {"YACStreams", "VERErr", 0},
    {"YACMsgKind", "Error", 0},
    {"YACMsgKind", "FatalError", 0},
    {"YACMsgKind", "Warning", 0},
    {"YACMsgKind", "Hint", 0},
    {"YACMsgList", "TooManyErrors", 0},
    {"YACScanner", "UnexpectedEOF", 0},
    {"YACScanner", "EndOfCommentExpected", 0},
    {"YACScanner", "StringExceedsEOLn", 0},
    {"YACScanner", "UnknownSymbol", 2},
    {"YACScanner", "InvalidNumericFormat", 0},
    {"YACScanner", "InvalidBinData", 0},
    {"YDSScanner", "InstrSepExpected", 0},
    {"YDSScanner", "DefEndExpected", 0},
    {"YDSScanner", "DefSimpleExpected", 0},
    {"YDSScanner", "BinDataExpected", 0},
    {"YDSScanner", "BooleanExpected", 0},
    {"YDSScanner", "GUIDExpected", 0},
    {"YDSScanner", "IdentifierExpected", 0},
    {"YDSScanner", "NumberExpected", 0},
    {"YDSScanner", "IntegerExpected", 0},
    {"YDSScanner", "StringExpected", 0},
    {"YDSScanner", "StringMultiLineNotAllowed", 0},
    {"YDSScanner", "LanguageStringEmpty", 0},
    {"YDSScanner", "ValueExpected", 0},
    {"YDSScanner", "NestingTooDeep", 0},
};

TEST(YACCatalogues, EveryUsedKeyHasWordsInBothLanguagesWithItsPlaceholders) {
    const yac::TYACIniText pl(yac::CatalogueTextPL());
    const yac::TYACIniText en(yac::CatalogueTextEN());
    for (const UsedKey& k : kUsedKeys) {
        const std::string* p = pl.Value(k.FSection, k.FKey);
        const std::string* e = en.Value(k.FSection, k.FKey);
        // ASSERT ends the test before a null pointer is dereferenced below.
        ASSERT_NE(p, nullptr) << "pl " << k.FSection << "." << k.FKey;
        ASSERT_NE(e, nullptr) << "en " << k.FSection << "." << k.FKey;
        EXPECT_FALSE(p->empty()) << k.FKey;
        // Equal Polish and English texts are taken as an untranslated entry.
        EXPECT_NE(*p, *e) << "untranslated " << k.FKey;
        EXPECT_EQ(CountPlaceholders(*p), k.FPlaceholders) << "pl " << k.FKey;
        EXPECT_EQ(CountPlaceholders(*e), k.FPlaceholders) << "en " << k.FKey;
    }
}

TEST(YACCatalogues, BothLanguagesHoldTheSameKeysWithTheSamePlaceholders) {
    const yac::TYACIniText pl(yac::CatalogueTextPL());
    const yac::TYACIniText en(yac::CatalogueTextEN());
    // Both catalogues must have the same set of keys, so a key added in one language only fails
    // here.
    EXPECT_EQ(pl.Keys(), en.Keys());
    for (const auto& [section, key] : en.Keys()) {
        const std::string* p = pl.Value(section, key);
        const std::string* e = en.Value(section, key);
        ASSERT_NE(p, nullptr) << section << "." << key;
        EXPECT_EQ(CountPlaceholders(*p), CountPlaceholders(*e)) << section << "." << key;
        const std::string both = *p + *e;
        // Every '%' in either text must start a "%s"; the bound check makes a trailing '%' fail
        // instead of reading past the end.
        for (std::size_t i = 0; i < both.size(); ++i) {
            if (both[i] == '%') {
                EXPECT_TRUE(i + 1 < both.size() && both[i + 1] == 's') << "stray '%' in " << section << "." << key;
            }
        }
    }
    // The English catalogue must hold at least every key listed in kUsedKeys.
    EXPECT_GE(en.Keys().size(), std::size(kUsedKeys));
}

// Every message class declared in the sources ("TYACMsgClass Name{&Kind, "Section", "Key"...}") has its
// words in both catalogues, so a message added later cannot reach the user as "[Section].Key".
TEST(YACCatalogues, EveryMessageClassInTheSourcesHasWords) {
    // The source root comes from a macro set at build time; where that folder is missing the test
    // is skipped, not failed.
    const std::filesystem::path root = std::filesystem::path(QUANTELLO_SOURCE_DIR) / "src";
    if (!std::filesystem::is_directory(root)) {
        GTEST_SKIP() << "source folder " << root << " not present";
    }
    // Captures the section and key string literals that follow the "&Kind" argument; the \s* parts
    // allow any spacing and line breaks between the tokens.
    const std::regex declaration(R"re(TYACMsgClass\s+\w+\s*\{\s*&\w+\s*,\s*"(\w+)"\s*,\s*"(\w+)")re");
    const yac::TYACIniText pl(yac::CatalogueTextPL());
    const yac::TYACIniText en(yac::CatalogueTextEN());
    int found = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Only .h and .cpp files are searched.
        if (!entry.is_regular_file() || (entry.path().extension() != ".h" && entry.path().extension() != ".cpp")) {
            continue;
        }
        // Binary mode reads the bytes unchanged, so the regex sees the file exactly as it is
        // stored.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it) {
            const std::string section = (*it)[1];
            const std::string key = (*it)[2];
            ++found;
            EXPECT_TRUE(pl.HasKey(section, key)) << "pl " << section << "." << key << " in " << entry.path();
            EXPECT_TRUE(en.HasKey(section, key)) << "en " << section << "." << key << " in " << entry.path();
        }
    }
    // A lower limit on the matches, so a regex that matches nothing cannot pass without checking
    // anything.
    EXPECT_GE(found, 20); // the list, scanner and reader messages
}

TEST(YACCatalogues, StreamErrorsCarryTheirWordsInBothLanguages) {
    // LibStrBilingual puts both catalogues' texts for one key into one tagged string.
    EXPECT_EQ(yac::LibStrBilingual("YACMsgKind", "Error"), "[PL]Błąd[EN]Error");
    const yac::ESIGErr sig("a.zwp", 2, 5);
    EXPECT_EQ(sig.TextFor(yac::LangEN), "Invalid data signature (file: a.zwp, line 2, column 5)");
    EXPECT_EQ(sig.TextFor(yac::LangPL), "Nieprawidłowa sygnatura danych (plik: a.zwp, wiersz 2, kolumna 5)");
    // Without a position, the version error gives only the message, with no file, line or column.
    const yac::EVERErr ver;
    EXPECT_STREQ(ver.what(), "Unsupported data version");
    EXPECT_EQ(ver.TextFor(yac::LangPL), "Nieobsługiwana wersja danych");
}

TEST(YACCatalogues, LibraryManagerOffersPolishAndEnglish) {
    EXPECT_EQ(yac::LibLangManager().AvailableLangs(), (std::vector<std::string>{"en", "pl"}));
}

} // namespace
