/*
 * Computes each record's choices by asking every active offer for every attribute's utility and
 * comparing the totals one record at a time. WalkRecords sums the totals, FirstAndSecond keeps
 * running first and second maxima, writes the flags and returns the first-choice count, and a
 * visitor then adds the record's weight to the run's sums. The public entry points take the
 * scenario's reusable result by value, fill it, and hand it back through the scenario's Apply
 * methods. LiteralFlexPass first recomputes the unchanged scenario's choices, then sums, per offer
 * and level, what substituting that level would gain in each record.
 */
#include "model/KJSimLiteral.h"

#include <algorithm>

#include "model/KJConj.h"
#include "model/KJSimRun.h"
#include "model/KJVars.h"

namespace kj::sim {

namespace {

// First and second maxima of one record's utilities, and the flags of the active offers. Returns the
// number of first choices as the share rule counts them: its running maximum moves exactly as FMax1
// does, but its count starts at 1 instead of 0, which shows only while no utility has been greater
// than the start value.
int FirstAndSecond(const double* AUtil, std::ptrdiff_t AStride, int AActive, double AEpsilon, TKJUtilMax& AMax,
                   std::uint8_t* AFlags, const std::vector<int>& AActiveIdx) {
    // Both passes start from a default TKJUtilMax, so nothing from an earlier record carries over.
    // Example with a tolerance below 2 and start maxima under 3: utilities 3, 5, 5 give FMax1 5
    // (count 2) and FMax2 3 (count 1), and the return value is 2.
    AMax = TKJUtilMax{};
    bool moved = false;
    for (int j = 0; j < AActive; ++j) {
        const double u = AUtil[j * AStride];
        const int c1 = CompareUtil(u, AMax.FMax1, AEpsilon);
        // A new first maximum pushes the old one, with its count, down to second place, so the
        // second maximum never holds a value that was only ever overtaken.
        if (c1 > 0) {
            moved = true;
            AMax.FMax2 = AMax.FMax1;
            AMax.FMax2Cnt = AMax.FMax1Cnt;
            AMax.FMax1 = u;
            AMax.FMax1Cnt = 1;
        } else if (c1 == 0) {
            ++AMax.FMax1Cnt;
        } else {
            const int c2 = CompareUtil(u, AMax.FMax2, AEpsilon);
            if (c2 > 0) {
                AMax.FMax2 = u;
                AMax.FMax2Cnt = 1;
            } else if (c2 == 0) {
                ++AMax.FMax2Cnt;
            }
        }
    }
    // The flags need the final maxima, so they take a second loop rather than being set while the
    // maxima still move.
    for (int j = 0; j < AActive; ++j) {
        const double u = AUtil[j * AStride];
        std::uint8_t flag = 0;
        if (CompareUtil(u, AMax.FMax1, AEpsilon) == 0) {
            flag = 1;
        } else if (CompareUtil(u, AMax.FMax2, AEpsilon) == 0) {
            flag = 2;
        }
        // The flag row is indexed by the offer's position in the scenario, so only active offers'
        // slots are written here.
        AFlags[AActiveIdx[static_cast<std::size_t>(j)]] = flag;
    }
    return moved ? AMax.FMax1Cnt : AMax.FMax1Cnt + 1;
}

// Runs AVisit(r, U, c, flags) for every record that passes the filter, after its first and second
// choices have been stored in AUtilMax / its flag row: every utility asked of its offer (U[j] is
// active offer j's total; c the number of first choices as the share rule counts them).
template <typename Visit>
void WalkRecords(const TKJSampleView& ASample, const std::vector<const TKJConjOffer*>& AActive,
                 const std::vector<int>& AActiveIdx, double AEpsilon, std::vector<TKJUtilMax>& AUtilMax,
                 std::uint8_t* AFlagRows, int AStride, Visit&& AVisit) {
    const int k = static_cast<int>(AActive.size());
    // A negative record count is treated as zero records.
    const int recCount = std::max(ASample.RecCount(), 0);
    const int attrs = AActive.empty() ? 0 : AActive.front()->Conj().Count();
    std::vector<double> utils(static_cast<std::size_t>(std::max(k, 1)));
    for (int r = 0; r < recCount; ++r) {
        if (!ASample.Passes(r)) {
            continue;
        }
        // Terms are added in attribute order starting from +0.0, and missing terms are skipped,
        // which is the order the block kernels reproduce.
        for (int j = 0; j < k; ++j) {
            double u = 0;
            for (int a = 0; a < attrs; ++a) {
                const double t = AActive[static_cast<std::size_t>(j)]->GetRecAttrUtil(r, a);
                if (t > KJMissingValue) {
                    u += t;
                }
            }
            utils[static_cast<std::size_t>(j)] = u;
        }
        // Each record owns a row of AStride flag bytes in the result, which FirstAndSecond fills.
        std::uint8_t* row = AFlagRows + static_cast<std::size_t>(r) * static_cast<std::size_t>(AStride);
        const int c =
            FirstAndSecond(utils.data(), 1, k, AEpsilon, AUtilMax[static_cast<std::size_t>(r)], row, AActiveIdx);
        // The visitor sees the totals in active-offer order, while the flags are indexed by
        // scenario offer index.
        AVisit(r, static_cast<const double*>(utils.data()), c, static_cast<const std::uint8_t*>(row));
    }
}

// The choices of every filtered record into AResult.
void LiteralChoices(const TKJSimInput& AInput, TKJSimResult& AResult) {
    const TKJConjScenario& scenario = *AInput.FScenario;
    // The record count is clamped at zero before it sizes the per-record arrays.
    const auto recCount = static_cast<std::size_t>(std::max(AInput.FSample.RecCount(), 0));
    AResult.FOffers.assign(static_cast<std::size_t>(scenario.Count()), TKJOfferResult{});
    std::vector<int> activeIdx;
    const auto active = ActiveOffers(scenario, activeIdx);
    ResetChoices(AResult, scenario.Count(), recCount, false);
    // With no active offers the result keeps its reset choices and the per-record arrays stay as
    // ResetChoices left them.
    if (active.empty()) {
        return;
    }
    // The empty visitor means only the maxima and flags are stored; no shares or means are summed.
    WalkRecords(AInput.FSample, active, activeIdx, AInput.FRule.FCalcEpsilon, AResult.FUtilMaxArr,
                AResult.FUtilIsMaxArr.data(), AResult.FUtilIsMaxStride,
                [](int, const double*, int, const std::uint8_t*) {});
}

} // namespace

TKJSimResult LiteralSimulateChoices(const TKJSimInput& AInput, TKJSimResult AReuse) {
    // The result is filled in place, so the scenario's released buffers are reused and returned.
    LiteralChoices(AInput, AReuse);
    return AReuse;
}

TKJSimResult LiteralSimulate(const TKJSimInput& AInput, TKJSimResult AReuse) {
    TKJShareRun run(AInput, AReuse);
    LiteralSharePass(run);
    run.Finish();
    return AReuse;
}

TKJSimResult LiteralSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse) {
    TKJFlexRun run(AInput, AAttrIdx, AReuse);
    // An invalid run hands back AReuse untouched.
    if (!run.Valid()) {
        return AReuse;
    }
    LiteralFlexPass(run);
    run.Finish();
    return AReuse;
}

