#include "model/analysis/KJBootstrap.h"

#include <Random123/threefry.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <omp.h>

#include "model/engine/KJSimPass.h"

#if defined(__x86_64__) || defined(__i386__)
#define KJ_BOOT_X86 1
#if !defined(__clang__)
// gcc 12 warns about the deliberately undefined vectors inside its own AVX-512 headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
// Functions built for one instruction set inside an otherwise portable build, called only where the
// processor runs it.
#define KJ_BOOT_AVX2 __attribute__((target("avx2")))
#define KJ_BOOT_AVX512 __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl")))
#define KJ_BOOT_AVX512_VBMI2 __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl,avx512vbmi2")))
#else
#define KJ_BOOT_X86 0
#endif

// Why Poisson(1) counts rather than a multinomial draw of n records: Poisson counts are independent per
// (replicate, record), so a record's count is a pure function of (seed, replicate, record) and any split
// of the records over chunks and threads gives the same replicates; a multinomial draw ties every
// record's count to the others' (their sum is n) and must be drawn in one sequence. The Poisson bootstrap
// lets a replicate's total weight vary a little, which the shares absorb as ratios (a replicate's share
// is its weighted sum over its own weighted base); its ranges agree with the multinomial bootstrap's as
// the sample grows.
//
// The generator is Random123's Threefry-4x32 with its 20 rounds (the authors know of no statistical flaw
// from 12 on): additions, rotations and exclusive ors of 32-bit words, which the compiler spreads over
// vector lanes, one call per lane, so that a processor with wide vectors makes 8 or 16 calls at once.
namespace kj {

namespace {

using TGen = r123::Threefry4x32;

// Replicates whose counts are drawn together: 8 generator calls of 16 bytes, a byte a count, and the
// second stage's draws of the group from one stream.
constexpr int kGroup = kBootGroup;
constexpr std::size_t kCalls = kGroup / 16;
constexpr int kChunk = kBootChunk;
// Keeps the bootstrap's stream apart from other users of the same seed.
constexpr std::uint64_t kStream = 0x626f6f7473747261ULL;
constexpr int kMaxCount = 12;                             // counts above 12 (probability 1e-10) are cut
constexpr std::size_t kHeldBytes = std::size_t{64} << 20; // chunks' sums held at once, unless each thread needs more

// Poisson(1) counts in two exact stages. An 8-bit uniform u gives the count k in floor(256 P(X = k)) of
// its 256 slots; that decides 253 of 256 draws. The 3 slots left (probability 3/256) draw a 16-bit
// uniform from the record's residual stream and read the count from the thresholds of the residual mass
// P(X = k) - floor(256 P(X = k)) / 256. Every probability is then exact within 3/256 * 2^-16 < 2e-7 (a
// single 16-bit stage is within 2^-16), and a count costs 8 bits of the generator instead of 16.
struct TPoissonTable {
    std::array<std::uint8_t, 4> FAtLeast{};           // the first stage's count: the number of k with u >= FAtLeast[k]
    std::uint32_t FResidualFrom = 0;                  // u from here on draws again
    std::array<std::uint32_t, kMaxCount> FResidual{}; // the count is the number of k with v >= FResidual[k]
    TPoissonTable() {
        std::array<double, kMaxCount + 1> p{};
        double term = std::exp(-1.0);
        for (std::size_t k = 0; k < p.size(); ++k) {
            p[k] = term;
            term /= static_cast<double>(k + 1);
        }
        std::array<double, kMaxCount + 1> rest{};
        double restSum = 0;
        std::uint32_t slot = 0;
        for (std::size_t k = 0; k < p.size(); ++k) {
            const auto slots = static_cast<std::uint32_t>(std::floor(p[k] * 256.0));
            slot += slots;
            if (k < FAtLeast.size()) {
                FAtLeast[k] = static_cast<std::uint8_t>(slot);
            }
            rest[k] = p[k] - static_cast<double>(slots) / 256.0;
            restSum += rest[k];
        }
        // Counts above 4 have no slot of their own: 256 P(X = 5) < 1. The slots left are the top 3.
        FResidualFrom = slot;
        double cdf = 0;
        for (std::size_t k = 0; k < FResidual.size(); ++k) {
            cdf += rest[k] / restSum;
            FResidual[k] = static_cast<std::uint32_t>(std::lround(cdf * 65536.0));
        }
    }
};

const TPoissonTable& PoissonTable() {
    static const TPoissonTable table;
    return table;
}

TGen::key_type BootKey(std::uint64_t ASeed) {
    return {{static_cast<std::uint32_t>(ASeed), static_cast<std::uint32_t>(ASeed >> 32),
             static_cast<std::uint32_t>(kStream), static_cast<std::uint32_t>(kStream >> 32)}};
}

// The generator's counter of call ACall of stage AStage (0 the first, 1 the second) of record ARec's
// group AGroup.
inline TGen::ctr_type Counter(std::uint32_t ARec, std::uint32_t AGroup, std::uint32_t AStage, std::uint32_t ACall) {
    return {{ARec, AGroup, AStage, ACall}};
}

// Word AI of a group's bytes: byte q is replicate 8 AI + q.
inline std::uint64_t LoadWord(const std::uint8_t* ABytes, std::size_t AI) {
    std::uint64_t word = 0;
    std::memcpy(&word, ABytes + AI * 8, sizeof(word));
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
}

// The replicates of a group whose uniforms draw again: bit b of word b / 64 for replicate b.
using TMarks = std::array<std::uint64_t, kGroup / 64>;

// The first stage of a record's group, one code per instruction set, all with the same result: the
// kGroup uniforms at ABytes become their counts (the count of a uniform that draws again is left to the
// second stage), and the replicates that draw again are returned.
struct TFirstStagePortable {
    static TMarks Run(std::uint8_t* ABytes, const TPoissonTable& ATable) {
        TMarks marks{};
        for (std::size_t j = 0; j < kGroup / 8; ++j) {
            // A byte at least FResidualFrom (128 or more): its low 7 bits plus 256 - FResidualFrom carry into
            // its top bit (never into the next byte) when they are at least FResidualFrom - 128. The top
            // bits are then gathered into 8 bits, byte q to bit q.
            const std::uint64_t word = LoadWord(ABytes, j);
            const std::uint64_t top =
                ((word & 0x7F7F7F7F7F7F7F7FULL) + 0x0101010101010101ULL * (256 - ATable.FResidualFrom)) & word &
                0x8080808080808080ULL;
            marks[j / 8] |= (((top >> 7) * 0x0102040810204080ULL) >> 56) << (8 * (j % 8));
        }
        const std::uint8_t t0 = ATable.FAtLeast[0];
        const std::uint8_t t1 = ATable.FAtLeast[1];
        const std::uint8_t t2 = ATable.FAtLeast[2];
        const std::uint8_t t3 = ATable.FAtLeast[3];
#pragma omp simd
        for (std::size_t b = 0; b < kGroup; ++b) {
            const std::uint8_t x = ABytes[b];
            ABytes[b] = static_cast<std::uint8_t>((x >= t0 ? 1 : 0) + (x >= t1 ? 1 : 0) + (x >= t2 ? 1 : 0) +
                                                  (x >= t3 ? 1 : 0));
        }
        return marks;
    }
};

#if KJ_BOOT_X86
struct TFirstStageAvx2 {
    KJ_BOOT_AVX2 static TMarks Run(std::uint8_t* ABytes, const TPoissonTable& ATable) {
        const __m256i t0 = _mm256_set1_epi8(static_cast<char>(ATable.FAtLeast[0]));
        const __m256i t1 = _mm256_set1_epi8(static_cast<char>(ATable.FAtLeast[1]));
        const __m256i t2 = _mm256_set1_epi8(static_cast<char>(ATable.FAtLeast[2]));
        const __m256i t3 = _mm256_set1_epi8(static_cast<char>(ATable.FAtLeast[3]));
        const __m256i again = _mm256_set1_epi8(static_cast<char>(ATable.FResidualFrom));
        std::array<std::uint32_t, kGroup / 32> bits{};
        for (std::size_t q = 0; q < kGroup / 32; ++q) {
            auto* p = reinterpret_cast<__m256i*>(ABytes + q * 32);
            const __m256i x = _mm256_loadu_si256(p);
            // x >= t as all bits set (-1): max(x, t) == x.
            const __m256i c0 = _mm256_cmpeq_epi8(_mm256_max_epu8(x, t0), x);
            const __m256i c1 = _mm256_cmpeq_epi8(_mm256_max_epu8(x, t1), x);
            const __m256i c2 = _mm256_cmpeq_epi8(_mm256_max_epu8(x, t2), x);
            const __m256i c3 = _mm256_cmpeq_epi8(_mm256_max_epu8(x, t3), x);
            const __m256i ca = _mm256_cmpeq_epi8(_mm256_max_epu8(x, again), x);
            _mm256_storeu_si256(p, _mm256_sub_epi8(_mm256_sub_epi8(_mm256_setzero_si256(), _mm256_add_epi8(c0, c1)),
                                                   _mm256_add_epi8(c2, c3)));
            bits[q] = static_cast<std::uint32_t>(_mm256_movemask_epi8(ca));
        }
        return {bits[0] | (std::uint64_t{bits[1]} << 32), bits[2] | (std::uint64_t{bits[3]} << 32)};
    }
};

struct TFirstStageAvx512 {
    KJ_BOOT_AVX512 static TMarks Run(std::uint8_t* ABytes, const TPoissonTable& ATable) {
        const __m512i t0 = _mm512_set1_epi8(static_cast<char>(ATable.FAtLeast[0]));
        const __m512i t1 = _mm512_set1_epi8(static_cast<char>(ATable.FAtLeast[1]));
        const __m512i t2 = _mm512_set1_epi8(static_cast<char>(ATable.FAtLeast[2]));
        const __m512i t3 = _mm512_set1_epi8(static_cast<char>(ATable.FAtLeast[3]));
        const __m512i again = _mm512_set1_epi8(static_cast<char>(ATable.FResidualFrom));
        const __m512i one = _mm512_set1_epi8(1);
        TMarks marks{};
        for (std::size_t q = 0; q < kGroup / 64; ++q) {
            void* p = ABytes + q * 64;
            const __m512i x = _mm512_loadu_si512(p);
            __m512i c = _mm512_maskz_mov_epi8(_mm512_cmpge_epu8_mask(x, t0), one);
            c = _mm512_mask_add_epi8(c, _mm512_cmpge_epu8_mask(x, t1), c, one);
            c = _mm512_mask_add_epi8(c, _mm512_cmpge_epu8_mask(x, t2), c, one);
            c = _mm512_mask_add_epi8(c, _mm512_cmpge_epu8_mask(x, t3), c, one);
            _mm512_storeu_si512(p, c);
            marks[q] = _mm512_cmpge_epu8_mask(x, again);
        }
        return marks;
    }
};
#endif

// The second-stage count of a 16-bit uniform.
inline std::uint8_t ResidualCount(std::uint32_t AUniform, const TPoissonTable& ATable) {
    std::uint32_t count = 0;
    for (const std::uint32_t t : ATable.FResidual) {
        count += AUniform >= t ? 1U : 0U;
    }
    return static_cast<std::uint8_t>(count);
}

// Uniform AI of a second-stage call ABits: 16 bits, in the order of the words and from the low bits.
inline std::uint32_t ResidualUniform(const TGen::ctr_type& ABits, unsigned AI) {
    return (ABits.v[AI / 2] >> (16 * (AI % 2))) & 0xFFFFU;
}

constexpr unsigned kPerResidualCall = 8; // 16-bit uniforms a call

// Second-stage counts a record's group takes without a loop of its own (the 3 in 4 groups that draw again
// draw 4 or fewer times in 39 of 40).
constexpr unsigned kFewAgain = 4;
static_assert(kFewAgain <= kPerResidualCall);

// The second stage of a record's group: the replicates marked in AMarks, in their order, take the
// uniforms of the record and group's residual stream, 8 a call, the first call ABits.
inline void SecondStage(const TGen::key_type& AKey, std::uint32_t ARec, std::uint32_t AGroup,
                        const TPoissonTable& ATable, TMarks AMarks, TGen::ctr_type ABits, std::uint8_t* ACounts) {
    static_assert(kGroup == 128);
    const auto marked = static_cast<unsigned>(std::popcount(AMarks[0]) + std::popcount(AMarks[1]));
    if (marked <= kFewAgain) {
        // Without branches: the counts of the first kFewAgain uniforms side by side; the slots past the last
        // mark write to a byte nobody reads.
        std::array<std::uint32_t, kFewAgain> uniform{};
        std::array<std::uint32_t, kFewAgain> count{};
        for (unsigned s = 0; s < kFewAgain; ++s) {
            uniform[s] = ResidualUniform(ABits, s);
        }
        for (const std::uint32_t t : ATable.FResidual) {
            for (unsigned s = 0; s < kFewAgain; ++s) {
                count[s] += uniform[s] >= t ? 1U : 0U;
            }
        }
        std::uint8_t unused = 0;
        for (unsigned s = 0; s < kFewAgain; ++s) {
            const bool low = AMarks[0] != 0;
            const std::uint64_t m = low ? AMarks[0] : AMarks[1];
            const unsigned at = (low ? 0U : 64U) + static_cast<unsigned>(std::countr_zero(m));
            *(s < marked ? ACounts + at : &unused) = static_cast<std::uint8_t>(count[s]);
            AMarks[low ? 0 : 1] = m & (m - 1);
        }
        return;
    }
    std::uint32_t call = 0;
    unsigned used = 0;
    for (std::size_t w = 0; w < AMarks.size(); ++w) {
        for (std::uint64_t m = AMarks[w]; m != 0; m &= m - 1) {
            if (used == kPerResidualCall) {
                ABits = TGen()(Counter(ARec, AGroup, 1, ++call), AKey);
                used = 0;
            }
            ACounts[w * 64 + static_cast<std::size_t>(std::countr_zero(m))] =
                ResidualCount(ResidualUniform(ABits, used++), ATable);
        }
    }
}

struct TSecondStagePortable {
    static void Run(const TGen::key_type& AKey, std::uint32_t ARec, std::uint32_t AGroup, const TPoissonTable& ATable,
                    TMarks AMarks, TGen::ctr_type ABits, std::uint8_t* ACounts) {
        SecondStage(AKey, ARec, AGroup, ATable, AMarks, ABits, ACounts);
    }
};

#if KJ_BOOT_X86
// With AVX-512's byte expansion: the counts of the call's 8 uniforms side by side, spread into the marked
// bytes in order, without a loop over the marks.
struct TSecondStageVbmi2 {
    KJ_BOOT_AVX512_VBMI2 static void Run(const TGen::key_type& AKey, std::uint32_t ARec, std::uint32_t AGroup,
                                         const TPoissonTable& ATable, TMarks AMarks, TGen::ctr_type ABits,
                                         std::uint8_t* ACounts) {
        static_assert(kGroup == 128 && std::endian::native == std::endian::little);
        const auto low = static_cast<unsigned>(std::popcount(AMarks[0]));
        if (low + static_cast<unsigned>(std::popcount(AMarks[1])) > kPerResidualCall) {
            SecondStage(AKey, ARec, AGroup, ATable, AMarks, ABits, ACounts);
            return;
        }
        // Uniform i is 16-bit lane i of the call's words.
        const __m128i uniform = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ABits.v));
        __m128i count = _mm_setzero_si128();
        for (const std::uint32_t t : ATable.FResidual) {
            if (t > 0xFFFFU) {
                break; // no 16-bit uniform reaches it, nor the thresholds after it
            }
            const __mmask8 atLeast = _mm_cmpge_epu16_mask(uniform, _mm_set1_epi16(static_cast<short>(t)));
            count = _mm_mask_sub_epi16(count, atLeast, count, _mm_set1_epi16(-1));
        }
        const auto bytes = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(count, count)));
        void* first = ACounts;
        void* second = ACounts + 64;
        _mm512_storeu_si512(
            first, _mm512_mask_expand_epi8(_mm512_loadu_si512(first), AMarks[0],
                                           _mm512_castsi128_si512(_mm_cvtsi64_si128(static_cast<long long>(bytes)))));
        const std::uint64_t rest = low < 8 ? bytes >> (8 * low) : 0;
        _mm512_storeu_si512(
            second, _mm512_mask_expand_epi8(_mm512_loadu_si512(second), AMarks[1],
                                            _mm512_castsi128_si512(_mm_cvtsi64_si128(static_cast<long long>(rest)))));
    }
};
#endif

