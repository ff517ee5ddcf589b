// The user profile: defaults, the text forms of the settings file and the recent-file list.

#include "model/settings/KJUser.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/TestFiles.h"

namespace {

using kj::TKJVUser;

// A default-constructed profile must hold exactly these first-start values; the language is
// English.
TEST(KJUserTest, DefaultsAreTheFirstStartValues) {
    const TKJVUser user;
    EXPECT_EQ(user.FLangSet, yac::LangEN);
    EXPECT_EQ(user.FCalcEpsilon, 0.001);
    EXPECT_EQ(user.FFilterNW, 200);
    EXPECT_EQ(user.FFilterNA, 75);
    EXPECT_EQ(user.FOfferNW, 50);
    EXPECT_EQ(user.FOfferNA, 20);
    EXPECT_EQ(user.FFontSize, 8);
    EXPECT_EQ(user.FRowSize, 18);
    EXPECT_EQ(user.FFixedColor, 16117995u);
    EXPECT_EQ(user.FActiveRowColor, 15129318u);
    EXPECT_EQ(user.FRecentFilesCount, 10);
    EXPECT_TRUE(user.FRecentFiles.empty());
    EXPECT_EQ(user.FThreads, 0);
    EXPECT_EQ(user.FShareBase, kj::TKJShareBase::Filtered);
}

// Red is the lowest byte: 235 + 240·256 + 245·65536 = 16117995. Likewise 15129318 splits into red
// 230, green 218 and blue 230.
TEST(KJUserTest, ColoursAreRedGreenBlueFromTheLowestByte) {
    EXPECT_EQ(kj::ColorRGB(235, 240, 245), 16117995u);
    EXPECT_EQ(kj::ColorRed(15129318u), 230);
    EXPECT_EQ(kj::ColorGreen(15129318u), 218);
    EXPECT_EQ(kj::ColorBlue(15129318u), 230);
}

// UserIniValues gives nineteen key/text pairs in the order they are written. Lang comes first as
// "EN", the epsilon is written as "0.001", and ShareBase comes last as "filtered".
TEST(KJUserTest, ValuesAreWrittenInFileOrderLangFirst) {
    const auto values = TKJVUser{}.UserIniValues();
    std::vector<std::string> keys;
    for (const auto& [key, value] : values) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Lang", "CalcEpsilon", "FilterNW", "FilterNA", "OfferNW", "OfferNA",
                                              "FontSize", "RowSize", "FixedColor", "ActiveRowColor", "Threads",
                                              "ShareRule", "LogitScale", "RfcDraws", "RfcAttributeError",
                                              "RfcProductError", "RfcSeed", "CsvSeparator", "ShareBase"}));
    EXPECT_EQ(values.back().second, "filtered");
    EXPECT_EQ(values[0].second, "EN");
    EXPECT_EQ(values[1].second, "0.001");
}

// FValue is compared only when FOk is true; a refused text must leave the output untouched.
struct TEpsilonCase {
    const char* FText;
    bool FOk;
    double FValue;
};

class KJUserEpsilonTest : public testing::TestWithParam<TEpsilonCase> {};

// The -1 sentinel shows whether ParseEpsilon wrote its output. Either a dot or a comma is accepted
// as the mark, along with spaces and an exponent. Negative, non-finite, doubly marked or doubly
// signed texts are refused.
TEST_P(KJUserEpsilonTest, ReadsEitherDecimalMark) {
    const TEpsilonCase& c = GetParam();
    double value = -1;
    EXPECT_EQ(TKJVUser::ParseEpsilon(c.FText, value), c.FOk) << c.FText;
    EXPECT_EQ(value, c.FOk ? c.FValue : -1) << c.FText;
}

INSTANTIATE_TEST_SUITE_P(Texts, KJUserEpsilonTest,
                         testing::Values(TEpsilonCase{"0.0005", true, 0.0005}, TEpsilonCase{"0,0005", true, 0.0005},
                                         TEpsilonCase{" 0.5 ", true, 0.5}, TEpsilonCase{"0", true, 0.0},
                                         TEpsilonCase{"1e-3", true, 0.001}, TEpsilonCase{"", false, 0},
                                         TEpsilonCase{"abc", false, 0}, TEpsilonCase{"0.1.2", false, 0},
                                         TEpsilonCase{"-0.1", false, 0}, TEpsilonCase{"nan", false, 0},
                                         TEpsilonCase{"inf", false, 0}, TEpsilonCase{"0,1,2", false, 0},
                                         TEpsilonCase{"+-0", false, 0}));

