#include "model/KJBootstrap.h"

#include <Random123/philox.h>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <omp.h>

#include "model/KJSimPass.h"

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
namespace kj {

namespace {

// Replicates whose counts are drawn together: 4 generator calls of 4 words of 64 bits, 8 bits a count, and
// the second stage's draws of the group from one stream.
constexpr int kGroup = kBootGroup;
constexpr int kChunk = 16384;   // records between looks at the progress
constexpr int kBlockGroups = 8; // groups (of kGroup replicates) a thread sums at once at most
// Keeps the bootstrap's stream apart from other users of the same seed.
constexpr std::uint64_t kStream = 0x626f6f7473747261ULL;
constexpr int kMaxCount = 12; // counts above 12 (probability 1e-10) are cut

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

// Word AI of a group's bytes: byte q is replicate 8 AI + q, the generator's order of bytes in a word.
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

// Uniform AI of the second stage's call ABits: 16 bits, in the order of the words and from the low bits.
inline std::uint32_t ResidualUniform(const r123::Philox4x64::ctr_type& ABits, unsigned AI) {
    return static_cast<std::uint32_t>((ABits.v[AI / 4] >> (16 * (AI % 4))) & 0xFFFFU);
}

// Second-stage counts a record's group takes without a loop of its own (the 3 in 4 groups that draw again
// draw 4 or fewer times in 49 of 50).
constexpr unsigned kFewAgain = 4;

// The second stage of a record's group: the replicates marked in AMarks, in their order, take the
// uniforms of the record and group's residual stream, 16 a call, the first call ABits.
inline void SecondStage(const r123::Philox4x64::key_type& AKey, std::uint64_t ARec, std::uint64_t AGroup,
                        const TPoissonTable& ATable, TMarks AMarks, r123::Philox4x64::ctr_type ABits,
                        std::uint8_t* ACounts) {
    static_assert(kGroup == 128);
    const auto marked = static_cast<unsigned>(std::popcount(AMarks[0]) + std::popcount(AMarks[1]));
    if (marked <= kFewAgain) {
        // Without branches: the slots past the last mark write to a byte nobody reads.
        std::uint8_t unused = 0;
        for (unsigned s = 0; s < kFewAgain; ++s) {
            const bool low = AMarks[0] != 0;
            const std::uint64_t m = low ? AMarks[0] : AMarks[1];
            const unsigned at = (low ? 0U : 64U) + static_cast<unsigned>(std::countr_zero(m));
            *(s < marked ? ACounts + at : &unused) = ResidualCount(ResidualUniform(ABits, s), ATable);
            AMarks[low ? 0 : 1] = m & (m - 1);
        }
        return;
    }
    const r123::Philox4x64 rng;
    std::uint64_t call = 0;
    unsigned used = 0;
    for (std::size_t w = 0; w < AMarks.size(); ++w) {
        for (std::uint64_t m = AMarks[w]; m != 0; m &= m - 1) {
            if (used == 16) {
                ABits = rng(r123::Philox4x64::ctr_type{{ARec, AGroup, 1, ++call}}, AKey);
                used = 0;
            }
            ACounts[w * 64 + static_cast<std::size_t>(std::countr_zero(m))] =
                ResidualCount(ResidualUniform(ABits, used++), ATable);
        }
    }
}

// What the counts of a tile need besides the counts themselves.
struct TCountScratch {
    explicit TCountScratch(std::size_t ARecords) : FAgain(ARecords), FMarks(ARecords), FResidual(ARecords) {}
    std::vector<std::uint32_t> FAgain;                 // the records (of the tile) with a uniform drawing again
    std::vector<TMarks> FMarks;                        // their marks
    std::vector<r123::Philox4x64::ctr_type> FResidual; // their first call of the second stage
};

// The counts of records ARecs[0 .. AN) for the kGroup replicates of group AGroup, written over AWords (4
// a record), kGroup bytes a record; returns the bytes. A record's uniforms are the bytes of 4 calls of the
// generator (byte q of word i is replicate 8 i + q); the first stage takes a record's bytes side by side;
// the records where some uniform draws again (3 in 4) then read 16 uniforms of 16 bits a call from their
// own residual stream, given to those replicates in their order. The generator's calls go in runs of
// independent calls, never one call waiting for the one before.
template <class TFirstStage>
[[gnu::always_inline]] inline const std::uint8_t*
TileCounts(const r123::Philox4x64::key_type& AKey, const int* ARecs, std::size_t AN, int AGroup,
           const TPoissonTable& ATable, r123::Philox4x64::ctr_type* AWords, TCountScratch& AScratch) {
    const r123::Philox4x64 rng;
    const auto group = static_cast<std::uint64_t>(static_cast<std::uint32_t>(AGroup));
    const auto recOf = [&](std::size_t AI) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(ARecs[AI]));
    };
    // The calls' results go straight into the bytes (a copy through the stack, read back as one vector
    // before its parts are written, would stall).
    for (std::size_t i = 0; i < AN; ++i) {
        for (std::uint64_t call = 0; call < kGroup / 32; ++call) {
            AWords[i * (kGroup / 32) + call] = rng(r123::Philox4x64::ctr_type{{recOf(i), group, 0, call}}, AKey);
        }
    }
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < AN * (kGroup / 32); ++i) {
            for (auto& word : AWords[i].v) {
                word = __builtin_bswap64(word);
            }
        }
    }
    auto* const counts = reinterpret_cast<std::uint8_t*>(AWords);
    std::size_t drawing = 0;
    for (std::size_t i = 0; i < AN; ++i) {
        const TMarks marks = TFirstStage::Run(counts + i * kGroup, ATable);
        AScratch.FAgain[drawing] = static_cast<std::uint32_t>(i);
        AScratch.FMarks[drawing] = marks;
        drawing += (marks[0] | marks[1]) != 0 ? 1 : 0;
    }
    for (std::size_t k = 0; k < drawing; ++k) {
        AScratch.FResidual[k] = rng(r123::Philox4x64::ctr_type{{recOf(AScratch.FAgain[k]), group, 1, 0}}, AKey);
    }
    for (std::size_t k = 0; k < drawing; ++k) {
        const std::size_t i = AScratch.FAgain[k];
        SecondStage(AKey, recOf(i), group, ATable, AScratch.FMarks[k], AScratch.FResidual[k], counts + i * kGroup);
    }
    return counts;
}

