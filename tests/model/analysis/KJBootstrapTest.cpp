/*
 * Checks the bootstrap that turns per-record share rows into replicate shares and percentile
 * ranges. Each test builds a TKJBootInput: a record count, optional weights, filter and segment
 * codes, and row sources that give each record's shares. It then calls Bootstrap or ScenarioRanges
 * with replicates, seed and threads, and reads shares per cell and column through Replicates
 * before turning them into ranges with PercentileRange. BootCounts is tested on its own, and its
 * counts also rebuild the bootstrap by hand for comparison. Some tests change shared state, the
 * variable selection in TKJVars and the instruction set from SetSimIsa, and restore it before
 * moving on.
 */
#include "model/analysis/KJBootstrap.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "model/analysis/KJScenarioRanges.h"
#include "model/analysis/KJSegments.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/data/KJVars.h"
#include "model/engine/KJShareRows.h"
#include "model/engine/KJSimPass.h"
#include "model/engine/KJSimulate.h"

namespace kj {
namespace {

// Records that each chose one of AOffers offers (AChoice[r]).
class TChoiceRows : public TKJShareRowSource {
public:
    // Row reads AChoice[ARec], so the vector needs an entry for every record the bootstrap visits.
    TChoiceRows(int AOffers, std::vector<int> AChoice) : FOffers(AOffers), FChoice(std::move(AChoice)) {}
    int Columns() const override { return FOffers; }
    bool Row(int ARec, double* ARow) const override {
        for (int c = 0; c < FOffers; ++c) {
            // One-hot row: with 4 offers and a choice of 2 the row is 0, 0, 1, 0, so each record
            // puts all its share on one offer.
            ARow[c] = c == FChoice[static_cast<std::size_t>(ARec)] ? 1.0 : 0.0;
        }
        // Every record yields a row; none is skipped as having no row.
        return true;
    }

private:
    int FOffers;
    std::vector<int> FChoice;
};

// The statistical proof that the ranges mean what they say: a population with known shares, sampled
// again and again; the 95 % range must hold the true share in 95 % of the samples, within three binomial
// standard errors of the number of samples. Weighted samples (weights independent of the choice, so the
// true share stays) must cover as well.
TEST(Bootstrap, NinetyFivePercentRangesCoverTheTrueShareInNinetyFivePercentOfSamples) {
    struct Case {
        const char* FName;
        int FRespondents;
        bool FWeighted;
    };
    // Two populations drawn from the same true shares, one weighted and one not, so coverage is
    // checked with and without weights.
    const Case cases[] = {{"400 respondents, unweighted", 400, false}, {"300 respondents, weighted", 300, true}};
    const std::vector<double> truth{0.5, 0.3, 0.15, 0.05};
    // 400 samples for each case, each resampled 400 times, so every coverage fraction rests on 400
    // trials.
    constexpr int kTrials = 400;
    constexpr int kReplicates = 400;
    for (const Case& c : cases) {
        // A fixed seed per case keeps the coverage counts, and so the test's outcome, the same
        // from run to run.
        std::mt19937_64 gen(12345);
        std::discrete_distribution<int> pick(truth.begin(), truth.end());
        std::uniform_int_distribution<int> heavy(0, 1);
        std::vector<int> covered(truth.size(), 0);
        for (int trial = 0; trial < kTrials; ++trial) {
            std::vector<int> choice(static_cast<std::size_t>(c.FRespondents));
            std::vector<double> weight(choice.size(), 1.0);
            for (std::size_t r = 0; r < choice.size(); ++r) {
                choice[r] = pick(gen);
                // The && stops early, so in the unweighted case heavy draws nothing and gen moves
                // only for the choices. In the weighted case about half the records get 2.5,
                // independent of the choice, so the expected weighted share stays the true share.
                weight[r] = c.FWeighted && heavy(gen) == 1 ? 2.5 : 1.0;
            }
            const TChoiceRows rows(static_cast<int>(truth.size()), choice);
            TKJBootInput input;
            input.FRecCount = c.FRespondents;
            input.FWeight = weight.data();
            input.FSources = {&rows};
            TKJBootOptions options;
            options.FReplicates = kReplicates;
            // Seeding with the trial number gives every sample its own replicate counts while
            // keeping the whole test reproducible.
            options.FSeed = static_cast<std::uint64_t>(trial);
            const TKJBootResult boot = Bootstrap(input, options);
            ASSERT_TRUE(boot.FComplete);
            for (std::size_t o = 0; o < truth.size(); ++o) {
                // Cell 0 is the whole sample, since no segments are given, and column o is offer
                // o.
                const TKJRange range = PercentileRange(boot.Replicates(0, static_cast<int>(o)), 0.95);
                covered[o] += range.FLow <= truth[o] && truth[o] <= range.FHigh ? 1 : 0;
            }
        }
        // Standard error of a coverage fraction: sqrt(0.95 × 0.05 / 400) ≈ 0.0109, so 3 × error ≈
        // 0.0327 allows coverage from about 0.917 to 0.983.
        const double error = std::sqrt(0.95 * 0.05 / kTrials);
        for (std::size_t o = 0; o < truth.size(); ++o) {
            const double coverage = static_cast<double>(covered[o]) / kTrials;
            std::cout << "[coverage] " << c.FName << ", true share " << truth[o] << ": " << coverage << " of "
                      << kTrials << " samples (binomial error " << error << ")\n";
            EXPECT_NEAR(coverage, 0.95, 3 * error) << c.FName << ", offer " << o;
        }
    }
}

TEST(Bootstrap, CountsArePoissonOfMeanAndVarianceOne) {
    // 128 counts per group; 400,000 counts: the mean's standard error is 0.0016, the variance's about 0.0025.
    double sum = 0;
    double squares = 0;
    int n = 0;
    std::array<int, 8> freq{}; // how often each count 0..7 came
    for (int r = 0; r < 3125; ++r) {
        std::uint8_t counts[kBootGroup];
        // Record r with group r % 5 cycles through groups 0 to 4, so counts from several groups
        // enter the moments.
        BootCounts(7, r, r % 5, counts);
        for (const std::uint8_t c : counts) {
            sum += c;
            squares += static_cast<double>(c) * c;
            ++n;
            // Counts of 8 or more still enter sum and squares, but no frequency slot.
            if (c < freq.size()) {
                ++freq[c];
            }
        }
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 1.0, 0.01);
    // The variance is E[c²] − mean², which is 1 for Poisson(1), as is the mean.
    EXPECT_NEAR(squares / n - mean * mean, 1.0, 0.02);
    // Every count's frequency within 4 standard errors of its Poisson(1) probability, the rare counts
    // (5 and more come only from the second stage of the draw) as well as the common ones.
    double p = std::exp(-1.0);
    for (std::size_t k = 0; k < freq.size(); ++k) {
        const double se = std::sqrt(p * (1 - p) / n);
        // The tiny 1e-6 keeps a floor under the tolerance for the rarest counts. For k = 7, p ≈
        // 7.3e-5 and 4 se ≈ 5.4e-5.
        EXPECT_NEAR(static_cast<double>(freq[k]) / n, p, 4 * se + 1e-6) << "count " << k;
        // Poisson(1) recurrence P(k+1) = P(k) / (k + 1): P(1) = 0.3679, P(2) = 0.1839, P(3) =
        // 0.0613.
        p /= static_cast<double>(k + 1);
    }
    // Another seed, another record or another group: other counts.
    std::uint8_t a[kBootGroup];
    std::uint8_t b[kBootGroup];
    std::uint8_t c[kBootGroup];
    // Record 3 throughout: a and b differ only in seed, a and c only in group.
    BootCounts(7, 3, 0, a);
    BootCounts(8, 3, 0, b);
    BootCounts(7, 3, 1, c);
    EXPECT_NE(std::vector<std::uint8_t>(a, a + kBootGroup), std::vector<std::uint8_t>(b, b + kBootGroup));
    EXPECT_NE(std::vector<std::uint8_t>(a, a + kBootGroup), std::vector<std::uint8_t>(c, c + kBootGroup));
}

// Counts of neighbouring replicates (in one generator call, in the next call, across groups), of
// neighbouring records and of neighbouring seeds are uncorrelated: each correlation within 4 standard
// errors (1 / sqrt(pairs)) of 0.
TEST(Bootstrap, CountsOfNeighbouringReplicatesRecordsAndSeedsAreUncorrelated) {
    constexpr int kRecords = 4000;
    // Two groups per record, so the replicate lags can cross the boundary between groups.
    constexpr int kWidth = 2 * kBootGroup;
    const auto draw = [](std::uint64_t ASeed) {
        std::vector<std::uint8_t> counts(static_cast<std::size_t>(kRecords) * kWidth);
        for (int r = 0; r < kRecords; ++r) {
            for (int g = 0; g < 2; ++g) {
                // Row-major layout: record r takes kWidth entries, and group g starts at offset g
                // × kBootGroup within them.
                BootCounts(ASeed, r, g, counts.data() + static_cast<std::size_t>(r) * kWidth + g * kBootGroup);
            }
        }
        return counts;
    };
    const std::vector<std::uint8_t> seven = draw(7);
    const std::vector<std::uint8_t> eight = draw(8);
    struct TLag {
        const char* FName;
        int FRecords;
        int FReplicates;
        bool FOtherSeed;
    };
    // Each lag pairs entry (r, b) with (r + FRecords, b + FReplicates), taken from seed 8 instead
    // of 7 when FOtherSeed is set.
    const TLag lags[] = {
        {"next replicate", 0, 1, false},
        {"next generator call", 0, 16, false},
        {"next group", 0, kBootGroup, false},
        {"next record", 1, 0, false},
        {"next seed", 0, 0, true},
    };
    for (const TLag& lag : lags) {
        double sx = 0;
        double sy = 0;
        double sxx = 0;
        double syy = 0;
        double sxy = 0;
        double n = 0;
        // Both loops stop early enough that the partner index stays inside the array. For example,
        // a lag of kBootGroup replicates with 128 counts per group leaves 4000 × 128 = 512,000
        // pairs and a tolerance of 4 / sqrt(512000) ≈ 0.0056.
        for (int r = 0; r + lag.FRecords < kRecords; ++r) {
            for (int b = 0; b + lag.FReplicates < kWidth; ++b) {
                const double x = seven[static_cast<std::size_t>(r) * kWidth + static_cast<std::size_t>(b)];
                const double y = (lag.FOtherSeed ? eight : seven)[static_cast<std::size_t>(r + lag.FRecords) * kWidth +
                                                                  static_cast<std::size_t>(b + lag.FReplicates)];
                sx += x;
                sy += y;
                sxx += x * x;
                syy += y * y;
                sxy += x * y;
                n += 1;
            }
        }
        const double cov = sxy / n - (sx / n) * (sy / n);
        // Pearson correlation from the running sums: covariance over the product of the two
        // standard deviations.
        const double corr = cov / std::sqrt((sxx / n - (sx / n) * (sx / n)) * (syy / n - (sy / n) * (sy / n)));
        EXPECT_NEAR(corr, 0.0, 4 / std::sqrt(n)) << lag.FName;
    }
}

TEST(Bootstrap, PercentileRangeInterpolatesOrderStatisticsAndSkipsMissingReplicates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> FValues;
        double FLevel;
        double FLow;
        double FHigh;
    };
    // The expected ends follow linear interpolation at position q × (n − 1) in the sorted values
    // that are not NaN. For 0 to 10 at level 0.8, q = 0.1 and 0.9 give positions 1 and 9. For {0,
    // 5, 10, 20}, position 0.75 gives 3.75 and position 2.25 gives 10 + 0.25 × 10 = 12.5. For {2,
    // 4} at 0.999, positions 0.0005 and 0.9995 give 2.001 and 3.999.
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.8, 1, 9},
        {{10, 0, 5, nan, 20}, 0.5, 3.75, 12.5},
        {{4, 2}, 0.999, 2.001, 3.999},
    };
    for (const Case& c : cases) {
        const TKJRange range = PercentileRange(c.FValues, c.FLevel);
        EXPECT_NEAR(range.FLow, c.FLow, 1e-12);
        EXPECT_NEAR(range.FHigh, c.FHigh, 1e-12);
    }
    // Once the NaN is skipped only one value is left, and the range is not valid.
    EXPECT_FALSE(PercentileRange(std::vector<double>{1.0, nan}, 0.95).Valid());
    // A level of 1.0 gives no valid range, even with two values.
    EXPECT_FALSE(PercentileRange(std::vector<double>{1.0, 2.0}, 1.0).Valid());
}