// Records whose counts a tile holds: a group's counts (kGroup bytes a record) and that group's part of
// the sums stay in the cache while the tile's records go by.
constexpr std::size_t kTile = 128;

// A record of a tile: what it adds, FEntries [FFirst, FEnd) of the tile's (column, share times weight).
struct TTileRecord {
    std::uint32_t FRec = 0;
    int FCell = -1; // its segment's cell besides the total, or -1
    bool FAdds = false;
    std::uint32_t FFirst = 0;
    std::uint32_t FEnd = 0;
};

// A record's part of one sum: its place in the tile and its share times weight.
struct TRunEntry {
    std::uint32_t FKey = 0; // the sum's cell * (columns + 1) + column
    std::uint32_t FIndex = 0;
    double FValue = 0;
};

struct TRun {
    std::size_t FOffset = 0; // of the sum's first replicate in the sums
    std::uint32_t FFirst = 0;
    std::uint32_t FEnd = 0;
};

// A tile's records with their rows, and room for their counts.
struct TTile {
    std::vector<TTileRecord> FRecords;                    // the records that add or count
    std::vector<std::pair<std::size_t, double>> FEntries; // (column, share times weight)
    std::vector<std::uint32_t> FLanes;                    // per first-stage call its record (kCalls a record)
    std::vector<TGen::ctr_type> FWords = std::vector<TGen::ctr_type>(kTile * kCalls);
    // The second stage: the records (of the tile) with a uniform drawing again, their numbers, marks and
    // first calls.
    std::vector<std::uint32_t> FAgain = std::vector<std::uint32_t>(kTile);
    std::vector<std::uint32_t> FAgainRec = std::vector<std::uint32_t>(kTile);
    std::vector<TMarks> FMarks = std::vector<TMarks>(kTile);
    std::vector<TGen::ctr_type> FResidual = std::vector<TGen::ctr_type>(kTile);
    // The sums the tile adds to, each with its records in their order: per sum (a column of a cell) its
    // place in the sums and its entries FRunEntries [FFirst, FEnd).
    std::vector<TRun> FRuns;
    std::vector<TRunEntry> FRunEntries;
    std::vector<TRunEntry> FWhole; // every record with 1 (the whole-sample base)
};

