/*
 * Tests TKJConjOffer on a small fixed study. The covered paths are default levels, validated value
 * setting, placement of values between levels, utility interpolation, level-cost sums with
 * cost-reporting bounds, and price alignment with its user prompt. Level texts, copying, and
 * reading and writing of "ConjOffer" definition text are covered too. Each fixture test gets a
 * fresh study, English language and '.' as decimal mark, so tests may change costs, flags or
 * language freely. Dialogs are scripted by TXRScriptedDialogsScope, which records the prompts and
 * supplies answers. A final test checks TKJIdxObject::CreateWith.
 */
#include "model/data/KJConjOffer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/data/KJConj.h"
#include "model/data/KJIdxObject.h"
#include "model/data/KJStudyBuilder.h"
#include "xr/XRDialogs.h"
#include "xr/XRLocale.h"
#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"
#include "yac/YACLangStr.h"
#include "yac/YACMsgList.h"
#include "yac/YDSScanner.h"
#include "yac/YDSWriter.h"

namespace {

using kj::TKJConjOffer;

// BRAND (costs 100, 90), SIZE (costs 50, 10; brand 1 may only take size 1), WEIGHT (numeric 10, 20, 30
// with costs 0, 40, 40) and PRICE (numeric 100 … 250; brand 1 may only take 150 and 200); cost
// reporting 10 % / 20 % on PRICE. Two records.
kj::TKJStudy MakeStudy() {
    // UtilRow lists 11 utilities per record in attribute order: brand 1, 2; size 3, 4; weight 4,
    // 6, 8; price 10, 20, 30, 40. Record 1 lacks weight level 1. Allowed restricts brand 1 to size
    // 1 and to price levels 1–2 (150 and 200).
    return kj::TKJStudyBuilder(2)
        .CatAttr("BRAND", {"[PL]Alfa PL[EN]Alfa", "Beta"}, {100, 90}, {"B0", "B1"})
        .CatAttr("SIZE", {"Small", "Large"}, {50, 10}, {"S0", "S1"})
        .NumAttr("WEIGHT", {10, 20, 30}, {0, 40, 40}, 1, "", " g", {"W0", "W1", "W2"})
        .NumAttr("PRICE", {100, 150, 200, 250}, {}, 2, "", " zł", {"P0", "P1", "P2", "P3"})
        .Allowed(1, 1, {1})
        .Allowed(3, 1, {1, 2})
        .CostRep(10, 20, 3)
        .UtilRow(0, {1, 2, 3, 4, 4, 6, 8, 10, 20, 30, 40})
        .UtilRow(1, {1, 2, 3, 4, 4, kj::kKJMissingValue, 8, 10, 20, 30, 40})
        .Build();
}

class KJConjOfferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests expect English texts and '.' decimals, as in "17.5 g".
        yac::SetCurrentLang(yac::LangEN);
        xr::SetDecimalMark('.');
    }
    // Tests switch to Polish, so English is restored after each test.
    void TearDown() override { yac::SetCurrentLang(yac::LangEN); }

    // Sets the levels directly, with no brand checks, so tests can place offers outside allowed
    // ranges.
    TKJConjOffer Offer(std::vector<double> ALevels) {
        TKJConjOffer offer(FStudy.FConj);
        offer.FAttrLvl = std::move(ALevels);
        offer.FActive = true;
        return offer;
    }

    // A new study per test, because some tests change its costs and flags.
    kj::TKJStudy FStudy = MakeStudy();
};

TEST_F(KJConjOfferTest, DefaultLevelsAreTheLowestAllowedForTheBrand) {
    TKJConjOffer offer(FStudy.FConj);
    offer.AddBaseAttrLevels(0, true);
    // For brand 0 every lowest level is allowed. For brand 1 the lowest allowed are size 1 and
    // price 150, and the second argument sets FActive.
    EXPECT_EQ(offer.FAttrLvl, (std::vector<double>{0, 0, 10, 100}));
    EXPECT_TRUE(offer.FActive);
    offer.AddBaseAttrLevels(1, false);
    EXPECT_EQ(offer.FAttrLvl, (std::vector<double>{1, 1, 10, 150}));
    EXPECT_FALSE(offer.FActive);
}