TEST(Bootstrap, KishEffectiveSizeOfTheFilteredRecords) {
    const std::vector<double> weights{1, 1, 2, 2, 10};
    const std::vector<std::uint8_t> filter{1, 1, 1, 1, 0};
    // The filter drops the record of weight 10: the sum of weights is 6, the sum of squares is 1 +
    // 1 + 4 + 4 = 10, and 6² / 10 = 3.6.
    EXPECT_DOUBLE_EQ(KishN(5, filter.data(), weights.data()), 36.0 / 10.0);
    // With no filter and no weights every record counts with weight 1, so the effective size is
    // the record count.
    EXPECT_DOUBLE_EQ(KishN(5, nullptr, nullptr), 5.0);
    // When every record is filtered out the result is 0, not undefined.
    EXPECT_DOUBLE_EQ(KishN(5, std::vector<std::uint8_t>(5, 0).data(), nullptr), 0.0);
}

// A study of ARecords records: a brand attribute of three levels with random utilities, a region of three
// values, a weight; the market holds brands 0 and 1 with brand 2 off the market (a new brand with its
// forecasts), the scenario all three.
struct TWorld {
    std::unique_ptr<TKJStudy> FStudy;
    std::unique_ptr<TKJConjScenario> FMarket;
    std::unique_ptr<TKJConjScenario> FScenario;

