/*
 * Tests TKJVars, the survey side of a study: categorical variables and record weights decoded from
 * fixed-width record text, the per-value choices that make up the record filter, and the counts
 * and frequencies derived from them. The fixture builds two variables and two weights by hand,
 * decodes six records with GetDataStream, then calls SetActiveWeight, SetFilter and GetFreq in
 * that order. After a variable's FValFilter is changed by hand, the variable's own SetFilter and
 * the same survey steps must run again, as Choose does. The Choose* and ChooseWeight methods
 * recompute by themselves, and ChoiceVersion rises by one for each change. Further tests cover
 * refused record tables, field cutting, number parsing and the survey identifier check.
 */
#include "model/data/KJVars.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/data/KJRecordTable.h"
#include "xr/XRDialogs.h"
#include "xr/XRLocale.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"

namespace {

using kj::kKJMissingInt;
using kj::TKJRecWeight;
using kj::TKJVarCAT;
using kj::TKJVars;

// A survey of REGION (codes 1, 2, 3 at columns 1-4) and AGE (codes 1, 2 at columns 5-8), a weight at
// columns 9-16 and a weight without a column, for ARecCount records.
TKJVars MakeVars(int ARecCount) {
    // FRecCount must be set before GetDataStream, which checks the block against it and reads that
    // many records.
    TKJVars vars;
    vars.FRecCount = ARecCount;
    auto region = std::make_unique<TKJVarCAT>();
    region->FID = "REGION";
    region->FName = "[PL]Region[EN]Region";
    region->FLen = 4;
    region->FPos = 1;
    // The region gets three values, and later its FValFilter holds one flag for each.
    region->SetValCount(3);
    region->FValValue = {1, 2, 3};
    region->FValLabel = {"[PL]Północ[EN]North", "[PL]Południe[EN]South", "[PL]Wschód[EN]East"};
    vars.Add(std::move(region));
    auto age = std::make_unique<TKJVarCAT>();
    age->FID = "AGE";
    age->FName = "[PL]Wiek[EN]Age";
    age->FLen = 4;
    age->FPos = 5;
    age->SetValCount(2);
    age->FValValue = {1, 2};
    age->FValLabel = {"[PL]Młodzi[EN]Young", "[PL]Starsi[EN]Older"};
    vars.Add(std::move(age));
    // The weight list is created before any weight is added to it.
    vars.FRecWeightList = std::make_unique<kj::TKJRecWeightList>();
    auto weight = std::make_unique<TKJRecWeight>();
    weight->FName = "[PL]Waga[EN]Weight";
    weight->FLen = 8;
    weight->FPos = 9;
    vars.FRecWeightList->Add(std::move(weight));
    // The market weight has no length or position, so it has no field and reading fills it with
    // zeros.
    auto market = std::make_unique<TKJRecWeight>();
    market->FName = "[PL]Rynkowa[EN]Market";
    vars.FRecWeightList->Add(std::move(market));
    return vars;
}

// Records of 18 bytes: region (4), age (4), weight (8), CR LF.
const std::string kRecords = "   1   1   1.500\r\n"
                             "   2   2   0,500\r\n"
                             "   3       2.000\r\n"
                             "   1   2   1,000\r\n"
                             "   7   1   1.000\r\n"
                             "       2   0.250\r\n";

// Returns a mutable variable from a const survey, because AtCAT on a const TKJVars yields a
// non-const pointer. Choose and the copy test rely on this to edit FValFilter.
TKJVarCAT& Cat(const TKJVars& AVars, int AIdx) {
    return *AVars.AtCAT(AIdx);
}

class KJVarsTest : public ::testing::Test {
protected:
    // GetFreq comes last because the frequencies depend on both the active weight and the record
    // filter.
    void SetUp() override {
        yac::SetCurrentLang(yac::LangEN);
        xr::SetDecimalMark('.');
        // Six records, matching kRecords.
        FVars = MakeVars(6);
        FVars.GetDataStream(kRecords, "study.ztw");
        FVars.SetActiveWeight(0);
        FVars.SetFilter();
        FVars.GetFreq();
    }
    // Tests change both the language and the decimal mark, so both are restored for the next test.
    void TearDown() override {
        yac::SetCurrentLang(yac::LangEN);
        xr::SetDecimalMark('.');
    }
    // Chooses exactly the given value indices of variable AVar and refreshes the filter and frequencies.
    void Choose(int AVar, const std::vector<int>& AChosen) {
        auto& var = Cat(FVars, AVar);
        // All flags are cleared first, so unlisted values end up unchosen; an empty AChosen
        // chooses nothing.
        var.FValFilter.assign(var.FValFilter.size(), 0);
        for (int v : AChosen) {
            var.FValFilter[static_cast<std::size_t>(v)] = 1;
        }
        // The variable's own SetFilter runs before the survey's, which combines all the variables
        // into FRecFilter.
        var.SetFilter();
        FVars.SetFilter();
        FVars.GetFreq();
    }
    TKJVars FVars;
};

TEST_F(KJVarsTest, DecodesCodesMissingValuesAndWeightsWithEitherDecimalMark) {
    // Region code 7 is stored as read even though no value has that code. The blank region of
    // record 6 and the blank age of record 3 become kKJMissingInt.
    EXPECT_EQ(Cat(FVars, 0).FData, (std::vector<std::int32_t>{1, 2, 3, 1, 7, kKJMissingInt}));
    EXPECT_EQ(Cat(FVars, 1).FData, (std::vector<std::int32_t>{1, 2, kKJMissingInt, 2, 1, 2}));
    // "0,500" and "1,000" read the same as with a point.
    EXPECT_EQ(FVars.FRecWeightList->At(0)->FData, (std::vector<double>{1.5, 0.5, 2.0, 1.0, 1.0, 0.25}));
    // A weight without a column holds 0 for every record.
    EXPECT_EQ(FVars.FRecWeightList->At(1)->FData, (std::vector<double>(6, 0.0)));
}

TEST_F(KJVarsTest, DecimalCommaAndPointGiveTheSameWeightUnderEitherLocale) {
    // Under each mark, record 1 has a comma and record 2 a point. Both read as 0.125, so weight
    // reading does not follow the decimal mark setting.
    for (const char mark : {'.', ','}) {
        xr::SetDecimalMark(mark);
        TKJVars other = MakeVars(2);
        other.GetDataStream("   1   1   0,125\r\n   1   1   0.125\r\n");
        EXPECT_EQ(other.FRecWeightList->At(0)->FData, (std::vector<double>{0.125, 0.125})) << mark;
    }
}

TEST_F(KJVarsTest, EveryValueStartsChosenAndEveryRecordPasses) {
    EXPECT_EQ(FVars.FRecFilter, (std::vector<std::uint8_t>(6, 1)));
    EXPECT_EQ(Cat(FVars, 0).FValFilter, (std::vector<std::uint8_t>{1, 1, 1}));
    EXPECT_EQ(FVars.FRecCountWN, 6);
    EXPECT_EQ(FVars.FRecCountFN, 6);
    EXPECT_DOUBLE_EQ(FVars.FRecCountF, 6.0);
    EXPECT_DOUBLE_EQ(FVars.FRecCountW, 6.0);
    // With every record passing, FRecCountWF is the sum of the six weights, 6.25, while FRecCountW
    // stays 6.0.
    EXPECT_DOUBLE_EQ(FVars.FRecCountWF, 1.5 + 0.5 + 2.0 + 1.0 + 1.0 + 0.25);
}

TEST_F(KJVarsTest, FrequenciesSkipMissingAndUndefinedCodes) {
    const auto& region = Cat(FVars, 0);
    // Region codes are 1, 2, 3, 1, 7 and missing, so code 1 counts twice and codes 7 and missing
    // count nowhere. Weighted, code 1 gets 1.5 + 1.0 = 2.5. Age codes 1, 2, missing, 2, 1, 2 give
    // {2, 3}.
    EXPECT_EQ(region.FValFreqsU, (std::vector<double>{2, 1, 1}));
    EXPECT_EQ(region.FValFreqsW, (std::vector<double>{2.5, 0.5, 2.0}));
    EXPECT_EQ(region.FValFreqsWF, (std::vector<double>{2.5, 0.5, 2.0}));
    const auto& age = Cat(FVars, 1);
    EXPECT_EQ(age.FValFreqsU, (std::vector<double>{2, 3}));
}

TEST_F(KJVarsTest, FrequenciesWithoutActiveWeightCountRecords) {
    // With no active weight, each record counts 1, so FValFreqsW equals the plain counts and
    // FRecCountWF equals the passing record count.
    FVars.SetActiveWeight(-1);
    FVars.SetFilter();
    FVars.GetFreq();
    EXPECT_EQ(Cat(FVars, 0).FValFreqsW, (std::vector<double>{2, 1, 1}));
    EXPECT_DOUBLE_EQ(FVars.FRecCountWF, static_cast<double>(FVars.FRecCountFN));
}

struct FilterCase {
    const char* FName;
    std::vector<int> FRegion; // chosen value indices
    std::vector<int> FAge;
    std::vector<std::uint8_t> FExpected;
};

TEST_F(KJVarsTest, FilterCombinesVariables) {
    // A record passes only if every variable passes it, counting records from 0. "north and south"
    // drops record 2 (code 3), record 4 (code 7) and record 5 (missing). "older only" keeps
    // records 1, 3 and 5 and drops record 2 for its missing age. "north and older" leaves only
    // record 3.
    const std::vector<FilterCase> cases = {
        // The undefined code 7 and the missing region pass while every region is chosen.
        {"all chosen", {0, 1, 2}, {0, 1}, {1, 1, 1, 1, 1, 1}},
        // With a value unchosen, missing and undefined codes drop out.
        {"north and south", {0, 1}, {0, 1}, {1, 1, 0, 1, 0, 0}},
        {"older only", {0, 1, 2}, {1}, {0, 1, 0, 1, 0, 1}},
        {"north and older", {0}, {1}, {0, 0, 0, 1, 0, 0}},
        {"nothing chosen", {}, {0, 1}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Choose(0, c.FRegion);
        Choose(1, c.FAge);
        EXPECT_EQ(FVars.FRecFilter, c.FExpected) << c.FName;
        // The passing records and their weights are recounted here to check the stored totals.
        // FRecCountWN and FRecCountF stay at 6 whatever the filter.
        int passing = 0;
        double weight = 0;
        for (int r = 0; r < 6; ++r) {
            EXPECT_EQ(FVars.GetRecFilter(r), c.FExpected[static_cast<std::size_t>(r)] != 0)
                << c.FName << " record " << r;
            if (c.FExpected[static_cast<std::size_t>(r)] != 0) {
                ++passing;
                weight += FVars.FRecWeightList->At(0)->FData[static_cast<std::size_t>(r)];
            }
        }
        EXPECT_EQ(FVars.FRecCountFN, passing) << c.FName;
        EXPECT_EQ(FVars.FRecCountWN, 6) << c.FName;
        EXPECT_DOUBLE_EQ(FVars.FRecCountWF, weight) << c.FName;
        EXPECT_DOUBLE_EQ(FVars.FRecCountF, 6.0) << c.FName;
    }
}

TEST_F(KJVarsTest, WeightedFrequenciesInsideAndOutsideTheFilter) {
    // FValFreqsW ignores the filter. FValFreqsWF counts only records 1, 3 and 5: region 2 with
    // weight 0.5, region 1 with 1.0, and a missing region with 0.25, giving {1.0, 0.5, 0.0}.
    Choose(1, {1}); // older only: records 1, 3, 5
    const auto& region = Cat(FVars, 0);
    EXPECT_EQ(region.FValFreqsW, (std::vector<double>{2.5, 0.5, 2.0}));
    EXPECT_EQ(region.FValFreqsWF, (std::vector<double>{1.0, 0.5, 0.0}));
}

TEST_F(KJVarsTest, SkipSwitchesLetEveryRecordPassWithWeightOne) {
    Choose(0, {0});
    // The switches take effect on the next GetRecFilter or GetRecWeight call without any
    // recompute. With the weight switch off again, record 0 weighs 1.5.
    FVars.FSkipRecFilter = true;
    FVars.FSkipRecWeight = true;
    for (int r = 0; r < 6; ++r) {
        EXPECT_TRUE(FVars.GetRecFilter(r));
        EXPECT_EQ(FVars.GetRecWeight(r), 1.0);
    }
    FVars.FSkipRecWeight = false;
    EXPECT_EQ(FVars.GetRecWeight(0), 1.5);
}

TEST_F(KJVarsTest, FilterAndWeightTexts) {
    // With every value chosen the filter text is empty. Otherwise each variable's part ends in ";
    // ", and the weight text ends in ". ".
    EXPECT_EQ(FVars.GetRecFilterText(), "");
    EXPECT_EQ(FVars.GetRecWeightText(), "Weight: Weight. ");
    Choose(0, {0, 2});
    Choose(1, {1});
    EXPECT_EQ(Cat(FVars, 0).GetFilterText(), "North, East; ");
    EXPECT_EQ(FVars.GetRecFilterText(), "Region: North, East; Age: Older; ");
    yac::SetCurrentLang(yac::LangPL);
    // Variable names, value labels, the "Weight:" prefix and the weight's own name all follow the
    // current language.
    EXPECT_EQ(FVars.GetRecFilterText(), "Region: Północ, Wschód; Wiek: Starsi; ");
    EXPECT_EQ(FVars.GetRecWeightText(), "Waga: Waga. ");
    FVars.SetActiveWeight(-1);
    EXPECT_EQ(FVars.GetRecWeightText(), "");
}

TEST_F(KJVarsTest, ValueLookups) {
    const auto& region = Cat(FVars, 0);
    // GetValIdx maps a code to its value index, or -1 for an unknown code. GetRecValIdx does the
    // same for the code of record r. GetValCountSum is 3 region values plus 2 age values.
    EXPECT_EQ(region.GetValIdx(3), 2);
    EXPECT_EQ(region.GetValIdx(7), -1);
    EXPECT_EQ(region.GetRecValIdx(1), 1);
    EXPECT_EQ(region.GetRecValIdx(4), -1); // undefined code
    EXPECT_EQ(region.GetRecValIdx(5), -1); // missing
    EXPECT_EQ(region.GetValLabel(1), "South");
    EXPECT_EQ(FVars.GetValCountSum(), 5);
}

TEST(KJVarCATTest, RecordValuesFindTheFirstValueOfTheirCode) {
    TKJVarCAT var;
    var.SetValCount(4);
    // Code 5 appears at value indices 0 and 2, and records take the first. Code 7 and missing give
    // -1.
    var.FValValue = {5, -2, 5, 9};
    var.FData = {5, 9, -2, 7, kKJMissingInt, 9};
    const std::vector<int> expected = {0, 3, 1, -1, -1, 3};
    // Searching the values, and through the index built when the data are read.
    for (const bool indexed : {false, true}) {
        if (indexed) {
            // IndexValues stores each record's value index in FDataValIdx, and GetRecValIdx must
            // answer the same with or without it.
            var.IndexValues();
            EXPECT_EQ(var.FDataValIdx, (std::vector<std::int32_t>{0, 3, 1, -1, -1, 3}));
        }
        for (int r = 0; r < 6; ++r) {
            EXPECT_EQ(var.GetRecValIdx(r), expected[static_cast<std::size_t>(r)]) << indexed << " record " << r;
        }
    }
}

TEST_F(KJVarsTest, CopyKeepsTheActiveWeightOfTheCopy) {
    // The copy's FRecWeight points into its own weight list, and changing the copy's filter leaves
    // the original's flag at 1.
    TKJVars copy = FVars;
    ASSERT_NE(copy.FRecWeight, nullptr);
    EXPECT_NE(copy.FRecWeight, FVars.FRecWeight);
    EXPECT_EQ(copy.ActiveWeightIdx(), 0);
    EXPECT_EQ(copy.GetRecWeight(0), 1.5);
    Cat(copy, 0).FValFilter[0] = 0;
    EXPECT_EQ(Cat(FVars, 0).FValFilter[0], 1);
}

// A filter operation on a survey; the helpers below make one, or run two, and say whether it changed
// the filter.
using Choice = std::function<bool(TKJVars&)>;

Choice Value(int AVar, int AVal, bool AChosen) {
    // Each helper captures its arguments by value, so a case can be stored and run later on a
    // fresh copy.
    return [=](TKJVars& AV) { return AV.ChooseValue(AVar, AVal, AChosen); };
}
Choice Values(int AVar, std::vector<std::uint8_t> AFlags) {
    return [=](TKJVars& AV) { return AV.ChooseValues(AVar, AFlags); };
}
Choice All(int AVar) {
    return [=](TKJVars& AV) { return AV.ChooseAllValues(AVar); };
}
Choice Both(Choice AFirst, Choice ASecond) {
    // The second operation runs only if the first reported a change, and the result is true only
    // if both changed something.
    return [=](TKJVars& AV) { return AFirst(AV) && ASecond(AV); };
}

// One filter operation on the survey of the fixture and what it must leave behind.
struct ChoiceCase {
    const char* FName;
    Choice FBefore; // run first (may be empty)
    Choice FOp;
    bool FChanged;
    std::vector<std::uint8_t> FRegion; // FValFilter of REGION afterwards
    std::vector<std::uint8_t> FAge;    // FValFilter of AGE afterwards
    std::vector<std::uint8_t> FRecords;
};

TEST_F(KJVarsTest, FilterOperationsKeepTheLastChosenValueAndRecomputeOnce) {
    // Region narrowed to north and age to older, a state to widen from.
    const Choice narrowBoth = Both(Values(0, {1, 0, 0}), Value(1, 0, false));
    // Clearing the only chosen value, or choosing none, is refused and changes nothing. Indices
    // outside the variable or the survey return false. A short flag list clears the flags it
    // lacks, so {1} on three values gives {1, 0, 0}. All(-1) resets every variable, and returns
    // false when nothing was narrowed.
    const std::vector<std::uint8_t> all{1, 1, 1, 1, 1, 1};
    // clang-format off
    const std::vector<ChoiceCase> cases = {
        {"clear one value",                  {},                Value(0, 1, false), true,  {1, 0, 1}, {1, 1}, {1, 0, 1, 1, 0, 0}},
        {"clear the last chosen value",      Values(0, {0, 1}), Value(0, 1, false), false, {0, 1, 0}, {1, 1}, {0, 1, 0, 0, 0, 0}},
        {"choose a value again",             Value(0, 2, false), Value(0, 2, true), true,  {1, 1, 1}, {1, 1}, all},
        {"choose a chosen value",            {},                Value(0, 0, true),  false, {1, 1, 1}, {1, 1}, all},
        {"value outside the variable",       {},                Value(0, 3, false), false, {1, 1, 1}, {1, 1}, all},
        {"variable outside the survey",      {},                Value(2, 0, false), false, {1, 1, 1}, {1, 1}, all},
        {"choose exactly some values",       {},                Values(0, {1, 0, 1}), true, {1, 0, 1}, {1, 1}, {1, 0, 1, 1, 0, 0}},
        {"choose no value",                  {},                Values(0, {0, 0, 0}), false, {1, 1, 1}, {1, 1}, all},
        {"missing flags are cleared",        Values(1, {0, 1}), Values(0, {1}),     true,  {1, 0, 0}, {0, 1}, {0, 0, 0, 1, 0, 0}},
        {"choose all values of one variable", narrowBoth,       All(1),             true,  {1, 0, 0}, {1, 1}, {1, 0, 0, 1, 0, 0}},
        {"choose all values of every variable", narrowBoth,     All(-1),            true,  {1, 1, 1}, {1, 1}, all},
        {"choose all while nothing is filtered", {},            All(-1),            false, {1, 1, 1}, {1, 1}, all},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Every case runs on a fresh copy of the fixture's survey, so cases cannot affect each
        // other.
        TKJVars target = FVars;
        if (c.FBefore) {
            // FBefore must itself change something, or the case would not start from the state it
            // describes.
            ASSERT_TRUE(c.FBefore(target)) << c.FName;
        }
        // ChoiceVersion counts recomputes, so reading it before and after shows how many ran.
        const std::uint64_t version = target.ChoiceVersion();
        EXPECT_EQ(c.FOp(target), c.FChanged) << c.FName;
        // A change recomputes once; no change, not at all.
        EXPECT_EQ(target.ChoiceVersion(), version + (c.FChanged ? 1 : 0)) << c.FName;
        EXPECT_EQ(Cat(target, 0).FValFilter, c.FRegion) << c.FName;
        EXPECT_EQ(Cat(target, 1).FValFilter, c.FAge) << c.FName;
        EXPECT_EQ(target.FRecFilter, c.FRecords) << c.FName;
        // The counts and frequencies are those of the recompute steps run by hand.
        TKJVars replayed = target;
        for (int v = 0; v < replayed.Count(); ++v) {
            replayed.At(v)->SetFilter();
        }
        replayed.SetFilter();
        replayed.GetFreq();
        EXPECT_EQ(target.FRecCountFN, replayed.FRecCountFN) << c.FName;
        EXPECT_DOUBLE_EQ(target.FRecCountWF, replayed.FRecCountWF) << c.FName;
        for (int v = 0; v < 2; ++v) {
            EXPECT_EQ(Cat(target, v).FDataF, Cat(replayed, v).FDataF) << c.FName;
            EXPECT_EQ(Cat(target, v).FValFreqsWF, Cat(replayed, v).FValFreqsWF) << c.FName;
        }
    }
}

TEST_F(KJVarsTest, ChoosingTheWeightRecomputesCountsAndFrequencies) {
    ASSERT_TRUE(FVars.ChooseValue(1, 0, false)); // older only: records 1, 3, 5
    const std::uint64_t version = FVars.ChoiceVersion();
    // Choosing the weight that is already active returns false and triggers no recompute.
    EXPECT_FALSE(FVars.ChooseWeight(0)); // already active
    EXPECT_EQ(FVars.ChoiceVersion(), version);
    EXPECT_TRUE(FVars.ChooseWeight(-1));
    EXPECT_EQ(FVars.ChoiceVersion(), version + 1);
    EXPECT_EQ(FVars.ActiveWeightIdx(), -1);
    // Without a weight, records 1, 3 and 5 count 1 each, and their regions 2, 1 and missing give
    // {1, 1, 0}.
    EXPECT_DOUBLE_EQ(FVars.FRecCountWF, 3.0);
    EXPECT_EQ(Cat(FVars, 0).FValFreqsW, (std::vector<double>{2, 1, 1}));
    EXPECT_EQ(Cat(FVars, 0).FValFreqsWF, (std::vector<double>{1, 1, 0}));
    EXPECT_TRUE(FVars.ChooseWeight(0));
    // Weight 0 again gives 0.5 + 1.0 + 0.25 = 1.75.
    EXPECT_DOUBLE_EQ(FVars.FRecCountWF, 0.5 + 1.0 + 0.25);
    EXPECT_EQ(Cat(FVars, 0).FValFreqsWF, (std::vector<double>{1.0, 0.5, 0.0}));
    // An index outside the weights makes none active.
    EXPECT_TRUE(FVars.ChooseWeight(5));
    EXPECT_EQ(FVars.ActiveWeightIdx(), -1);
    EXPECT_FALSE(FVars.ChooseWeight(-1));
}

// Refused record tables: the message names the problem and the place, and the model stays as it was.
struct RefusalCase {
    const char* FName;
    int FRecCount;
    std::string FBlock;
    const char* FExpected; // part of the English message
    // The line is the 1-based record number and the column the field's starting position; both are
    // 0 when the problem belongs to the whole block.
    int FLine;
    int FColumn;
};

TEST_F(KJVarsTest, RefusedRecordTablesLeaveTheModelUnchanged) {
    // Six records of 18 bytes give 108 bytes. 60 records in 108 bytes leave 1 character each,
    // fewer than the 4 fields need. An empty weight is refused, while an empty code reads as
    // missing. In "   1   11.000,50" the weight field starts at column 9, giving "1.000,50".
    const std::vector<RefusalCase> cases = {
        {"no records", 0, kRecords, "record count is 0", 0, 0},
        {"negative count", -3, kRecords, "record count is -3", 0, 0},
        {"more records than bytes", 200, kRecords, "larger than the data block (108 bytes) can hold", 0, 0},
        {"more columns than characters", 60, kRecords,
         "holds only 1 character but the project defines 4 variables and weights", 0, 0},
        {"code not an integer", 2, "   1   1   1.000\r\n  x1   1   1.000\r\n", "variable \"REGION\": the value \"x1\"",
         2, 1},
        {"code with decimals", 1, " 1.5   1   1.000\r\n", "the value \"1.5\" is not an integer", 1, 1},
        {"code of a sign only", 1, "   1   -   1.000\r\n", "variable \"AGE\": the value \"-\"", 1, 5},
        {"weight empty", 1, "   1   1        \r\n", "weight \"Weight\": the value \"\" is not a number", 1, 9},
        {"weight with two marks", 1, "   1   11.000,50\r\n", "the value \"1.000,50\" is not a number", 1, 9},
        {"weight not finite", 1, "   1   1     inf\r\n", "the value \"inf\" is not a number", 1, 9},
    };
    for (const auto& c : cases) {
        // One valid record is loaded first, and before keeps a copy of that state. The case's
        // record count is set only afterwards.
        TKJVars target = MakeVars(1);
        target.GetDataStream(kRecords.substr(0, 18), "before.ztw"); // a loaded state to keep
        const TKJVars before = target;
        target.FRecCount = c.FRecCount;
        try {
            target.GetDataStream(c.FBlock, "bad.ztw");
            ADD_FAILURE() << c.FName << ": not refused";
        } catch (const yac::EYAC& e) {
            EXPECT_NE(std::string(e.what()).find(c.FExpected), std::string::npos) << c.FName << ": " << e.what();
            // Besides the English message, the exception carries a Polish text, which is checked
            // for a fragment.
            EXPECT_NE(e.TextFor(yac::LangPL).find("ekord"), std::string::npos) << c.FName << ": " << e.TextFor(1);
            EXPECT_EQ(e.File(), "bad.ztw") << c.FName;
            EXPECT_EQ(e.Line(), c.FLine) << c.FName;
            EXPECT_EQ(e.Column(), c.FColumn) << c.FName;
        }
        // After a refusal, the data, weight and filter must equal the copy, so a failed read
        // replaces none of them.
        EXPECT_EQ(Cat(target, 0).FData, Cat(before, 0).FData) << c.FName;
        EXPECT_EQ(target.FRecWeightList->At(0)->FData, before.FRecWeightList->At(0)->FData) << c.FName;
        EXPECT_EQ(target.FRecFilter, before.FRecFilter) << c.FName;
    }
}

TEST(KJRecordFieldTest, FieldsAreCutAtTheRecordEndAndTrimmed) {
    struct Case {
        std::string FRecord;
        int FPos;
        int FLen;
        std::string FExpected;
    };
    // FPos is 1-based. The field is cut to what the record holds and trimmed of spaces, tabs and
    // CR LF: "abcdef" at 5 for 10 gives "ef". A position past the end, a position of 0, or a
    // length of 0 or less gives "".
    const std::vector<Case> cases = {
        {"  12  \r\n", 1, 6, "12"}, {"  12\t\r\n", 1, 8, "12"}, {"abcdef", 3, 2, "cd"}, {"abcdef", 5, 10, "ef"},
        {"abcdef", 7, 2, ""},       {"abcdef", 99, 2, ""},      {"abcdef", 0, 2, ""},   {"abcdef", 2, 0, ""},
        {"abcdef", 2, -1, ""},      {"   \r\n", 1, 5, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kj::RecordField(c.FRecord, c.FPos, c.FLen), c.FExpected)
            << c.FRecord << " " << c.FPos << " " << c.FLen;
    }
}

TEST(KJRecordFieldTest, NumbersAnySeparator) {
    struct Case {
        const char* FText;
        bool FOk;
        double FValue;
    };
    // Either mark is accepted, as are a leading + and an exponent. Both marks together, two
    // commas, an inner space, nan and the overflowing 1e999 are refused. The value is checked only
    // on success.
    const std::vector<Case> cases = {
        {"0.001", true, 0.001}, {"0,001", true, 0.001}, {"-2.75", true, -2.75}, {"+1,5", true, 1.5},
        {"3", true, 3.0},       {"1e2", true, 100.0},   {"1.000,5", false, 0},  {"1,000.5", false, 0},
        {"1,2,3", false, 0},    {"", false, 0},         {"abc", false, 0},      {"nan", false, 0},
        {"+-1", false, 0},      {"1 2", false, 0},      {"1e999", false, 0},
    };
    for (const auto& c : cases) {
        double value = -1;
        EXPECT_EQ(kj::ParseFloatAnySep(c.FText, value), c.FOk) << c.FText;
        if (c.FOk) {
            EXPECT_DOUBLE_EQ(value, c.FValue) << c.FText;
        }
    }
    std::int32_t i = 0;
    // The whole int32 range is accepted, including INT32_MIN and a leading +. One past INT32_MAX
    // and any decimal point are refused.
    EXPECT_TRUE(kj::ParseInt32("-2147483648", i));
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_TRUE(kj::ParseInt32("+17", i));
    EXPECT_EQ(i, 17);
    EXPECT_FALSE(kj::ParseInt32("2147483648", i));
    EXPECT_FALSE(kj::ParseInt32("1.0", i));
}

TEST(KJCheckSurveyIDTest, ComparesWithoutCaseAndShowsTheMessageOnRequest) {
    yac::SetCurrentLang(yac::LangEN);
    // Calls() lists the dialog calls made while this scope exists, so the test can check which
    // boxes would appear.
    xr::TXRScriptedDialogsScope dialogs;
    // Identifiers match without regard to case, and a match shows nothing. A mismatch shows an
    // error box only when the third argument is true.
    EXPECT_TRUE(kj::CheckSurveyID("golden-coffee-2026", "GOLDEN-COFFEE-2026", true));
    EXPECT_TRUE(dialogs->Calls().empty());
    EXPECT_FALSE(kj::CheckSurveyID("OTHER", "GOLDEN", false));
    EXPECT_TRUE(dialogs->Calls().empty());
    EXPECT_FALSE(kj::CheckSurveyID("OTHER", "GOLDEN", true));
    yac::SetCurrentLang(yac::LangPL);
    EXPECT_FALSE(kj::CheckSurveyID("Żółw", "GOLDEN", true));
    // Case folding also covers Polish letters, so ŻÓŁW matches żółw.
    EXPECT_TRUE(kj::CheckSurveyID("ŻÓŁW", "żółw", true));
    yac::SetCurrentLang(yac::LangEN);
    // Two boxes appear, one per refused call with true. Each is in the language current at the
    // call, and shows the given identifier, " <> ", then the expected one.
    ASSERT_EQ(dialogs->Calls().size(), 2U);
    EXPECT_EQ(dialogs->Calls()[0].FCall, xr::TXRScriptedDialogs::TCallKind::ErrorBox);
    EXPECT_EQ(dialogs->Calls()[0].FText,
              "Invalid survey identifier!\r\n\r\nOTHER <> GOLDEN\r\n\r\nFile cannot be loaded.");
    EXPECT_EQ(dialogs->Calls()[1].FText,
              "Nieprawidłowy identyfikator badania!\r\n\r\nŻółw <> GOLDEN\r\n\r\nPlik nie zostanie wczytany.");
}

} // namespace
