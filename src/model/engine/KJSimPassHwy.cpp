// The code of a simulation pass, one source for every instruction set: Highway compiles this file once
// per target (AVX-512, AVX2, SSE4, SSSE3 and the scalar fallback on x86-64) and the pass picks one at
// run time. Only additions, multiplications, comparisons and selections are used (never MulAdd: a fused
// multiply-add rounds once where the per-record definition rounds twice), in the order of the
// per-record definition, so every target gives the same bits.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/engine/KJSimPassCode.h"

#ifndef KJ_SIM_PASS_HWY_SHARED
#define KJ_SIM_PASS_HWY_SHARED

namespace kj::sim::hwy_shared {

// Eight bytes, byte l 1 where bit l is set, else 0.
constexpr std::array<std::uint64_t, 256> kSpreadBits = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        for (unsigned lane = 0; lane < 8; ++lane) {
            table[bits] |= static_cast<std::uint64_t>((bits >> lane) & 1u) << (8 * lane);
        }
    }
    return table;
}();

// The flag bytes (1 first choice, 2 second, else 0) of AN entries (a multiple of 8, at most 64) from the
// bits of the first and the second choices.
inline void StoreFlagBytes(std::uint8_t* ADst, std::uint64_t AFirst, std::uint64_t ASecond, int AN) {
    const std::uint64_t second = ASecond & ~AFirst;
    for (int q = 0; q < AN; q += 8) {
        const std::uint64_t bytes = kSpreadBits[(AFirst >> q) & 0xFFu] | kSpreadBits[(second >> q) & 0xFFu] << 1;
        std::memcpy(ADst + q, &bytes, sizeof bytes);
    }
}

// Flag bytes of offers across rows (kBlock per row) to records across rows (AStride per row), 8 x 8
// tiles turned in 64-bit words (byte k of row r to byte r of row k), for ACount records.
inline void TurnFlagRows(const std::uint8_t* ASrc, int AStride, int ACount, std::uint8_t* ADst) {
    for (int jt = 0; jt < AStride; jt += 8) {
        for (int it = 0; it < ACount; it += 8) {
            std::uint64_t r[8];
            for (int k = 0; k < 8; ++k) {
                std::memcpy(&r[k], ASrc + static_cast<std::ptrdiff_t>(jt + k) * kBlock + it, sizeof r[k]);
            }
            // Swap the off-diagonal bytes of 2 x 2 blocks, then of 2 x 2 blocks of 2 x 2, then of 4 x 4.
            for (int step = 1; step < 8; step *= 2) {
                const int bits = 8 * step;
                const std::uint64_t mask =
                    step == 1 ? 0x00FF00FF00FF00FFu : (step == 2 ? 0x0000FFFF0000FFFFu : 0xFFFFFFFFu);
                for (int k = 0; k < 8; ++k) {
                    if ((k & step) == 0) {
                        const std::uint64_t t = ((r[k] >> bits) ^ r[k + step]) & mask;
                        r[k + step] ^= t;
                        r[k] ^= t << bits;
                    }
                }
            }
            for (int k = 0; k < 8; ++k) {
                std::memcpy(ADst + static_cast<std::ptrdiff_t>(it + k) * AStride + jt, &r[k], sizeof r[k]);
            }
        }
    }
}

// A block's utility sources, one per offer and attribute (offer-major), with the pointers of the block:
// into the utility arrays of a whole block, or into a zero-padded copy of a shorter one.
struct TBlockTerm {
    // Single and Interp as in TKJTermSource; the clean kinds read arrays that hold no missing utility in
    // the block, whose terms need no test.
    enum TKind : std::uint8_t { Missing, Single, Interp, SingleClean, InterpClean };
    const double* FLo;
    const double* FHi;
    double FP;
    double FQ;
    TKind FKind;
};

} // namespace kj::sim::hwy_shared

#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "model/engine/KJSimPassHwy.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace kj::sim::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using hwy_shared::StoreFlagBytes;
using hwy_shared::TBlockTerm;
using hwy_shared::TurnFlagRows;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;

// Vectors of records decided side by side, their running state in registers: four where there are 32
// vector registers (AVX-512), else two.
constexpr int kGroupVectors = HWY_MAX_BYTES >= 64 ? 4 : 2;

// The tolerance of CompareUtil between A and B, lane by lane: AEpsilon, or with ZeroEpsilon
// max(min(|A|, |B|) * 1e-12, 1e-12), std::min and std::max written out as selections so that every
// target picks the operand they pick, NaN included.
template <bool ZeroEpsilon>
HWY_INLINE V Tol(D AD, V ALeft, V ARight, V AEpsilon) {
    if constexpr (ZeroEpsilon) {
        const V a = hn::Abs(ALeft);
        const V b = hn::Abs(ARight);
        const V floor = hn::Set(AD, 1e-12);
        const V t = hn::Mul(hn::IfThenElse(hn::Lt(b, a), b, a), floor);
        return hn::IfThenElse(hn::Lt(t, floor), floor, t);
    } else {
        (void)AD;
        (void)ALeft;
        (void)ARight;
        return AEpsilon;
    }
}

// |A - B| <= tolerance: CompareUtil's "equal".
template <bool ZeroEpsilon>
HWY_INLINE M Equal(D AD, V ALeft, V ARight, V AEpsilon) {
    return hn::Le(hn::Abs(hn::Sub(ALeft, ARight)), Tol<ZeroEpsilon>(AD, ALeft, ARight, AEpsilon));
}

// The lane bits of a mask (lane l in bit l).
HWY_INLINE std::uint64_t MaskBits(D AD, M AM) {
    std::uint8_t bytes[8];
    // Only the bytes written are read back (a wider read of a narrower store stalls).
    const std::size_t n = hn::StoreMaskBits(AD, AM, bytes);
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < n; ++k) {
        bits |= static_cast<std::uint64_t>(bytes[k]) << (8 * k);
    }
    return bits;
}

