#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/engine/KJSimInput.h"
#include "model/engine/KJSimResult.h"
#include "model/engine/KJSimRun.h"
#include "model/engine/KJSimWalk.h"
#include "model/engine/rules/KJLogitRecord.h"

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
// and the exponential from SLEEF (KJLogitRecordHwy.cpp: by Highway target, two, four or eight lanes at a
// time, each within 1.0 ULP); the literal twin (KJRuleLogitLiteral.cpp) asks every offer for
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

// The record code of the Highway target in use (SimHwyTarget; KJLogitRecordHwy.cpp).
const TKJLogitKernels& LogitKernels();

// The sums of a logit simulation over some records, per active offer (see TKJShareRun's sums), each padded
// to LogitPadded(k) for the vector code.
struct TKJLogitSums {
    TKJLogitSums(const TKJShareRun& ARun, bool AOwnSOB);
    // Adds the sums of APart (of the records after those summed so far).
    void Add(const TKJLogitSums& APart);
    // Into the run's sums (which are still zero).
    void MoveTo(TKJShareRun& ARun) const;
    TKJLogitRowSums Row();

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
void AddLogitRecord(const TKJShareRun& ARun, TKJLogitSums& ASums, TKJSOBAdder& ASOB, int AR, double AW,
                    const double* AU, const double* AS, const std::uint8_t* AFirst);

// The source of business of one walk over records of a run without reach, the offers side by side: per
// offer its count, and per slot of the survey variables' values a row of LogitPadded(k) weights (each
// offer's weight is the walk's FBase2, which sums the same weights in the same order). Every sum receives
// the additions TKJSOBAdder would make, in the same order, from zero; Finish adds them to the walk's own
// sums (still zero), so the bits are the same.
class TKJSOBRows {
public:
    explicit TKJSOBRows(const TKJShareRun& ARun);
    // The records AFirst + ARecs[q] (q < AN, of one block) with weights AWS[q * LogitPadded(k) + j] at each
    // active offer j; their counts go to Counts() (FAddBlockTerms).
    void AddBlock(std::int64_t AFirst, const int* ARecs, int AN, const double* AWS);
    double* Counts() { return FCount.data(); }
    // AWeights: the walk's sum of each offer's weights (its FBase2).
    void Finish(const double* AWeights, std::vector<double>& ABase, std::vector<std::int32_t>& ABaseN,
                std::vector<std::vector<double>>& ASlots) const;

private:
    const TKJShareRun& FRun;
    int FK, FKp;
    std::size_t FSlotCount;
    std::vector<double> FCount;
    std::vector<double> FRows;        // [slot * FKp + j]
    std::vector<double*> FRecordRows; // the rows of the block's records, VarCount() per record
    TKJLogitKernels::TAddSOBRows FAdd;
};

// Shares of a whole block at a time (logit): Block(pass, count, rows, stride) works out the shares of the
// block's records (and with rows not nullptr writes record i's k shares also to rows + i * stride, for
// every i < count rounded up to a multiple of four), Row(i) gives record i's (LogitPadded(k) long).
template <typename T>
concept TKJBlockShares = requires(T& AShares, const TKJChoicePass& APass) {
    AShares.Block(APass, 0, nullptr, 0);
    { AShares.Row(0) } -> std::convertible_to<const double*>;
};

// A block's records into the sums and the share rows of a rule that keeps every record's shares: the
// visitor of WalkBlocks. AShares(r, U, S) gives record r's shares S (LogitPadded(k) long) from its
// utilities U, or, a TKJBlockShares, those of the whole block before its records are added. In a run without reach the
// sums go offer by offer side by side (FAddBlockTerms of the target, TKJSOBRows, and Finish after the walk), in
// a run with reach through AddLogitRecord; both give the same bits. With every offer active every row is written, those
// of the records that do not pass with zeros; a run without share rows (TKJSimInput::FShareRows false) writes none.
template <typename Shares>
class TKJShareRowBlocks {
public:
    TKJShareRowBlocks(const TKJShareRun& ARun, const TKJChoicePass& APass, TKJLogitSums& ASums, Shares AShares,
                      std::int64_t AFrom)
        : FRun(ARun), FPass(APass), FSums(ASums), FUnwritten(AFrom),
          FSOB(ASums.FSOB != nullptr ? TKJSOBAdder(ARun, *ASums.FSOB) : TKJSOBAdder(ARun)),
          FRecordShares(std::move(AShares)), FStride(LogitPadded(ARun.ActiveCount())),
          FShares(TKJBlockShares<Shares> ? 0 : static_cast<std::size_t>(FStride) * kBlock),
          FWeighted(static_cast<std::size_t>(FStride) * kBlock), FFirst(static_cast<std::size_t>(ARun.ActiveCount())),
          FAddTerms(std::none_of(ARun.FScaled.begin(), ARun.FScaled.end(), [](std::uint8_t AS) { return AS != 0; })
                        ? LogitKernels().FAddBlockTerms
                        : nullptr),
          FSOBRows(ARun),
          FStage(static_cast<std::size_t>(std::max(ARun.FResult.FUtilIsMaxStride, 0)) * (kBlock + 4), 0.0),
          FStream(LogitKernels().FStreamDoubles), FRows(ARun.FInput.FShareRows) {}

