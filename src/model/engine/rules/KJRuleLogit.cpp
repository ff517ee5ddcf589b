#include "model/engine/rules/KJRuleLogit.h"

#include <algorithm>
#include <cmath>
#include <sleef.h>

#include "model/data/KJConj.h"
#include "model/engine/KJSimLiteralWalk.h"
#include "model/engine/KJSimRun.h"
#include "model/engine/KJSimWalk.h"

// Share of preference, the fast engine: the utilities of a block of records come from the first-choice
// engine's pass (which also decides the first choices the remainders and the choice rows need), the
// exponentials from SLEEF. The literal twin is KJRuleLogitLiteral.cpp.
namespace kj::sim {

void LogitExp(double* AValues, int AN) {
    switch (SimIsa()) {
    case TKJSimIsa::Avx512:
        LogitExpAvx512(AValues, AN);
        return;
    case TKJSimIsa::Avx2:
        LogitExpAvx2(AValues, AN);
        return;
    case TKJSimIsa::Portable:
        break;
    }
    for (int i = 0; i < AN; ++i) {
        AValues[i] = Sleef_exp_u10(AValues[i]);
    }
}

TKJLogitSums::TKJLogitSums(const TKJShareRun& ARun, bool AOwnSOB) {
    const auto k = static_cast<std::size_t>(ARun.ActiveCount());
    for (std::vector<double>* sums : {&FPref, &FMean1, &FMean2, &FMean3, &FBase2, &FBase3}) {
        sums->assign(k, 0.0);
    }
    if (AOwnSOB) {
        FSOB = std::make_unique<TKJSOBSums>(ARun.FResult);
    }
}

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

void TKJLogitSums::MoveTo(TKJShareRun& ARun) const {
    ARun.FBase1 = FBase1;
    ARun.FPref = FPref;
    ARun.FMean1 = FMean1;
    ARun.FMean2 = FMean2;
    ARun.FMean3 = FMean3;
    ARun.FBase2 = FBase2;
    ARun.FBase3 = FBase3;
}

void AddLogitRecord(const TKJShareRun& ARun, TKJLogitSums& ASums, TKJSOBAdder& ASOB, int r, double w, const double* AU,
                    const double* AS, const std::uint8_t* AFirst) {
    const int k = ARun.ActiveCount();
    ASums.FBase1 += w;
    ASOB.NextRecord();
    for (int j = 0; j < k; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        const double U = AU[j];
        const double s = AS[j];
        const double ws = w * s;
        ASums.FMean1[jj] += U;
        ASums.FMean2[jj] += ws * U;
        ASums.FBase2[jj] += ws;
        ASums.FMean3[jj] += (w - ws) * U;
        ASums.FBase3[jj] += w - ws;
        if (!ARun.FScaled[jj]) {
            ASums.FPref[jj] += ws;
        } else {
            const double q = ARun.Reach(j);
            ASums.FPref[jj] += ws * q;
            if (q < 1 && ARun.FMarketFlags) {
                ARun.ReturnRemainder(
                    static_cast<std::size_t>(r), ws, q, [AFirst](int m) { return AFirst[m] == 1; }, ASums.FPref.data());
            }
        }
        if (ws != 0) {
            ASOB.Add(r, ws, static_cast<std::size_t>(ARun.FActiveIdx[jj]));
        }
    }
}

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

void LogitFlexPass(TKJFlexRun& ARun, void (*AExp)(double*, int)) {
    const TKJConjScenario& scenario = ARun.FScenario;
    TKJSimResult& result = ARun.FResult;
    LiteralChoicesKeepingFlexRows(ARun.FInput, result);
    const TKJSampleView& sample = ARun.FSample;
    const TKJConjAttr& attr = *ARun.FAttr;
    const double scale = ARun.FInput.FRule.FScale;
    const int attrs = scenario.Conj().Count();
    const int k = static_cast<int>(ARun.FActive.size());
    const auto L = ARun.FLevels;
    std::vector<double> x(static_cast<std::size_t>(k));
    std::vector<double> rest(static_cast<std::size_t>(k)); // the utility without the swept attribute
    for (int r = 0; r < ARun.FRecCount; ++r) {
        if (!sample.Passes(r)) {
            continue;
        }
        const double w = sample.Weight(r);
        for (int j = 0; j < k; ++j) {
            const TKJConjOffer& offer = *ARun.FActive[static_cast<std::size_t>(j)];
            double U = 0;
            for (int b = 0; b < attrs; ++b) {
                const double t = offer.GetRecAttrUtil(r, b);
                if (t > KJMissingValue) {
                    U += t;
                }
            }
            rest[static_cast<std::size_t>(j)] = U;
        }
        for (int j = 0; j < k; ++j) {
            const TKJConjOffer& offer = *ARun.FActive[static_cast<std::size_t>(j)];
            for (std::size_t l = 0; l < L; ++l) {
                // Offer j at level l, summed attribute by attribute like the others; the others unchanged.
                double U = 0;
                for (int b = 0; b < attrs; ++b) {
                    const double t =
                        b == ARun.FAttrIdx ? attr.GetUtil(static_cast<int>(l), r) : offer.GetRecAttrUtil(r, b);
                    if (t > KJMissingValue) {
                        U += t;
                    }
                }
                for (int m = 0; m < k; ++m) {
                    x[static_cast<std::size_t>(m)] = scale * (m == j ? U : rest[static_cast<std::size_t>(m)]);
                }
                LogitSharesInPlace(x.data(), k, AExp);
                ARun.Gain(static_cast<std::size_t>(j), l) += w * x[static_cast<std::size_t>(j)];
            }
        }
    }
}

namespace {

// A block's records into logit sums: the visitor of WalkBlocks.
class TLogitBlocks {
public:
    TLogitBlocks(const TKJShareRun& ARun, const TKJChoicePass& APass, TKJLogitSums& ASums)
        : FRun(ARun), FPass(APass), FSums(ASums),
          FSOB(ASums.FSOB != nullptr ? TKJSOBAdder(ARun, *ASums.FSOB) : TKJSOBAdder(ARun)),
          FShares(static_cast<std::size_t>(ARun.ActiveCount())), FFirst(static_cast<std::size_t>(ARun.ActiveCount())) {}

