/*
 * Tests that the incremental candidate evaluation, the optimizer and the sensitivity analysis give
 * the same numbers as full simulations of the changed scenario. RandomStudy builds a random study
 * through TKJStudyBuilder. RandomWorld simulates its market and feeds those choices back as the
 * current market, then optionally adds a random scenario. The resulting TWorld owns every object
 * that its FInput points into. FullShare reruns Simulate with one offer replaced. IncrementalShare
 * scores the same candidate through PrepareCandidateData and MakeCandidateRule. The tests compare
 * these paths with each other, with Optimize and with SimulateFlex, and also check refused specs
 * and cancellation through TKJProgress.
 */
#include "model/analysis/KJOptimizer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "model/analysis/KJCandidateEval.h"
#include "model/analysis/KJSensitivity.h"
#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/data/KJVars.h"
#include "model/engine/KJProgress.h"
#include "model/engine/KJSimulate.h"

namespace kj {
namespace {

// A random study: brand, three categorical attributes and a numeric price with level costs, brands
// allowing random subsets of levels; utilities on a binary grid (exact sums, many exact ties) or
// continuous; a weight of quarters.
struct TWorld {
    // Owns the study and scenarios through unique_ptr, so FInput's raw pointers stay valid when
    // the TWorld is moved out of RandomWorld.
    std::unique_ptr<TKJStudy> FStudy;
    std::unique_ptr<TKJConjScenario> FMarket;
    // Result of simulating the market against itself; its choices become
    // FInput.FCurrentMarketChoices.
    TKJSimResult FMarketResult;
    std::unique_ptr<TKJConjScenario> FScenario;
    TKJSimInput FInput; // of FScenario (or of the market when FScenario is null)
    // With no separate scenario (trial % 4 == 1 in RandomWorld) the market itself is the scenario
    // under test.
    const TKJConjScenario& Scenario() const { return FScenario ? *FScenario : *FMarket; }
};

// PRICE is the fifth attribute added after BRAND, SIZE, FLAVOUR and SUGAR.
constexpr int kPriceAttr = 4;

// Records are drawn from 20 to AMaxRecords. AGrid chooses grid or normal utilities, and ACostRep
// is stored as FAllowCostRep after building.
std::unique_ptr<TKJStudy> RandomStudy(std::mt19937& ARng, bool AGrid, bool ACostRep, int AMaxRecords = 300) {
    std::uniform_int_distribution<int> pct(0, 99);
    const int records = std::uniform_int_distribution<int>(20, AMaxRecords)(ARng);
    const int brands = std::uniform_int_distribution<int>(2, 4)(ARng);
    std::vector<std::string> labels;
    std::vector<double> brandCost;
    for (int b = 0; b < brands; ++b) {
        labels.push_back("B" + std::to_string(b));
        // Brand costs 20, 22, 24, … so each brand gets a different cost.
        brandCost.push_back(20 + 2 * b);
    }
    // Level counts indexed like the attributes, so levels[a] bounds the level loops below.
    const int levels[] = {brands, 3, 4, 2, 4};
    TKJStudyBuilder builder(records);
    builder.SurveyID("O")
        .CatAttr("BRAND", labels, brandCost)
        .CatAttr("SIZE", {"s", "m", "l"}, {0, 1, 2})
        .CatAttr("FLAVOUR", {"a", "b", "c", "d"})
        .CatAttr("SUGAR", {"no", "yes"})
        .NumAttr("PRICE", {15, 20, 25, 30});
    for (int b = 0; b < brands; ++b) {
        for (int a = 1; a <= 3; ++a) {
            std::vector<std::int32_t> allowed;
            for (int l = 0; l < levels[a]; ++l) {
                // Each level is kept with 70 % chance. The last level is forced in when nothing
                // was kept, so every brand allows at least one level, which RandomLevels relies
                // on.
                if (pct(ARng) < 70 || (l == levels[a] - 1 && allowed.empty())) {
                    allowed.push_back(l);
                }
            }
            builder.Allowed(a, b, allowed);
        }
        // lo is 0 or 1 and hi is at least lo + 1. For example, lo = 1 and hi = 2 allows prices 20
        // and 25, so every brand has at least two price levels.
        const int lo = std::uniform_int_distribution<int>(0, 1)(ARng);
        const int hi = std::uniform_int_distribution<int>(lo + 1, 3)(ARng);
        std::vector<std::int32_t> prices;
        for (int l = lo; l <= hi; ++l) {
            prices.push_back(l);
        }
        builder.Allowed(kPriceAttr, b, prices);
    }
    // Cost reporting range 10 % to 25 % on the price attribute.
    builder.CostRep(10, 25, kPriceAttr);
    std::uniform_int_distribution<int> grid(-16, 16);
    std::normal_distribution<double> normal(0, 1);
    for (int r = 0; r < records; ++r) {
        for (int a = 0; a < 5; ++a) {
            for (int l = 0; l < levels[a]; ++l) {
                // Grid utilities are multiples of 1/8 in [-2, 2], so their sums are exact in
                // double and ties are common.
                double u = AGrid ? grid(ARng) / 8.0 : normal(ARng);
                if (a == kPriceAttr) {
                    // Utility falls with price level. On the grid, level 3 loses 1.5.
                    u -= l * (AGrid ? 0.5 : 0.7);
                }
                // About 2 % of all utilities are missing, which exercises the missing-value paths.
                if (pct(ARng) < 2) {
                    u = kKJMissingValue;
                }
                builder.Util(a, l, r, u);
            }
        }
    }
    std::vector<double> weight;
    for (int r = 0; r < records; ++r) {
        // Weights are 0.25 to 2.0 in quarter steps.
        weight.push_back(0.25 * (1 + pct(ARng) % 8));
    }
    builder.Weight("W", weight);
    auto study = std::make_unique<TKJStudy>(builder.Build());
    // Without cost reporting the price attribute is still known; only the acceptable ranges are gone.
    study->FConj.FAllowCostRep = ACostRep;
    // In half the studies the active weight is set to -1.
    if (pct(ARng) < 50) {
        study->FVars.SetActiveWeight(-1);
    }
    return study;
}

// A random offer of brand ABrand: allowed levels, a price inside the brand's range.
void RandomLevels(TKJConjOffer& AOffer, std::mt19937& ARng) {
    // Attribute 0 (brand) is skipped, so the offer keeps its brand.
    const TKJConj& conj = AOffer.Conj();
    const int brand = AOffer.GetBrandLvl();
    for (int a = 1; a < conj.Count(); ++a) {
        const TKJConjAttr& attr = *conj.At(a);
        if (const auto* num = attr.AsNUM()) {
            // The numeric value is one of nine evenly spaced points between the brand's lowest and
            // highest allowed level values. With 15 and 25 the step is 1.25, so values often fall
            // between levels.
            const double lo = num->FLvlValue[static_cast<std::size_t>(attr.GetMinAllowed(brand))];
            const double hi = num->FLvlValue[static_cast<std::size_t>(attr.GetMaxAllowed(brand))];
            AOffer.FAttrLvl[static_cast<std::size_t>(a)] =
                lo + std::uniform_int_distribution<int>(0, 8)(ARng) * (hi - lo) / 8;
        } else {
            // A categorical level is drawn uniformly from the brand's allowed list, which
            // RandomStudy keeps non-empty.
            const auto& allowed = attr.FAllowed[static_cast<std::size_t>(brand)];
            AOffer.FAttrLvl[static_cast<std::size_t>(a)] =
                allowed[std::uniform_int_distribution<std::size_t>(0, allowed.size() - 1)(ARng)];
        }
    }
}

// A market (some brands off it, new brands with first-year reach below 1) and, unless AInMarket, a
// scenario of random offers; rule, tolerance and share base chosen by the trial.
TWorld RandomWorld(std::mt19937& ARng, TKJShareRuleKind ARule, int ATrial, bool AGrid, bool ACostRep = false) {
    std::uniform_int_distribution<int> pct(0, 99);
    TWorld w;
    w.FStudy = RandomStudy(ARng, AGrid, ACostRep);
    // The brand count is read back from attribute 0's level count.
    const int brands = w.FStudy->FConj.At(0)->FLvlCount;
    w.FMarket = std::make_unique<TKJConjScenario>(w.FStudy->FConj, "M");
    w.FMarket->AddBaseAttrLevelsOffer();
    for (int i = 0; i < w.FMarket->Count(); ++i) {
        RandomLevels(*w.FMarket->Offer(i), ARng);
        // Offer 0 is never deactivated. Deactivated offers get base parameters from 20 to 79.
        if (i > 0 && pct(ARng) < 40) {
            w.FMarket->Offer(i)->FActive = false;
            for (double& p : w.FMarket->Offer(i)->FBaseParams) {
                p = 20 + pct(ARng) % 60;
            }
        }
    }
    // The trial picks epsilon (trial % 5, zero included), scale (1.0 on every third trial) and
    // share base (Sample when trial % 4 == 3), so the trials cover these combinations.
    const double epsilons[] = {0.125, 0.001, 0.0, 0.25, 0.5};
    TKJSimInput input;
    input.FSample = TKJSampleView::Of(w.FStudy->FVars);
    input.FRule.FKind = ARule;
    input.FRule.FCalcEpsilon = epsilons[ATrial % 5];
    input.FRule.FScale = ATrial % 3 == 0 ? 1.0 : 2.5;
    input.FShareBase = ATrial % 4 == 3 ? TKJShareBase::Sample : TKJShareBase::Filtered;
    input.FScenario = w.FMarket.get();
    input.FCurrentMarket = w.FMarket.get();
    // The market must be simulated before the scenario is set, because its choices become the
    // current-market input used by every later simulation.
    w.FMarketResult = Simulate(input);
    input.FCurrentMarketChoices = w.FMarketResult.Choices();
    // On trial % 4 == 1 no scenario is built, and FScenario stays equal to FCurrentMarket.
    if (ATrial % 4 != 1) {
        w.FScenario = std::make_unique<TKJConjScenario>(w.FStudy->FConj, "S");
        const int offers = std::uniform_int_distribution<int>(1, 7)(ARng);
        for (int i = 0; i < offers; ++i) {
            TKJConjOffer& o = w.FScenario->AddNew();
            // The first scenario offer is always active and later ones are active with 85 %
            // chance, so RandomActiveOffer always has a choice.
            o.AddBaseAttrLevels(pct(ARng) % brands, i == 0 || pct(ARng) < 85);
            RandomLevels(o, ARng);
        }
        input.FScenario = w.FScenario.get();
    }
    w.FInput = input;
    return w;
}

// The offer's share in a full simulation of the scenario with offer AOffer replaced by ACandidate.
double FullShare(const TWorld& AWorld, int AOffer, const TKJConjOffer& ACandidate) {
    // A copy of the scenario, so the world itself is left unchanged for the next candidate.
    TKJConjScenario changed = AWorld.Scenario();
    *changed.Offer(AOffer) = ACandidate;
    TKJSimInput input = AWorld.FInput;
    input.FScenario = &changed;
    // When the scenario is the market, the current market must also point at the changed copy.
    // Otherwise the market would still hold the old offer.
    if (AWorld.FInput.FCurrentMarket == AWorld.FInput.FScenario) {
        input.FCurrentMarket = &changed;
    }
    return Simulate(input).FOffers[static_cast<std::size_t>(AOffer)].FPref;
}

// The same by the incremental evaluation: the candidate's utilities summed here, record by record.
double IncrementalShare(const TWorld& AWorld, int AOffer, const TKJConjOffer& ACandidate) {
    // The candidate data depend only on the input and the offer index, not on the candidate's
    // levels.
    const sim::TKJCandidateData data = sim::PrepareCandidateData(AWorld.FInput, AOffer);
    const auto rule = sim::MakeCandidateRule(AWorld.FInput, data);
    EXPECT_NE(rule, nullptr);
    std::vector<double> u;
    for (const int r : data.FRecords) {
        double sum = 0;
        for (int a = 0; a < ACandidate.Conj().Count(); ++a) {
            const double t = ACandidate.GetRecAttrUtil(r, a);
            // A missing utility (not above kKJMissingValue) adds 0 to the record's sum.
            sum += t > kKJMissingValue ? t : 0.0;
        }
        u.push_back(sum);
    }
    // The rule's block sum over all prepared records is divided by the base. A zero base yields
    // share 0 instead of a division.
    return data.FBase != 0 ? rule->BlockSum(u.data(), 0, u.size()) / data.FBase : 0.0;
}

// Requires at least one active offer, otherwise active is empty and cannot be indexed.
int RandomActiveOffer(const TKJConjScenario& AScenario, std::mt19937& ARng) {
    std::vector<int> active;
    for (int i = 0; i < AScenario.Count(); ++i) {
        if (AScenario.Offer(i)->FActive) {
            active.push_back(i);
        }
    }
    return active[std::uniform_int_distribution<std::size_t>(0, active.size() - 1)(ARng)];
}

TEST(CandidateEvaluation, EqualsTheFullSimulationOfTheCandidateScenarioUnderEveryRule) {
    std::mt19937 rng(29);
    for (const TKJShareRuleKind rule : {TKJShareRuleKind::FirstChoice, TKJShareRuleKind::Logit}) {
        int remainderTrials = 0;
        for (int trial = 0; trial < 120; ++trial) {
            // Grid utilities on even trials and continuous ones on odd trials.
            const TWorld w = RandomWorld(rng, rule, trial, trial % 2 == 0);
            const int offer = RandomActiveOffer(w.Scenario(), rng);
            const sim::TKJCandidateData data = sim::PrepareCandidateData(w.FInput, offer);
            // Counts remainder entries with a positive count, so the final check proves that path
            // was exercised.
            for (const int times : data.FRemainderTimes) {
                remainderTrials += times > 0 ? 1 : 0;
            }
            for (int c = 0; c < 6; ++c) {
                // The candidate keeps the offer's brand and redraws all other levels.
                TKJConjOffer candidate = *w.Scenario().Offer(offer);
                RandomLevels(candidate, rng);
                const double full = FullShare(w, offer, candidate);
                const double incremental = IncrementalShare(w, offer, candidate);
                // First choice sums the same utilities in the same order: equal but for the order of the
                // weights' sum. Logit's exponentials differ within their error bound.
                const double tolerance = rule == TKJShareRuleKind::FirstChoice ? 1e-12 : 1e-9;
                ASSERT_NEAR(incremental, full, tolerance) << ShareRuleName(rule) << " trial " << trial << " candidate "
                                                          << c << " epsilon " << w.FInput.FRule.FCalcEpsilon;
            }
        }
        // The remainders of new brands were reached.
        EXPECT_GT(remainderTrials, 0) << ShareRuleName(rule);
    }
}

TEST(CandidateEvaluation, ExhaustiveSearchScoresEveryCandidateAsTheFullSimulation) {
    std::mt19937 rng(2029);
    for (const TKJShareRuleKind rule : {TKJShareRuleKind::FirstChoice, TKJShareRuleKind::Logit}) {
        for (int trial = 0; trial < 30; ++trial) {
            const TWorld w = RandomWorld(rng, rule, trial, trial % 2 == 1, trial % 3 == 0);
            const int offer = RandomActiveOffer(w.Scenario(), rng);
            TKJOptimizeSpec spec;
            spec.FOffer = offer;
            const TKJConjOffer& o = *w.Scenario().Offer(offer);
            // Only attributes with more than one possible value for the brand are varied: numeric
            // ones when min < max, categorical ones when more than one level is allowed.
            for (int a = 1; a < o.Conj().Count(); ++a) {
                const TKJConjAttr& attr = *o.Conj().At(a);
                const bool varies = attr.IsNUM()
                                        ? attr.GetMinAllowed(o.GetBrandLvl()) < attr.GetMaxAllowed(o.GetBrandLvl())
                                        : attr.FAllowed[static_cast<std::size_t>(o.GetBrandLvl())].size() > 1;
                if (varies) {
                    spec.FVary.push_back(a);
                }
            }
            // A brand with nothing to vary has no search space, so the trial is skipped.
            if (spec.FVary.empty()) {
                continue;
            }
            // The objective cycles through the first three TKJObjective values.
            spec.FObjective = static_cast<TKJObjective>(trial % 3);
            spec.FUnitCost = 12;
            spec.FPriceStep = 2.5;
            // FTop far above any candidate count keeps every evaluated candidate, which is why
            // FBest.size() must equal FEvaluated.
            spec.FTop = 1'000'000;
            TKJSimInput input = w.FInput;
            // Alternating one and two threads checks that threading changes neither shares nor
            // order.
            input.FThreads = trial % 2 == 0 ? 1 : 2;
            ASSERT_FALSE(CheckOptimizeSpec(input, spec).has_value()) << *CheckOptimizeSpec(input, spec);
            const TKJOptimizeResult result = Optimize(input, spec);
            ASSERT_TRUE(result.FExhaustive);
            ASSERT_EQ(static_cast<std::int64_t>(result.FBest.size()), result.FEvaluated);
            for (std::size_t i = 0; i < result.FBest.size(); ++i) {
                const TKJCandidate& c = result.FBest[i];
                TKJConjOffer candidate = o;
                ApplyCandidate(candidate, spec.FVary, c);
                const double full = FullShare(w, offer, candidate);
                ASSERT_NEAR(c.FShare, full, rule == TKJShareRuleKind::FirstChoice ? 1e-9 : 1e-9)
                    << "trial " << trial << " candidate " << i;
                if (i > 0) {
                    // FBest is ordered by objective, highest first.
                    ASSERT_GE(result.FBest[i - 1].FObjective, c.FObjective);
                }
            }
        }
    }
}

TEST(Optimizer, HeuristicFindsTheExhaustiveOptimumOnRandomStudies) {
    std::mt19937 rng(4029);
    int found = 0;
    int studies = 0;
    double gapSum = 0;
    double coverage = 0;
    // Only studies that pass the checks and have candidates count toward the 50, so trial runs
    // past 50 when studies are skipped.
    for (int trial = 0; studies < 50; ++trial) {
        const TWorld w = RandomWorld(rng, trial % 2 == 0 ? TKJShareRuleKind::FirstChoice : TKJShareRuleKind::Logit,
                                     trial, false, trial % 2 == 0);
        const int offer = RandomActiveOffer(w.Scenario(), rng);
        TKJOptimizeSpec spec;
        spec.FOffer = offer;
        // All four non-brand attributes are varied together.
        spec.FVary = {1, 2, 3, kPriceAttr};
        spec.FObjective = static_cast<TKJObjective>(trial % 3);
        spec.FUnitCost = 10;
        spec.FPriceStep = 0.5;
        // Seeding the heuristic with the trial makes every run reproducible.
        spec.FSeed = static_cast<std::uint64_t>(trial);
        spec.FRestarts = 5;
        if (CheckOptimizeSpec(w.FInput, spec)) {
            continue;
        }
        const TKJOptimizeResult exhaustive = Optimize(w.FInput, spec);
        if (exhaustive.FEvaluated == 0) {
            continue; // no price of the brand's levels lies in the offer's acceptable range
        }
        ++studies;
        spec.FHeuristic = true;
        const TKJOptimizeResult heuristic = Optimize(w.FInput, spec);
        ASSERT_TRUE(exhaustive.FExhaustive);
        ASSERT_FALSE(heuristic.FExhaustive);
        ASSERT_FALSE(exhaustive.FBest.empty());
        ASSERT_FALSE(heuristic.FBest.empty());
        const double best = exhaustive.FBest.front().FObjective;
        const double got = heuristic.FBest.front().FObjective;
        // The heuristic may not beat the exhaustive optimum, which would mean the exhaustive
        // search missed a candidate.
        EXPECT_LE(got, best + 1e-12);
        found += got >= best - 1e-12 ? 1 : 0;
        // Relative shortfall of the heuristic. A zero optimum adds no gap instead of dividing by
        // zero.
        gapSum += best != 0 ? std::max(best - got, 0.0) / std::fabs(best) : 0.0;
        // Share of the exhaustive search space that the heuristic evaluated.
        coverage += static_cast<double>(heuristic.FEvaluated) / static_cast<double>(exhaustive.FEvaluated);
    }
    const double rate = static_cast<double>(found) / studies;
    std::cout << "[          ] heuristic found the exhaustive optimum in " << found << " of " << studies << " studies ("
              << rate * 100 << " %), mean relative gap " << gapSum / studies << ", mean share of the space evaluated "
              << coverage / studies << "\n";
    // The heuristic must hit the exact optimum in at least 95 % of studies.
    EXPECT_GE(rate, 0.95);
}

// Sensitivity is the flexibility sweep of every attribute, read for the offer, with no share where the
// brand does not allow the level.
struct TSensCase {
    // The rule to simulate, grid or continuous utilities, and a trial that both seeds the case's
    // generator (100 + trial) and picks RandomWorld's parameters.
    TKJShareRuleKind FRule;
    bool FGrid;
    int FTrial;
};

TEST(Sensitivity, EqualsTheFlexibilitySweepOfEveryAttribute) {
    const TSensCase cases[] = {
        {TKJShareRuleKind::FirstChoice, true, 0}, {TKJShareRuleKind::FirstChoice, false, 1},
        {TKJShareRuleKind::FirstChoice, true, 2}, {TKJShareRuleKind::FirstChoice, false, 3},
        {TKJShareRuleKind::Logit, true, 4},       {TKJShareRuleKind::Logit, false, 5},
        {TKJShareRuleKind::Logit, false, 6},      {TKJShareRuleKind::FirstChoice, false, 7},
    };
    for (const TSensCase& c : cases) {
        std::mt19937 rng(static_cast<unsigned>(100 + c.FTrial));
        // Cost reporting only on even cases.
        const TWorld w = RandomWorld(rng, c.FRule, c.FTrial, c.FGrid, c.FTrial % 2 == 0);
        const int offer = RandomActiveOffer(w.Scenario(), rng);
        const TKJSensitivity sens = CalcSensitivity(w.FInput, offer);
        const TKJConjOffer& o = *w.Scenario().Offer(offer);
        const int brand = o.GetBrandLvl();
        ASSERT_EQ(sens.FOffer, offer);
        // One entry per non-brand attribute: SIZE, FLAVOUR, SUGAR and PRICE.
        ASSERT_EQ(sens.FAttrs.size(), 4U);
        for (const TKJSensAttr& attr : sens.FAttrs) {
            const TKJSimResult flex = SimulateFlex(w.FInput, attr.FAttrIdx);
            const TKJConjAttr& a = *o.Conj().At(attr.FAttrIdx);
            for (int l = 0; l < a.FLvlCount; ++l) {
                // Numeric levels count as allowed inside the brand's min–max range. Categorical
                // ones are checked level by level.
                const bool allowed =
                    a.IsNUM() ? l >= a.GetMinAllowed(brand) && l <= a.GetMaxAllowed(brand) : a.IsAllowed(brand, l);
                const TKJSensLevel& level = attr.FLevels[static_cast<std::size_t>(l)];
                // A share is present exactly for allowed levels.
                ASSERT_EQ(level.FShare.has_value(), allowed) << "case " << c.FTrial;
                if (allowed) {
                    // Exact equality: sensitivity must reproduce the flex sweep's numbers bit for
                    // bit.
                    EXPECT_EQ(*level.FShare,
                              flex.FPrefArr[static_cast<std::size_t>(offer)][static_cast<std::size_t>(l)])
                        << "case " << c.FTrial << " attribute " << attr.FAttrIdx << " level " << l;
                }
            }
        }
    }
}

// Willingness to pay, checked against its definition: with the level changed and the price moved by it,
// the share interpolated over the price levels equals the one at the current level and price.
TEST(Sensitivity, WillingnessToPayKeepsTheShareAtTheCurrentLevel) {
    std::mt19937 rng(7);
    int checked = 0;
    int beyond = 0;
    for (int trial = 0; trial < 20; ++trial) {
        // Continuous logit utilities give smooth shares, so a price that restores the base share
        // can exist. Cost reporting is on.
        const TWorld w = RandomWorld(rng, TKJShareRuleKind::Logit, trial, false, true);
        const int offer = RandomActiveOffer(w.Scenario(), rng);
        const TKJSensitivity sens = CalcSensitivity(w.FInput, offer);
        ASSERT_EQ(sens.FPriceAttr, kPriceAttr);
        const TKJConjOffer& o = *w.Scenario().Offer(offer);
        const auto& prices = o.Conj().At(kPriceAttr)->AsNUM()->FLvlValue;
        // The brand's allowed price levels bound both the interpolation and the WTP-moved price.
        const int lo = o.Conj().At(kPriceAttr)->GetMinAllowed(o.GetBrandLvl());
        const int hi = o.Conj().At(kPriceAttr)->GetMaxAllowed(o.GetBrandLvl());
        // The offer's share at price p with attribute a at level l, interpolated between the price levels.
        const auto shareAt = [&](int AA, int AL, double AP) {
            TKJConjScenario changed = w.Scenario();
            if (AA > 0) {
                changed.Offer(offer)->FAttrLvl[static_cast<std::size_t>(AA)] = AL;
            }
            TKJSimInput input = w.FInput;
            input.FScenario = &changed;
            // The flex sweep over price gives the offer's share at every price level.
            const TKJSimResult flex = SimulateFlex(input, kPriceAttr);
            const auto& row = flex.FPrefArr[static_cast<std::size_t>(offer)];
            // Finds the first allowed segment whose upper price reaches AP. With prices 20 and 25
            // and AP 22.5, t = 0.5 and the share is midway. Prices below lo clamp to t = 0.
            for (int i = lo; i < hi; ++i) {
                const double p0 = prices[static_cast<std::size_t>(i)];
                const double p1 = prices[static_cast<std::size_t>(i + 1)];
                if (AP <= p1 + 1e-12) {
                    const double t = std::clamp((AP - p0) / (p1 - p0), 0.0, 1.0);
                    return row[static_cast<std::size_t>(i)] +
                           t * (row[static_cast<std::size_t>(i + 1)] - row[static_cast<std::size_t>(i)]);
                }
            }
            // Prices above the top allowed level take that level's share.
            return row[static_cast<std::size_t>(hi)];
        };
        const double price = o.FAttrLvl[kPriceAttr];
        const double base = shareAt(0, 0, price);
        for (const TKJSensAttr& attr : sens.FAttrs) {
            for (int l = 0; l < static_cast<int>(attr.FLevels.size()); ++l) {
                const TKJSensLevel& level = attr.FLevels[static_cast<std::size_t>(l)];
                // The price attribute has no willingness to pay for itself.
                if (attr.FAttrIdx == kPriceAttr) {
                    EXPECT_FALSE(level.FWtp.has_value());
                    continue;
                }
                if (!level.FShare) {
                    EXPECT_FALSE(level.FWtp.has_value());
                    continue;
                }
                // An allowed level without WTP is counted. The test requires at least one such
                // level.
                if (!level.FWtp) {
                    ++beyond;
                    continue;
                }
                // Staying at the current level needs no price change.
                if (l == attr.FCurrentLvl) {
                    EXPECT_EQ(*level.FWtp, 0.0);
                    continue;
                }
                // The moved price must lie in the brand's allowed range and restore the base
                // share.
                const double moved = price + *level.FWtp;
                EXPECT_GE(moved, prices[static_cast<std::size_t>(lo)] - 1e-9);
                EXPECT_LE(moved, prices[static_cast<std::size_t>(hi)] + 1e-9);
                EXPECT_NEAR(shareAt(attr.FAttrIdx, l, moved), base, 1e-9) << "trial " << trial;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 20);
    EXPECT_GT(beyond, 0);
}

struct TRefusal {
    // A text the refusal message must contain.
    const char* FWhat;
    // Changes a copy of the accepted spec into a refused one.
    std::function<void(TKJOptimizeSpec&)> FChange;
};

TEST(Optimizer, RefusesWhatCannotRun) {
    std::mt19937 rng(11);
    const TWorld w = RandomWorld(rng, TKJShareRuleKind::FirstChoice, 1, true, true);
    const int offer = RandomActiveOffer(w.Scenario(), rng);
    TKJOptimizeSpec good;
    good.FOffer = offer;
    good.FVary = {kPriceAttr};
    // The unchanged spec must pass, so each refusal below comes from its own change alone.
    ASSERT_FALSE(CheckOptimizeSpec(w.FInput, good).has_value());
    const TRefusal refusals[] = {
        {"does not exist", [](TKJOptimizeSpec& AS) { AS.FOffer = 99; }},
        {"does not exist", [](TKJOptimizeSpec& AS) { AS.FOffer = -1; }},
        {"does not exist", [](TKJOptimizeSpec& AS) { AS.FVary = {9}; }},
        {"brand cannot be varied", [](TKJOptimizeSpec& AS) { AS.FVary = {0}; }},
        {"chosen twice",
         [](TKJOptimizeSpec& AS) {
             AS.FVary = {kPriceAttr, kPriceAttr};
         }},
        {"No attribute", [](TKJOptimizeSpec& AS) { AS.FVary.clear(); }},
        {"price step", [](TKJOptimizeSpec& AS) { AS.FPriceStep = 0.0; }},
        {"price step", [](TKJOptimizeSpec& AS) { AS.FPriceStep = -1.0; }},
        {"price step", [](TKJOptimizeSpec& AS) { AS.FPriceStep = std::nan(""); }},
        {"at least 1", [](TKJOptimizeSpec& AS) { AS.FTop = 0; }},
        {"too small", [](TKJOptimizeSpec& AS) { AS.FPriceStep = 1e-6; }},
    };
    for (const TRefusal& r : refusals) {
        TKJOptimizeSpec spec = good;
        r.FChange(spec);
        const std::optional<std::string> why = CheckOptimizeSpec(w.FInput, spec);
        ASSERT_TRUE(why.has_value()) << r.FWhat;
        EXPECT_NE(why->find(r.FWhat), std::string::npos) << *why;
        // Every refusal message carries the "[PL]" marker in its text.
        EXPECT_NE(why->find("[PL]"), std::string::npos) << *why;
        // A refused spec makes Optimize return no candidates.
        EXPECT_TRUE(Optimize(w.FInput, spec).FBest.empty());
    }
}

// Cancelled work stops at its next look at the progress and says so; nothing half-done is reported.
TEST(Optimizer, CancelledWorkStopsAndSaysSo) {
    std::mt19937 rng(13);
    const TWorld w = RandomWorld(rng, TKJShareRuleKind::FirstChoice, 2, false, false);
    const int offer = RandomActiveOffer(w.Scenario(), rng);
    TKJProgress cancelled;
    // Cancelled before any work starts, so the first check of progress stops every call.
    cancelled.Cancel();
    TKJOptimizeSpec spec;
    spec.FOffer = offer;
    spec.FVary = {kPriceAttr};
    spec.FPriceStep = 0.002; // thousands of candidates, so that the walk reaches its first look
    const TKJOptimizeResult exhaustive = Optimize(w.FInput, spec, &cancelled);
    EXPECT_TRUE(exhaustive.FCancelled);
    // Nothing partial is reported after cancellation.
    EXPECT_TRUE(exhaustive.FBest.empty());
    spec.FHeuristic = true;
    EXPECT_TRUE(Optimize(w.FInput, spec, &cancelled).FCancelled);
    const TKJSensitivity sens = CalcSensitivity(w.FInput, offer, &cancelled);
    EXPECT_TRUE(sens.FCancelled);
    // Not cancelled: the progress reaches its end.
    TKJProgress progress;
    spec.FHeuristic = false;
    const TKJOptimizeResult done = Optimize(w.FInput, spec, &progress);
    EXPECT_FALSE(done.FCancelled);
    EXPECT_FALSE(done.FBest.empty());
    // A completed run drives the fraction to exactly 1.
    EXPECT_DOUBLE_EQ(progress.Fraction(), 1.0);
}

} // namespace
} // namespace kj
