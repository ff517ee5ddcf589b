// Result tables: how a cell of each kind is written (the one place a number becomes text) and the
// comparison table against the switching table and the offers' shares it is built from.

#include "model/results/KJResultTable.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/data/KJConj.h"
#include "model/data/KJConjOffer.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJGroup.h"
#include "model/data/KJStudyBuilder.h"
#include "model/data/KJVars.h"
#include "model/engine/KJSimulate.h"
#include "xr/XRLocale.h"
#include "xr/XRStrings.h"
#include "yac/YACLangStr.h"

namespace kj {
namespace {

struct TCellCase {
    TKJCell FCell;
    char FMark;
    const char* FText;
};

class ResultCell : public ::testing::TestWithParam<TCellCase> {};

// The decimal mark is process-wide; it is set for the case and reset to '.' afterwards.
TEST_P(ResultCell, IsWrittenByItsKindAndDecimals) {
    const TCellCase& c = GetParam();
    xr::SetDecimalMark(c.FMark);
    EXPECT_EQ(c.FCell.Text(), c.FText);
    xr::SetDecimalMark('.');
}

// A share is multiplied by 100 (0.28315 gives 28.32), while a percentage is not (12.345 gives
// 12.3). A missing value is empty text, -0.004 rounds to "0.00" with no minus sign, and 4.295 as
// money gives 4.30.
INSTANTIATE_TEST_SUITE_P(Table, ResultCell,
                         ::testing::Values(TCellCase{TKJCell::Label("Złoty Sad"), '.', "Złoty Sad"},
                                           TCellCase{TKJCell::Number(TKJCellKind::Share, 0.28315, 2), '.', "28.32"},
                                           TCellCase{TKJCell::Number(TKJCellKind::Share, 0.28315, 2), ',', "28,32"},
                                           TCellCase{TKJCell::Number(TKJCellKind::Share, 1.0, 0), '.', "100"},
                                           TCellCase{TKJCell::Number(TKJCellKind::Percentage, 12.345, 1), '.', "12.3"},
                                           TCellCase{TKJCell::Number(TKJCellKind::Percentage, std::nullopt, 2), '.',
                                                     ""},
                                           TCellCase{TKJCell::Number(TKJCellKind::Utility, -0.004, 2), '.', "0.00"},
                                           TCellCase{TKJCell::Number(TKJCellKind::Utility, -1.5, 3), ',', "-1,500"},
                                           TCellCase{TKJCell::Number(TKJCellKind::Count, 17, 0), '.', "17"},
                                           TCellCase{TKJCell::Number(TKJCellKind::Money, 4.295, 2), '.', "4.30"}));

// Three respondents, three brands; the shown scenario offers A, B, C, the compared one B and C only.
struct TWorld {
    std::unique_ptr<TKJStudy> FStudy;
    std::unique_ptr<TKJConjScenario> FShown;
    std::unique_ptr<TKJConjScenario> FCompared;
    TKJSimResult FShownResult;
    TKJSimResult FComparedResult;
};

// Each respondent rates a different brand highest: respondent 0 A, respondent 1 B, respondent 2 C.
TWorld MakeWorld() {
    TKJStudyBuilder builder(3);
    builder.SurveyID("T").CatAttr("BRAND", {"A", "B", "C"}).CatAttr("SIZE", {"Small", "Large"});
    builder.CatVar("REGION", {1, 2}, {"North", "South"});
    builder.VarData(0, {1, 2, 2});
    const double utils[3][3] = {{3, 1, 2}, {1, 3, 2}, {1, 2, 3}};
    for (int r = 0; r < 3; ++r) {
        for (int b = 0; b < 3; ++b) {
            builder.Util(0, b, r, utils[r][b]);
        }
        // Respondent 0 cares for the size enough to leave A when it is large.
        builder.Util(1, 0, r, r == 0 ? 1.5 : 0.0);
        builder.Util(1, 1, r, 0.0);
    }
    TWorld w;
    w.FStudy = std::make_unique<TKJStudy>(builder.Build());
    w.FShown = std::make_unique<TKJConjScenario>(w.FStudy->FConj, "S");
    w.FShown->AddBaseAttrLevelsOffer();
    w.FCompared = std::make_unique<TKJConjScenario>(w.FStudy->FConj, "C");
    // The compared scenario offers only B and C.
    w.FCompared->AddNew().AddBaseAttrLevels(1, true);
    w.FCompared->AddNew().AddBaseAttrLevels(2, true);
    TKJSimContext context;
    context.FVars = &w.FStudy->FVars;
    // The shown scenario acts as the current market for both simulations.
    context.FCurrentMarket = w.FShown.get();
    w.FShownResult = Simulate(w.FShown->SimInput(context));
    w.FComparedResult = Simulate(w.FCompared->SimInput(context));
    return w;
}

TEST(ComparisonTable, HoldsTheSharesAndTheSwitchingOfTheTwoScenarios) {
    yac::SetCurrentLang(yac::LangEN);
    xr::SetDecimalMark('.');
    const TWorld w = MakeWorld();
    const TKJSwitchingTable switching =
        CalcSwitchingTable(w.FShownResult, w.FShown->Count(), w.FComparedResult, w.FCompared->Count(), w.FStudy->FVars,
                           TKJShareBase::Filtered);
    const TKJComparisonTable table =
        ComparisonTable(*w.FShown, w.FShownResult, *w.FCompared, w.FComparedResult, switching, w.FStudy->FVars);
    // Rows are the shown offers; column 0 is the shown share and columns 1 and 2 are the compared
    // offers.
    ASSERT_EQ(table.RowCount(), 3);
    ASSERT_EQ(table.ColCount(), 3);
    EXPECT_EQ(table.Header(0), "");
    EXPECT_EQ(table.Header(1), w.FCompared->Offer(0)->GetAllAttrText(-1));
    EXPECT_EQ(table.Header(2), w.FCompared->Offer(1)->GetAllAttrText(-1));
    // Asking for a header past the last column gives empty text.
    EXPECT_EQ(table.Header(3), ""); // outside
    // Each respondent prefers another brand in the shown scenario; without A, respondent 0 takes C.
    EXPECT_EQ(table.FColumnShares[0].Text(), "%");
    EXPECT_EQ(table.FColumnShares[1].Text(), "33.33");
    EXPECT_EQ(table.FColumnShares[2].Text(), "66.67");
    // Respondent 0 moves from A to C, while B and C keep their own respondents; each moving or
    // staying respondent is a third, 33.33.
    const char* const expected[3][3] = {{"33.33", "", "33.33"}, {"33.33", "33.33", ""}, {"33.33", "", "33.33"}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(table.Cell(k, 0).FKind, TKJCellKind::Share);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(table.Cell(k, c).Text(), expected[k][c]) << k << "," << c;
        }
        for (int l = 0; l < 2; ++l) {
            // A cell has a value exactly where the switching table has one, and empty text where
            // it has none.
            EXPECT_EQ(table.Cell(k, l + 1).FValue.has_value(), switching.HasValue(k, l));
            if (switching.HasValue(k, l)) {
                EXPECT_EQ(*table.Cell(k, l + 1).FValue, switching.Value(k, l)); // the same bits
            }
        }
    }
    // A row past the end gives empty text.
    EXPECT_EQ(table.Cell(5, 0).Text(), "");
    EXPECT_EQ(table.FFilteredN, 3);
    // The notes line begins with a line break, then the weight text, then the filter text.
    EXPECT_EQ(table.NotesLine(), "\n" + w.FStudy->FVars.GetRecWeightText() + w.FStudy->FVars.GetRecFilterText());
    EXPECT_EQ(yac::LangStrFor(table.FTitle, yac::LangPL), "Porównanie");
}

// One group, items "AB" (brands A and B) and "C"; the compared scenario lacks A.
TEST(GroupsTable, HoldsEachGroupOverItsItemsWithTheirDifferences) {
    yac::SetCurrentLang(yac::LangEN);
    xr::SetDecimalMark('.');
    TWorld w = MakeWorld();
    TKJAttrGroupList groups;
    TKJAttrGroup group;
    group.FName = "[PL]Segment[EN]Segment EN";
    TKJAttrGroupItem ab;
    ab.FName = "AB";
    ab.FAttrArr = {0, 1};
    TKJAttrGroupItem c;
    c.FName = "C";
    c.FAttrArr = {2};
    group.Add(ab);
    group.Add(c);
    groups.Add(group);
    TKJSimContext context;
    context.FVars = &w.FStudy->FVars;
    context.FCurrentMarket = w.FShown.get();
    // The groups must be in the context before simulating, so that the results carry the group
    // shares.
    context.FGroups = &groups;
    w.FShownResult = Simulate(w.FShown->SimInput(context));
    w.FComparedResult = Simulate(w.FCompared->SimInput(context));

    // With no compared result, the table has no difference column.
    const TKJGroupsTable alone = GroupsTable(w.FShownResult, nullptr, groups, w.FStudy->FVars);
    EXPECT_FALSE(alone.FCompared);
    ASSERT_EQ(alone.RowCount(), 3);
    EXPECT_EQ(alone.Header(1), "Share");
    EXPECT_EQ(alone.FRows[0].size(), 1u);
    EXPECT_EQ(alone.Cell(0, 0).Text(), "Segment EN");
    // Row 0 is the group's own emphasised name row; its items follow in rows 1 and 2.
    EXPECT_TRUE(alone.Cell(0, 0).FStrong);
    EXPECT_EQ(alone.Cell(1, 0).Text(), "AB");
    // AB holds respondents 0 and 1, so two thirds, which equals FPrefGroupArr[0][0].
    EXPECT_EQ(alone.Cell(1, 1).Text(), "66.67%");
    EXPECT_EQ(alone.Cell(1, 1).FValue, std::optional<double>(w.FShownResult.FPrefGroupArr[0][0]));
    EXPECT_EQ(alone.Cell(2, 1).Text(), "33.33%");
    EXPECT_EQ(alone.FRows[1].size(), 2u); // no difference without a compared scenario

    // Without A its respondent goes to C: AB loses a third, C gains it (the group's only gain).
    const TKJGroupsTable both = GroupsTable(w.FShownResult, &w.FComparedResult, groups, w.FStudy->FVars);
    EXPECT_TRUE(both.FCompared);
    EXPECT_EQ(both.Header(2), "Diff.");
    // The difference is the shown share minus the compared share: AB has 66.67 − 33.33 = +33.33,
    // and C has 33.33 − 66.67 = −33.33.
    EXPECT_EQ(both.Cell(1, 2).Text(), "+33.33%");
    EXPECT_TRUE(both.Cell(1, 2).FStrong);
    EXPECT_EQ(both.Cell(2, 2).Text(), "-33.33%");
    // Compared with itself nothing changes: "-" without emphasis.
    const TKJGroupsTable same = GroupsTable(w.FShownResult, &w.FShownResult, groups, w.FStudy->FVars);
    // A zero difference is written as the label "-" rather than as a number.
    EXPECT_EQ(same.Cell(1, 2).Text(), "-");
    EXPECT_FALSE(same.Cell(1, 2).FStrong);
    EXPECT_FALSE(same.Cell(1, 2).IsNumber());
}

// Each respondent prefers another brand; respondent 0 lives in the north, the others in the south.
TEST(SofBTable, SpreadsEachOffersPreferrersOverTheCategories) {
    yac::SetCurrentLang(yac::LangEN);
    xr::SetDecimalMark('.');
    TWorld w = MakeWorld();
    // Switching off C sends respondent 2 to B, whose utility 2 beats A's 1.
    w.FShown->Offer(2)->FActive = false;
    TKJSimContext context;
    context.FVars = &w.FStudy->FVars;
    context.FCurrentMarket = w.FShown.get();
    w.FShownResult = Simulate(w.FShown->SimInput(context));
    const TKJSofBTable table = SofBTable(*w.FShown, w.FShownResult, w.FStudy->FVars);
    ASSERT_EQ(table.ColCount(), 3);
    // Column 0 is the count and columns 1 and 2 are REGION's two categories, as FFirstCol and
    // FValCount record.
    EXPECT_EQ(table.Header(0), "N");
    EXPECT_EQ(table.Header(1), "North");
    EXPECT_EQ(table.Header(2), "South");
    ASSERT_EQ(table.FVariables.size(), 1u);
    EXPECT_EQ(table.FVariables[0].FName, "REGION");
    EXPECT_EQ(table.FVariables[0].FFirstCol, 1);
    EXPECT_EQ(table.FVariables[0].FValCount, 2);
    ASSERT_EQ(table.RowCount(), 3);
    // Without C respondent 2 (south) goes to B: B's preferrers are all in the south.
    const char* const expected[3][3] = {{"1", "100%", "0%"}, {"2", "0%", "100%"}, {"-", "-", "-"}};
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(table.Cell(i, c).Text(), expected[i][c]) << i << "," << c;
        }
    }
    // The cell's value is taken from FSOBArr without rounding.
    EXPECT_EQ(table.Cell(1, 2).FValue, std::optional<double>(w.FShownResult.FSOBArr[1][1]));
}

