// The golden study, read from the decrypted plaintexts of its container.
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/data/KJConj.h"
#include "model/data/KJStudyBuilder.h"
#include "model/data/KJVars.h"
#include "xr/XRLocale.h"
#include "yac/YACLangStr.h"

namespace {

// Returns the samples directory with a trailing slash when the build defines QUANTELLO_SHARED_DIR,
// and an empty prefix otherwise, so the sample names are then looked up relative to the working
// directory.
std::string SamplesDir() {
#ifdef QUANTELLO_SHARED_DIR
    return std::string(QUANTELLO_SHARED_DIR) + "/samples/";
#else
    return {};
#endif
}

// Reads the whole file in binary mode, so CR LF pairs and non-ASCII bytes reach the reader
// unchanged. Returns false only when the file cannot be opened, and leaves AOut untouched in that
// case.
bool ReadFile(const std::string& APath, std::string& AOut) {
    std::ifstream in(APath, std::ios::binary);
    if (!in) {
        return false;
    }
    AOut.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The tolerance is 1e-12 relative to the expected value but never tighter than 1e-12 absolute. For
// an expected 2.75 the limit is 2.75e-12; for an expected 0.5 it stays 1e-12.
void ExpectNear(double AActual, double AExpected, const std::string& AWhat) {
    EXPECT_LE(std::fabs(AActual - AExpected), 1e-12 * std::max(1.0, std::fabs(AExpected)))
        << AWhat << ": " << AActual << " vs " << AExpected;
}

class KJGoldenStudyTest : public ::testing::Test {
protected:
    // If either block is absent, every test of the fixture is reported as skipped rather than
    // failed. GTEST_SKIP leaves SetUp at once, so FStudy stays default-built and the test body
    // does not run.
    void SetUp() override {
        std::string defs;
        std::string records;
        if (!ReadFile(SamplesDir() + "golden.block0.txt", defs) ||
            !ReadFile(SamplesDir() + "golden.block1.txt", records)) {
            GTEST_SKIP() << "golden samples not found under " << SamplesDir();
        }
        // Language and decimal mark are process-wide settings, so both are fixed before reading;
        // otherwise the results would depend on what an earlier test left behind.
        yac::SetCurrentLang(yac::LangEN);
        xr::SetDecimalMark('.');
        FStudy = kj::ReadStudy(defs, records, "golden.ztw");
    }
    // Restores English because SurveyAndVariables switches to Polish, and the language would
    // otherwise leak into later tests.
    void TearDown() override { yac::SetCurrentLang(yac::LangEN); }

    kj::TKJStudy FStudy;
};

TEST_F(KJGoldenStudyTest, SurveyAndVariables) {
    EXPECT_EQ(FStudy.FSurveyID, "GOLDEN-COFFEE-2026");
    const kj::TKJVars& vars = FStudy.FVars;
    // There are 24 records. The three regions hold 8 each, but the two age values sum to 23
    // because record 8 has no age.
    EXPECT_EQ(vars.FRecCount, 24);
    ASSERT_EQ(vars.Count(), 2);
    const kj::TKJVarCAT& region = *vars.AtCAT(0);
    EXPECT_EQ(region.FID, "REGION");
    EXPECT_EQ(region.GetName(), "Region");
    // FValValue holds the written codes 1..3, while GetValLabel takes value indices 0..2.
    EXPECT_EQ(region.FValValue, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(region.GetValLabel(0), "North");
    EXPECT_EQ(region.GetValLabel(2), "East");
    EXPECT_EQ(region.FValFreqsU, (std::vector<double>{8, 8, 8}));
    const kj::TKJVarCAT& age = *vars.AtCAT(1);
    EXPECT_EQ(age.FID, "AGE");
    EXPECT_EQ(age.GetValLabel(1), "35 years and over");
    EXPECT_EQ(age.FValFreqsU, (std::vector<double>{11, 12}));
    EXPECT_EQ(age.FData[7], kj::kKJMissingInt); // respondent 8 has no age
    // GetValLabel and GetName choose the language when called, so the same objects return Polish
    // text after the switch.
    yac::SetCurrentLang(yac::LangPL);
    EXPECT_EQ(region.GetValLabel(2), "Wschód");
    EXPECT_EQ(age.GetName(), "Wiek");
}

TEST_F(KJGoldenStudyTest, Weights) {
    const kj::TKJVars& vars = FStudy.FVars;
    ASSERT_EQ(vars.WeightCount(), 2);
    const kj::TKJRecWeight& demo = *vars.FRecWeightList->At(0);
    EXPECT_EQ(demo.GetName(), "Demographic weight");
    // The demographic weight is read from a field of 10 characters that starts at position 9 of
    // each record.
    EXPECT_EQ(demo.FLen, 10);
    EXPECT_EQ(demo.FPos, 9);
    // Decimal point and decimal comma alternate by record.
    const std::vector<double> first = {0.827, 0.607, 1.239, 1.210, 1.231, 1.097};
    for (std::size_t r = 0; r < first.size(); ++r) {
        EXPECT_DOUBLE_EQ(demo.FData[r], first[r]) << "record " << r + 1;
    }
    EXPECT_DOUBLE_EQ(demo.FData[23], 1.060);
    const kj::TKJRecWeight& market = *vars.FRecWeightList->At(1);
    EXPECT_EQ(market.GetName(), "Market weight");
    // A weight with FLen 0 has no field in the records; reading fills it with 0 for all 24 records
    // instead of leaving it empty.
    EXPECT_EQ(market.FLen, 0);
    EXPECT_EQ(market.FData, std::vector<double>(24, 0.0));
    // After reading, the first weight is active, and the weight text is "Weight: " followed by its
    // name and ". ".
    EXPECT_EQ(vars.ActiveWeightIdx(), 0);
    EXPECT_EQ(vars.GetRecWeightText(), "Weight: Demographic weight. ");
}

TEST_F(KJGoldenStudyTest, Attributes) {
    const kj::TKJConj& conj = FStudy.FConj;
    EXPECT_TRUE(conj.FAllowAvgUtils);
    EXPECT_TRUE(conj.FAllowNegUtils);
    EXPECT_TRUE(conj.FAllowUserRep);
    EXPECT_TRUE(conj.FAllowCostRep);
    // Cost percentages run from 10 to 25, and the cost attribute is index 3, the price attribute
    // checked below.
    EXPECT_EQ(conj.FCostRepMinPerc, 10);
    EXPECT_EQ(conj.FCostRepMaxPerc, 25);
    EXPECT_EQ(conj.FCostRepAttrIdx, 3);
    EXPECT_TRUE(conj.FShowAttrCostChangeMsg);
    ASSERT_EQ(conj.Count(), 4);

    const kj::TKJConjAttr& brand = *conj.At(0);
    EXPECT_TRUE(brand.IsCAT());
    EXPECT_EQ(brand.FID, "BRAND");
    EXPECT_EQ(brand.GetName(), "Brand");
    EXPECT_EQ(brand.FLvlCount, 4);
    EXPECT_EQ(brand.FLvlIDs, (std::vector<std::string>{"ZORZA", "BEAN", "MOCCA", "NEWBREW"}));
    EXPECT_EQ(brand.FLvlCost, (std::vector<double>{20, 18, 22, 15}));
    // The expected label holds Polish letters in UTF-8, so the read keeps non-ASCII level labels
    // intact.
    EXPECT_EQ(brand.GetLvlLabelEx(2), "Mocca Żółta");
    // BRAND has no FAllowed table, unlike SIZE below.
    EXPECT_TRUE(brand.FAllowed.empty());

    const kj::TKJConjAttr& size = *conj.At(1);
    EXPECT_EQ(size.GetLvlLabelEx(2), "1 kg");
    // FAllowed holds four rows of level indices. The expected results match that table:
    // GetMinAllowed(2) is 1, the smallest entry of row {1, 2}; GetMaxAllowed(1) is 1, the largest
    // of row {0, 1}; and IsAllowed(1, 2) is false because row 1 lacks 2.
    EXPECT_EQ(size.FAllowed, (std::vector<std::vector<std::int32_t>>{{0, 1, 2}, {0, 1}, {1, 2}, {0, 1, 2}}));
    EXPECT_EQ(size.GetMinAllowed(2), 1);
    EXPECT_EQ(size.GetMaxAllowed(1), 1);
    EXPECT_FALSE(size.IsAllowed(1, 2));
    EXPECT_EQ(size.FLvlCost, (std::vector<double>{0, 8, 20}));

    const kj::TKJConjAttr& roast = *conj.At(2);
    EXPECT_EQ(roast.GetLvlLabelEx(1), "Medium");
    // The lookups match the upper-case identifiers ROAST and DARK from lower-case text.
    EXPECT_EQ(conj.GetAttrIdxByID("roast"), 2);
    EXPECT_EQ(roast.GetLvlIdxByID("dark", -1), 2);

    // AsNUM gives nullptr for an attribute that is not numeric, so the assertion guards the
    // dereferences that follow.
    const kj::TKJConjAttrNUM* price = conj.At(3)->AsNUM();
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->FLvlValue, (std::vector<double>{19.99, 29.99, 39.99, 49.99}));
    EXPECT_EQ(price->FDecimals, 2);
    EXPECT_DOUBLE_EQ(price->FIncValue, 1.0);
    EXPECT_EQ(price->FPostfix, " zł");
    // Labels print the value with FDecimals places followed by FPostfix: level 0 gives "19.99 zł",
    // and any value formats the same way, so 24.5 is padded to "24.50 zł".
    EXPECT_EQ(price->GetLvlLabelEx(0), "19.99 zł");
    EXPECT_EQ(price->GetValLabel(24.5), "24.50 zł");
    EXPECT_EQ(price->FAllowed[2], (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(price->FLvlIDs, (std::vector<std::string>{"P1", "P2", "P3", "P4"}));
}

TEST_F(KJGoldenStudyTest, UtilitiesAreShiftedByTheSmallest) {
    const kj::TKJConj& conj = FStudy.FConj;
    // FMinUtil is the smallest raw utility, -2.75. Every stored utility has 2.75 added, so the
    // smallest becomes 0.
    EXPECT_DOUBLE_EQ(conj.FMinUtil, -2.75);
    // Record 1 as written, then shifted by 2.75.
    const std::vector<double> raw = {-0.6419, 0.0747,  -0.0901, 0.8424, 0.5956, 0.1495,  -0.6085,
                                     -0.1869, -0.3488, 0.3392,  0.6568, 0.2189, -0.2189, -0.6568};
    // k walks the 14 raw values attribute by attribute: brand 4 levels, size 3, roast 3, price 4.
    // GetUtil takes the level first, then the 0-based record.
    std::size_t k = 0;
    for (int a = 0; a < conj.Count(); ++a) {
        for (int l = 0; l < conj.At(a)->FLvlCount; ++l, ++k) {
            // For example, brand level 0 of record 1: -0.6419 + 2.75 = 2.1081.
            ExpectNear(conj.At(a)->GetUtil(l, 0), raw[k] + 2.75, "record 1, attribute " + std::to_string(a));
        }
    }
    // The smallest utility (record 6, brand MOCCA) becomes exactly 0.
    EXPECT_EQ(conj.At(0)->GetUtil(2, 5), 0.0);
    // The blank utility of respondent 12 (ROAST, MEDIUM) is missing.
    EXPECT_FALSE(kj::IsValidValue(conj.At(2)->GetUtil(1, 11)));
    // The other levels of the record with the blank utility are still read and shifted as usual.
    ExpectNear(conj.At(2)->GetUtil(2, 11), -0.4685 + 2.75, "record 12, DARK");
    // An exact brand tie for respondent 4.
    EXPECT_EQ(conj.At(0)->GetUtil(0, 3), conj.At(0)->GetUtil(1, 3));
}

TEST_F(KJGoldenStudyTest, MeanUtilitiesAndImportances) {
    kj::TKJConj& conj = FStudy.FConj;
    // GetAttrUtils must run before FLvlUtil and FAttrImportance are read. It receives the survey
    // variables, which carry the filter and weights.
    conj.GetAttrUtils(FStudy.FVars);
    // The reference figures of the info command.
    const std::vector<std::vector<double>> means = {
        {2.969883333333334, 2.482858333333333, 2.363279166666667, 2.512033333333334},
        {2.7402666666666664, 2.7123250000000003, 2.7028},
        {2.795129166666667, 2.5406565217391304, 2.7161041666666663},
        {4.109720833333332, 3.2032416666666674, 2.2967583333333326, 1.3902791666666665},
    };
    // The importances sum to 1. Each one equals the attribute's spread of mean level utilities
    // divided by the sum of spreads: brand 2.9699 − 2.3633 = 0.6066 out of a total of 3.6180 gives
    // 0.1677.
    const std::vector<double> importances = {0.16766353159772762, 0.010355671780243573, 0.07033545875231428,
                                             0.7516453378697145};
    for (int a = 0; a < conj.Count(); ++a) {
        const auto& attr = *conj.At(a);
        for (int l = 0; l < attr.FLvlCount; ++l) {
            // Attribute and level counters are int, while the vectors take size_t, hence the
            // casts.
            ExpectNear(attr.FLvlUtil[static_cast<std::size_t>(l)],
                       means[static_cast<std::size_t>(a)][static_cast<std::size_t>(l)],
                       attr.FID + " level " + std::to_string(l));
        }
        ExpectNear(attr.FAttrImportance, importances[static_cast<std::size_t>(a)], attr.FID + " importance");
    }
}

} // namespace
