#include "model/engine/rules/KJRuleRfc.h"

#include <Random123/philox.h>
#include <Random123/u01fixedpt.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "model/data/KJConj.h"
#include "model/engine/KJSimLiteralWalk.h"
#include "model/engine/KJSimRun.h"
#include "model/engine/KJSimWalk.h"
#include "model/engine/rules/KJRuleLogit.h"

// Randomized first choice, the fast engine: the utilities of a block of records come from the
// first-choice engine's pass; per simulation every active offer's level terms are resolved once
// (TRfcPlan); per record the draws then only draw the errors, add them and decide. The literal twin is
// KJRuleRfcLiteral.cpp.
namespace kj::sim {

namespace {

using TPhilox = r123::Philox4x64;

TPhilox::ctr_type PhiloxWords(std::uint64_t ASeed, std::uint64_t ARec, std::uint64_t ADraw, std::uint64_t ABlock,
                              std::uint64_t AStream) {
    const TPhilox::ctr_type counter = {{ARec, ADraw, ABlock, AStream}};
    const TPhilox::key_type key = {{ASeed, 0}};
    return TPhilox()(counter, key);
}

// RfcCellError of every cell, once.
const std::vector<float>& CellErrors() {
    static const std::vector<float> errors = [] {
        std::vector<float> e(kRfcCells);
        for (int c = 0; c < kRfcCells; ++c) {
            e[static_cast<std::size_t>(c)] = static_cast<float>(RfcCellError(c));
        }
        return e;
    }();
    return errors;
}

} // namespace

double RfcCellError(int ACell) {
    return -std::log(-std::log((ACell + 0.5) / kRfcCells));
}

double RfcTailError(std::uint64_t ASeed, std::uint64_t ARec, std::uint64_t ADraw, std::uint64_t AIndex,
                    std::uint64_t AStream, int ACell) {
    const double v =
        u01fixedpt_open_open_64_double(PhiloxWords(ASeed, ARec, ADraw, AIndex, kRfcTailStreams + AStream).v[0]);
    if (ACell == 0) {
        return -std::log(-std::log(v / kRfcCells));
    }
    return -std::log(-std::log1p(-(1 - v) / kRfcCells));
}

void RfcGumbel16(std::uint64_t ASeed, std::uint64_t ARec, std::uint64_t ADraw, std::uint64_t ABlock,
                 std::uint64_t AStream, double* AOut) {
    static const float* const errors = CellErrors().data();
    const TPhilox::ctr_type counter = {{ARec, ADraw, ABlock, AStream}};
    const TPhilox::key_type key = {{ASeed, 0}};
    const TPhilox::ctr_type words = TPhilox()(counter, key);
    bool tail = false;
    for (int w = 0; w < 4; ++w) {
        const std::uint64_t word = words.v[w];
        for (int f = 0; f < 4; ++f) {
            const auto c = static_cast<unsigned>((word >> (16 * f)) & 0xFFFF);
            AOut[4 * w + f] = errors[c];
            tail |= c == 0 || c == kRfcCells - 1;
        }
    }
    if (tail) {
        for (int n = 0; n < kRfcBlockErrors; ++n) {
            const auto c = static_cast<int>((words.v[n / 4] >> (16 * (n % 4))) & 0xFFFF);
            if (c == 0 || c == kRfcCells - 1) {
                AOut[n] = RfcTailError(ASeed, ARec, ADraw, ABlock * kRfcBlockErrors + static_cast<std::uint64_t>(n),
                                       AStream, c);
            }
        }
    }
}

int RfcDraws(const TKJRfcParams& AParams) {
    return AParams.FAttrError == 0 && AParams.FProductError == 0 ? 1 : std::max(AParams.FDraws, 1);
}

std::vector<int> RfcLevelBase(const TKJConj& AConj) {
    std::vector<int> base(1, 0);
    for (int a = 0; a < AConj.Count(); ++a) {
        base.push_back(base.back() + std::max(AConj.At(a)->FLvlCount, 0));
    }
    return base;
}

namespace {

// Adds the share of the draw (1 / c) to AHits of every first choice among AV[0 .. AK - 1], c and the first
// choices as FirstAndSecond decides them: the running maximum moves past a utility only beyond the
// tolerance, its count starts at 1 only once it moved, and a first choice is within the tolerance of
// the final maximum.
inline void AddFirstChoices(const double* AV, int AK, double AEpsilon, double* AHits) {
    double max1 = kKJMissingValue;
    int count = 0;
    bool moved = false;
    for (int j = 0; j < AK; ++j) {
        const int c1 = CompareUtil(AV[j], max1, AEpsilon);
        if (c1 > 0) {
            moved = true;
            max1 = AV[j];
            count = 1;
        } else if (c1 == 0) {
            ++count;
        }
    }
    const double share = 1.0 / (moved ? count : count + 1);
    for (int j = 0; j < AK; ++j) {
        if (CompareUtil(AV[j], max1, AEpsilon) == 0) {
            AHits[j] += share;
        }
    }
}

// The offer that AddFirstChoices would give the whole draw because it leads every other by more than any
// tolerance CompareUtil can take (AEpsilon, or with AEpsilon 0 at most 1e-12 of the largest magnitude and
// at least 1e-12), or -1 when no offer is that far ahead (or AEpsilon < 0, under which nothing is equal).
inline int Leader(const double* AV, int AK, double AEpsilon) {
    if (AK < 2 || AEpsilon < 0) {
        return -1;
    }
    int best = 0;
    double first = AV[0];
    double second = kKJMissingValue;
    double magnitude = std::fabs(AV[0]);
    for (int j = 1; j < AK; ++j) { // without branches: which offer leads is not predictable
        const double v = AV[j];
        magnitude = std::max(magnitude, std::fabs(v));
        best = v > first ? j : best;
        second = std::max(second, std::min(first, v));
        first = std::max(first, v);
    }
    const double tolerance = AEpsilon != 0 ? AEpsilon : std::max(magnitude * 1e-12, 1e-12);
    return first - second > tolerance ? best : -1;
}

// A simulation's fixed part of the rule: per active offer its level terms (over all attributes in
// order, levels numbered as RfcLevelBase) and its offer number, and the blocks of sixteen errors a draw
// needs of each stream.
struct TRfcPlan {
    TRfcPlan(const TKJSimInput& AInput, const std::vector<const TKJConjOffer*>& AActive,
             const std::vector<int>& AActiveIdx)
        : FParams(AInput.FRule.FRfc), FDraws(RfcDraws(AInput.FRule.FRfc)), FEpsilon(AInput.FRule.FCalcEpsilon),
          FOfferIdx(AActiveIdx) {
        const TKJConj& conj = AInput.FScenario->Conj();
        const std::vector<int> base = RfcLevelBase(conj);
        std::vector<std::uint64_t> levelBlocks;
        for (const TKJConjOffer* offer : AActive) {
            FTermStart.push_back(static_cast<int>(FLo.size()));
            for (int a = 0; a < conj.Count(); ++a) {
                const TKJConjOffer::TLevelMix mix = offer->GetAttrLevelMix(a);
                if (mix.FLo < 0) {
                    continue;
                }
                const auto aa = static_cast<std::size_t>(a);
                FLo.push_back(base[aa] + mix.FLo);
                FHi.push_back(mix.FHi < 0 ? FLo.back() : base[aa] + mix.FHi);
                FP.push_back(mix.FHi < 0 ? 1.0 : mix.FP);
                FQ.push_back(1 - FP.back());
                levelBlocks.push_back(static_cast<std::uint64_t>(FLo.back() / kRfcBlockErrors));
                levelBlocks.push_back(static_cast<std::uint64_t>(FHi.back() / kRfcBlockErrors));
            }
        }
        FTermStart.push_back(static_cast<int>(FLo.size()));
        std::vector<std::uint64_t> offerBlocks;
        for (const int o : AActiveIdx) {
            offerBlocks.push_back(static_cast<std::uint64_t>(o / kRfcBlockErrors));
        }
        for (std::vector<std::uint64_t>* blocks : {&levelBlocks, &offerBlocks}) {
            std::sort(blocks->begin(), blocks->end());
            blocks->erase(std::unique(blocks->begin(), blocks->end()), blocks->end());
        }
        FLevelBlocks = std::move(levelBlocks);
        FOfferBlocks = std::move(offerBlocks);
        FLevelErrors = kRfcBlockErrors * (FLevelBlocks.empty() ? 1 : FLevelBlocks.back() + 1);
        FOfferErrors = kRfcBlockErrors * (FOfferBlocks.empty() ? 1 : FOfferBlocks.back() + 1);
        // The terms again, offers side by side for the vector code (term t of offer j at t * FKp + j), an
        // offer with fewer terms padded with terms of weight 0 at level 0.
        const auto k = static_cast<int>(AActive.size());
        FKp = LogitPadded(k);
        for (int j = 0; j < k; ++j) {
            FTerms =
                std::max(FTerms, FTermStart[static_cast<std::size_t>(j) + 1] - FTermStart[static_cast<std::size_t>(j)]);
        }
        const auto cells = static_cast<std::size_t>(FTerms) * static_cast<std::size_t>(FKp);
        FSideLo.assign(cells, 0);
        FSideHi.assign(cells, 0);
        FSideP.assign(cells, 0.0);
        FSideQ.assign(cells, 0.0);
        for (int j = 0; j < k; ++j) {
            for (int t = FTermStart[static_cast<std::size_t>(j)]; t < FTermStart[static_cast<std::size_t>(j) + 1];
                 ++t) {
                const auto at = static_cast<std::size_t>(t - FTermStart[static_cast<std::size_t>(j)]) *
                                    static_cast<std::size_t>(FKp) +
                                static_cast<std::size_t>(j);
                const auto tt = static_cast<std::size_t>(t);
                FSideLo[at] = FLo[tt];
                FSideHi[at] = FHi[tt];
                FSideP[at] = FP[tt];
                FSideQ[at] = FQ[tt];
            }
        }
    }