TEST(FlexTable, HoldsEveryOffersShareAtEveryLevel) {
    yac::SetCurrentLang(yac::LangEN);
    xr::SetDecimalMark('.');
    TWorld w = MakeWorld();
    TKJSimContext context;
    context.FVars = &w.FStudy->FVars;
    context.FCurrentMarket = w.FShown.get();
    w.FShown->Offer(2)->FActive = true;
    // Varies attribute 1, the size, for each offer in turn.
    const TKJSimResult flex = SimulateFlex(w.FShown->SimInput(context), 1);
    const TKJConjAttr& size = *w.FStudy->FConj.At(1);
    const TKJResultTable table = FlexTable(*w.FShown, flex, size, w.FStudy->FVars);
    ASSERT_EQ(table.ColCount(), 2);
    EXPECT_EQ(table.Header(0), size.GetLvlLabelEx(0));
    EXPECT_EQ(table.Header(1), size.GetLvlLabelEx(1));
    ASSERT_EQ(table.RowCount(), w.FShown->Count());
    for (int i = 0; i < table.RowCount(); ++i) {
        ASSERT_EQ(table.FRows[static_cast<std::size_t>(i)].size(), flex.FPrefArr[static_cast<std::size_t>(i)].size());
        for (int f = 0; f < 2; ++f) {
            const double share = flex.FPrefArr[static_cast<std::size_t>(i)][static_cast<std::size_t>(f)];
            EXPECT_EQ(table.Cell(i, f).FValue, std::optional<double>(share));
            // Each cell's text is its share times 100 with two decimals and a percent sign.
            EXPECT_EQ(table.Cell(i, f).Text(), xr::FloatToFixedStr(share * 100, 2) + "%");
        }
    }
    // Small keeps respondent 0 with A; a large A sends them to C, still small.
    EXPECT_EQ(table.Cell(0, 0).Text(), "33.33%");
    EXPECT_EQ(table.Cell(0, 1).Text(), "0.00%");
}

} // namespace
} // namespace kj
