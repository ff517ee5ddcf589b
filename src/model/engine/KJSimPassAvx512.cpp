#include "model/engine/KJSimPassCode.h"

#if KJ_SIM_X86

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

#if !defined(__clang__)
// gcc 12 warns about the deliberately undefined vectors inside its own AVX-512 headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

// Functions built for AVX-512 inside an otherwise portable build; called only after the processor has
// been asked whether it runs them.
#define KJ_AVX512 __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl")))
#define KJ_AVX512_INLINE __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl"), always_inline)) inline

// The AVX-512 code of a simulation pass: the operations of the portable code, eight doubles at a time.
namespace kj::sim {

namespace {

// The tolerance of CompareUtil between A and B, lane by lane (std::min and std::max pick their
// operands exactly as these instructions do with the operands in this order, NaN included).
template <bool ZeroEpsilon>
KJ_AVX512_INLINE __m512d Tol8(__m512d A, __m512d B, __m512d AEpsilon) {
    if constexpr (ZeroEpsilon) {
        const __m512d m = _mm512_min_pd(_mm512_abs_pd(B), _mm512_abs_pd(A));
        const __m512d floor = _mm512_set1_pd(1e-12);
        return _mm512_max_pd(floor, _mm512_mul_pd(m, floor));
    } else {
        return AEpsilon;
    }
}

// |A - B| <= tolerance: CompareUtil's "equal".
template <bool ZeroEpsilon>
KJ_AVX512_INLINE __mmask8 Equal8(__m512d A, __m512d B, __m512d AEpsilon) {
    return _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_sub_pd(A, B)), Tol8<ZeroEpsilon>(A, B, AEpsilon), _CMP_LE_OQ);
}

// CompareUtil's outcomes for a positive tolerance (the zero-epsilon rule's tolerance is positive too):
// equal when |A - B| <= tol, greater when !(A - B <= tol). With tol > 0 the second test is exactly
// "neither equal nor A < B": outside the tolerance A - B is not 0 and has the sign of the exact
// difference, and a NaN difference is greater, as in CompareUtil.
template <bool ZeroEpsilon>
KJ_AVX512_INLINE void Compare8(__m512d A, __m512d B, __m512d AEpsilon, __mmask8& AEqual, __mmask8& AGreater) {
    const __m512d d = _mm512_sub_pd(A, B);
    const __m512d tol = Tol8<ZeroEpsilon>(A, B, AEpsilon);
    AEqual = _mm512_cmp_pd_mask(_mm512_abs_pd(d), tol, _CMP_LE_OQ);
    AGreater = _mm512_cmp_pd_mask(d, tol, _CMP_NLE_UQ);
}

// Turns an 8 x 8 tile: row r of the source (ASrc + r * ASrcStride) becomes column r of the destination.
KJ_AVX512_INLINE void Turn8x8(const double* ASrc, std::ptrdiff_t ASrcStride, double* ADst, std::ptrdiff_t ADstStride) {
    __m512d r[8];
    for (int q = 0; q < 8; ++q) {
        r[q] = _mm512_load_pd(ASrc + q * ASrcStride);
    }
    __m512d a[8];
    for (int q = 0; q < 4; ++q) {
        a[2 * q] = _mm512_unpacklo_pd(r[2 * q], r[2 * q + 1]);
        a[2 * q + 1] = _mm512_unpackhi_pd(r[2 * q], r[2 * q + 1]);
    }
    const __m512i even = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
    const __m512i odd = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
    // b0: columns 0 and 4 of rows 0-3; b1: columns 2 and 6; b2: columns 1 and 5; b3: columns 3 and 7;
    // b4 .. b7 the same for rows 4-7.
    __m512d b[8];
    for (int h = 0; h < 2; ++h) {
        b[4 * h + 0] = _mm512_permutex2var_pd(a[4 * h + 0], even, a[4 * h + 2]);
        b[4 * h + 1] = _mm512_permutex2var_pd(a[4 * h + 0], odd, a[4 * h + 2]);
        b[4 * h + 2] = _mm512_permutex2var_pd(a[4 * h + 1], even, a[4 * h + 3]);
        b[4 * h + 3] = _mm512_permutex2var_pd(a[4 * h + 1], odd, a[4 * h + 3]);
    }
    const int column[4] = {0, 2, 1, 3};
    for (int q = 0; q < 4; ++q) {
        const int c = column[q];
        _mm512_store_pd(ADst + c * ADstStride, _mm512_shuffle_f64x2(b[q], b[q + 4], 0x44));
        _mm512_store_pd(ADst + (c + 4) * ADstStride, _mm512_shuffle_f64x2(b[q], b[q + 4], 0xEE));
    }
}