r123::Philox4x64::key_type BootKey(std::uint64_t ASeed) {
    return {{ASeed, kStream}};
}

// AAcc[b] += ACounts[b] * AValue over one group of replicates (no fused multiply-add, so that every
// instruction set gives the same bits).
[[gnu::always_inline]] inline void AddCounts(double* AAcc, const std::uint8_t* ACounts, double AValue) {
#pragma omp simd
    for (std::size_t b = 0; b < kGroup; ++b) {
        AAcc[b] += static_cast<double>(ACounts[b]) * AValue;
    }
}

// A record of a tile: what it adds, FEntries [FFirst, FEnd) of the tile's (column, share times weight).
struct TTileRecord {
    int FRec = 0;
    int FCell = -1; // its segment's cell besides the total, or -1
    bool FAdds = false;
    std::uint32_t FFirst = 0;
    std::uint32_t FEnd = 0;
};

// Records whose rows and counts a tile holds: the counts of a group (kGroup bytes a record) and the
// group's part of the sums stay in the cache.
constexpr int kTile = 96;

// A tile's records with their rows, and room for their counts.
struct TTile {
    std::vector<TTileRecord> FRecords;                    // the records that add or count
    std::vector<std::pair<std::size_t, double>> FEntries; // (column, share times weight)
    std::vector<int> FRecIds;                             // the records' numbers
    std::vector<r123::Philox4x64::ctr_type> FWords = std::vector<r123::Philox4x64::ctr_type>(kTile * (kGroup / 32));
    TCountScratch FScratch{kTile};
};

// What the summing loop writes of a replicate range: the sums of every cell, (columns + 1) of AWidth
// replicates each, and the whole-sample counts.
struct TTileSums {
    double* FAcc = nullptr;
    double* FWholeCount = nullptr; // nullptr: not summed
    std::size_t FCellStride = 0;   // (columns + 1) * width
    std::size_t FWidth = 0;
};