// The counts of the records of ALanes (kCalls entries a record, AN records) for the kGroup replicates of
// group AGroup, written over the tile's words (kCalls a record), kGroup bytes a record; returns the bytes. A
// record's uniforms are the bytes of its kCalls calls of the generator: call c's 4 words, each from its low
// byte, are replicates 16 c to 16 c + 15. The first stage takes a record's bytes side by side; the
// records where some uniform draws again (3 in 4) then read 8 uniforms of 16 bits a call from their own
// residual stream, given to those replicates in their order. The generator's calls of a tile go side by
// side, one call a vector lane.
template <class TFirstStage, class TSecondStage>
[[gnu::always_inline]] inline const std::uint8_t* TileCounts(const TGen::key_type& AKey, const std::uint32_t* ALanes,
                                                             std::size_t AN, int AGroup, const TPoissonTable& ATable,
                                                             TTile& ATile) {
    const auto group = static_cast<std::uint32_t>(AGroup);
    TGen::ctr_type* words = ATile.FWords.data();
#pragma omp simd
    for (std::size_t l = 0; l < AN * kCalls; ++l) {
        words[l] = TGen()(Counter(ALanes[l], group, 0, static_cast<std::uint32_t>(l % kCalls)), AKey);
    }
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t l = 0; l < AN * kCalls; ++l) {
            for (auto& word : words[l].v) {
                word = __builtin_bswap32(word);
            }
        }
    }
    auto* const counts = reinterpret_cast<std::uint8_t*>(words);
    std::size_t drawing = 0;
    for (std::size_t i = 0; i < AN; ++i) {
        const TMarks marks = TFirstStage::Run(counts + i * kGroup, ATable);
        ATile.FAgain[drawing] = static_cast<std::uint32_t>(i);
        ATile.FAgainRec[drawing] = ALanes[i * kCalls];
        ATile.FMarks[drawing] = marks;
        drawing += (marks[0] | marks[1]) != 0 ? 1 : 0;
    }
    const std::uint32_t* againRec = ATile.FAgainRec.data();
    TGen::ctr_type* residual = ATile.FResidual.data();