// Turns an 8 x 8 tile of bytes: row r of the source (8 bytes at ASrc + r * ASrcStride) becomes column r
// of the destination.
KJ_AVX512_INLINE void Turn8x8Bytes(const std::uint8_t* ASrc, std::ptrdiff_t ASrcStride, std::uint8_t* ADst,
                                   std::ptrdiff_t ADstStride) {
    __m128i r[8];
    for (int q = 0; q < 8; ++q) {
        r[q] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ASrc + q * ASrcStride));
    }
    const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]);
    const __m128i a1 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]);
    const __m128i a3 = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1); // columns 0-3 of rows 0-3
    const __m128i b1 = _mm_unpackhi_epi16(a0, a1); // columns 4-7 of rows 0-3
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3);
    const __m128i b3 = _mm_unpackhi_epi16(a2, a3);
    const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                          _mm_unpackhi_epi32(b1, b3)}; // columns 2q and 2q + 1
    for (int q = 0; q < 4; ++q) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(ADst + 2 * q * ADstStride), c[q]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(ADst + (2 * q + 1) * ADstStride), _mm_srli_si128(c[q], 8));
    }
}

// Offers across rows (kBlock per row) to records across rows (AStride per row), whole tiles.
KJ_AVX512 void TurnRows8(const double* ASrc, int AStride, int ACount, double* ADst) {
    const int tiles = (ACount + 7) / 8;
    for (int jt = 0; jt < AStride; jt += 8) {
        for (int it = 0; it < tiles; ++it) {
            Turn8x8(ASrc + static_cast<std::ptrdiff_t>(jt) * kBlock + it * 8, kBlock,
                    ADst + static_cast<std::ptrdiff_t>(it) * 8 * AStride + jt, AStride);
        }
    }
}

template <bool Full>
KJ_AVX512_INLINE __m512d Load8(const double* p, __mmask8 m) {
    if constexpr (Full) {
        return _mm512_loadu_pd(p);
    } else {
        return _mm512_maskz_loadu_pd(m, p);
    }
}

// acc[v] += the term of source ASrc for records 8v .. 8v + 7; with Store, the terms also go to T. In a
// full block AState tells for each utility array (AArrays: the source's, in FArrays) whether it is known
// to hold no missing utility in the block (1), known to hold one (2) or not yet known (0): the first
// source to read an array finds out, and the sources after it add its utilities without the test.
template <bool Full, bool Store>
KJ_AVX512_INLINE void AddSource8(__m512d (&acc)[kBlock / 8], const TKJTermSource& ASrc, std::int64_t AFirst,
                                 const __mmask8 (&mask)[kBlock / 8], double* T, std::uint8_t* AState,
                                 const std::array<int, 2>& AArrays) {
    constexpr int V = kBlock / 8;
    const __m512d missing = _mm512_set1_pd(KJMissingValue);
    switch (ASrc.FKind) {
    case TKJTermSource::Single: {
        const double* p = ASrc.FLo + AFirst;
        if (Full && AState[AArrays[0]] == 1) {
#pragma GCC unroll 16
            for (int v = 0; v < V; ++v) {
                const __m512d x = _mm512_loadu_pd(p + 8 * v);
                acc[v] = _mm512_add_pd(acc[v], x);
                if constexpr (Store) {
                    _mm512_store_pd(T + 8 * v, x);
                }
            }
            break;
        }
        __mmask8 all = 0xFF;
#pragma GCC unroll 16
        for (int v = 0; v < V; ++v) {
            const __m512d x = Load8<Full>(p + 8 * v, mask[v]);
            const __mmask8 ok = _mm512_cmp_pd_mask(x, missing, _CMP_GT_OQ);
            all &= ok;
            acc[v] = _mm512_mask_add_pd(acc[v], ok, acc[v], x);
            if constexpr (Store) {
                _mm512_store_pd(T + 8 * v, _mm512_maskz_mov_pd(ok, x));
            }
        }
        if constexpr (Full) {
            AState[AArrays[0]] = all == 0xFF ? 1 : 2;
        }
        break;
    }
    case TKJTermSource::Interp: {
        const double* lo = ASrc.FLo + AFirst;
        const double* hi = ASrc.FHi + AFirst;
        const __m512d pw = _mm512_set1_pd(ASrc.FP);
        const __m512d qw = _mm512_set1_pd(ASrc.FQ);
        if (Full && AState[AArrays[0]] == 1 && AState[AArrays[1]] == 1) {
#pragma GCC unroll 16
            for (int v = 0; v < V; ++v) {
                const __m512d t = _mm512_add_pd(_mm512_mul_pd(_mm512_loadu_pd(lo + 8 * v), pw),
                                                _mm512_mul_pd(qw, _mm512_loadu_pd(hi + 8 * v)));
                acc[v] = _mm512_add_pd(acc[v], t);
                if constexpr (Store) {
                    _mm512_store_pd(T + 8 * v, t);
                }
            }
            break;
        }
        __mmask8 allLo = 0xFF;
        __mmask8 allHi = 0xFF;
#pragma GCC unroll 16
        for (int v = 0; v < V; ++v) {
            const __m512d l = Load8<Full>(lo + 8 * v, mask[v]);
            const __m512d h = Load8<Full>(hi + 8 * v, mask[v]);
            const __mmask8 okLo = _mm512_cmp_pd_mask(l, missing, _CMP_GT_OQ);
            const __mmask8 okHi = _mm512_cmp_pd_mask(h, missing, _CMP_GT_OQ);
            allLo &= okLo;
            allHi &= okHi;
            const __mmask8 ok = okLo & okHi;
            const __m512d t = _mm512_add_pd(_mm512_mul_pd(l, pw), _mm512_mul_pd(qw, h));
            acc[v] = _mm512_mask_add_pd(acc[v], ok, acc[v], t);
            if constexpr (Store) {
                _mm512_store_pd(T + 8 * v, _mm512_maskz_mov_pd(ok, t));
            }
        }
        if constexpr (Full) {
            AState[AArrays[0]] = allLo == 0xFF ? 1 : 2;
            AState[AArrays[1]] = allHi == 0xFF ? 1 : 2;
        }
        break;
    }
    case TKJTermSource::Missing:
        if constexpr (Store) {
            for (int v = 0; v < V; ++v) {
                _mm512_store_pd(T + 8 * v, _mm512_setzero_pd());
            }
        }
        break;
    }
}

