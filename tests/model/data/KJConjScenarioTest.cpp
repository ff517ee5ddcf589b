#include "model/data/KJConjScenario.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <utility>

#include <gtest/gtest.h>

#include "model/data/KJConj.h"
#include "model/data/KJGroup.h"
#include "model/data/KJStudyBuilder.h"
#include "model/data/KJVars.h"
#include "model/engine/KJShareRows.h"
#include "model/engine/KJSimLiteral.h"
#include "model/engine/KJSimPass.h"
#include "model/engine/KJSimulate.h"
#include "model/engine/rules/KJShareRule.h"

namespace kj {
namespace {

// A study of ARecords records with one brand attribute of ABrands levels, and a scenario per call.
struct World {
    std::unique_ptr<TKJStudy> FStudy;
    std::unique_ptr<TKJConjScenario> FMarket;

    TKJSimContext Context(const TKJConjScenario* AMarket, double AEps = 0.001,
                          const TKJAttrGroupList* AGroups = nullptr) const {
        TKJSimContext c;
        c.FVars = &FStudy->FVars;
        c.FCurrentMarket = AMarket;
        c.FGroups = AGroups;
        c.FCalcEpsilon = AEps;
        return c;
    }
    TKJConjScenario NewScenario() const { return TKJConjScenario(FStudy->FConj, "S"); }
    // The current market simulated under AContext, and AContext carrying its choices (AMarket must
    // outlive the context's use).
    static TKJSimContext WithMarket(TKJSimContext AContext, const TKJSimResult& AMarket) {
        AContext.FCurrentMarketChoices = AMarket.Choices();
        return AContext;
    }
    // An active offer of brand ABrand.
    static TKJConjOffer& AddBrand(TKJConjScenario& AScenario, int ABrand, bool AActive = true) {
        TKJConjOffer& o = AScenario.AddNew();
        o.AddBaseAttrLevels(ABrand, AActive);
        return o;
    }
};

// Brand utilities: AUtils[record][brand].
World BrandWorld(const std::vector<std::vector<double>>& AUtils, std::vector<double> AWeights = {}) {
    const int records = static_cast<int>(AUtils.size());
    const int brands = static_cast<int>(AUtils.front().size());
    std::vector<std::string> labels;
    for (int b = 0; b < brands; ++b) {
        labels.push_back("B" + std::to_string(b));
    }
    TKJStudyBuilder builder(records);
    builder.SurveyID("T").CatAttr("BRAND", labels);
    builder.CatVar("REGION", {1, 2}, {"North", "South"});
    std::vector<std::int32_t> region;
    for (int r = 0; r < records; ++r) {
        region.push_back(r % 2 == 0 ? 1 : 2);
        for (int b = 0; b < brands; ++b) {
            builder.Util(0, b, r, AUtils[static_cast<std::size_t>(r)][static_cast<std::size_t>(b)]);
        }
    }
    builder.VarData(0, region);
    if (!AWeights.empty()) {
        builder.Weight("W", AWeights);
    }
    World w;
    w.FStudy = std::make_unique<TKJStudy>(builder.Build());
    w.FMarket = std::make_unique<TKJConjScenario>(w.FStudy->FConj, "[PL]Aktualny rynek[EN]Current market");
    w.FMarket->AddBaseAttrLevelsOffer();
    return w;
}

// The switching table between two scenarios' results.
TKJSwitchingTable SwitchingOf(const TKJSimResult& AShown, const TKJConjScenario& AShownScenario,
                              const TKJSimResult& ACompared, const TKJConjScenario& AComparedScenario,
                              const TKJVars& AVars, TKJShareBase ABase) {
    return CalcSwitchingTable(AShown, AShownScenario.Count(), ACompared, AComparedScenario.Count(), AVars, ABase);
}

std::vector<double> Shares(const TKJSimResult& AResult) {
    std::vector<double> shares;
    for (const TKJOfferResult& offer : AResult.FOffers) {
        shares.push_back(offer.FPref);
    }
    return shares;
}

// A value copy holds copies of the offers, market data included; the editors' copy clears the market
// data; a list's copy holds copies of the scenarios.
TEST(ScenarioCopy, CopiesHoldTheirOwnOffers) {
    World w = BrandWorld({{1.0, 2.0}});
    TKJConjOffer& first = *w.FMarket->Offer(0);
    first.FBaseParams = {45, 1, 2, 3, 4, 5, 6, 7, 8};
    first.GetOfferCost();
    TKJConjScenario value = *w.FMarket;
    TKJConjScenario edited(w.FStudy->FConj);
    edited.Copy(*w.FMarket);
    for (const TKJConjScenario* copy : {&value, &edited}) {
        ASSERT_EQ(copy->Count(), w.FMarket->Count());
        EXPECT_EQ(copy->FName, w.FMarket->FName);
        EXPECT_NE(copy->Offer(0), w.FMarket->Offer(0));
        EXPECT_EQ(copy->Offer(0)->FAttrLvl, first.FAttrLvl);
        EXPECT_TRUE(copy->Offer(1)->FActive);
    }
    EXPECT_EQ(value.Offer(0)->FBaseParams, first.FBaseParams);
    EXPECT_EQ(value.Offer(0)->FCost, first.FCost);
    EXPECT_EQ(edited.Offer(0)->FBaseParams, (std::array<double, 9>{}));
    EXPECT_EQ(edited.Offer(0)->FCost, 0);
    value.Offer(0)->FActive = false;
    EXPECT_TRUE(first.FActive);
    TKJConjScenarioList list;
    list.Add(std::make_unique<TKJConjScenario>(value));
    TKJConjScenarioList listCopy;
    listCopy = list;
    ASSERT_EQ(listCopy.Count(), 1);
    EXPECT_NE(listCopy.At(0), list.At(0));
    EXPECT_NE(listCopy.At(0)->Offer(0), list.At(0)->Offer(0));
    EXPECT_FALSE(listCopy.At(0)->Offer(0)->FActive);
    list.At(0)->Offer(0)->FActive = true;
    EXPECT_FALSE(listCopy.At(0)->Offer(0)->FActive);
}

TEST(ScenarioSimulation, TiesWithinTheToleranceSplitTheRecord) {
    struct Case {
        const char* FName;
        std::vector<double> FUtils;
        double FEps;
        std::vector<double> FShares;
    };
    const Case cases[] = {
        {"within tolerance", {5.0, 5.0005}, 0.001, {0.5, 0.5}},
        {"outside tolerance", {5.0, 5.002}, 0.001, {0.0, 1.0}},
        {"exact tie, tolerance 0", {3.0, 3.0}, 0.0, {0.5, 0.5}},
        {"relative tolerance 0", {1e6, 1e6 + 1e-7}, 0.0, {0.5, 0.5}},
        {"just outside tolerance 0", {1.0, 1.0 + 3e-12}, 0.0, {0.0, 1.0}},
        // The running maximum moves to 10.0016 with C = 1; 10.0008 is equal to it within the tolerance,
        // so both are first choices and each gets the full weight.
        {"running maximum", {10.0, 10.0008, 10.0016}, 0.001, {0.0, 1.0, 1.0}},
    };
    for (const auto& c : cases) {
        World w = BrandWorld({c.FUtils});
        const auto shares = Shares(Simulate(w.FMarket->SimInput(w.Context(w.FMarket.get(), c.FEps))));
        ASSERT_EQ(shares.size(), c.FShares.size()) << c.FName;
        for (std::size_t i = 0; i < shares.size(); ++i) {
            EXPECT_DOUBLE_EQ(shares[i], c.FShares[i]) << c.FName << " offer " << i;
        }
    }
}

TEST(ScenarioSimulation, FirstAndSecondChoicesAndMeans) {
    World w = BrandWorld({{1.0, 3.0, 2.0}, {4.0, 4.0, 1.0}}, {2.0, 1.0});
    // The shares under the whole sample's base, divided by the record count (2).
    TKJSimContext sample = w.Context(w.FMarket.get());
    sample.FShareBase = TKJShareBase::Sample;
    const TKJConjScenario& scenario = *w.FMarket;
    const TKJSimResult s = Simulate(scenario.SimInput(sample));
    EXPECT_EQ(s.UtilIsMax(0, 1), 1);
    EXPECT_EQ(s.UtilIsMax(0, 2), 2);
    EXPECT_EQ(s.UtilIsMax(0, 0), 0);
    EXPECT_EQ(s.UtilIsMax(1, 0), 1);
    EXPECT_EQ(s.UtilIsMax(1, 1), 1);
    EXPECT_EQ(s.UtilIsMax(1, 2), 2);
    EXPECT_EQ(s.FUtilMaxArr[1].FMax1Cnt, 2);
    // Shares divide by the record count (2), weights 2 and 1.
    EXPECT_DOUBLE_EQ(s.Offer(0).FPref, 0.5 / 2);
    EXPECT_DOUBLE_EQ(s.Offer(1).FPref, (2.0 + 0.5) / 2);
    EXPECT_DOUBLE_EQ(s.Offer(2).FPref, 0.0);
    EXPECT_DOUBLE_EQ(s.FMaxPref, 1.25);
    // Mean utility over all records, over first choices, over the others: the summed utilities over
    // the summed weights of the same records (the reference outputs divide this way too).
    EXPECT_DOUBLE_EQ(s.Offer(0).FMeanUtil[1], (1.0 + 4.0) / 3);
    EXPECT_DOUBLE_EQ(s.Offer(0).FMeanUtilBase[1], 3.0);
    EXPECT_DOUBLE_EQ(s.Offer(0).FMeanUtil[2], 4.0 / 1);
    EXPECT_DOUBLE_EQ(s.Offer(0).FMeanUtil[3], 1.0 / 2);
    EXPECT_DOUBLE_EQ(s.Offer(2).FMeanUtil[2], 0.0);
    EXPECT_DOUBLE_EQ(s.Offer(2).FMeanUtilBase[2], 0.0);
    // Source of business: record 0 is North (weight 2), record 1 South (weight 1).
    EXPECT_DOUBLE_EQ(s.FSOBArr[1][0], 2.0 / 3);
    EXPECT_DOUBLE_EQ(s.FSOBArr[1][1], 1.0 / 3);
    EXPECT_EQ(s.FSOBBaseNArr[1], 2);
    EXPECT_EQ(s.FSOBBaseNArr[2], 0);
    EXPECT_DOUBLE_EQ(s.FSOBArr[2][0], 0.0);
    // The sample-size level of an offer from its first-choice count in the result (offer 1: 2 records).
    EXPECT_EQ(TKJConjScenario::GetSOBNLvl(s, 2, 50, 20), 2);
    EXPECT_EQ(TKJConjScenario::GetSOBNLvl(s, 1, 1, 0), 0);
    EXPECT_EQ(TKJConjScenario::GetSOBNLvl(s, 1, 2, 1), 1);
    // Under the default base the shares divide by the weight of the records (3) and add up to 1.
    const TKJSimResult filtered = Simulate(scenario.SimInput(w.Context(w.FMarket.get())));
    EXPECT_DOUBLE_EQ(filtered.Offer(0).FPref, 0.5 / 3);
    EXPECT_DOUBLE_EQ(filtered.Offer(1).FPref, (2.0 + 0.5) / 3);
    EXPECT_DOUBLE_EQ(filtered.Offer(0).FMeanUtil[1], (1.0 + 4.0) / 3);
}

// A filter keeping half the records, with weights averaging 1 or 1.5: the shares add up to 1 of the
// filtered sample, or to the filtered weight over the record count of the whole sample.
TEST(ScenarioSimulation, AFilterKeepingHalfTheRecordsGivesSharesOfTheChosenBase) {
    struct TCase {
        TKJShareBase FBase;
        double FWeight;
        double FSum;
    };
    const TCase cases[] = {{TKJShareBase::Filtered, 1.0, 1.0},
                           {TKJShareBase::Sample, 1.0, 0.5},
                           {TKJShareBase::Filtered, 1.5, 1.0},
                           {TKJShareBase::Sample, 1.5, 0.75}};
    for (const TCase& c : cases) {
        std::vector<std::vector<double>> utils;
        for (int r = 0; r < 200; ++r) {
            utils.push_back({static_cast<double>(r % 3), 1.0});
        }
        World w = BrandWorld(utils, std::vector<double>(200, c.FWeight));
        auto* region = w.FStudy->FVars.AtCAT(0);
        region->FValFilter[1] = 0;
        region->SetFilter();
        w.FStudy->FVars.SetFilter();
        TKJSimContext context = w.Context(w.FMarket.get());
        context.FShareBase = c.FBase;
        const TKJSimResult result = Simulate(w.FMarket->SimInput(context));
        const auto shares = Shares(result);
        const std::string where = std::string(ShareBaseName(c.FBase)) + " weight " + std::to_string(c.FWeight);
        EXPECT_DOUBLE_EQ(shares[0] + shares[1], c.FSum) << where;
        EXPECT_EQ(result.UtilIsMax(1, 0), 0) << where; // a filtered-out record has no flags
        EXPECT_EQ(result.UtilIsMax(1, 1), 0) << where;
    }
}

// A market of three brands where brand 2 is not yet sold; the scenario launches it.
struct NewBrandCase {
    const char* FName;
    std::array<double, 9> FParams;
    bool FRemoveFromMarket;
    double FNewBrandShare;
    double FReturnedShare;
};

TEST(ScenarioSimulation, NewBrandReachAndItsRemainder) {
    const NewBrandCase cases[] = {
        {"reach 0.245", {0, 40, 60, 80, 100, 20, 30, 40, 50}, false, 0.245, 0.755},
        {"zero forecasts give reach 1", {0, 0, 0, 0, 0, 0, 0, 0, 0}, false, 1.0, 0.0},
        {"brand absent from the market", {0, 40, 60, 80, 100, 20, 30, 40, 50}, true, 1.0, 0.0},
    };
    for (const auto& c : cases) {
        // Record 0 prefers brand 1 in the market and brand 2 in the scenario.
        World w = BrandWorld({{1.0, 2.0, 3.0}});
        w.FMarket->Offer(2)->FActive = false;
        w.FMarket->Offer(2)->FBaseParams = c.FParams;
        if (c.FRemoveFromMarket) {
            w.FMarket->DelOffer(2);
        }
        const TKJSimResult market = Simulate(w.FMarket->SimInput(w.Context(w.FMarket.get())));
        EXPECT_DOUBLE_EQ(market.Offer(1).FPref, 1.0) << c.FName;

        TKJConjScenario s = w.NewScenario();
        World::AddBrand(s, 0);
        World::AddBrand(s, 1);
        World::AddBrand(s, 1); // two offers of the brand chosen in the market: each gets the remainder
        World::AddBrand(s, 2);
        const TKJSimResult result = Simulate(s.SimInput(World::WithMarket(w.Context(w.FMarket.get()), market)));
        EXPECT_NEAR(result.Offer(3).FPref, c.FNewBrandShare, 1e-15) << c.FName;
        EXPECT_NEAR(result.Offer(1).FPref, c.FReturnedShare, 1e-15) << c.FName;
        EXPECT_NEAR(result.Offer(2).FPref, c.FReturnedShare, 1e-15) << c.FName;
        EXPECT_DOUBLE_EQ(result.Offer(0).FPref, 0.0) << c.FName;
    }
}

TEST(ScenarioSimulation, TheCurrentMarketItselfIsNeverScaled) {
    World w = BrandWorld({{1.0, 2.0, 3.0}});
    w.FMarket->Offer(1)->FActive = false;
    w.FMarket->Offer(1)->FBaseParams = {0, 10, 10, 10, 10, 10, 10, 10, 10};
    const TKJSimResult first = Simulate(w.FMarket->SimInput(w.Context(w.FMarket.get())));
    EXPECT_DOUBLE_EQ(first.Offer(2).FPref, 1.0);
    // Also when the context carries the market's own choices.
    const TKJSimResult again = Simulate(w.FMarket->SimInput(World::WithMarket(w.Context(w.FMarket.get()), first)));
    EXPECT_DOUBLE_EQ(again.Offer(2).FPref, 1.0);
}

TEST(ScenarioSimulation, GroupSharesGoToTheFirstItemHoldingTheLevel) {
    World w = BrandWorld({{3.0, 2.0, 1.0}, {1.0, 3.0, 2.0}, {1.0, 2.0, 3.0}, {3.0, 1.0, 1.0}});
    TKJAttrGroupList groups;
    TKJAttrGroup group;
    group.FName = "G";
    group.FAttrIdx = 0;
    TKJAttrGroupItem first;
    first.FName = "A";
    first.FAttrArr = {0, 1};
    TKJAttrGroupItem second;
    second.FName = "B";
    second.FAttrArr = {1, 2};
    group.Add(first);
    group.Add(second);
    groups.Add(group);
    const TKJSimResult result = Simulate(w.FMarket->SimInput(w.Context(w.FMarket.get(), 0.001, &groups)));
    ASSERT_EQ(result.FPrefGroupArr.size(), 1u);
    EXPECT_DOUBLE_EQ(result.FPrefGroupArr[0][0], 0.5 + 0.25); // brands 0 and 1
    EXPECT_DOUBLE_EQ(result.FPrefGroupArr[0][1], 0.25);       // brand 2 only
    EXPECT_EQ(groups.GetGroupItemIdx(0, 1), 1);               // the editors' look-up names the last
}

TEST(ScenarioSimulation, NoActiveOfferGivesZeroSharesAndNoMaximum) {
    World w = BrandWorld({{1.0, 2.0}});
    for (int i = 0; i < w.FMarket->Count(); ++i) {
        w.FMarket->Offer(i)->FActive = false;
    }
    const TKJSimResult result = Simulate(w.FMarket->SimInput(w.Context(w.FMarket.get())));
    EXPECT_EQ(result.FMaxPref, -1.7e308);
    EXPECT_DOUBLE_EQ(result.Offer(0).FPref, 0.0);
}

// Flexibility: brand attribute plus a categorical attribute X with levels whose utilities differ.
struct FlexWorld {
    World FW;
};

World FlexStudy(const std::vector<std::vector<double>>& ABrandUtils, const std::vector<std::vector<double>>& AXUtils) {
    const int records = static_cast<int>(ABrandUtils.size());
    TKJStudyBuilder builder(records);
    builder.SurveyID("T").CatAttr("BRAND", {"A", "B", "C"}).CatAttr("X", {"x0", "x1", "x2"});
    for (int r = 0; r < records; ++r) {
        for (int b = 0; b < 3; ++b) {
            builder.Util(0, b, r, ABrandUtils[static_cast<std::size_t>(r)][static_cast<std::size_t>(b)]);
            builder.Util(1, b, r, AXUtils[static_cast<std::size_t>(r)][static_cast<std::size_t>(b)]);
        }
    }
    World w;
    w.FStudy = std::make_unique<TKJStudy>(builder.Build());
    w.FMarket = std::make_unique<TKJConjScenario>(w.FStudy->FConj, "M");
    w.FMarket->AddBaseAttrLevelsOffer(); // every offer at X level 0
    return w;
}

TEST(ScenarioFlexibility, EachBranchOfTheSweep) {
    struct Case {
        const char* FName;
        std::vector<double> FBrand; // brand utilities (offers A, B, C at X level 0 with utility 0)
        std::vector<double> FX;     // utilities of X levels 0, 1, 2
        int FOffer;
        std::vector<double> FRow;
    };
    const Case cases[] = {
        // A alone ahead at every level.
        {"alone ahead", {10, 1, 1}, {0, 1, 2}, 0, {1, 1, 1}},
        // A and B tied at 5: sweeping A to a level equal to FMax1 again gives half; higher gives all.
        {"tied first choice", {5, 5, 1}, {0, 0.0005, 3}, 0, {0.5, 0.5, 1}},
        // A only first choice (6), B and C tied second (5): level 1 drops A to 5 (one third), level 2 below.
        {"falls to the second", {6, 5, 5}, {0, -1, -2}, 0, {1, 1.0 / 3, 0}},
        // C is not a first choice (A = 6): level 1 lifts C to 6 (half), level 2 above (all).
        {"joins or passes", {6, 1, 5}, {0, 1, 2}, 2, {0, 0.5, 1}},
    };
    for (const auto& c : cases) {
        World w = FlexStudy({c.FBrand}, {c.FX});
        const TKJSimResult flex = SimulateFlex(w.FMarket->SimInput(w.Context(w.FMarket.get())), 1);
        ASSERT_EQ(flex.FPrefArr.size(), 3u) << c.FName;
        for (std::size_t l = 0; l < 3; ++l) {
            EXPECT_DOUBLE_EQ(flex.FPrefArr[static_cast<std::size_t>(c.FOffer)][l], c.FRow[l])
                << c.FName << " level " << l;
        }
    }
}

TEST(ScenarioFlexibility, InactiveOffersHaveRowsOfZeros) {
    World w = FlexStudy({{1, 2, 3}}, {{0, 1, 2}});
    w.FMarket->Offer(2)->FActive = false;
    const TKJSimResult flex = SimulateFlex(w.FMarket->SimInput(w.Context(w.FMarket.get())), 1);
    EXPECT_EQ(flex.FPrefArr[2], (std::vector<double>{0, 0, 0}));
    EXPECT_DOUBLE_EQ(flex.FPrefArr[1][0], 1.0);
}

// The definition text of every offer of AScenario, market data included: what the user edits.
std::string OffersText(const TKJConjScenario& AScenario) {
    std::string text;
    int indent = 0;
    for (int i = 0; i < AScenario.Count(); ++i) {
        AScenario.Offer(i)->SaveStream(text, indent, true);
    }
    return text;
}

// A simulation reads its input and writes only its result: the offers stay as they were, the same
// input gives the same result again, and the rule's share rows are the records' first choices
// splitting their weights.
TEST(SimulateFunction, LeavesItsInputUntouchedAndGivesTheSameResultAgain) {
    World w = BrandWorld({{1.0, 3.0, 2.0}, {4.0, 4.0, 1.0}}, {2.0, 1.0});
    w.FMarket->Offer(2)->FBaseParams = {0, 40, 60, 80, 100, 20, 30, 40, 50};
    const std::string before = OffersText(*w.FMarket);
    const TKJSimInput input = w.FMarket->SimInput(w.Context(w.FMarket.get()));
    const TKJSimResult first = Simulate(input);
    const TKJSimResult again = Simulate(input);
    EXPECT_EQ(OffersText(*w.FMarket), before);
    ASSERT_EQ(first.FOffers.size(), 3u);
    EXPECT_DOUBLE_EQ(first.FOffers[0].FPref, 0.5 / 3);
    EXPECT_DOUBLE_EQ(first.FOffers[1].FPref, 2.5 / 3);
    EXPECT_EQ(first.FShareBaseCount, 3.0);
    EXPECT_EQ(first.FUtilIsMaxArr, again.FUtilIsMaxArr);
    for (std::size_t i = 0; i < first.FOffers.size(); ++i) {
        EXPECT_EQ(first.FOffers[i].FPref, again.FOffers[i].FPref) << i;
        EXPECT_EQ(first.FOffers[i].FMeanUtil, again.FOffers[i].FMeanUtil) << i;
    }
    // Record 1 ties offers 0 and 1: each takes half its weight; record 0 prefers offer 1 alone.
    const sim::TKJShareRuleUnit& rule = sim::ShareRuleUnit(first.FRule);
    double row[3] = {-1, -1, -1};
    ASSERT_TRUE(rule.FShareRow(first.Choices(), 1, 1.0, row));
    EXPECT_EQ(std::vector<double>(row, row + 3), (std::vector<double>{0.5, 0.5, 0.0}));
    ASSERT_TRUE(rule.FShareRow(first.Choices(), 0, 2.0, row));
    EXPECT_EQ(std::vector<double>(row, row + 3), (std::vector<double>{0.0, 2.0, 0.0}));
    EXPECT_FALSE(rule.FShareRow(first.Choices(), 2, 1.0, row));
}

// The sample view a simulation reads: the survey's filter, weights and counts as they stand, every
// record unweighted for Whole, and copies that outlive a later filter change for Own.
TEST(SampleView, ReadsTheSurveyAsItStandsAndOwnCopiesOutliveAChange) {
    World w = BrandWorld({{1.0, 0.0}, {0.0, 1.0}, {1.0, 0.0}, {0.0, 1.0}}, {2.0, 1.0, 0.5, 0.25});
    TKJVars& vars = w.FStudy->FVars;
    auto* region = vars.AtCAT(0);
    region->FValFilter[1] = 0; // records 1 and 3 (South) leave the filter
    region->SetFilter();
    vars.SetFilter();
    struct TCase {
        const char* FName;
        TKJSampleView FView;
        std::vector<int> FPasses;
        std::vector<double> FWeights;
        double FFiltered;
    };
    const TCase cases[] = {
        {"as it stands", TKJSampleView::Of(vars), {1, 0, 1, 0}, {2.0, 1.0, 0.5, 0.25}, 2.5},
        {"whole", TKJSampleView::Whole(vars), {1, 1, 1, 1}, {1.0, 1.0, 1.0, 1.0}, 4.0},
    };
    for (const TCase& c : cases) {
        ASSERT_EQ(c.FView.RecCount(), 4) << c.FName;
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(c.FView.Passes(r), c.FPasses[static_cast<std::size_t>(r)] != 0) << c.FName << " record " << r;
            EXPECT_EQ(c.FView.Weight(r), c.FWeights[static_cast<std::size_t>(r)]) << c.FName << " record " << r;
        }
        EXPECT_EQ(c.FView.BaseCount(TKJShareBase::Filtered), c.FFiltered) << c.FName;
        EXPECT_EQ(c.FView.BaseCount(TKJShareBase::Sample), 4.0) << c.FName;
    }
    const TKJSampleView owned = TKJSampleView::Of(vars).Own();
    const std::uint64_t version = vars.ChoiceVersion();
    ASSERT_TRUE(vars.ChooseAllValues());
    EXPECT_GT(vars.ChoiceVersion(), version);
    EXPECT_FALSE(owned.Passes(1));
    EXPECT_TRUE(TKJSampleView::Of(vars).Passes(1));
    EXPECT_EQ(owned.Version(), version);
}

TEST(ScenarioSwitching, TiesSplitRowsAndCountColumnsInFull) {
    // Record 0: A and B tied in the shown scenario; record 1: C alone. Compared: record 0 ties B and C.
    World w = BrandWorld({{5, 5, 1}, {1, 2, 3}});
    const TKJSimResult market = Simulate(w.FMarket->SimInput(w.Context(w.FMarket.get())));
    TKJConjScenario other = w.NewScenario();
    World::AddBrand(other, 0, false);
    World::AddBrand(other, 1);
    World::AddBrand(other, 2);
    // In "other" record 0 has B = 5 alone, record 1 C.
    const TKJSimResult otherResult = Simulate(other.SimInput(World::WithMarket(w.Context(w.FMarket.get()), market)));
    const TKJSwitchingTable self =
        SwitchingOf(market, *w.FMarket, market, *w.FMarket, w.FStudy->FVars, TKJShareBase::Filtered);
    EXPECT_DOUBLE_EQ(self.Value(0, 0), 25.0);
    EXPECT_DOUBLE_EQ(self.Value(0, 1), 25.0); // record 0's half of A, counted in full for B
    EXPECT_DOUBLE_EQ(self.Value(2, 2), 50.0);
    EXPECT_FALSE(self.HasValue(2, 0));
    const TKJSwitchingTable t =
        SwitchingOf(market, *w.FMarket, otherResult, other, w.FStudy->FVars, TKJShareBase::Filtered);
    EXPECT_DOUBLE_EQ(t.Value(0, 1), 25.0);
    EXPECT_DOUBLE_EQ(t.Value(1, 1), 25.0);
    EXPECT_DOUBLE_EQ(t.Value(2, 2), 50.0);
    EXPECT_FALSE(t.HasValue(0, 0));
}

// ---------------------------------------------------------------------------------------------------
// The fast engine against the literal per-record algorithm on random studies full of ties.

struct RandomStudy {
    std::unique_ptr<TKJStudy> FStudy;
};

// Utilities are multiples of AStep: a step of 0.25 with a tolerance of 0.25 puts many differences
// exactly on the tolerance. With ABig, two attributes also add +-ABig, so totals cancel large terms and
// are rounded.
std::unique_ptr<TKJStudy> MakeRandomStudy(std::mt19937& ARng, double AStep, double ABig) {
    std::uniform_int_distribution<int> recs(1, 700);
    const int records = recs(ARng);
    const int brands = std::uniform_int_distribution<int>(1, 4)(ARng);
    std::vector<std::string> labels;
    for (int b = 0; b < brands; ++b) {
        labels.push_back("B" + std::to_string(b));
    }
    TKJStudyBuilder builder(records);
    builder.SurveyID("R")
        .CatAttr("BRAND", labels)
        .CatAttr("SIZE", {"s", "m", "l"})
        .NumAttr("PRICE", {10, 20, 30, 40})
        .CatAttr("COLOUR", {"r", "g"});
    // Allowed price levels differ by brand.
    for (int b = 0; b < brands; ++b) {
        const int lo = std::uniform_int_distribution<int>(0, 2)(ARng);
        const int hi = std::uniform_int_distribution<int>(lo, 3)(ARng);
        std::vector<std::int32_t> levels;
        for (int l = lo; l <= hi; ++l) {
            levels.push_back(l);
        }
        builder.Allowed(2, b, levels);
    }
    // Utilities on a coarse grid (many exact and near ties), a few missing.
    std::uniform_int_distribution<int> grid(0, 8);
    std::uniform_int_distribution<int> pct(0, 99);
    const int levelCounts[] = {brands, 3, 4, 2};
    for (int r = 0; r < records; ++r) {
        for (int a = 0; a < 4; ++a) {
            for (int l = 0; l < levelCounts[a]; ++l) {
                double u = grid(ARng) * AStep * (pct(ARng) < 50 ? 1 : 1000);
                if ((a == 1 || a == 3) && ABig != 0) {
                    u += pct(ARng) < 50 ? ABig : -ABig;
                }
                if (pct(ARng) < 3) {
                    u = kKJMissingValue;
                }
                builder.Util(a, l, r, u);
            }
        }
    }
    builder.CatVar("V1", {1, 2, 3}, {"a", "b", "c"});
    builder.CatVar("V2", {7, 9}, {"x", "y"});
    std::vector<std::int32_t> v1;
    std::vector<std::int32_t> v2;
    std::vector<double> weight;
    for (int r = 0; r < records; ++r) {
        v1.push_back(pct(ARng) < 5 ? kKJMissingInt : 1 + pct(ARng) % 4); // 4 is undefined
        v2.push_back(pct(ARng) < 50 ? 7 : 9);
        weight.push_back(0.25 * (1 + pct(ARng) % 8));
    }
    builder.VarData(0, v1).VarData(1, v2).Weight("W", weight);
    auto study = std::make_unique<TKJStudy>(builder.Build());
    if (pct(ARng) < 50) {
        auto* v = study->FVars.AtCAT(0);
        v->FValFilter[static_cast<std::size_t>(pct(ARng) % 3)] = 0;
        v->SetFilter();
        study->FVars.SetFilter();
    }
    if (pct(ARng) < 30) {
        study->FVars.SetActiveWeight(-1);
    }
    return study;
}

void RandomOffers(TKJConjScenario& AScenario, std::mt19937& ARng, int ABrands) {
    std::uniform_int_distribution<int> pct(0, 99);
    // Up to 20 offers: more than one vector of offers side by side.
    const int offers = std::uniform_int_distribution<int>(1, 20)(ARng);
    for (int i = 0; i < offers; ++i) {
        TKJConjOffer& o = AScenario.AddNew();
        o.AddBaseAttrLevels(pct(ARng) % ABrands, pct(ARng) < 85);
        o.FAttrLvl[1] = pct(ARng) % 3;
        const double prices[] = {5, 10, 12.5, 20, 27.25, 30, 33.3, 40, 45};
        o.FAttrLvl[2] = prices[pct(ARng) % 9];
        o.FAttrLvl[3] = pct(ARng) % 2;
    }
}

// First and second choices and the flag rows.
void ExpectSameChoices(const TKJSimResult& ALeft, const TKJSimResult& ARight, const std::string& AWhere) {
    EXPECT_EQ(ALeft.FUtilIsMaxArr, ARight.FUtilIsMaxArr) << AWhere;
    ASSERT_EQ(ALeft.FUtilMaxArr.size(), ARight.FUtilMaxArr.size()) << AWhere;
    for (std::size_t r = 0; r < ALeft.FUtilMaxArr.size(); ++r) {
        EXPECT_EQ(ALeft.FUtilMaxArr[r].FMax1, ARight.FUtilMaxArr[r].FMax1) << AWhere << " record " << r;
        EXPECT_EQ(ALeft.FUtilMaxArr[r].FMax2, ARight.FUtilMaxArr[r].FMax2) << AWhere << " record " << r;
        EXPECT_EQ(ALeft.FUtilMaxArr[r].FMax1Cnt, ARight.FUtilMaxArr[r].FMax1Cnt) << AWhere;
        EXPECT_EQ(ALeft.FUtilMaxArr[r].FMax2Cnt, ARight.FUtilMaxArr[r].FMax2Cnt) << AWhere;
    }
}

void ExpectSameResults(const TKJSimResult& ALeft, const TKJSimResult& ARight, const std::string& AWhere) {
    ASSERT_EQ(ALeft.FOffers.size(), ARight.FOffers.size());
    for (std::size_t i = 0; i < ALeft.FOffers.size(); ++i) {
        const TKJOfferResult& a = ALeft.FOffers[i];
        const TKJOfferResult& b = ARight.FOffers[i];
        EXPECT_EQ(std::memcmp(&a.FPref, &b.FPref, sizeof(double)), 0) << AWhere << " FPref " << i;
        for (int m = 1; m <= 3; ++m) {
            EXPECT_EQ(a.FMeanUtil[static_cast<std::size_t>(m)], b.FMeanUtil[static_cast<std::size_t>(m)])
                << AWhere << " FMeanUtil " << i;
            EXPECT_EQ(a.FMeanUtilBase[static_cast<std::size_t>(m)], b.FMeanUtilBase[static_cast<std::size_t>(m)])
                << AWhere;
        }
        EXPECT_EQ(a.FBaseYearProp, b.FBaseYearProp) << AWhere;
    }
    EXPECT_EQ(ALeft.FMaxPref, ARight.FMaxPref) << AWhere;
    ExpectSameChoices(ALeft, ARight, AWhere);
    EXPECT_EQ(ALeft.FSOBArr, ARight.FSOBArr) << AWhere;
    EXPECT_EQ(ALeft.FSOBBaseArr, ARight.FSOBBaseArr) << AWhere;
    EXPECT_EQ(ALeft.FSOBBaseNArr, ARight.FSOBBaseNArr) << AWhere;
    EXPECT_EQ(ALeft.FPrefGroupArr, ARight.FPrefGroupArr) << AWhere;
    EXPECT_EQ(ALeft.FPrefArr, ARight.FPrefArr) << AWhere;
    EXPECT_EQ(ALeft.FShareArr, ARight.FShareArr) << AWhere << " FShareArr";
}

// Per offer of AScenario: the sum of |U| over the records that pass the filter (U the offer's total
// utility), the magnitude the mean utilities are summed from.
std::vector<double> AbsUtilSums(const TKJConjScenario& AScenario, const TKJVars& AVars) {
    std::vector<double> sums;
    for (int i = 0; i < AScenario.Count(); ++i) {
        double sum = 0;
        for (int r = 0; r < AVars.FRecCount; ++r) {
            if (!AVars.GetRecFilter(r)) {
                continue;
            }
            double u = 0;
            for (int a = 0; a < AScenario.Conj().Count(); ++a) {
                const double t = AScenario.Offer(i)->GetRecAttrUtil(r, a);
                u += t > kKJMissingValue ? t : 0.0;
            }
            sum += std::fabs(u);
        }
        sums.push_back(sum);
    }
    return sums;
}

// How far the results of several threads may be from the literal algorithm's: their sums are added
// chunk by chunk, so they differ by rounding, relative to the magnitude of the terms summed. For every
// sum of terms of one sign (shares, weights, source of business, flexibility) that is the result's own
// magnitude; mean utilities may sum terms that cancel, and are measured against the mean magnitude
// of the totals. Keeps the largest relative difference seen of either kind.
struct TCloseness {
    static constexpr double kTolerance = 1e-12;
    double FMaxRel = 0;
    double FMaxRelMean = 0;