// The editors set values through the offer: only what the offer's brand allows is taken.
TEST_F(KJConjOfferTest, SetAttrValueTakesOnlyWhatTheBrandAllows) {
    struct Case {
        const char* FName;
        int FBrand;
        int FAttr;
        double FValue;
        bool FTaken;
    };
    const Case cases[] = {
        {"allowed size", 0, 1, 1, true},
        {"size not allowed for brand 1", 1, 1, 0, false},
        {"size beyond the levels", 0, 1, 2, false},
        {"weight between levels", 0, 2, 25, true},
        {"weight below the levels", 0, 2, 5, false},
        {"price inside brand 1's range", 1, 3, 175, true},
        {"price above brand 1's range", 1, 3, 250, false},
        {"price below brand 1's range", 1, 3, 100, false},
        {"another brand", 0, 0, 1, true},
        {"a brand the model lacks", 0, 0, 2, false},
        {"an attribute the model lacks", 0, 4, 0, false},
    };
    // Each case starts from the brand's default offer. A refused value must leave every level
    // unchanged.
    for (const Case& c : cases) {
        TKJConjOffer offer(FStudy.FConj);
        offer.AddBaseAttrLevels(c.FBrand, true);
        const std::vector<double> before = offer.FAttrLvl;
        EXPECT_EQ(offer.SetAttrValue(c.FAttr, c.FValue), c.FTaken) << c.FName;
        std::vector<double> expected = before;
        if (c.FTaken) {
            expected[static_cast<std::size_t>(c.FAttr)] = c.FValue;
        }
        EXPECT_EQ(offer.FAttrLvl, expected) << c.FName;
    }
}

TEST_F(KJConjOfferTest, LocatesValuesOnTheLevels) {
    struct Case {
        int FAttr;
        double FValue;
        int FL1;
        int FL2;
        double FLProp;
    };
    // FLProp is the weight of FL1. For 12.5 between 10 and 20, the value lies a quarter of the way
    // up, so FLProp = 0.75. On a level, FL1 = FL2 and FLProp = 1.
    const std::vector<Case> cases = {
        {2, 25, 1, 2, 0.5},
        {2, 30, 2, 2, 1.0},
        {2, 20, 1, 1, 1.0},
        {2, 12.5, 0, 1, 0.75},
        {2, 10, 0, 0, 1.0},
        // Outside the levels: the nearest end level (the levels do not reach further).
        {2, 5, 0, 0, 1.0},
        {2, 35, 2, 2, 1.0},
        {2, -1e300, 0, 0, 1.0},
        // Categorical: the nearest level index, held inside the levels.
        {1, 0.6, 1, 1, 1.0},
        {1, 0.4, 0, 0, 1.0},
        {1, 7, 1, 1, 1.0},
        {1, -3, 0, 0, 1.0},
    };
    for (const Case& c : cases) {
        TKJConjOffer offer = Offer({0, 0, 10, 100});
        offer.FAttrLvl[static_cast<std::size_t>(c.FAttr)] = c.FValue;
        const kj::TKJAttrIntLvl t = offer.GetAttrLvlInt(c.FAttr);
        EXPECT_EQ(t.FL1, c.FL1) << c.FAttr << " " << c.FValue;
        EXPECT_EQ(t.FL2, c.FL2) << c.FAttr << " " << c.FValue;
        EXPECT_DOUBLE_EQ(t.FLProp, c.FLProp) << c.FAttr << " " << c.FValue;
    }
}