// Totals of every offer, records across lanes; with a split attribute also the sum before it, its own
// term, and the terms after it.
template <bool Full>
KJ_AVX512 void SumOffers8(TKJPassState& S, std::int64_t AFirst, int ACount) {
    constexpr int V = kBlock / 8;
    __mmask8 mask[V];
    for (int v = 0; v < V; ++v) {
        const int left = ACount - 8 * v;
        mask[v] = left >= 8 ? 0xFF : (left <= 0 ? 0 : static_cast<__mmask8>((1u << left) - 1));
    }
    const TKJUtilPlan& plan = *S.FPlan;
    const int attrs = plan.AttrCount();
    const int split = S.FSplit >= 0 ? S.FSplit : attrs;
    const auto B = static_cast<std::ptrdiff_t>(kBlock);
    const auto K = static_cast<std::ptrdiff_t>(S.FStride);
    std::uint8_t* state = S.FArrayState.data();
    std::fill(S.FArrayState.begin(), S.FArrayState.end(), 0);
    const auto arrays = [&S, attrs](int j, int a) -> const std::array<int, 2>& {
        return S.FSourceArrays[static_cast<std::size_t>(j * attrs + a)];
    };
    for (int j = 0; j < S.FOffers; ++j) {
        PrefetchAhead(S, AFirst, j);
        __m512d acc[V];
#pragma GCC unroll 16
        for (int v = 0; v < V; ++v) {
            acc[v] = _mm512_setzero_pd();
        }
        for (int a = 0; a < split; ++a) {
            AddSource8<Full, false>(acc, plan.Source(j, a), AFirst, mask, nullptr, state, arrays(j, a));
        }
        if (split < attrs) {
            double* pre = S.FPre.data() + j * B;
#pragma GCC unroll 16
            for (int v = 0; v < V; ++v) {
                _mm512_store_pd(pre + 8 * v, acc[v]);
            }
            AddSource8<Full, true>(acc, plan.Source(j, split), AFirst, mask, S.FSplitTerm.data() + j * B, state,
                                   arrays(j, split));
            for (int a = split + 1; a < attrs; ++a) {
                AddSource8<Full, true>(acc, plan.Source(j, a), AFirst, mask,
                                       S.FAfterTerms.data() + ((a - split - 1) * K + j) * B, state, arrays(j, a));
            }
        }
        double* U = S.FUtil.data() + j * B;
#pragma GCC unroll 16
        for (int v = 0; v < V; ++v) {
            _mm512_store_pd(U + 8 * v, acc[v]);
        }
    }
}