#pragma omp simd
    for (std::size_t k = 0; k < drawing; ++k) {
        residual[k] = TGen()(Counter(againRec[k], group, 1, 0), AKey);
    }
    for (std::size_t k = 0; k < drawing; ++k) {
        TSecondStage::Run(AKey, againRec[k], group, ATable, ATile.FMarks[k], residual[k],
                          counts + ATile.FAgain[k] * kGroup);
    }
    return counts;
}

// AAcc[b] += ACounts[b] * AValue over one group of replicates (no fused multiply-add, so that every
// instruction set gives the same bits).
[[gnu::always_inline]] inline void AddCounts(double* AAcc, const std::uint8_t* ACounts, double AValue) {
#pragma omp simd
    for (std::size_t b = 0; b < kGroup; ++b) {
        AAcc[b] += static_cast<double>(ACounts[b]) * AValue;
    }
}

// The entries [AEntries, AEntries + AN) of one sum, in their order, into AAcc: one group of replicates.
struct TAddRunPortable {
    static void Run(double* AAcc, const std::uint8_t* ACounts, const TRunEntry* AEntries, std::size_t AN) {
        for (std::size_t e = 0; e < AN; ++e) {
            AddCounts(AAcc, ACounts + static_cast<std::size_t>(AEntries[e].FIndex) * kGroup, AEntries[e].FValue);
        }
    }
};