// The running choices of one vector of records.
struct TChoice {
    V FM1, FM2, FC1, FC2, FMoved;
};

// Offer utilities x against the state: the running comparisons of the per-record rule (equal within the
// tolerance, else x < m is less, anything else, NaN included, greater), for any tolerance.
template <bool ZeroEpsilon>
HWY_INLINE void ChoiceStep(D AD, V AX, V AEps, TChoice& AT) {
    const V one = hn::Set(AD, 1.0);
    const M eq1 = Equal<ZeroEpsilon>(AD, AX, AT.FM1, AEps);
    const M lt1 = hn::AndNot(eq1, hn::Lt(AX, AT.FM1));
    const M gt1 = hn::Not(hn::Or(eq1, lt1));
    const M eq2 = Equal<ZeroEpsilon>(AD, AX, AT.FM2, AEps);
    const M gt2 = hn::AndNot(hn::Or(eq2, hn::Lt(AX, AT.FM2)), lt1);
    // A count plus 1.0 or plus +0.0: exactly the count kept or raised by one.
    const V cnt2 = hn::IfThenElse(gt2, one, hn::Add(AT.FC2, hn::IfThenElseZero(hn::And(lt1, eq2), one)));
    const V val2 = hn::IfThenElse(gt2, AX, AT.FM2);
    AT.FM2 = hn::IfThenElse(gt1, AT.FM1, val2);
    AT.FC2 = hn::IfThenElse(gt1, AT.FC1, cnt2);
    AT.FC1 = hn::IfThenElse(gt1, one, hn::Add(AT.FC1, hn::IfThenElseZero(eq1, one)));
    AT.FM1 = hn::IfThenElse(gt1, AX, AT.FM1);
    AT.FMoved = hn::IfThenElse(gt1, one, AT.FMoved);
}

// The term of one source for the vector of records at p (and q): with Test a missing utility gives +0.0,
// which leaves a sum as it is (the sums start at +0.0); without, the arrays are known to hold none.
template <bool Test>
HWY_INLINE V SingleTerm(D AD, const double* AP) {
    const V v = hn::LoadU(AD, AP);
    return Test ? hn::IfThenElseZero(hn::Gt(v, hn::Set(AD, kKJMissingValue)), v) : v;
}

template <bool Test>
HWY_INLINE V InterpTerm(D AD, const double* ALo, const double* AHi, V AP, V AQ) {
    const V l = hn::LoadU(AD, ALo);
    const V h = hn::LoadU(AD, AHi);
    const V t = hn::Add(hn::Mul(l, AP), hn::Mul(AQ, h));
    if constexpr (Test) {
        const V missing = hn::Set(AD, kKJMissingValue);
        return hn::IfThenElseZero(hn::And(hn::Gt(l, missing), hn::Gt(h, missing)), t);
    }
    return t;
}

// acc[r] += the term of a source for the records of vector r (its utilities from ALo + r * N, and AHi);
// with Store the terms also go to T + r * N.
template <bool Store, bool Test>
HWY_INLINE void AddSingle(D AD, V (&AAcc)[kGroupVectors], const double* ALo, double* AT) {
    const std::size_t N = hn::Lanes(AD);
#pragma GCC unroll 4
    for (int r = 0; r < kGroupVectors; ++r) {
        const V t = SingleTerm<Test>(AD, ALo + r * N);
        AAcc[r] = hn::Add(AAcc[r], t);
        if constexpr (Store) {
            hn::Store(t, AD, AT + r * N);
        }
    }
}

template <bool Store, bool Test>
HWY_INLINE void AddInterp(D AD, V (&AAcc)[kGroupVectors], const double* ALo, const double* AHi, double AP, double AQ,
                          double* AT) {
    const std::size_t N = hn::Lanes(AD);
    const V p = hn::Set(AD, AP);
    const V q = hn::Set(AD, AQ);
#pragma GCC unroll 4
    for (int r = 0; r < kGroupVectors; ++r) {
        const V t = InterpTerm<Test>(AD, ALo + r * N, AHi + r * N, p, q);
        AAcc[r] = hn::Add(AAcc[r], t);
        if constexpr (Store) {
            hn::Store(t, AD, AT + r * N);
        }
    }
}

template <bool Store>
HWY_INLINE void AddMissing(D AD, double* AT) {
    if constexpr (Store) {
#pragma GCC unroll 4
        for (int r = 0; r < kGroupVectors; ++r) {
            hn::Store(hn::Zero(AD), AD, AT + r * hn::Lanes(AD));
        }
    }
}

// The terms of a shorter block, read from zero-padded copies, each term of its own kind.
struct TTailTerms {
    const TBlockTerm* FTerms;

    template <bool Store>
    HWY_INLINE void Add(D AD, V (&AAcc)[kGroupVectors], std::size_t AIndex, int AAt, double* AT) const {
        const TBlockTerm& term = FTerms[AIndex];
        switch (term.FKind) {
        case TBlockTerm::SingleClean:
            AddSingle<Store, false>(AD, AAcc, term.FLo + AAt, AT);
            break;
        case TBlockTerm::InterpClean:
            AddInterp<Store, false>(AD, AAcc, term.FLo + AAt, term.FHi + AAt, term.FP, term.FQ, AT);
            break;
        case TBlockTerm::Single:
            AddSingle<Store, true>(AD, AAcc, term.FLo + AAt, AT);
            break;
        case TBlockTerm::Interp:
            AddInterp<Store, true>(AD, AAcc, term.FLo + AAt, term.FHi + AAt, term.FP, term.FQ, AT);
            break;
        case TBlockTerm::Missing:
            AddMissing<Store>(AD, AT);
            break;
        }
    }
};

