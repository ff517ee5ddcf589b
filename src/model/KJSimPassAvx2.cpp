#include "model/KJSimPassCode.h"

#if KJ_SIM_X86

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <immintrin.h>
#include <vector>

// Functions built for AVX2 (without FMA: every sum is a plain addition, as in the per-record rule)
// inside an otherwise portable build; called only after the processor has been asked whether it runs
// them.
#define KJ_AVX2 __attribute__((target("avx2")))
#define KJ_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// The AVX2 code of a simulation pass: the operations of the portable code, four doubles at a time, the
// comparisons as the AVX-512 code makes them.
namespace kj::sim {

namespace {

// The tolerance of CompareUtil between A and B, lane by lane (std::min and std::max pick their
// operands exactly as these instructions do with the operands in this order, NaN included).
template <bool ZeroEpsilon>
KJ_AVX2_INLINE __m256d Tol4(__m256d A, __m256d B, __m256d AEpsilon) {
    if constexpr (ZeroEpsilon) {
        const __m256d sign = _mm256_set1_pd(-0.0);
        const __m256d m = _mm256_min_pd(_mm256_andnot_pd(sign, B), _mm256_andnot_pd(sign, A));
        const __m256d floor = _mm256_set1_pd(1e-12);
        return _mm256_max_pd(floor, _mm256_mul_pd(m, floor));
    } else {
        return AEpsilon;
    }
}

// |A - B| <= tolerance: CompareUtil's "equal".
template <bool ZeroEpsilon>
KJ_AVX2_INLINE __m256d Equal4(__m256d A, __m256d B, __m256d AEpsilon) {
    const __m256d d = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(A, B));
    return _mm256_cmp_pd(d, Tol4<ZeroEpsilon>(A, B, AEpsilon), _CMP_LE_OQ);
}

// CompareUtil's outcomes for a positive tolerance (the zero-epsilon rule's tolerance is positive too):
// equal when |A - B| <= tol, greater when !(A - B <= tol). With tol > 0 the second test is exactly
// "neither equal nor A < B": outside the tolerance A - B is not 0 and has the sign of the exact
// difference, and a NaN difference is greater, as in CompareUtil.
template <bool ZeroEpsilon>
KJ_AVX2_INLINE void Compare4(__m256d A, __m256d B, __m256d AEpsilon, __m256d& AEqual, __m256d& AGreater) {
    const __m256d d = _mm256_sub_pd(A, B);
    const __m256d tol = Tol4<ZeroEpsilon>(A, B, AEpsilon);
    AEqual = _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), d), tol, _CMP_LE_OQ);
    AGreater = _mm256_cmp_pd(d, tol, _CMP_NLE_UQ);
}

// Four flag bytes (1 first choice, 2 second, else 0) from the lane bits of both comparisons.
constexpr std::array<std::uint32_t, 256> kFlagBytes = [] {
    std::array<std::uint32_t, 256> table{};
    for (unsigned first = 0; first < 16; ++first) {
        for (unsigned second = 0; second < 16; ++second) {
            std::uint32_t bytes = 0;
            for (unsigned lane = 0; lane < 4; ++lane) {
                const unsigned flag = ((first >> lane) & 1u) != 0 ? 1u : (((second >> lane) & 1u) != 0 ? 2u : 0u);
                bytes |= flag << (8 * lane);
            }
            table[first * 16 + second] = bytes;
        }
    }
    return table;
}();

inline void StoreFlags4(std::uint8_t* ADst, int AFirst, int ASecond) {
    const std::uint32_t bytes = kFlagBytes[static_cast<std::size_t>(AFirst * 16 + ASecond)];
    std::memcpy(ADst, &bytes, sizeof bytes);
}

// Lanes of records or offers AFrom .. AFrom + 3 below ACount, as a load mask.
KJ_AVX2_INLINE __m256i LaneMask(int ACount, int AFrom) {
    const __m256i lanes = _mm256_set_epi64x(3, 2, 1, 0);
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(ACount - AFrom), lanes);
}