void LiteralCalcPrefAndUtilFlex(TKJConjScenario& AScenario, const TKJSimContext& AContext) {
    const TKJSimInput input = AScenario.SimInput(AContext);
    AScenario.ApplyChoices(LiteralSimulateChoices(input, AScenario.ReleaseChoices()));
}

void LiteralCalcPrefAndUtil(TKJConjScenario& AScenario, const TKJSimContext& AContext) {
    const TKJSimInput input = AScenario.SimInput(AContext);
    AScenario.ApplyResult(LiteralSimulate(input, AScenario.ReleaseResult()));
}

void LiteralCalcPrefFlex(TKJConjScenario& AScenario, int AAttrIdx, const TKJSimContext& AContext) {
    const TKJSimInput input = AScenario.SimInput(AContext);
    AScenario.ApplyFlexResult(LiteralSimulateFlex(input, AAttrIdx, AScenario.ReleaseChoices()));
}

void LiteralSharePass(TKJShareRun& ARun) {
    TKJSimResult& result = ARun.FResult;
    // The per-record maxima and flags are reset before the walk overwrites those of filtered
    // records.
    ResetChoices(result, ARun.FScenario.Count(), ARun.FRecCount, false);
    const int k = ARun.ActiveCount();
    if (k == 0) {
        return;
    }
    const TKJSampleView& sample = ARun.FSample;
    const std::vector<int>& activeIdx = ARun.FActiveIdx;
    TKJSOBAdder sob(ARun);
    WalkRecords(sample, ARun.FActive, activeIdx, ARun.FEpsilon, result.FUtilMaxArr, result.FUtilIsMaxArr.data(),
                result.FUtilIsMaxStride, [&](int r, const double* u, int c, const std::uint8_t* flags) {
                    const auto rr = static_cast<std::size_t>(r);
                    // FBase1 gains each filtered record's weight once, whatever the choices.
                    const double w = sample.Weight(r);
                    ARun.FBase1 += w;
                    sob.NextRecord();
                    // Mean sums use the unweighted total U, while bases and shares use the weight.
                    for (int j = 0; j < k; ++j) {
                        const auto jj = static_cast<std::size_t>(j);
                        const auto oi = static_cast<std::size_t>(activeIdx[jj]);
                        const double U = u[j];
                        ARun.FMean1[jj] += U;
                        // An offer that is not a first choice (flag 0 or 2) only feeds the third
                        // mean and base.
                        if (flags[oi] != 1) {
                            ARun.FMean3[jj] += U;
                            ARun.FBase3[jj] += w;
                            continue;
                        }
                        if (!ARun.FScaled[jj]) {
                            // A first choice gets an equal part of the weight: with w 2 and c 2
                            // each tied first choice gains 1. Because c comes from FirstAndSecond,
                            // it is one higher while the maximum never rose above its start value.
                            ARun.FPref[jj] += w / c;
                        } else {
                            const double q = ARun.Reach(j);
                            ARun.FPref[jj] += w / c * q;
                            // With reach below 1 and market flags set, ReturnRemainder is given
                            // the record, the share, the reach and a test for which active offers
                            // are first choices here.
                            if (q < 1 && ARun.FMarketFlags) {
                                ARun.ReturnRemainder(
                                    rr, w / c, q,
                                    [&](int m) { return flags[activeIdx[static_cast<std::size_t>(m)]] == 1; },
                                    ARun.FPref.data());
                            }
                        }
                        ARun.FMean2[jj] += U;
                        ARun.FBase2[jj] += w;
                        // The source-of-business adder receives each first choice after NextRecord
                        // has opened the record.
                        sob.Add(r, w, oi);
                    }
                });
}