// The terms of a whole block, read in place from the plan's sources (offer-major, as the terms), with
// (Test) or without the test for missing utilities: without where no array the plan reads holds one in
// the block (the usual case), so that nothing is prepared per term and block.
template <bool Test>
struct TPlanTerms {
    const TKJTermSource* FSources;
    std::int64_t FFirst;

    template <bool Store>
    HWY_INLINE void Add(D AD, V (&AAcc)[kGroupVectors], std::size_t AIndex, int AAt, double* AT) const {
        const TKJTermSource& src = FSources[AIndex];
        switch (src.FKind) {
        case TKJTermSource::Single:
            AddSingle<Store, Test>(AD, AAcc, src.FLo + FFirst + AAt, AT);
            break;
        case TKJTermSource::Interp:
            AddInterp<Store, Test>(AD, AAcc, src.FLo + FFirst + AAt, src.FHi + FFirst + AAt, src.FP, src.FQ, AT);
            break;
        case TKJTermSource::Missing:
            AddMissing<Store>(AD, AT);
            break;
        }
    }
};

// Whether no utility array of the plan holds a missing utility in the whole block at AFirst (a first
// look at every array, which also brings the block's utilities close).
bool BlockClean(const TKJPassState& AS, std::int64_t AFirst) {
    const D d;
    const auto N = static_cast<int>(hn::Lanes(d));
    const V missing = hn::Set(d, kKJMissingValue);
    bool clean = true;
    for (const double* array : AS.FArrays) {
        const double* p = array + AFirst;
        M all = hn::Gt(hn::LoadU(d, p), missing);
        for (int i = N; i < kBlock; i += N) {
            all = hn::And(all, hn::Gt(hn::LoadU(d, p + i), missing));
        }
        clean = clean && hn::AllTrue(d, all);
    }
    return clean;
}

// The block's terms: where each utility of the block is read from (a shorter block from zero-padded
// copies, so that whole vectors can be read), and which arrays hold no missing utility in the block (a
// first look at every array, which also brings the block's utilities close).
void BlockTerms(TKJPassState& AS, std::int64_t AFirst, int ACount, std::vector<TBlockTerm>& ATerms) {
    const D d;
    const auto N = static_cast<int>(hn::Lanes(d));
    const TKJUtilPlan& plan = *AS.FPlan;
    const int attrs = plan.AttrCount();
    thread_local std::vector<double> tail;
    const bool full = ACount == kBlock;
    if (!full) {
        tail.assign(AS.FArrays.size() * kBlock, 0.0);
        for (std::size_t a = 0; a < AS.FArrays.size(); ++a) {
            std::copy(AS.FArrays[a] + AFirst, AS.FArrays[a] + AFirst + ACount, tail.data() + a * kBlock);
        }
    }
    std::uint8_t* clean = AS.FArrayState.data();
    const V missing = hn::Set(d, kKJMissingValue);
    for (std::size_t a = 0; a < AS.FArrays.size(); ++a) {
        const double* p = full ? AS.FArrays[a] + AFirst : tail.data() + a * kBlock;
        M all = hn::Gt(hn::LoadU(d, p), missing);
        for (int i = N; i < kBlock; i += N) {
            all = hn::And(all, hn::Gt(hn::LoadU(d, p + i), missing));
        }
        clean[a] = hn::AllTrue(d, all) ? 1 : 0;
    }
    ATerms.resize(static_cast<std::size_t>(AS.FOffers) * static_cast<std::size_t>(attrs));
    for (int j = 0; j < AS.FOffers; ++j) {
        for (int a = 0; a < attrs; ++a) {
            const auto at = static_cast<std::size_t>(j * attrs + a);
            const TKJTermSource& src = plan.Source(j, a);
            const std::array<int, 2>& arrays = AS.FSourceArrays[at];
            auto pointer = [&](const double* AP, int ASide) -> const double* {
                if (AP == nullptr) {
                    return nullptr;
                }
                return full ? AP + AFirst : tail.data() + static_cast<std::size_t>(arrays[ASide]) * kBlock;
            };
            TBlockTerm::TKind kind = TBlockTerm::Missing;
            if (src.FKind == TKJTermSource::Single) {
                kind = clean[arrays[0]] != 0 ? TBlockTerm::SingleClean : TBlockTerm::Single;
            } else if (src.FKind == TKJTermSource::Interp) {
                kind = clean[arrays[0]] != 0 && clean[arrays[1]] != 0 ? TBlockTerm::InterpClean : TBlockTerm::Interp;
            }
            ATerms[at] = TBlockTerm{pointer(src.FLo, 0), pointer(src.FHi, 1), src.FP, src.FQ, kind};
        }
    }
}