template <bool Full>
KJ_AVX2_INLINE __m256d Load4(const double* p, __m256i m) {
    if constexpr (Full) {
        return _mm256_loadu_pd(p);
    } else {
        return _mm256_maskload_pd(p, m);
    }
}

// Vectors of four records summed side by side in registers: half a block.
constexpr int kHalf = kBlock / 2;
constexpr int kHalfVectors = kHalf / 4;

// acc[v] += the term of source ASrc for records 4v .. 4v + 3 (of the half block at AFirst); with Store,
// the terms also go to T. A missing term adds +0.0, which leaves a sum as it is (the sums start at +0.0
// and so are never -0.0). In a full block AState tells for each utility array (AArrays: the source's)
// whether it is known to hold no missing utility in the half block (1), known to hold one (2) or not yet
// known (0): the first source to read an array finds out, and those after it add without the test.
template <bool Full, bool Store>
KJ_AVX2_INLINE void AddSource4(__m256d (&acc)[kHalfVectors], const TKJTermSource& ASrc, std::int64_t AFirst,
                               const __m256i (&mask)[kHalfVectors], double* T, std::uint8_t* AState,
                               const std::array<int, 2>& AArrays) {
    constexpr int V = kHalfVectors;
    const __m256d missing = _mm256_set1_pd(KJMissingValue);
    switch (ASrc.FKind) {
    case TKJTermSource::Single: {
        const double* p = ASrc.FLo + AFirst;
        if (Full && AState[AArrays[0]] == 1) {
#pragma GCC unroll 8
            for (int v = 0; v < V; ++v) {
                const __m256d x = _mm256_loadu_pd(p + 4 * v);
                acc[v] = _mm256_add_pd(acc[v], x);
                if constexpr (Store) {
                    _mm256_store_pd(T + 4 * v, x);
                }
            }
            break;
        }
        __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            const __m256d x = Load4<Full>(p + 4 * v, mask[v]);
            const __m256d ok = _mm256_cmp_pd(x, missing, _CMP_GT_OQ);
            all = _mm256_and_pd(all, ok);
            const __m256d t = _mm256_and_pd(ok, x);
            acc[v] = _mm256_add_pd(acc[v], t);
            if constexpr (Store) {
                _mm256_store_pd(T + 4 * v, t);
            }
        }
        if constexpr (Full) {
            AState[AArrays[0]] = _mm256_movemask_pd(all) == 0xF ? 1 : 2;
        }
        break;
    }
    case TKJTermSource::Interp: {
        const double* lo = ASrc.FLo + AFirst;
        const double* hi = ASrc.FHi + AFirst;
        const __m256d pw = _mm256_set1_pd(ASrc.FP);
        const __m256d qw = _mm256_set1_pd(ASrc.FQ);
        if (Full && AState[AArrays[0]] == 1 && AState[AArrays[1]] == 1) {
#pragma GCC unroll 8
            for (int v = 0; v < V; ++v) {
                const __m256d t = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(lo + 4 * v), pw),
                                                _mm256_mul_pd(qw, _mm256_loadu_pd(hi + 4 * v)));
                acc[v] = _mm256_add_pd(acc[v], t);
                if constexpr (Store) {
                    _mm256_store_pd(T + 4 * v, t);
                }
            }
            break;
        }
        __m256d allLo = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        __m256d allHi = allLo;
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            const __m256d l = Load4<Full>(lo + 4 * v, mask[v]);
            const __m256d h = Load4<Full>(hi + 4 * v, mask[v]);
            const __m256d okLo = _mm256_cmp_pd(l, missing, _CMP_GT_OQ);
            const __m256d okHi = _mm256_cmp_pd(h, missing, _CMP_GT_OQ);
            allLo = _mm256_and_pd(allLo, okLo);
            allHi = _mm256_and_pd(allHi, okHi);
            const __m256d t =
                _mm256_and_pd(_mm256_and_pd(okLo, okHi), _mm256_add_pd(_mm256_mul_pd(l, pw), _mm256_mul_pd(qw, h)));
            acc[v] = _mm256_add_pd(acc[v], t);
            if constexpr (Store) {
                _mm256_store_pd(T + 4 * v, t);
            }
        }
        if constexpr (Full) {
            AState[AArrays[0]] = _mm256_movemask_pd(allLo) == 0xF ? 1 : 2;
            AState[AArrays[1]] = _mm256_movemask_pd(allHi) == 0xF ? 1 : 2;
        }
        break;
    }
    case TKJTermSource::Missing:
        if constexpr (Store) {
            for (int v = 0; v < V; ++v) {
                _mm256_store_pd(T + 4 * v, _mm256_setzero_pd());
            }
        }
        break;
    }
}

