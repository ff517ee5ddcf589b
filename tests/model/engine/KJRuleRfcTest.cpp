// Randomized first choice: its errors are Gumbel, product errors of magnitude 1 / λ reproduce logit of
// scale λ, no error is first choice, offers with the same levels share their errors, and a record's
// shares are what a hand computation from the generator gives, interpolated prices included.

#include "model/engine/rules/KJRuleRfc.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/data/KJVars.h"
#include "model/engine/KJSimulate.h"
#include "model/engine/rules/KJShareRule.h"

namespace {

using namespace kj;

// The z of every statistical bound below: a two-sided normal tail of 3.8e-8 per comparison, so that the
// few thousand comparisons of this file fail by chance with a probability below 1e-4. The seeds are fixed,
// so a run is repeatable; the bound says why the seeds are not chosen to pass.
constexpr double kZ = 5.5;

// ARecords records, three brands, a size (3 levels) and a price (levels 10, 20, 30); utilities uniform in
// [-1.5, 1.5], or on a grid of AStep (many ties) when AStep > 0; weights from 0.5 to 1.5.
TKJStudy MakeStudy(int ARecords, std::uint32_t ASeed, double AStep = 0) {
    std::mt19937 rng(ASeed);
    std::uniform_real_distribution<double> util(-1.5, 1.5);
    std::uniform_real_distribution<double> weight(0.5, 1.5);
    TKJStudyBuilder builder(ARecords);
    builder.SurveyID("RFC")
        .CatAttr("BRAND", {"a", "b", "c"})
        .CatAttr("SIZE", {"s", "m", "l"})
        .NumAttr("PRICE", {10, 20, 30});
    const int levels[] = {3, 3, 3};
    std::vector<double> weights;
    for (int r = 0; r < ARecords; ++r) {
        for (int a = 0; a < 3; ++a) {
            for (int l = 0; l < levels[a]; ++l) {
                const double u = util(rng);
                builder.Util(a, l, r, AStep > 0 ? std::round(u / AStep) * AStep : u);
            }
        }
        weights.push_back(weight(rng));
    }
    builder.CatVar("V", {1, 2}, {"x", "y"});
    std::vector<std::int32_t> codes(static_cast<std::size_t>(ARecords), 1);
    builder.VarData(0, codes).Weight("W", weights);
    TKJStudy study = builder.Build();
    study.FVars.SetFilter();
    return study;
}

TKJConjOffer& AddOffer(TKJConjScenario& AScenario, int ABrand, int ASize, double APrice) {
    TKJConjOffer& offer = AScenario.AddNew();
    offer.AddBaseAttrLevels(ABrand, true);
    offer.FAttrLvl[1] = ASize;
    offer.FAttrLvl[2] = APrice;
    return offer;
}

TKJSimResult SimulateStudy(const TKJStudy& AStudy, const TKJConjScenario& AScenario, const TKJShareRule& ARule) {
    TKJSimInput input;
    input.FSample = TKJSampleView::Of(AStudy.FVars);
    input.FScenario = &AScenario;
    input.FRule = ARule;
    return Simulate(input);
}

TKJShareRule Rfc(int ADraws, double AAttr, double AProduct, std::uint64_t ASeed, double AEpsilon) {
    TKJShareRule rule;
    rule.FKind = TKJShareRuleKind::Rfc;
    rule.FCalcEpsilon = AEpsilon;
    rule.FRfc = {ADraws, AAttr, AProduct, ASeed};
    return rule;
}

double Share(const TKJSimResult& AResult, int ARec, int AOffer) {
    return AResult.FShareArr[static_cast<std::size_t>(ARec * AResult.FUtilIsMaxStride + AOffer)];
}

TEST(RandomizedFirstChoice, ErrorsAreGumbelAndKeyedByTheirCounter) {
    // Mean γ (Euler's constant) and variance π²/6 of Gumbel(0, 1), within kZ standard errors (the
    // sample variance's standard error sqrt((μ4 - σ⁴) / n), μ4 = 5.4 σ⁴ for the Gumbel distribution);
    // the distribution function exp(-exp(-x)) at points from the far lower to the far upper tail, each
    // within kZ binomial standard errors; and the outermost cells drawn inside (beyond the middle of the
    // outermost cell) about as often as the Gumbel tails say.
    constexpr int kBlocks = 400000;
    const double points[] = {-2.6, -2.45, -1.5, -0.5, 0, 0.5, 1, 2, 4, 8, 11, 11.2, 12.5};
    constexpr int kPoints = static_cast<int>(std::size(points));
    std::vector<double> below(kPoints, 0.0);
    const double lowMiddle = sim::RfcCellError(0);
    const double highMiddle = sim::RfcCellError(sim::kRfcCells - 1);
    double beyondLow = 0;
    double beyondHigh = 0;
    double sum = 0;
    double squares = 0;
    double block[sim::kRfcBlockErrors];
    for (int b = 0; b < kBlocks; ++b) {
        sim::RfcGumbel16(7, static_cast<std::uint64_t>(b % 1000), static_cast<std::uint64_t>(b / 1000), 3,
                         sim::kRfcLevelStream, block);
        for (const double g : block) {
            ASSERT_TRUE(std::isfinite(g));
            sum += g;
            squares += g * g;
            for (int p = 0; p < kPoints; ++p) {
                below[static_cast<std::size_t>(p)] += g <= points[p] ? 1 : 0;
            }
            beyondLow += g < lowMiddle ? 1 : 0;
            beyondHigh += g > highMiddle ? 1 : 0;
        }
    }
    const double n = static_cast<double>(sim::kRfcBlockErrors) * kBlocks;
    const double mean = sum / n;
    const double variance = squares / n - mean * mean;
    const double gumbelVariance = std::numbers::pi * std::numbers::pi / 6;
    EXPECT_NEAR(mean, std::numbers::egamma, kZ * std::sqrt(gumbelVariance / n));
    EXPECT_NEAR(variance, gumbelVariance, kZ * std::sqrt((5.4 - 1) * gumbelVariance * gumbelVariance / n));
    const auto expectProportion = [n](double ACount, double AP, const std::string& AWhat) {
        EXPECT_NEAR(ACount / n, AP, kZ * std::sqrt(AP * (1 - AP) / n)) << AWhat;
    };
    for (int p = 0; p < kPoints; ++p) {
        expectProportion(below[static_cast<std::size_t>(p)], std::exp(-std::exp(-points[p])),
                         "F(" + std::to_string(points[p]) + ")");
    }
    // Half of each outermost cell lies beyond its middle: 1 / 131072 of the errors on either side.
    expectProportion(beyondLow, 0.5 / sim::kRfcCells, "below the lowest cell's middle");
    expectProportion(beyondHigh, 0.5 / sim::kRfcCells, "above the highest cell's middle");
    EXPECT_GT(beyondLow, 0);
    EXPECT_GT(beyondHigh, 0);
    // Every part of the counter and the key changes the errors; the same counter gives the same errors.
    double base[sim::kRfcBlockErrors];
    sim::RfcGumbel16(1, 2, 3, 4, sim::kRfcOfferStream, base);
    double again[sim::kRfcBlockErrors];
    sim::RfcGumbel16(1, 2, 3, 4, sim::kRfcOfferStream, again);
    EXPECT_EQ(std::vector<double>(base, base + sim::kRfcBlockErrors),
              std::vector<double>(again, again + sim::kRfcBlockErrors));
    const std::uint64_t changed[][5] = {
        {9, 2, 3, 4, 1}, {1, 9, 3, 4, 1}, {1, 2, 9, 4, 1}, {1, 2, 3, 9, 1}, {1, 2, 3, 4, 0}};
    for (const auto& c : changed) {
        sim::RfcGumbel16(c[0], c[1], c[2], c[3], c[4], again);
        EXPECT_NE(base[0], again[0]) << c[0] << c[1] << c[2] << c[3] << c[4];
    }
}

TEST(RandomizedFirstChoice, OutermostCellsTakeTheExactTail) {
    // In an outermost cell the error is the Gumbel quantile of a uniform inside the cell: always finite,
    // inside the cell's range, and spread over it (not the cell's middle).
    const double lowEdge = -std::log(-std::log(1.0 / sim::kRfcCells));
    const double highEdge = -std::log(-std::log1p(-1.0 / sim::kRfcCells));
    double lowest = 0;
    double highest = 0;
    for (std::uint64_t i = 0; i < 2000; ++i) {
        const double low = sim::RfcTailError(5, i, 1, i, sim::kRfcLevelStream, 0);
        const double high = sim::RfcTailError(5, i, 1, i, sim::kRfcOfferStream, sim::kRfcCells - 1);
        ASSERT_TRUE(std::isfinite(low) && std::isfinite(high)) << i;
        EXPECT_LT(low, lowEdge) << i;
        EXPECT_GT(high, highEdge) << i;
        lowest = std::min(lowest, low);
        highest = std::max(highest, high);
    }
    // The exponential tail above the edge: P(beyond edge + 5) = e^-5 within the cell, so 2000 draws go there.
    EXPECT_GT(highest, highEdge + 5);
    EXPECT_LT(lowest, lowEdge - 0.3);
}

TEST(RandomizedFirstChoice, ProductErrorsOfOneOverTheScaleApproachLogit) {
    // With product errors of magnitude 1 / λ alone, the probability that offer j is first in a draw is
    // exactly logit's exp(λ U_j) / Σ exp(λ U_k); over D independent draws a record's share is a binomial
    // proportion around it, standard error sqrt(p (1 - p) / D), and the weighted share of the sample has
    // standard error sqrt(Σ w² p (1 - p) / D) / Σ w. Each is held within kZ standard errors, a record's
    // with one draw more (1 / D) for the proportions near 0 or 1 where the normal bound is too narrow. The
    // tolerance is 0 (only equal utilities tie), so that no tie of the errors moves the expectation.
    constexpr int kRecords = 300;
    constexpr int kDraws = 4000;
    const TKJStudy study = MakeStudy(kRecords, 11);
    TKJConjScenario scenario(const_cast<TKJConj&>(study.FConj), "S");
    AddOffer(scenario, 0, 0, 10);
    AddOffer(scenario, 1, 1, 20);
    AddOffer(scenario, 2, 2, 30);
    AddOffer(scenario, 0, 2, 25); // a price between two levels
    AddOffer(scenario, 1, 0, 12.5);
    const int k = scenario.Count();
    for (const double lambda : {0.5, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(lambda));
        TKJShareRule logit;
        logit.FKind = TKJShareRuleKind::Logit;
        logit.FCalcEpsilon = 0;
        logit.FScale = lambda;
        const TKJSimResult expected = SimulateStudy(study, scenario, logit);
        const TKJSimResult rfc = SimulateStudy(study, scenario, Rfc(kDraws, 0, 1 / lambda, 42, 0));
        // A wrong magnitude must be caught by the same bounds: the test can fail.
        const TKJSimResult wrong = SimulateStudy(study, scenario, Rfc(kDraws, 0, 1.5 / lambda, 42, 0));
        int wrongOutside = 0;
        std::vector<double> variance(static_cast<std::size_t>(k), 0.0);
        const double weightSum = study.FVars.FRecCountWF;
        for (int r = 0; r < kRecords; ++r) {
            const double w = study.FVars.GetRecWeight(r);
            for (int j = 0; j < k; ++j) {
                const double p = Share(expected, r, j);
                const double se = std::sqrt(p * (1 - p) / kDraws);
                EXPECT_NEAR(Share(rfc, r, j), p, kZ * se + 1.0 / kDraws) << "record " << r << " offer " << j;
                variance[static_cast<std::size_t>(j)] += w * w * p * (1 - p) / kDraws;
            }
        }
        for (int j = 0; j < k; ++j) {
            const double se = std::sqrt(variance[static_cast<std::size_t>(j)]) / weightSum;
            const double p = expected.FOffers[static_cast<std::size_t>(j)].FPref;
            EXPECT_NEAR(rfc.FOffers[static_cast<std::size_t>(j)].FPref, p, kZ * se) << "offer " << j;
            wrongOutside += std::fabs(wrong.FOffers[static_cast<std::size_t>(j)].FPref - p) > kZ * se ? 1 : 0;
        }
        EXPECT_GT(wrongOutside, 0);
    }
}

TEST(RandomizedFirstChoice, WithoutErrorsItIsFirstChoice) {
    // Utilities on a grid of 0.25 with a tolerance of 0.25: many ties, which both rules share alike.
    const TKJStudy study = MakeStudy(400, 5, 0.25);
    TKJConjScenario scenario(const_cast<TKJConj&>(study.FConj), "S");
    AddOffer(scenario, 0, 0, 10);
    AddOffer(scenario, 1, 1, 20);
    AddOffer(scenario, 2, 2, 30);
    AddOffer(scenario, 2, 1, 15);
    for (const double epsilon : {0.25, 0.001}) {
        TKJShareRule first;
        first.FCalcEpsilon = epsilon;
        const TKJSimResult expected = SimulateStudy(study, scenario, first);
        const TKJSimResult rfc = SimulateStudy(study, scenario, Rfc(50, 0, 0, 3, epsilon));
        EXPECT_EQ(rfc.FUtilIsMaxArr, expected.FUtilIsMaxArr);
        for (int j = 0; j < scenario.Count(); ++j) {
            const TKJOfferResult& a = rfc.FOffers[static_cast<std::size_t>(j)];
            const TKJOfferResult& b = expected.FOffers[static_cast<std::size_t>(j)];
            // (The mean utilities differ by definition: first choice keeps its own, unweighted by the share.)
            EXPECT_DOUBLE_EQ(a.FPref, b.FPref) << j;
        }
        std::vector<double> row(static_cast<std::size_t>(scenario.Count()));
        std::vector<double> firstRow(row.size());
        for (int r = 0; r < 400; ++r) {
            ASSERT_TRUE(sim::ShareRuleUnit(TKJShareRuleKind::Rfc).FShareRow(rfc.Choices(), r, 1.0, row.data()));
            ASSERT_TRUE(sim::ShareRuleUnit(TKJShareRuleKind::FirstChoice)
                            .FShareRow(expected.Choices(), r, 1.0, firstRow.data()));
            EXPECT_EQ(row, firstRow) << r;
        }
    }
}

TEST(RandomizedFirstChoice, OffersWithTheSameLevelsShareTheirErrors) {
    // Attribute errors alone: an offer and its copy tie in every draw and halve what the offer takes alone
    // in the same draws; with product errors they part. (Tolerance 0: a third offer within a tolerance of
    // the twins would split a draw in three, against two without the copy.)
    const TKJStudy study = MakeStudy(200, 17);
    TKJConjScenario alone(const_cast<TKJConj&>(study.FConj), "A");
    AddOffer(alone, 0, 1, 20);
    AddOffer(alone, 1, 2, 10);
    TKJConjScenario twins = alone;
    AddOffer(twins, 0, 1, 20);
    const TKJSimResult single = SimulateStudy(study, alone, Rfc(64, 1, 0, 8, 0));
    const TKJSimResult pair = SimulateStudy(study, twins, Rfc(64, 1, 0, 8, 0));
    const TKJSimResult parted = SimulateStudy(study, twins, Rfc(64, 1, 0.5, 8, 0));
    int differ = 0;
    for (int r = 0; r < 200; ++r) {
        EXPECT_EQ(Share(pair, r, 0), Share(pair, r, 2)) << r;
        EXPECT_EQ(Share(pair, r, 0) + Share(pair, r, 2), Share(single, r, 0)) << r;
        EXPECT_EQ(Share(pair, r, 1), Share(single, r, 1)) << r;
        differ += Share(parted, r, 0) != Share(parted, r, 2) ? 1 : 0;
    }
    EXPECT_GT(differ, 100);
}

TEST(RandomizedFirstChoice, SharesAreTheDrawsCountedByHand) {
    // Two offers, one at a price between two levels: its price error mixes the two levels' errors as its
    // utility mixes their utilities. Counted here from the generator and the utilities alone.
    constexpr int kDraws = 200;
    const TKJStudy study = MakeStudy(50, 23);
    TKJConjScenario scenario(const_cast<TKJConj&>(study.FConj), "S");
    AddOffer(scenario, 0, 1, 17.5); // 0.25 of level 10, 0.75 of level 20
    AddOffer(scenario, 2, 0, 30);
    const double ae = 0.8;
    const double pe = 0.3;
    const TKJSimResult result = SimulateStudy(study, scenario, Rfc(kDraws, ae, pe, 77, 0.001));
    const TKJConj& conj = study.FConj;
    for (int r = 0; r < 50; ++r) {
        const double u0 = conj.At(0)->GetUtil(0, r) + conj.At(1)->GetUtil(1, r) + 0.25 * conj.At(2)->GetUtil(0, r) +
                          0.75 * conj.At(2)->GetUtil(1, r);
        const double u1 = conj.At(0)->GetUtil(2, r) + conj.At(1)->GetUtil(0, r) + conj.At(2)->GetUtil(2, r);
        double wins0 = 0; // a tie within the tolerance (0.001) gives each half the draw
        for (int d = 0; d < kDraws; ++d) {
            // Levels numbered over the attributes: brand 0-2, size 3-5, price 6-8; one block of sixteen.
            double levels[sim::kRfcBlockErrors];
            sim::RfcGumbel16(77, static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(d), 0, sim::kRfcLevelStream,
                             levels);
            double offers[sim::kRfcBlockErrors];
            sim::RfcGumbel16(77, static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(d), 0, sim::kRfcOfferStream,
                             offers);
            const double v0 = u0 + ae * (levels[0] + levels[4] + 0.25 * levels[6] + 0.75 * levels[7]) + pe * offers[0];
            const double v1 = u1 + ae * (levels[2] + levels[3] + levels[8]) + pe * offers[1];
            wins0 += std::fabs(v0 - v1) <= 0.001 ? 0.5 : v0 > v1 ? 1 : 0;
        }
        EXPECT_EQ(Share(result, r, 0), wins0 / kDraws) << r;
        EXPECT_EQ(Share(result, r, 1), (kDraws - wins0) / kDraws) << r;
    }
}

TEST(RandomizedFirstChoice, FlexibilityAtAnOffersOwnLevelIsItsShare) {
    // The sweep draws the same errors as the simulation: an offer at the level it has (its level's own
    // error) takes what it takes in the simulation, and the other levels are swept too.
    const TKJStudy study = MakeStudy(300, 29);
    TKJConjScenario scenario(const_cast<TKJConj&>(study.FConj), "S");
    AddOffer(scenario, 0, 0, 10);
    AddOffer(scenario, 1, 1, 20);
    AddOffer(scenario, 2, 2, 30);
    TKJSimInput input;
    input.FSample = TKJSampleView::Of(study.FVars);
    input.FScenario = &scenario;
    input.FRule = Rfc(30, 0.7, 0.4, 5, 0.001);
    const TKJSimResult shares = Simulate(input);
    const TKJSimResult flex = SimulateFlex(input, 1);
    for (int j = 0; j < scenario.Count(); ++j) {
        const auto jj = static_cast<std::size_t>(j);
        const auto own = static_cast<std::size_t>(scenario.Offer(j)->FAttrLvl[1]);
        EXPECT_NEAR(flex.FPrefArr[jj][own], shares.FOffers[jj].FPref, 1e-12) << j;
        double sum = 0;
        for (const double s : flex.FPrefArr[jj]) {
            sum += s;
        }
        EXPECT_GT(sum, flex.FPrefArr[jj][own]) << j; // the other levels take something too
    }
}

} // namespace