    // AScale: the magnitude of the terms when it exceeds the result's.
    void Expect(double ALeft, double ARight, const std::string& AWhere, double AScale = 0) {
        const double rel =
            ALeft == ARight ? 0 : std::fabs(ALeft - ARight) / std::max({std::fabs(ALeft), std::fabs(ARight), AScale});
        (AScale > 0 ? FMaxRelMean : FMaxRel) = std::max(AScale > 0 ? FMaxRelMean : FMaxRel, rel);
        EXPECT_LE(rel, kTolerance) << AWhere << ": " << ALeft << " against " << ARight;
    }
    void Expect(const std::vector<double>& ALeft, const std::vector<double>& ARight, const std::string& AWhere) {
        ASSERT_EQ(ALeft.size(), ARight.size()) << AWhere;
        for (std::size_t i = 0; i < ALeft.size(); ++i) {
            Expect(ALeft[i], ARight[i], AWhere + " [" + std::to_string(i) + "]");
        }
    }
    // Every result of two simulations of AScenario; the choices, counts and reach are the same bit for bit.
    void ExpectResults(const TKJSimResult& ALeft, const TKJSimResult& ARight, const TKJConjScenario& AScenario,
                       const TKJVars& AVars, const std::string& AWhere) {
        ASSERT_EQ(ALeft.FOffers.size(), ARight.FOffers.size());
        ASSERT_EQ(ALeft.FOffers.size(), static_cast<std::size_t>(AScenario.Count()));
        const std::vector<double> magnitude = AbsUtilSums(AScenario, AVars);
        for (int i = 0; i < AScenario.Count(); ++i) {
            const TKJOfferResult& a = ALeft.Offer(i);
            const TKJOfferResult& b = ARight.Offer(i);
            const std::string offer = AWhere + " offer " + std::to_string(i);
            Expect(a.FPref, b.FPref, offer + " FPref");
            for (std::size_t m = 1; m <= 3; ++m) {
                const double base = b.FMeanUtilBase[m];
                const double scale = base != 0 ? magnitude[static_cast<std::size_t>(i)] / std::fabs(base) : 0;
                Expect(a.FMeanUtil[m], b.FMeanUtil[m], offer + " FMeanUtil", std::max(scale, 1e-300));
                Expect(a.FMeanUtilBase[m], b.FMeanUtilBase[m], offer + " FMeanUtilBase");
            }
            EXPECT_EQ(a.FBaseYearProp, b.FBaseYearProp) << offer;
        }
        Expect(ALeft.FMaxPref, ARight.FMaxPref, AWhere + " FMaxPref");
        ExpectSameChoices(ALeft, ARight, AWhere);
        ASSERT_EQ(ALeft.FSOBArr.size(), ARight.FSOBArr.size());
        for (std::size_t i = 0; i < ALeft.FSOBArr.size(); ++i) {
            Expect(ALeft.FSOBArr[i], ARight.FSOBArr[i], AWhere + " FSOBArr");
        }
        Expect(ALeft.FSOBBaseArr, ARight.FSOBBaseArr, AWhere + " FSOBBaseArr");
        EXPECT_EQ(ALeft.FSOBBaseNArr, ARight.FSOBBaseNArr) << AWhere;
        ASSERT_EQ(ALeft.FPrefGroupArr.size(), ARight.FPrefGroupArr.size());
        for (std::size_t i = 0; i < ALeft.FPrefGroupArr.size(); ++i) {
            Expect(ALeft.FPrefGroupArr[i], ARight.FPrefGroupArr[i], AWhere + " FPrefGroupArr");
        }
        ExpectFlex(ALeft, ARight, AWhere);
        Expect(ALeft.FShareArr, ARight.FShareArr, AWhere + " FShareArr");
    }
    void ExpectFlex(const TKJSimResult& ALeft, const TKJSimResult& ARight, const std::string& AWhere) {
        ASSERT_EQ(ALeft.FPrefArr.size(), ARight.FPrefArr.size());
        for (std::size_t i = 0; i < ALeft.FPrefArr.size(); ++i) {
            Expect(ALeft.FPrefArr[i], ARight.FPrefArr[i], AWhere + " FPrefArr");
        }
    }
};

// The fast engine's results against the literal algorithm's: with one thread bit for bit; with several
// within TCloseness, and the same bit for bit as with one thread more (the chunks do not depend on the
// number of threads).
class TEngineCheck {
public:
    explicit TEngineCheck(int AThreads) : FThreads(AThreads) {}