// With a split attribute: for every record of the block, the sum over the attributes of the largest
// magnitude among the utility arrays the offers read (a bound on the magnitudes any offer's total is
// formed from).
KJ_AVX512 void RecordSizes8(TKJPassState& S, std::int64_t AFirst, int ACount) {
    const int nv = (ACount + 7) / 8;
    for (int v = 0; v < nv; ++v) {
        const int left = ACount - 8 * v;
        const __mmask8 valid = left >= 8 ? 0xFF : static_cast<__mmask8>((1u << left) - 1);
        __m512d total = _mm512_setzero_pd();
        for (const auto& arrays : S.FAttrArrays) {
            __m512d largest = _mm512_setzero_pd();
            for (const double* p : arrays) {
                const __m512d x = valid == 0xFF ? _mm512_loadu_pd(p + AFirst + 8 * v)
                                                : _mm512_maskz_loadu_pd(valid, p + AFirst + 8 * v);
                largest = _mm512_max_pd(_mm512_abs_pd(x), largest);
            }
            total = _mm512_add_pd(total, largest);
        }
        _mm512_store_pd(S.FRecSize.data() + 8 * v, total);
    }
}

// First and second maxima of every record, records across lanes, offers in order: exactly the running
// comparisons of the per-record rule.
template <bool ZeroEpsilon>
KJ_AVX512 void Choices8(TKJPassState& S, int ACount) {
    constexpr int G = 4; // vectors of records followed side by side, their state kept in registers
    const int nv = (ACount + 7) / 8;
    const __m512d eps = _mm512_set1_pd(S.FEpsilon);
    for (int v0 = 0; v0 < nv; v0 += G) {
        // Counts as 64-bit integers (their additions and selects do not compete with the comparisons),
        // and whether the maximum moved as mask bits.
        __m512d m1[G];
        __m512d m2[G];
        __m512i c1[G];
        __m512i c2[G];
        __mmask8 moved[G];
        for (int g = 0; g < G; ++g) {
            m1[g] = _mm512_set1_pd(KJMissingValue);
            m2[g] = _mm512_set1_pd(KJMissingValue);
            c1[g] = _mm512_setzero_si512();
            c2[g] = _mm512_setzero_si512();
            moved[g] = 0;
        }
        const __m512i one = _mm512_set1_epi64(1);
        for (int j = 0; j < S.FOffers; ++j) {
            const double* u = S.FUtil.data() + static_cast<std::ptrdiff_t>(j) * kBlock + 8 * v0;
            for (int g = 0; g < G; ++g) {
                const __m512d x = _mm512_load_pd(u + 8 * g);
                __mmask8 eq1;
                __mmask8 gt1;
                Compare8<ZeroEpsilon>(x, m1[g], eps, eq1, gt1);
                const auto lt1 = static_cast<__mmask8>(~(eq1 | gt1));
                __mmask8 eq2;
                __mmask8 above2;
                Compare8<ZeroEpsilon>(x, m2[g], eps, eq2, above2);
                const __mmask8 gt2 = lt1 & above2;
                const __mmask8 eqs = lt1 & eq2;
                const __m512i cnt2 = _mm512_mask_mov_epi64(_mm512_mask_add_epi64(c2[g], eqs, c2[g], one), gt2, one);
                const __m512d val2 = _mm512_mask_mov_pd(m2[g], gt2, x);
                m2[g] = _mm512_mask_mov_pd(val2, gt1, m1[g]);
                c2[g] = _mm512_mask_mov_epi64(cnt2, gt1, c1[g]);
                m1[g] = _mm512_mask_mov_pd(m1[g], gt1, x);
                c1[g] = _mm512_mask_mov_epi64(_mm512_mask_add_epi64(c1[g], eq1, c1[g], one), gt1, one);
                moved[g] = moved[g] | gt1;
            }
        }
        for (int g = 0; g < G; ++g) {
            const int o = 8 * (v0 + g);
            _mm512_store_pd(S.FMax1.data() + o, m1[g]);
            _mm512_store_pd(S.FMax2.data() + o, m2[g]);
            _mm512_store_pd(S.FMax1Cnt.data() + o, _mm512_cvtepi64_pd(c1[g]));
            _mm512_store_pd(S.FMax2Cnt.data() + o, _mm512_cvtepi64_pd(c2[g]));
            _mm512_store_pd(S.FMoved.data() + o, _mm512_maskz_mov_pd(moved[g], _mm512_set1_pd(1.0)));
        }
    }
}

// Lanes of offers AFrom .. AFrom + 7 that are offers (not padding).
inline __mmask8 ValidOffers(int AOffers, int AFrom) {
    const int n = AOffers - AFrom;
    return n >= 8 ? 0xFF : (n <= 0 ? 0 : static_cast<__mmask8>((1u << n) - 1));
}

