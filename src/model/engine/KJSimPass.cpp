/*
 * Chooses at run time which compiled code a simulation pass uses, allocates the pass's buffers and
 * prepares per-record data for the flexibility sweep. The Highway targets and the supported
 * instruction sets are each worked out once and cached in function-local statics; the instruction
 * set in use and an optional forced target sit in relaxed atomics that SetSimIsa and
 * SetSimPassTarget change. A TKJChoicePass reads both only in its constructor, so a change affects
 * later passes, not existing ones. Run, AddShares and AddFlexGains only forward to the function
 * pointers of the TKJPassCode picked then.
 */
#include "model/engine/KJSimPass.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#if defined(_OPENMP)
#include <omp.h>
#endif

#include "model/engine/KJSimPassCode.h"

namespace kj::sim {

// ---------------------------------------------------------------------------------------------------
// Instruction set

namespace {

// The Highway targets this processor runs, best first (the last, scalar or 128-bit emulation, runs
// everywhere), asked once.
const std::vector<std::int64_t>& Targets() {
    static const std::vector<std::int64_t> targets = HwyPassTargets();
    return targets;
}

// 0 means no target is forced; any other value is a target HwyPassCode knows, as SetSimPassTarget
// checks.
std::atomic<std::int64_t>& ForcedTarget() {
    static std::atomic<std::int64_t> target{0};
    return target;
}

// The Highway code of the best target whose instruction set is AIsa; the fallback target's when none is.
const TKJPassCode* HwyCodeFor(TKJSimIsa AIsa) {
    // Targets come best first, so the first match is the best code of AIsa; targets without code
    // are skipped.
    for (const std::int64_t target : Targets()) {
        const TKJPassCode* code = HwyPassCode(target);
        if (code != nullptr && code->FIsa == AIsa) {
            return code;
        }
    }
    // The last target is the fallback, so the result's FIsa differs from AIsa when no target
    // matched, which SupportedIsas relies on.
    return HwyPassCode(Targets().back());
}

// Bit i: this processor runs instruction set i (asked once): where one of Highway's targets of that
// instruction set runs.
unsigned SupportedIsas() {
    // Runs once. Portable is always set; for example, a processor whose best target is AVX2 gets
    // bits 0 and 1, that is 3.
    static const unsigned supported = [] {
        unsigned bits = 1u << static_cast<unsigned>(TKJSimIsa::Portable);
        for (const TKJSimIsa isa : {TKJSimIsa::Avx2, TKJSimIsa::Avx512}) {
            if (HwyCodeFor(isa)->FIsa == isa) {
                bits |= 1u << static_cast<unsigned>(isa);
            }
        }
        return bits;
    }();
    return supported;
}

TKJSimIsa BestIsa() {
    for (const TKJSimIsa isa : {TKJSimIsa::Avx512, TKJSimIsa::Avx2}) {
        if (SimIsaSupported(isa)) {
            return isa;
        }
    }
    return TKJSimIsa::Portable;
}

std::atomic<int>& ChosenIsa() {
    // Starts at the best supported set the first time it is read.
    static std::atomic<int> chosen{static_cast<int>(BestIsa())};
    return chosen;
}

} // namespace

bool SimIsaSupported(TKJSimIsa AIsa) {
    return ((SupportedIsas() >> static_cast<unsigned>(AIsa)) & 1u) != 0;
}

TKJSimIsa SimIsa() {
    return static_cast<TKJSimIsa>(ChosenIsa().load(std::memory_order_relaxed));
}

TKJSimIsa SetSimIsa(TKJSimIsa AIsa) {
    // An unsupported choice drops straight to Portable, not to the next best set.
    const TKJSimIsa used = SimIsaSupported(AIsa) ? AIsa : TKJSimIsa::Portable;
    ChosenIsa().store(static_cast<int>(used), std::memory_order_relaxed);
    return used;
}

std::vector<std::int64_t> SimPassTargets() {
    return Targets();
}

std::string SimPassTargetName(std::int64_t ATarget) {
    return HwyPassTargetName(ATarget);
}

bool SetSimPassTarget(std::int64_t ATarget) {
    // 0 is always accepted, since it only clears the forced target.
    if (ATarget != 0 && HwyPassCode(ATarget) == nullptr) {
        return false;
    }
    ForcedTarget().store(ATarget, std::memory_order_relaxed);
    return true;
}

std::int64_t SimHwyTarget() {
    const std::int64_t forced = ForcedTarget().load(std::memory_order_relaxed);
    // A forced target wins over the instruction set in use.
    return forced != 0 ? forced : HwyCodeFor(SimIsa())->FTarget;
}

int SimThreadCount(int ARequested) {
#if defined(_OPENMP)
    // A request of 0 or less means one thread per processor.
    int threads = ARequested > 0 ? ARequested : omp_get_num_procs();
    if (const char* cap = std::getenv("QUANTELLO_THREADS"); cap != nullptr) {
        try {
            // std::stoi reads leading digits, so "12abc" caps at 12; text without a number and
            // out-of-range values throw and leave no cap. Zero or negative limits are ignored.
            const int limit = std::stoi(cap);
            if (limit > 0) {
                threads = std::min(threads, limit);
            }
        } catch (const std::exception&) {
            // Not a number: no cap.
        }
    }
    // Keeps the count at least 1.
    return std::max(threads, 1);
#else
    return 1;
#endif
}

// ---------------------------------------------------------------------------------------------------
// Buffers

TKJAlignedDoubles::TKJAlignedDoubles(std::size_t ACount) : FCount(ACount) {
    // An empty buffer keeps a null pointer, and data() returns null.
    if (ACount == 0) {
        return;
    }
    // The aligned operator new must be matched by the aligned delete in TFree.
    auto* p = static_cast<double*>(::operator new[](ACount * sizeof(double), std::align_val_t{64}));
    std::fill(p, p + ACount, 0.0);
    FData.reset(p);
}

void TKJAlignedDoubles::TFree::operator()(double* AP) const {
    ::operator delete[](AP, std::align_val_t{64});
}

TKJChoicePass::TKJChoicePass(const TKJUtilPlan& APlan, double AEpsilon, int ASplitAttr) {
    FS.FPlan = &APlan;
    FS.FEpsilon = AEpsilon;
    // A forced Highway target, else the best target of the instruction set in use.
    if (const std::int64_t forced = ForcedTarget().load(std::memory_order_relaxed); forced != 0) {
        FS.FCode = HwyPassCode(forced);
    }
    if (FS.FCode == nullptr) {
        FS.FCode = HwyCodeFor(SimIsa());
    }
    FS.FOffers = APlan.OfferCount();
    // Offers rounded up to whole vectors of 8: 3 offers give 8 and 13 give 16.
    FS.FStride = StrideFor(FS.FOffers);
    // A split attribute outside 0 .. AttrCount() - 1 means no split.
    FS.FSplit = ASplitAttr >= 0 && ASplitAttr < APlan.AttrCount() ? ASplitAttr : -1;
    const auto B = static_cast<std::size_t>(kBlock);
    const auto K = static_cast<std::size_t>(FS.FStride);
    FS.FUtil = TKJAlignedDoubles(K * B);
    FS.FUtilT = TKJAlignedDoubles(K * B);
    FS.FFlagsT.assign(K * B, 0);
    FS.FFlags.assign(K * B, 0);
    // One bit per offer: a stride of 16 needs 1 word, and a stride of 72 needs 2.
    FS.FWords = (FS.FStride + 63) / 64;
    FS.FFirstBits.assign(static_cast<std::size_t>(FS.FWords) * B, 0);
    FS.FMax1 = TKJAlignedDoubles(B);
    FS.FMax2 = TKJAlignedDoubles(B);
    FS.FMax1Cnt = TKJAlignedDoubles(B);
    FS.FMax2Cnt = TKJAlignedDoubles(B);
    FS.FMoved = TKJAlignedDoubles(B);
    // The split buffers exist only with a split. FAfterTerms keeps one row even when the split is
    // the last attribute (FAfter 0).
    if (FS.FSplit >= 0) {
        FS.FAfter = APlan.AttrCount() - FS.FSplit - 1;
        FS.FPre = TKJAlignedDoubles(K * B);
        const auto after = static_cast<std::size_t>(std::max(FS.FAfter, 1));
        FS.FAfterTerms = TKJAlignedDoubles(after * K * B);
        FS.FSplitTerm = TKJAlignedDoubles(K * B);
    }
    FS.FAttrArrays.resize(static_cast<std::size_t>(APlan.AttrCount()));
    FS.FSourceArrays.assign(static_cast<std::size_t>(FS.FOffers) * static_cast<std::size_t>(APlan.AttrCount()),
                            {-1, -1});
    // For every offer and attribute, the source's low and high arrays are listed once per
    // attribute in FAttrArrays and added to FArrays. The source's entry (side 0 low, side 1 high)
    // gets the first position of that pointer in FArrays and stays -1 where the pointer is null.
    for (int a = 0; a < APlan.AttrCount(); ++a) {
        auto& arrays = FS.FAttrArrays[static_cast<std::size_t>(a)];
        for (int j = 0; j < FS.FOffers; ++j) {
            const TKJTermSource& src = APlan.Source(j, a);
            auto& index = FS.FSourceArrays[static_cast<std::size_t>(j * APlan.AttrCount() + a)];
            int side = 0;
            for (const double* p : {src.FLo, src.FHi}) {
                if (p != nullptr && std::find(arrays.begin(), arrays.end(), p) == arrays.end()) {
                    arrays.push_back(p);
                    FS.FArrays.push_back(p);
                }
                if (p != nullptr) {
                    index[static_cast<std::size_t>(side)] =
                        static_cast<int>(std::find(FS.FArrays.begin(), FS.FArrays.end(), p) - FS.FArrays.begin());
                }
                ++side;
            }
        }
    }
    // One state byte per array of FArrays, plus one more entry.
    FS.FArrayState.assign(FS.FArrays.size() + 1, 0);
}

// All sums start at zero, and no offer is scaled until FScaled is set.
TKJShareSums::TKJShareSums(int AStride)
    : FMean1(static_cast<std::size_t>(AStride)), FMean2(static_cast<std::size_t>(AStride)),
      FMean3(static_cast<std::size_t>(AStride)), FBase2(static_cast<std::size_t>(AStride)),
      FBase3(static_cast<std::size_t>(AStride)), FPref(static_cast<std::size_t>(AStride)),
      FReach(static_cast<std::size_t>(AStride)), FScaled(static_cast<std::size_t>(AStride), 0) {}

// ---------------------------------------------------------------------------------------------------
// Dispatch

void TKJChoicePass::Run(std::int64_t AFirst, int ACount) {
    // ACount must be 1 .. kBlock, and the block's results are only valid until the next Run.
    FS.FCode->FRun(FS, AFirst, ACount);
}

void AddShares(const TKJChoicePass& APass, const int* ARecs, const double* AWeight, const double* AShare, int ACount,
               TKJShareSums& ASums) {
    APass.State().FCode->FAddShares(APass, ARecs, AWeight, AShare, ACount, ASums);
}

void AddFlexGains(TKJChoicePass& APass, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                  const int* ARecs, const double* AWeight, int ACount, double* AGain) {
    APass.State().FCode->FAddFlexGains(APass, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, AGain);
}

// ---------------------------------------------------------------------------------------------------
// Flexibility set-up of the Highway sweep

void PrepareFlexBlock(const TKJPassState& AS, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                      const int* ARecs, const double* AWeight, int ACount, bool ABound, TKJFlexBlock& AR,
                      double* ALevelT) {
    const int ls = FlexGainStride(ALevelCount);
    // This assumes ACount >= 1 and ARecs ascending. Records after the last passing one are neither
    // read nor written.
    const int count = ARecs[ACount - 1] + 1; // records of the block that matter
    SetFlexWeights(ARecs, AWeight, ACount, AR);
    // Per record: the largest magnitude among the utility arrays of every attribute, summed over the
    // attributes (a bound on the magnitudes any offer's total is formed from).
    double size[kBlock] = {};
    // Without ABound the sizes stay 0 and no margin is written.
    if (ABound) {
        for (const auto& arrays : AS.FAttrArrays) {
            double largest[kBlock] = {};
            for (const double* p : arrays) {
                for (int i = 0; i < count; ++i) {
                    largest[i] = std::max(std::fabs(p[AFirst + i]), largest[i]);
                }
            }
            for (int i = 0; i < count; ++i) {
                size[i] += largest[i];
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        const double w = AR.FWeight[i];
        const double c1 = AS.FMax1Cnt.data()[i];
        const double c2 = AS.FMax2Cnt.data()[i];
        // Tie shares of the record's weight. With one first and one second choice: first w,
        // joining the first w / 2, joining the second w / 2.
        AR.FTieFirst[i] = w / c1;
        AR.FTieJoin[i] = w / (c1 + 1);
        AR.FTieSecond[i] = w / (c2 + 1);
        // The second-choice rule applies only with a single first choice and at least one second.
        AR.FSecondOK[i] = c1 == 1 && c2 > 0;
        double* level = ALevelT + static_cast<std::ptrdiff_t>(i) * ls;
        double hi = 0;
        double mag = 0;
        for (int l = 0; l < ls; ++l) {
            // Padding levels up to ls are stored as 0.0 but take no part in the highest level or
            // the magnitude.
            const double d = l < ALevelCount ? ALevels[l][AFirst + i] : 0.0;
            const double t = d > kKJMissingValue ? d : 0.0;
            level[l] = t;
            if (l < ALevelCount) {
                // The highest level starts from level 0's own value, so it can be negative. With
                // no levels it stays 0.
                hi = l == 0 ? t : std::max(t, hi);
                mag = std::max(std::fabs(t), mag);
            }
        }
        AR.FLevelMax[i] = hi;
        if (ABound) {
            // Every magnitude a total at some level is formed from, the first choice's, and the tolerance.
            const double m1 = AS.FMax1.data()[i];
            // This is the given epsilon, else a slightly widened relative tolerance. For a first
            // choice of 5 it is 5 * 1.000001e-12, and for 0.2 it is 1.000001e-12.
            const double tol = AS.FEpsilon > 0 ? AS.FEpsilon : std::max(std::fabs(m1), 1.0) * 1.000001e-12;
            const double all = ((size[i] + mag) + std::fabs(m1)) + tol;
            // The margin is 1e-11 of every magnitude involved plus a slightly enlarged tolerance.
            // The 1e-300 keeps it above zero when all of them are 0.
            AR.FMargin[i] = (all * 1e-11 + tol * 1.000000001) + 1e-300;
        }
    }
}

} // namespace kj::sim