// Totals of every offer, records across lanes, half a block at a time; with a split attribute also the
// sum before it, its own term, and the terms after it.
template <bool Full>
KJ_AVX2 void SumOffers4(TKJPassState& S, std::int64_t AFirst, int ACount) {
    constexpr int V = kHalfVectors;
    const TKJUtilPlan& plan = *S.FPlan;
    const int attrs = plan.AttrCount();
    const int split = S.FSplit >= 0 ? S.FSplit : attrs;
    const auto B = static_cast<std::ptrdiff_t>(kBlock);
    const auto K = static_cast<std::ptrdiff_t>(S.FStride);
    for (int h = 0; h < ACount; h += kHalf) {
        __m256i mask[V];
        for (int v = 0; v < V; ++v) {
            mask[v] = LaneMask(ACount, h + 4 * v);
        }
        const std::int64_t first = AFirst + h;
        std::uint8_t* state = S.FArrayState.data();
        std::fill(S.FArrayState.begin(), S.FArrayState.end(), 0);
        const auto arrays = [&S, attrs](int j, int a) -> const std::array<int, 2>& {
            return S.FSourceArrays[static_cast<std::size_t>(j * attrs + a)];
        };
        for (int j = 0; j < S.FOffers; ++j) {
            if (h == 0) {
                PrefetchAhead(S, AFirst, j);
            }
            __m256d acc[V];
#pragma GCC unroll 8
            for (int v = 0; v < V; ++v) {
                acc[v] = _mm256_setzero_pd();
            }
            for (int a = 0; a < split; ++a) {
                AddSource4<Full, false>(acc, plan.Source(j, a), first, mask, nullptr, state, arrays(j, a));
            }
            const std::ptrdiff_t at = j * B + h;
            if (split < attrs) {
#pragma GCC unroll 8
                for (int v = 0; v < V; ++v) {
                    _mm256_store_pd(S.FPre.data() + at + 4 * v, acc[v]);
                }
                AddSource4<Full, true>(acc, plan.Source(j, split), first, mask, S.FSplitTerm.data() + at, state,
                                       arrays(j, split));
                for (int a = split + 1; a < attrs; ++a) {
                    AddSource4<Full, true>(acc, plan.Source(j, a), first, mask,
                                           S.FAfterTerms.data() + (a - split - 1) * K * B + at, state, arrays(j, a));
                }
            }
#pragma GCC unroll 8
            for (int v = 0; v < V; ++v) {
                _mm256_store_pd(S.FUtil.data() + at + 4 * v, acc[v]);
            }
        }
    }
}

// The running state of four records: maxima, counts, and whether the maximum moved.
struct TChoiceState4 {
    __m256d m1, m2, c1, c2, moved;
};