// Flags of every record, offers across lanes.
template <bool ZeroEpsilon>
KJ_AVX512 void Flags8(TKJPassState& S, int ACount) {
    const __m512d eps = _mm512_set1_pd(S.FEpsilon);
    const __m128i firstFlag = _mm_set1_epi8(1);
    for (int i = 0; i < ACount; ++i) {
        const __m512d m1 = _mm512_set1_pd(S.FMax1.data()[i]);
        const __m512d m2 = _mm512_set1_pd(S.FMax2.data()[i]);
        const double* u = S.FUtilT.data() + static_cast<std::ptrdiff_t>(i) * S.FStride;
        std::uint8_t* f = S.FFlagsT.data() + static_cast<std::ptrdiff_t>(i) * S.FStride;
        std::uint64_t* bits = S.FFirstBits.data() + static_cast<std::ptrdiff_t>(i) * S.FWords;
        std::uint64_t word = 0;
        for (int jt = 0; jt < S.FStride; jt += 8) {
            const __m512d x = _mm512_load_pd(u + jt);
            const __mmask8 eq1 = Equal8<ZeroEpsilon>(x, m1, eps) & ValidOffers(S.FOffers, jt);
            const __mmask8 eq2 = Equal8<ZeroEpsilon>(x, m2, eps);
            const __m128i flags = _mm_mask_mov_epi8(_mm_maskz_set1_epi8(eq2, 2), eq1, firstFlag);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(f + jt), flags);
            word |= static_cast<std::uint64_t>(eq1) << (jt % 64);
            if (jt % 64 == 56 || jt + 8 == S.FStride) {
                bits[jt / 64] = word;
                word = 0;
            }
        }
    }
}

KJ_AVX512 void RunAvx512(TKJPassState& S, std::int64_t AFirst, int ACount) {
    if (ACount == kBlock) {
        SumOffers8<true>(S, AFirst, ACount);
    } else {
        SumOffers8<false>(S, AFirst, ACount);
    }
    if (S.FEpsilon == 0) {
        Choices8<true>(S, ACount);
    } else {
        Choices8<false>(S, ACount);
    }
    if (S.FSplit >= 0) {
        // For the flexibility sweep, which works out the flags itself (it compares every offer with the
        // maxima anyway) and reads the totals as summed.
        RecordSizes8(S, AFirst, ACount);
        return;
    }
    TurnRows8(S.FUtil.data(), S.FStride, ACount, S.FUtilT.data());
    if (S.FEpsilon == 0) {
        Flags8<true>(S, ACount);
    } else {
        Flags8<false>(S, ACount);
    }
}

KJ_AVX512_INLINE __mmask8 FirstMask8(const std::uint8_t* f) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(f));
    return static_cast<__mmask8>(_mm_cmpeq_epi8_mask(bytes, _mm_set1_epi8(1)) & 0xFF);
}

KJ_AVX512_INLINE __mmask8 ScaledMask8(const std::uint8_t* s) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    return static_cast<__mmask8>(_mm_cmpneq_epi8_mask(bytes, _mm_setzero_si128()) & 0xFF);
}

KJ_AVX512 void AddSharesAvx512(const TKJChoicePass& P, const int* ARecs, const double* AWeight, const double* AShare,
                               int ACount, TKJShareSums& Sums) {
    // One vector of offers at a time, its sums kept in registers over the records.
    for (int o = 0; o < P.Stride(); o += 8) {
        const __mmask8 sc = ScaledMask8(Sums.FScaled.data() + o);
        const __m512d reach = _mm512_load_pd(Sums.FReach.data() + o);
        __m512d mean1 = _mm512_load_pd(Sums.FMean1.data() + o);
        __m512d mean2 = _mm512_load_pd(Sums.FMean2.data() + o);
        __m512d mean3 = _mm512_load_pd(Sums.FMean3.data() + o);
        __m512d base2 = _mm512_load_pd(Sums.FBase2.data() + o);
        __m512d base3 = _mm512_load_pd(Sums.FBase3.data() + o);
        __m512d pref = _mm512_load_pd(Sums.FPref.data() + o);
        for (int n = 0; n < ACount; ++n) {
            const int i = ARecs[n];
            const __m512d x = _mm512_load_pd(P.Util(i) + o);
            const __mmask8 first = FirstMask8(P.Flags(i) + o);
            const __mmask8 rest = static_cast<__mmask8>(~first);
            const __m512d w = _mm512_set1_pd(AWeight[n]);
            const __m512d share = _mm512_set1_pd(AShare[n]);
            mean1 = _mm512_add_pd(mean1, x);
            mean2 = _mm512_mask_add_pd(mean2, first, mean2, x);
            base2 = _mm512_mask_add_pd(base2, first, base2, w);
            mean3 = _mm512_mask_add_pd(mean3, rest, mean3, x);
            base3 = _mm512_mask_add_pd(base3, rest, base3, w);
            pref = _mm512_mask_add_pd(pref, static_cast<__mmask8>(first & ~sc), pref, share);
            pref = _mm512_mask_add_pd(pref, static_cast<__mmask8>(first & sc), pref, _mm512_mul_pd(share, reach));
        }
        _mm512_store_pd(Sums.FMean1.data() + o, mean1);
        _mm512_store_pd(Sums.FMean2.data() + o, mean2);
        _mm512_store_pd(Sums.FMean3.data() + o, mean3);
        _mm512_store_pd(Sums.FBase2.data() + o, base2);
        _mm512_store_pd(Sums.FBase3.data() + o, base3);
        _mm512_store_pd(Sums.FPref.data() + o, pref);
    }
}