    void operator()(std::int64_t first, const int* recs, const double* weights, int n) {
        const int k = FRun.ActiveCount();
        const double scale = FRun.FInput.FRule.FScale;
        const auto stride = static_cast<std::size_t>(FRun.FResult.FUtilIsMaxStride);
        double* shareRows = FRun.FResult.FShareArr.data();
        for (int q = 0; q < n; ++q) {
            const int i = recs[q];
            const int r = static_cast<int>(first + i);
            const double* U = FPass.Util(i);
            const std::uint8_t* flags = FPass.Flags(i);
            for (int j = 0; j < k; ++j) {
                FShares[static_cast<std::size_t>(j)] = scale * U[j];
                FFirst[static_cast<std::size_t>(j)] = flags[j];
            }
            LogitSharesInPlace(FShares.data(), k, LogitExp);
            AddLogitRecord(FRun, FSums, FSOB, r, weights[q], U, FShares.data(), FFirst.data());
            double* row = shareRows + static_cast<std::size_t>(r) * stride;
            for (int j = 0; j < k; ++j) {
                row[FRun.FActiveIdx[static_cast<std::size_t>(j)]] = FShares[static_cast<std::size_t>(j)];
            }
        }
    }

private:
    const TKJShareRun& FRun;
    const TKJChoicePass& FPass;
    TKJLogitSums& FSums;
    TKJSOBAdder FSOB;
    std::vector<double> FShares;
    std::vector<std::uint8_t> FFirst;
};

} // namespace

TKJSimResult LogitSimulate(const TKJSimInput& AInput, TKJSimResult AReuse) {
    return SimulateShareRows(AInput, std::move(AReuse), &LogitLiteralSimulate, [](const TKJShareRun& ARun) {
        return [&ARun](const TKJChoicePass& APass, TKJLogitSums& ASums) { return TLogitBlocks(ARun, APass, ASums); };
    });
}

TKJSimResult LogitSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse) {
    TKJFlexRun run(AInput, AAttrIdx, AReuse);
    if (!run.Valid()) {
        return AReuse;
    }
    LogitFlexPass(run, LogitExp);
    run.Finish();
    return AReuse;
}

} // namespace kj::sim