// FField is a pointer to the int member that the key should set, so one table covers several keys.
// FExpected is that member's value after the call.
struct TIniCase {
    const char* FKey;
    const char* FText;
    bool FOk;
    int TKJVUser::*FField;
    int FExpected;
};

class KJUserIniValueTest : public testing::TestWithParam<TIniCase> {};

// A refused value leaves the member at its default. The rows bound FilterNW to 0..1000, accept
// FontSize 6 but refuse 31, and refuse RowSize 15. A number too large for an int is refused rather
// than wrapped, and an unknown key returns false.
TEST_P(KJUserIniValueTest, TakesValuesInRangeAndKeepsTheRest) {
    const TIniCase& c = GetParam();
    TKJVUser user;
    EXPECT_EQ(user.SetIniValue(c.FKey, c.FText), c.FOk) << c.FKey << "=" << c.FText;
    EXPECT_EQ(user.*(c.FField), c.FExpected) << c.FKey << "=" << c.FText;
}

INSTANTIATE_TEST_SUITE_P(Values, KJUserIniValueTest,
                         testing::Values(TIniCase{"FilterNW", "0", true, &TKJVUser::FFilterNW, 0},
                                         TIniCase{"FilterNW", "1000", true, &TKJVUser::FFilterNW, 1000},
                                         TIniCase{"FilterNW", "1001", false, &TKJVUser::FFilterNW, 200},
                                         TIniCase{"FilterNA", "-5", false, &TKJVUser::FFilterNA, 75},
                                         TIniCase{"OfferNW", "12x", false, &TKJVUser::FOfferNW, 50},
                                         TIniCase{"OfferNA", "+7", true, &TKJVUser::FOfferNA, 7},
                                         TIniCase{"OfferNA", "+-0", false, &TKJVUser::FOfferNA, 20},
                                         TIniCase{"OfferNA", " 9\t", true, &TKJVUser::FOfferNA, 9},
                                         TIniCase{"FontSize", "6", true, &TKJVUser::FFontSize, 6},
                                         TIniCase{"FontSize", "31", false, &TKJVUser::FFontSize, 8},
                                         TIniCase{"RowSize", "15", false, &TKJVUser::FRowSize, 18},
                                         TIniCase{"RowSize", "99999999999", false, &TKJVUser::FRowSize, 18},
                                         TIniCase{"Unknown", "5", false, &TKJVUser::FRowSize, 18}));

// The share base is one of two words; anything else leaves it as it was.
TEST(KJUserTest, CsvSeparatorIsANamedSeparatorOrTheLanguages) {
    // FText is the value given, FOk is SetIniValue's answer, and FExpected is the separator
    // afterwards.
    struct TCase {
        const char* FText;
        bool FOk;
        const char* FExpected;
    };
    // Only the lowercase names, trimmed, and the empty text are taken. A symbol like ";" or a
    // capitalised name is refused and keeps the previous value.
    const TCase cases[] = {{"semicolon", true, "semicolon"}, {" tab ", true, "tab"}, {"", true, ""},
                           {"comma", true, "comma"},         {";", false, "comma"},  {"Comma", false, "comma"}};
    TKJVUser user;
    // A new profile starts with the empty separator.
    EXPECT_EQ(user.FCsvSeparator, "");
    for (const TCase& c : cases) {
        // The separator is reset to "comma" before each case, so a refusal shows as that value
        // unchanged.
        user.FCsvSeparator = "comma";
        EXPECT_EQ(user.SetIniValue("CsvSeparator", c.FText), c.FOk) << c.FText;
        EXPECT_EQ(user.FCsvSeparator, c.FExpected) << c.FText;
    }
}