// The flexibility sweep. Most offers stand far below a record's first choice at every level of the
// swept attribute and gain nothing there; such (record, offer) pairs are recognised with a bound and
// left out, which leaves every sum unchanged (they would add 0.0). The bound: the offer's total at
// level l differs from U - t + d_l (U its total, t its own term of the swept attribute, d_l the
// level's utility) by less than (2m + 6) u S, where m is the number of attributes, u = 2^-53 and S
// bounds the magnitudes the sums are formed from. So when U - t + max d_l, plus 1e-11 S, plus the
// tolerance stays below the first choice, the offer is "less" at every level. First choices are never
// left out (the second-choice rule applies to them). The remaining pairs are worked out exactly,
// levels across lanes, in record order per offer.
struct TFlexBlock {
    alignas(64) double FLevelMax[kBlock];  // highest level utility of the record (0.0 for missing)
    alignas(64) double FMargin[kBlock];    // tolerance and room for every rounding (see above)
    alignas(64) double FWeight[kBlock];    // 0 for records that do not pass
    alignas(64) double FTie[2 * kBlock];   // w / (FMax1Cnt + 1), then w / FMax1Cnt (a first choice's)
    alignas(64) double FTieSecond[kBlock]; // w / (FMax2Cnt + 1)
    __mmask8 FPass[kBlock / 8];
    __mmask8 FSecondOK[kBlock / 8]; // FMax1Cnt == 1 and FMax2Cnt > 0
    // Flags as compared, offers across rows (kBlock bytes per row), before they are turned.
    std::vector<std::uint8_t> FFlagRows;
};

constexpr int kWords = (kBlock + 63) / 64; // 64-bit words of one bit per record of a block

