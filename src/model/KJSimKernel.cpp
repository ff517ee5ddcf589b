/*
 * Prepares and runs the per-record part of choice simulation. ResolveTermSource finds where an
 * offer's utility for one attribute comes from. The source is one level's per-record array, two
 * arrays interpolated for a numeric value, or none, and TKJUtilPlan::Build resolves this for every
 * offer and attribute. BlockChoices takes a block of records' utilities, one run of kBlock values
 * per offer, and finds per record the best and second-best utility with their tie counts. It then
 * flags each offer as tying the best, the second, or neither.
 */
#include "model/KJSimKernel.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/KJConj.h"
#include "model/KJConjOffer.h"

namespace kj::sim {

namespace {

// A level's array must hold a value for each of the ARecCount records.
bool Covers(const TKJConjAttr& AAttr, int ALvl, int ARecCount) {
    return AAttr.FLvlData[static_cast<std::size_t>(ALvl)].size() >= static_cast<std::size_t>(ARecCount);
}

// A single level: its array, or no utility when the level does not exist.
bool SingleLevel(const TKJConjAttr& AAttr, int ALvl, int ARecCount, TKJTermSource& AOut) {
    // A level index outside the attribute's levels gives no utility and still succeeds; only a
    // level whose array is too short fails.
    AOut = {};
    if (ALvl < 0 || static_cast<std::size_t>(ALvl) >= AAttr.FLvlData.size()) {
        return true;
    }
    if (!Covers(AAttr, ALvl, ARecCount)) {
        return false;
    }
    AOut.FKind = TKJTermSource::Single;
    AOut.FLo = AAttr.FLvlData[static_cast<std::size_t>(ALvl)].data();
    return true;
}

} // namespace

// Returns false only when a needed level array does not cover every record. A missing attribute,
// or an offer with no level for AAttrIdx, gives an empty source and true.
bool ResolveTermSource(const TKJConjOffer& AOffer, int AAttrIdx, int ARecCount, TKJTermSource& AOut) {
    AOut = {};
    const TKJConjAttr* attr = AOffer.Conj().At(AAttrIdx);
    if (attr == nullptr || static_cast<std::size_t>(AAttrIdx) >= AOffer.FAttrLvl.size()) {
        return true;
    }
    const auto* num = attr->AsNUM();
    if (num == nullptr) {
        return SingleLevel(*attr, AOffer.GetAttrLvlInt(AAttrIdx).L1, ARecCount, AOut);
    }
    // A numeric value: the utility of the lowest allowed level at or below it, of the highest allowed
    // level at or above it, of a level it equals, or interpolated between its two neighbouring levels.
    const auto& v = num->FLvlValue;
    // The allowed range of levels depends on the offer's brand. A negative bound, or one beyond
    // the level values, gives no utility.
    const int b = AOffer.GetBrandLvl();
    const int lo = attr->GetMinAllowed(b);
    const int hi = attr->GetMaxAllowed(b);
    if (lo < 0 || hi < 0 || static_cast<std::size_t>(lo) >= v.size() || static_cast<std::size_t>(hi) >= v.size()) {
        return true;
    }
    const double x = AOffer.FAttrLvl[static_cast<std::size_t>(AAttrIdx)];
    if (v[static_cast<std::size_t>(lo)] >= x) {
        return SingleLevel(*attr, lo, ARecCount, AOut);
    }
    if (v[static_cast<std::size_t>(hi)] <= x) {
        return SingleLevel(*attr, hi, ARecCount, AOut);
    }
    // The scan takes the values to rise from lo to hi and stops at the first level equal to or
    // above x. An x that compares with none of them, such as NaN, ends with no utility.
    for (int i = lo + 1; i <= hi; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        if (x == v[ii]) {
            return SingleLevel(*attr, i, ARecCount, AOut);
        }
        if (x < v[ii]) {
            // A level that has a value but no array gives no utility.
            if (ii >= attr->FLvlData.size()) {
                return true;
            }
            if (!Covers(*attr, i - 1, ARecCount) || !Covers(*attr, i, ARecCount)) {
                return false;
            }
            AOut.FKind = TKJTermSource::Interp;
            AOut.FLo = attr->FLvlData[ii - 1].data();
            AOut.FHi = attr->FLvlData[ii].data();
            // Example: levels 10 and 20 with x 12.5 give FP = (20 - 12.5) / 10 = 0.75 and FQ =
            // 0.25. FP goes with the lower level, FLo: x at that level gives FP 1, and x at the
            // upper level gives FP 0.
            AOut.FP = (v[ii] - x) / (v[ii] - v[ii - 1]);
            AOut.FQ = 1 - AOut.FP;
            return true;
        }
    }
    return true;
}

bool TKJUtilPlan::Build(const TKJConj& AConj, const std::vector<const TKJConjOffer*>& AOffers, int ARecCount) {
    FOfferCount = static_cast<int>(AOffers.size());
    FRecCount = ARecCount;
    FAttrCount = AConj.Count();
    // Sources are laid out offer by offer, FAttrCount per offer: offer 2, attribute 3 of 5
    // attributes sits at index 13. All sources start empty.
    FSources.assign(static_cast<std::size_t>(FOfferCount) * static_cast<std::size_t>(FAttrCount), {});
    for (int k = 0; k < FOfferCount; ++k) {
        for (int a = 0; a < FAttrCount; ++a) {
            // The first failing source stops the build with false, leaving later entries empty.
            if (!ResolveTermSource(*AOffers[static_cast<std::size_t>(k)], a, ARecCount,
                                   FSources[static_cast<std::size_t>(k * FAttrCount + a)])) {
                return false;
            }
        }
    }
    return true;
}

namespace {

template <bool ZeroEpsilon>
void BlockChoicesT(const double* AUtil, int AOffers, int ACount, double AEpsilon, TKJBlockChoices& O,
                   std::uint8_t* AFlags) {
    // Both maxima start at KJMissingValue with counts 0. FMoved stays 0 until some offer replaces
    // the best.
    for (int i = 0; i < ACount; ++i) {
        O.FMax1[i] = KJMissingValue;
        O.FMax2[i] = KJMissingValue;
        O.FMax1Cnt[i] = 0;
        O.FMax2Cnt[i] = 0;
        O.FMoved[i] = 0;
    }
    for (int j = 0; j < AOffers; ++j) {
        const double* u = AUtil + static_cast<std::ptrdiff_t>(j) * kBlock;
        for (int i = 0; i < ACount; ++i) {
            const double x = u[i];
            const double m1 = O.FMax1[i];
            const double m2 = O.FMax2[i];
            const double c1 = O.FMax1Cnt[i];
            const double c2 = O.FMax2Cnt[i];
            // Plain (non-short-circuit) logic and selects, so the loop runs across records in vectors.
            const bool eq1 = std::fabs(x - m1) <= Tolerance<ZeroEpsilon>(x, m1, AEpsilon);
            // Example with the best at 5 (count 1) and the second at 3 (count 1). An x of 5 ties
            // the best, making its count 2. An x of 4 lies between, so the second becomes 4 with
            // count 1, and an x of 3 ties the second, making its count 2. An x of 7 beats the
            // best: 5 with count 1 becomes the second, and 7 with count 1 the best.
            const bool lt1 = !eq1 & (x < m1);
            // gt1 holds for every x neither equal to nor below the best, NaN included.
            const bool gt1 = !eq1 & !lt1;
            const bool eq2 = std::fabs(x - m2) <= Tolerance<ZeroEpsilon>(x, m2, AEpsilon);
            const bool gt2 = lt1 & !eq2 & !(x < m2);
            const bool eqs = lt1 & eq2;
            const double keep2 = eqs ? c2 + 1.0 : c2;
            const double cnt2 = gt2 ? 1.0 : keep2;
            const double val2 = gt2 ? x : m2;
            // These stores take the old best from m1 and c1, so it drops to second even though
            // FMax1 is overwritten below.
            O.FMax2[i] = gt1 ? m1 : val2;
            O.FMax2Cnt[i] = gt1 ? c1 : cnt2;
            const double keep1 = eq1 ? c1 + 1.0 : c1;
            O.FMax1[i] = gt1 ? x : m1;
            O.FMax1Cnt[i] = gt1 ? 1.0 : keep1;
            O.FMoved[i] = gt1 ? 1.0 : O.FMoved[i];
        }
    }
    // After all offers are seen, each offer is flagged per record: 1 when it ties the final best,
    // else 2 when it ties the final second, else 0.
    for (int j = 0; j < AOffers; ++j) {
        const double* u = AUtil + static_cast<std::ptrdiff_t>(j) * kBlock;
        std::uint8_t* f = AFlags + static_cast<std::ptrdiff_t>(j) * kBlock;
        for (int i = 0; i < ACount; ++i) {
            const double x = u[i];
            const double m1 = O.FMax1[i];
            const double m2 = O.FMax2[i];
            const bool eq1 = std::fabs(x - m1) <= Tolerance<ZeroEpsilon>(x, m1, AEpsilon);
            const bool eq2 = std::fabs(x - m2) <= Tolerance<ZeroEpsilon>(x, m2, AEpsilon);
            const std::uint8_t second = eq2 ? 2 : 0;
            f[i] = eq1 ? 1 : second;
        }
    }
}

#if defined(__SSE2__)
// The same decisions for a positive (or negative) tolerance, two records per step: every comparison is
// the one CompareUtil makes (|x - m| <= eps is equal, otherwise x < m is less, anything else, NaN
// included, is greater), so the results are the same bit for bit.
void BlockChoicesSSE2(const double* AUtil, int AOffers, int ACount, double AEpsilon, TKJBlockChoices& O,
                      std::uint8_t* AFlags) {
    const int n = (ACount + 1) & ~1; // arrays hold kBlock (even) entries; lanes past ACount are ignored
    const __m128d eps = _mm_set1_pd(AEpsilon);
    // Clearing the sign bit with andnot gives |x - m|, and ones is an all-bits mask used to negate
    // other masks.
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d ones = _mm_castsi128_pd(_mm_set1_epi32(-1));
    const __m128d one = _mm_set1_pd(1.0);
    // select takes a where the mask m is set and b elsewhere, lane by lane.
    auto select = [](__m128d m, __m128d a, __m128d b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); };
    for (int i = 0; i < n; i += 2) {
        _mm_storeu_pd(O.FMax1 + i, _mm_set1_pd(KJMissingValue));
        _mm_storeu_pd(O.FMax2 + i, _mm_set1_pd(KJMissingValue));
        _mm_storeu_pd(O.FMax1Cnt + i, _mm_setzero_pd());
        _mm_storeu_pd(O.FMax2Cnt + i, _mm_setzero_pd());
        _mm_storeu_pd(O.FMoved + i, _mm_setzero_pd());
    }
    for (int j = 0; j < AOffers; ++j) {
        const double* u = AUtil + static_cast<std::ptrdiff_t>(j) * kBlock;
        for (int i = 0; i < n; i += 2) {
            const __m128d x = _mm_loadu_pd(u + i);
            const __m128d m1 = _mm_loadu_pd(O.FMax1 + i);
            const __m128d m2 = _mm_loadu_pd(O.FMax2 + i);
            const __m128d c1 = _mm_loadu_pd(O.FMax1Cnt + i);
            const __m128d c2 = _mm_loadu_pd(O.FMax2Cnt + i);
            // cmple and cmplt are false for NaN, so a NaN lane is never equal and never less,
            // hence greater, as in the scalar code.
            const __m128d eq1 = _mm_cmple_pd(_mm_andnot_pd(sign, _mm_sub_pd(x, m1)), eps);
            const __m128d lt1 = _mm_andnot_pd(eq1, _mm_cmplt_pd(x, m1));
            const __m128d gt1 = _mm_andnot_pd(_mm_or_pd(eq1, lt1), ones);
            const __m128d eq2 = _mm_cmple_pd(_mm_andnot_pd(sign, _mm_sub_pd(x, m2)), eps);
            const __m128d gt2 = _mm_and_pd(lt1, _mm_andnot_pd(_mm_or_pd(eq2, _mm_cmplt_pd(x, m2)), ones));
            const __m128d eqs = _mm_and_pd(lt1, eq2);
            const __m128d cnt2 = select(gt2, one, select(eqs, _mm_add_pd(c2, one), c2));
            const __m128d val2 = select(gt2, x, m2);
            _mm_storeu_pd(O.FMax2 + i, select(gt1, m1, val2));
            _mm_storeu_pd(O.FMax2Cnt + i, select(gt1, c1, cnt2));
            _mm_storeu_pd(O.FMax1 + i, select(gt1, x, m1));
            _mm_storeu_pd(O.FMax1Cnt + i, select(gt1, one, select(eq1, _mm_add_pd(c1, one), c1)));
            _mm_storeu_pd(O.FMoved + i, select(gt1, one, _mm_loadu_pd(O.FMoved + i)));
        }
    }
    for (int j = 0; j < AOffers; ++j) {
        const double* u = AUtil + static_cast<std::ptrdiff_t>(j) * kBlock;
        std::uint8_t* f = AFlags + static_cast<std::ptrdiff_t>(j) * kBlock;
        for (int i = 0; i < n; i += 2) {
            const __m128d x = _mm_loadu_pd(u + i);
            const int eq1 =
                _mm_movemask_pd(_mm_cmple_pd(_mm_andnot_pd(sign, _mm_sub_pd(x, _mm_loadu_pd(O.FMax1 + i))), eps));
            const int eq2 =
                _mm_movemask_pd(_mm_cmple_pd(_mm_andnot_pd(sign, _mm_sub_pd(x, _mm_loadu_pd(O.FMax2 + i))), eps));
            // movemask puts lane 0's comparison in bit value 1 and lane 1's in bit value 2.
            f[i] = (eq1 & 1) != 0 ? 1 : ((eq2 & 1) != 0 ? 2 : 0);
            f[i + 1] = (eq1 & 2) != 0 ? 1 : ((eq2 & 2) != 0 ? 2 : 0);
        }
    }
}
#endif

} // namespace

void BlockChoices(const double* AUtil, int AOffers, int ACount, double AEpsilon, TKJBlockChoices& AOut,
                  std::uint8_t* AFlags) {
    // A zero tolerance takes the scalar template specialised for it. Any other tolerance takes the
    // SSE2 path when the build has SSE2, and otherwise the general scalar template.
    if (AEpsilon == 0) {
        BlockChoicesT<true>(AUtil, AOffers, ACount, AEpsilon, AOut, AFlags);
        return;
    }
#if defined(__SSE2__)
    BlockChoicesSSE2(AUtil, AOffers, ACount, AEpsilon, AOut, AFlags);
#else
    BlockChoicesT<false>(AUtil, AOffers, ACount, AEpsilon, AOut, AFlags);
#endif
}

} // namespace kj::sim