#if KJ_BOOT_X86
// The group's sums stay in registers over the entries; a count k adds the k-th of the products 0, v, 2 v,
// ..., 15 v of the entry's value v, the very products count times value gives.
struct TAddRunAvx512 {
    KJ_BOOT_AVX512 static void Run(double* AAcc, const std::uint8_t* ACounts, const TRunEntry* AEntries,
                                   std::size_t AN) {
        static_assert(kGroup == 128 && kMaxCount < 16);
        constexpr std::size_t kVectors = kGroup / 8;
        __m512d acc[kVectors]; // NOLINT(modernize-avoid-c-arrays): std::array drops the vector's alignment
#pragma GCC unroll 16
        for (std::size_t q = 0; q < kVectors; ++q) {
            acc[q] = _mm512_loadu_pd(AAcc + q * 8);
        }
        const __m512d low = _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0);
        const __m512d high = _mm512_set_pd(15, 14, 13, 12, 11, 10, 9, 8);
        for (std::size_t e = 0; e < AN; ++e) {
            const __m512d value = _mm512_set1_pd(AEntries[e].FValue);
            const __m512d timesLow = _mm512_mul_pd(low, value);
            const __m512d timesHigh = _mm512_mul_pd(high, value);
            const std::uint8_t* counts = ACounts + static_cast<std::size_t>(AEntries[e].FIndex) * kGroup;
#pragma GCC unroll 16
            for (std::size_t q = 0; q < kVectors; ++q) {
                const __m512i k =
                    _mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(counts + q * 8)));
                acc[q] = _mm512_add_pd(acc[q], _mm512_permutex2var_pd(timesLow, k, timesHigh));
            }
        }
#pragma GCC unroll 16
        for (std::size_t q = 0; q < kVectors; ++q) {
            _mm512_storeu_pd(AAcc + q * 8, acc[q]);
        }
    }
};
#endif

// The sums of some records over every replicate: per cell and per column the replicates' weighted sums side
// by side, and one column more for what the record's weight leaves outside the first source's columns;
// besides them the replicates' counts of every record (the whole-sample base).
struct TSums {
    TSums(std::size_t ACells, std::size_t AColumns, std::size_t AWidth)
        : FCells(ACells), FColumns(AColumns), FCellStride((AColumns + 1) * AWidth), FWidth(AWidth),
          FAcc(ACells * FCellStride, 0.0), FWholeCount(AWidth, 0.0) {}
    void Clear() {
        std::fill(FAcc.begin(), FAcc.end(), 0.0);
        std::fill(FWholeCount.begin(), FWholeCount.end(), 0.0);
    }
    // Adds APart's sums, value by value.
    void Add(const TSums& APart) {
        for (std::size_t i = 0; i < FAcc.size(); ++i) {
            FAcc[i] += APart.FAcc[i];
        }
        for (std::size_t i = 0; i < FWholeCount.size(); ++i) {
            FWholeCount[i] += APart.FWholeCount[i];
        }
    }
    std::size_t FCells;
    std::size_t FColumns;
    std::size_t FCellStride; // (columns + 1) * width
    std::size_t FWidth;
    std::vector<double> FAcc; // [(cell * (columns + 1) + column) * width + replicate]
    std::vector<double> FWholeCount;
};

// The records of a tile for every group of AGroups, one group at a time: first the counts of every record
// of the tile, then the sums, every sum taking the records in their order.
template <class TFirstStage, class TSecondStage, class TAddRun>
[[gnu::always_inline]] inline void SumTileBody(const TGen::key_type& AKey, int AGroups, const TPoissonTable& ATable,
                                               bool AWholeCount, TTile& ATile, TSums& ASums) {
    const std::size_t n = ATile.FRecords.size();
    for (int g = 0; g < AGroups; ++g) {
        const std::uint8_t* counts =
            TileCounts<TFirstStage, TSecondStage>(AKey, ATile.FLanes.data(), n, g, ATable, ATile);
        const std::size_t at = static_cast<std::size_t>(g) * kGroup;
        if (AWholeCount) {
            TAddRun::Run(ASums.FWholeCount.data() + at, counts, ATile.FWhole.data(), ATile.FWhole.size());
        }
        for (const TRun& run : ATile.FRuns) {
            TAddRun::Run(ASums.FAcc.data() + run.FOffset + at, counts, ATile.FRunEntries.data() + run.FFirst,
                         run.FEnd - run.FFirst);
        }
    }
}

using TSumTile = void (*)(const TGen::key_type&, int, const TPoissonTable&, bool, TTile&, TSums&);

void SumTilePortable(const TGen::key_type& AKey, int AGroups, const TPoissonTable& ATable, bool AWholeCount,
                     TTile& ATile, TSums& ASums) {
    SumTileBody<TFirstStagePortable, TSecondStagePortable, TAddRunPortable>(AKey, AGroups, ATable, AWholeCount, ATile,
                                                                            ASums);
}