void LiteralFlexPass(TKJFlexRun& ARun) {
    const TKJConjScenario& scenario = ARun.FScenario;
    TKJSimResult& result = ARun.FResult;
    // The choices of the unchanged scenario, keeping the flexibility rows the run prepared.
    std::vector<std::vector<double>> prefArr = std::move(result.FPrefArr);
    LiteralChoices(ARun.FInput, result);
    result.FPrefArr = std::move(prefArr);
    const TKJSampleView& sample = ARun.FSample;
    const TKJConjAttr& attr = *ARun.FAttr;
    const double eps = ARun.FInput.FRule.FCalcEpsilon;
    const int attrs = scenario.Conj().Count();
    // What level l of the attribute gives offer j for record r, against the unchanged scenario.
    auto gain = [&](double U, int r, int oi, double w, double& acc) {
        const auto rr = static_cast<std::size_t>(r);
        const TKJUtilMax& mx = result.FUtilMaxArr[rr];
        const std::uint8_t flag =
            result.FUtilIsMaxArr[rr * static_cast<std::size_t>(result.FUtilIsMaxStride) + static_cast<std::size_t>(oi)];
        const int c1 = CompareUtil(U, mx.FMax1, eps);
        if (c1 > 0) {
            acc += w;
        } else if (c1 == 0) {
            acc += flag == 1 ? w / mx.FMax1Cnt : w / (mx.FMax1Cnt + 1);
        } else if (flag == 1 && mx.FMax1Cnt == 1 && mx.FMax2Cnt > 0) {
            const int c2 = CompareUtil(U, mx.FMax2, eps);
            if (c2 > 0) {
                acc += w;
            } else if (c2 == 0) {
                acc += w / (mx.FMax2Cnt + 1);
            }
        }
    };
    // Gains accumulate per offer and level in record order, into the slot returned by ARun.Gain.
    for (std::size_t j = 0; j < ARun.FActive.size(); ++j) {
        const TKJConjOffer& offer = *ARun.FActive[j];
        const int oi = ARun.FActiveIdx[j];
        for (std::size_t l = 0; l < ARun.FLevels; ++l) {
            double& acc = ARun.Gain(j, l);
            for (int r = 0; r < ARun.FRecCount; ++r) {
                if (!sample.Passes(r)) {
                    continue;
                }
                double U = 0;
                for (int b = 0; b < attrs; ++b) {
                    const double t =
                        b == ARun.FAttrIdx ? attr.GetUtil(static_cast<int>(l), r) : offer.GetRecAttrUtil(r, b);
                    if (t > KJMissingValue) {
                        U += t;
                    }
                }
                gain(U, r, oi, sample.Weight(r), acc);
            }
        }
    }
}

} // namespace kj::sim
