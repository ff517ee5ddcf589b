#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/engine/KJSimInput.h"
#include "model/engine/KJSimResult.h"
#include "model/engine/KJSimRun.h"
#include "model/engine/KJSimWalk.h"

// The share rule "share of preference" (logit): record r's weight w is spread over the active offers j
// as w * s_rj, s_rj = exp(scale * U_rj) / sum over k of exp(scale * U_rk), computed as exp(x_j - m) / sum
// of exp(x_k - m) with x = scale * U and m the record's largest x, so that no exponent overflows and
// every record's shares add up to 1 for any finite utilities.
//
// Every figure follows the shares: an offer's share sums w * s_rj (times the reach for a brand new to
// the market); the mean utility of its choosers is over the weights w * s_rj and that of the rest over
// w * (1 - s_rj); the source of business profiles each record with w * s_rj; the flexibility sweep gives
// the offer its logit share at every level against the unchanged other offers. A new brand with reach
// q < 1 hands w * s_rj * (1 - q) back exactly as first choice hands its share back (see
// TKJShareRun::ReturnRemainder): to the active offers that are not among the record's first choices and
// whose brand is a first choice of the record in the current market. Under first choice s_rj is w / c
// for the c first choices and 0 otherwise, which is today's rule.
//
// The fast engine (KJRuleLogit.cpp) takes the utilities from the block passes of the first-choice engine
// and the exponential from SLEEF (Sleef_expd8_u10avx512f, Sleef_expd4_u10avx2 or Sleef_exp_u10 by
// instruction set, each within 1.0 ULP); the literal twin (KJRuleLogitLiteral.cpp) asks every offer for
// its utilities and uses std::exp. Their results agree within 1e-12 relative.
namespace kj::sim {

struct TKJShareRun;
struct TKJFlexRun;
class TKJSOBAdder;

TKJSimResult LogitSimulate(const TKJSimInput& AInput, TKJSimResult AReuse);
TKJSimResult LogitSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse);
TKJSimResult LogitLiteralSimulate(const TKJSimInput& AInput, TKJSimResult AReuse);
TKJSimResult LogitLiteralSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse);

// Record ARec's share row: AWeight * s_rj per offer, from the shares the simulation kept; false (ARow
// untouched) when it kept none for the record.
bool LogitShareRow(const TKJChoiceRows& AChoices, int ARec, double AWeight, double* ARow);

// e^x of AN values in place, with SLEEF's exponential for the instruction set in use (within 1.0 ULP).
void LogitExp(double* AValues, int AN);
void LogitExpAvx2(double* AValues, int AN);
void LogitExpAvx512(double* AValues, int AN);

// The sums of a logit simulation over some records, per active offer (see TKJShareRun's sums).
struct TKJLogitSums {
    TKJLogitSums(const TKJShareRun& ARun, bool AOwnSOB);
    // Adds the sums of APart (of the records after those summed so far).
    void Add(const TKJLogitSums& APart);
    // Into the run's sums (which are still zero).
    void MoveTo(TKJShareRun& ARun) const;

    double FBase1 = 0;
    std::vector<double> FPref, FMean1, FMean2, FMean3, FBase2, FBase3;
    std::unique_ptr<struct TKJSOBSums> FSOB; // a chunk's source of business (nullptr: the result's own)
};

// Turns the scaled utilities AX[0 .. AK - 1] of one record into its shares in place, AExp the exponential.
template <typename Exp>
void LogitSharesInPlace(double* AX, int AK, Exp&& AExp) {
    double m = AX[0];
    for (int j = 1; j < AK; ++j) {
        m = AX[j] > m ? AX[j] : m;
    }
    for (int j = 0; j < AK; ++j) {
        AX[j] -= m;
    }
    AExp(AX, AK);
    double sum = 0;
    for (int j = 0; j < AK; ++j) {
        sum += AX[j];
    }
    for (int j = 0; j < AK; ++j) {
        AX[j] /= sum;
    }
}

// Adds record r (weight w; per active offer its utility AU[j], its share AS[j] and AFirst[j] 1 where it
// is a first choice) to ASums and the source of business.
void AddLogitRecord(const TKJShareRun& ARun, TKJLogitSums& ASums, TKJSOBAdder& ASOB, int r, double w, const double* AU,
                    const double* AS, const std::uint8_t* AFirst);

// The full simulation of a rule that keeps every record's shares (logit, randomized first choice): the
// records walked a block at a time into TKJLogitSums and the share rows. AVisitorsOf(run) gives, once per
// simulation, the maker of a block visitor: visitors(pass, sums). ALiteral simulates when the model's
// utilities do not cover the records.
template <typename VisitorsOf>
TKJSimResult SimulateShareRows(const TKJSimInput& AInput, TKJSimResult AReuse,
                               TKJSimResult (*ALiteral)(const TKJSimInput&, TKJSimResult), VisitorsOf&& AVisitorsOf) {
    TKJShareRun run(AInput, AReuse);
    TKJUtilPlan plan;
    if (run.ActiveCount() == 0 || !plan.Build(AInput.FScenario->Conj(), run.FActive, static_cast<int>(run.FRecCount))) {
        return ALiteral(AInput, std::move(AReuse));
    }
    TKJSimResult& result = run.FResult;
    ResetChoices(result, run.FScenario.Count(), run.FRecCount, false);
    result.FShareArr.assign(run.FRecCount * static_cast<std::size_t>(result.FUtilIsMaxStride), 0.0);
    const TKJChoiceTargets rows{result.FUtilMaxArr, result.FUtilIsMaxArr.data(), result.FUtilIsMaxStride,
                                run.FActiveIdx};
    auto visitors = AVisitorsOf(static_cast<const TKJShareRun&>(run));
    const auto records = static_cast<std::int64_t>(run.FRecCount);
    TKJLogitSums total(run, false);
    WalkRecords(
        WalkThreads(AInput.FThreads, records), records, plan, run.FEpsilon, -1, total,
        [&] { return TKJLogitSums(run, true); },
        [&](TKJChoicePass& pass, std::int64_t from, std::int64_t to, TKJLogitSums& sums) {
            WalkBlocks(run.FSample, pass, rows, from, to, visitors(pass, sums));
        },
        [&](TKJLogitSums& sums, const TKJLogitSums& part) {
            sums.Add(part);
            run.AddSOBSums(*part.FSOB);
        });
    total.MoveTo(run);
    run.Finish();
    return AReuse;
}

// The flexibility sweep under logit, record after record, AExp the exponential.
void LogitFlexPass(TKJFlexRun& ARun, void (*AExp)(double*, int));

} // namespace kj::sim