    explicit TWorld(int ARecords) {
        TKJStudyBuilder builder(ARecords);
        // BRAND is attribute 0 with three levels. REGION is categorical variable 0 with codes 1, 2
        // and 5.
        builder.SurveyID("T").CatAttr("BRAND", {"A", "B", "C"});
        builder.CatVar("REGION", {1, 2, 5}, {"North", "South", "East"});
        std::mt19937_64 gen(99);
        std::normal_distribution<double> util(0, 1);
        std::vector<std::int32_t> region;
        std::vector<double> weight;
        for (int r = 0; r < ARecords; ++r) {
            // Every seventh record is code 5; the others alternate, even r giving 1 and odd r
            // giving 2 (r = 0 → 5, r = 1 → 2, r = 2 → 1).
            region.push_back(r % 7 == 0 ? 5 : 1 + r % 2);
            // Weights cycle through 0.5, 1.0, 1.5 and 2.0.
            weight.push_back(0.5 + (r % 4) * 0.5);
            for (int b = 0; b < 3; ++b) {
                // Rounding to quarter steps makes ties among brands common: 0.37 becomes
                // round(1.48) / 4 = 0.25.
                builder.Util(0, b, r, std::round(util(gen) * 4) / 4); // some ties
            }
        }
        builder.VarData(0, region);
        builder.Weight("W", weight);
        FStudy = std::make_unique<TKJStudy>(builder.Build());
        FMarket = std::make_unique<TKJConjScenario>(FStudy->FConj, "M");
        FMarket->AddBaseAttrLevelsOffer();
        // Offer 2 sits in the market but is inactive there, while the scenario keeps all three
        // offers active.
        FMarket->Offer(2)->FActive = false;
        FMarket->Offer(2)->FBaseParams = {0, 40, 60, 80, 100, 20, 30, 40, 50};
        FScenario = std::make_unique<TKJConjScenario>(FStudy->FConj, "S");
        FScenario->AddBaseAttrLevelsOffer();
    }
    TKJSimContext Context(TKJShareRuleKind ARule, TKJShareBase ABase, int AThreads = 1) const {
        TKJSimContext c;
        c.FVars = &FStudy->FVars;
        c.FCurrentMarket = FMarket.get();
        c.FRule = ARule;
        c.FScale = 0.7;
        c.FShareBase = ABase;
        c.FThreads = AThreads;
        return c;
    }
    // AContext carrying the choices of AMarket, the market's result (which must outlive the context's use).
    static TKJSimContext WithMarket(TKJSimContext AContext, const TKJSimResult& AMarket) {
        AContext.FCurrentMarketChoices = AMarket.Choices();
        return AContext;
    }
};