// Offer utilities x against the state: the comparisons of the per-record rule.
template <bool ZeroEpsilon>
KJ_AVX2_INLINE void ChoiceStep4(__m256d x, __m256d eps, TChoiceState4& t) {
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d eq1;
    __m256d gt1;
    Compare4<ZeroEpsilon>(x, t.m1, eps, eq1, gt1);
    const __m256d lt1 = _mm256_andnot_pd(_mm256_or_pd(eq1, gt1), _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
    __m256d eq2;
    __m256d above2;
    Compare4<ZeroEpsilon>(x, t.m2, eps, eq2, above2);
    const __m256d gt2 = _mm256_and_pd(lt1, above2);
    // A count plus 1.0 or plus +0.0: exactly the count kept or raised by one.
    const __m256d cnt2 = _mm256_blendv_pd(_mm256_add_pd(t.c2, _mm256_and_pd(_mm256_and_pd(lt1, eq2), one)), one, gt2);
    const __m256d val2 = _mm256_blendv_pd(t.m2, x, gt2);
    t.m2 = _mm256_blendv_pd(val2, t.m1, gt1);
    t.c2 = _mm256_blendv_pd(cnt2, t.c1, gt1);
    t.m1 = _mm256_blendv_pd(t.m1, x, gt1);
    t.c1 = _mm256_blendv_pd(_mm256_add_pd(t.c1, _mm256_and_pd(eq1, one)), one, gt1);
    t.moved = _mm256_or_pd(t.moved, _mm256_and_pd(gt1, one));
}

KJ_AVX2_INLINE void StoreChoices4(TKJPassState& S, const TChoiceState4& t, int o) {
    _mm256_store_pd(S.FMax1.data() + o, t.m1);
    _mm256_store_pd(S.FMax2.data() + o, t.m2);
    _mm256_store_pd(S.FMax1Cnt.data() + o, t.c1);
    _mm256_store_pd(S.FMax2Cnt.data() + o, t.c2);
    _mm256_store_pd(S.FMoved.data() + o, t.moved);
}

// First and second maxima of every record, records across lanes, offers in order: exactly the running
// comparisons of the per-record rule. Two vectors of records side by side, their state in registers.
template <bool ZeroEpsilon>
KJ_AVX2 void Choices4(TKJPassState& S, int ACount) {
    const int nv = (ACount + 7) / 8 * 2; // whole pairs of vectors; lanes past ACount are ignored
    const __m256d eps = _mm256_set1_pd(S.FEpsilon);
    const __m256d missing = _mm256_set1_pd(KJMissingValue);
    for (int v = 0; v < nv; v += 2) {
        TChoiceState4 a{missing, missing, _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
        TChoiceState4 b = a;
        const double* u = S.FUtil.data() + 4 * v;
        for (int j = 0; j < S.FOffers; ++j, u += kBlock) {
            ChoiceStep4<ZeroEpsilon>(_mm256_load_pd(u), eps, a);
            ChoiceStep4<ZeroEpsilon>(_mm256_load_pd(u + 4), eps, b);
        }
        StoreChoices4(S, a, 4 * v);
        StoreChoices4(S, b, 4 * v + 4);
    }
}

// Offers across rows (kBlock per row) to records across rows (AStride per row), 4 x 4 tiles.
KJ_AVX2 void TurnRows4(const double* ASrc, int AStride, int ACount, double* ADst) {
    const int tiles = (ACount + 3) / 4;
    for (int jt = 0; jt < AStride; jt += 4) {
        for (int it = 0; it < tiles; ++it) {
            const double* s = ASrc + static_cast<std::ptrdiff_t>(jt) * kBlock + 4 * it;
            const __m256d r0 = _mm256_load_pd(s);
            const __m256d r1 = _mm256_load_pd(s + kBlock);
            const __m256d r2 = _mm256_load_pd(s + 2 * kBlock);
            const __m256d r3 = _mm256_load_pd(s + 3 * kBlock);
            const __m256d t0 = _mm256_unpacklo_pd(r0, r1); // columns 0 and 2 of rows 0, 1
            const __m256d t1 = _mm256_unpackhi_pd(r0, r1); // columns 1 and 3
            const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
            const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
            double* d = ADst + static_cast<std::ptrdiff_t>(4 * it) * AStride + jt;
            _mm256_store_pd(d, _mm256_permute2f128_pd(t0, t2, 0x20));
            _mm256_store_pd(d + AStride, _mm256_permute2f128_pd(t1, t3, 0x20));
            _mm256_store_pd(d + 2 * AStride, _mm256_permute2f128_pd(t0, t2, 0x31));
            _mm256_store_pd(d + 3 * AStride, _mm256_permute2f128_pd(t1, t3, 0x31));
        }
    }
}

// Flags and first-choice bits of every record, offers across lanes.
template <bool ZeroEpsilon>
KJ_AVX2 void Flags4(TKJPassState& S, int ACount) {
    const __m256d eps = _mm256_set1_pd(S.FEpsilon);
    for (int i = 0; i < ACount; ++i) {
        const __m256d m1 = _mm256_set1_pd(S.FMax1.data()[i]);
        const __m256d m2 = _mm256_set1_pd(S.FMax2.data()[i]);
        const double* u = S.FUtilT.data() + static_cast<std::ptrdiff_t>(i) * S.FStride;
        std::uint8_t* f = S.FFlagsT.data() + static_cast<std::ptrdiff_t>(i) * S.FStride;
        std::uint64_t* bits = S.FFirstBits.data() + static_cast<std::ptrdiff_t>(i) * S.FWords;
        std::uint64_t word = 0;
        for (int jt = 0; jt < S.FStride; jt += 4) {
            const __m256d x = _mm256_load_pd(u + jt);
            const int valid = S.FOffers - jt >= 4 ? 0xF : (S.FOffers <= jt ? 0 : (1 << (S.FOffers - jt)) - 1);
            const int eq1 = _mm256_movemask_pd(Equal4<ZeroEpsilon>(x, m1, eps)) & valid;
            const int eq2 = _mm256_movemask_pd(Equal4<ZeroEpsilon>(x, m2, eps));
            StoreFlags4(f + jt, eq1, eq2);
            word |= static_cast<std::uint64_t>(eq1) << (jt % 64);
            if (jt % 64 == 60 || jt + 4 == S.FStride) {
                bits[jt / 64] = word;
                word = 0;
            }
        }
    }
}

KJ_AVX2 void RunAvx2(TKJPassState& S, std::int64_t AFirst, int ACount) {
    if (ACount == kBlock) {
        SumOffers4<true>(S, AFirst, ACount);
    } else {
        SumOffers4<false>(S, AFirst, ACount);
    }
    if (S.FEpsilon == 0) {
        Choices4<true>(S, ACount);
    } else {
        Choices4<false>(S, ACount);
    }
    if (S.FSplit >= 0) {
        // The flexibility sweep works out the flags itself and reads the totals as summed.
        return;
    }
    TurnRows4(S.FUtil.data(), S.FStride, ACount, S.FUtilT.data());
    if (S.FEpsilon == 0) {
        Flags4<true>(S, ACount);
    } else {
        Flags4<false>(S, ACount);
    }
}

// Four flag bytes as lane masks: where they equal AValue.
KJ_AVX2_INLINE __m256d ByteMask4(const std::uint8_t* p, int AValue) {
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, p, sizeof bytes);
    const __m256i wide = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(static_cast<int>(bytes)));
    return _mm256_castsi256_pd(_mm256_cmpeq_epi64(wide, _mm256_set1_epi64x(AValue)));
}

