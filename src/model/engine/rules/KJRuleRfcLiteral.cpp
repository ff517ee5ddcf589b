/*
 * Computes randomized first choice shares the slow, literal way, so the fast engine can be checked
 * against it bit for bit. The rule's own file sets out the errors, the draws and the Philox
 * counters. For each record, each draw rebuilds every active offer's utility from its level mixes,
 * draws each error afresh with RfcError, and lets FirstAndSecond pick the winners. The draw
 * fractions then pass to the logit accumulators (TKJLogitSums, TKJSOBAdder through
 * AddLogitRecord), which turn them into sums, source of business and optional share rows. The
 * flexibility sweep is handed to RfcFlexPass.
 */
#include <Random123/philox.h>

#include "model/data/KJConj.h"
#include "model/engine/KJSimLiteralWalk.h"
#include "model/engine/KJSimRun.h"
#include "model/engine/rules/KJRuleLogit.h"
#include "model/engine/rules/KJRuleRfc.h"

// Randomized first choice, the literal twin of KJRuleRfc.cpp: record after record, draw after draw,
// every offer asked for its levels and every error drawn on its own, the draw decided by the first-choice
// rule's FirstAndSecond.
namespace kj::sim {

namespace {

// Error number AIndex of stream AStream in draw ADraw of record ARec, on its own: its 16 bits of the
// generator's words, and the Gumbel quantile of its cell (or, in an outermost cell, of the further uniform).
double RfcError(std::uint64_t ASeed, int ARec, int ADraw, std::uint64_t AStream, int AIndex) {
    using TPhilox = r123::Philox4x64;
    const auto rec = static_cast<std::uint64_t>(ARec);
    const auto draw = static_cast<std::uint64_t>(ADraw);
    // The third counter word is the block of 16 errors that holds AIndex. For AIndex 37 it is
    // block 2, and inside that block it is error 5, the cell at bits 16..31 of word 1 (5 = 4 * 1 +
    // 1). So one error matches the same slot of a block filled by RfcGumbel16.
    const TPhilox::ctr_type counter = {{rec, draw, static_cast<std::uint64_t>(AIndex / kRfcBlockErrors), AStream}};
    const TPhilox::key_type key = {{ASeed, 0}};
    const std::uint64_t word = TPhilox()(counter, key).v[AIndex % kRfcBlockErrors / 4];
    const int cell = static_cast<int>(word >> (16 * (AIndex % 4)) & 0xFFFF);
    // Only the two outermost cells take a second generator call. Every other cell maps to a fixed
    // quantile, and RfcCellError does not accept the ends.
    if (cell == 0 || cell == kRfcCells - 1) {
        return RfcTailError(ASeed, rec, draw, static_cast<std::uint64_t>(AIndex), AStream, cell);
    }
    return RfcCellError(cell);
}

} // namespace

TKJSimResult RfcLiteralSimulate(const TKJSimInput& AInput, TKJSimResult AReuse) {
    TKJShareRun run(AInput, AReuse);
    TKJSimResult& result = run.FResult;
    // Choices are reset for all scenario offers even when none is active, so an empty market still
    // leaves a cleared result for Finish.
    ResetChoices(result, run.FScenario.Count(), run.FRecCount, false);
    const int k = run.ActiveCount();
    if (k > 0) {
        if (AInput.FShareRows) {
            // Share rows are laid out per record with stride FUtilIsMaxStride and indexed by
            // scenario offer index. Inactive offers keep the 0 written here.
            result.FShareArr.assign(run.FRecCount * static_cast<std::size_t>(result.FUtilIsMaxStride), 0.0);
        }
        const TKJRfcParams& params = AInput.FRule.FRfc;
        const int draws = RfcDraws(params);
        const TKJConj& conj = run.FScenario.Conj();
        const std::vector<int> base = RfcLevelBase(conj);
        TKJLogitSums sums(run, false);
        TKJSOBAdder sob(run);
        const auto kk = static_cast<std::size_t>(k);
        std::vector<double> shares(kk), hits(kk), v(kk);
        std::vector<std::uint8_t> first(kk), drawFlags(kk);
        // FirstAndSecond is given the identity map, because v is already in active order.
        std::vector<int> identity(kk);
        for (std::size_t j = 0; j < kk; ++j) {
            identity[j] = static_cast<int>(j);
        }
        const auto stride = static_cast<std::size_t>(result.FUtilIsMaxStride);
        LiteralWalkRecords(
            run.FSample, run.FActive, run.FActiveIdx, run.FEpsilon, result.FUtilMaxArr, result.FUtilIsMaxArr.data(),
            result.FUtilIsMaxStride, [&](int AR, const double* AU, int, const std::uint8_t* AFlags) {
                // hits collects each offer's draw wins for the current record, so it starts from
                // zero for each record.
                std::fill(hits.begin(), hits.end(), 0.0);
                for (int d = 0; d < draws; ++d) {
                    for (std::size_t j = 0; j < kk; ++j) {
                        const TKJConjOffer& offer = *run.FActive[j];
                        double a = 0;
                        for (int b = 0; b < conj.Count(); ++b) {
                            const TKJConjOffer::TLevelMix mix = offer.GetAttrLevelMix(b);
                            // An offer with no level on this attribute adds no level error.
                            if (mix.FLo < 0) {
                                continue;
                            }
                            const int at = base[static_cast<std::size_t>(b)];
                            const double lo = RfcError(params.FSeed, AR, d, kRfcLevelStream, at + mix.FLo);
                            // A numeric value between two levels mixes their errors with the
                            // weights of the utility's interpolation. With FP 0.25 the value is
                            // 0.25 * E(lo) + 0.75 * E(hi).
                            a += mix.FHi < 0 ? lo
                                             : lo * mix.FP + (1 - mix.FP) * RfcError(params.FSeed, AR, d,
                                                                                     kRfcLevelStream, at + mix.FHi);
                        }
                        // The offer error is keyed by the scenario index, not the active position.
                        // Taking another offer off the market therefore leaves this one's error
                        // unchanged.
                        const double e = RfcError(params.FSeed, AR, d, kRfcOfferStream, run.FActiveIdx[j]);
                        v[j] = AU[j] + (params.FAttrError * a + params.FProductError * e);
                    }
                    TKJUtilMax max;
                    // c is the number of offers tied for first within FEpsilon, and drawFlags
                    // marks them with 1.
                    const int c = FirstAndSecond(v.data(), 1, k, run.FEpsilon, max, drawFlags.data(), identity);
                    for (std::size_t j = 0; j < kk; ++j) {
                        if (drawFlags[j] == 1) {
                            // A tie splits the draw. With 10 draws, an offer that wins 3 alone and
                            // ties with one other offer in 2 more gets 3 + 2 * 0.5 = 4 hits, which
                            // is a share of 0.4.
                            hits[j] += 1.0 / c;
                        }
                    }
                }
                for (std::size_t j = 0; j < kk; ++j) {
                    shares[j] = hits[j] / draws;
                    // AFlags holds the record's first-choice flags from its deterministic
                    // utilities, by scenario index.
                    first[j] = AFlags[run.FActiveIdx[j]];
                }
                AddLogitRecord(run, sums, sob, AR, run.FSample.Weight(AR), AU, shares.data(), first.data());
                for (std::size_t j = 0; j < kk && AInput.FShareRows; ++j) {
                    result.FShareArr[static_cast<std::size_t>(AR) * stride +
                                     static_cast<std::size_t>(run.FActiveIdx[j])] = shares[j];
                }
            });
        // The record sums are moved into the run only after the walk over all records, before
        // Finish.
        sums.MoveTo(run);
    }
    run.Finish();
    return AReuse;
}

TKJSimResult RfcLiteralSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse) {
    TKJFlexRun run(AInput, AAttrIdx, AReuse);
    // When the run is not valid, AReuse is returned without Finish.
    if (!run.Valid()) {
        return AReuse;
    }
    RfcFlexPass(run);
    run.Finish();
    return AReuse;
}

} // namespace kj::sim
