// The record code of the logit share rule, one source for every instruction set: Highway compiles this
// file once per target (as the simulation passes, KJSimPassHwy.cpp) and LogitKernels picks the target of
// the passes in use. At most eight lanes (LogitPadded). The exponential is SLEEF's of the target:
// Sleef_finz_expd8_u10avx512f on AVX-512, Sleef_finz_expd4_u10avx2 on AVX2 (SLEEF's deterministic
// versions with fused multiply-adds, which give the same bits), Sleef_cinz_expd2_u10sse4 on SSE4,
// Sleef_cinz_expd2_u10sse2 on SSSE3 and Sleef_cinz_expd1_u10purec lane by lane on the scalar fallback
// (the deterministic versions without, again the same bits among themselves), each within 1.0 ULP. Every other
// operation is a lane-wise addition, subtraction, multiplication, division or maximum, and the sum of the exponentials
// is formed offer after offer, so a target gives the bits of LogitSharesInPlace and AddLogitRecord with its
// exponential. A block's shares are turned to a row per record in registers (tiles of up to four by four), and the
// share rows are stored past the cache (StreamDoubles). The level errors of randomized first choice are summed offers
// side by side, each offer's terms in its own order (LevelErrorSums).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <sleef.h>

#include "model/engine/KJSimPassCode.h"
#include "model/engine/rules/KJLogitRecord.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "model/engine/rules/KJLogitRecordHwy.cpp"
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace kj::sim::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

using D = hn::CappedTag<double, 8>;
using V = hn::Vec<D>;

// SLEEF's exponentials of AVX-512 and AVX2, declared here: sleef.h declares them only where the whole file
// is compiled for their instruction set (it declares those of SSE2, SSE4 and the one-lane code always). Each is one of
// SLEEF's deterministic versions, which give the same bits whatever the vector width: those with fused multiply-adds on
// AVX-512 and AVX2, those without on the other targets.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
extern "C" __m512d Sleef_finz_expd8_u10avx512f(__m512d);
HWY_INLINE V Exp(D, V AX) {
    return V{Sleef_finz_expd8_u10avx512f(AX.raw)};
}
#elif HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
extern "C" __m256d Sleef_finz_expd4_u10avx2(__m256d);
HWY_INLINE V Exp(D, V AX) {
    return V{Sleef_finz_expd4_u10avx2(AX.raw)};
}
#elif HWY_ARCH_X86 && HWY_TARGET == HWY_SSE4
HWY_INLINE V Exp(D, V AX) {
    return V{Sleef_cinz_expd2_u10sse4(AX.raw)};
}
#elif HWY_ARCH_X86 && HWY_TARGET == HWY_SSSE3
HWY_INLINE V Exp(D, V AX) {
    return V{Sleef_cinz_expd2_u10sse2(AX.raw)};
}
#else
HWY_INLINE V Exp(D AD, V AX) {
    HWY_ALIGN double lanes[8];
    hn::Store(AX, AD, lanes);
    for (std::size_t l = 0; l < hn::Lanes(AD); ++l) {
        lanes[l] = Sleef_cinz_expd1_u10purec(lanes[l]);
    }
    return hn::Load(AD, lanes);
}
#endif

void ExpOf(double* AValues, int AN) {
    const D d;
    const auto N = static_cast<int>(hn::Lanes(d));
    int i = 0;
    for (; i + N <= AN; i += N) {
        hn::StoreU(Exp(d, hn::LoadU(d, AValues + i)), d, AValues + i);
    }
    if (i < AN) {
        double tail[8] = {};
        std::copy(AValues + i, AValues + AN, tail);
        hn::StoreU(Exp(d, hn::LoadU(d, tail)), d, tail);
        std::copy(tail, tail + (AN - i), AValues + i);
    }
}

// Offers across rows to records across rows, a tile of T x T values at a time in registers (T the lanes of
// a vector of at most four doubles): ATile[t] offer j + t of records i .. i + T - 1 (zero past the offers)
// becomes row i + l (AStride apart) at offers j .. j + T - 1, of which the first AWidth are stored.
using TD4 = hn::CappedTag<double, 4>;
using TV4 = hn::Vec<TD4>;

template <class DT>
HWY_INLINE void StoreRow(DT AD, hn::Vec<DT> ARow, double* ATo, std::size_t AWidth) {
    if (AWidth >= hn::MaxLanes(AD)) {
        StoreU(ARow, AD, ATo);
    } else {
        BlendedStore(ARow, FirstN(AD, AWidth), AD, ATo);
    }
}