KJ_AVX2 void AddSharesAvx2(const TKJChoicePass& P, const int* ARecs, const double* AWeight, const double* AShare,
                           int ACount, TKJShareSums& Sums) {
    // One vector of offers at a time, its sums kept in registers over the records. Where an offer is not
    // a first choice (or is) its sum gains +0.0, which leaves it as it is.
    for (int o = 0; o < P.Stride(); o += 4) {
        const __m256d scaled =
            _mm256_andnot_pd(ByteMask4(Sums.FScaled.data() + o, 0), _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
        const __m256d reach = _mm256_load_pd(Sums.FReach.data() + o);
        __m256d mean1 = _mm256_load_pd(Sums.FMean1.data() + o);
        __m256d mean2 = _mm256_load_pd(Sums.FMean2.data() + o);
        __m256d mean3 = _mm256_load_pd(Sums.FMean3.data() + o);
        __m256d base2 = _mm256_load_pd(Sums.FBase2.data() + o);
        __m256d base3 = _mm256_load_pd(Sums.FBase3.data() + o);
        __m256d pref = _mm256_load_pd(Sums.FPref.data() + o);
        for (int n = 0; n < ACount; ++n) {
            const int i = ARecs[n];
            const __m256d x = _mm256_load_pd(P.Util(i) + o);
            const __m256d first = ByteMask4(P.Flags(i) + o, 1);
            const __m256d w = _mm256_set1_pd(AWeight[n]);
            const __m256d share = _mm256_set1_pd(AShare[n]);
            const __m256d gain = _mm256_blendv_pd(share, _mm256_mul_pd(share, reach), scaled);
            mean1 = _mm256_add_pd(mean1, x);
            mean2 = _mm256_add_pd(mean2, _mm256_and_pd(first, x));
            base2 = _mm256_add_pd(base2, _mm256_and_pd(first, w));
            mean3 = _mm256_add_pd(mean3, _mm256_andnot_pd(first, x));
            base3 = _mm256_add_pd(base3, _mm256_andnot_pd(first, w));
            pref = _mm256_add_pd(pref, _mm256_and_pd(first, gain));
        }
        _mm256_store_pd(Sums.FMean1.data() + o, mean1);
        _mm256_store_pd(Sums.FMean2.data() + o, mean2);
        _mm256_store_pd(Sums.FMean3.data() + o, mean3);
        _mm256_store_pd(Sums.FBase2.data() + o, base2);
        _mm256_store_pd(Sums.FBase3.data() + o, base3);
        _mm256_store_pd(Sums.FPref.data() + o, pref);
    }
}

// The flexibility sweep (see TKJFlexBlock for the pairs it leaves out): per offer, the flags and the
// records to work out as bits, then those records exactly, levels across lanes, in record order.
template <bool ZeroEpsilon>
KJ_AVX2 void AddFlexGainsAvx2(TKJChoicePass& P, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                              const int* ARecs, const double* AWeight, int ACount, double* AGain) {
    TKJPassState& S = P.State();
    const int LS = FlexGainStride(ALevelCount);
    const int count = ARecs[ACount - 1] + 1; // records of the block that matter
    const int nv = (count + 3) / 4;
    const auto B = static_cast<std::ptrdiff_t>(kBlock);
    const auto K = static_cast<std::ptrdiff_t>(S.FStride);
    const __m256d eps = _mm256_set1_pd(S.FEpsilon);
    const bool bound = FlexBoundUsable(S);
    thread_local TKJFlexBlock R;
    thread_local std::vector<double> levelT;
    levelT.resize(static_cast<std::size_t>(LS) * kBlock);
    PrepareFlexBlock(S, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, bound, R, levelT.data());
    const double* levels = levelT.data();
    std::uint64_t secondOK[kBlockWords] = {};
    for (int i = 0; i < count; ++i) {
        secondOK[i / 64] |= static_cast<std::uint64_t>(R.FSecondOK[i] != 0) << (i % 64);
    }

    for (int j = 0; j < S.FOffers; ++j) {
        const double* pre = S.FPre.data() + j * B;
        const double* util = S.FUtil.data() + j * B;
        const double* own = S.FSplitTerm.data() + j * B;
        const double* after = S.FAfterTerms.data() + j * B; // term k at after + k * K * B
        std::uint8_t* flags = S.FFlags.data() + j * B;
        // 1. The flags, the records where offer j may gain something and where it is a first choice.
        std::uint64_t keepBits[kBlockWords] = {};
        std::uint64_t firstBits[kBlockWords] = {};
        for (int v = 0; v < nv; ++v) {
            const __m256d m1 = _mm256_load_pd(S.FMax1.data() + 4 * v);
            const __m256d u = _mm256_load_pd(util + 4 * v);
            const __m256d isFirst = Equal4<ZeroEpsilon>(u, m1, eps);
            const int first = _mm256_movemask_pd(isFirst);
            StoreFlags4(flags + 4 * v, first,
                        _mm256_movemask_pd(Equal4<ZeroEpsilon>(u, _mm256_load_pd(S.FMax2.data() + 4 * v), eps)));
            int keep = 0xF;
            if (bound) {
                const __m256d top =
                    _mm256_add_pd(_mm256_sub_pd(u, _mm256_load_pd(own + 4 * v)), _mm256_load_pd(R.FLevelMax + 4 * v));
                const __m256d reach = _mm256_add_pd(top, _mm256_load_pd(R.FMargin + 4 * v));
                keep = (~_mm256_movemask_pd(_mm256_cmp_pd(reach, m1, _CMP_LT_OQ)) | first) & 0xF;
            }
            const int at = 4 * v;
            keepBits[at / 64] |= static_cast<std::uint64_t>(keep) << (at % 64);
            firstBits[at / 64] |= static_cast<std::uint64_t>(first) << (at % 64);
        }
        // 2. Those records exactly, levels across lanes, in record order.
        double* gain = AGain + static_cast<std::ptrdiff_t>(j) * LS;
        for (int c = 0; c < LS; c += 4) {
            __m256d acc = _mm256_load_pd(gain + c);
            for (int word = 0; word < kBlockWords; ++word) {
                for (std::uint64_t m = keepBits[word] & R.FPass[word]; m != 0; m &= m - 1) {
                    const int bit = std::countr_zero(m);
                    const int i = word * 64 + bit;
                    const bool isFirst = ((firstBits[word] >> bit) & 1) != 0;
                    const __m256d second =
                        _mm256_castsi256_pd(_mm256_set1_epi64x(isFirst && ((secondOK[word] >> bit) & 1) != 0 ? -1 : 0));
                    const __m256d w = _mm256_set1_pd(R.FWeight[i]);
                    const __m256d gainEq = _mm256_set1_pd(isFirst ? R.FTieFirst[i] : R.FTieJoin[i]);
                    __m256d U = _mm256_add_pd(_mm256_set1_pd(pre[i]), _mm256_load_pd(levels + i * LS + c));
                    for (int k = 0; k < S.FAfter; ++k) {
                        U = _mm256_add_pd(U, _mm256_set1_pd(after[k * K * B + i]));
                    }
                    __m256d eq1;
                    __m256d gt1;
                    Compare4<ZeroEpsilon>(U, _mm256_set1_pd(S.FMax1.data()[i]), eps, eq1, gt1);
                    __m256d eq2;
                    __m256d gt2;
                    Compare4<ZeroEpsilon>(U, _mm256_set1_pd(S.FMax2.data()[i]), eps, eq2, gt2);
                    const __m256d low = _mm256_andnot_pd(_mm256_or_pd(eq1, gt1), second);
                    __m256d g = _mm256_and_pd(gt1, w);
                    g = _mm256_blendv_pd(g, gainEq, eq1);
                    g = _mm256_blendv_pd(g, _mm256_set1_pd(R.FTieSecond[i]), _mm256_and_pd(low, eq2));
                    g = _mm256_blendv_pd(g, w, _mm256_and_pd(low, gt2));
                    acc = _mm256_add_pd(acc, g);
                }
            }
            _mm256_store_pd(gain + c, acc);
        }
    }
    // 3. The flags, turned to rows per record.
    TurnRows(S.FFlags.data(), S.FOffers, count, S.FStride, S.FFlagsT.data());
}

KJ_AVX2 void AddFlexGainsAvx2(TKJChoicePass& P, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                              const int* ARecs, const double* AWeight, int ACount, double* AGain) {
    if (P.Epsilon() == 0) {
        AddFlexGainsAvx2<true>(P, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, AGain);
    } else {
        AddFlexGainsAvx2<false>(P, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, AGain);
    }
}

bool Avx2Supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

} // namespace

constinit const TKJPassCode kAvx2PassCode = {0,        TKJSimIsa::Avx2, &Avx2Supported,
                                             &RunAvx2, &AddSharesAvx2,  &AddFlexGainsAvx2};

} // namespace kj::sim

#endif
