#include "model/analysis/KJBootstrap.h"

#include <Random123/philox.h>
#include <algorithm>
#include <array>
#include <bit>
#include <omp.h>

#include "model/engine/KJSimPass.h"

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
    std::array<double, 256> FFirst{};                 // the first stage's count of every u (below FResidualFrom)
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
        for (std::uint32_t u = 0; u < FFirst.size(); ++u) {
            for (const std::uint8_t t : FAtLeast) {
                FFirst[u] += u >= t ? 1 : 0;
            }
        }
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

// The bytes of AWord of at least AFrom (128 or more): their top bits, set.
constexpr std::uint64_t DrawsAgain(std::uint64_t AWord, std::uint32_t AFrom) {
    constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kTop = 0x8080808080808080ULL;
    // A byte's low 7 bits plus 256 - AFrom carry into its top bit (never into the next byte) when they are at
    // least AFrom - 128.
    return ((AWord & kLow) + 0x0101010101010101ULL * (256 - AFrom)) & AWord & kTop;
}

// The second stage of the group's counts marked in AAgain (the top bit of byte q of AAgain[j]: replicate
// 8 j + q), in the order of their replicates, from the record and group's own residual
// stream: 16 uniforms of 16 bits a call.
[[gnu::noinline]] void ResolveResidual(const r123::Philox4x64::key_type& AKey, std::uint64_t ARec, std::uint64_t AGroup,
                                       const TPoissonTable& ATable, const std::array<std::uint64_t, kGroup / 8>& AAgain,
                                       double* ACounts) {
    const r123::Philox4x64 rng;
    std::uint64_t call = 0;
    r123::Philox4x64::ctr_type bits{};
    unsigned used = 16;
    for (std::size_t j = 0; j < AAgain.size(); ++j) {
        for (std::uint64_t m = AAgain[j]; m != 0; m &= m - 1) {
            if (used == 16) {
                bits = rng(r123::Philox4x64::ctr_type{{ARec, AGroup, 1, call++}}, AKey);
                used = 0;
            }
            const auto v = static_cast<std::uint32_t>((bits.v[used / 4] >> (16 * (used % 4))) & 0xFFFFU);
            ++used;
            std::uint32_t c = 0;
            for (const std::uint32_t t : ATable.FResidual) {
                c += v >= t ? 1U : 0U;
            }
            ACounts[j * 8 + static_cast<std::size_t>(std::countr_zero(m)) / 8] = c;
        }
    }
}

// The counts of record ARec for the kGroup replicates of group AGroup: 4 calls of the generator, and
// in 3 groups of 4 one more for the few draws of the second stage.
inline void GroupCounts(std::uint64_t ASeed, int ARec, int AGroup, const TPoissonTable& ATable, double* ACounts) {
    const r123::Philox4x64 rng;
    const auto rec = static_cast<std::uint64_t>(static_cast<std::uint32_t>(ARec));
    const auto group = static_cast<std::uint64_t>(static_cast<std::uint32_t>(AGroup));
    const r123::Philox4x64::key_type key{{ASeed, kStream}};
    std::array<std::uint64_t, kGroup / 8> marks{};
    std::uint64_t again = 0;
    for (std::uint64_t call = 0; call < kGroup / 32; ++call) {
        const r123::Philox4x64::ctr_type bits = rng(r123::Philox4x64::ctr_type{{rec, group, 0, call}}, key);
#pragma GCC unroll 4
        for (std::size_t i = 0; i < 4; ++i) {
            const std::uint64_t word = bits.v[i];
            double* counts = ACounts + call * 32 + i * 8;
#pragma GCC unroll 8
            for (std::size_t q = 0; q < 8; ++q) {
                counts[q] = ATable.FFirst[(word >> (8 * q)) & 0xFFU];
            }
            marks[call * 4 + i] = DrawsAgain(word, ATable.FResidualFrom);
            again |= marks[call * 4 + i];
        }
    }
    if (again != 0) {
        ResolveResidual(key, rec, group, ATable, marks, ACounts);
    }
}

