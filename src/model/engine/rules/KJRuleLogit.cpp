/*
 * Applies the share-of-preference (logit) rule. A full simulation goes through SimulateShareRows,
 * which also receives LogitLiteralSimulate, and a per-block object that turns the choice pass's
 * block utilities into logit shares using the kernel set chosen for the processor's Highway
 * target. TKJLogitSums holds per-offer sums padded to LogitPadded; AddLogitRecord adds one record
 * to them, Add merges the parts, and MoveTo copies the result into the run. TKJSOBRows gathers the
 * source of business per slot and offer, a block at a time. The flexibility sweep runs record by
 * record, recomputing the shares with one offer's utility changed for each level.
 */
#include "model/engine/rules/KJRuleLogit.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "model/data/KJConj.h"
#include "model/engine/KJSimLiteralWalk.h"
#include "model/engine/KJSimPassCode.h"
#include "model/engine/KJSimRun.h"
#include "model/engine/KJSimWalk.h"

// Share of preference, the fast engine: the utilities of a block of records come from the first-choice
// engine's pass (which also decides the first choices the remainders and the choice rows need), the
// exponentials from SLEEF (KJLogitRecordHwy.cpp). The literal twin is KJRuleLogitLiteral.cpp.
namespace kj::sim {

namespace {

// The record code of every Highway target this processor runs, looked up once.
const TKJLogitKernels* KernelsOf(std::int64_t ATarget) {
    // The table is a function-local static, so it is built once on the first call, with one entry
    // per target of SimPassTargets, in that order.
    static const std::vector<std::pair<std::int64_t, const TKJLogitKernels*>> kernels = [] {
        std::vector<std::pair<std::int64_t, const TKJLogitKernels*>> all;
        for (const std::int64_t target : SimPassTargets()) {
            all.emplace_back(target, LogitKernelsOfTarget(target));
        }
        return all;
    }();
    // The first entry that matches and has non-null code wins.
    for (const auto& [target, code] : kernels) {
        if (target == ATarget && code != nullptr) {
            return code;
        }
    }
    // The fallback, which runs everywhere.
    return kernels.back().second;
}

} // namespace

void LogitExp(double* AValues, int AN) {
    // The exponentials go through the kernels of the target currently in use.
    LogitKernels().FExp(AValues, AN);
}

const TKJLogitKernels& LogitKernels() {
    return *KernelsOf(SimHwyTarget());
}

TKJLogitSums::TKJLogitSums(const TKJShareRun& ARun, bool AOwnSOB) {
    // Every sum is padded to LogitPadded(k) and zeroed, so the padding lanes add 0 and MoveTo can
    // drop them.
    const auto k = static_cast<std::size_t>(LogitPadded(ARun.ActiveCount()));
    for (std::vector<double>* sums : {&FPref, &FMean1, &FMean2, &FMean3, &FBase2, &FBase3}) {
        sums->assign(k, 0.0);
    }
    // Without AOwnSOB, FSOB stays null.
    if (AOwnSOB) {
        FSOB = std::make_unique<TKJSOBSums>(ARun.FResult);
    }
}

// Add walks the sizes of this object and reads APart at the same indices, so APart must come from
// the same run and have the same padding.
void TKJLogitSums::Add(const TKJLogitSums& APart) {
    for (auto [to, from] :
         {std::pair{&FPref, &APart.FPref}, std::pair{&FMean1, &APart.FMean1}, std::pair{&FMean2, &APart.FMean2},
          std::pair{&FMean3, &APart.FMean3}, std::pair{&FBase2, &APart.FBase2}, std::pair{&FBase3, &APart.FBase3}}) {
        for (std::size_t j = 0; j < to->size(); ++j) {
            (*to)[j] += (*from)[j];
        }
    }
    FBase1 += APart.FBase1;
}

// MoveTo copies only the first ActiveCount entries of each sum, leaving out the padding, and it
// replaces the run's FBase1 rather than adding to it.
void TKJLogitSums::MoveTo(TKJShareRun& ARun) const {
    const auto k = static_cast<std::ptrdiff_t>(ARun.ActiveCount());
    ARun.FBase1 = FBase1;
    for (auto [to, from] :
         {std::pair{&ARun.FPref, &FPref}, std::pair{&ARun.FMean1, &FMean1}, std::pair{&ARun.FMean2, &FMean2},
          std::pair{&ARun.FMean3, &FMean3}, std::pair{&ARun.FBase2, &FBase2}, std::pair{&ARun.FBase3, &FBase3}}) {
        to->assign(from->begin(), from->begin() + k);
    }
}

// The pointers stay valid only while these vectors are not reassigned or resized.
TKJLogitRowSums TKJLogitSums::Row() {
    return {FPref.data(), FMean1.data(), FMean2.data(), FMean3.data(), FBase2.data(), FBase3.data()};
}

void AddLogitRecord(const TKJShareRun& ARun, TKJLogitSums& ASums, TKJSOBAdder& ASOB, int AR, double AW,
                    const double* AU, const double* AS, const std::uint8_t* AFirst) {
    const int k = ARun.ActiveCount();
    ASums.FBase1 += AW;
    ASOB.NextRecord();
    for (int j = 0; j < k; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        const double U = AU[j];
        const double s = AS[j];
        // Worked example: AW = 2 and s = 0.25 give ws = 0.5, so FMean2 grows by 0.5·U and FBase2
        // by 0.5, while FMean3 grows by 1.5·U and FBase3 by 1.5. FMean1 grows by U, unweighted.
        const double ws = AW * s;
        ASums.FMean1[jj] += U;
        ASums.FMean2[jj] += ws * U;
        ASums.FBase2[jj] += ws;
        ASums.FMean3[jj] += (AW - ws) * U;
        ASums.FBase3[jj] += AW - ws;
        if (!ARun.FScaled[jj]) {
            ASums.FPref[jj] += ws;
        } else {
            const double q = ARun.Reach(j);
            ASums.FPref[jj] += ws * q;
            if (q < 1 && ARun.FMarketFlags) {
                // AFirst is read directly at AM, so here it is indexed by active offer.
                ARun.ReturnRemainder(
                    static_cast<std::size_t>(AR), ws, q, [AFirst](int AM) { return AFirst[AM] == 1; },
                    ASums.FPref.data());
            }
        }
        // An offer with a zero share adds nothing to the source of business.
        if (ws != 0) {
            ASOB.Add(AR, ws, static_cast<std::size_t>(ARun.FActiveIdx[jj]));
        }
    }
}

// FCount and FRows are padded to FKp offers per slot, and FRecordRows holds VarCount row pointers
// for each of the kBlock records.
TKJSOBRows::TKJSOBRows(const TKJShareRun& ARun)
    : FRun(ARun), FK(ARun.ActiveCount()), FKp(LogitPadded(ARun.ActiveCount())),
      FSlotCount(ARun.FResult.FSOBArr.empty() ? 0 : ARun.FResult.FSOBArr.front().size()),
      FCount(static_cast<std::size_t>(FKp), 0.0), FRows(FSlotCount * static_cast<std::size_t>(FKp), 0.0),
      FRecordRows(static_cast<std::size_t>(ARun.VarCount()) * kBlock), FAdd(LogitKernels().FAddSOBRows) {}

void TKJSOBRows::AddBlock(std::int64_t AFirst, const int* ARecs, int AN, const double* AWS) {
    const int vars = FRun.VarCount();
    for (int q = 0; q < AN; ++q) {
        const int r = static_cast<int>(AFirst + ARecs[q]);
        double** rows = FRecordRows.data() + static_cast<std::size_t>(q) * static_cast<std::size_t>(vars);
        for (int v = 0; v < vars; ++v) {
            const int t = FRun.RecValIdx(v, r);
            const auto slot = static_cast<std::size_t>(FRun.SlotBase(v) + t);
            // A negative value index or a slot past FSlotCount leaves a null pointer, so that
            // variable gets no row for this record.
            rows[v] = t >= 0 && slot < FSlotCount ? FRows.data() + slot * static_cast<std::size_t>(FKp) : nullptr;
        }
    }
    // The kernel receives the block's weighted shares AWS and the row pointers, grouped as vars
    // per record.
    FAdd(AWS, FKp, AN, FK, FRecordRows.data(), vars);
}

// Per active offer: the base comes from AWeights[j], the record count from FCount converted to
// int32, and each slot from column j of FRows. The slot loop stops at the shorter of the two
// lengths.
void TKJSOBRows::Finish(const double* AWeights, std::vector<double>& ABase, std::vector<std::int32_t>& ABaseN,
                        std::vector<std::vector<double>>& ASlots) const {
    const auto kp = static_cast<std::size_t>(FKp);
    for (std::size_t j = 0; j < static_cast<std::size_t>(FK); ++j) {
        const auto o = static_cast<std::size_t>(FRun.FActiveIdx[j]);
        ABase[o] += AWeights[j];
        ABaseN[o] += static_cast<std::int32_t>(FCount[j]);
        std::vector<double>& slots = ASlots[o];
        for (std::size_t t = 0; t < slots.size() && t < FSlotCount; ++t) {
            slots[t] += FRows[t * kp + j];
        }
    }
}

// A record whose choices hold no first-choice count gets false. Otherwise each entry is the weight
// times the stored share: weight 3 and share 0.2 give 0.6.
bool LogitShareRow(const TKJChoiceRows& AChoices, int ARec, double AWeight, double* ARow) {
    const auto stride = static_cast<std::size_t>(std::max(AChoices.FStride, 0));
    const auto r = static_cast<std::size_t>(ARec);
    if (ARec < 0 || stride == 0 || AChoices.FShares == nullptr || (r + 1) * stride > AChoices.FShareCount ||
        r >= AChoices.FUtilMaxCount || AChoices.FUtilMax[r].FMax1Cnt <= 0) {
        return false;
    }
    const double* shares = AChoices.FShares + r * stride;
    for (std::size_t o = 0; o < stride; ++o) {
        ARow[o] = AWeight * shares[o];
    }
    return true;
}

// AU gets each active offer's total utility, skipping missing values. AUL[j·L + l] gets the same
// sum with the swept attribute at level l; with L = 3, offer 1 at level 2 lands in AUL[5].
void FlexRecordUtilities(const TKJFlexRun& ARun, int AR, double* AU, double* AUL) {
    const int attrs = ARun.FScenario.Conj().Count();
    const TKJConjAttr& attr = *ARun.FAttr;
    const auto L = ARun.FLevels;
    for (std::size_t j = 0; j < ARun.FActive.size(); ++j) {
        const TKJConjOffer& offer = *ARun.FActive[j];
        double u = 0;
        for (int b = 0; b < attrs; ++b) {
            const double t = offer.GetRecAttrUtil(AR, b);
            if (t > kKJMissingValue) {
                u += t;
            }
        }
        AU[j] = u;
        for (std::size_t l = 0; l < L; ++l) {
            double ul = 0;
            for (int b = 0; b < attrs; ++b) {
                const double t =
                    b == ARun.FAttrIdx ? attr.GetUtil(static_cast<int>(l), AR) : offer.GetRecAttrUtil(AR, b);
                if (t > kKJMissingValue) {
                    ul += t;
                }
            }
            AUL[j * L + l] = ul;
        }
    }
}

void LogitFlexPass(TKJFlexRun& ARun, void (*AExp)(double*, int)) {
    TKJSimResult& result = ARun.FResult;
    LiteralChoicesKeepingFlexRows(ARun.FInput, result);
    const TKJSampleView& sample = ARun.FSample;
    const double scale = ARun.FInput.FRule.FScale;
    const int k = static_cast<int>(ARun.FActive.size());
    const auto L = ARun.FLevels;
    std::vector<double> x(static_cast<std::size_t>(k));
    std::vector<double> rest(static_cast<std::size_t>(k)); // each offer's utility as it is
    std::vector<double> atLevel(static_cast<std::size_t>(k) * L);
    // Record after record, reporting and stopping between chunks.
    TKJProgress* const watch = ARun.FInput.FProgress;
    // A cancellation before the walk returns before any record is touched.
    if (Cancelled(watch)) {
        return;
    }
    TKJWalkProgress progress(watch, 0, ARun.FRecCount);
    for (int r = 0; r < ARun.FRecCount; ++r) {
        // When Continue is false, the walk stops without progress.Finish, and the gains keep the
        // sums of the records done so far.
        if (!progress.Continue(r)) {
            return;
        }
        if (!sample.Passes(r)) {
            continue;
        }
        const double w = sample.Weight(r);
        FlexRecordUtilities(ARun, r, rest.data(), atLevel.data());
        for (int j = 0; j < k; ++j) {
            for (std::size_t l = 0; l < L; ++l) {
                // Offer j at level l; the others unchanged.
                for (int m = 0; m < k; ++m) {
                    // x holds the scaled utilities with only offer j moved to level l.
                    // LogitSharesInPlace turns x into shares, so x[j] becomes offer j's share.
                    x[static_cast<std::size_t>(m)] = scale * (m == j ? atLevel[static_cast<std::size_t>(j) * L + l]
                                                                     : rest[static_cast<std::size_t>(m)]);
                }
                LogitSharesInPlace(x.data(), k, AExp);
                // With w = 2 and a share of 0.3, the gain grows by 0.6.
                ARun.Gain(static_cast<std::size_t>(j), l) += w * x[static_cast<std::size_t>(j)];
            }
        }
    }
    progress.Finish();
}

namespace {

// The logit shares of a block's records side by side (offers across rows, as the pass sums them), then
// turned to a row per record in registers: the vectors hold records, so no record waits on the sum over
// its offers.
class TLogitBlockShares {
public:
    TLogitBlockShares(int AK, double AScale)
        : FK(AK), FStride(LogitPadded(AK)), FScale(AScale), FBlockShares(LogitKernels().FBlockShares),
          FByOffer(static_cast<std::size_t>(AK) * kBlock), FByRecord(static_cast<std::size_t>(FStride) * kBlock, 0.0) {}