// Sums every offer's total and decides the choices in the same sweep: per group of records, offer by
// offer, the attributes in order into registers, the total stored for the rows and compared at once
// with the running maxima. With Split also the sum before the split attribute, its term, and the terms
// after it.
template <bool ZeroEpsilon, bool Split, typename Terms>
void SumAndChoose(TKJPassState& AS, int ACount, const Terms& ATerms) {
    const D d;
    const auto N = static_cast<int>(hn::Lanes(d));
    const int group = kGroupVectors * N;
    const int attrs = AS.FPlan->AttrCount();
    const int split = AS.FSplit;
    const auto B = static_cast<std::ptrdiff_t>(kBlock);
    const auto K = static_cast<std::ptrdiff_t>(AS.FStride);
    const V eps = hn::Set(d, AS.FEpsilon);
    const V missing = hn::Set(d, kKJMissingValue);
    for (int i0 = 0; i0 < ACount; i0 += group) {
        TChoice st[kGroupVectors];
#pragma GCC unroll 4
        for (TChoice& t : st) {
            t = TChoice{missing, missing, hn::Zero(d), hn::Zero(d), hn::Zero(d)};
        }
        std::size_t term = 0;
        for (int j = 0; j < AS.FOffers; ++j) {
            V acc[kGroupVectors];
#pragma GCC unroll 4
            for (V& v : acc) {
                v = hn::Zero(d);
            }
            const std::ptrdiff_t at = j * B + i0;
            if constexpr (Split) {
                for (int a = 0; a < split; ++a, ++term) {
                    ATerms.template Add<false>(d, acc, term, i0, nullptr);
                }
#pragma GCC unroll 4
                for (int r = 0; r < kGroupVectors; ++r) {
                    hn::Store(acc[r], d, AS.FPre.data() + at + r * N);
                }
                ATerms.template Add<true>(d, acc, term, i0, AS.FSplitTerm.data() + at);
                ++term;
                for (int a = split + 1; a < attrs; ++a, ++term) {
                    ATerms.template Add<true>(d, acc, term, i0, AS.FAfterTerms.data() + (a - split - 1) * K * B + at);
                }
            } else {
                for (int a = 0; a < attrs; ++a, ++term) {
                    ATerms.template Add<false>(d, acc, term, i0, nullptr);
                }
            }
#pragma GCC unroll 4
            for (int r = 0; r < kGroupVectors; ++r) {
                hn::Store(acc[r], d, AS.FUtil.data() + at + r * N);
                ChoiceStep<ZeroEpsilon>(d, acc[r], eps, st[r]);
            }
        }
#pragma GCC unroll 4
        for (int r = 0; r < kGroupVectors; ++r) {
            const int o = i0 + r * N;
            hn::Store(st[r].FM1, d, AS.FMax1.data() + o);
            hn::Store(st[r].FM2, d, AS.FMax2.data() + o);
            hn::Store(st[r].FC1, d, AS.FMax1Cnt.data() + o);
            hn::Store(st[r].FC2, d, AS.FMax2Cnt.data() + o);
            hn::Store(st[r].FMoved, d, AS.FMoved.data() + o);
        }
    }
}

#if HWY_TARGET != HWY_SCALAR
// The N x N tile of the totals at ASrc (offers across rows, kBlock per row) turned in registers: c[k]
// holds column k, one record's totals of N offers side by side.
template <std::size_t N>
HWY_INLINE void TurnTile(D AD, const double* ASrc, V (&AC)[N]) {
    V r[N];
    for (std::size_t k = 0; k < N; ++k) {
        r[k] = hn::Load(AD, ASrc + static_cast<std::ptrdiff_t>(k) * kBlock);
    }
    if constexpr (N == 2) {
        AC[0] = hn::InterleaveLower(AD, r[0], r[1]);
        AC[1] = hn::InterleaveUpper(AD, r[0], r[1]);
    } else {
        // Pairs of rows interleaved: t[2p] holds the even columns of rows 2p, 2p + 1 (in 128-bit blocks),
        // t[2p + 1] the odd ones.
        V t[N];
        for (std::size_t p = 0; p < N / 2; ++p) {
            t[2 * p] = hn::InterleaveLower(AD, r[2 * p], r[2 * p + 1]);
            t[2 * p + 1] = hn::InterleaveUpper(AD, r[2 * p], r[2 * p + 1]);
        }
        if constexpr (N == 4) {
            AC[0] = hn::ConcatLowerLower(AD, t[2], t[0]);
            AC[2] = hn::ConcatUpperUpper(AD, t[2], t[0]);
            AC[1] = hn::ConcatLowerLower(AD, t[3], t[1]);
            AC[3] = hn::ConcatUpperUpper(AD, t[3], t[1]);
        } else {
            // Blocks of four rows: u[0] columns 0 and 4, u[1] 2 and 6, u[2] 1 and 5, u[3] 3 and 7 of rows
            // 0 .. 3; u[4 ..] the same of rows 4 .. 7.
            V u[N];
            for (std::size_t h = 0; h < 2; ++h) {
                const V* th = t + 4 * h;
                u[4 * h + 0] = hn::OddEvenBlocks(hn::SwapAdjacentBlocks(th[2]), th[0]);
                u[4 * h + 1] = hn::OddEvenBlocks(th[2], hn::SwapAdjacentBlocks(th[0]));
                u[4 * h + 2] = hn::OddEvenBlocks(hn::SwapAdjacentBlocks(th[3]), th[1]);
                u[4 * h + 3] = hn::OddEvenBlocks(th[3], hn::SwapAdjacentBlocks(th[1]));
            }
            AC[0] = hn::ConcatLowerLower(AD, u[4], u[0]);
            AC[4] = hn::ConcatUpperUpper(AD, u[4], u[0]);
            AC[2] = hn::ConcatLowerLower(AD, u[5], u[1]);
            AC[6] = hn::ConcatUpperUpper(AD, u[5], u[1]);
            AC[1] = hn::ConcatLowerLower(AD, u[6], u[2]);
            AC[5] = hn::ConcatUpperUpper(AD, u[6], u[2]);
            AC[3] = hn::ConcatLowerLower(AD, u[7], u[3]);
            AC[7] = hn::ConcatUpperUpper(AD, u[7], u[3]);
        }
    }
}
#endif

// The lane bits of the offers jt .. jt + N - 1 that are offers (not the rows' padding).
HWY_INLINE std::uint64_t ValidLanes(int AOffers, int AJt, int AN) {
    const int valid = std::clamp(AOffers - AJt, 0, AN);
    return valid >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << valid) - 1;
}