    TKJRfcParams FParams;
    int FDraws;
    double FEpsilon;
    std::vector<int> FOfferIdx;
    std::vector<int> FTermStart; // per active offer its first term, and the end of the last
    std::vector<int> FLo, FHi;   // per term its two levels (a single level twice) ...
    std::vector<double> FP, FQ;  // ... and the weights of FLo (1 for a single level) and of FHi (1 - FP)
    std::vector<std::uint64_t> FLevelBlocks, FOfferBlocks;
    std::size_t FLevelErrors = kRfcBlockErrors, FOfferErrors = kRfcBlockErrors;
    int FKp = 0, FTerms = 0; // the terms side by side: LogitPadded(k) offers, the most terms of an offer
    std::vector<std::int64_t> FSideLo, FSideHi;
    std::vector<double> FSideP, FSideQ;
};

// One record's shares under the rule, its utilities kept at hand over the draws; the scratch of one walker.
class TRfcRecord {
public:
    explicit TRfcRecord(const TRfcPlan& APlan)
        : FPlan(APlan), FLevelErr(APlan.FLevelErrors, 0.0), FOfferErr(APlan.FOfferErrors, 0.0),
          FV(APlan.FOfferIdx.size()), FHits(APlan.FOfferIdx.size()), FA(static_cast<std::size_t>(APlan.FKp), 0.0),
          FLevelSums(LogitKernels().FLevelErrorSums) {}