template <bool ZeroEpsilon>
// The sweep under the pass's tolerance rule (a tolerance of 0 is the relative rule).
KJ_AVX512 void AddFlexGainsAvx512(TKJChoicePass& P, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                                  const int* ARecs, const double* AWeight, int ACount, double* AGain) {
    constexpr int V = kBlock / 8;
    TKJPassState& S = P.State();
    const int L = ALevelCount;
    const int count = ARecs[ACount - 1] + 1; // records of the block that matter
    const int nv = (count + 7) / 8;
    const auto B = static_cast<std::ptrdiff_t>(kBlock);
    const auto K = static_cast<std::ptrdiff_t>(S.FStride);
    const __m512d eps = _mm512_set1_pd(S.FEpsilon);
    const __m512d missing = _mm512_set1_pd(KJMissingValue);
    const __m512d one = _mm512_set1_pd(1.0);
    // Whether the bound may be used: few enough terms for its margin.
    const bool prune = S.FAfter < 1000;
    const int LS = FlexGainStride(L);
    thread_local TFlexBlock R;
    R.FFlagRows.resize(static_cast<std::size_t>(S.FStride) * B);
    // Level rows (levels across rows, padding rows 0.0), then the same per record.
    thread_local TKJAlignedDoubles levelRows;
    thread_local TKJAlignedDoubles levelT;
    if (levelRows.size() < static_cast<std::size_t>(LS) * B) {
        levelRows = TKJAlignedDoubles(static_cast<std::size_t>(LS) * B);
        levelT = TKJAlignedDoubles(static_cast<std::size_t>(LS) * B);
    }

    // Per record: weight, tie shares, level utilities (missing as 0.0), their highest and largest
    // magnitude (NaN when a level is NaN, so that no bound is trusted then).
    std::uint64_t passing[kWords] = {};
    for (int v = 0; v < V; ++v) {
        _mm512_store_pd(R.FWeight + 8 * v, _mm512_setzero_pd());
    }
    for (int n = 0; n < ACount; ++n) {
        const int i = ARecs[n];
        R.FWeight[i] = AWeight[n];
        passing[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    for (int v = 0; v < V; ++v) {
        R.FPass[v] = static_cast<__mmask8>(passing[v / 8] >> (8 * (v % 8)));
    }
    for (int v = 0; v < nv; ++v) {
        const __m512d w = _mm512_load_pd(R.FWeight + 8 * v);
        const __m512d c1 = _mm512_load_pd(S.FMax1Cnt.data() + 8 * v);
        const __m512d c2 = _mm512_load_pd(S.FMax2Cnt.data() + 8 * v);
        if (_mm512_cmp_pd_mask(c1, one, _CMP_EQ_OQ) == 0xFF && _mm512_cmp_pd_mask(c2, one, _CMP_EQ_OQ) == 0xFF) {
            // No ties (the usual case): w / 1 is w, and w / 2 is w * 0.5 exactly.
            const __m512d half = _mm512_mul_pd(w, _mm512_set1_pd(0.5));
            _mm512_store_pd(R.FTie + kBlock + 8 * v, w);
            _mm512_store_pd(R.FTie + 8 * v, half);
            _mm512_store_pd(R.FTieSecond + 8 * v, half);
        } else {
            _mm512_store_pd(R.FTie + kBlock + 8 * v, _mm512_div_pd(w, c1));
            _mm512_store_pd(R.FTie + 8 * v, _mm512_div_pd(w, _mm512_add_pd(c1, one)));
            _mm512_store_pd(R.FTieSecond + 8 * v, _mm512_div_pd(w, _mm512_add_pd(c2, one)));
        }
        R.FSecondOK[v] = static_cast<__mmask8>(_mm512_cmp_pd_mask(c1, one, _CMP_EQ_OQ) &
                                               _mm512_cmp_pd_mask(c2, _mm512_setzero_pd(), _CMP_GT_OQ));
        __m512d hi = _mm512_setzero_pd();
        __m512d mag = _mm512_setzero_pd();
        const int left = count - 8 * v;
        const __mmask8 valid = left >= 8 ? 0xFF : static_cast<__mmask8>((1u << left) - 1);
        for (int l = 0; l < L; ++l) {
            const __m512d d = _mm512_maskz_loadu_pd(valid, ALevels[l] + AFirst + 8 * v);
            const __m512d t = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(d, missing, _CMP_GT_OQ), d);
            _mm512_store_pd(levelRows.data() + l * B + 8 * v, t);
            const __mmask8 nan = _mm512_cmp_pd_mask(t, t, _CMP_UNORD_Q);
            hi = l == 0 ? t : _mm512_mask_mov_pd(_mm512_max_pd(t, hi), nan, t);
            mag = _mm512_mask_mov_pd(_mm512_max_pd(_mm512_abs_pd(t), mag), nan, t);
        }
        _mm512_store_pd(R.FLevelMax + 8 * v, hi);
        const __m512d m1 = _mm512_load_pd(S.FMax1.data() + 8 * v);
        __m512d tol = eps;
        if constexpr (ZeroEpsilon) {
            tol = _mm512_mul_pd(_mm512_max_pd(_mm512_abs_pd(m1), one), _mm512_set1_pd(1.000001e-12));
        }
        // Every magnitude a total at some level is formed from, the first choice's, and the tolerance.
        const __m512d size = _mm512_add_pd(
            _mm512_add_pd(_mm512_add_pd(_mm512_load_pd(S.FRecSize.data() + 8 * v), mag), _mm512_abs_pd(m1)), tol);
        _mm512_store_pd(R.FMargin + 8 * v, _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(size, _mm512_set1_pd(1e-11)),
                                                                       _mm512_mul_pd(tol, _mm512_set1_pd(1.000000001))),
                                                         _mm512_set1_pd(1e-300)));
    }
    TurnRows8(levelRows.data(), LS, count, levelT.data());
    const double* levels = levelT.data();

    for (int j = 0; j < S.FOffers; ++j) {
        const double* pre = S.FPre.data() + j * B;
        const double* util = S.FUtil.data() + j * B;
        const double* after = S.FAfterTerms.data() + j * B; // term k at after + k * K * B
        // First the records where offer j may gain something, where it is a first choice, and where the
        // second-choice rule applies, as bits.
        std::uint64_t keepBits[kWords] = {};
        std::uint64_t firstBits[kWords] = {};
        std::uint64_t secondBits[kWords] = {};
        for (int v = 0; v < nv; ++v) {
            const __m512d m1 = _mm512_load_pd(S.FMax1.data() + 8 * v);
            const __m512d u = _mm512_load_pd(util + 8 * v);
            const __mmask8 first = Equal8<ZeroEpsilon>(u, m1, eps);
            const __mmask8 runnerUp = Equal8<ZeroEpsilon>(u, _mm512_load_pd(S.FMax2.data() + 8 * v), eps);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(R.FFlagRows.data() + j * B + 8 * v),
                             _mm_mask_mov_epi8(_mm_maskz_set1_epi8(runnerUp, 2), first, _mm_set1_epi8(1)));
            __mmask8 keep = 0xFF;
            if (prune) {
                const __m512d top = _mm512_add_pd(_mm512_sub_pd(u, _mm512_load_pd(S.FSplitTerm.data() + j * B + 8 * v)),
                                                  _mm512_load_pd(R.FLevelMax + 8 * v));
                const __m512d reach = _mm512_add_pd(top, _mm512_load_pd(R.FMargin + 8 * v));
                keep = static_cast<__mmask8>(~_mm512_cmp_pd_mask(reach, m1, _CMP_LT_OQ) | first);
            }
            keep &= R.FPass[v];
            const int at = 8 * v;
            keepBits[at / 64] |= static_cast<std::uint64_t>(keep) << (at % 64);
            firstBits[at / 64] |= static_cast<std::uint64_t>(first) << (at % 64);
            secondBits[at / 64] |= static_cast<std::uint64_t>(first & R.FSecondOK[v]) << (at % 64);
        }
        // Then those records exactly, levels across lanes, in record order.
        double* gain = AGain + static_cast<std::ptrdiff_t>(j) * LS;
        for (int c = 0; c < LS; c += 8) {
            __m512d acc = _mm512_load_pd(gain + c);
            for (int word = 0; word < kWords; ++word) {
                for (std::uint64_t m = keepBits[word]; m != 0; m &= m - 1) {
                    const int bit = std::countr_zero(m);
                    const int i = word * 64 + bit;
                    const auto second = static_cast<__mmask8>(-static_cast<int>((secondBits[word] >> bit) & 1));
                    const auto isFirst = static_cast<std::ptrdiff_t>((firstBits[word] >> bit) & 1);
                    const __m512d w = _mm512_set1_pd(R.FWeight[i]);
                    const __m512d gainEq = _mm512_set1_pd(R.FTie[isFirst * kBlock + i]);
                    __m512d U = _mm512_add_pd(_mm512_set1_pd(pre[i]), _mm512_load_pd(levels + i * LS + c));
                    for (int k = 0; k < S.FAfter; ++k) {
                        U = _mm512_add_pd(U, _mm512_set1_pd(after[k * K * B + i]));
                    }
                    __mmask8 eq1;
                    __mmask8 gt1;
                    Compare8<ZeroEpsilon>(U, _mm512_set1_pd(S.FMax1.data()[i]), eps, eq1, gt1);
                    __mmask8 eq2;
                    __mmask8 gt2;
                    Compare8<ZeroEpsilon>(U, _mm512_set1_pd(S.FMax2.data()[i]), eps, eq2, gt2);
                    const __mmask8 low = static_cast<__mmask8>(~(eq1 | gt1) & second);
                    __m512d g = _mm512_maskz_mov_pd(gt1, w);
                    g = _mm512_mask_mov_pd(g, eq1, gainEq);
                    g = _mm512_mask_mov_pd(g, static_cast<__mmask8>(low & eq2), _mm512_set1_pd(R.FTieSecond[i]));
                    g = _mm512_mask_mov_pd(g, static_cast<__mmask8>(low & gt2), w);
                    acc = _mm512_add_pd(acc, g);
                }
            }
            _mm512_store_pd(gain + c, acc);
        }
    }
    // Last, the flags, turned to rows per record.
    for (int jt = 0; jt < S.FStride; jt += 8) {
        for (int v = 0; v < nv; ++v) {
            Turn8x8Bytes(R.FFlagRows.data() + jt * B + 8 * v, B, S.FFlagsT.data() + 8 * v * K + jt, K);
        }
    }
}

KJ_AVX512 void AddFlexGainsAvx512(TKJChoicePass& P, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                                  const int* ARecs, const double* AWeight, int ACount, double* AGain) {
    if (P.Epsilon() == 0) {
        AddFlexGainsAvx512<true>(P, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, AGain);
    } else {
        AddFlexGainsAvx512<false>(P, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, AGain);
    }
}

bool Avx512Supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

} // namespace

constinit const TKJPassCode kAvx512PassCode = {0,          TKJSimIsa::Avx512, &Avx512Supported,
                                               &RunAvx512, &AddSharesAvx512,  &AddFlexGainsAvx512};

} // namespace kj::sim

#endif