// The totals turned to per-record rows (offers across lanes), and from them each record's flags and
// first-choice bits: N x N tiles turned in registers and compared there (the whole stride is turned,
// so that the rows' padding stays as the totals' padding rows hold it: 0).
template <bool ZeroEpsilon>
bool TurnAndFlagTiles(TKJPassState& AS, int ACount) {
#if HWY_TARGET != HWY_SCALAR
    const D d;
    constexpr std::size_t N = hn::MaxLanes(D());
    if constexpr (N == 2 || N == 4 || N == 8) {
        const V eps = hn::Set(d, AS.FEpsilon);
        const auto K = static_cast<std::ptrdiff_t>(AS.FStride);
        for (int it = 0; it < ACount; it += static_cast<int>(N)) {
            for (int w0 = 0; w0 < AS.FStride; w0 += 64) {
                const int end = std::min(AS.FStride, w0 + 64);
                std::uint64_t first[N] = {};
                std::uint64_t second[N] = {};
                for (int jt = w0; jt < end; jt += static_cast<int>(N)) {
                    V c[N];
                    TurnTile<N>(d, AS.FUtil.data() + static_cast<std::ptrdiff_t>(jt) * kBlock + it, c);
                    const std::uint64_t keep = ValidLanes(AS.FOffers, jt, static_cast<int>(N));
                    for (std::size_t k = 0; k < N; ++k) {
                        const std::ptrdiff_t i = it + static_cast<std::ptrdiff_t>(k);
                        hn::Store(c[k], d, AS.FUtilT.data() + i * K + jt);
                        const V m1 = hn::Set(d, AS.FMax1.data()[i]);
                        const V m2 = hn::Set(d, AS.FMax2.data()[i]);
                        first[k] |= (MaskBits(d, Equal<ZeroEpsilon>(d, c[k], m1, eps)) & keep) << (jt - w0);
                        second[k] |= (MaskBits(d, Equal<ZeroEpsilon>(d, c[k], m2, eps)) & keep) << (jt - w0);
                    }
                }
                for (std::size_t k = 0; k < N; ++k) {
                    const std::ptrdiff_t i = it + static_cast<std::ptrdiff_t>(k);
                    AS.FFirstBits.data()[i * AS.FWords + w0 / 64] = first[k];
                    StoreFlagBytes(AS.FFlagsT.data() + i * K + w0, first[k], second[k], end - w0);
                }
            }
        }
        return true;
    }
#endif
    return false;
}

// Flags and first-choice bits of every record, from the turned totals (offers across lanes), where the
// tiles are not turned in registers.
template <bool ZeroEpsilon>
void Flags(TKJPassState& AS, int ACount) {
    const D d;
    const auto N = static_cast<int>(hn::Lanes(d));
    const V eps = hn::Set(d, AS.FEpsilon);
    for (int i = 0; i < ACount; ++i) {
        const V m1 = hn::Set(d, AS.FMax1.data()[i]);
        const V m2 = hn::Set(d, AS.FMax2.data()[i]);
        const double* u = AS.FUtilT.data() + static_cast<std::ptrdiff_t>(i) * AS.FStride;
        std::uint8_t* f = AS.FFlagsT.data() + static_cast<std::ptrdiff_t>(i) * AS.FStride;
        std::uint64_t* bits = AS.FFirstBits.data() + static_cast<std::ptrdiff_t>(i) * AS.FWords;
        for (int w0 = 0; w0 < AS.FStride; w0 += 64) {
            const int end = std::min(AS.FStride, w0 + 64);
            std::uint64_t first = 0;
            std::uint64_t second = 0;
            for (int jt = w0; jt < end; jt += N) {
                const V x = hn::Load(d, u + jt);
                const std::uint64_t keep = ValidLanes(AS.FOffers, jt, N);
                first |= (MaskBits(d, Equal<ZeroEpsilon>(d, x, m1, eps)) & keep) << (jt - w0);
                second |= (MaskBits(d, Equal<ZeroEpsilon>(d, x, m2, eps)) & keep) << (jt - w0);
            }
            bits[w0 / 64] = first;
            StoreFlagBytes(f + w0, first, second, end - w0);
        }
    }
}

template <bool ZeroEpsilon>
void RunT(TKJPassState& AS, std::int64_t AFirst, int ACount) {
    for (int j = 0; j < AS.FOffers; ++j) {
        PrefetchAhead(AS, AFirst, j);
    }
    // The flexibility sweep (a split attribute) works out the flags itself and reads the totals as summed.
    const auto sum = [&AS, ACount](const auto& ATerms) {
        if (AS.FSplit >= 0) {
            SumAndChoose<ZeroEpsilon, true>(AS, ACount, ATerms);
        } else {
            SumAndChoose<ZeroEpsilon, false>(AS, ACount, ATerms);
        }
    };
    if (ACount == kBlock) {
        const TKJUtilPlan& plan = *AS.FPlan;
        const TKJTermSource* sources = plan.OfferCount() > 0 && plan.AttrCount() > 0 ? &plan.Source(0, 0) : nullptr;
        if (BlockClean(AS, AFirst)) {
            sum(TPlanTerms<false>{sources, AFirst});
        } else {
            sum(TPlanTerms<true>{sources, AFirst});
        }
    } else {
        thread_local std::vector<TBlockTerm> terms;
        BlockTerms(AS, AFirst, ACount, terms);
        sum(TTailTerms{terms.data()});
    }
    if (AS.FSplit >= 0) {
        return;
    }
    if (!TurnAndFlagTiles<ZeroEpsilon>(AS, ACount)) {
        TurnRows(AS.FUtil.data(), AS.FOffers, ACount, AS.FStride, AS.FUtilT.data());
        Flags<ZeroEpsilon>(AS, ACount);
    }
}