    // After the walk of the records up to ATo: the source of business of its records into the walk's sums.
    void Finish(std::int64_t ATo) {
        if (FRows) {
            ZeroRowsUpTo(ATo);
        }
        if (FAddTerms == nullptr) {
            return;
        }
        if (FSums.FSOB != nullptr) {
            FSOBRows.Finish(FSums.FBase2.data(), FSums.FSOB->FBase, FSums.FSOB->FBaseN, FSums.FSOB->FSlots);
        } else {
            FSOBRows.Finish(FSums.FBase2.data(), FRun.FResult.FSOBBaseArr, FRun.FResult.FSOBBaseNArr,
                            FRun.FResult.FSOBArr);
        }
    }

    void operator()(std::int64_t AFirst, const int* ARecs, const double* AWeights, int AN) {
        const int k = FRun.ActiveCount();
        const auto stride = static_cast<std::size_t>(FRun.FResult.FUtilIsMaxStride);
        const bool everyOffer = k == static_cast<int>(stride);
        const TKJLogitRowSums sums = FSums.Row();
        const int count =
            static_cast<int>(std::min<std::int64_t>(kBlock, static_cast<std::int64_t>(FRun.FRecCount) - AFirst));
        if (FRows) {
            ZeroRowsUpTo(AFirst);
            FUnwritten = AFirst + count;
        }
        // The block's share rows are put together here (the records that do not pass and the offers off the
        // market 0) and then stored past the cache in one piece: nothing reads them during the simulation.
        double* const stage = FStage.data();
        int next = 0; // the records of the block before it have their rows
        // The shares of the block's records, record i's in row i (FStride apart, as the pass's utilities).
        const double* blockShares = FShares.data();
        bool staged = false; // whether the rows of the block's records are in the stage already
        if constexpr (TKJBlockShares<Shares>) {
            staged = everyOffer && FRows;
            FRecordShares.Block(FPass, count, staged ? stage : nullptr, static_cast<int>(stride));
            blockShares = FRecordShares.Row(0);
        } else {
            for (int q = 0; q < AN; ++q) {
                FRecordShares(static_cast<int>(AFirst + ARecs[q]), FPass.Util(ARecs[q]),
                              FShares.data() + static_cast<std::size_t>(ARecs[q]) * FStride);
            }
        }
        if (FAddTerms != nullptr) {
            FAddTerms(FPass.Util(0), blockShares, FStride, ARecs, AWeights, AN, k, sums, FWeighted.data(),
                      FSOBRows.Counts());
            FSOBRows.AddBlock(AFirst, ARecs, AN, FWeighted.data());
        }
        for (int q = 0; q < AN; ++q) {
            const int i = ARecs[q];
            const int r = static_cast<int>(AFirst + i);
            const double w = AWeights[q];
            const double* S = blockShares + static_cast<std::size_t>(i) * FStride;
            if (FAddTerms != nullptr) {
                FSums.FBase1 += w;
            } else {
                const std::uint8_t* flags = FPass.Flags(i);
                std::copy(flags, flags + k, FFirst.begin());
                AddLogitRecord(FRun, FSums, FSOB, r, w, FPass.Util(i), S, FFirst.data());
            }
            if (!FRows) {
                continue;
            }
            double* row = stage + static_cast<std::size_t>(i) * stride;
            if (i > next) { // (most often none: no call for nothing)
                std::fill(stage + static_cast<std::size_t>(next) * stride, row, 0.0);
            }
            if (staged) {
                // (the block's shares wrote the row)
            } else if (everyOffer) {
                for (int j = 0; j < k; ++j) { // (a loop: a library call per record costs more)
                    row[j] = S[j];
                }
            } else {
                for (int j = 0; j < k; ++j) {
                    row[FRun.FActiveIdx[static_cast<std::size_t>(j)]] = S[j];
                }
            }
            next = i + 1;
        }
        if (!FRows) {
            return;
        }
        std::fill(stage + static_cast<std::size_t>(next) * stride, stage + static_cast<std::size_t>(count) * stride,
                  0.0);
        FStream(stage, static_cast<std::size_t>(count) * stride,
                FRun.FResult.FShareArr.data() + static_cast<std::size_t>(AFirst) * stride);
    }

private:
    // The rows of the records from FUnwritten up to ATo, in blocks the walk skipped as none of their records
    // passes: zeros (with every offer active the rows of the last simulation are reused as they are).
    void ZeroRowsUpTo(std::int64_t ATo) {
        if (ATo > FUnwritten) {
            const auto stride = static_cast<std::size_t>(FRun.FResult.FUtilIsMaxStride);
            double* rows = FRun.FResult.FShareArr.data();
            std::fill(rows + static_cast<std::size_t>(FUnwritten) * stride,
                      rows + static_cast<std::size_t>(ATo) * stride, 0.0);
            FUnwritten = ATo;
        }
    }