struct TRuleCase {
    const char* FName;
    TKJShareRuleKind FRule;
    TKJShareBase FBase;
    bool FWeighted;
};
const TRuleCase kRuleCases[] = {
    {"first choice, weighted", TKJShareRuleKind::FirstChoice, TKJShareBase::Filtered, true},
    {"first choice, unweighted, whole-sample base", TKJShareRuleKind::FirstChoice, TKJShareBase::Sample, false},
    {"logit, weighted", TKJShareRuleKind::Logit, TKJShareBase::Filtered, true},
    {"logit, weighted, whole-sample base", TKJShareRuleKind::Logit, TKJShareBase::Sample, true},
};

// The segments' shares are those of the simulation filtered to each value, new brand's reach included.
TEST(Segments, SharesEqualTheSimulationFilteredToEachValue) {
    // A fresh world per case keeps each case's weight and value choices from leaking into the
    // next.
    for (const TRuleCase& c : kRuleCases) {
        TWorld w(701);
        TKJVars& vars = w.FStudy->FVars;
        // Index 0 picks the weight "W"; -1 runs unweighted.
        vars.ChooseWeight(c.FWeighted ? 0 : -1);
        const TKJSimContext plain = w.Context(c.FRule, c.FBase);
        // The market is simulated first, because the scenario's context needs the market's
        // choices.
        const TKJSimResult market = Simulate(w.FMarket->SimInput(plain));
        const TKJSimInput input = w.FScenario->SimInput(TWorld::WithMarket(plain, market));
        const TKJSimResult result = Simulate(input);
        const TKJSimShareRows rows(input, result);
        const TKJVarCAT& region = *vars.AtCAT(0);
        const std::vector<TKJSegment> segments = SegmentShares(input.FSample, rows, region, c.FBase);
        ASSERT_EQ(segments.size(), 3u) << c.FName;
        for (int v = 0; v < 3; ++v) {
            std::vector<std::uint8_t> only(3, 0);
            only[static_cast<std::size_t>(v)] = 1;
            // Limits the sample to a single region value, then re-simulates market and scenario so
            // each segment can be compared with a real filtered run.
            vars.ChooseValues(0, only);
            const TKJSimResult marketOfValue = Simulate(w.FMarket->SimInput(plain));
            const TKJSimResult ofValue = Simulate(w.FScenario->SimInput(TWorld::WithMarket(plain, marketOfValue)));
            const TKJSegment& segment = segments[static_cast<std::size_t>(v)];
            EXPECT_EQ(segment.FCode, region.FValValue[static_cast<std::size_t>(v)]);
            // The segment's record count and weighted count must match what the variables report
            // under that one-value selection.
            EXPECT_EQ(segment.FN, vars.FRecCountFN) << c.FName;
            EXPECT_NEAR(segment.FWeight, vars.FRecCountWF, 1e-9) << c.FName;
            for (int o = 0; o < 3; ++o) {
                EXPECT_NEAR(segment.FShares[static_cast<std::size_t>(o)], ofValue.Offer(o).FPref, 1e-12)
                    << c.FName << ", value " << v << ", offer " << o;
            }
            // Restores the full selection before the next value, and so before the whole-sample
            // check after the loop.
            vars.ChooseAllValues(0);
        }
        // The rows sum to the whole sample's shares too (the new brand keeps its reach's part).
        double newBrand = 0;
        std::vector<double> row(3);
        for (int r = 0; r < input.FSample.RecCount(); ++r) {
            if (rows.Row(r, row.data())) {
                // A record whose Row is false adds nothing; the others add their weighted share of
                // the new brand.
                newBrand += input.FSample.Weight(r) * row[2];
            }
        }
        // Dividing by the base of the chosen kind must give back the whole-sample share of the new
        // brand.
        EXPECT_NEAR(newBrand / input.FSample.BaseCount(c.FBase), result.FOffers[2].FPref, 1e-12) << c.FName;
        EXPECT_LT(result.FOffers[2].FPref, 0.5) << c.FName;
    }
}