#if KJ_BOOT_X86
[[gnu::flatten]] KJ_BOOT_AVX2 void SumTileAvx2(const TGen::key_type& AKey, int AGroups, const TPoissonTable& ATable,
                                               bool AWholeCount, TTile& ATile, TSums& ASums) {
    SumTileBody<TFirstStageAvx2, TSecondStagePortable, TAddRunPortable>(AKey, AGroups, ATable, AWholeCount, ATile,
                                                                        ASums);
}

[[gnu::flatten]] KJ_BOOT_AVX512 void SumTileAvx512(const TGen::key_type& AKey, int AGroups, const TPoissonTable& ATable,
                                                   bool AWholeCount, TTile& ATile, TSums& ASums) {
    SumTileBody<TFirstStageAvx512, TSecondStagePortable, TAddRunAvx512>(AKey, AGroups, ATable, AWholeCount, ATile,
                                                                        ASums);
}

[[gnu::flatten]] KJ_BOOT_AVX512_VBMI2 void SumTileAvx512Vbmi2(const TGen::key_type& AKey, int AGroups,
                                                              const TPoissonTable& ATable, bool AWholeCount,
                                                              TTile& ATile, TSums& ASums) {
    SumTileBody<TFirstStageAvx512, TSecondStageVbmi2, TAddRunAvx512>(AKey, AGroups, ATable, AWholeCount, ATile, ASums);
}
#endif

// The code of the instruction set the simulation uses (the processor's best unless a test chose another).
TSumTile SumTileFor() {
#if KJ_BOOT_X86
    switch (sim::SimIsa()) {
    case sim::TKJSimIsa::Avx512:
        return __builtin_cpu_supports("avx512vbmi2") ? &SumTileAvx512Vbmi2 : &SumTileAvx512;
    case sim::TKJSimIsa::Avx2:
        return &SumTileAvx2;
    case sim::TKJSimIsa::Portable:
        break;
    }
#endif
    return &SumTilePortable;
}

// One thread's work: the sums of chunks of records over every replicate. A cell's base is the sum of the
// first source's columns and the rest column, so that under first choice, where a record's row adds up to
// 1, a record costs one sum per chosen offer and replicate, the base coming for free.
class TChunkWorker {
public:
    TChunkWorker(const TKJBootInput& AInput, int AColumns, int AGroups, std::uint64_t ASeed)
        : FInput(AInput), FColumns(AColumns), FGroups(AGroups), FKey(BootKey(ASeed)),
          FRow(static_cast<std::size_t>(AColumns), 0.0), FTable(PoissonTable()), FSumTile(SumTileFor()) {}

    // Adds the records [AFrom, ATo) to ASums.
    void AddRecords(TSums& ASums, int AFrom, int ATo) {
        for (int r = AFrom; r < ATo;) {
            FTile.FRecords.clear();
            FTile.FEntries.clear();
            FTile.FLanes.clear();
            for (; r < ATo && FTile.FRecords.size() < kTile; ++r) {
                AddTileRecord(r);
            }
            MakeRuns(ASums);
            FSumTile(FKey, FGroups, FTable, FInput.FWholeSampleBase, FTile, ASums);
        }
    }

private:
    // The tile's entries by sum, each sum's records in their order (a counting sort of the entries, which
    // come in the records' order); and the whole-sample base's.
    void MakeRuns(const TSums& ASums) {
        const auto sums = static_cast<std::uint32_t>(FColumns + 1);
        const std::size_t keys = ASums.FCells * sums;
        FUnsorted.clear();
        FTile.FWhole.clear();
        for (std::size_t i = 0; i < FTile.FRecords.size(); ++i) {
            const TTileRecord& rec = FTile.FRecords[i];
            const auto index = static_cast<std::uint32_t>(i);
            FTile.FWhole.push_back({0, index, 1.0});
            for (std::uint32_t e = rec.FFirst; e < rec.FEnd; ++e) {
                const auto col = static_cast<std::uint32_t>(FTile.FEntries[e].first);
                FUnsorted.push_back({col, index, FTile.FEntries[e].second});
                if (rec.FCell >= 0) {
                    FUnsorted.push_back(
                        {static_cast<std::uint32_t>(rec.FCell) * sums + col, index, FTile.FEntries[e].second});
                }
            }
        }
        FKeyAt.assign(keys + 1, 0);
        for (const TRunEntry& entry : FUnsorted) {
            ++FKeyAt[entry.FKey + 1];
        }
        FTile.FRuns.clear();
        for (std::size_t key = 0; key < keys; ++key) {
            if (FKeyAt[key + 1] != 0) {
                FTile.FRuns.push_back({(key / sums) * ASums.FCellStride + (key % sums) * ASums.FWidth, FKeyAt[key],
                                       FKeyAt[key] + FKeyAt[key + 1]});
            }
            FKeyAt[key + 1] += FKeyAt[key];
        }
        FTile.FRunEntries.resize(FUnsorted.size());
        for (const TRunEntry& entry : FUnsorted) {
            FTile.FRunEntries[FKeyAt[entry.FKey]++] = entry;
        }
    }