// The records of a tile for every group of [AGroupFirst, AGroupEnd), one group at a time: first the
// counts of every record of the tile (the generator, the first stage side by side, the few second-stage
// counts patched in), then the sums, every sum taking the records in their order.
template <class TFirstStage>
[[gnu::always_inline]] inline void SumTileBody(std::uint64_t ASeed, int AGroupFirst, int AGroupEnd,
                                               const TPoissonTable& ATable, TTile& ATile, const TTileSums& ASums) {
    const r123::Philox4x64::key_type key = BootKey(ASeed);
    const std::size_t n = ATile.FRecords.size();
    for (int g = AGroupFirst; g < AGroupEnd; ++g) {
        const std::uint8_t* counts =
            TileCounts<TFirstStage>(key, ATile.FRecIds.data(), n, g, ATable, ATile.FWords.data(), ATile.FScratch);
        const std::size_t at = static_cast<std::size_t>(g - AGroupFirst) * kGroup;
        for (std::size_t i = 0; i < n; ++i) {
            const TTileRecord& rec = ATile.FRecords[i];
            const std::uint8_t* c = counts + i * kGroup;
            if (ASums.FWholeCount != nullptr) {
                AddCounts(ASums.FWholeCount + at, c, 1.0);
            }
            if (!rec.FAdds) {
                continue;
            }
            double* total = ASums.FAcc + at;
            for (std::uint32_t e = rec.FFirst; e < rec.FEnd; ++e) {
                AddCounts(total + ATile.FEntries[e].first * ASums.FWidth, c, ATile.FEntries[e].second);
            }
            if (rec.FCell >= 0) {
                double* cell = total + static_cast<std::size_t>(rec.FCell) * ASums.FCellStride;
                for (std::uint32_t e = rec.FFirst; e < rec.FEnd; ++e) {
                    AddCounts(cell + ATile.FEntries[e].first * ASums.FWidth, c, ATile.FEntries[e].second);
                }
            }
        }
    }
}

using TSumTile = void (*)(std::uint64_t, int, int, const TPoissonTable&, TTile&, const TTileSums&);

void SumTilePortable(std::uint64_t ASeed, int AGroupFirst, int AGroupEnd, const TPoissonTable& ATable, TTile& ATile,
                     const TTileSums& ASums) {
    SumTileBody<TFirstStagePortable>(ASeed, AGroupFirst, AGroupEnd, ATable, ATile, ASums);
}

#if KJ_BOOT_X86
KJ_BOOT_AVX2 [[gnu::flatten]] void SumTileAvx2(std::uint64_t ASeed, int AGroupFirst, int AGroupEnd,
                                               const TPoissonTable& ATable, TTile& ATile, const TTileSums& ASums) {
    SumTileBody<TFirstStageAvx2>(ASeed, AGroupFirst, AGroupEnd, ATable, ATile, ASums);
}

KJ_BOOT_AVX512 [[gnu::flatten]] void SumTileAvx512(std::uint64_t ASeed, int AGroupFirst, int AGroupEnd,
                                                   const TPoissonTable& ATable, TTile& ATile, const TTileSums& ASums) {
    SumTileBody<TFirstStageAvx512>(ASeed, AGroupFirst, AGroupEnd, ATable, ATile, ASums);
}
#endif

// The code of the instruction set the simulation uses (the processor's best unless a test chose another).
TSumTile SumTileFor() {
#if KJ_BOOT_X86
    switch (sim::SimIsa()) {
    case sim::TKJSimIsa::Avx512:
        return &SumTileAvx512;
    case sim::TKJSimIsa::Avx2:
        return &SumTileAvx2;
    case sim::TKJSimIsa::Portable:
        break;
    }
#endif
    return &SumTilePortable;
}

// One thread's replicates (kGroup * AGroupFirst up to kGroup * AGroupEnd) over every record: per cell and per
// column the replicates' weighted sums side by side, and one column more for what the record's weight
// leaves outside the first source's columns. A cell's base is the sum of the first source's columns and
// that rest, so that under first choice, where a record's row adds up to 1, a record costs one sum per
// chosen offer and replicate, the base coming for free.
class TReplicateRange {
public:
    TReplicateRange(const TKJBootInput& AInput, int AColumns, int AGroupFirst, int AGroupEnd)
        : FInput(AInput), FColumns(AColumns),
          FBaseColumns(AInput.FSources.empty() ? 0 : AInput.FSources.front()->Columns()),
          FCells(1 + std::max(AInput.FSegments, 0)), FGroupFirst(AGroupFirst), FGroupEnd(AGroupEnd),
          FWidth(static_cast<std::size_t>(AGroupEnd - AGroupFirst) * kGroup),
          FAcc(static_cast<std::size_t>(FCells) * static_cast<std::size_t>(AColumns + 1) * FWidth, 0.0),
          FWholeCount(FWidth, 0.0), FRow(static_cast<std::size_t>(AColumns), 0.0), FTable(PoissonTable()),
          FSumTile(SumTileFor()) {}

    // Adds the records [AFrom, ATo).
    void AddRecords(std::uint64_t ASeed, int AFrom, int ATo) {
        const TTileSums sums{FAcc.data(), FInput.FWholeSampleBase ? FWholeCount.data() : nullptr,
                             static_cast<std::size_t>(FColumns + 1) * FWidth, FWidth};
        for (int r = AFrom; r < ATo;) {
            FTile.FRecords.clear();
            FTile.FRecIds.clear();
            FTile.FEntries.clear();
            for (; r < ATo && FTile.FRecords.size() < static_cast<std::size_t>(kTile); ++r) {
                AddTileRecord(r);
            }
            FSumTile(ASeed, FGroupFirst, FGroupEnd, FTable, FTile, sums);
        }
    }

