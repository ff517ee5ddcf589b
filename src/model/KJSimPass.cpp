/*
 * Picks which instruction-set code runs the simulation passes and forwards each pass call to it.
 * The best code this processor supports is chosen on first use; SetSimIsa may replace it, but only
 * with a supported set, otherwise the portable code. TKJChoicePass sizes every block buffer of its
 * state from the plan's offer count, and adds the split-attribute buffers when a valid split
 * attribute is given. Run, AddShares and AddFlexGains go through the chosen code's function
 * pointers.
 */
#include "model/KJSimPass.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "model/KJSimPassCode.h"

namespace kj::sim {

// ---------------------------------------------------------------------------------------------------
// Instruction set

namespace {

// The codes of a pass, best first; the portable code runs everywhere.
constexpr const TKJPassCode* kPassCodes[] = {
#if KJ_SIM_X86
    &kAvx512PassCode,
#endif
    &kPortablePassCode,
};

// Returns nullptr for an instruction set with no entry in kPassCodes; the constructor then falls
// back to the portable code.
const TKJPassCode* CodeFor(TKJSimIsa AIsa) {
    for (const TKJPassCode* code : kPassCodes) {
        if (code->FIsa == AIsa) {
            return code;
        }
    }
    return nullptr;
}

// Bit i: this processor runs the code of instruction set i (asked once).
unsigned SupportedIsas() {
    // The static local is initialised once, thread-safely, so each code's FSupported test runs
    // only once per process.
    static const unsigned supported = [] {
        unsigned bits = 0;
        for (const TKJPassCode* code : kPassCodes) {
            if (code->FSupported()) {
                // The bit position is the enum value, so TKJSimIsa values must stay below the
                // width of unsigned.
                bits |= 1u << static_cast<unsigned>(code->FIsa);
            }
        }
        return bits;
    }();
    return supported;
}

TKJSimIsa BestIsa() {
    // kPassCodes lists codes best first, so the first supported one is the best.
    for (const TKJPassCode* code : kPassCodes) {
        if (SimIsaSupported(code->FIsa)) {
            return code->FIsa;
        }
    }
    return TKJSimIsa::Portable;
}

std::atomic<int>& ChosenIsa() {
    // Initialised on first use with the best supported set; relaxed order suffices because only
    // the value itself is shared.
    static std::atomic<int> chosen{static_cast<int>(BestIsa())};
    return chosen;
}

} // namespace

bool SimIsaSupported(TKJSimIsa AIsa) {
    // Portable counts as supported whatever its bit says.
    return AIsa == TKJSimIsa::Portable || ((SupportedIsas() >> static_cast<unsigned>(AIsa)) & 1u) != 0;
}

TKJSimIsa SimIsa() {
    return static_cast<TKJSimIsa>(ChosenIsa().load(std::memory_order_relaxed));
}

TKJSimIsa SetSimIsa(TKJSimIsa AIsa) {
    // An unsupported request falls back to portable, and the set actually stored is returned.
    const TKJSimIsa used = SimIsaSupported(AIsa) ? AIsa : TKJSimIsa::Portable;
    ChosenIsa().store(static_cast<int>(used), std::memory_order_relaxed);
    return used;
}

// ---------------------------------------------------------------------------------------------------
// Buffers

TKJAlignedDoubles::TKJAlignedDoubles(std::size_t ACount) : FCount(ACount) {
    // A zero count allocates nothing and leaves FData empty.
    if (ACount == 0) {
        return;
    }
    // The buffers are 64-byte aligned because the vector code loads and stores them with aligned
    // instructions; TFree releases them with the matching aligned delete.
    auto* p = static_cast<double*>(::operator new[](ACount * sizeof(double), std::align_val_t{64}));
    std::fill(p, p + ACount, 0.0);
    FData.reset(p);
}

void TKJAlignedDoubles::TFree::operator()(double* p) const {
    ::operator delete[](p, std::align_val_t{64});
}

TKJChoicePass::TKJChoicePass(const TKJUtilPlan& APlan, double AEpsilon, int ASplitAttr) {
    S.FPlan = &APlan;
    S.FEpsilon = AEpsilon;
    // The vector code relies on a tolerance that is positive (or the zero-epsilon rule, whose tolerance
    // is positive too); a negative or NaN tolerance takes the portable code.
    const TKJPassCode* code = CodeFor(AEpsilon >= 0 ? SimIsa() : TKJSimIsa::Portable);
    S.FCode = code != nullptr ? code : &kPortablePassCode;
    S.FOffers = APlan.OfferCount();
    // The row stride rounds the offer count up to a multiple of 8, at least 8: 13 offers give 16,
    // and 0 offers give 8.
    S.FStride = std::max(8, (S.FOffers + 7) / 8 * 8);
    // An out-of-range split attribute becomes -1, so no split buffers are made.
    S.FSplit = ASplitAttr >= 0 && ASplitAttr < APlan.AttrCount() ? ASplitAttr : -1;
    const auto B = static_cast<std::size_t>(kBlock);
    const auto K = static_cast<std::size_t>(S.FStride);
    S.FUtil = TKJAlignedDoubles(K * B);
    S.FUtilT = TKJAlignedDoubles(K * B);
    S.FFlagsT.assign(K * B, 0);
    S.FFlags.assign(K * B, 0);
    // One 64-bit word holds first-choice bits for 64 offers: a stride of 16 needs 1 word, and 72
    // needs 2.
    S.FWords = (S.FStride + 63) / 64;
    S.FFirstBits.assign(static_cast<std::size_t>(S.FWords) * B, 0);
    S.FMax1 = TKJAlignedDoubles(B);
    S.FMax2 = TKJAlignedDoubles(B);
    S.FMax1Cnt = TKJAlignedDoubles(B);
    S.FMax2Cnt = TKJAlignedDoubles(B);
    S.FMoved = TKJAlignedDoubles(B);
    if (S.FSplit >= 0) {
        // Attributes after the split: with 5 attributes and split 2, FAfter is 2.
        S.FAfter = APlan.AttrCount() - S.FSplit - 1;
        S.FPre = TKJAlignedDoubles(K * B);
        S.FPreT = TKJAlignedDoubles(K * B);
        // At least one row is allocated so the buffer is not empty when the split is the last
        // attribute.
        const auto after = static_cast<std::size_t>(std::max(S.FAfter, 1));
        S.FAfterTerms = TKJAlignedDoubles(after * K * B);
        S.FSplitTerm = TKJAlignedDoubles(K * B);
        S.FRecSize = TKJAlignedDoubles(B);
        S.FAttrArrays.resize(static_cast<std::size_t>(APlan.AttrCount()));
        for (int a = 0; a < APlan.AttrCount(); ++a) {
            auto& arrays = S.FAttrArrays[static_cast<std::size_t>(a)];
            for (int j = 0; j < S.FOffers; ++j) {
                const TKJTermSource& src = APlan.Source(j, a);
                for (const double* p : {src.FLo, src.FHi}) {
                    // Each attribute lists the distinct utility arrays any offer reads from it,
                    // lower and upper alike; an array shared by several offers appears once.
                    if (p != nullptr && std::find(arrays.begin(), arrays.end(), p) == arrays.end()) {
                        arrays.push_back(p);
                    }
                }
            }
        }
        S.FAfterT = TKJAlignedDoubles(after * K * B);
    }
}

TKJShareSums::TKJShareSums(int AStride)
    : FMean1(static_cast<std::size_t>(AStride)), FMean2(static_cast<std::size_t>(AStride)),
      FMean3(static_cast<std::size_t>(AStride)), FBase2(static_cast<std::size_t>(AStride)),
      FBase3(static_cast<std::size_t>(AStride)), FPref(static_cast<std::size_t>(AStride)),
      FReach(static_cast<std::size_t>(AStride)), FScaled(static_cast<std::size_t>(AStride), 0) {}

// ---------------------------------------------------------------------------------------------------
// Dispatch

void TKJChoicePass::Run(std::int64_t AFirst, int ACount) {
    S.FCode->FRun(S, AFirst, ACount);
}

void AddShares(const TKJChoicePass& APass, const int* ARecs, const double* AWeight, const double* AShare, int ACount,
               TKJShareSums& ASums) {
    APass.State().FCode->FAddShares(APass, ARecs, AWeight, AShare, ACount, ASums);
}

void AddFlexGains(TKJChoicePass& APass, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                  const int* ARecs, const double* AWeight, int ACount, double* AGain) {
    APass.State().FCode->FAddFlexGains(APass, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, AGain);
}

} // namespace kj::sim