    // The shares of record ARec with utilities AU (per active offer) into AShares.
    void Shares(std::uint64_t ARec, const double* AU, double* AShares) {
        const TRfcPlan& P = FPlan;
        const int k = static_cast<int>(P.FOfferIdx.size());
        const double ae = P.FParams.FAttrError;
        const double pe = P.FParams.FProductError;
        const std::uint64_t seed = P.FParams.FSeed;
        std::fill(FHits.begin(), FHits.end(), 0.0);
        double* E = FLevelErr.data();
        double* ep = FOfferErr.data();
        // The plan's arrays at hand (the compiler need not reload them past the stores of the draw).
        const int* const offerIdx = P.FOfferIdx.data();
        const double* const A = FA.data();
        double* const v = FV.data();
        for (int d = 0; d < P.FDraws; ++d) {
            const auto draw = static_cast<std::uint64_t>(d);
            if (ae != 0) {
                for (const std::uint64_t b : P.FLevelBlocks) {
                    RfcGumbel16(seed, ARec, draw, b, kRfcLevelStream, E + kRfcBlockErrors * b);
                }
            }
            if (pe != 0) {
                for (const std::uint64_t b : P.FOfferBlocks) {
                    RfcGumbel16(seed, ARec, draw, b, kRfcOfferStream, ep + kRfcBlockErrors * b);
                }
            }
            if (ae != 0) {
                // Each offer's sum of E[lo] * p + q * E[hi] over its terms in order (a single level is its own
                // neighbour with weight 1: lo * 1 + 0 * lo is lo exactly), the offers side by side.
                FLevelSums(E, P.FSideLo.data(), P.FSideHi.data(), P.FSideP.data(), P.FSideQ.data(), P.FTerms, P.FKp,
                           FA.data());
            }
            for (int j = 0; j < k; ++j) {
                const double a = ae != 0 ? A[j] : 0;
                v[j] = AU[j] + (ae * a + pe * ep[offerIdx[j]]);
            }
            const int leader = Leader(FV.data(), k, P.FEpsilon);
            if (leader >= 0) {
                FHits[static_cast<std::size_t>(leader)] += 1.0;
            } else {
                AddFirstChoices(FV.data(), k, P.FEpsilon, FHits.data());
            }
        }
        for (int j = 0; j < k; ++j) {
            AShares[j] = FHits[static_cast<std::size_t>(j)] / P.FDraws;
        }
    }

private:
    const TRfcPlan& FPlan;
    std::vector<double> FLevelErr, FOfferErr, FV, FHits, FA;
    TKJLogitKernels::TLevelErrorSums FLevelSums;
};

} // namespace

TKJSimResult RfcSimulate(const TKJSimInput& AInput, TKJSimResult AReuse) {
    return SimulateShareRows(AInput, std::move(AReuse), &RfcLiteralSimulate, [&AInput](const TKJShareRun& ARun) {
        auto plan = std::make_shared<const TRfcPlan>(AInput, ARun.FActive, ARun.FActiveIdx);
        return [plan](const TKJChoicePass&) {
            return [record = TRfcRecord(*plan)](int AR, const double* AU, double* AS) mutable {
                record.Shares(static_cast<std::uint64_t>(AR), AU, AS);
            };
        };
    });
}

TKJSimResult RfcSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse) {
    TKJFlexRun run(AInput, AAttrIdx, AReuse);
    if (!run.Valid()) {
        return AReuse;
    }
    RfcFlexPass(run);
    run.Finish();
    return AReuse;
}