void Run(TKJPassState& AS, std::int64_t AFirst, int ACount) {
    if (AS.FEpsilon == 0) {
        RunT<true>(AS, AFirst, ACount);
    } else {
        RunT<false>(AS, AFirst, ACount);
    }
}

// The share sums, one vector of offers at a time, its sums kept in registers over the records, in record
// order. Where an offer is not a first choice (or is) its sum gains +0.0, which leaves it as it is.
void AddShares(const TKJChoicePass& AP, const int* ARecs, const double* AWeight, const double* AShare, int ACount,
               TKJShareSums& ASums) {
    const D d;
    const auto N = static_cast<int>(hn::Lanes(d));
    const std::uint64_t laneBits = N >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << N) - 1;
    for (int o = 0; o < AP.Stride(); o += N) {
        std::uint8_t scaledBits = 0;
        for (int l = 0; l < N; ++l) {
            scaledBits |=
                static_cast<std::uint8_t>((ASums.FScaled[static_cast<std::size_t>(o + l)] != 0 ? 1u : 0u) << l);
        }
        const M scaled = hn::LoadMaskBits(d, &scaledBits);
        const V reach = hn::Load(d, ASums.FReach.data() + o);
        V mean1 = hn::Load(d, ASums.FMean1.data() + o);
        V mean2 = hn::Load(d, ASums.FMean2.data() + o);
        V mean3 = hn::Load(d, ASums.FMean3.data() + o);
        V base2 = hn::Load(d, ASums.FBase2.data() + o);
        V base3 = hn::Load(d, ASums.FBase3.data() + o);
        V pref = hn::Load(d, ASums.FPref.data() + o);
        for (int n = 0; n < ACount; ++n) {
            const int i = ARecs[n];
            const V x = hn::Load(d, AP.Util(i) + o);
            const auto firstBits = static_cast<std::uint8_t>((AP.FirstBits(i)[o / 64] >> (o % 64)) & laneBits);
            const M first = hn::LoadMaskBits(d, &firstBits);
            const V w = hn::Set(d, AWeight[n]);
            const V share = hn::Set(d, AShare[n]);
            const V gain = hn::IfThenElse(scaled, hn::Mul(share, reach), share);
            mean1 = hn::Add(mean1, x);
            mean2 = hn::Add(mean2, hn::IfThenElseZero(first, x));
            base2 = hn::Add(base2, hn::IfThenElseZero(first, w));
            mean3 = hn::Add(mean3, hn::IfThenZeroElse(first, x));
            base3 = hn::Add(base3, hn::IfThenZeroElse(first, w));
            pref = hn::Add(pref, hn::IfThenElseZero(first, gain));
        }
        hn::Store(mean1, d, ASums.FMean1.data() + o);
        hn::Store(mean2, d, ASums.FMean2.data() + o);
        hn::Store(mean3, d, ASums.FMean3.data() + o);
        hn::Store(base2, d, ASums.FBase2.data() + o);
        hn::Store(base3, d, ASums.FBase3.data() + o);
        hn::Store(pref, d, ASums.FPref.data() + o);
    }
}

// std::max(A, B) lane by lane, NaN as it picks it: (A < B) ? B : A.
HWY_INLINE V MaxAsStd(V ALeft, V ARight) {
    return hn::IfThenElse(hn::Lt(ALeft, ARight), ARight, ALeft);
}

