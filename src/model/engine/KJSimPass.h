#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/engine/KJSimKernel.h"

// One simulation pass over blocks of records. For each block the pass sums every active offer's total
// utility (records across vector lanes), decides first and second choices, and turns the results so
// that a record's values for all offers lie side by side (offers across vector lanes) for the share
// and flexibility sums that follow. Every sum keeps the order and the operations of the per-record
// definition, so the results are bit-identical to it.
//
// The work is done by the code of KJSimPassCode.h: one source that Highway compiles for every instruction
// set, chosen at run time. Every target gives the same bits.
namespace kj::sim {

enum class TKJSimIsa : std::uint8_t { Portable, Avx2, Avx512 };

struct TKJPassCode;

// Whether this processor runs AIsa.
bool SimIsaSupported(TKJSimIsa AIsa);
// The instruction set in use: the best supported one unless SetSimIsa chose another.
TKJSimIsa SimIsa();
// Chooses the instruction set (tests and benchmarks compare them); an unsupported choice falls back to
// the portable code. Returns the one now in use.
TKJSimIsa SetSimIsa(TKJSimIsa AIsa);

// The Highway targets of the passes this processor runs, best first, and a target's name.
std::vector<std::int64_t> SimPassTargets();
std::string SimPassTargetName(std::int64_t ATarget);
// Forces the Highway code of ATarget (tests and benchmarks compare the targets); 0 goes back to the code
// of SimIsa(). Returns false (and changes nothing) for a target this processor does not run.
bool SetSimPassTarget(std::int64_t ATarget);
// The Highway target of the code in use: the one SetSimPassTarget forced, else the best target of
// SimIsa(). The code compiled per target beside the passes (the logit records) follows it.
std::int64_t SimHwyTarget();

// The number of threads a simulation asking for ARequested threads (0: every core) runs on: capped by
// the environment variable QUANTELLO_THREADS when it holds a positive number; 1 in a build without
// OpenMP.
int SimThreadCount(int ARequested);

// Doubles on a 64-byte boundary, zero-filled.
class TKJAlignedDoubles {
public:
    TKJAlignedDoubles() = default;
    explicit TKJAlignedDoubles(std::size_t ACount);
    double* data() { return FData.get(); }
    const double* data() const { return FData.get(); }
    std::size_t size() const { return FCount; }

private:
    struct TFree {
        void operator()(double* AP) const;
    };
    std::unique_ptr<double[], TFree> FData;
    std::size_t FCount = 0;
};

// The buffers of a pass. Offers across rows and records across columns (kBlock per row) as summed;
// then the same turned, a record's values for all offers in one row of Stride() entries.
struct TKJPassState {
    const TKJUtilPlan* FPlan = nullptr;
    const TKJPassCode* FCode = nullptr; // the instruction set's code (chosen once per pass)
    double FEpsilon = 0;
    int FSplit = -1;
    int FOffers = 0;
    int FStride = 0;
    int FAfter = 0;
    TKJAlignedDoubles FUtil, FUtilT;
    // With a split attribute, offers across rows as summed: the sum of the attributes before it, and
    // the terms of the attributes after it (term k of offer j at FAfterTerms[(k * Stride + j) * kBlock]).
    TKJAlignedDoubles FPre, FAfterTerms;
    // With a split attribute: each offer's term of the split attribute, per record. Per attribute the
    // utility arrays the offers read.
    TKJAlignedDoubles FSplitTerm;
    std::vector<std::vector<const double*>> FAttrArrays;
    std::vector<const double*> FArrays; // every utility array the offers read, once
    // Per source (offer * attributes + attribute): the index in FArrays of its array(s), -1 for none;
    // per array of FArrays a byte the vector code uses while it works on a block.
    std::vector<std::array<int, 2>> FSourceArrays;
    std::vector<std::uint8_t> FArrayState;
    std::vector<std::uint8_t> FFlagsT;
    std::vector<std::uint8_t> FFlags; // Highway's sweep: offers across rows
    int FWords = 1;                   // 64-bit words per record of FFirstBits
    std::vector<std::uint64_t> FFirstBits;
    TKJAlignedDoubles FMax1, FMax2, FMax1Cnt, FMax2Cnt, FMoved;
};

class TKJChoicePass {
public:
    // APlan (which must outlive the pass) holds the active offers' utility sources. With ASplitAttr >= 0
    // the pass also keeps, per offer, the sum of the attributes before ASplitAttr and the terms of the
    // attributes after it, for the flexibility sweep of that attribute.
    TKJChoicePass(const TKJUtilPlan& APlan, double AEpsilon, int ASplitAttr = -1);

