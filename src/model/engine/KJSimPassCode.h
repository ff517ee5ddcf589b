#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/engine/KJSimPass.h"

// The work of a simulation pass: KJSimPassHwy.cpp, one source that Highway compiles for every target
// (scalar, SSSE3, SSE4, AVX2, AVX-512 on x86-64) and that the pass picks at run time. A pass chooses its
// code once, in the constructor of TKJChoicePass, and calls it for every block. Every target keeps the
// order and the operations of the per-record definition, so all give the same bits (the randomized test
// compares each target's code with the literal algorithm).
namespace kj::sim {

struct TKJPassCode {
    // The Highway target of the code (KJSimPassHwy.cpp) and the instruction set it belongs to.
    std::int64_t FTarget;
    TKJSimIsa FIsa;
    // TKJChoicePass::Run: sums, decides and turns records AFirst .. AFirst + ACount - 1.
    void (*FRun)(TKJPassState& AS, std::int64_t AFirst, int ACount);
    // AddShares.
    void (*FAddShares)(const TKJChoicePass& AP, const int* ARecs, const double* AWeight, const double* AShare,
                       int ACount, TKJShareSums& ASums);
    // AddFlexGains.
    void (*FAddFlexGains)(TKJChoicePass& AP, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                          const int* ARecs, const double* AWeight, int ACount, double* AGain);
};

// The Highway code (KJSimPassHwy.cpp): the targets built and supported here, best first; a target's
// name; its code (nullptr when it is not built or not supported).
std::vector<std::int64_t> HwyPassTargets();
const char* HwyPassTargetName(std::int64_t ATarget);
const TKJPassCode* HwyPassCode(std::int64_t ATarget);
// Whether ATarget is one Highway target, built and run by this processor; its entry in the tables of
// HWY_EXPORT (the fallback, scalar or 128-bit emulation, last, the others in the order of their bits).
// Every source compiled per target (the passes, the logit records) finds its code there.
bool HwyTargetRuns(std::int64_t ATarget);
std::size_t HwyTableIndex(std::int64_t ATarget);

// Offers across rows (kBlock per row) to records across rows (AStride per row), for ACount records.
template <typename T>
void TurnRows(const T* ASrc, int AOffers, int ACount, int AStride, T* ADst) {
    for (int j = 0; j < AOffers; ++j) {
        const T* s = ASrc + static_cast<std::ptrdiff_t>(j) * kBlock;
        for (int i = 0; i < ACount; ++i) {
            ADst[static_cast<std::ptrdiff_t>(i) * AStride + j] = s[i];
        }
    }
}

// While a pass works on one block, it asks for the utilities of the block kPrefetchBlocks ahead to be
// brought into the cache, so that memory is read while the pass computes (too many arrays are read
// side by side for the processor to follow them all by itself). Offer AOffer of the pass asks for its
// share of the arrays.
inline constexpr int kPrefetchBlocks = 2;

inline void PrefetchAhead(const TKJPassState& AS, std::int64_t AFirst, int AOffer) {
#if defined(__GNUC__)
    const std::int64_t ahead = AFirst + kPrefetchBlocks * kBlock;
    if (ahead + kBlock > AS.FPlan->RecCount()) {
        return;
    }
    const auto n = static_cast<int>(AS.FArrays.size());
    const int from = AOffer * n / AS.FOffers;
    const int to = (AOffer + 1) * n / AS.FOffers;
    for (int a = from; a < to; ++a) {
        const double* p = AS.FArrays[static_cast<std::size_t>(a)] + ahead;
        for (int q = 0; q < kBlock; q += 8) {
            __builtin_prefetch(p + q, 0, 2);
        }
        __builtin_prefetch(p + kBlock - 1, 0, 2);
    }
#endif
}

// 64-bit words of one bit per record of a block.
inline constexpr int kBlockWords = (kBlock + 63) / 64;

// The flexibility sweep leaves out the (record, offer) pairs that provably gain nothing at any level of
// the swept attribute: most offers stand far below a record's first choice whatever the level. The
// bound: the offer's total at level l differs from U - t + d_l (U its total, t its own term of the
// swept attribute, d_l the level's utility) by less than (2m + 6) u S, where m is the number of
// attributes, u = 2^-53 and S bounds the magnitudes the sums are formed from. So when U - t + max d_l,
// plus 1e-11 S, plus the tolerance stays below the first choice, the offer is "less" at every level.
// First choices are never left out (the second-choice rule applies to them). Leaving a pair out leaves
// every sum unchanged: it would add 0.0.
//
// The per-record part of that (and of the gains).
struct TKJFlexBlock {
    alignas(64) double FWeight[kBlock];    // 0 for records that do not pass
    alignas(64) double FTieFirst[kBlock];  // w / FMax1Cnt: a first choice that ties again
    alignas(64) double FTieJoin[kBlock];   // w / (FMax1Cnt + 1): another offer joins the tie
    alignas(64) double FTieSecond[kBlock]; // w / (FMax2Cnt + 1)
    alignas(64) double FLevelMax[kBlock];  // highest level utility of the record (0.0 for missing)
    alignas(64) double FMargin[kBlock];    // tolerance and room for every rounding (NaN: no bound)
    std::uint8_t FSecondOK[kBlock];        // FMax1Cnt == 1 and FMax2Cnt > 0
    std::uint64_t FPass[kBlockWords];      // bit i: record i passes the filter
};

// R.FWeight and R.FPass of the passing records ARecs[0 .. ACount - 1] of a block.
inline void SetFlexWeights(const int* ARecs, const double* AWeight, int ACount, TKJFlexBlock& AR) {
    std::fill(AR.FWeight, AR.FWeight + kBlock, 0.0);
    std::uint64_t pass[kBlockWords] = {}; // in registers, not a chain through memory
    for (int n = 0; n < ACount; ++n) {
        const int i = ARecs[n];
        AR.FWeight[i] = AWeight[n];
        pass[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    std::copy(pass, pass + kBlockWords, AR.FPass);
}

// Whether the bound may be used: a positive tolerance or the zero-tolerance rule, and few enough terms
// for its margin.
inline bool FlexBoundUsable(const TKJPassState& AS) {
    return (AS.FEpsilon > 0 || AS.FEpsilon == 0) && AS.FAfter < 1000;
}

// Fills R for the passing records ARecs[0 .. ACount - 1] of the block at AFirst, and ALevelT[i * LS + l]
// (LS = FlexGainStride(ALevelCount)) with level l's utility of record i (0.0 for a missing one). Reads
// the pass's maxima and counts; with ABound also the utility arrays of the plan, for the margin.
void PrepareFlexBlock(const TKJPassState& AS, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                      const int* ARecs, const double* AWeight, int ACount, bool ABound, TKJFlexBlock& AR,
                      double* ALevelT);

} // namespace kj::sim