TEST(KJUserTest, ShareBaseIsFilteredOrSample) {
    struct TCase {
        const char* FText;
        bool FOk;
        kj::TKJShareBase FExpected;
    };
    // Only the exact lowercase words "sample" and "filtered", trimmed of spaces, are taken.
    // Capitalised, numeric and empty texts are refused.
    const TCase cases[] = {{"sample", true, kj::TKJShareBase::Sample},
                           {" filtered ", true, kj::TKJShareBase::Filtered},
                           {"Sample", false, kj::TKJShareBase::Sample},
                           {"1", false, kj::TKJShareBase::Sample},
                           {"", false, kj::TKJShareBase::Sample}};
    TKJVUser user;
    user.FShareBase = kj::TKJShareBase::Sample;
    for (const TCase& c : cases) {
        EXPECT_EQ(user.SetIniValue("ShareBase", c.FText), c.FOk) << c.FText;
        EXPECT_EQ(user.FShareBase, c.FExpected) << c.FText;
        // Reset after every case, so the next refusal is judged against Sample.
        user.FShareBase = kj::TKJShareBase::Sample;
    }
    user.FShareBase = kj::TKJShareBase::Sample;
    // Sample is written back as "sample", in the last pair of the list.
    EXPECT_EQ(user.UserIniValues().back(), (std::pair<std::string, std::string>{"ShareBase", "sample"}));
}

TEST(KJUserTest, ShareRuleAndLogitScaleTakenExactlyOrRefused) {
    struct TCase {
        const char* FKey;
        const char* FText;
        bool FOk;
        kj::TKJShareRuleKind FRule; // after the line
        double FScale;              // after the line
    };
    // Rule names must match their case exactly. LogitScale accepts finite positive numbers with a
    // dot, such as 1000. A comma, zero, negatives, nan, and 1e999 (which overflows to infinity)
    // are refused. Unlike the epsilon, a comma is not accepted here.
    const TCase cases[] = {{"ShareRule", "logit", true, kj::TKJShareRuleKind::Logit, 2.5},
                           {"ShareRule", " first-choice ", true, kj::TKJShareRuleKind::FirstChoice, 2.5},
                           {"ShareRule", "Logit", false, kj::TKJShareRuleKind::Logit, 2.5},
                           {"ShareRule", "rfc", true, kj::TKJShareRuleKind::Rfc, 2.5},
                           {"ShareRule", "RFC", false, kj::TKJShareRuleKind::Logit, 2.5},
                           {"LogitScale", "0.3585160978631748", true, kj::TKJShareRuleKind::Logit, 0.3585160978631748},
                           {"LogitScale", " 1000 ", true, kj::TKJShareRuleKind::Logit, 1000},
                           {"LogitScale", "0", false, kj::TKJShareRuleKind::Logit, 2.5},
                           {"LogitScale", "-1", false, kj::TKJShareRuleKind::Logit, 2.5},
                           {"LogitScale", "0,5", false, kj::TKJShareRuleKind::Logit, 2.5},
                           {"LogitScale", "1e999", false, kj::TKJShareRuleKind::Logit, 2.5},
                           {"LogitScale", "nan", false, kj::TKJShareRuleKind::Logit, 2.5},
                           {"LogitScale", "", false, kj::TKJShareRuleKind::Logit, 2.5}};
    // A fresh profile for every case, starting from rule Logit and scale 2.5 so any change is
    // visible.
    for (const TCase& c : cases) {
        TKJVUser user;
        user.FShareRule = kj::TKJShareRuleKind::Logit;
        user.FLogitScale = 2.5;
        EXPECT_EQ(user.SetIniValue(c.FKey, c.FText), c.FOk) << c.FKey << "=" << c.FText;
        EXPECT_EQ(user.FShareRule, c.FRule) << c.FKey << "=" << c.FText;
        EXPECT_EQ(user.FLogitScale, c.FScale) << c.FKey << "=" << c.FText;
        // Written back, the values read as themselves.
        TKJVUser again;
        // Every written pair must be accepted by a new profile and give the same rule and scale.
        // The seventeen-digit scale checks that no precision is lost in writing.
        for (const auto& [key, value] : user.UserIniValues()) {
            EXPECT_TRUE(again.SetIniValue(key, value)) << key << "=" << value;
        }
        EXPECT_EQ(again.FShareRule, user.FShareRule);
        EXPECT_EQ(again.FLogitScale, user.FLogitScale);
    }
}