TEST_F(KJConjOfferTest, RecordUtilitiesInterpolateInsideTheAllowedRange) {
    struct Case {
        const char* FName;
        std::vector<double> FLevels;
        int FRec;
        int FAttr;
        double FExpected; // kKJMissingValue for missing
    };
    // Missing results are checked with IsValidValue rather than by equality.
    const double missing = kj::kKJMissingValue;
    // Interpolation example: weight 25 lies midway between 20 (utility 6) and 30 (utility 8),
    // giving 7. Price 175 gives (20 + 30) / 2 = 25.
    const std::vector<Case> cases = {
        {"categorical brand", {1, 0, 10, 100}, 0, 0, 2},
        {"categorical size", {0, 1, 10, 100}, 0, 1, 4},
        {"between two levels", {0, 0, 25, 100}, 0, 2, 7},
        {"on a level", {0, 0, 30, 100}, 0, 2, 8},
        {"below the levels", {0, 0, 5, 100}, 0, 2, 4},
        {"price between levels", {0, 0, 10, 175}, 0, 3, 25},
        // Brand 1 allows prices 150 and 200 only: 100 takes the utility of 150.
        {"below the allowed range", {1, 1, 10, 100}, 0, 3, 20},
        {"above the allowed range", {1, 1, 10, 250}, 0, 3, 30},
        // A missing neighbouring utility leaves the attribute without utility for the record.
        {"missing neighbour", {0, 0, 15, 100}, 1, 2, missing},
        {"missing level itself", {0, 0, 20, 100}, 1, 2, missing},
        {"missing lower neighbour", {0, 0, 25, 100}, 1, 2, missing},
    };
    for (const Case& c : cases) {
        const TKJConjOffer offer = Offer(c.FLevels);
        const double u = offer.GetRecAttrUtil(c.FRec, c.FAttr);
        if (c.FExpected == missing) {
            EXPECT_FALSE(kj::IsValidValue(u)) << c.FName << ": " << u;
        } else {
            EXPECT_DOUBLE_EQ(u, c.FExpected) << c.FName;
        }
    }
    // Record 1 between levels 0 and 1 of WEIGHT has utility 4 at level 0 but none at level 1.
    EXPECT_DOUBLE_EQ(Offer({0, 0, 10, 100}).GetRecAttrUtil(1, 2), 4);
}

TEST_F(KJConjOfferTest, CostIsSummedFromLevelCosts) {
    // 100 (brand) + 50 (size) + 0 × 0.25 + 40 × 0.75 (weight 17.5) + 0 (price) = 180.
    TKJConjOffer offer = Offer({0, 0, 17.5, 150});
    // GetOfferCost fills FCost, the reporting bounds, their integer forms and the text.
    offer.GetOfferCost();
    EXPECT_DOUBLE_EQ(offer.FCost, 180);
    // The bounds are the cost minus 10 % and plus 20 %: 180 × 0.9 = 162 and 180 × 1.2 = 216.
    EXPECT_DOUBLE_EQ(offer.FCostMin, 162);
    EXPECT_DOUBLE_EQ(offer.FCostMax, 216);
    EXPECT_EQ(offer.FCostMinInt, 162);
    EXPECT_EQ(offer.FCostMaxInt, 216);
    EXPECT_EQ(offer.GetOfferCostText(), "162-216");
}

TEST_F(KJConjOfferTest, CostBoundsRoundOutwards) {
    // Only brand costs remain, so the low offer costs 170 and the high one 188.
    FStudy.FConj.At(0)->FLvlCost = {170, 188};
    FStudy.FConj.At(1)->FLvlCost = {0, 0};
    FStudy.FConj.At(2)->FLvlCost = {0, 0, 0};
    FStudy.FConj.FCostRepMinPerc = 5;
    FStudy.FConj.FCostRepMaxPerc = 15;
    TKJConjOffer low = Offer({0, 0, 10, 100});
    low.GetOfferCost();
    EXPECT_DOUBLE_EQ(low.FCostMin, 161.5);
    // 170 × 0.95 = 161.5 rounds down to 161.
    EXPECT_EQ(low.FCostMinInt, 161);
    TKJConjOffer high = Offer({1, 1, 10, 150});
    high.GetOfferCost();
    EXPECT_DOUBLE_EQ(high.FCostMax, 216.2);
    // 188 × 1.15 = 216.2 rounds up to 217.
    EXPECT_EQ(high.FCostMaxInt, 217);
}