    const TKJShareRun& FRun;
    const TKJChoicePass& FPass;
    TKJLogitSums& FSums;
    std::int64_t FUnwritten; // the first record whose share row the walk has not written
    TKJSOBAdder FSOB;
    Shares FRecordShares;
    int FStride;                            // LogitPadded(k), the pass's Stride()
    std::vector<double> FShares, FWeighted; // a block's rows: the shares (unless TKJBlockShares), the weights
    std::vector<std::uint8_t> FFirst;
    TKJLogitKernels::TAddBlockTerms FAddTerms; // nullptr: the run has reach
    TKJSOBRows FSOBRows;                       // without reach: the source of business
    std::vector<double> FStage;                // the block's share rows as the result keeps them
    TKJLogitKernels::TStreamDoubles FStream;
    bool FRows; // whether the run keeps the share rows
};

// The full simulation of a rule that keeps every record's shares (logit, randomized first choice): the
// records walked a block at a time into TKJLogitSums and the share rows (TKJShareRowBlocks). ASharesOf()
// gives, once per simulation, the maker of the record's shares: sharesOf(pass) is one walker's AShares of
// TKJShareRowBlocks. ALiteral simulates when the model's utilities do not cover the records.
template <typename SharesOf>
TKJSimResult SimulateShareRows(const TKJSimInput& AInput, TKJSimResult AReuse,
                               TKJSimResult (*ALiteral)(const TKJSimInput&, TKJSimResult), SharesOf&& ASharesOf) {
    TKJShareRun run(AInput, AReuse);
    TKJUtilPlan plan;
    if (run.ActiveCount() == 0 || !plan.Build(AInput.FScenario->Conj(), run.FActive, static_cast<int>(run.FRecCount))) {
        return ALiteral(AInput, std::move(AReuse));
    }
    TKJSimResult& result = run.FResult;
    // With every offer active the walk writes every record's choices and share row: the arrays of the last
    // simulation are then reused as they are.
    const bool everyOffer = run.ActiveCount() == run.FScenario.Count();
    std::vector<double> shareRows = std::move(result.FShareArr);
    ResetChoices(result, run.FScenario.Count(), run.FRecCount, everyOffer);
    if (AInput.FShareRows) {
        const std::size_t shareCount = run.FRecCount * static_cast<std::size_t>(result.FUtilIsMaxStride);
        if (everyOffer) {
            shareRows.resize(shareCount);
        } else {
            shareRows.assign(shareCount, 0.0);
        }
        result.FShareArr = std::move(shareRows);
    }
    const TKJChoiceTargets rows{result.FUtilMaxArr, result.FUtilIsMaxArr.data(), result.FUtilIsMaxStride,
                                run.FActiveIdx};
    auto sharesOf = ASharesOf(static_cast<const TKJShareRun&>(run));
    const auto records = static_cast<std::int64_t>(run.FRecCount);
    TKJLogitSums total(run, false);
    WalkRecords(
        WalkThreads(AInput.FThreads, records), records, plan, run.FEpsilon, -1, AInput.FProgress, total,
        [&] { return TKJLogitSums(run, true); },
        [&](TKJChoicePass& APass, std::int64_t AFrom, std::int64_t ATo, TKJProgress* AProgress, TKJLogitSums& ASums) {
            TKJShareRowBlocks blocks(run, APass, ASums, sharesOf(APass), AFrom);
            WalkBlocks(run.FSample, APass, rows, AFrom, ATo, AProgress, blocks);
            blocks.Finish(ATo);
        },
        [&](TKJLogitSums& ASums, const TKJLogitSums& APart) {
            ASums.Add(APart);
            run.AddSOBSums(*APart.FSOB);
        });
    total.MoveTo(run);
    run.Finish();
    return AReuse;
}

// Record r's utility of every active offer of a flexibility sweep as it is (AU[j]) and with the swept
// attribute at each level l (AUL[j * levels + l]), each summed attribute by attribute as the literal rule
// sums it.
void FlexRecordUtilities(const TKJFlexRun& ARun, int AR, double* AU, double* AUL);

// The flexibility sweep under logit, record after record, AExp the exponential.
void LogitFlexPass(TKJFlexRun& ARun, void (*AExp)(double*, int));

} // namespace kj::sim