// (A template, so that the branches of the other widths are not compiled: the scalar target has none of
// their operations.)
template <class DT>
HWY_INLINE void StoreTurned(DT AD, const hn::Vec<DT>* ATile, double* ARows, std::ptrdiff_t AStride,
                            std::size_t AWidth) {
    constexpr std::size_t T = hn::MaxLanes(DT());
    if constexpr (T == 4) {
        const auto ab0 = InterleaveLower(AD, ATile[0], ATile[1]); // a0 b0 | a2 b2
        const auto ab1 = InterleaveUpper(AD, ATile[0], ATile[1]); // a1 b1 | a3 b3
        const auto cd0 = InterleaveLower(AD, ATile[2], ATile[3]);
        const auto cd1 = InterleaveUpper(AD, ATile[2], ATile[3]);
        StoreRow(AD, ConcatLowerLower(AD, cd0, ab0), ARows, AWidth);
        StoreRow(AD, ConcatLowerLower(AD, cd1, ab1), ARows + AStride, AWidth);
        StoreRow(AD, ConcatUpperUpper(AD, cd0, ab0), ARows + 2 * AStride, AWidth);
        StoreRow(AD, ConcatUpperUpper(AD, cd1, ab1), ARows + 3 * AStride, AWidth);
    } else if constexpr (T == 2) {
        StoreRow(AD, InterleaveLower(AD, ATile[0], ATile[1]), ARows, AWidth);
        StoreRow(AD, InterleaveUpper(AD, ATile[0], ATile[1]), ARows + AStride, AWidth);
    } else {
        StoreU(ATile[0], AD, ARows);
    }
}

// The shares of the block to a row per record in ARows (whole tiles) and, when given, in ARows2 (the AK offers
// alone): AE holds the exponentials offers across rows, ASum each record's sum of them, and every share is
// the quotient of the two, divided as the tile is loaded.
void TurnShares(const double* AE, const double* ASum, int AK, int ACount, double* ARows, int AStride, double* ARows2,
                int AStride2) {
    const TD4 d;
    constexpr int T = static_cast<int>(hn::MaxLanes(TD4()));
    TV4 tile[T];
    for (int i = 0; i < ACount; i += T) {
        const TV4 sum = hn::Load(d, ASum + i);
        for (int j = 0; j < AK; j += T) {
            for (int t = 0; t < T; ++t) {
                tile[t] = j + t < AK ? hn::Div(hn::Load(d, AE + (j + t) * kBlock + i), sum) : hn::Zero(d);
            }
            StoreTurned(d, tile, ARows + static_cast<std::ptrdiff_t>(i) * AStride + j, AStride, T);
            if (ARows2 != nullptr) {
                StoreTurned(d, tile, ARows2 + static_cast<std::ptrdiff_t>(i) * AStride2 + j, AStride2,
                            static_cast<std::size_t>(std::min(T, AK - j)));
            }
        }
    }
}

void BlockShares(const double* AUtil, int AK, int ACount, double AScale, double* AS, double* ARows, int AStride,
                 double* ARows2, int AStride2) {
    const D d;
    const auto N = static_cast<int>(hn::Lanes(d));
    const V scale = hn::Set(d, AScale);
    HWY_ALIGN double sums[kBlock];
    for (int i = 0; i < ACount; i += N) {
        // The largest scaled utility of each record (the same number in whatever order it is found).
        V top = hn::Set(d, -std::numeric_limits<double>::infinity());
        for (int j = 0; j < AK; ++j) {
            top = hn::Max(top, hn::Mul(scale, hn::Load(d, AUtil + j * kBlock + i)));
        }
        // The exponentials, summed offer after offer from 0 as Shares sums them (the scaled utilities
        // formed again: the same products).
        V sum = hn::Zero(d);
        for (int j = 0; j < AK; ++j) {
            const V e = Exp(d, hn::Sub(hn::Mul(scale, hn::Load(d, AUtil + j * kBlock + i)), top));
            hn::Store(e, d, AS + j * kBlock + i);
            sum = hn::Add(sum, e);
        }
        hn::Store(sum, d, sums + i);
    }
    TurnShares(AS, sums, AK, ACount, ARows, AStride, ARows2, AStride2);
}

void StreamDoubles(const double* ASrc, std::size_t AN, double* ADst) {
    const hn::ScalableTag<double> d;
    const std::size_t N = hn::Lanes(d);
    std::size_t i = 0;
    // Plain stores up to the first whole vector of ADst, streaming ones past the cache to its last.
    for (; i < AN && reinterpret_cast<std::uintptr_t>(ADst + i) % (N * sizeof(double)) != 0; ++i) {
        ADst[i] = ASrc[i];
    }
    for (; i + N <= AN; i += N) {
        hn::Stream(hn::LoadU(d, ASrc + i), d, ADst + i);
    }
    for (; i < AN; ++i) {
        ADst[i] = ASrc[i];
    }
    hwy::FlushStream();
}

HWY_INLINE void AddTo(D AD, double* ASum, V ATerm) {
    hn::StoreU(hn::Add(hn::LoadU(AD, ASum), ATerm), AD, ASum);
}

