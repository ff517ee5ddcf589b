/*
 * Works out share-of-preference results record by record, asking every offer for its utilities.
 * For each record the walk visits, the active offers' utilities are scaled and turned into shares
 * with std::exp through LogitSharesInPlace. The shares are then added to the sums and the source
 * of business, and written to the share rows when the input keeps them. The flexibility sweep
 * hands the same exponential to LogitFlexPass.
 */
#include <cmath>

#include "model/engine/KJSimLiteralWalk.h"
#include "model/engine/KJSimRun.h"
#include "model/engine/rules/KJRuleLogit.h"

// Share of preference, the literal twin of KJRuleLogit.cpp: every offer asked for its utility of every
// record, the shares taken with std::exp, record after record.
namespace kj::sim {

namespace {

// Matches the exponential signature that LogitSharesInPlace and LogitFlexPass take.
void StdExp(double* AValues, int AN) {
    for (int i = 0; i < AN; ++i) {
        AValues[i] = std::exp(AValues[i]);
    }
}

} // namespace

TKJSimResult LogitLiteralSimulate(const TKJSimInput& AInput, TKJSimResult AReuse) {
    TKJShareRun run(AInput, AReuse);
    TKJSimResult& result = run.FResult;
    ResetChoices(result, run.FScenario.Count(), run.FRecCount, false);
    const int k = run.ActiveCount();
    // With no active offer nothing is walked, yet Finish still runs on the reset result.
    if (k > 0) {
        if (AInput.FShareRows) {
            // Zeros stay in the columns of inactive offers and in the rows of records the walk
            // skips.
            result.FShareArr.assign(run.FRecCount * static_cast<std::size_t>(result.FUtilIsMaxStride), 0.0);
        }
        const double scale = AInput.FRule.FScale;
        TKJLogitSums sums(run, false);
        TKJSOBAdder sob(run);
        std::vector<double> shares(static_cast<std::size_t>(k));
        std::vector<std::uint8_t> first(static_cast<std::size_t>(k));
        const auto stride = static_cast<std::size_t>(result.FUtilIsMaxStride);
        LiteralWalkRecords(
            run.FSample, run.FActive, run.FActiveIdx, run.FEpsilon, result.FUtilMaxArr, result.FUtilIsMaxArr.data(),
            result.FUtilIsMaxStride, [&](int AR, const double* AU, int, const std::uint8_t* AFlags) {
                for (int j = 0; j < k; ++j) {
                    const auto jj = static_cast<std::size_t>(j);
                    // With scale 2 and utilities 1 and 0, x is 2 and 0, giving shares of about
                    // 0.881 and 0.119.
                    shares[jj] = scale * AU[j];
                    // AFlags is indexed by offer number, so FActiveIdx maps it into active order.
                    first[jj] = AFlags[run.FActiveIdx[jj]];
                }
                LogitSharesInPlace(shares.data(), k, StdExp);
                AddLogitRecord(run, sums, sob, AR, run.FSample.Weight(AR), AU, shares.data(), first.data());
                for (int j = 0; j < k && AInput.FShareRows; ++j) {
                    const auto jj = static_cast<std::size_t>(j);
                    result.FShareArr[static_cast<std::size_t>(AR) * stride +
                                     static_cast<std::size_t>(run.FActiveIdx[jj])] = shares[jj];
                }
            });
        // MoveTo expects the run's sums to be still zero, so it is called once, after the walk.
        sums.MoveTo(run);
    }
    run.Finish();
    return AReuse;
}

TKJSimResult LogitLiteralSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse) {
    TKJFlexRun run(AInput, AAttrIdx, AReuse);
    if (!run.Valid()) {
        return AReuse;
    }
    LogitFlexPass(run, StdExp);
    run.Finish();
    return AReuse;
}

} // namespace kj::sim