TEST(KJUserTest, RandomizedFirstChoiceParametersTakenExactlyOrRefused) {
    struct TCase {
        const char* FKey;
        const char* FText;
        bool FOk;
        kj::TKJRfcParams FAfter;
    };
    // The members in row order are draws, attribute error, product error and seed.
    const kj::TKJRfcParams before{7, 0.5, 0.25, 9};
    // Draws are integers from 1 to 100000. Both errors are finite, non-negative, and written with
    // a dot, exponent allowed. The seed takes the whole unsigned 64-bit range, so 2^64, a minus
    // sign and the empty text are refused.
    const TCase cases[] = {
        {"RfcDraws", "250", true, {250, 0.5, 0.25, 9}},
        {"RfcDraws", " 100000 ", true, {100000, 0.5, 0.25, 9}},
        {"RfcDraws", "0", false, before},
        {"RfcDraws", "100001", false, before},
        {"RfcDraws", "2.5", false, before},
        {"RfcAttributeError", "0", true, {7, 0, 0.25, 9}},
        {"RfcAttributeError", "1.0209189897541580", true, {7, 1.020918989754158, 0.25, 9}},
        {"RfcAttributeError", "-0.1", false, before},
        {"RfcAttributeError", "inf", false, before},
        {"RfcProductError", "3e-2", true, {7, 0.5, 0.03, 9}},
        {"RfcProductError", "0,5", false, before},
        {"RfcProductError", "nan", false, before},
        {"RfcSeed", "18446744073709551615", true, {7, 0.5, 0.25, 18446744073709551615ULL}},
        {"RfcSeed", "18446744073709551616", false, before},
        {"RfcSeed", "-1", false, before},
        {"RfcSeed", "", false, before},
    };
    // Each case is followed by writing all values and reading them into another profile, which
    // must reproduce FRfc exactly.
    for (const TCase& c : cases) {
        TKJVUser user;
        user.FRfc = before;
        EXPECT_EQ(user.SetIniValue(c.FKey, c.FText), c.FOk) << c.FKey << "=" << c.FText;
        EXPECT_EQ(user.FRfc, c.FAfter) << c.FKey << "=" << c.FText;
        TKJVUser again;
        for (const auto& [key, value] : user.UserIniValues()) {
            EXPECT_TRUE(again.SetIniValue(key, value)) << key << "=" << value;
        }
        EXPECT_EQ(again.FRfc, user.FRfc) << c.FKey << "=" << c.FText;
    }
}

TEST(KJUserTest, LangCodes) {
    TKJVUser user;
    // Every code is accepted. "PL" gives 1 and "XX" gives 0, while "EN" and any other code,
    // including lowercase "pl", give 2. FLangSet is reset to 1 first so each result is a visible
    // change. LangCode maps back.
    const std::pair<const char*, std::uint8_t> cases[] = {{"PL", 1}, {"XX", 0}, {"EN", 2}, {"pl", 2}, {"DE", 2}};
    for (const auto& [code, lang] : cases) {
        user.FLangSet = 1;
        EXPECT_TRUE(user.SetIniValue("Lang", code));
        EXPECT_EQ(user.FLangSet, lang) << code;
    }
    EXPECT_EQ(TKJVUser::LangCode(0), "XX");
    EXPECT_EQ(TKJVUser::LangCode(1), "PL");
    EXPECT_EQ(TKJVUser::LangCode(2), "EN");
}

// A name added again moves to the front instead of appearing twice, giving a, c, b. The count cuts
// only what RecentIniValues writes, as File0, File1, and so on in list order.
TEST(KJUserTest, RecentFilesMoveToTheFrontAndAreCutWhenSaved) {
    TKJVUser user;
    user.AddRecentFile("a");
    user.AddRecentFile("b");
    user.AddRecentFile("c");
    user.AddRecentFile("a");
    user.AddRecentFile("a");
    EXPECT_EQ(user.FRecentFiles, (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(user.RecentIniValues().size(), 3u);
    user.FRecentFilesCount = 2;
    const auto values = user.RecentIniValues();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"File0", "a"}));
    EXPECT_EQ(values[1], (std::pair<std::string, std::string>{"File1", "c"}));
}