void RfcFlexPass(TKJFlexRun& ARun) {
    const TKJConjScenario& scenario = ARun.FScenario;
    TKJSimResult& result = ARun.FResult;
    LiteralChoicesKeepingFlexRows(ARun.FInput, result);
    const TKJSampleView& sample = ARun.FSample;
    const TKJRfcParams& params = ARun.FInput.FRule.FRfc;
    const double ae = params.FAttrError;
    const double pe = params.FProductError;
    const int draws = RfcDraws(params);
    const double eps = ARun.FInput.FRule.FCalcEpsilon;
    const TKJConj& conj = scenario.Conj();
    const int attrs = conj.Count();
    const int k = static_cast<int>(ARun.FActive.size());
    const auto L = ARun.FLevels;
    const std::vector<int> base = RfcLevelBase(conj);
    const auto sweptBase = base[static_cast<std::size_t>(ARun.FAttrIdx)];
    // Every offer's levels, resolved once.
    std::vector<TKJConjOffer::TLevelMix> mix(static_cast<std::size_t>(k * attrs));
    for (int j = 0; j < k; ++j) {
        for (int a = 0; a < attrs; ++a) {
            mix[static_cast<std::size_t>(j * attrs + a)] =
                ARun.FActive[static_cast<std::size_t>(j)]->GetAttrLevelMix(a);
        }
    }
    const auto levelBlocks = static_cast<std::uint64_t>((base.back() + kRfcBlockErrors - 1) / kRfcBlockErrors);
    const auto offerBlocks = static_cast<std::uint64_t>((scenario.Count() + kRfcBlockErrors - 1) / kRfcBlockErrors);
    std::vector<double> E(std::max<std::size_t>(levelBlocks, 1) * kRfcBlockErrors, 0.0);
    std::vector<double> ep(std::max<std::size_t>(offerBlocks, 1) * kRfcBlockErrors, 0.0);
    std::vector<double> U(static_cast<std::size_t>(k));      // each offer's utility as it is
    std::vector<double> ul(static_cast<std::size_t>(k) * L); // offer j at level l
    std::vector<double> V(static_cast<std::size_t>(k));      // the draw's utilities as they are
    std::vector<double> x(static_cast<std::size_t>(k));
    std::vector<double> hits(static_cast<std::size_t>(k) * L);
    std::vector<double> one(static_cast<std::size_t>(k));
    // The sum of offer j's level errors, attribute ASwept (if any) at level ALevel.
    auto levelErrors = [&](int AJ, int ASwept, std::size_t ALevel) {
        double a = 0;
        for (int b = 0; b < attrs; ++b) {
            const auto bb = static_cast<std::size_t>(b);
            if (b == ASwept) {
                a += E[static_cast<std::size_t>(sweptBase) + ALevel];
                continue;
            }
            const TKJConjOffer::TLevelMix& m = mix[static_cast<std::size_t>(AJ * attrs + b)];
            if (m.FLo < 0) {
                continue;
            }
            const double lo = E[static_cast<std::size_t>(base[bb] + m.FLo)];
            a += m.FHi < 0 ? lo : lo * m.FP + (1 - m.FP) * E[static_cast<std::size_t>(base[bb] + m.FHi)];
        }
        return a;
    };
    // Record after record, reporting and stopping between chunks.
    TKJProgress* const watch = ARun.FInput.FProgress;
    if (Cancelled(watch)) {
        return;
    }
    TKJWalkProgress progress(watch, 0, ARun.FRecCount);
    for (int r = 0; r < ARun.FRecCount; ++r) {
        if (!progress.Continue(r)) {
            return;
        }
        if (!sample.Passes(r)) {
            continue;
        }
        const double w = sample.Weight(r);
        FlexRecordUtilities(ARun, r, U.data(), ul.data());
        std::fill(hits.begin(), hits.end(), 0.0);
        for (int d = 0; d < draws; ++d) {
            const auto rec = static_cast<std::uint64_t>(r);
            const auto draw = static_cast<std::uint64_t>(d);
            for (std::uint64_t b = 0; b < levelBlocks; ++b) {
                RfcGumbel16(params.FSeed, rec, draw, b, kRfcLevelStream, E.data() + kRfcBlockErrors * b);
            }
            for (std::uint64_t b = 0; b < offerBlocks; ++b) {
                RfcGumbel16(params.FSeed, rec, draw, b, kRfcOfferStream, ep.data() + kRfcBlockErrors * b);
            }
            for (int j = 0; j < k; ++j) {
                const auto jj = static_cast<std::size_t>(j);
                const double pj = pe * ep[static_cast<std::size_t>(ARun.FActiveIdx[jj])];
                V[jj] = U[jj] + (ae * levelErrors(j, -1, 0) + pj);
            }
            for (int j = 0; j < k; ++j) {
                const auto jj = static_cast<std::size_t>(j);
                const double pj = pe * ep[static_cast<std::size_t>(ARun.FActiveIdx[jj])];
                for (std::size_t l = 0; l < L; ++l) {
                    x = V;
                    x[jj] = ul[jj * L + l] + (ae * levelErrors(j, ARun.FAttrIdx, l) + pj);
                    std::fill(one.begin(), one.end(), 0.0);
                    AddFirstChoices(x.data(), k, eps, one.data());
                    hits[jj * L + l] += one[jj];
                }
            }
        }
        for (int j = 0; j < k; ++j) {
            for (std::size_t l = 0; l < L; ++l) {
                ARun.Gain(static_cast<std::size_t>(j), l) += w * (hits[static_cast<std::size_t>(j) * L + l] / draws);
            }
        }
    }
    progress.Finish();
}

} // namespace kj::sim