TEST_F(KJConjOfferTest, PriceAlignmentAndItsNotice) {
    // The scope records every dialog call and answers with the pushed results.
    xr::TXRScriptedDialogsScope dialogs;
    TKJConjOffer offer = Offer({0, 0, 17.5, 150});
    // The user sets the price directly: it is not corrected.
    EXPECT_FALSE(offer.AlignOfferCost(3));
    EXPECT_EQ(offer.FAttrLvl[3], 150);
    EXPECT_TRUE(dialogs->Calls().empty());
    // Another attribute changed: 150 moves up to 162 and the user is asked; No stops the notices.
    dialogs->PushAnswer(xr::TXRModalResult::No);
    // 150 is below the lower bound 162, so the price is raised and AlignOfferCost returns true.
    EXPECT_TRUE(offer.AlignOfferCost(1));
    EXPECT_EQ(offer.FAttrLvl[3], 162);
    ASSERT_EQ(dialogs->Calls().size(), 1U);
    EXPECT_EQ(dialogs->Calls()[0].FCall, xr::TXRScriptedDialogs::TCallKind::YesNo);
    EXPECT_EQ(dialogs->Calls()[0].FText.rfind("Due to changes of offer parameters", 0), 0U);
    EXPECT_NE(dialogs->Calls()[0].FText.find("adjusted.\r\rDo you wish"), std::string::npos);
    // Answering No clears the study-wide flag that allows further notices.
    EXPECT_FALSE(FStudy.FConj.FShowAttrCostChangeMsg);
    // Later adjustments still happen, silently.
    offer.FAttrLvl[3] = 250;
    EXPECT_TRUE(offer.AlignOfferCost(0));
    // 250 is above the upper bound 216, so the price is lowered.
    EXPECT_EQ(offer.FAttrLvl[3], 216);
    EXPECT_EQ(dialogs->Calls().size(), 1U);
    // Inside the range: nothing changes.
    EXPECT_FALSE(offer.AlignOfferCost(0));
    EXPECT_EQ(offer.FAttrLvl[3], 216);
    // Without cost reporting nothing is aligned.
    FStudy.FConj.FAllowCostRep = false;
    offer.FAttrLvl[3] = 100;
    EXPECT_FALSE(offer.AlignOfferCost(0));
    EXPECT_EQ(offer.FAttrLvl[3], 100);
}

TEST_F(KJConjOfferTest, PriceNoticeAnsweredYesKeepsNotifyingInPolish) {
    xr::TXRScriptedDialogsScope dialogs;
    yac::SetCurrentLang(yac::LangPL);
    // Price 100 is below 162, so the price is aligned and the prompt appears.
    TKJConjOffer offer = Offer({0, 0, 17.5, 100});
    dialogs->PushAnswer(xr::TXRModalResult::Yes);
    EXPECT_TRUE(offer.AlignOfferCost(2));
    // A Yes answer keeps later notices enabled.
    EXPECT_TRUE(FStudy.FConj.FShowAttrCostChangeMsg);
    ASSERT_EQ(dialogs->Calls().size(), 1U);
    EXPECT_EQ(dialogs->Calls()[0].FText.rfind("Ze względu na zmianę parametrów oferty", 0), 0U);
}

TEST_F(KJConjOfferTest, LevelTexts) {
    const TKJConjOffer offer = Offer({0, 1, 17.5, 150});
    // The argument sets how many texts go on the first line. With -1 each text gets its own line,
    // and with 0 all share one line. Weight has one decimal and price two, with units, and Polish
    // picks the "[PL]" part of the brand label.
    EXPECT_EQ(offer.GetAllAttrText(-1), "Alfa\nLarge\n17.5 g\n150.00 zł");
    EXPECT_EQ(offer.GetAllAttrText(2), "Alfa: Large\n17.5 g: 150.00 zł");
    EXPECT_EQ(offer.GetAllAttrText(0), "Alfa: Large: 17.5 g: 150.00 zł");
    yac::SetCurrentLang(yac::LangPL);
    EXPECT_EQ(offer.GetAllAttrText(1), "Alfa PL\nLarge: 17.5 g: 150.00 zł");
}

TEST_F(KJConjOfferTest, CopyStartsWithoutMarketData) {
    TKJConjOffer source = Offer({1, 1, 20, 200});
    source.FFlexSel = true;
    source.FBaseParams = {45, 1, 2, 3, 4, 5, 6, 7, 8};
    source.GetOfferCost();
    TKJConjOffer copy(FStudy.FConj);
    copy.FBaseParams.fill(9);
    // Copy takes levels and flags but clears base parameters (even the 9s already there) and cost
    // fields.
    copy.Copy(source);
    EXPECT_EQ(copy.FAttrLvl, source.FAttrLvl);
    EXPECT_TRUE(copy.FActive);
    EXPECT_TRUE(copy.FFlexSel);
    EXPECT_EQ(copy.FBaseParams, (std::array<double, 9>{}));
    EXPECT_EQ(copy.FCost, 0);
    EXPECT_EQ(copy.FCostMaxInt, 0);
    // A value copy keeps everything.
    const TKJConjOffer full = source;
    EXPECT_EQ(full.FBaseParams, source.FBaseParams);
    EXPECT_EQ(full.FCost, source.FCost);
}

