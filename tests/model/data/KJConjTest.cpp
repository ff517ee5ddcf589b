/*
 * Tests reading a conjoint study: kj::ReadStudy parses the definition text and the fixed-width
 * record table into variables and conjoint attributes, whose utilities are then shifted, averaged
 * under a variable filter, labelled and looked up. Each fixture test starts from the study built
 * in SetUp from kDefs and kRecords, and variants come from textual Replace on those two strings.
 * The refusal tests check that a bad definition or record throws yac::EYAC with English and Polish
 * text, file name and line, and that the target objects keep their earlier state. Language and
 * decimal mark are global, so SetUp and TearDown reset both.
 */
#include "model/data/KJConj.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/data/KJStudyBuilder.h"
#include "model/data/KJVars.h"
#include "xr/XRLocale.h"
#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"
#include "yac/YACLangStr.h"
#include "yac/YACMsgList.h"
#include "yac/YDSScanner.h"

namespace {

// A small project: one variable (column 26), a brand attribute with two levels (columns 1 and 6) and a
// numeric price with three levels (columns 11, 16, 21), cost reporting on the price.
const std::string kDefs = "Set ZTWProject\r\n"
                          "  SurveyID = \"TEST-1\";\r\n"
                          "  Set VarsDef\r\n"
                          "    RecCount = 3;\r\n"
                          "    Set VarsCATDef\r\n"
                          "      Id = \"SEX\";\r\n"
                          "      Name = \"[PL]Płeć[EN]Sex\";\r\n"
                          "      Len = 1;\r\n"
                          "      Pos = 27;\r\n"
                          "      ValCount = 2;\r\n"
                          "      ValValue = 1, 2;\r\n"
                          "      ValLabel = \"[PL]K[EN]F\", \"[PL]M[EN]M\";\r\n"
                          "    End;\r\n"
                          "  End;\r\n"
                          "  Set ConjDef\r\n"
                          "    AllowAvgUtils = 1;\r\n"
                          "    AllowNegUtils = 0;\r\n"
                          "    AllowUserRep = 1;\r\n"
                          "    AllowCostRep = 1;\r\n"
                          "    CostRepMinPerc = 10;\r\n"
                          "    CostRepMaxPerc = 20;\r\n"
                          "    CostRepAttrIdx = 1;\r\n"
                          "    Set ConjCATDef\r\n"
                          "      ID = \"BRAND\";\r\n"
                          "      Label = \"[PL]Marka[EN]Brand\";\r\n"
                          "      LvlCount = 2;\r\n"
                          "      LvlLen = 5;\r\n"
                          "      LvlPos = 1, 6;\r\n"
                          "      LvlCosts = 100, 50.5;\r\n"
                          "      LvlIDs = \"Alfa\", \"BETA\";\r\n"
                          "      LvlLabel = \"Alfa\", \"[PL]Beta PL[EN]Beta EN\";\r\n"
                          "    End;\r\n"
                          "    Set ConjNUMDef\r\n"
                          "      ID = \"PRICE\";\r\n"
                          "      Label = \"[PL]Cena[EN]Price\";\r\n"
                          "      LvlCount = 3;\r\n"
                          "      LvlLen = 5;\r\n"
                          "      LvlPos = 11, 16, 21;\r\n"
                          "      Allowed0 = 0, 1, 2;\r\n"
                          "      Allowed1 = 1, 2;\r\n"
                          "      LvlValue = 10, 20, 30;\r\n"
                          "      IncValue = 0.5;\r\n"
                          "      Decimals = 1;\r\n"
                          "      Prefix = \"$\";\r\n"
                          "      Postfix = \"[PL] zł[EN] PLN\";\r\n"
                          "    End;\r\n"
                          "  End;\r\n"
                          "End;\r\n";

// One record of 29 bytes: five utilities right-aligned in 5 characters, a blank, the code, CR LF.
std::string Rec(const std::vector<std::string>& AUtils, const std::string& ACode) {
    std::string record;
    for (const auto& u : AUtils) {
        // Pads each utility on the left to 5 characters; an empty string gives 5 blanks, which the
        // reader keeps as an invalid (missing) utility.
        record += std::string(5 - u.size(), ' ') + u;
    }
    // An empty code is written as one blank, so every record keeps its 29 bytes and the SEX field
    // at position 27 reads as blank.
    return record + " " + (ACode.empty() ? " " : ACode) + "\r\n";
}

// Three records, 87 bytes in all. The lowest utility is -1 (record 2, price level 0), so reading
// adds 1 to each utility; "-0,5" is read as -0.5 even though SetUp sets the decimal mark to '.'.
// Record 2 has no code, and records 2 and 3 each leave one price field blank.
const std::string kRecords = Rec({"1.5", "-0,5", "4", "8", "12"}, "1") + Rec({"0", "2.5", "-1", "3", ""}, "") +
                             Rec({"0.5", "0.5", "2", "", "6"}, "2");

// Replaces only the first occurrence of AFrom. An absent pattern is reported as a test failure and
// the text comes back unchanged, so a pattern that no longer matches cannot pass as a valid
// variant.
std::string Replace(std::string AText, const std::string& AFrom, const std::string& ATo) {
    const auto at = AText.find(AFrom);
    EXPECT_NE(at, std::string::npos) << AFrom;
    if (at != std::string::npos) {
        AText.replace(at, AFrom.size(), ATo);
    }
    return AText;
}

class KJConjTest : public ::testing::Test {
protected:
    // The language and decimal mark are process-wide and steer label formatting; they are fixed
    // before reading so every test starts alike. kDefs holds Polish letters as UTF-8 in this
    // source and goes through Utf8ToAnsi before reading.
    void SetUp() override {
        yac::SetCurrentLang(yac::LangEN);
        xr::SetDecimalMark('.');
        FStudy = kj::ReadStudy(yac::Utf8ToAnsi(kDefs), kRecords, "test.ztw");
    }
    // Restores the globals that LabelsAndLookUps switches to Polish and ',', so the order of tests
    // does not matter.
    void TearDown() override {
        yac::SetCurrentLang(yac::LangEN);
        xr::SetDecimalMark('.');
    }
    // Study read from kDefs and kRecords; tests either read it or change their own copies of its
    // parts.
    kj::TKJStudy FStudy;
};

TEST_F(KJConjTest, ReadsTheDefinition) {
    const kj::TKJConj& conj = FStudy.FConj;
    EXPECT_TRUE(conj.FAllowAvgUtils);
    EXPECT_FALSE(conj.FAllowNegUtils);
    EXPECT_TRUE(conj.FAllowUserRep);
    EXPECT_TRUE(conj.FAllowCostRep);
    EXPECT_EQ(conj.FCostRepMinPerc, 10);
    EXPECT_EQ(conj.FCostRepMaxPerc, 20);
    EXPECT_EQ(conj.FCostRepAttrIdx, 1);
    ASSERT_EQ(conj.Count(), 2);
    const auto& brand = *conj.At(0);
    EXPECT_EQ(brand.FLvlPos, (std::vector<std::int32_t>{1, 6}));
    EXPECT_EQ(brand.FLvlCost, (std::vector<double>{100, 50.5}));
    // Only the numeric attribute carries Allowed lists; the brand's stays empty.
    EXPECT_TRUE(brand.FAllowed.empty());
    const auto& price = *conj.At(1)->AsNUM();
    EXPECT_EQ(price.FLvlCost, (std::vector<double>{0, 0, 0})); // no LvlCosts entry
    // PRICE has no LvlIDs entry, so each of its three IDs is an empty string.
    EXPECT_EQ(price.FLvlIDs, (std::vector<std::string>{"", "", ""}));
    // Allowed lists keep their own lengths: list 0 has three levels, list 1 two.
    EXPECT_EQ(price.FAllowed, (std::vector<std::vector<std::int32_t>>{{0, 1, 2}, {1, 2}}));
    EXPECT_DOUBLE_EQ(price.FIncValue, 0.5);
    EXPECT_EQ(price.FDecimals, 1);
    // At checks its index: -1 and 2, one past the last attribute, both give nullptr.
    EXPECT_EQ(conj.At(-1), nullptr);
    EXPECT_EQ(conj.At(2), nullptr);
}

TEST_F(KJConjTest, SurplusListItemsAreIgnored) {
    // Every list gains one surplus item; reading cuts each list to its count (LvlCount or
    // ValCount) instead of refusing it.
    std::string defs = Replace(kDefs, "LvlPos = 1, 6;", "LvlPos = 1, 6, 99;");
    defs =
        Replace(defs, "LvlLabel = \"Alfa\", \"[PL]Beta PL[EN]Beta EN\";", "LvlLabel = \"Alfa\", \"Beta\", \"Gamma\";");
    defs = Replace(defs, "LvlValue = 10, 20, 30;", "LvlValue = 10, 20, 30, 5;");
    defs = Replace(defs, "LvlCosts = 100, 50.5;", "LvlCosts = 100, 50.5, 7;");
    defs = Replace(defs, "ValValue = 1, 2;", "ValValue = 1, 2, 3;");
    // ReadStudy is called here without a file name.
    const kj::TKJStudy other = kj::ReadStudy(yac::Utf8ToAnsi(defs), kRecords);
    EXPECT_EQ(other.FConj.At(0)->FLvlPos, (std::vector<std::int32_t>{1, 6}));
    EXPECT_EQ(other.FConj.At(0)->AsCAT()->FLvlLabel, (std::vector<std::string>{"Alfa", "Beta"}));
    EXPECT_EQ(other.FConj.At(0)->FLvlCost, (std::vector<double>{100, 50.5}));
    EXPECT_EQ(other.FConj.At(1)->AsNUM()->FLvlValue, (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(other.FVars.AtCAT(0)->FValValue, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(other.FVars.AtCAT(0)->FValCount, 2);
}

TEST_F(KJConjTest, ReadsUtilitiesShiftedByTheNegativeMinimum) {
    const kj::TKJConj& conj = FStudy.FConj;
    // The smallest valid utility is -1, so each utility is stored plus 1: brand level 0 reads 1.5,
    // 0, 0.5 and is stored as 2.5, 1.0, 1.5.
    EXPECT_DOUBLE_EQ(conj.FMinUtil, -1.0);
    EXPECT_EQ(conj.FRecCount, 3);
    const auto& brand = *conj.At(0);
    EXPECT_EQ(brand.FLvlData[0], (std::vector<double>{2.5, 1.0, 1.5}));
    EXPECT_EQ(brand.FLvlData[1], (std::vector<double>{0.5, 3.5, 1.5}));
    const auto& price = *conj.At(1);
    EXPECT_EQ(price.FLvlData[0], (std::vector<double>{5, 0, 3}));
    EXPECT_EQ(price.FLvlData[1][0], 9.0);
    // Blank fields stay marked invalid after the shift rather than becoming 0 + 1.
    EXPECT_FALSE(kj::IsValidValue(price.FLvlData[1][2])); // blank field
    EXPECT_FALSE(kj::IsValidValue(price.FLvlData[2][1]));
    EXPECT_EQ(price.FLvlData[2][2], 7.0);
    EXPECT_TRUE(conj.FShowAttrCostChangeMsg);
}

TEST_F(KJConjTest, NonNegativeUtilitiesAreKeptAsTheyAre) {
    const std::string records = Rec({"1.5", "0,5", "4", "8", "12"}, "1") + Rec({"0", "2.5", "1", "3", "10"}, "") +
                                Rec({"0.5", "0.5", "2", "7", "6"}, "2");
    const kj::TKJStudy other = kj::ReadStudy(yac::Utf8ToAnsi(kDefs), records);
    // With a minimum of 0 nothing is shifted: FMinUtil is 0 and the stored data equals the text.
    EXPECT_DOUBLE_EQ(other.FConj.FMinUtil, 0.0);
    EXPECT_EQ(other.FConj.At(0)->FLvlData[0], (std::vector<double>{1.5, 0.0, 0.5}));
    EXPECT_EQ(other.FConj.At(1)->FLvlData[2], (std::vector<double>{12, 10, 6}));
}

TEST_F(KJConjTest, NoValidUtilityLeavesTheMinimumAtItsStartValue) {
    const std::vector<std::string> blank(5, "");
    const std::string records = Rec(blank, "1") + Rec(blank, "2") + Rec(blank, "");
    const kj::TKJStudy other = kj::ReadStudy(yac::Utf8ToAnsi(kDefs), records);
    // All 15 fields are blank, so no value ever lowers the minimum and it keeps kKJMaxValue, its
    // start value.
    EXPECT_EQ(other.FConj.FMinUtil, kj::kKJMaxValue);
}

TEST_F(KJConjTest, MeanUtilitiesAndImportancesFollowTheFilter) {
    kj::TKJConj& conj = FStudy.FConj;
    kj::TKJVars& vars = FStudy.FVars;
    // GetAttrUtils computes the level means and importances from the current filter; the test
    // calls it again after each filter change.
    conj.GetAttrUtils(vars);
    // Brand: means 5/3 and 5.5/3; price: 8/3, 13/2, 20/2 (blank fields left out).
    EXPECT_DOUBLE_EQ(conj.At(0)->FLvlUtil[0], 5.0 / 3);
    EXPECT_DOUBLE_EQ(conj.At(0)->FLvlUtil[1], 5.5 / 3);
    EXPECT_EQ(conj.At(1)->FLvlUtil, (std::vector<double>{8.0 / 3, 6.5, 10.0}));
    const double brandRange = 0.5 / 3;
    const double priceRange = 10.0 - 8.0 / 3;
    // Importance is the attribute's range of level means over the sum of all ranges: brand 5.5/3 -
    // 5/3 = 0.5/3, price 10 - 8/3, so price gets about 7.33/7.5, roughly 0.98.
    EXPECT_NEAR(conj.At(0)->FAttrImportance, brandRange / (brandRange + priceRange), 1e-15);
    EXPECT_NEAR(conj.At(1)->FAttrImportance, priceRange / (brandRange + priceRange), 1e-15);
    // Only record 1 (code 1): unweighted means of that record.
    kj::TKJVarCAT& sex = *vars.AtCAT(0);
    // FValFilter selects value 1 of SEX; SetFilter on the variable and then on the list applies
    // it, which also drops record 2 with its blank code.
    sex.FValFilter = {1, 0};
    sex.SetFilter();
    vars.SetFilter();
    conj.GetAttrUtils(vars);
    EXPECT_EQ(conj.At(1)->FLvlUtil, (std::vector<double>{5, 9, 13}));
    // FLvlMinUtil and FLvlMaxUtil are the lowest and highest of the filtered level means, 5 and
    // 13.
    EXPECT_DOUBLE_EQ(conj.At(1)->FLvlMinUtil, 5);
    EXPECT_DOUBLE_EQ(conj.At(1)->FLvlMaxUtil, 13);
    // A filter that selects no record: every mean 0, every importance 0.
    sex.FValFilter = {0, 0};
    sex.SetFilter();
    vars.SetFilter();
    conj.GetAttrUtils(vars);
    EXPECT_EQ(conj.At(0)->FLvlUtil, (std::vector<double>{0, 0}));
    // With no record selected the importances are 0, not the result of dividing zero by zero.
    EXPECT_EQ(conj.At(0)->FAttrImportance, 0.0);
    EXPECT_EQ(conj.At(1)->FAttrImportance, 0.0);
}

TEST_F(KJConjTest, LabelsAndLookUps) {
    const kj::TKJConj& conj = FStudy.FConj;
    const auto& brand = *conj.At(0);
    const auto& price = *conj.At(1)->AsNUM();
    EXPECT_EQ(brand.GetName(), "Brand");
    EXPECT_EQ(brand.GetLvlLabelEx(1), "Beta EN");
    // The categorical GetLvlLabel takes a fractional level index and rounds it to the nearest
    // level, 0.6 to 1; an index outside the levels gives an empty label.
    EXPECT_EQ(brand.GetLvlLabel(0.6), "Beta EN"); // nearest index
    EXPECT_EQ(brand.GetLvlLabel(5), "");
    // The numeric GetLvlLabel formats the value passed with Decimals = 1 between Prefix and the
    // current language's Postfix, keeping the Postfix's leading space.
    EXPECT_EQ(price.GetLvlLabel(3.5), "$3.5 PLN");
    EXPECT_EQ(price.GetLvlLabelEx(2), "$30.0 PLN");
    // 12.25 is shown with one decimal as 12.3.
    EXPECT_EQ(price.GetValLabel(12.25), "$12.3 PLN");
    // Switching mark and language changes both the decimal sign and which [PL]/[EN] part of
    // Postfix and labels is shown.
    xr::SetDecimalMark(',');
    yac::SetCurrentLang(yac::LangPL);
    EXPECT_EQ(price.GetValLabel(3.5), "$3,5 zł");
    EXPECT_EQ(brand.GetLvlLabelEx(1), "Beta PL");
    // ID lookups ignore case and compare IDs, not labels: "Cena", the Polish label of PRICE, is
    // not found.
    EXPECT_EQ(conj.GetAttrIdxByID("price"), 1);
    EXPECT_EQ(conj.GetAttrIdxByID("Cena"), -1);
    EXPECT_EQ(conj.GetAttrByID("BrAnD"), conj.At(0));
    EXPECT_EQ(conj.GetAttrByID("none"), nullptr);
    EXPECT_EQ(brand.GetLvlIdxByID("alfa", -1), 0);
    EXPECT_EQ(brand.GetLvlIdxByID("beta", -1), 1);
    // An unknown level ID returns the default given as the second argument.
    EXPECT_EQ(brand.GetLvlIdxByID("gamma", 7), 7);
}

TEST_F(KJConjTest, AllowedRanges) {
    const auto& price = *FStudy.FConj.At(1);
    // AllowedN lists the price levels allowed with brand level N; the lists are ascending, so the
    // first and last items are the minimum and maximum.
    EXPECT_EQ(price.GetMinAllowed(0), 0);
    EXPECT_EQ(price.GetMaxAllowed(0), 2);
    EXPECT_EQ(price.GetMinAllowed(1), 1);
    EXPECT_TRUE(price.IsAllowed(1, 2));
    EXPECT_FALSE(price.IsAllowed(1, 0));
    // A brand index with no Allowed list, here 5, allows no level.
    EXPECT_FALSE(price.IsAllowed(5, 0));
}

TEST_F(KJConjTest, CopiesAreIndependentAndKeepThePriceAttribute) {
    kj::TKJConj copy = FStudy.FConj;
    ASSERT_NE(copy.GetCostRepAttr(), nullptr);
    // The copy's cost-report attribute points into its own attributes, so it stays usable whatever
    // happens to the source.
    EXPECT_NE(copy.GetCostRepAttr(), FStudy.FConj.GetCostRepAttr()); // the copy's own attribute
    EXPECT_EQ(copy.GetCostRepAttr()->FID, FStudy.FConj.GetCostRepAttr()->FID);
    ASSERT_NE(copy.GetCostRepAttr()->AsNUM(), nullptr); // of the same kind
    // Writing to the copy's data must leave the fixture's 2.5 untouched.
    copy.At(0)->FLvlData[0][0] = 99;
    EXPECT_EQ(FStudy.FConj.At(0)->FLvlData[0][0], 2.5);
    const kj::TKJConjAttr* price = copy.GetCostRepAttr();
    kj::TKJConj moved = std::move(copy);
    // A move keeps the attribute objects at their addresses, so a pointer taken before the move
    // still matches.
    EXPECT_EQ(moved.GetCostRepAttr(), price); // a move keeps the attributes where they are
    EXPECT_EQ(moved.At(0)->FLvlData[0][0], 99);
    kj::TKJConj assigned;
    // Copy assignment builds new attribute objects as well, holding the same data.
    assigned = moved;
    EXPECT_EQ(assigned.Count(), moved.Count());
    EXPECT_NE(assigned.At(0), moved.At(0));
    EXPECT_EQ(assigned.At(0)->FLvlData[0][0], 99);
}

// Refused projects: the message says what is wrong and where, and the study that was loaded before
// stays exactly as it was.
struct Refusal {
    // Case name, printed with every failed expectation.
    const char* FName;
    std::string FDefs;
    std::string FRecords;
    const char* FExpected; // part of the English text
    // Part of the Polish text; an empty string matches any message, since find("") returns 0.
    const char* FExpectedPL;
    int FLine; // of the message position, 0 when not known
};

// Each case changes kDefs or kRecords in one place. Lines count from 1 in the definition text: 5
// opens SEX, 15 ConjDef, 23 BRAND and 33 PRICE, and most definition errors point at the opening
// line of the set that holds them; record errors give the record number.
std::vector<Refusal> RefusalCases() {
    const std::string conjStart = "  Set ConjDef\r\n";
    return {
        {"price index outside", Replace(kDefs, "CostRepAttrIdx = 1;", "CostRepAttrIdx = 2;"), kRecords,
         "the price attribute index (CostRepAttrIdx = 2) lies outside the attributes (0-1)", "CostRepAttrIdx = 2", 15},
        {"price index negative", Replace(kDefs, "CostRepAttrIdx = 1;", "CostRepAttrIdx = -1;"), kRecords,
         "(CostRepAttrIdx = -1) lies outside", "leży poza atrybutami", 15},
        {"price attribute categorical", Replace(kDefs, "CostRepAttrIdx = 1;", "CostRepAttrIdx = 0;"), kRecords,
         "attribute 1 \"BRAND\": the price attribute (CostRepAttrIdx) must be numeric", "musi być liczbowy", 15},
        {"allowed names a missing level", Replace(kDefs, "Allowed1 = 1, 2;", "Allowed1 = 1, 3;"), kRecords,
         "attribute 2 \"PRICE\": the list Allowed1 names level 3, which the attribute does not have", "Allowed1", 33},
        {"allowed names a negative level", Replace(kDefs, "Allowed0 = 0, 1, 2;", "Allowed0 = -1, 1;"), kRecords,
         "the list Allowed0 names level -1", "Allowed0", 33},
        {"allowed missing", Replace(kDefs, "      Allowed1 = 1, 2;\r\n", ""), kRecords,
         "attribute 2 \"PRICE\": the list Allowed1 (the levels allowed for brand 1) is missing", "brak listy Allowed1",
         33},
        {"allowed not ascending", Replace(kDefs, "Allowed1 = 1, 2;", "Allowed1 = 2, 1;"), kRecords,
         "the list Allowed1 is not ascending", "nie jest rosnąca", 33},
        {"numeric levels not ascending", Replace(kDefs, "LvlValue = 10, 20, 30;", "LvlValue = 10, 30, 20;"), kRecords,
         "attribute 2 \"PRICE\": the level values (LvlValue) are not ascending: level 2", "nie są rosnące", 33},
        {"numeric levels equal", Replace(kDefs, "LvlValue = 10, 20, 30;", "LvlValue = 10, 10, 30;"), kRecords,
         "not ascending: level 1", "poziom 1", 33},
        {"first attribute numeric",
         Replace(Replace(kDefs, "Set ConjCATDef", "Set ConjNUMDef"), "LvlLabel = \"Alfa\", \"[PL]Beta PL[EN]Beta EN\";",
                 "LvlValue = 1, 2;"),
         kRecords, "attribute 1 \"BRAND\": the first attribute (the brand) must be categorical", "kategorialny", 23},
        {"no attributes",
         kDefs.substr(0, kDefs.find(conjStart)) + conjStart + "    AllowAvgUtils = 1;\r\n  End;\r\nEnd;\r\n", kRecords,
         "the project has no attribute", "nie ma żadnego atrybutu", 0},
        {"level count 0", Replace(kDefs, "LvlCount = 3;", "LvlCount = 0;"), kRecords,
         "the level count (LvlCount = 0) must be at least 1", "LvlCount = 0", 33},
        {"LvlPos short", Replace(kDefs, "LvlPos = 11, 16, 21;", "LvlPos = 11, 16;"), kRecords,
         "attribute 2 \"PRICE\": the list LvlPos has 2 items but the level count (LvlCount) is 3", "LvlPos ma 2", 33},
        {"LvlValue short", Replace(kDefs, "LvlValue = 10, 20, 30;", "LvlValue = 10, 20;"), kRecords,
         "the list LvlValue has 2 items", "LvlValue", 33},
        {"LvlLabel short", Replace(kDefs, "LvlLabel = \"Alfa\", \"[PL]Beta PL[EN]Beta EN\";", "LvlLabel = \"Alfa\";"),
         kRecords, "attribute 1 \"BRAND\": the list LvlLabel has 1 items", "LvlLabel", 23},
        {"LvlCosts short", Replace(kDefs, "LvlCosts = 100, 50.5;", "LvlCosts = 100;"), kRecords,
         "the list LvlCosts has 1 items", "LvlCosts", 23},
        {"LvlIDs short", Replace(kDefs, "LvlIDs = \"Alfa\", \"BETA\";", "LvlIDs = \"Alfa\";"), kRecords,
         "the list LvlIDs has 1 items", "LvlIDs", 23},
        {"level field before the record", Replace(kDefs, "LvlPos = 1, 6;", "LvlPos = 0, 6;"), kRecords,
         "the field of level 0 (LvlPos = 0) lies outside the record", "leży poza rekordem", 23},
        {"ValValue short", Replace(kDefs, "ValValue = 1, 2;", "ValValue = 1;"), kRecords,
         "variable \"SEX\": the list ValValue has 1 items but ValCount is 2", "ValValue ma 1", 11},
        {"ValLabel short", Replace(kDefs, "ValLabel = \"[PL]K[EN]F\", \"[PL]M[EN]M\";", "ValLabel = \"F\";"), kRecords,
         "the list ValLabel has 1 items but ValCount is 2", "ValLabel", 12},
        {"ValCount negative", Replace(kDefs, "ValCount = 2;", "ValCount = -2;"), kRecords,
         "variable \"SEX\": the value count (ValCount) is negative", "ujemna", 5},
        {"variable field before the record", Replace(kDefs, "Pos = 27;", "Pos = 0;"), kRecords,
         "variable \"SEX\": the field (Pos, Len) lies outside the record", "poza rekordem", 5},
        {"record count 0", Replace(kDefs, "RecCount = 3;", "RecCount = 0;"), kRecords,
         "The project's record count is 0: the record table cannot be read", "wynosi 0", 0},
        {"record count too large", Replace(kDefs, "RecCount = 3;", "RecCount = 88;"), kRecords,
         "The record count (88) is larger than the data block (87 bytes) can hold", "przekracza", 0},
        {"more utility columns than characters", Replace(kDefs, "RecCount = 3;", "RecCount = 20;"), kRecords,
         "A record of the data table holds only 4 characters but the conjoint model defines 5 utility columns",
         "ma tylko 4 znaki", 0},
        {"utility not a number", kDefs, Replace(kRecords, "   -1", "  -1x"),
         "Record 2, attribute \"PRICE\", level 0: the utility \"-1x\" is not a number", "nie jest liczbą", 2},
        {"code not a number", kDefs, Replace(kRecords, "   12 1\r\n", "   12 x\r\n"),
         "Record 1, variable \"SEX\": the value \"x\" is not an integer", "nie jest liczbą całkowitą", 1},
        {"unknown definition in VarsDef", Replace(kDefs, "Set VarsCATDef", "Set VarsNUMDef"), kRecords, "", "", 5},
        {"entry out of order",
         Replace(kDefs, "      LvlLen = 5;\r\n      LvlPos = 1, 6;\r\n",
                 "      LvlPos = 1, 6;\r\n      LvlLen = 5;\r\n"),
         kRecords, "", "", 28},
    };
}

TEST_F(KJConjTest, RefusedProjectsNameTheProblemAndLeaveTheStudyUnchanged) {
    for (const Refusal& c : RefusalCases()) {
        // Each case reads into copies of the fixture's parts, so after the throw they can be
        // compared with the fixture.
        std::string surveyID = FStudy.FSurveyID;
        kj::TKJVars vars = FStudy.FVars;
        kj::TKJConj conj = FStudy.FConj;
        try {
            // ReadStudyInto must throw; reaching the next line counts as a failure.
            kj::ReadStudyInto(surveyID, vars, conj, yac::Utf8ToAnsi(c.FDefs), c.FRecords, "bad.ztw");
            ADD_FAILURE() << c.FName << ": not refused";
        } catch (const yac::EYAC& e) {
            const std::string en = e.TextFor(yac::LangEN);
            const std::string pl = e.TextFor(yac::LangPL);
            EXPECT_NE(en.find(c.FExpected), std::string::npos) << c.FName << ": " << en;
            EXPECT_NE(pl.find(c.FExpectedPL), std::string::npos) << c.FName << ": " << pl;
            // Checks that the message is translated rather than the English text given for both
            // languages.
            EXPECT_NE(pl, en) << c.FName;
            EXPECT_EQ(e.File(), "bad.ztw") << c.FName;
            if (c.FLine != 0) {
                EXPECT_EQ(e.Line(), c.FLine) << c.FName << ": " << en;
            }
        }
        // Whichever step failed, survey ID, variables, attributes, utilities and FMinUtil keep the
        // values read from kDefs.
        EXPECT_EQ(surveyID, "TEST-1") << c.FName;
        EXPECT_EQ(vars.FRecCount, 3) << c.FName;
        ASSERT_EQ(vars.Count(), 1) << c.FName;
        EXPECT_EQ(vars.At(0)->FData, FStudy.FVars.At(0)->FData) << c.FName;
        ASSERT_EQ(conj.Count(), 2) << c.FName;
        EXPECT_EQ(conj.FCostRepAttrIdx, 1) << c.FName;
        EXPECT_EQ(conj.At(0)->FLvlData, FStudy.FConj.At(0)->FLvlData) << c.FName;
        EXPECT_EQ(conj.At(1)->AsNUM()->FLvlValue, (std::vector<double>{10, 20, 30})) << c.FName;
        EXPECT_DOUBLE_EQ(conj.FMinUtil, -1.0) << c.FName;
    }
}

// Each reading step on its own leaves its object unchanged when it refuses.
TEST_F(KJConjTest, RefusingStepsLeaveTheirObjectUnchanged) {
    // Allowed1 = 7 names a level PRICE lacks, so reading fails inside ConjDef after VarsDef was
    // read.
    const std::string conjDefs = Replace(kDefs, "Allowed1 = 1, 2;", "Allowed1 = 7;");
    yac::TYACMsgList msgs(0, 1);
    // Drives the reader by hand in the order the definition text nests: project, SurveyID,
    // VarsDef, then ConjDef.
    yac::TYDSScanner scanner(msgs, yac::Utf8ToAnsi(conjDefs), "bad.ztw");
    scanner.NextToken();
    ASSERT_TRUE(scanner.AcceptDef("ZTWProject"));
    std::string id;
    scanner.AcceptValueString("SurveyID", id, false);
    ASSERT_TRUE(scanner.AcceptDef("VarsDef"));
    kj::TKJVars vars = FStudy.FVars;
    vars.LoadStream(scanner);
    ASSERT_TRUE(scanner.AcceptDef("ConjDef"));
    kj::TKJConj conj = FStudy.FConj;
    // The failure lies in the second attribute, yet the attribute count, Allowed lists and level
    // data keep their state from before the call.
    EXPECT_THROW(conj.LoadStream(scanner), yac::EYAC);
    EXPECT_EQ(conj.Count(), 2);
    EXPECT_EQ(conj.At(1)->FAllowed, FStudy.FConj.At(1)->FAllowed);
    EXPECT_EQ(conj.At(1)->FLvlData, FStudy.FConj.At(1)->FLvlData);

    // Utilities: a bad field in the last record leaves every utility as it was.
    EXPECT_THROW(conj.GetDataStream(Replace(kRecords, "    6 2", "    ? 2"), 3, "bad.ztw"), yac::EYAC);
    // The bad field is the price level 2 of record 3, the last one read, yet the level data and
    // minimum from the earlier read stay.
    EXPECT_EQ(conj.At(1)->FLvlData, FStudy.FConj.At(1)->FLvlData);
    EXPECT_DOUBLE_EQ(conj.FMinUtil, -1.0);
    // A record count of 0 is refused and FRecCount stays 3.
    EXPECT_THROW(conj.GetDataStream(kRecords, 0, "bad.ztw"), yac::EYAC);
    EXPECT_EQ(conj.FRecCount, 3);
}

TEST(KJConjValidateTest, BuilderStudiesAreCheckedLikeProjects) {
    // Builder studies pass the same checks as read projects: a numeric first attribute, descending
    // numeric level values and the further faulty settings below are refused with yac::EYAC.
    EXPECT_NO_THROW(kj::TKJStudyBuilder(2).CatAttr("B", {"a", "b"}).NumAttr("P", {1, 2}).Build());
    EXPECT_THROW(kj::TKJStudyBuilder(2).NumAttr("P", {1, 2}).Build(), yac::EYAC);
    EXPECT_THROW(kj::TKJStudyBuilder(2).CatAttr("B", {"a"}).NumAttr("P", {2, 1}).Build(), yac::EYAC);
    EXPECT_THROW(kj::TKJStudyBuilder(2).CatAttr("B", {"a"}).NumAttr("P", {1, 2}).Allowed(1, 0, {2}).Build(), yac::EYAC);
    EXPECT_THROW(kj::TKJStudyBuilder(2).CatAttr("B", {"a"}).CostRep(0, 0, 3).Build(), yac::EYAC);
}

} // namespace