// Twelve projects opened one after the other: the ten latest are kept, the latest first; opening one
// of them again under another spelling (a link, "..", a relative path) moves it up instead of adding it.
TEST(KJUserTest, RecentProjectsAreCanonicalMostRecentFirstAndAtMostTen) {
    namespace fs = std::filesystem;
    // The root is made canonical so the expected paths match the canonical paths the profile
    // stores.
    const testfiles::TTempDir dir;
    fs::create_directories(dir / "sub");
    const fs::path root = fs::canonical(dir.Path());
    const auto project = [&](int AI) { return (root / ("p" + std::to_string(AI) + ".ztw")).string(); };
    TKJVUser user;
    // Each project file is written on disk before it is added; twelve additions exceed the default
    // count of 10.
    for (int i = 0; i < 12; ++i) {
        testfiles::WriteFileBytes(project(i), "x");
        user.AddRecentProject(project(i));
    }
    std::vector<std::string> expected;
    // Only p11 down to p2 remain, latest first.
    for (int i = 11; i >= 2; --i) {
        expected.push_back(project(i));
    }
    EXPECT_EQ(user.FRecentFiles, expected);

    // The link, the ".." path and the path relative to the working directory all name projects
    // already in the list.
    fs::create_symlink(project(5), root / "sub" / "link.ztw");
    const std::pair<std::string, int> spellings[] = {
        {(root / "sub" / ".." / "p7.ztw").string(), 7},
        {(root / "sub" / "link.ztw").string(), 5},
        {fs::relative(project(9), fs::current_path()).string(), 9},
    };
    // Each spelling must bring the stored canonical path to the front, keep a single copy, and
    // leave the size at 10.
    for (const auto& [spelling, i] : spellings) {
        user.AddRecentProject(spelling);
        EXPECT_EQ(user.FRecentFiles.front(), project(i)) << spelling;
        EXPECT_EQ(std::count(user.FRecentFiles.begin(), user.FRecentFiles.end(), project(i)), 1) << spelling;
        EXPECT_EQ(user.FRecentFiles.size(), 10u) << spelling;
    }
    // Starting from 11, 10, … 2, moving 7, then 5, then 9 to the front gives 9, 5, 7, 11, …, so
    // p11 ends at index 3.
    EXPECT_EQ(user.FRecentFiles[3], project(11));
}

TEST(KJUserTest, PruningLeavesOutFilesThatAreGoneAndCutsToTheCount) {
    namespace fs = std::filesystem;
    const testfiles::TTempDir dir;
    const fs::path root = fs::canonical(dir.Path());
    TKJVUser user;
    // The count of 3 cuts the pruned list below the six names appended.
    user.FRecentFilesCount = 3;
    fs::create_directories(root / "folder.ztw");
    // As read from the settings file, most recent first: a folder and a vanished file among them.
    for (const char* name : {"a.ztw", "gone.ztw", "folder.ztw", "b.ztw", "c.ztw", "d.ztw"}) {
        // "gone.ztw" is never created, and "folder.ztw" exists only as the directory made above.
        if (std::string_view(name) != "gone.ztw" && std::string_view(name) != "folder.ztw") {
            testfiles::WriteFileBytes(root / name, "x");
        }
        // AppendRecentFile adds at the back, keeping the order in which names are read from the
        // file.
        user.AppendRecentFile((root / name).string());
    }
    // Pruning drops the missing file and the directory, then cuts to 3: a, b, c. d was never
    // shown.
    const std::vector<std::string>& shown = user.PruneRecentFiles();
    EXPECT_EQ(shown, (std::vector<std::string>{(root / "a.ztw").string(), (root / "b.ztw").string(),
                                               (root / "c.ztw").string()}));
    // After b is deleted only a and c remain. d does not come back, so the first prune removed it
    // from the list rather than just hiding it.
    fs::remove(root / "b.ztw");
    EXPECT_EQ(user.PruneRecentFiles(),
              (std::vector<std::string>{(root / "a.ztw").string(), (root / "c.ztw").string()}));
}

} // namespace