// AAcc[b] += ACounts[b] * AValue over AWidth replicates: the inner loop of the replicates, vectorised
// on the widest instruction set there is (no fused multiply-add, so every set gives the same bits).
__attribute__((target("avx2"))) void AddCountsAvx2(double* AAcc, const double* ACounts, double AValue,
                                                   std::size_t AWidth) {
#pragma omp simd
    for (std::size_t b = 0; b < AWidth; ++b) {
        AAcc[b] += ACounts[b] * AValue;
    }
}

void AddCountsPortable(double* AAcc, const double* ACounts, double AValue, std::size_t AWidth) {
#pragma omp simd
    for (std::size_t b = 0; b < AWidth; ++b) {
        AAcc[b] += ACounts[b] * AValue;
    }
}

using TAddCounts = void (*)(double*, const double*, double, std::size_t);

TAddCounts AddCountsFor() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &AddCountsAvx2 : &AddCountsPortable;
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
          FCount(FWidth, 0.0), FWholeCount(FWidth, 0.0), FRow(static_cast<std::size_t>(AColumns), 0.0),
          FTable(PoissonTable()), FAddCounts(AddCountsFor()) {}

    // Adds the records [AFrom, ATo).
    void AddRecords(std::uint64_t ASeed, int AFrom, int ATo) {
        for (int r = AFrom; r < ATo; ++r) {
            const bool passes = FInput.FFilter == nullptr || FInput.FFilter[r] != 0;
            const double w = FInput.FWeight != nullptr ? FInput.FWeight[r] : 1.0;
            const bool adds = passes && w != 0 && std::isfinite(w);
            if (!adds && !FInput.FWholeSampleBase) {
                continue;
            }
            for (int g = FGroupFirst; g < FGroupEnd; ++g) {
                GroupCounts(ASeed, r, g, FTable, FCount.data() + static_cast<std::size_t>(g - FGroupFirst) * kGroup);
            }
            if (FInput.FWholeSampleBase) {
                FAddCounts(FWholeCount.data(), FCount.data(), 1.0, FWidth);
            }
            if (!adds) {
                continue;
            }
            // The record's row, sparse: under first choice one offer or a few tied.
            FNonZero.clear();
            double rest = w;
            int at = 0;
            for (const TKJShareRowSource* source : FInput.FSources) {
                const int n = source->Columns();
                double* row = FRow.data() + at;
                if (source->Row(r, row)) {
                    for (int c = 0; c < n; ++c) {
                        if (row[c] != 0) {
                            FNonZero.emplace_back(static_cast<std::size_t>(at + c), row[c] * w);
                            rest -= at == 0 ? row[c] * w : 0.0;
                        }
                    }
                }
                at += n;
            }
            if (rest != 0) {
                FNonZero.emplace_back(static_cast<std::size_t>(FColumns), rest);
            }
            AddToCell(0);
            const std::int32_t seg = FInput.FSegment != nullptr ? FInput.FSegment[r] : -1;
            if (seg >= 0 && seg < FInput.FSegments) {
                AddToCell(1 + seg);
            }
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
    void AddToCell(int ACell) {
        double* cellAcc =
            FAcc.data() + static_cast<std::size_t>(ACell) * static_cast<std::size_t>(FColumns + 1) * FWidth;
        for (const auto& [col, v] : FNonZero) {
            FAddCounts(cellAcc + col * FWidth, FCount.data(), v, FWidth);
        }
    }

    const TKJBootInput& FInput;
    int FColumns;
    int FBaseColumns; // the first source's columns, whose sums with the rest make the base
    int FCells;
    int FGroupFirst;
    int FGroupEnd;
    std::size_t FWidth;
    std::vector<double> FAcc;        // [(cell * (columns + 1) + column) * width + replicate]
    std::vector<double> FCount;      // the current record's count per replicate
    std::vector<double> FWholeCount; // the whole-sample base: every record's count
    std::vector<double> FRow;
    const TPoissonTable& FTable;
    TAddCounts FAddCounts;
    std::vector<std::pair<std::size_t, double>> FNonZero; // (column, share times weight)
};

} // namespace

void BootCounts(std::uint64_t ASeed, int ARec, int AGroup, std::uint8_t* ACounts) {
    std::array<double, kGroup> counts{};
    GroupCounts(ASeed, ARec, AGroup, PoissonTable(), counts.data());
    for (std::size_t i = 0; i < counts.size(); ++i) {
        ACounts[i] = static_cast<std::uint8_t>(counts[i]);
    }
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