// The same seed gives the same bits for any number of threads; the paired change of identical
// scenarios is exactly 0 in every replicate, and the ranges sit around the shares.
TEST(Bootstrap, SameResultsForAnyThreadCountAndPairedChanges) {
    for (const TRuleCase& c : kRuleCases) {
        TWorld w(2000);
        TKJVars& vars = w.FStudy->FVars;
        vars.ChooseWeight(c.FWeighted ? 0 : -1);
        // Keeps North and South; East, the third value, is filtered out.
        vars.ChooseValues(0, {1, 1, 0});
        const TKJSimContext plain = w.Context(c.FRule, c.FBase);
        const TKJSimResult market = Simulate(w.FMarket->SimInput(plain));
        const TKJSimInput input = w.FScenario->SimInput(TWorld::WithMarket(plain, market));
        const TKJSimResult result = Simulate(input);
        TKJRangeRequest request;
        request.FShownInput = &input;
        request.FShownChoices = result.Choices();
        // Compared and shown are the same scenario, so every paired change is exactly 0 in every
        // replicate.
        request.FComparedInput = &input;
        request.FComparedChoices = result.Choices();
        request.FRule = result.FRule;
        request.FSegmentVar = vars.AtCAT(0);
        TKJBootOptions options;
        options.FReplicates = 203; // not a whole number of generator calls
        options.FSeed = 42;
        std::vector<TKJScenarioRanges> runs;
        // Exact equality across 1, 2 and 5 threads is checked below, bit for bit.
        for (const int threads : {1, 2, 5}) {
            options.FThreads = threads;
            runs.push_back(ScenarioRanges(request, options));
            ASSERT_TRUE(runs.back().FComplete);
        }
        for (std::size_t k = 1; k < runs.size(); ++k) {
            for (std::size_t o = 0; o < 3; ++o) {
                EXPECT_EQ(runs[k].FOffers[o].FLow, runs[0].FOffers[o].FLow) << c.FName;
                EXPECT_EQ(runs[k].FOffers[o].FHigh, runs[0].FOffers[o].FHigh) << c.FName;
                for (std::size_t s = 0; s < 2; ++s) { // the third is filtered out
                    EXPECT_EQ(runs[k].FSegmentOffers[s][o].FLow, runs[0].FSegmentOffers[s][o].FLow) << c.FName;
                }
            }
        }
        const TKJScenarioRanges& r = runs[0];
        // A tolerance of 0 demands the same value as KishN over the filtered, weighted sample.
        EXPECT_NEAR(r.FKishN, KishN(input.FSample.RecCount(), input.FSample.Filter(), input.FSample.Weights()), 0);
        // The linearised standard error of a ratio of weighted sums: sqrt(sum w^2 (x - p)^2) / sum w.
        const TKJSimShareRows rows(input, result);
        std::vector<double> row(3);
        for (std::size_t o = 0; o < 3; ++o) {
            EXPECT_EQ(r.FBrandChange[o].FLow, 0.0) << c.FName;
            EXPECT_EQ(r.FBrandChange[o].FHigh, 0.0) << c.FName;
            EXPECT_FALSE(r.FBrandChange[o].ExcludesZero());
            const double share = result.FOffers[o].FPref;
            EXPECT_LT(r.FOffers[o].FLow, share) << c.FName;
            EXPECT_GT(r.FOffers[o].FHigh, share) << c.FName;
            // Per record the numerator z and the denominator d of the share (the whole-sample base counts
            // every record once): se = sqrt(sum (z - share d)^2) / sum d.
            double squares = 0;
            double base = 0;
            for (int rec = 0; rec < input.FSample.RecCount(); ++rec) {
                const bool adds = input.FSample.Passes(rec) && rows.Row(rec, row.data());
                const double wr = input.FSample.Weight(rec);
                const double z = adds ? wr * row[o] : 0.0;
                // The whole-sample base counts every record once with weight 1, filtered records
                // included. The filtered base counts only passing records, each at its weight.
                const double d = c.FBase == TKJShareBase::Sample ? 1.0 : (input.FSample.Passes(rec) ? wr : 0.0);
                squares += (z - share * d) * (z - share * d);
                base += d;
            }
            const double se = std::sqrt(squares) / base;
            // The 95 % percentile range should be about 2 × 1.96 × se wide; up to 20 % off passes.
            EXPECT_NEAR(r.FOffers[o].FHigh - r.FOffers[o].FLow, 2 * 1.96 * se, 0.2 * 2 * 1.96 * se) << c.FName << o;
        }
        // The third region is filtered out: no replicate has a base for it, or, over the whole sample's
        // count, its shares are 0.
        if (c.FBase == TKJShareBase::Filtered) {
            EXPECT_FALSE(r.FSegmentOffers[2][0].Valid()) << c.FName;
        } else {
            EXPECT_EQ(r.FSegmentOffers[2][0].FHigh, 0.0) << c.FName;
        }
    }
}