    // The kernel reads the pass's block utilities and writes both layouts, the rows going to ARows
    // with AStride.
    void Block(const TKJChoicePass& APass, int ACount, double* ARows, int AStride) {
        FBlockShares(APass.BlockUtil(), FK, ACount, FScale, FByOffer.data(), FByRecord.data(), FStride, ARows, AStride);
    }
    // Record AI's row is FStride entries long, including the zero padding; AI · FStride is
    // computed in int before it is widened.
    const double* Row(int AI) const { return FByRecord.data() + static_cast<std::size_t>(AI * FStride); }

private:
    int FK, FStride;
    double FScale;
    TKJLogitKernels::TBlockShares FBlockShares;
    TKJAlignedDoubles FByOffer;
    std::vector<double> FByRecord; // the padding stays 0
};

} // namespace

TKJSimResult LogitSimulate(const TKJSimInput& AInput, TKJSimResult AReuse) {
    // The factory captures scale and k by value and returns a fresh TLogitBlockShares for each
    // choice pass.
    return SimulateShareRows(AInput, std::move(AReuse), &LogitLiteralSimulate, [](const TKJShareRun& ARun) {
        const double scale = ARun.FInput.FRule.FScale;
        const int k = ARun.ActiveCount();
        return [scale, k](const TKJChoicePass&) { return TLogitBlockShares(k, scale); };
    });
}

TKJSimResult LogitSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse) {
    TKJFlexRun run(AInput, AAttrIdx, AReuse);
    if (!run.Valid()) {
        return AReuse;
    }
    // The flexibility sweep always runs record by record, using the exponential of the current
    // target.
    LogitFlexPass(run, LogitKernels().FExp);
    run.Finish();
    return AReuse;
}

} // namespace kj::sim
