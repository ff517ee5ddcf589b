/*
 * Applies the first-choice rule record by record. The share pass resets the choice rows, then
 * LiteralWalkRecords hands it each record's utilities per active offer, its count of first choices
 * and its flags per scenario offer, and the pass adds the weight, means, bases, preference and
 * source of business into the run's arrays. The flex pass first rebuilds the unchanged scenario's
 * choices, then for every active offer, level and passing record it recomputes the offer's total
 * utility with the swept attribute at that level and adds FirstChoiceFlexGain. Both simulate
 * functions build a run, call the pass and only then call Finish.
 */
#include <algorithm>

#include "model/data/KJConj.h"
#include "model/engine/KJSimLiteralWalk.h"
#include "model/engine/KJSimRun.h"
#include "model/engine/rules/KJRuleFirstChoice.h"

// First choice, the literal twin of KJRuleFirstChoice.cpp: every record's first choices take its weight
// divided by their number, record after record, exactly as the rule is stated.
namespace kj::sim {

TKJSimResult FirstChoiceLiteralSimulate(const TKJSimInput& AInput, TKJSimResult AReuse) {
    TKJShareRun run(AInput, AReuse);
    FirstChoiceLiteralSharePass(run);
    run.Finish();
    return AReuse;
}

TKJSimResult FirstChoiceLiteralSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse) {
    TKJFlexRun run(AInput, AAttrIdx, AReuse);
    // An invalid run returns AReuse straight away, with no pass and no Finish.
    if (!run.Valid()) {
        return AReuse;
    }
    FirstChoiceLiteralFlexPass(run);
    run.Finish();
    return AReuse;
}

void FirstChoiceLiteralSharePass(TKJShareRun& ARun) {
    TKJSimResult& result = ARun.FResult;
    // The reset comes before the early return, so a run with no active offer still goes to Finish
    // with freshly reset choice rows.
    ResetChoices(result, ARun.FScenario.Count(), ARun.FRecCount, false);
    const int k = ARun.ActiveCount();
    if (k == 0) {
        return;
    }
    const TKJSampleView& sample = ARun.FSample;
    const std::vector<int>& activeIdx = ARun.FActiveIdx;
    TKJSOBAdder sob(ARun);
    LiteralWalkRecords(sample, ARun.FActive, activeIdx, ARun.FEpsilon, result.FUtilMaxArr, result.FUtilIsMaxArr.data(),
                       result.FUtilIsMaxStride, [&](int AR, const double* AU, int AC, const std::uint8_t* AFlags) {
                           const auto rr = static_cast<std::size_t>(AR);
                           const double w = sample.Weight(AR);
                           // FBase1 takes every walked record's weight, whether or not the record
                           // has a first choice.
                           ARun.FBase1 += w;
                           sob.NextRecord();
                           for (int j = 0; j < k; ++j) {
                               const auto jj = static_cast<std::size_t>(j);
                               const auto oi = static_cast<std::size_t>(activeIdx[jj]);
                               const double U = AU[j];
                               // FMean1 sums the raw, unweighted utility over all records; FMean2
                               // and FMean3 split the same sum by whether the offer is one of the
                               // record's first choices.
                               ARun.FMean1[jj] += U;
                               // AFlags is indexed by the scenario offer index oi, not by the
                               // active index j.
                               if (AFlags[oi] != 1) {
                                   ARun.FMean3[jj] += U;
                                   ARun.FBase3[jj] += w;
                                   continue;
                               }
                               // An unscaled offer takes an equal part of the weight: with w = 2
                               // and AC = 2 tied first choices, each gets 1.
                               if (!ARun.FScaled[jj]) {
                                   ARun.FPref[jj] += w / AC;
                               } else {
                                   // A scaled offer's part is multiplied by its reach: w = 2, AC =
                                   // 1, q = 0.6 adds 1.2. With market flags set, ReturnRemainder
                                   // gets the part w / AC and q, and its predicate maps an active
                                   // index AM through activeIdx to test the record's flags.
                                   const double q = ARun.Reach(j);
                                   ARun.FPref[jj] += w / AC * q;
                                   if (q < 1 && ARun.FMarketFlags) {
                                       ARun.ReturnRemainder(
                                           rr, w / AC, q,
                                           [&](int AM) { return AFlags[activeIdx[static_cast<std::size_t>(AM)]] == 1; },
                                           ARun.FPref.data());
                                   }
                               }
                               ARun.FMean2[jj] += U;
                               ARun.FBase2[jj] += w;
                               // The source of business gets the full weight w for each first
                               // choice, not w / AC.
                               sob.Add(AR, w, oi);
                           }
                       });
}

void FirstChoiceLiteralFlexPass(TKJFlexRun& ARun) {
    const TKJConjScenario& scenario = ARun.FScenario;
    TKJSimResult& result = ARun.FResult;
    // This has to run first, because gain reads FUtilMaxArr and FUtilIsMaxArr of the unchanged
    // scenario.
    LiteralChoicesKeepingFlexRows(ARun.FInput, result);
    const TKJSampleView& sample = ARun.FSample;
    const TKJConjAttr& attr = *ARun.FAttr;
    const double eps = ARun.FInput.FRule.FCalcEpsilon;
    const int attrs = scenario.Conj().Count();
    // What level l of the attribute gives offer j for record r, against the unchanged scenario.
    auto gain = [&](double AU, int AR, int AOi, double AW, double& AAcc) {
        const auto rr = static_cast<std::size_t>(AR);
        const TKJUtilMax& mx = result.FUtilMaxArr[rr];
        // The flag is read from record r's row, of FUtilIsMaxStride entries, at the column of
        // scenario offer AOi.
        const std::uint8_t flag =
            result
                .FUtilIsMaxArr[rr * static_cast<std::size_t>(result.FUtilIsMaxStride) + static_cast<std::size_t>(AOi)];
        AAcc += FirstChoiceFlexGain(AU, mx, flag, AW, eps);
    };
    for (std::size_t j = 0; j < ARun.FActive.size(); ++j) {
        const TKJConjOffer& offer = *ARun.FActive[j];
        const int oi = ARun.FActiveIdx[j];
        for (std::size_t l = 0; l < ARun.FLevels; ++l) {
            // acc is a reference into the run's gain for offer j and level l, so it accumulates
            // over all the records.
            double& acc = ARun.Gain(j, l);
            for (int r = 0; r < ARun.FRecCount; ++r) {
                if (!sample.Passes(r)) {
                    continue;
                }
                double U = 0;
                for (int b = 0; b < attrs; ++b) {
                    // At the swept attribute, level l's utility for record r replaces the offer's
                    // own. Any value not above kKJMissingValue is left out of U.
                    const double t =
                        b == ARun.FAttrIdx ? attr.GetUtil(static_cast<int>(l), r) : offer.GetRecAttrUtil(r, b);
                    if (t > kKJMissingValue) {
                        U += t;
                    }
                }
                gain(U, r, oi, sample.Weight(r), acc);
            }
        }
    }
}

} // namespace kj::sim