// PrepareFlexBlock for a whole block, records across lanes (the same values), and the bits of the records
// where the second-choice rule applies (FSecondOK).
void PrepareFlex(const TKJPassState& AS, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                 const int* ARecs, const double* AWeight, int ACount, bool ABound, TKJFlexBlock& AR, double* ALevelT,
                 std::uint64_t (&ASecondOK)[kBlockWords]) {
    const D d;
    const auto N = static_cast<int>(hn::Lanes(d));
    const int ls = FlexGainStride(ALevelCount);
    const int count = ARecs[ACount - 1] + 1; // records of the block that matter
    SetFlexWeights(ARecs, AWeight, ACount, AR);
    thread_local TKJAlignedDoubles levelRows; // levels across rows, kBlock per row
    if (levelRows.size() < static_cast<std::size_t>(ls) * kBlock) {
        levelRows = TKJAlignedDoubles(static_cast<std::size_t>(ls) * kBlock);
    }
    const V one = hn::Set(d, 1.0);
    const V missing = hn::Set(d, kKJMissingValue);
    for (int v = 0; v < count; v += N) {
        const V w = hn::Load(d, AR.FWeight + v);
        const V c1 = hn::Load(d, AS.FMax1Cnt.data() + v);
        const V c2 = hn::Load(d, AS.FMax2Cnt.data() + v);
        if (hn::AllTrue(d, hn::And(hn::Eq(c1, one), hn::Eq(c2, one)))) {
            // No ties (the usual case): w / 1 is w, and w / 2 is w * 0.5 exactly.
            const V half = hn::Mul(w, hn::Set(d, 0.5));
            hn::Store(w, d, AR.FTieFirst + v);
            hn::Store(half, d, AR.FTieJoin + v);
            hn::Store(half, d, AR.FTieSecond + v);
        } else {
            hn::Store(hn::Div(w, c1), d, AR.FTieFirst + v);
            hn::Store(hn::Div(w, hn::Add(c1, one)), d, AR.FTieJoin + v);
            hn::Store(hn::Div(w, hn::Add(c2, one)), d, AR.FTieSecond + v);
        }
        ASecondOK[v / 64] |= MaskBits(d, hn::And(hn::Eq(c1, one), hn::Gt(c2, hn::Zero(d)))) << (v % 64);
        V hi = hn::Zero(d);
        V mag = hn::Zero(d);
        for (int l = 0; l < ls; ++l) {
            if (l >= ALevelCount) {
                hn::Store(hn::Zero(d), d, levelRows.data() + l * kBlock + v);
                continue;
            }
            const V level = hn::LoadU(d, ALevels[l] + AFirst + v);
            const V t = hn::IfThenElseZero(hn::Gt(level, missing), level);
            hn::Store(t, d, levelRows.data() + l * kBlock + v);
            hi = l == 0 ? t : MaxAsStd(t, hi);
            mag = MaxAsStd(hn::Abs(t), mag);
        }
        hn::Store(hi, d, AR.FLevelMax + v);
        if (ABound) {
            // The largest magnitude among the utility arrays of every attribute, summed over the attributes.
            V size = hn::Zero(d);
            for (const auto& arrays : AS.FAttrArrays) {
                V largest = hn::Zero(d);
                for (const double* p : arrays) {
                    largest = MaxAsStd(hn::Abs(hn::LoadU(d, p + AFirst + v)), largest);
                }
                size = hn::Add(size, largest);
            }
            const V m1 = hn::Load(d, AS.FMax1.data() + v);
            const V tol = AS.FEpsilon > 0 ? hn::Set(d, AS.FEpsilon)
                                          : hn::Mul(MaxAsStd(hn::Abs(m1), one), hn::Set(d, 1.000001e-12));
            const V all = hn::Add(hn::Add(hn::Add(size, mag), hn::Abs(m1)), tol);
            hn::Store(hn::Add(hn::Add(hn::Mul(all, hn::Set(d, 1e-11)), hn::Mul(tol, hn::Set(d, 1.000000001))),
                              hn::Set(d, 1e-300)),
                      d, AR.FMargin + v);
        }
    }
    // The levels per record (levels side by side).
#if HWY_TARGET != HWY_SCALAR
    constexpr std::size_t kNT = hn::MaxLanes(D());
    if constexpr (kNT == 2 || kNT == 4 || kNT == 8) {
        for (int lt = 0; lt < ls; lt += N) {
            for (int it = 0; it < count; it += N) {
                V c[kNT];
                TurnTile<kNT>(d, levelRows.data() + static_cast<std::ptrdiff_t>(lt) * kBlock + it, c);
                for (std::size_t k = 0; k < kNT; ++k) {
                    hn::Store(c[k], d, ALevelT + (it + static_cast<std::ptrdiff_t>(k)) * ls + lt);
                }
            }
        }
        return;
    }
#endif
    for (int l = 0; l < ls; ++l) {
        for (int i = 0; i < count; ++i) {
            ALevelT[static_cast<std::ptrdiff_t>(i) * ls + l] = levelRows.data()[l * kBlock + i];
        }
    }
}

