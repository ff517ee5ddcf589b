// `quantello simulate --ci/--replicates/--seed/--by` on the demo study, against independent
// computations: the segments against simulations filtered to each value, the ranges against a literal
// bootstrap written here (replicate after replicate, record after record, from the choices).

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "model/analysis/KJBootstrap.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJVars.h"
#include "model/engine/KJSimulate.h"
#include "model/files/KJProject.h"
#include "support/CliDemoSuite.h"
#include "support/CliTestSupport.h"

namespace {

using clitest::RunTool;
using json = nlohmann::ordered_json;

using CliRanges = clitest::TDemoSuite;

// For each share base, the --by REGION segments of one run must equal separate runs filtered to
// each REGION code.
TEST_F(CliRanges, SegmentsEqualTheSimulationFilteredToEachValue) {
    const std::string report = (Dir()->Path() / "demo.zwp").string();
    // Both share bases are checked, since segment shares may depend on which record count they are
    // proportions of.
    for (const char* base : {"filtered", "sample"}) {
        SCOPED_TRACE(base);
        const json all = RunJson({"simulate", Project(), "--report", report, "--by", "REGION", "--share-base", base});
        // Read only to find REGION's list of values, which sets the expected segment count.
        const json info = RunJson({"info", Project()});
        json region;
        for (const json& v : info["variables"]) {
            if (v["id"] == "REGION") {
                region = v;
            }
        }
        ASSERT_FALSE(all["scenarios"].empty());
        for (std::size_t s = 0; s < all["scenarios"].size(); ++s) {
            const json& segments = all["scenarios"][s]["segments"];
            // One segment for each defined value of REGION.
            ASSERT_EQ(segments.size(), region["values"].size());
            for (const json& segment : segments) {
                const std::string code = std::to_string(segment["code"].get<int>());
                SCOPED_TRACE(code);
                const json one = RunJson(
                    {"simulate", Project(), "--report", report, "--filter", "REGION=" + code, "--share-base", base});
                EXPECT_EQ(segment["variable"], "REGION");
                // A segment's record count and weight are those of the filtered run.
                EXPECT_EQ(segment["n"], one["filtered_records"]);
                EXPECT_NEAR(segment["weight"].get<double>(), one["filtered_weight"].get<double>(), 1e-9);
                const json& offers = one["scenarios"][s]["offers"];
                ASSERT_EQ(segment["shares"].size(), offers.size());
                for (std::size_t k = 0; k < offers.size(); ++k) {
                    // An inactive offer has no share in either run; its segment share must be
                    // null.
                    if (!offers[k]["active"].get<bool>()) {
                        EXPECT_TRUE(segment["shares"][k].is_null());
                        continue;
                    }
                    EXPECT_NEAR(segment["shares"][k].get<double>(), offers[k]["share"].get<double>(), 1e-12);
                }
                // Without --ci, segments carry no ranges.
                EXPECT_FALSE(segment.contains("low"));
            }
        }
    }
}

// The percentile at p of AValues, interpolated between order statistics.
double Quantile(std::vector<double> AValues, double AP) {
    // Linear interpolation at h = p·(n−1) after sorting; AValues needs at least one value. With 64
    // values and p = 0.05, h = 3.15, giving v[3] + 0.15·(v[4] − v[3]).
    std::sort(AValues.begin(), AValues.end());
    const double h = AP * static_cast<double>(AValues.size() - 1);
    const auto i = static_cast<std::size_t>(h);
    // Clamped so that p = 1 uses the last value as both neighbours.
    const std::size_t j = std::min(i + 1, AValues.size() - 1);
    return AValues[i] + (h - static_cast<double>(i)) * (AValues[j] - AValues[i]);
}

// The tool's ranges at level 0.9 must equal the 5 % and 95 % quantiles of shares recomputed here,
// replicate by replicate, from the same seed.
TEST_F(CliRanges, RangesAreTheBootstrapOfTheChoices) {
    constexpr int kReplicates = 64;
    constexpr std::uint64_t kSeed = 2024;
    // Three threads here, compared further down with one thread.
    const json out = RunJson({"simulate", Project(), "--ci", "0.9", "--replicates", std::to_string(kReplicates),
                              "--seed", std::to_string(kSeed), "--by", "REGION", "--threads", "3"});
    // The literal bootstrap: the current market's choices, each record's weight shared equally by its tied
    // first choices, replicate b re-weighting record r by its count.
    const auto project = kj::TKJProject::LoadProject(Project());
    const kj::TKJConjScenario& market = *project->FMarket;
    const kj::TKJSampleView sample = kj::TKJSampleView::Of(*project->FVars);
    // The market is simulated once; first choices stay fixed across replicates, and only the
    // record weights change.
    const kj::TKJSimResult result = kj::Simulate(project->SimInput(market, {}));
    const int offers = market.Count();
    // REGION is expected to be the first categorical variable; the ASSERT stops the test if it is
    // not.
    const kj::TKJVarCAT& region = *project->FVars->AtCAT(0);
    ASSERT_EQ(region.FID, "REGION");
    const int values = region.FValCount;
    // [cell][offer][replicate], cell 0 the total and 1 + v the value v.
    std::vector<std::vector<std::vector<double>>> shares(
        static_cast<std::size_t>(values + 1),
        std::vector<std::vector<double>>(static_cast<std::size_t>(offers), std::vector<double>(kReplicates)));
    // base holds each cell's resampled total weight, and sums holds each cell's weight per offer.
    for (int b = 0; b < kReplicates; ++b) {
        std::vector<double> base(static_cast<std::size_t>(values + 1), 0.0);
        std::vector<std::vector<double>> sums(static_cast<std::size_t>(values + 1),
                                              std::vector<double>(static_cast<std::size_t>(offers), 0.0));
        for (int r = 0; r < sample.RecCount(); ++r) {
            // Records the sample filter excludes take no part in any replicate.
            if (!sample.Passes(r)) {
                continue;
            }
            // Counts come in groups of kBootGroup replicates; replicate b is entry b mod
            // kBootGroup of group b div kBootGroup, drawn from the seed and the record alone, so
            // the split across threads cannot change them.
            std::uint8_t counts[kj::kBootGroup];
            kj::BootCounts(kSeed, r, b / kj::kBootGroup, counts);
            // A count of 0 drops the record from this replicate, and a count of 2 doubles its
            // weight.
            const double cw = counts[b % kj::kBootGroup] * sample.Weight(r);
            // A record's weight is split equally over its tied first choices: two tied offers with
            // cw 1.5 get 0.75 each.
            const int tied = result.FUtilMaxArr[static_cast<std::size_t>(r)].FMax1Cnt;
            const int v = region.GetRecValIdx(r);
            // Each record counts toward cell 0, the total, and toward cell v+1, its REGION value.
            for (const int cell : {0, v + 1}) {
                // A value cell is skipped when v is negative. When v is −1, both list entries are
                // cell 0 and both are skipped, so such a record adds nothing even to the total.
                if (cell < 0 || (cell == 0 && v + 1 == 0) || (cell > 0 && v < 0)) {
                    continue;
                }
                base[static_cast<std::size_t>(cell)] += cw;
                for (int k = 0; k < offers; ++k) {
                    // A result of 1 marks offer k as one of the record's first choices.
                    if (result.UtilIsMax(r, k) == 1) {
                        sums[static_cast<std::size_t>(cell)][static_cast<std::size_t>(k)] += cw / tied;
                    }
                }
            }
        }
        for (std::size_t cell = 0; cell < shares.size(); ++cell) {
            for (std::size_t k = 0; k < static_cast<std::size_t>(offers); ++k) {
                // A cell's share for a replicate is its offers' weight over its total weight.
                shares[cell][k][static_cast<std::size_t>(b)] = sums[cell][k] / base[cell];
            }
        }
    }
    const json& scen = out["scenarios"][0];
    // The effective sample size is Kish's n, computed from the same filter and weights.
    EXPECT_NEAR(out["effective_n"].get<double>(), kj::KishN(sample.RecCount(), sample.Filter(), sample.Weights()),
                1e-9);
    for (int k = 0; k < offers; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const json& offer = scen["offers"][kk];
        // Inactive offers get no range.
        if (!market.Offer(k)->FActive) {
            EXPECT_TRUE(offer["low"].is_null());
            continue;
        }
        // At level 0.9, the bounds are the 0.05 and 0.95 quantiles of the replicate shares.
        EXPECT_NEAR(offer["low"].get<double>(), Quantile(shares[0][kk], 0.05), 1e-12) << k;
        EXPECT_NEAR(offer["high"].get<double>(), Quantile(shares[0][kk], 0.95), 1e-12) << k;
        // Strict inequalities: on the demo, each active offer's range must have width on both
        // sides of its share.
        EXPECT_LT(offer["low"].get<double>(), offer["share"].get<double>());
        EXPECT_GT(offer["high"].get<double>(), offer["share"].get<double>());
        for (std::size_t v = 0; v < static_cast<std::size_t>(values); ++v) {
            const json& segment = scen["segments"][v];
            EXPECT_NEAR(segment["low"][kk].get<double>(), Quantile(shares[v + 1][kk], 0.05), 1e-12) << k;
            EXPECT_NEAR(segment["high"][kk].get<double>(), Quantile(shares[v + 1][kk], 0.95), 1e-12) << k;
        }
    }
    // One thread gives the same ranges, bit for bit (the simulation's own sums may round differently).
    const json single = RunJson({"simulate", Project(), "--ci", "0.9", "--replicates", std::to_string(kReplicates),
                                 "--seed", std::to_string(kSeed), "--by", "REGION", "--threads", "1"});
    // Bit-for-bit equality of the json values, not a tolerance.
    for (std::size_t k = 0; k < static_cast<std::size_t>(offers); ++k) {
        EXPECT_EQ(single["scenarios"][0]["offers"][k]["low"], scen["offers"][k]["low"]);
        EXPECT_EQ(single["scenarios"][0]["offers"][k]["high"], scen["offers"][k]["high"]);
    }
    for (std::size_t v = 0; v < static_cast<std::size_t>(values); ++v) {
        EXPECT_EQ(single["scenarios"][0]["segments"][v]["low"], scen["segments"][v]["low"]);
        EXPECT_EQ(single["scenarios"][0]["segments"][v]["high"], scen["segments"][v]["high"]);
    }
}

// The flexibility curves' ranges hold the curves, level by level; an inactive offer has none.
TEST_F(CliRanges, FlexRangesHoldTheCurves) {
    // At level 0.95 with 200 replicates, each active level's range must hold its curve point.
    const json out = RunJson({"simulate", Project(), "--report", Dir()->File("demo.zwp"), "--flex", "PRICE", "--ci",
                              "0.95", "--replicates", "200"});
    ASSERT_FALSE(out["scenarios"].empty());
    int checked = 0;
    for (const json& scen : out["scenarios"]) {
        // One range row for each curve row.
        ASSERT_EQ(scen["flex_low"].size(), scen["flex"].size());
        for (std::size_t k = 0; k < scen["flex"].size(); ++k) {
            const bool active = scen["offers"][k]["active"].get<bool>();
            for (std::size_t l = 0; l < scen["flex"][k].size(); ++l) {
                // An inactive offer's ranges are null at every level.
                if (!active) {
                    EXPECT_TRUE(scen["flex_low"][k][l].is_null());
                    continue;
                }
                const double share = scen["flex"][k][l].get<double>();
                EXPECT_LE(scen["flex_low"][k][l].get<double>(), share + 1e-15);
                EXPECT_GE(scen["flex_high"][k][l].get<double>(), share - 1e-15);
                // On the demo, every range is narrower than 0.15.
                EXPECT_LT(scen["flex_high"][k][l].get<double>() - scen["flex_low"][k][l].get<double>(), 0.15);
                ++checked;
            }
        }
    }
    // More than ten level points must actually be checked, so mostly inactive output cannot pass.
    EXPECT_GT(checked, 10);
    // Without --ci the output keeps its keys.
    EXPECT_FALSE(RunJson({"simulate", Project(), "--flex", "PRICE"})["scenarios"][0].contains("flex_low"));
}

// Each bad value is run in English and in Polish; the run must fail, print nothing on standard
// output, and quote the option in the chosen language.
TEST_F(CliRanges, BadValuesAreRefusedNamingTheOption) {
    struct Case {
        std::vector<std::string> FArgs;
        const char* FEnglish;
        const char* FPolish;
    };
    // The --ci level must lie strictly between 0 and 1, and 95% is not a number. Replicates start
    // at 10 and 1e3 is not accepted as a whole number. A seed of 18446744073709551616 is one past
    // the largest 64-bit value, which the sensitivity tests accept.
    const Case cases[] = {
        {{"--ci", "1"}, "--ci 1: the level must be a number above 0 and below 1", "poziom musi być"},
        {{"--ci", "0"}, "--ci 0: the level must be", "poziom musi być"},
        {{"--ci", "95%"}, "--ci 95%: the level must be", "poziom musi być"},
        {{"--ci", "0.9", "--replicates", "9"}, "--replicates 9: expected a whole number from 10", "oczekiwano liczby"},
        {{"--ci", "0.9", "--replicates", "1e3"}, "--replicates 1e3: expected a whole", "oczekiwano liczby"},
        {{"--replicates", "100"}, "--replicates 100: belongs to the ranges (--ci)", "dotyczy przedziałów"},
        {{"--seed", "-1"}, "--seed -1: expected a whole number", "oczekiwano liczby całkowitej"},
        {{"--seed", "18446744073709551616"}, "--seed 18446744073709551616: expected", "oczekiwano liczby"},
        {{"--by", "NOPE"}, "--by NOPE: unknown variable", "nieznana zmienna"},
    };
    for (const Case& c : cases) {
        for (const char* lang : {"en", "pl"}) {
            std::vector<std::string> args{"simulate", Project(), "--lang", lang};
            args.insert(args.end(), c.FArgs.begin(), c.FArgs.end());
            const clitest::TRun run = RunTool(args);
            EXPECT_NE(run.FCode, 0) << c.FEnglish;
            EXPECT_EQ(run.FOut, "") << c.FEnglish;
            EXPECT_NE(run.FErr.find(std::string(lang) == "en" ? c.FEnglish : c.FPolish), std::string::npos) << run.FErr;
        }
    }
}

} // namespace