// Many replicates go in several blocks per thread: still the same bits for any number of threads.
TEST(Bootstrap, ManyReplicatesGiveTheSameBitsOnAnyNumberOfThreads) {
    std::vector<int> choice(3000);
    std::vector<double> weight(choice.size());
    for (std::size_t r = 0; r < choice.size(); ++r) {
        // (r × 7) % 3 cycles through offers 0, 1, 2 (r = 1 gives 1, r = 2 gives 2). Weights cycle
        // from 0.5 to 1.5 in steps of 0.25.
        choice[r] = static_cast<int>((r * 7) % 3);
        weight[r] = 0.5 + static_cast<double>(r % 5) * 0.25;
    }
    const TChoiceRows rows(3, choice);
    TKJBootInput input;
    input.FRecCount = static_cast<int>(choice.size());
    input.FWeight = weight.data();
    input.FSources = {&rows};
    TKJBootOptions options;
    options.FReplicates = 4100; // 257 generator groups: five blocks or more
    options.FSeed = 9;
    options.FThreads = 1;
    const TKJBootResult one = Bootstrap(input, options);
    options.FThreads = 3;
    const TKJBootResult three = Bootstrap(input, options);
    ASSERT_TRUE(one.FComplete && three.FComplete);
    // Vector equality compares every replicate share exactly, so any change in summation order
    // across threads would fail here.
    EXPECT_EQ(one.FShares, three.FShares);
    EXPECT_TRUE(std::all_of(one.FShares.begin(), one.FShares.end(), [](double v) { return std::isfinite(v); }));
}

// Rows of three kinds over AColumns columns: none (Row is false), two offers tied, one offer.
class TMixedRows : public TKJShareRowSource {
public:
    TMixedRows(int AColumns, int AShift) : FColumns(AColumns), FShift(AShift) {}
    int Columns() const override { return FColumns; }
    bool Row(int ARec, double* ARow) const override {
        // The row's kind is (ARec + FShift) % 7: kind 0 has no row, kind 1 splits 0.5 and 0.5 over
        // two neighbouring columns, and any other kind puts 1 on one column. With FShift 0 and 3
        // columns, ARec 8 is kind 1 and puts 0.5 on columns 2 and 0.
        const int kind = (ARec + FShift) % 7;
        if (kind == 0) {
            // The row is left untouched here, so a caller reading it must have cleared it first.
            return false;
        }
        std::fill(ARow, ARow + FColumns, 0.0);
        if (kind == 1) {
            ARow[ARec % FColumns] += 0.5;
            ARow[(ARec + 1) % FColumns] += 0.5;
        } else {
            ARow[(ARec * 3 + FShift) % FColumns] = 1.0;
        }
        return true;
    }

private:
    int FColumns;
    int FShift;
};