void AddBlockTerms(const double* AU, const double* AS, int AStride, const int* ARecs, const double* AW, int AN, int AK,
                   const TKJLogitRowSums& ASums, double* AWS, double* ACount) {
    const D d;
    const auto N = static_cast<int>(hn::Lanes(d));
    const int kp = LogitPadded(AK);
    const V one = hn::Set(d, 1.0);
    // Offers j .. j + N - 1 over every record, the sums in registers.
    for (int j = 0; j < kp; j += N) {
        V mean1 = hn::LoadU(d, ASums.FMean1 + j);
        V mean2 = hn::LoadU(d, ASums.FMean2 + j);
        V base2 = hn::LoadU(d, ASums.FBase2 + j);
        V mean3 = hn::LoadU(d, ASums.FMean3 + j);
        V base3 = hn::LoadU(d, ASums.FBase3 + j);
        V pref = hn::LoadU(d, ASums.FPref + j);
        V count = hn::LoadU(d, ACount + j);
        for (int q = 0; q < AN; ++q) {
            const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(ARecs[q]) * AStride + j;
            const V U = hn::LoadU(d, AU + row);
            const V w = hn::Set(d, AW[q]);
            const V ws = hn::Mul(w, hn::LoadU(d, AS + row));
            const V rest = hn::Sub(w, ws);
            hn::StoreU(ws, d, AWS + static_cast<std::ptrdiff_t>(q) * AStride + j);
            mean1 = hn::Add(mean1, U);
            mean2 = hn::Add(mean2, hn::Mul(ws, U));
            base2 = hn::Add(base2, ws);
            mean3 = hn::Add(mean3, hn::Mul(rest, U));
            base3 = hn::Add(base3, rest);
            pref = hn::Add(pref, ws);
            count = hn::Add(count, hn::IfThenElseZero(hn::Ne(ws, hn::Zero(d)), one));
        }
        hn::StoreU(mean1, d, ASums.FMean1 + j);
        hn::StoreU(mean2, d, ASums.FMean2 + j);
        hn::StoreU(base2, d, ASums.FBase2 + j);
        hn::StoreU(mean3, d, ASums.FMean3 + j);
        hn::StoreU(base3, d, ASums.FBase3 + j);
        hn::StoreU(pref, d, ASums.FPref + j);
        hn::StoreU(count, d, ACount + j);
    }
}

void AddSOBRows(const double* AWS, int AStride, int AN, int AK, double* const* ARows, int ARowsPerRecord) {
    const D d;
    const auto N = static_cast<int>(hn::Lanes(d));
    const int kp = LogitPadded(AK);
    for (int q = 0; q < AN; ++q) {
        const double* ws = AWS + static_cast<std::ptrdiff_t>(q) * AStride;
        double* const* rows = ARows + static_cast<std::ptrdiff_t>(q) * ARowsPerRecord;
        for (int t = 0; t < ARowsPerRecord; ++t) {
            if (rows[t] == nullptr) {
                continue;
            }
            for (int j = 0; j < kp; j += N) {
                AddTo(d, rows[t] + j, hn::LoadU(d, ws + j));
            }
        }
    }
}

void LevelErrorSums(const double* AE, const std::int64_t* ALo, const std::int64_t* AHi, const double* AP,
                    const double* AQ, int ATerms, int AKp, double* ASums) {
    const D d;
    const hn::RebindToSigned<D> di;
    const auto N = static_cast<int>(hn::Lanes(d));
    for (int j = 0; j < AKp; j += N) {
        V a = hn::Zero(d);
        for (int t = 0; t < ATerms; ++t) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(t) * AKp + j;
            const auto loAt = hn::LoadU(di, ALo + at);
            const auto hiAt = hn::LoadU(di, AHi + at);
            const V lo = hn::GatherIndex(d, AE, loAt);
            // Most terms are a single level, their own neighbour: the same values, gathered once.
            const V hi = hn::AllTrue(di, hn::Eq(loAt, hiAt)) ? lo : hn::GatherIndex(d, AE, hiAt);
            a = hn::Add(a, hn::Add(hn::Mul(lo, hn::LoadU(d, AP + at)), hn::Mul(hn::LoadU(d, AQ + at), hi)));
        }
        hn::StoreU(a, d, ASums + j);
    }
}

const TKJLogitKernels* LogitKernelsHere() {
    static const TKJLogitKernels kernels = {HWY_TARGET,  &ExpOf,         &BlockShares,   &AddBlockTerms,
                                            &AddSOBRows, &StreamDoubles, &LevelErrorSums};
    return &kernels;
}

} // namespace kj::sim::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace kj::sim {

HWY_EXPORT(LogitKernelsHere);

const TKJLogitKernels* LogitKernelsOfTarget(std::int64_t ATarget) {
    if (!HwyTargetRuns(ATarget)) {
        return nullptr;
    }
    const TKJLogitKernels* kernels = HWY_DISPATCH_TABLE(LogitKernelsHere)[HwyTableIndex(ATarget)]();
    return kernels != nullptr && kernels->FTarget == ATarget ? kernels : nullptr;
}

} // namespace kj::sim

#endif