    // Records AFirst .. AFirst + ACount - 1 (1 <= ACount <= kBlock).
    void Run(std::int64_t AFirst, int ACount);

    // Row length of the per-record rows of a pass over AOffers offers.
    static int StrideFor(int AOffers) { return std::max(8, (AOffers + 7) / 8 * 8); }

    int Offers() const { return FS.FOffers; }
    // Row length of the per-record rows: the number of offers rounded up to whole vectors.
    int Stride() const { return FS.FStride; }
    double Epsilon() const { return FS.FEpsilon; }

    // Record i of the block: total utility of every active offer (without a split attribute).
    const double* Util(int AI) const { return FS.FUtilT.data() + Row(AI); }
    // The block's total utilities as summed, offers across rows: offer j of record i at j * kBlock + i
    // (without a split attribute).
    const double* BlockUtil() const { return FS.FUtil.data(); }
    // Record i: 1 where the offer is a first choice, 2 a second choice, else 0.
    const std::uint8_t* Flags(int AI) const { return FS.FFlagsT.data() + Row(AI); }
    // Record i: bit j of word j / 64 is set where offer j is a first choice (without a split attribute).
    int FirstWords() const { return FS.FWords; }
    const std::uint64_t* FirstBits(int AI) const {
        return FS.FFirstBits.data() + static_cast<std::size_t>(AI) * static_cast<std::size_t>(FS.FWords);
    }
    double Max1(int AI) const { return FS.FMax1.data()[AI]; }
    double Max2(int AI) const { return FS.FMax2.data()[AI]; }
    int Max1Cnt(int AI) const { return static_cast<int>(FS.FMax1Cnt.data()[AI]); }
    int Max2Cnt(int AI) const { return static_cast<int>(FS.FMax2Cnt.data()[AI]); }
    // Whether the running maximum of record i ever rose above its start value.
    bool Moved(int AI) const { return FS.FMoved.data()[AI] != 0; }

    // With a split attribute: the attribute, and the number of attributes after it.
    int SplitAttr() const { return FS.FSplit; }
    int AfterCount() const { return FS.FAfter; }

    const TKJPassState& State() const { return FS; }
    TKJPassState& State() { return FS; }

private:
    std::size_t Row(int AI) const { return static_cast<std::size_t>(AI) * static_cast<std::size_t>(FS.FStride); }
    TKJPassState FS;
};

// Per-offer sums of the share rule (offers across lanes, Stride() entries each).
struct TKJShareSums {
    explicit TKJShareSums(int AStride);
    TKJAlignedDoubles FMean1, FMean2, FMean3, FBase2, FBase3, FPref;
    // Per offer: the first-year reach its share is scaled by, and whether it is scaled.
    TKJAlignedDoubles FReach;
    std::vector<std::uint8_t> FScaled;
};

// Adds the passing records ARecs[0 .. ACount - 1] of the pass's block, in order: record ARecs[n] weighs
// AWeight[n] and gives each of its first choices AShare[n] (the weight divided by the number of first
// choices). Means over all records, over first choices and over the rest, their bases, and the shares
// (times the reach for scaled offers).
void AddShares(const TKJChoicePass& APass, const int* ARecs, const double* AWeight, const double* AShare, int ACount,
               TKJShareSums& ASums);

// Entries per offer in the gains of AddFlexGains: the level count rounded up to whole vectors.
inline int FlexGainStride(int ALevelCount) {
    return (ALevelCount + 7) / 8 * 8;
}

// The flexibility sweep of the pass's split attribute over the passing records ARecs[0 .. ACount - 1]
// of the block starting at record AFirst: ALevels[l] is level l's utility array. For every offer and
// level, what the offer would gain at that level is added to AGain[offer * FlexGainStride(levels) +
// level], record by record in order. The pass's flags of the block are complete only after this call
// (the vector sweep works them out itself).
void AddFlexGains(TKJChoicePass& APass, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                  const int* ARecs, const double* AWeight, int ACount, double* AGain);

} // namespace kj::sim