// The replicates against the literal bootstrap built from the counts alone (record by record, replicate
// by replicate), on more records than one chunk of work, with weights, a filter, segments, both share
// bases and two sources; and every instruction set and number of threads gives the same bits.
TEST(Bootstrap, EveryInstructionSetAndThreadCountGivesTheLiteralBootstrap) {
    constexpr int kRecords = 40000;
    constexpr int kReplicates = 300; // three generator groups, the last one partly used
    constexpr std::uint64_t kSeed = 77;
    const TMixedRows first(3, 0);
    const TMixedRows second(2, 3);
    std::vector<double> weight(kRecords);
    std::vector<std::uint8_t> filter(kRecords);
    std::vector<std::int32_t> segment(kRecords);
    for (int r = 0; r < kRecords; ++r) {
        // Every 13th record has weight 0 and every 11th is filtered out; both exclude the record
        // from the numerators.
        weight[static_cast<std::size_t>(r)] = r % 13 == 0 ? 0.0 : 0.5 + (r % 5) * 0.25;
        filter[static_cast<std::size_t>(r)] = r % 11 != 0 ? 1 : 0;
        // Codes r % 4 − 1 give −1, 0, 1 and 2, so a quarter of the records belong to no segment.
        segment[static_cast<std::size_t>(r)] = r % 4 - 1; // -1: in no segment
    }
    // Rounds up: 300 = 2 × 128 + 44, so a third group is drawn and only 44 of its counts are used.
    const int groups = (kReplicates + kBootGroup - 1) / kBootGroup;
    // Layout is [record][group][slot], which the indexing in the literal sums below follows.
    std::vector<std::uint8_t> counts(static_cast<std::size_t>(kRecords) * groups * kBootGroup);
    for (int r = 0; r < kRecords; ++r) {
        for (int g = 0; g < groups; ++g) {
            BootCounts(kSeed, r, g, counts.data() + (static_cast<std::size_t>(r) * groups + g) * kBootGroup);
        }
    }
    struct TCase {
        const char* FName;
        bool FWeighted;
        bool FFiltered;
        bool FSegments;
        bool FWholeSampleBase;
    };
    const TCase cases[] = {
        {"plain", false, false, false, false},
        {"weighted, filtered", true, true, false, false},
        {"weighted, filtered, segments", true, true, true, false},
        {"filtered, segments, whole-sample base", false, true, true, true},
    };
    const sim::TKJSimIsa chosen = sim::SimIsa();
    for (const TCase& c : cases) {
        TKJBootInput input;
        input.FRecCount = kRecords;
        input.FWeight = c.FWeighted ? weight.data() : nullptr;
        input.FFilter = c.FFiltered ? filter.data() : nullptr;
        input.FSegment = c.FSegments ? segment.data() : nullptr;
        input.FSegments = c.FSegments ? 3 : 0;
        input.FWholeSampleBase = c.FWholeSampleBase;
        input.FSources = {&first, &second};
        // The literal bootstrap: [cell][column][replicate].
        const int cells = 1 + input.FSegments;
        // Five columns: three from the first source, then two from the second.
        std::vector<double> sums(static_cast<std::size_t>(cells) * 5 * kReplicates, 0.0);
        std::vector<double> base(static_cast<std::size_t>(cells) * kReplicates, 0.0);
        std::vector<double> row(5);
        for (int r = 0; r < kRecords; ++r) {
            const auto rr = static_cast<std::size_t>(r);
            const double w = c.FWeighted ? weight[rr] : 1.0;
            // Only records that pass the filter and have a weight other than 0 add to the
            // numerators.
            const bool adds = (!c.FFiltered || filter[rr] != 0) && w != 0;
            // Under the filtered base a record that adds nothing can be skipped; under the
            // whole-sample base it still adds its count to every cell's base.
            if (!adds && !c.FWholeSampleBase) {
                continue;
            }
            // Row leaves its output untouched when it returns false, so the row is cleared for
            // every record.
            std::fill(row.begin(), row.end(), 0.0);
            first.Row(r, row.data());
            second.Row(r, row.data() + 3);
            for (int b = 0; b < kReplicates; ++b) {
                // Replicate b reads group b / kBootGroup, slot b % kBootGroup, of record r's
                // counts.
                const double count = counts[(rr * groups + static_cast<std::size_t>(b / kBootGroup)) * kBootGroup +
                                            static_cast<std::size_t>(b % kBootGroup)];
                for (int cell = 0; cell < cells; ++cell) {
                    const auto at = static_cast<std::size_t>(cell) * kReplicates + static_cast<std::size_t>(b);
                    if (c.FWholeSampleBase) {
                        // The whole-sample base adds the raw count to every cell, regardless of
                        // filter, weight or segment.
                        base[at] += count;
                    }
                    // Segment cells skip records of other segments and those with code −1; cell 0
                    // takes every record that adds.
                    if (!adds || (cell > 0 && segment[rr] != cell - 1)) {
                        continue;
                    }
                    if (!c.FWholeSampleBase) {
                        // The filtered base adds count × weight, matching the weights used in the
                        // numerators.
                        base[at] += count * w;
                    }
                    for (std::size_t col = 0; col < row.size(); ++col) {
                        sums[(static_cast<std::size_t>(cell) * 5 + col) * kReplicates + static_cast<std::size_t>(b)] +=
                            count * row[col] * w;
                    }
                }
            }
        }
        std::vector<double> firstBits;
        // Instruction sets the processor lacks are skipped, so each machine checks the ones it can
        // run.
        for (const sim::TKJSimIsa isa : {sim::TKJSimIsa::Portable, sim::TKJSimIsa::Avx2, sim::TKJSimIsa::Avx512}) {
            if (!sim::SimIsaSupported(isa)) {
                continue;
            }
            sim::SetSimIsa(isa);
            for (const int threads : {1, 3}) {
                TKJBootOptions options;
                options.FReplicates = kReplicates;
                options.FSeed = kSeed;
                options.FThreads = threads;
                const TKJBootResult boot = Bootstrap(input, options);
                ASSERT_TRUE(boot.FComplete);
                ASSERT_EQ(boot.FCells, cells);
                ASSERT_EQ(boot.FColumns, 5);
                // Only the first run is checked against the literal sums; every later one must
                // match it bit for bit.
                if (firstBits.empty()) {
                    firstBits = boot.FShares;
                    for (int cell = 0; cell < cells; ++cell) {
                        for (int col = 0; col < 5; ++col) {
                            const std::span<const double> got = boot.Replicates(cell, col);
                            for (int b = 0; b < kReplicates; ++b) {
                                const auto at =
                                    static_cast<std::size_t>(cell) * kReplicates + static_cast<std::size_t>(b);
                                const double literal =
                                    sums[(static_cast<std::size_t>(cell) * 5 + static_cast<std::size_t>(col)) *
                                             kReplicates +
                                         static_cast<std::size_t>(b)] /
                                    base[at];
                                ASSERT_NEAR(got[static_cast<std::size_t>(b)], literal, 1e-12)
                                    << c.FName << ", cell " << cell << ", column " << col << ", replicate " << b;
                            }
                        }
                    }
                } else {
                    EXPECT_EQ(boot.FShares, firstBits)
                        << c.FName << ", instruction set " << static_cast<int>(isa) << ", threads " << threads;
                }
            }
        }
        // Restores the instruction set that was active before the loop, so later cases and tests
        // run on it.
        sim::SetSimIsa(chosen);
    }
}