    int Threads() const { return FThreads; }
    const TCloseness& Closeness() const { return FCloseness; }
    // Whether the rule's fast engine gives its literal twin's bits with one thread (first choice and
    // randomized first choice do; logit's exponentials differ by their rounding, so it is held within
    // TCloseness).
    void SetBitExact(bool AExact) { FBitExact = AExact; }

    // AFast is AScenario's result of ASimulate(input, reuse) under AContext with the check's threads,
    // ALiteral the literal algorithm's; AAgainReuse is the result AFast's run reused. With AFlex only
    // the flexibility results and the choices are compared.
    template <typename Simulate>
    void Expect(const TKJSimResult& AFast, const TKJSimResult& ALiteral, const TKJConjScenario& AScenario,
                TKJSimResult AAgainReuse, TKJSimContext AContext, bool AFlex, Simulate&& ASimulate,
                const std::string& AWhere) {
        if (FThreads == 1 && FBitExact) {
            if (AFlex) {
                EXPECT_EQ(AFast.FPrefArr, ALiteral.FPrefArr) << AWhere;
                ExpectSameChoices(AFast, ALiteral, AWhere);
            } else {
                ExpectSameResults(AFast, ALiteral, AWhere);
            }
            return;
        }
        if (AFlex) {
            FCloseness.ExpectFlex(AFast, ALiteral, AWhere);
            ExpectSameChoices(AFast, ALiteral, AWhere);
        } else {
            FCloseness.ExpectResults(AFast, ALiteral, AScenario, *AContext.FVars, AWhere);
        }
        if (FThreads == 1) {
            return;
        }
        AContext.FThreads = FThreads + 1;
        const TKJSimResult again = ASimulate(AScenario.SimInput(AContext), std::move(AAgainReuse));
        const std::string againWhere = AWhere + " with one thread more";
        if (AFlex) {
            EXPECT_EQ(AFast.FPrefArr, again.FPrefArr) << againWhere;
            ExpectSameChoices(AFast, again, againWhere);
        } else {
            ExpectSameResults(AFast, again, againWhere);
        }
    }

private:
    int FThreads;
    bool FBitExact = true;
    TCloseness FCloseness;
};

// Runs the fast engine with instruction set AIsa and the literal one side by side, under share rule ARule.
void CompareEnginesOnRandomStudies(const std::string& ACode, const sim::TKJShareRuleUnit& ARule, TEngineCheck& ACheck,
                                   int ATrials) {
    std::mt19937 rng(20261213);
    // A negative tolerance: nothing is ever equal.
    const double epsilons[] = {0.001, 0.0, 0.01, 0.0005, 0.25, -0.001};
    for (int trial = 0; trial < ATrials; ++trial) {
        auto study = MakeRandomStudy(rng, trial % 5 == 4 ? 0.25 : 0.0005, trial % 3 == 1 ? 1e12 : 0.0);
        const int brands = study->FConj.At(0)->FLvlCount;
        TKJConjScenario market(study->FConj, "M");
        market.AddBaseAttrLevelsOffer();
        std::uniform_int_distribution<int> pct(0, 99);
        for (int i = 0; i < market.Count(); ++i) {
            if (pct(rng) < 30) {
                market.Offer(i)->FActive = false;
                for (double& p : market.Offer(i)->FBaseParams) {
                    p = pct(rng);
                }
            }
        }
        TKJAttrGroupList groups;
        TKJAttrGroup group;
        group.FAttrIdx = 0;
        TKJAttrGroupItem item;
        item.FAttrArr = {0, brands - 1};
        group.Add(item);
        groups.Add(group);

        TKJSimContext ctx;
        ctx.FVars = &study->FVars;
        ctx.FCalcEpsilon = epsilons[trial % 6];
        ctx.FGroups = &groups;
        ctx.FCurrentMarket = &market;
        ctx.FThreads = ACheck.Threads();
        ctx.FRule = ARule.FKind;
        // Logit's scale from gentle to steep (1000 with terms of 1e12: the exponents must not overflow).
        const double scales[] = {1.0, 0.05, 3.0, 1000.0, 0.5};
        ctx.FScale = scales[trial % 5];
        // Randomized first choice: few draws, each magnitude alone, both, and neither (one draw, first
        // choice's own decisions); a seed per trial.
        const TKJRfcParams rfcs[] = {
            {3, 0.5, 1, 0}, {1, 0, 0.3, 7}, {7, 2, 0, 1u << 31}, {2, 0, 0, 5}, {5, 1, 2, ~0ULL}};
        ctx.FRfc = rfcs[trial % 5];
        ctx.FRfc.FSeed += static_cast<std::uint64_t>(trial);
        // The market as the current market: its own choices are never read. The literal run of the
        // scenario reads the literal market's choices, the fast one the fast market's.
        const std::string where = std::string(ARule.FName) + ", " + ACode + " " + std::to_string(ACheck.Threads()) +
                                  " thread(s) trial " + std::to_string(trial);
        const auto simulate = [](const TKJSimInput& AInput, TKJSimResult AReuse) {
            return Simulate(AInput, std::move(AReuse));
        };
        const TKJSimResult marketFast = Simulate(market.SimInput(ctx));
        const TKJSimResult marketLiteral = sim::LiteralSimulate(market.SimInput(ctx));
        ACheck.Expect(marketFast, marketLiteral, market, {}, ctx, false, simulate, where + " market");
        TKJSimContext fastCtx = ctx;
        fastCtx.FCurrentMarketChoices = marketFast.Choices();
        TKJSimContext literalCtx = ctx;
        literalCtx.FCurrentMarketChoices = marketLiteral.Choices();

        TKJConjScenario scenario(study->FConj, "S");
        RandomOffers(scenario, rng, brands);
        TKJSimResult fast = Simulate(scenario.SimInput(fastCtx));
        TKJSimResult literal = sim::LiteralSimulate(scenario.SimInput(literalCtx));
        ACheck.Expect(fast, literal, scenario, {}, fastCtx, false, simulate, where + " scenario");
        // Without the share rows, both engines (reusing a result that holds rows): the same figures and
        // choices to the bit, and no row.
        for (const auto& [engine, withRows] :
             {std::pair{&Simulate, &fast}, std::pair{&sim::LiteralSimulate, &literal}}) {
            TKJSimInput input = scenario.SimInput(engine == &Simulate ? fastCtx : literalCtx);
            input.FShareRows = false;
            TKJSimResult expected = *withRows;
            expected.FShareArr.clear();
            const TKJSimResult without = engine(input, *withRows);
            ExpectSameResults(without, expected, where + " without share rows");
            // A reader of rows refuses such a result rather than counting every record as choosing nothing
            // (first choice's rows are its flags, always kept).
            const TKJSimResult& kept = *withRows;
            const auto switching = [&] {
                return CalcSwitchingTable(without, scenario.Count(), kept, scenario.Count(), study->FVars,
                                          TKJShareBase::Filtered);
            };
            if (ARule.FKind == TKJShareRuleKind::FirstChoice) {
                EXPECT_NO_THROW(switching()) << where;
                EXPECT_NO_THROW(TKJSimShareRows(input, without)) << where;
            } else {
                EXPECT_THROW(switching(), yac::EYAC) << where;
                EXPECT_THROW(TKJSimShareRows(input, without), yac::EYAC) << where;
            }
            EXPECT_NO_THROW(TKJSimShareRows(input, *withRows)) << where;
        }

        // The sweep reuses the full results' arrays, as the next full run reuses the sweep's.
        const int flexAttr = 1 + trial % 3;
        const TKJSimResult full = fast;
        const TKJSimResult flexFast = SimulateFlex(scenario.SimInput(fastCtx), flexAttr, std::move(fast));
        const TKJSimResult flexLiteral =
            sim::LiteralSimulateFlex(scenario.SimInput(literalCtx), flexAttr, std::move(literal));
        ACheck.Expect(
            flexFast, flexLiteral, scenario, full, fastCtx, true,
            [flexAttr](const TKJSimInput& AInput, TKJSimResult AReuse) {
                return SimulateFlex(AInput, flexAttr, std::move(AReuse));
            },
            where + " flexibility");

        // Again with another filter: the arrays of the earlier run are reused and must not show through.
        auto* v = study->FVars.AtCAT(1);
        v->FValFilter[static_cast<std::size_t>(trial % 2)] = 0;
        v->SetFilter();
        study->FVars.SetFilter();
        const TKJSimResult refiltered = Simulate(scenario.SimInput(fastCtx), flexFast);
        const TKJSimResult refilteredLiteral = sim::LiteralSimulate(scenario.SimInput(literalCtx), flexLiteral);
        ACheck.Expect(refiltered, refilteredLiteral, scenario, flexFast, fastCtx, false, simulate,
                      where + " refiltered");
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

// Chooses the instruction set and the code of the passes (a Highway target, or 0: the instruction set's
// own code) and restores the simulation's own choice afterwards.
struct TCodeChoice {
    TCodeChoice(sim::TKJSimIsa AIsa, std::int64_t AHwyTarget) : FSavedIsa(sim::SimIsa()) {
        sim::SetSimIsa(AIsa);
        FTargetSet = sim::SetSimPassTarget(AHwyTarget);
    }
    ~TCodeChoice() {
        sim::SetSimIsa(FSavedIsa);
        sim::SetSimPassTarget(0);
    }
    TCodeChoice(const TCodeChoice&) = delete;
    TCodeChoice& operator=(const TCodeChoice&) = delete;
    sim::TKJSimIsa FSavedIsa;
    bool FTargetSet = false;
};

// Clears an environment variable for the lifetime of the object.
class TUnsetEnv {
public:
    explicit TUnsetEnv(const char* AName) : FName(AName) {
        if (const char* value = std::getenv(AName); value != nullptr) {
            FSaved = value;
            FWasSet = true;
        }
        ::unsetenv(AName);
    }
    ~TUnsetEnv() {
        if (FWasSet) {
            ::setenv(FName, FSaved.c_str(), 1);
        }
    }
    TUnsetEnv(const TUnsetEnv&) = delete;
    TUnsetEnv& operator=(const TUnsetEnv&) = delete;

private:
    const char* FName;
    std::string FSaved;
    bool FWasSet = false;
};

// The codes of the passes this processor runs: Highway's for every target (forced), and the code each
// instruction set the processor runs picks by itself (target 0), each with its name.
struct TPassCode {
    std::string FName;
    sim::TKJSimIsa FIsa;
    std::int64_t FTarget;
};

std::vector<TPassCode> PassCodes() {
    std::vector<TPassCode> codes;
    for (const std::int64_t target : sim::SimPassTargets()) {
        codes.push_back({"Highway " + sim::SimPassTargetName(target), sim::SimIsa(), target});
    }
    const std::pair<sim::TKJSimIsa, const char*> isas[] = {
        {sim::TKJSimIsa::Portable, "portable"}, {sim::TKJSimIsa::Avx2, "AVX2"}, {sim::TKJSimIsa::Avx512, "AVX-512"}};
    for (const auto& [isa, name] : isas) {
        if (sim::SimIsaSupported(isa)) {
            codes.push_back({std::string("the choice of ") + name, isa, 0});
        } else {
            std::cout << "[ SKIPPED  ] this processor lacks " << name << "\n";
        }
    }
    return codes;
}

// ATrials: a multiple of 30 covers every combination of tolerance, utility grid and large terms.
void CompareEnginesOnEveryInstructionSet(int AThreads, int ATrials) {
    const TUnsetEnv noCap("QUANTELLO_THREADS");
    const std::vector<TPassCode> codes = PassCodes();
    // At least Highway's fallback target, which runs everywhere.
    ASSERT_GE(codes.size(), 1u);
    for (const TPassCode& code : codes) {
        const TCodeChoice choice(code.FIsa, code.FTarget);
        ASSERT_TRUE(choice.FTargetSet) << code.FName;
        std::cout << "[          ] " << code.FName << ", " << AThreads << " thread(s)\n";
        TEngineCheck check(AThreads);
        // Every share rule: its fast engine against its literal twin.
        for (const sim::TKJShareRuleUnit& rule : sim::ShareRuleUnits()) {
            check.SetBitExact(rule.FKind != TKJShareRuleKind::Logit);
            CompareEnginesOnRandomStudies(code.FName, rule, check, ATrials);
        }
        if (AThreads > 1) {
            std::cout << "[          ] " << code.FName << ", " << AThreads
                      << " threads, largest relative difference from the literal algorithm: "
                      << check.Closeness().FMaxRel
                      << ", of mean utilities against their terms' magnitude: " << check.Closeness().FMaxRelMean
                      << "\n";
        }
    }
}

TEST(ScenarioSimulation, FastEngineEqualsTheLiteralAlgorithmOnRandomStudies) {
    CompareEnginesOnEveryInstructionSet(1, 90);
}

TEST(ScenarioSimulation, SeveralThreadsAgreeWithEachOtherAndWithTheLiteralAlgorithm) {
    CompareEnginesOnEveryInstructionSet(2, 30);
}

TEST(ScenarioSimulation, ThreadCountOfTheSettingCappedByTheEnvironment) {
    const TUnsetEnv restore("QUANTELLO_THREADS");
    const int cores = sim::SimThreadCount(0);
    EXPECT_GE(cores, 1);
    struct TCase {
        int FRequested;
        const char* FEnv; // nullptr: unset
        int FExpected;    // 0: every core
    };
    for (const TCase& c : {TCase{3, nullptr, 3}, TCase{1, nullptr, 1}, TCase{0, nullptr, 0}, TCase{4, "2", 2},
                           TCase{1, "8", 1}, TCase{0, "1", 1}, TCase{4, "0", 4}, TCase{4, "many", 4}}) {
        if (c.FEnv != nullptr) {
            ::setenv("QUANTELLO_THREADS", c.FEnv, 1);
        } else {
            ::unsetenv("QUANTELLO_THREADS");
        }
        EXPECT_EQ(sim::SimThreadCount(c.FRequested), c.FExpected == 0 ? cores : c.FExpected)
            << c.FRequested << " with " << (c.FEnv != nullptr ? c.FEnv : "no cap");
    }
}

// The switching table as written: every record, every pair of first choices through UtilIsMax, over
// AShownCount and AComparedCount offers (an offer added after the simulation has no flags).
std::vector<double> LiteralSwitchingSums(const TKJSimResult& AShown, int AShownCount, const TKJSimResult& ACompared,
                                         int AComparedCount, const TKJVars& AVars, double ABaseCount) {
    std::vector<double> sums(static_cast<std::size_t>(AShownCount * AComparedCount), 0.0);
    for (int r = 0; r < AVars.FRecCount; ++r) {
        for (int k = 0; k < AShownCount; ++k) {
            for (int l = 0; AShown.UtilIsMax(r, k) == 1 && l < AComparedCount; ++l) {
                if (ACompared.UtilIsMax(r, l) == 1) {
                    sums[static_cast<std::size_t>(k * AComparedCount + l)] +=
                        AVars.GetRecWeight(r) / AShown.FUtilMaxArr[static_cast<std::size_t>(r)].FMax1Cnt;
                }
            }
        }
    }
    for (double& sum : sums) {
        sum = sum > 0 ? sum / ABaseCount * 100 : 0;
    }
    return sums;
}

// Record r's logit shares of AScenario's active offers (0 for the others), computed independently in
// long double.
std::vector<long double> IndependentLogitShares(const TKJConjScenario& AScenario, int AR, double AScale,
                                                std::vector<long double>* AUtil = nullptr) {
    std::vector<long double> u(static_cast<std::size_t>(AScenario.Count()), 0.0L);
    long double top = -HUGE_VALL;
    for (int i = 0; i < AScenario.Count(); ++i) {
        // The total utility as the simulation sums it (in double: terms of 1e12 round the small ones).
        double sum = 0;
        for (int a = 0; a < AScenario.Conj().Count(); ++a) {
            const double t = AScenario.Offer(i)->GetRecAttrUtil(AR, a);
            sum += t > kKJMissingValue ? t : 0.0;
        }
        u[static_cast<std::size_t>(i)] = sum;
        if (AScenario.Offer(i)->FActive) {
            top = std::max(top, static_cast<long double>(AScale * sum));
        }
    }
    std::vector<long double> s(u.size(), 0.0L);
    long double sum = 0;
    for (int i = 0; i < AScenario.Count(); ++i) {
        if (AScenario.Offer(i)->FActive) {
            // The scaled utility rounded to double as the simulation's is (at 1e12 that rounding shows).
            const auto x = static_cast<long double>(AScale * static_cast<double>(u[static_cast<std::size_t>(i)]));
            s[static_cast<std::size_t>(i)] = std::exp(x - top);
            sum += s[static_cast<std::size_t>(i)];
        }
    }
    for (long double& x : s) {
        x /= sum;
    }
    if (AUtil != nullptr) {
        *AUtil = u;
    }
    return s;
}

// A rule that keeps every record's shares simulates again with a filter that drops whole blocks of records
// (the walk skips them): their rows are zeros, not the rows of the simulation before, whose arrays are reused.
// A random study (MakeRandomStudy with ABig), its market of every brand's base offer, a scenario of random
// offers, and a one-thread logit context over the study at scale AScale.
struct TLogitStudy {
    std::unique_ptr<TKJStudy> FStudy;
    std::unique_ptr<TKJConjScenario> FMarket;
    std::unique_ptr<TKJConjScenario> FScenario;
    TKJSimContext FCtx;
};

TLogitStudy MakeLogitStudy(std::mt19937& ARng, double ABig, double AScale) {
    TLogitStudy s;
    s.FStudy = MakeRandomStudy(ARng, 0.0005, ABig);
    s.FMarket = std::make_unique<TKJConjScenario>(s.FStudy->FConj, "M");
    s.FMarket->AddBaseAttrLevelsOffer();
    s.FScenario = std::make_unique<TKJConjScenario>(s.FStudy->FConj, "S");
    RandomOffers(*s.FScenario, ARng, s.FStudy->FConj.At(0)->FLvlCount);
    s.FCtx.FVars = &s.FStudy->FVars;
    s.FCtx.FRule = TKJShareRuleKind::Logit;
    s.FCtx.FScale = AScale;
    s.FCtx.FThreads = 1;
    return s;
}

// Logit's exponentials are SLEEF's deterministic versions: the figures are the same to the bit on every
// target of one kind, those with fused multiply-adds (AVX-512, AVX2) and those without (SSE4, SSSE3, the
// scalar fallback), one thread each (the literal twin is held within 1e-12 of every target elsewhere).
TEST(ScenarioLogit, TargetsOfOneKindGiveTheSameBits) {
    std::mt19937 rng(20261214);
    int compared = 0;
    for (int trial = 0; trial < 8; ++trial) {
        TLogitStudy s = MakeLogitStudy(rng, trial % 4 == 1 ? 1e12 : 0.0,
                                       std::array{1.0, 3.0, 0.05, 1000.0}[static_cast<std::size_t>(trial % 4)]);
        const TKJConjScenario& market = *s.FMarket;
        const TKJConjScenario& scenario = *s.FScenario;
        TKJSimContext& ctx = s.FCtx;
        ctx.FCurrentMarket = &market;
        // Per kind (with fused multiply-adds or not) the first target's results.
        std::map<bool, std::pair<std::string, std::array<TKJSimResult, 2>>> first;
        for (const std::int64_t target : sim::SimPassTargets()) {
            const std::string name = sim::SimPassTargetName(target);
            const TCodeChoice choice(sim::SimIsa(), target);
            ASSERT_TRUE(choice.FTargetSet) << name;
            TKJSimContext own = ctx;
            std::array<TKJSimResult, 2> results;
            results[0] = Simulate(market.SimInput(own));
            own.FCurrentMarketChoices = results[0].Choices();
            results[1] = Simulate(scenario.SimInput(own));
            const bool fusedMultiplyAdd = name.rfind("AVX", 0) == 0;
            const auto found = first.find(fusedMultiplyAdd);
            if (found == first.end()) {
                first.emplace(fusedMultiplyAdd, std::pair{name, std::move(results)});
                continue;
            }
            const std::string where = name + " against " + found->second.first + ", trial " + std::to_string(trial);
            ExpectSameResults(results[0], found->second.second[0], where + ", market");
            ExpectSameResults(results[1], found->second.second[1], where + ", scenario");
            ++compared;
        }
    }
    // This processor runs at least two targets of one kind (every x86-64 one runs SSSE3 and the fallback).
    EXPECT_GT(compared, 0);
}

TEST(ScenarioLogit, RowsOfRecordsOutsideTheFilterAreZerosWhenTheArraysAreReused) {
    constexpr int kRecords = 300;
    for (const TKJShareRuleKind rule : {TKJShareRuleKind::Logit, TKJShareRuleKind::Rfc}) {
        TKJStudyBuilder builder(kRecords);
        builder.SurveyID("T").CatAttr("BRAND", {"B0", "B1", "B2"});
        builder.CatVar("PART", {1, 2}, {"In", "Out"});
        std::vector<std::int32_t> part;
        for (int r = 0; r < kRecords; ++r) {
            part.push_back(r >= 64 && r < 256 ? 2 : 1); // the blocks of records 64 .. 255 drop out
            for (int b = 0; b < 3; ++b) {
                builder.Util(0, b, r, 0.1 * ((r + b) % 4));
            }
        }
        builder.VarData(0, part);
        TKJStudy study = builder.Build();
        TKJConjScenario market(study.FConj, "M");
        market.AddBaseAttrLevelsOffer();
        TKJSimContext ctx;
        ctx.FVars = &study.FVars;
        ctx.FRule = rule;
        ctx.FRfc.FDraws = 3;
        TKJSimResult result = Simulate(market.SimInput(ctx));
        const std::string where = rule == TKJShareRuleKind::Logit ? "logit" : "rfc";
        ASSERT_EQ(result.FShareArr.size(), static_cast<std::size_t>(kRecords * market.Count())) << where;
        study.FVars.AtCAT(0)->FValFilter[1] = 0;
        study.FVars.AtCAT(0)->SetFilter();
        study.FVars.SetFilter();
        result = Simulate(market.SimInput(ctx), std::move(result));
        ASSERT_EQ(result.FShareArr.size(), static_cast<std::size_t>(kRecords * market.Count())) << where;
        for (int r = 0; r < kRecords; ++r) {
            double sum = 0;
            for (int i = 0; i < market.Count(); ++i) {
                sum += result.FShareArr[static_cast<std::size_t>(r * market.Count() + i)];
            }
            EXPECT_NEAR(sum, part[static_cast<std::size_t>(r)] == 1 ? 1.0 : 0.0, 1e-12) << where << " record " << r;
        }
    }
}

TEST(ScenarioLogit, SharesMeansAndComparisonEqualIndependentSumsForAnyScale) {
    std::mt19937 rng(20261215);
    for (int trial = 0; trial < 24; ++trial) {
        // Scales up to 1000 over utilities up to 1e12: no exponent may overflow.
        const double scales[] = {1.0, 0.3, 1000.0, 0.001};
        const double scale = scales[trial % 4];
        TLogitStudy s = MakeLogitStudy(rng, trial % 3 == 1 ? 1e12 : 0.0, scale);
        s.FStudy->FVars.SetFilter(); // the counts of the weight in use
        const TKJVars& vars = s.FStudy->FVars;
        const TKJConjScenario& market = *s.FMarket;
        const TKJConjScenario& shown = *s.FScenario;
        TKJSimContext& ctx = s.FCtx;
        ctx.FThreads = 1 + trial % 2;
        const TKJSimResult marketResult = Simulate(market.SimInput(ctx));
        ctx.FCurrentMarket = &market;
        ctx.FCurrentMarketChoices = marketResult.Choices();
        const TKJSimResult shownResult = Simulate(shown.SimInput(ctx));
        const std::string where = "trial " + std::to_string(trial) + " scale " + std::to_string(scale);
        // The market is the current market: nothing is scaled, its shares add up to 1.
        double total = 0;
        for (int i = 0; i < market.Count(); ++i) {
            ASSERT_TRUE(std::isfinite(marketResult.Offer(i).FPref)) << where;
            total += marketResult.Offer(i).FPref;
        }
        if (vars.FRecCountFN > 0) {
            EXPECT_NEAR(total, 1.0, 1e-12) << where;
        }
        std::vector<long double> pref(static_cast<std::size_t>(market.Count()), 0.0L);
        std::vector<long double> mean2(pref.size(), 0.0L);
        std::vector<long double> base2(pref.size(), 0.0L);
        const auto cells = static_cast<std::size_t>(market.Count()) * static_cast<std::size_t>(shown.Count());
        std::vector<long double> table(cells, 0.0L);
        for (int r = 0; r < vars.FRecCount; ++r) {
            if (!vars.GetRecFilter(r)) {
                continue;
            }
            const long double w = vars.GetRecWeight(r);
            std::vector<long double> u;
            const std::vector<long double> sm = IndependentLogitShares(market, r, scale, &u);
            const std::vector<long double> ss = IndependentLogitShares(shown, r, scale);
            for (std::size_t i = 0; i < sm.size(); ++i) {
                pref[i] += w * sm[i];
                mean2[i] += w * sm[i] * u[i];
                base2[i] += w * sm[i];
                for (std::size_t j = 0; j < ss.size(); ++j) {
                    table[i * ss.size() + j] += w * sm[i] * ss[j];
                }
            }
        }
        const double n = vars.FRecCountWF;
        for (int i = 0; i < market.Count(); ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const TKJOfferResult& offer = marketResult.Offer(i);
            EXPECT_NEAR(offer.FPref, n != 0 ? static_cast<double>(pref[ii] / n) : 0.0, 1e-12)
                << where << " offer " << i;
            if (base2[ii] > 1e-300L) {
                const double mean = static_cast<double>(mean2[ii] / base2[ii]);
                EXPECT_NEAR(offer.FMeanUtil[2], mean, 1e-12 * std::max(1.0, std::fabs(mean)) * vars.FRecCount)
                    << where << " offer " << i;
            }
        }
        const TKJSwitchingTable switching =
            SwitchingOf(marketResult, market, shownResult, shown, vars, TKJShareBase::Filtered);
        ASSERT_EQ(switching.FValue.size(), cells);
        for (std::size_t c = 0; c < cells; ++c) {
            EXPECT_NEAR(switching.FValue[c], n != 0 ? static_cast<double>(table[c] / n * 100) : 0.0, 1e-10)
                << where << " cell " << c;
        }
    }
}

TEST(ScenarioSwitching, TableEqualsTheLiteralSumsOnRandomStudies) {
    std::mt19937 rng(20261214);
    for (int trial = 0; trial < 40; ++trial) {
        auto study = MakeRandomStudy(rng, trial % 2 == 0 ? 0.25 : 0.0005, 0.0);
        const int brands = study->FConj.At(0)->FLvlCount;
        TKJConjScenario market(study->FConj, "M");
        market.AddBaseAttrLevelsOffer();
        TKJConjScenario shown(study->FConj, "S");
        RandomOffers(shown, rng, brands);
        TKJConjScenario compared(study->FConj, "C");
        RandomOffers(compared, rng, brands);
        TKJSimContext ctx;
        ctx.FVars = &study->FVars;
        ctx.FCalcEpsilon = trial % 2 == 0 ? 0.25 : 0.001; // many ties on the coarse grid
        ctx.FCurrentMarket = &market;
        const TKJSimResult marketResult = Simulate(market.SimInput(ctx));
        ctx.FCurrentMarketChoices = marketResult.Choices();
        const TKJSimResult shownResult = Simulate(shown.SimInput(ctx));
        const TKJSimResult comparedResult = Simulate(compared.SimInput(ctx));
        // An offer added after the simulation has no flags yet: its row stays empty.
        if (trial % 4 == 3) {
            shown.AddOffer(0);
        }
        // Either base: the filtered weight, or the whole sample's record count.
        const bool sample = trial % 3 == 2;
        const TKJSwitchingTable table = SwitchingOf(shownResult, shown, comparedResult, compared, study->FVars,
                                                    sample ? TKJShareBase::Sample : TKJShareBase::Filtered);
        const std::vector<double> literal =
            LiteralSwitchingSums(shownResult, shown.Count(), comparedResult, compared.Count(), study->FVars,
                                 sample ? study->FVars.FRecCountF : study->FVars.FRecCountWF);
        ASSERT_EQ(table.FValue.size(), literal.size());
        for (std::size_t i = 0; i < literal.size(); ++i) {
            EXPECT_EQ(std::memcmp(&table.FValue[i], &literal[i], sizeof(double)), 0)
                << "trial " << trial << " cell " << i;
            EXPECT_EQ(table.FHasValue[i] != 0, literal[i] > 0) << "trial " << trial << " cell " << i;
        }
    }
}

} // namespace
} // namespace kj