// Reading a "ConjOffer" body from definition text (UTF-8 here, Windows-1250 for the scanner).
TKJConjOffer Load(kj::TKJConj& AConj, const std::string& ABody, const std::vector<std::string>& AAttrIDs, bool ABase) {
    yac::TYACMsgList msgs(0, 1);
    // The body is wrapped in a "Set ConjOffer … End;" block and converted to ANSI. The scanner is
    // advanced past the header before LoadStream reads the body. AAttrIDs gives the attribute of
    // each position in AttrLvlIDs, and ABase lets BaseParams be read.
    yac::TYDSScanner scanner(msgs, yac::Utf8ToAnsi("Set ConjOffer\r\n" + ABody + "End;\r\n"), "offer.zwn");
    scanner.NextToken();
    EXPECT_TRUE(scanner.AcceptDef("ConjOffer"));
    TKJConjOffer offer(AConj);
    offer.LoadStream(scanner, AAttrIDs, ABase);
    return offer;
}

TEST_F(KJConjOfferTest, ReadsOffersByAttributeAndLevelIdentifiers) {
    const std::vector<std::string> ids = {"PRICE", "size", "BRAND", "COLOUR", "WEIGHT"};
    struct Case {
        const char* FName;
        std::string FBody;
        std::vector<std::string> FAttrIDs;
        bool FBase;
        bool FActive;
        std::vector<double> FLevels;
        std::array<double, 9> FParams;
    };
    const std::array<double, 9> none{};
    // The cases show how identifiers are matched: "size", "s1" and "b1" match SIZE, S1 and B1
    // regardless of case. "12,5" reads as 12.5, and unknown attribute identifiers are skipped.
    // Without an Active line the offer loads as active. Missing BaseParams are zero, and values
    // past nine are dropped.
    const std::vector<Case> cases = {
        {"reordered attributes",
         "Active = 0;\r\nAttrLvlIDs = \"175.5\", \"s1\", \"b1\", \"X\", \"12,5\";\r\n",
         ids,
         false,
         false,
         {1, 1, 12.5, 175.5},
         none},
        {"unknown level loads as level 0",
         "Active = 1;\r\nAttrLvlIDs = \"100\", \"S9\", \"B1\";\r\n",
         ids,
         false,
         true,
         {1, 0, 10, 100},
         none},
        {"unknown attribute keeps its default",
         "Active = 1;\r\nAttrLvlIDs = \"B1\", \"20\";\r\n",
         {"BRAND", "X"},
         false,
         true,
         {1, 0, 10, 100},
         none},
        {"more identifiers than attributes",
         "Active = 1;\r\nAttrLvlIDs = \"B1\", \"9\";\r\n",
         {"BRAND"},
         false,
         true,
         {1, 0, 10, 100},
         none},
        {"values outside the levels are kept",
         "AttrLvlIDs = \"1000\";\r\n",
         {"PRICE"},
         false,
         true,
         {0, 0, 10, 1000},
         none},
        {"market data",
         "Active = 1;\r\nAttrLvlIDs = \"B0\";\r\nBaseParams = 45, 1, 2, 3, 4, 5, 6, 7, 8;\r\n",
         {"BRAND"},
         true,
         true,
         {0, 0, 10, 100},
         {45, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"only nine values are kept",
         "Active = 1;\r\nAttrLvlIDs = \"B0\";\r\nBaseParams = 45, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10;\r\n",
         {"BRAND"},
         true,
         true,
         {0, 0, 10, 100},
         {45, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"fewer values",
         "Active = 1;\r\nAttrLvlIDs = \"B0\";\r\nBaseParams = 45.5;\r\n",
         {"BRAND"},
         true,
         true,
         {0, 0, 10, 100},
         {45.5, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const TKJConjOffer offer = Load(FStudy.FConj, c.FBody, c.FAttrIDs, c.FBase);
        EXPECT_EQ(offer.FActive, c.FActive) << c.FName;
        EXPECT_EQ(offer.FAttrLvl, c.FLevels) << c.FName;
        EXPECT_EQ(offer.FBaseParams, c.FParams) << c.FName;
    }
}

TEST_F(KJConjOfferTest, RefusesMalformedOffers) {
    struct Case {
        const char* FName;
        std::string FBody;
        bool FBase;
        const char* FExpected;
    };
    // Market data are refused when ABase is false. The empty expected text accepts any message.
    const std::vector<Case> cases = {
        {"price not a number", "AttrLvlIDs = \"B0\", \"cheap\";\r\n", false,
         "The value \"cheap\" of attribute \"PRICE\" is not a number"},
        {"market data in a report scenario", "AttrLvlIDs = \"B0\";\r\nBaseParams = 1;\r\n", false, ""},
    };
    for (const Case& c : cases) {
        try {
            Load(FStudy.FConj, c.FBody, {"BRAND", "PRICE"}, c.FBase);
            ADD_FAILURE() << c.FName << ": not refused";
        } catch (const yac::EYAC& e) {
            EXPECT_NE(std::string(e.what()).find(c.FExpected), std::string::npos) << c.FName << ": " << e.what();
            // Errors carry the source file name and a positive line.
            EXPECT_EQ(e.File(), "offer.zwn") << c.FName;
            EXPECT_GT(e.Line(), 0) << c.FName;
        }
    }
}

TEST_F(KJConjOfferTest, WritesAndReadsBack) {
    TKJConjOffer offer = Offer({1, 1, 17.5, 162.125});
    offer.FBaseParams = {45, 10, 20, 30, 40, 50, 60, 70, 80.5};
    yac::TYDSWriter writer;
    offer.SaveStream(writer, true);
    const std::string text = writer.TakeBytes();
    // Numeric levels and base parameters are written with two decimals, so 162.125 becomes
    // "162.13" and reads back rounded.
    EXPECT_EQ(text, yac::Utf8ToAnsi("Set ConjOffer\r\n"
                                    "  Active = 1;\r\n"
                                    "  AttrLvlIDs = \"B1\", \"S1\", \"17.5\", \"162.13\";\r\n"
                                    "  BaseParams = 45.00, 10.00, 20.00, 30.00, 40.00, 50.00, 60.00, 70.00, 80.50;\r\n"
                                    "End;\r\n"));
    // The header line and the closing "End;" are stripped, because Load adds them again.
    const std::string body = yac::AnsiToUtf8(text.substr(text.find("\r\n") + 2));
    const TKJConjOffer back =
        Load(FStudy.FConj, body.substr(0, body.rfind("End;")), {"BRAND", "SIZE", "WEIGHT", "PRICE"}, true);
    EXPECT_EQ(back.FAttrLvl, (std::vector<double>{1, 1, 17.5, 162.13}));
    EXPECT_EQ(back.FBaseParams, offer.FBaseParams);
    // Without market data, and appended with an indentation.
    std::string stream = "X\r\n";
    int indent = 4;
    offer.FActive = false;
    // This overload appends to the string. The block starts at the given indent, its lines go two
    // columns deeper, and BaseParams are left out when the last argument is false.
    offer.SaveStream(stream, indent, false);
    EXPECT_EQ(stream, "X\r\n"
                      "    Set ConjOffer\r\n"
                      "      Active = 0;\r\n"
                      "      AttrLvlIDs = \"B1\", \"S1\", \"17.5\", \"162.13\";\r\n"
                      "    End;\r\n");
}

TEST(KJIdxObjectTest, CreateWithKeepsIndexAndKind) {
    // CreateWith must keep both the index and the kind it is given.
    const auto attr = kj::TKJIdxObject::CreateWith(3, kj::TKJIdxObjectKind::okAttr);
    const auto param = kj::TKJIdxObject::CreateWith(8, kj::TKJIdxObjectKind::okParam);
    EXPECT_EQ(attr.FIdx, 3);
    EXPECT_EQ(attr.FKind, kj::TKJIdxObjectKind::okAttr);
    EXPECT_EQ(param.FIdx, 8);
    EXPECT_EQ(param.FKind, kj::TKJIdxObjectKind::okParam);
}

} // namespace
