#include <algorithm>
#include <cmath>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/KJSimPassCode.h"

// The portable code of a simulation pass: plain loops without branches where they matter, so that the
// compiler can run them in the vectors of the build's baseline instruction set (with SSE2 the choices
// are written out in its vectors, their running state kept in registers).
namespace kj::sim {

namespace {

// U[i] += term(first + i); with Store, the terms are also stored in T (0.0 for a missing utility). The
// loops have no branches, so that they run in vectors.
template <bool Store>
void AddSourceTerms(const TKJTermSource& Src, std::int64_t AFirst, int ACount, double* __restrict U,
                    double* __restrict T) {
    switch (Src.FKind) {
    case TKJTermSource::Single: {
        const double* __restrict s = Src.FLo + AFirst;
        for (int i = 0; i < ACount; ++i) {
            const double v = s[i];
            const double t = v > KJMissingValue ? v : 0.0;
            U[i] += t;
            if constexpr (Store) {
                T[i] = t;
            }
        }
        break;
    }
    case TKJTermSource::Interp: {
        const double* __restrict lo = Src.FLo + AFirst;
        const double* __restrict hi = Src.FHi + AFirst;
        const double p = Src.FP;
        const double q = Src.FQ;
        for (int i = 0; i < ACount; ++i) {
            const double l = lo[i];
            const double h = hi[i];
            // Both tests evaluated (no short circuit), so that the loop has no branch.
            const bool ok = static_cast<int>(l > KJMissingValue) & static_cast<int>(h > KJMissingValue);
            const double t = ok ? l * p + q * h : 0.0;
            U[i] += t;
            if constexpr (Store) {
                T[i] = t;
            }
        }
        break;
    }
    case TKJTermSource::Missing:
        if constexpr (Store) {
            std::fill(T, T + ACount, 0.0);
        }
        break;
    }
}

// First and second maxima of the block's records, records across lanes, offers in order: the running
// comparisons of the per-record rule (CompareUtil: |x - m| <= tolerance is equal, otherwise x < m is
// less, anything else, NaN included, is greater).
template <bool ZeroEpsilon>
void ChoicesPlain(TKJPassState& S, int ACount) {
    double* __restrict m1 = S.FMax1.data();
    double* __restrict m2 = S.FMax2.data();
    double* __restrict c1 = S.FMax1Cnt.data();
    double* __restrict c2 = S.FMax2Cnt.data();
    double* __restrict moved = S.FMoved.data();
    std::fill(m1, m1 + ACount, KJMissingValue);
    std::fill(m2, m2 + ACount, KJMissingValue);
    std::fill(c1, c1 + ACount, 0.0);
    std::fill(c2, c2 + ACount, 0.0);
    std::fill(moved, moved + ACount, 0.0);
    const double eps = S.FEpsilon;
    for (int j = 0; j < S.FOffers; ++j) {
        const double* __restrict u = S.FUtil.data() + static_cast<std::ptrdiff_t>(j) * kBlock;
        for (int i = 0; i < ACount; ++i) {
            const double x = u[i];
            const bool eq1 = std::fabs(x - m1[i]) <= Tolerance<ZeroEpsilon>(x, m1[i], eps);
            const bool lt1 = !eq1 && x < m1[i];
            const bool gt1 = !eq1 && !lt1;
            const bool eq2 = std::fabs(x - m2[i]) <= Tolerance<ZeroEpsilon>(x, m2[i], eps);
            const bool gt2 = lt1 && !eq2 && !(x < m2[i]);
            const double cnt2 = gt2 ? 1.0 : (lt1 && eq2 ? c2[i] + 1.0 : c2[i]);
            const double val2 = gt2 ? x : m2[i];
            m2[i] = gt1 ? m1[i] : val2;
            c2[i] = gt1 ? c1[i] : cnt2;
            c1[i] = gt1 ? 1.0 : (eq1 ? c1[i] + 1.0 : c1[i]);
            m1[i] = gt1 ? x : m1[i];
            moved[i] = gt1 ? 1.0 : moved[i];
        }
    }
}

#if defined(__SSE2__)
// The same for a tolerance that is not 0 (a negative one included), four records at a time with their
// state in registers over all offers.
void ChoicesSSE2(TKJPassState& S, int ACount) {
    const int n = (ACount + 3) & ~3; // the arrays hold kBlock entries; lanes past ACount are ignored
    const __m128d eps = _mm_set1_pd(S.FEpsilon);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d ones = _mm_castsi128_pd(_mm_set1_epi32(-1));
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d missing = _mm_set1_pd(KJMissingValue);
    auto select = [](__m128d m, __m128d a, __m128d b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); };
    struct TState {
        __m128d m1, m2, c1, c2, moved;
    };
    auto step = [&](__m128d x, TState& t) {
        const __m128d eq1 = _mm_cmple_pd(_mm_andnot_pd(sign, _mm_sub_pd(x, t.m1)), eps);
        const __m128d lt1 = _mm_andnot_pd(eq1, _mm_cmplt_pd(x, t.m1));
        const __m128d gt1 = _mm_andnot_pd(_mm_or_pd(eq1, lt1), ones);
        const __m128d eq2 = _mm_cmple_pd(_mm_andnot_pd(sign, _mm_sub_pd(x, t.m2)), eps);
        const __m128d gt2 = _mm_and_pd(lt1, _mm_andnot_pd(_mm_or_pd(eq2, _mm_cmplt_pd(x, t.m2)), ones));
        // A count plus 1.0 or plus +0.0: exactly the count kept or raised by one.
        const __m128d cnt2 = select(gt2, one, _mm_add_pd(t.c2, _mm_and_pd(_mm_and_pd(lt1, eq2), one)));
        const __m128d val2 = select(gt2, x, t.m2);
        t.m2 = select(gt1, t.m1, val2);
        t.c2 = select(gt1, t.c1, cnt2);
        t.c1 = select(gt1, one, _mm_add_pd(t.c1, _mm_and_pd(eq1, one)));
        t.m1 = select(gt1, x, t.m1);
        t.moved = _mm_or_pd(t.moved, _mm_and_pd(gt1, one));
    };
    auto store = [&S](const TState& t, int o) {
        _mm_store_pd(S.FMax1.data() + o, t.m1);
        _mm_store_pd(S.FMax2.data() + o, t.m2);
        _mm_store_pd(S.FMax1Cnt.data() + o, t.c1);
        _mm_store_pd(S.FMax2Cnt.data() + o, t.c2);
        _mm_store_pd(S.FMoved.data() + o, t.moved);
    };
    for (int i = 0; i < n; i += 4) {
        TState a{missing, missing, _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
        TState b = a;
        const double* u = S.FUtil.data() + i;
        for (int j = 0; j < S.FOffers; ++j, u += kBlock) {
            step(_mm_load_pd(u), a);
            step(_mm_load_pd(u + 2), b);
        }
        store(a, i);
        store(b, i + 2);
    }
}
#endif

// Flags (offers across rows) and the first-choice bits of every record of the block.
template <bool ZeroEpsilon>
void FlagsPlain(TKJPassState& S, int ACount) {
    const double eps = S.FEpsilon;
    const double* m1 = S.FMax1.data();
    const double* m2 = S.FMax2.data();
    std::uint64_t* bits = S.FFirstBits.data();
    const std::ptrdiff_t words = S.FWords;
    std::fill(bits, bits + words * kBlock, 0);
    for (int j = 0; j < S.FOffers; ++j) {
        const double* __restrict u = S.FUtil.data() + static_cast<std::ptrdiff_t>(j) * kBlock;
        std::uint8_t* __restrict f = S.FFlags.data() + static_cast<std::ptrdiff_t>(j) * kBlock;
        std::uint64_t* __restrict word = bits + j / 64;
        const int shift = j % 64;
#if defined(__SSE2__)
        if constexpr (!ZeroEpsilon) {
            // Two records at a time, as ChoicesSSE2 compares (the arrays hold kBlock entries).
            const __m128d tol = _mm_set1_pd(eps);
            const __m128d sign = _mm_set1_pd(-0.0);
            for (int i = 0; i < ACount; i += 2) {
                const __m128d x = _mm_load_pd(u + i);
                const int eq1 =
                    _mm_movemask_pd(_mm_cmple_pd(_mm_andnot_pd(sign, _mm_sub_pd(x, _mm_load_pd(m1 + i))), tol));
                const int eq2 =
                    _mm_movemask_pd(_mm_cmple_pd(_mm_andnot_pd(sign, _mm_sub_pd(x, _mm_load_pd(m2 + i))), tol));
                f[i] = static_cast<std::uint8_t>((eq1 & 1) != 0 ? 1 : ((eq2 & 1) != 0 ? 2 : 0));
                f[i + 1] = static_cast<std::uint8_t>((eq1 & 2) != 0 ? 1 : ((eq2 & 2) != 0 ? 2 : 0));
                word[static_cast<std::ptrdiff_t>(i) * words] |= static_cast<std::uint64_t>(eq1 & 1) << shift;
                word[static_cast<std::ptrdiff_t>(i + 1) * words] |= static_cast<std::uint64_t>(eq1 >> 1) << shift;
            }
            continue;
        }
#endif
        for (int i = 0; i < ACount; ++i) {
            const double x = u[i];
            const bool eq1 = std::fabs(x - m1[i]) <= Tolerance<ZeroEpsilon>(x, m1[i], eps);
            const bool eq2 = std::fabs(x - m2[i]) <= Tolerance<ZeroEpsilon>(x, m2[i], eps);
            f[i] = static_cast<std::uint8_t>(eq1 ? 1 : (eq2 ? 2 : 0));
            word[static_cast<std::ptrdiff_t>(i) * words] |= static_cast<std::uint64_t>(eq1) << shift;
        }
    }
}

void RunPortable(TKJPassState& S, std::int64_t AFirst, int ACount) {
    const TKJUtilPlan& plan = *S.FPlan;
    const int attrs = plan.AttrCount();
    const auto B = static_cast<std::ptrdiff_t>(kBlock);
    const auto K = static_cast<std::ptrdiff_t>(S.FStride);
    for (int j = 0; j < S.FOffers; ++j) {
        PrefetchAhead(S, AFirst, j);
        double* U = S.FUtil.data() + j * B;
        std::fill(U, U + ACount, 0.0);
        for (int a = 0; a < attrs; ++a) {
            if (a == S.FSplit) {
                std::copy(U, U + ACount, S.FPre.data() + j * B);
                AddSourceTerms<true>(plan.Source(j, a), AFirst, ACount, U, S.FSplitTerm.data() + j * B);
            } else if (S.FSplit >= 0 && a > S.FSplit) {
                AddSourceTerms<true>(plan.Source(j, a), AFirst, ACount, U,
                                     S.FAfterTerms.data() + ((a - S.FSplit - 1) * K + j) * B);
            } else {
                AddSourceTerms<false>(plan.Source(j, a), AFirst, ACount, U, nullptr);
            }
        }
    }
    if (S.FEpsilon == 0) {
        ChoicesPlain<true>(S, ACount);
        FlagsPlain<true>(S, ACount);
    } else {
#if defined(__SSE2__)
        ChoicesSSE2(S, ACount);
#else
        ChoicesPlain<false>(S, ACount);
#endif
        FlagsPlain<false>(S, ACount);
    }
    // Records across rows for the share sums (offers side by side) and for storing the flags.
    TurnRows(S.FFlags.data(), S.FOffers, ACount, S.FStride, S.FFlagsT.data());
    if (S.FSplit < 0) {
        TurnRows(S.FUtil.data(), S.FOffers, ACount, S.FStride, S.FUtilT.data());
    }
}

#if defined(__SSE2__)
// The share sums two offers at a time, their sums kept in registers over the records (the sums of
// AddSharesPortable, in the same order).
void AddSharesSSE2(const TKJChoicePass& P, const int* ARecs, const double* AWeight, const double* AShare, int ACount,
                   TKJShareSums& Sums) {
    for (int o = 0; o < P.Stride(); o += 2) {
        const __m128d scaled = _mm_castsi128_pd(_mm_set_epi64x(-static_cast<std::int64_t>(Sums.FScaled[o + 1] != 0),
                                                               -static_cast<std::int64_t>(Sums.FScaled[o] != 0)));
        const __m128d reach = _mm_load_pd(Sums.FReach.data() + o);
        __m128d mean1 = _mm_load_pd(Sums.FMean1.data() + o);
        __m128d mean2 = _mm_load_pd(Sums.FMean2.data() + o);
        __m128d mean3 = _mm_load_pd(Sums.FMean3.data() + o);
        __m128d base2 = _mm_load_pd(Sums.FBase2.data() + o);
        __m128d base3 = _mm_load_pd(Sums.FBase3.data() + o);
        __m128d pref = _mm_load_pd(Sums.FPref.data() + o);
        for (int n = 0; n < ACount; ++n) {
            const int i = ARecs[n];
            const __m128d x = _mm_load_pd(P.Util(i) + o);
            const std::uint8_t* f = P.Flags(i) + o;
            const __m128d first = _mm_castsi128_pd(
                _mm_set_epi64x(-static_cast<std::int64_t>(f[1] == 1), -static_cast<std::int64_t>(f[0] == 1)));
            const __m128d w = _mm_set1_pd(AWeight[n]);
            const __m128d share = _mm_set1_pd(AShare[n]);
            const __m128d gain = _mm_or_pd(_mm_and_pd(scaled, _mm_mul_pd(share, reach)), _mm_andnot_pd(scaled, share));
            mean1 = _mm_add_pd(mean1, x);
            mean2 = _mm_add_pd(mean2, _mm_and_pd(first, x));
            base2 = _mm_add_pd(base2, _mm_and_pd(first, w));
            pref = _mm_add_pd(pref, _mm_and_pd(first, gain));
            mean3 = _mm_add_pd(mean3, _mm_andnot_pd(first, x));
            base3 = _mm_add_pd(base3, _mm_andnot_pd(first, w));
        }
        _mm_store_pd(Sums.FMean1.data() + o, mean1);
        _mm_store_pd(Sums.FMean2.data() + o, mean2);
        _mm_store_pd(Sums.FMean3.data() + o, mean3);
        _mm_store_pd(Sums.FBase2.data() + o, base2);
        _mm_store_pd(Sums.FBase3.data() + o, base3);
        _mm_store_pd(Sums.FPref.data() + o, pref);
    }
}
#endif

void AddSharesPortable(const TKJChoicePass& P, const int* ARecs, const double* AWeight, const double* AShare,
                       int ACount, TKJShareSums& Sums) {
#if defined(__SSE2__)
    AddSharesSSE2(P, ARecs, AWeight, AShare, ACount, Sums);
    return;
#endif
    const int K = P.Stride();
    double* __restrict mean1 = Sums.FMean1.data();
    double* __restrict mean2 = Sums.FMean2.data();
    double* __restrict mean3 = Sums.FMean3.data();
    double* __restrict base2 = Sums.FBase2.data();
    double* __restrict base3 = Sums.FBase3.data();
    double* __restrict pref = Sums.FPref.data();
    const double* __restrict reach = Sums.FReach.data();
    const std::uint8_t* __restrict scaled = Sums.FScaled.data();
    for (int n = 0; n < ACount; ++n) {
        const double* __restrict u = P.Util(ARecs[n]);
        const std::uint8_t* __restrict f = P.Flags(ARecs[n]);
        const double w = AWeight[n];
        const double share = AShare[n];
        // Without branches, so that the loop runs across offers in vectors: adding +0.0 leaves a sum as
        // it is (the sums start at +0.0 and so are never -0.0).
        for (int j = 0; j < K; ++j) {
            const bool first = f[j] == 1;
            const double x = u[j];
            mean1[j] += x;
            mean2[j] += first ? x : 0.0;
            base2[j] += first ? w : 0.0;
            const double gain = scaled[j] != 0 ? share * reach[j] : share;
            pref[j] += first ? gain : 0.0;
            mean3[j] += first ? 0.0 : x;
            base3[j] += first ? 0.0 : w;
        }
    }
}

// The sweep: per offer the passing records in order, skipping the pairs the bound leaves out, levels
// side by side. With ZeroEpsilon the tolerance is the relative rule.
template <bool ZeroEpsilon>
void AddFlexGainsPortable(TKJChoicePass& P, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                          const int* ARecs, const double* AWeight, int ACount, double* AGain) {
    const TKJPassState& S = P.State();
    const int LS = FlexGainStride(ALevelCount);
    const double eps = S.FEpsilon;
    const bool bound = FlexBoundUsable(S);
    const auto B = static_cast<std::ptrdiff_t>(kBlock);
    const auto K = static_cast<std::ptrdiff_t>(S.FStride);
    thread_local TKJFlexBlock R;
    thread_local std::vector<double> levels;
    thread_local std::vector<double> total;
    levels.resize(static_cast<std::size_t>(LS) * kBlock);
    total.resize(static_cast<std::size_t>(LS));
    PrepareFlexBlock(S, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, bound, R, levels.data());
    double* __restrict U = total.data();
    for (int j = 0; j < S.FOffers; ++j) {
        const double* pre = S.FPre.data() + j * B;
        const double* util = S.FUtil.data() + j * B;
        const double* own = S.FSplitTerm.data() + j * B;
        const double* after = S.FAfterTerms.data() + j * B; // term k at after + k * K * B
        const std::uint8_t* flags = S.FFlags.data() + j * B;
        double* __restrict gain = AGain + static_cast<std::ptrdiff_t>(j) * LS;
        for (int n = 0; n < ACount; ++n) {
            const int i = ARecs[n];
            const double m1 = S.FMax1.data()[i];
            const bool first = flags[i] == 1;
            if (bound && !first && (util[i] - own[i]) + R.FLevelMax[i] + R.FMargin[i] < m1) {
                continue;
            }
            const double m2 = S.FMax2.data()[i];
            const double w = R.FWeight[i];
            const double tie = first ? R.FTieFirst[i] : R.FTieJoin[i];
            const double tieSecond = R.FTieSecond[i];
            const bool second = first && R.FSecondOK[i] != 0;
            const double* __restrict level = levels.data() + static_cast<std::ptrdiff_t>(i) * LS;
            const double p = pre[i];
            for (int l = 0; l < LS; ++l) {
                U[l] = p + level[l];
            }
            for (int k = 0; k < S.FAfter; ++k) {
                const double t = after[k * K * B + i];
                for (int l = 0; l < LS; ++l) {
                    U[l] += t;
                }
            }
            // The rule of the sweep without branches: every outcome is worked out and one is kept.
            for (int l = 0; l < LS; ++l) {
                const double u = U[l];
                const bool eq1 = std::fabs(u - m1) <= Tolerance<ZeroEpsilon>(u, m1, eps);
                const bool lt1 = u < m1;
                const bool eq2 = std::fabs(u - m2) <= Tolerance<ZeroEpsilon>(u, m2, eps);
                const bool lt2 = u < m2;
                const double low = second ? (eq2 ? tieSecond : (lt2 ? 0.0 : w)) : 0.0;
                gain[l] += eq1 ? tie : (lt1 ? low : w);
            }
        }
    }
}

void AddFlexGainsPortable(TKJChoicePass& P, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                          const int* ARecs, const double* AWeight, int ACount, double* AGain) {
    if (P.Epsilon() == 0) {
        AddFlexGainsPortable<true>(P, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, AGain);
    } else {
        AddFlexGainsPortable<false>(P, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, AGain);
    }
}

bool PortableSupported() {
    return true;
}

} // namespace

constinit const TKJPassCode kPortablePassCode = {
    0, TKJSimIsa::Portable, &PortableSupported, &RunPortable, &AddSharesPortable, &AddFlexGainsPortable};

} // namespace kj::sim