// The flexibility sweep (see TKJFlexBlock for the pairs it leaves out): per offer, the flags and the
// records to work out as bits, then those records exactly, levels across lanes, in record order.
template <bool ZeroEpsilon>
void AddFlexGainsT(TKJChoicePass& AP, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                   const int* ARecs, const double* AWeight, int ACount, double* AGain) {
    const D d;
    const auto N = static_cast<int>(hn::Lanes(d));
    TKJPassState& S = AP.State();
    const int ls = FlexGainStride(ALevelCount);
    const int count = ARecs[ACount - 1] + 1; // records of the block that matter
    const auto B = static_cast<std::ptrdiff_t>(kBlock);
    const auto K = static_cast<std::ptrdiff_t>(S.FStride);
    const V eps = hn::Set(d, S.FEpsilon);
    const bool bound = FlexBoundUsable(S);
    thread_local TKJFlexBlock r;
    thread_local TKJAlignedDoubles levelT; // per record its levels' utilities, LS entries (whole vectors)
    if (levelT.size() < static_cast<std::size_t>(ls) * kBlock) {
        levelT = TKJAlignedDoubles(static_cast<std::size_t>(ls) * kBlock);
    }
    std::uint64_t secondOK[kBlockWords] = {};
    if (AFirst + kBlock <= S.FPlan->RecCount()) {
        PrepareFlex(S, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, bound, r, levelT.data(), secondOK);
    } else {
        // The last, shorter block of the records: record by record (whole vectors would read past the ends).
        PrepareFlexBlock(S, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, bound, r, levelT.data());
        for (int i = 0; i < count; ++i) {
            secondOK[i / 64] |= static_cast<std::uint64_t>(r.FSecondOK[i] != 0) << (i % 64);
        }
    }
    const double* levels = levelT.data();
    for (int j = 0; j < S.FOffers; ++j) {
        const double* pre = S.FPre.data() + j * B;
        const double* util = S.FUtil.data() + j * B;
        const double* own = S.FSplitTerm.data() + j * B;
        const double* after = S.FAfterTerms.data() + j * B; // term k at after + k * K * B
        std::uint8_t* flags = S.FFlags.data() + j * B;
        // 1. The flags, the records where offer j may gain something and where it is a first choice.
        std::uint64_t keepBits[kBlockWords] = {};
        std::uint64_t firstBits[kBlockWords] = {};
        std::uint64_t secondBits[kBlockWords] = {};
        for (int v = 0; v < count; v += N) {
            const V m1 = hn::Load(d, S.FMax1.data() + v);
            const V u = hn::Load(d, util + v);
            const std::uint64_t first = MaskBits(d, Equal<ZeroEpsilon>(d, u, m1, eps));
            const std::uint64_t second = MaskBits(d, Equal<ZeroEpsilon>(d, u, hn::Load(d, S.FMax2.data() + v), eps));
            std::uint64_t keep = ~std::uint64_t{0};
            if (bound) {
                const V top = hn::Add(hn::Sub(u, hn::Load(d, own + v)), hn::Load(d, r.FLevelMax + v));
                const V reach = hn::Add(top, hn::Load(d, r.FMargin + v));
                keep = ~MaskBits(d, hn::Lt(reach, m1)) | first;
            }
            const std::uint64_t lanes = N >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << N) - 1;
            keepBits[v / 64] |= (keep & lanes) << (v % 64);
            firstBits[v / 64] |= first << (v % 64);
            secondBits[v / 64] |= second << (v % 64);
        }
        for (int word = 0; word < kBlockWords; ++word) {
            const int n = std::min(64, (count - word * 64 + 7) / 8 * 8);
            if (n > 0) {
                StoreFlagBytes(flags + word * 64, firstBits[word], secondBits[word], n);
            }
        }
        // 2. Those records exactly, levels across lanes, in record order.
        double* gain = AGain + static_cast<std::ptrdiff_t>(j) * ls;
        for (int c = 0; c < ls; c += N) {
            V acc = hn::LoadU(d, gain + c);
            for (int word = 0; word < kBlockWords; ++word) {
                for (std::uint64_t m = keepBits[word] & r.FPass[word]; m != 0; m &= m - 1) {
                    const int bit = std::countr_zero(m);
                    const int i = word * 64 + bit;
                    // Without branches on the record's kind (first choices and the rest come mixed).
                    const std::uint64_t isFirst = (firstBits[word] >> bit) & 1;
                    const std::uint64_t isSecond = isFirst & (secondOK[word] >> bit);
                    const V w = hn::Set(d, r.FWeight[i]);
                    const V tie = hn::Set(d, (isFirst != 0 ? r.FTieFirst : r.FTieJoin)[i]);
                    const M second = hn::FirstN(d, static_cast<std::size_t>(isSecond & 1) * hn::Lanes(d));
                    V U = hn::Add(hn::Set(d, pre[i]), hn::Load(d, levels + i * ls + c));
                    for (int k = 0; k < S.FAfter; ++k) {
                        U = hn::Add(U, hn::Set(d, after[k * K * B + i]));
                    }
                    const V m1 = hn::Set(d, S.FMax1.data()[i]);
                    const V m2 = hn::Set(d, S.FMax2.data()[i]);
                    const M eq1 = Equal<ZeroEpsilon>(d, U, m1, eps);
                    const M lt1 = hn::Lt(U, m1);
                    const M eq2 = Equal<ZeroEpsilon>(d, U, m2, eps);
                    const M lt2 = hn::Lt(U, m2);
                    // The rule of the sweep: eq1 ? tie : (lt1 ? low : w), low = second ? (eq2 ? tieSecond :
                    // (lt2 ? 0 : w)) : 0 (without the second-choice rule both its gains are 0).
                    const V tieSecond = hn::IfThenElseZero(second, hn::Set(d, r.FTieSecond[i]));
                    const V wSecond = hn::IfThenElseZero(second, w);
                    const V low = hn::IfThenElse(eq2, tieSecond, hn::IfThenZeroElse(lt2, wSecond));
                    acc = hn::Add(acc, hn::IfThenElse(eq1, tie, hn::IfThenElse(lt1, low, w)));
                }
            }
            hn::StoreU(acc, d, gain + c);
        }
    }
    // 3. The flags, turned to rows per record.
    TurnFlagRows(S.FFlags.data(), S.FStride, count, S.FFlagsT.data());
}

void AddFlexGains(TKJChoicePass& AP, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                  const int* ARecs, const double* AWeight, int ACount, double* AGain) {
    if (AP.Epsilon() == 0) {
        AddFlexGainsT<true>(AP, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, AGain);
    } else {
        AddFlexGainsT<false>(AP, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, AGain);
    }
}

// This target's code and the instruction set it belongs to.
const TKJPassCode* PassCode() {
    constexpr TKJSimIsa kIsa = HWY_TARGET <= HWY_AVX3   ? TKJSimIsa::Avx512
                               : HWY_TARGET == HWY_AVX2 ? TKJSimIsa::Avx2
                                                        : TKJSimIsa::Portable;
    static const TKJPassCode code = {HWY_TARGET, kIsa, &Run, &AddShares, &AddFlexGains};
    return &code;
}

} // namespace kj::sim::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace kj::sim {

HWY_EXPORT(PassCode);

std::size_t HwyTableIndex(std::int64_t ATarget) {
    if ((ATarget & (HWY_SCALAR | HWY_EMU128)) != 0) {
        return HWY_MAX_DYNAMIC_TARGETS + 1;
    }
    return static_cast<std::size_t>(std::countr_zero(static_cast<std::uint64_t>(HWY_CHOSEN_TARGET_SHIFT(ATarget))));
}

bool HwyTargetRuns(std::int64_t ATarget) {
    return (ATarget & (ATarget - 1)) == 0 && (ATarget & hwy::SupportedTargets() & HWY_TARGETS) != 0;
}

std::vector<std::int64_t> HwyPassTargets() {
    std::vector<std::int64_t> targets;
    for (std::int64_t t : hwy::SupportedAndGeneratedTargets()) {
        targets.push_back(t);
    }
    return targets;
}

const char* HwyPassTargetName(std::int64_t ATarget) {
    return hwy::TargetName(ATarget);
}

const TKJPassCode* HwyPassCode(std::int64_t ATarget) {
    if (!HwyTargetRuns(ATarget)) {
        return nullptr;
    }
    const TKJPassCode* code = HWY_DISPATCH_TABLE(PassCode)[HwyTableIndex(ATarget)]();
    return code != nullptr && code->FTarget == ATarget ? code : nullptr;
}

} // namespace kj::sim

#endif