    // Record ARec's part of the tile: its row, sparse (under first choice one offer or a few tied), times
    // its weight.
    void AddTileRecord(int ARec) {
        const bool passes = FInput.FFilter == nullptr || FInput.FFilter[ARec] != 0;
        const double w = FInput.FWeight != nullptr ? FInput.FWeight[ARec] : 1.0;
        const bool adds = passes && w != 0 && std::isfinite(w);
        if (!adds && !FInput.FWholeSampleBase) {
            return;
        }
        TTileRecord rec;
        rec.FRec = static_cast<std::uint32_t>(ARec);
        rec.FAdds = adds;
        rec.FFirst = static_cast<std::uint32_t>(FTile.FEntries.size());
        if (adds) {
            double rest = w;
            int at = 0;
            for (const TKJShareRowSource* source : FInput.FSources) {
                const int n = source->Columns();
                double* row = FRow.data() + at;
                if (source->Row(ARec, row)) {
                    for (int c = 0; c < n; ++c) {
                        if (row[c] != 0) {
                            FTile.FEntries.emplace_back(static_cast<std::size_t>(at + c), row[c] * w);
                            rest -= at == 0 ? row[c] * w : 0.0;
                        }
                    }
                }
                at += n;
            }
            if (rest != 0) {
                FTile.FEntries.emplace_back(static_cast<std::size_t>(FColumns), rest);
            }
            const std::int32_t seg = FInput.FSegment != nullptr ? FInput.FSegment[ARec] : -1;
            rec.FCell = seg >= 0 && seg < FInput.FSegments ? 1 + seg : -1;
        }
        rec.FEnd = static_cast<std::uint32_t>(FTile.FEntries.size());
        FTile.FRecords.push_back(rec);
        FTile.FLanes.insert(FTile.FLanes.end(), kCalls, rec.FRec);
    }

    const TKJBootInput& FInput;
    int FColumns;
    int FGroups;
    TGen::key_type FKey;
    std::vector<double> FRow;
    const TPoissonTable& FTable;
    TSumTile FSumTile;
    TTile FTile;
    std::vector<TRunEntry> FUnsorted;  // the tile's entries in the records' order
    std::vector<std::uint32_t> FKeyAt; // per sum the first of its entries
};

// The replicates' shares of the sums of every record into AResult.
void WriteShares(const TKJBootInput& AInput, const TSums& ASums, TKJBootResult& AResult) {
    const auto B = static_cast<std::size_t>(AResult.FReplicates);
    const auto C = static_cast<std::size_t>(AResult.FColumns);
    const std::size_t baseColumns =
        AInput.FSources.empty() ? 0 : static_cast<std::size_t>(AInput.FSources.front()->Columns());
    std::vector<double> base(ASums.FWidth);
    for (std::size_t cell = 0; cell < static_cast<std::size_t>(AResult.FCells); ++cell) {
        const double* cellAcc = ASums.FAcc.data() + cell * ASums.FCellStride;
        if (AInput.FWholeSampleBase) {
            base = ASums.FWholeCount;
        } else {
            base.assign(cellAcc + C * ASums.FWidth, cellAcc + (C + 1) * ASums.FWidth);
            for (std::size_t col = 0; col < baseColumns; ++col) {
                for (std::size_t b = 0; b < ASums.FWidth; ++b) {
                    base[b] += cellAcc[col * ASums.FWidth + b];
                }
            }
        }
        for (std::size_t col = 0; col < C; ++col) {
            const double* acc = cellAcc + col * ASums.FWidth;
            double* out = AResult.FShares.data() + (cell * C + col) * B;
            for (std::size_t b = 0; b < B; ++b) {
                out[b] = base[b] > 0 ? acc[b] / base[b] : std::numeric_limits<double>::quiet_NaN();
            }
        }
    }
}

// The chunks' sums added to the total in the chunks' order, whichever thread finishes which chunk first:
// a finished chunk waits (in memory) for those before it. A thread does not start a chunk more than
// FAhead chunks past the next one to add, which bounds the chunks held: 4 a thread, fewer when a chunk's
// sums are large (many columns and segments), never fewer than one a thread.
class TOrderedSums {
public:
    TOrderedSums(TSums& ATotal, int AThreads)
        : FTotal(ATotal),
          FAhead(std::clamp(
              static_cast<int>(kHeldBytes / std::max<std::size_t>(
                                                (ATotal.FAcc.size() + ATotal.FWholeCount.size()) * sizeof(double), 1)),
              AThreads, 4 * AThreads)) {}

    // A cleared part for chunk AChunk, once it is no more than FAhead chunks past the next one to add;
    // nullptr when the work stops (Stop, or AProgress cancelled).
    std::unique_ptr<TSums> Start(int AChunk, const TKJProgress* AProgress) {
        std::unique_ptr<TSums> part;
        {
            std::unique_lock lock(FLock);
            FAdded.wait(lock, [&] { return AChunk - FNext < FAhead || FStopped || Cancelled(AProgress); });
            if (FStopped || Cancelled(AProgress)) {
                return nullptr;
            }
            if (!FFree.empty()) {
                part = std::move(FFree.back());
                FFree.pop_back();
            }
        }
        if (part == nullptr) {
            return std::make_unique<TSums>(FTotal.FCells, FTotal.FColumns, FTotal.FWidth);
        }
        part->Clear();
        return part;
    }

    // Chunk AChunk's part is done: it and every waiting part after it in order are added.
    void Finish(int AChunk, std::unique_ptr<TSums> APart) {
        {
            const std::lock_guard lock(FLock);
            FDone.emplace(AChunk, std::move(APart));
            while (!FDone.empty() && FDone.begin()->first == FNext) {
                FTotal.Add(*FDone.begin()->second);
                FFree.push_back(std::move(FDone.begin()->second));
                FDone.erase(FDone.begin());
                ++FNext;
            }
        }
        FAdded.notify_all();
    }