TEST(Bootstrap, ACancelledRunIsIncomplete) {
    const TChoiceRows rows(2, std::vector<int>(100000, 1));
    TKJBootInput input;
    input.FRecCount = 100000;
    input.FSources = {&rows};
    TKJProgress progress;
    // Cancelled before the run starts.
    progress.Cancel();
    // {} takes the default options.
    const TKJBootResult boot = Bootstrap(input, {}, &progress);
    EXPECT_FALSE(boot.FComplete);
    TKJProgress fresh;
    TKJBootOptions options;
    options.FReplicates = 10;
    // A fresh, uncancelled progress with 10 replicates runs to the end, and its fraction reaches
    // 1.
    EXPECT_TRUE(Bootstrap(input, options, &fresh).FComplete);
    EXPECT_DOUBLE_EQ(fresh.Fraction(), 1.0);
}

// Nothing to resample: no replicate asked for, or no record. The run is complete, with no replicate or
// with every share undefined (NaN).
TEST(Bootstrap, NoReplicatesOrNoRecordsGiveACompleteRun) {
    const TChoiceRows rows(2, std::vector<int>(50000, 1));
    struct TCase {
        int FRecords;
        int FReplicates;
    };
    // Covers zero replicates, zero records, and both at once.
    for (const TCase c : {TCase{50000, 0}, TCase{0, 100}, TCase{0, 0}}) {
        TKJBootInput input;
        input.FRecCount = c.FRecords;
        input.FSources = {&rows};
        TKJBootOptions options;
        options.FReplicates = c.FReplicates;
        options.FThreads = 2;
        TKJProgress progress;
        const TKJBootResult boot = Bootstrap(input, options, &progress);
        EXPECT_TRUE(boot.FComplete) << c.FRecords << " records, " << c.FReplicates << " replicates";
        // One cell × 2 columns × replicates; with zero replicates the vector is empty and the
        // check below holds vacuously.
        ASSERT_EQ(boot.FShares.size(), static_cast<std::size_t>(2 * c.FReplicates));
        EXPECT_TRUE(std::all_of(boot.FShares.begin(), boot.FShares.end(), [](double v) { return std::isnan(v); }));
        // The progress fraction reaches 1 only when there were records to sum; with none it stays
        // 0.
        EXPECT_DOUBLE_EQ(progress.Fraction(), c.FRecords > 0 ? 1.0 : 0.0);
    }
}

// Cancel pressed while the threads sum (by the rows themselves, on reaching a record well before the last
// chunk): every thread stops after its chunk, none waits for ever, and the run is incomplete, for any
// number of threads.
TEST(Bootstrap, CancelInTheMiddleStopsEveryThread) {
    class TCancellingRows : public TKJShareRowSource {
    public:
        // Row is const, but it holds a reference to the progress, so it can cancel the running
        // bootstrap from inside.
        TCancellingRows(TKJProgress& AProgress, int ACancelAt) : FProgress(AProgress), FCancelAt(ACancelAt) {}
        int Columns() const override { return 2; }
        bool Row(int ARec, double* ARow) const override {
            if (ARec == FCancelAt) {
                FProgress.Cancel();
            }
            // Odd records put their share on column 0 and even records on column 1.
            ARow[0] = ARec % 2;
            ARow[1] = 1 - ARow[0];
            return true;
        }

    private:
        TKJProgress& FProgress;
        int FCancelAt;
    };
    constexpr int kRecords = 400000;
    for (const int threads : {1, 2, 4}) {
        // The cancel comes at the first record, at a quarter of the way, and at 62.5 % of the
        // 400,000 records.
        for (const int cancelAt : {0, 100000, 250000}) {
            TKJProgress progress;
            const TCancellingRows rows(progress, cancelAt);
            TKJBootInput input;
            input.FRecCount = kRecords;
            input.FSources = {&rows};
            TKJBootOptions options;
            options.FReplicates = 40;
            options.FThreads = threads;
            const TKJBootResult boot = Bootstrap(input, options, &progress);
            EXPECT_FALSE(boot.FComplete) << threads << " threads, cancelled at " << cancelAt;
            // A fraction below 1 shows the threads stopped before summing every record.
            EXPECT_LT(progress.Fraction(), 1.0) << threads << " threads, cancelled at " << cancelAt;
        }
    }
}

} // namespace
} // namespace kj