    // The replicates' shares into AResult.
    void WriteTo(TKJBootResult& AResult) const {
        const auto B = static_cast<std::size_t>(AResult.FReplicates);
        const std::size_t first = static_cast<std::size_t>(FGroupFirst) * kGroup;
        const std::size_t width = std::min(FWidth, B - std::min(B, first));
        const auto C = static_cast<std::size_t>(FColumns);
        std::vector<double> base(FWidth);
        for (std::size_t cell = 0; cell < static_cast<std::size_t>(FCells); ++cell) {
            const double* cellAcc = FAcc.data() + cell * (C + 1) * FWidth;
            if (FInput.FWholeSampleBase) {
                base = FWholeCount;
            } else {
                base.assign(cellAcc + C * FWidth, cellAcc + (C + 1) * FWidth);
                for (std::size_t col = 0; col < static_cast<std::size_t>(FBaseColumns); ++col) {
                    for (std::size_t b = 0; b < FWidth; ++b) {
                        base[b] += cellAcc[col * FWidth + b];
                    }
                }
            }
            for (std::size_t col = 0; col < C; ++col) {
                const double* acc = cellAcc + col * FWidth;
                double* out = AResult.FShares.data() + (cell * C + col) * B + first;
                for (std::size_t b = 0; b < width; ++b) {
                    out[b] = base[b] > 0 ? acc[b] / base[b] : std::numeric_limits<double>::quiet_NaN();
                }
            }
        }
    }

private:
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
        rec.FRec = ARec;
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
        FTile.FRecIds.push_back(ARec);
    }

    const TKJBootInput& FInput;
    int FColumns;
    int FBaseColumns; // the first source's columns, whose sums with the rest make the base
    int FCells;
    int FGroupFirst;
    int FGroupEnd;
    std::size_t FWidth;
    std::vector<double> FAcc;        // [(cell * (columns + 1) + column) * width + replicate]
    std::vector<double> FWholeCount; // the whole-sample base: every record's count
    std::vector<double> FRow;
    const TPoissonTable& FTable;
    TSumTile FSumTile;
    TTile FTile;
};

} // namespace

void BootCounts(std::uint64_t ASeed, int ARec, int AGroup, std::uint8_t* ACounts) {
    TCountScratch scratch(1);
    std::array<r123::Philox4x64::ctr_type, kGroup / 32> words{};
    const std::uint8_t* counts =
        TileCounts<TFirstStagePortable>(BootKey(ASeed), &ARec, 1, AGroup, PoissonTable(), words.data(), scratch);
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
    const int threads = std::clamp(sim::SimThreadCount(AOptions.FThreads), 1, std::max(groups, 1));
    // The replicates go in blocks, at least one per thread and at most kBlockGroups generator groups each,
    // so that a thread's sums stay small however many replicates are asked for.
    const int perBlock = std::clamp((groups + threads - 1) / threads, 1, kBlockGroups);
    const int blocks = (groups + perBlock - 1) / perBlock;
    const int recs = std::max(AInput.FRecCount, 0);
    const int chunks = (recs + kChunk - 1) / kChunk;
    if (AProgress != nullptr) {
        AProgress->SetTotal(static_cast<std::int64_t>(chunks) * blocks);
    }
    PoissonTable(); // built before the threads start
    // The threads split the replicates, never the records: every replicate sums the records in their
    // order, whatever the number of threads.
    std::vector<std::uint8_t> done(static_cast<std::size_t>(blocks), 0);
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (int k = 0; k < blocks; ++k) {
        TReplicateRange range(AInput, result.FColumns, k * perBlock, std::min(groups, (k + 1) * perBlock));
        bool cancelled = false;
        for (int c = 0; c < chunks && !cancelled; ++c) {
            cancelled = Cancelled(AProgress);
            if (!cancelled) {
                range.AddRecords(AOptions.FSeed, c * kChunk, std::min(recs, (c + 1) * kChunk));
                if (AProgress != nullptr) {
                    AProgress->Advance(1);
                }
            }
        }
        if (!cancelled) {
            range.WriteTo(result);
            done[static_cast<std::size_t>(k)] = 1;
        }
    }
    result.FComplete = std::all_of(done.begin(), done.end(), [](std::uint8_t d) { return d != 0; });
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
    const auto at = [&](double p) {
        const double h = p * static_cast<double>(values.size() - 1);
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