    // No chunk starts any more; the threads waiting to start one return.
    void Stop() {
        {
            const std::lock_guard lock(FLock);
            FStopped = true;
        }
        FAdded.notify_all();
    }
    bool Stopped() {
        const std::lock_guard lock(FLock);
        return FStopped;
    }
    int Added() {
        const std::lock_guard lock(FLock);
        return FNext;
    }

private:
    TSums& FTotal;
    int FAhead;
    std::mutex FLock;
    std::condition_variable FAdded;
    int FNext = 0; // the next chunk to add
    bool FStopped = false;
    std::map<int, std::unique_ptr<TSums>> FDone;
    std::vector<std::unique_ptr<TSums>> FFree;
};

} // namespace

void BootCounts(std::uint64_t ASeed, int ARec, int AGroup, std::uint8_t* ACounts) {
    TTile tile;
    const std::vector<std::uint32_t> lanes(kCalls, static_cast<std::uint32_t>(ARec));
    const std::uint8_t* counts = TileCounts<TFirstStagePortable, TSecondStagePortable>(BootKey(ASeed), lanes.data(), 1,
                                                                                       AGroup, PoissonTable(), tile);
    std::copy(counts, counts + kGroup, ACounts);
}

TKJBootResult Bootstrap(const TKJBootInput& AInput, const TKJBootOptions& AOptions, TKJProgress* AProgress) {
    TKJBootResult result;
    result.FReplicates = std::max(AOptions.FReplicates, 0);
    for (const TKJShareRowSource* source : AInput.FSources) {
        result.FColumns += source->Columns();
    }
    result.FCells = 1 + std::max(AInput.FSegments, 0);
    result.FShares.assign(static_cast<std::size_t>(result.FCells) * static_cast<std::size_t>(result.FColumns) *
                              static_cast<std::size_t>(result.FReplicates),
                          std::numeric_limits<double>::quiet_NaN());
    const int groups = (result.FReplicates + kGroup - 1) / kGroup;
    const int recs = std::max(AInput.FRecCount, 0);
    const int chunks = (recs + kChunk - 1) / kChunk;
    const int threads = std::clamp(sim::SimThreadCount(AOptions.FThreads), 1, std::max(chunks, 1));
    if (AProgress != nullptr) {
        AProgress->SetTotal(chunks);
    }
    if (groups == 0) { // no replicate: nothing to sum
        result.FComplete = true;
        if (AProgress != nullptr) {
            AProgress->Advance(chunks);
        }
        return result;
    }
    PoissonTable(); // built before the threads start
    // The threads split the records in chunks of a fixed size, whatever the number of threads; each chunk
    // is summed from 0 in the order of its records, and the chunks' sums are added in the chunks' order:
    // the same bits for any number of threads.
    TSums total(static_cast<std::size_t>(result.FCells), static_cast<std::size_t>(result.FColumns),
                static_cast<std::size_t>(groups) * kGroup);
    TOrderedSums ordered(total, threads);
    std::atomic<int> next{0};
#pragma omp parallel num_threads(threads)
    {
        TChunkWorker worker(AInput, result.FColumns, groups, AOptions.FSeed);
        // Chunks go to the threads in their order, so the next chunk to add has always been taken by a
        // thread that is summing it. Cancel is looked at before each chunk.
        for (int c = next++; c < chunks; c = next++) {
            std::unique_ptr<TSums> part = ordered.Start(c, AProgress);
            if (part == nullptr) {
                ordered.Stop();
                break;
            }
            worker.AddRecords(*part, c * kChunk, std::min(recs, (c + 1) * kChunk));
            ordered.Finish(c, std::move(part));
            if (AProgress != nullptr) {
                AProgress->Advance(1);
            }
        }
    }
    result.FComplete = !ordered.Stopped() && ordered.Added() == chunks;
    if (result.FComplete) {
        WriteShares(AInput, total, result);
    }
    return result;
}

std::vector<double> TKJBootResult::Combine(int ACell, std::span<const std::pair<int, double>> ATerms) const {
    std::vector<double> sum(static_cast<std::size_t>(FReplicates), 0.0);
    for (const auto& [col, factor] : ATerms) {
        if (col < 0 || col >= FColumns) {
            continue;
        }
        const std::span<const double> values = Replicates(ACell, col);
        for (std::size_t b = 0; b < sum.size(); ++b) {
            sum[b] += factor * values[b];
        }
    }
    return sum;
}

TKJRange PercentileRange(std::span<const double> AReplicates, double ALevel) {
    std::vector<double> values;
    values.reserve(AReplicates.size());
    for (const double v : AReplicates) {
        if (std::isfinite(v)) {
            values.push_back(v);
        }
    }
    if (values.size() < 2 || !(ALevel > 0 && ALevel < 1)) {
        return {};
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double AP) {
        const double h = AP * static_cast<double>(values.size() - 1);
        const auto i = static_cast<std::size_t>(std::floor(h));
        const std::size_t j = std::min(i + 1, values.size() - 1);
        return values[i] + (h - static_cast<double>(i)) * (values[j] - values[i]);
    };
    return {at((1 - ALevel) / 2), at((1 + ALevel) / 2)};
}

double KishN(int ARecCount, const std::uint8_t* AFilter, const double* AWeight) {
    double sum = 0;
    double squares = 0;
    for (int r = 0; r < ARecCount; ++r) {
        if (AFilter != nullptr && AFilter[r] == 0) {
            continue;
        }
        const double w = AWeight != nullptr ? AWeight[r] : 1.0;
        sum += w;
        squares += w * w;
    }
    return squares > 0 ? sum * sum / squares : 0;
}

} // namespace kj
