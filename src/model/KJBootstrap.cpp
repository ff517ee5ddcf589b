#include "model/KJBootstrap.h"

#include <Random123/philox.h>
#include <algorithm>
#include <array>
#include <omp.h>

#include "model/KJSimPass.h"

// Why Poisson(1) counts rather than a multinomial draw of n records: Poisson counts are independent per
// (replicate, record), so a record's count is a pure function of (seed, replicate, record) and any split
// of the records over chunks and threads gives the same replicates; a multinomial draw ties every
// record's count to the others' (their sum is n) and must be drawn in one sequence. The Poisson bootstrap
// lets a replicate's total weight vary a little, which the shares absorb as ratios (a replicate's share
// is its weighted sum over its own weighted base); its ranges agree with the multinomial bootstrap's as
// the sample grows.
namespace kj {

namespace {

constexpr int kGroup = 16;       // replicates per generator call: 4 words of 64 bits, 16 bits a count
constexpr int kChunk = 16384;    // records between looks at the progress
constexpr int kBlockGroups = 64; // generator groups (of kGroup replicates) a thread sums at once at most
// Keeps the bootstrap's stream apart from other users of the same seed.
constexpr std::uint64_t kStream = 0x626f6f7473747261ULL;

// Thresholds of a 16-bit uniform u: the count is the number of k with u >= FAtLeast[k], so that it is k
// with probability P(X = k) of Poisson(1), within 2^-16 (counts above 8, of probability 1e-6, are cut).
struct TPoissonTable {
    std::array<std::uint32_t, 8> FAtLeast{};
    TPoissonTable() {
        double term = std::exp(-1.0);
        double cdf = 0;
        for (std::size_t k = 0; k < FAtLeast.size(); ++k) {
            cdf += term;
            term /= static_cast<double>(k + 1);
            FAtLeast[k] = static_cast<std::uint32_t>(std::lround(cdf * 65536.0));
        }
    }
};

// The count of every 16-bit uniform, read from one table instead of comparing with every threshold.
struct TPoissonCounts {
    std::array<double, 65536> FCount{};
    TPoissonCounts() {
        const TPoissonTable table;
        for (std::uint32_t u = 0; u < FCount.size(); ++u) {
            std::uint32_t c = 0;
            for (const std::uint32_t t : table.FAtLeast) {
                c += u >= t ? 1U : 0U;
            }
            FCount[u] = c;
        }
    }
};

const TPoissonCounts& PoissonCounts() {
    static const TPoissonCounts counts;
    return counts;
}

// The counts of record ARec for the 16 replicates of group AGroup, from one call of the generator.
inline void GroupCounts(std::uint64_t ASeed, int ARec, int AGroup, const TPoissonCounts& ATable, double* ACounts) {
    const r123::Philox4x64 rng;
    const r123::Philox4x64::ctr_type ctr{{static_cast<std::uint64_t>(static_cast<std::uint32_t>(ARec)),
                                          static_cast<std::uint64_t>(static_cast<std::uint32_t>(AGroup)), 0, 0}};
    const r123::Philox4x64::key_type key{{ASeed, kStream}};
    const r123::Philox4x64::ctr_type bits = rng(ctr, key);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint64_t word = bits.v[i];
        for (std::size_t q = 0; q < 4; ++q) {
            ACounts[i * 4 + q] = ATable.FCount[(word >> (16 * q)) & 0xFFFFU];
        }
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

// One thread's replicates (16 * AGroupFirst up to 16 * AGroupEnd) over every record: per cell and per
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
          FTable(PoissonCounts()), FAddCounts(AddCountsFor()) {}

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
    const TPoissonCounts& FTable;
    TAddCounts FAddCounts;
    std::vector<std::pair<std::size_t, double>> FNonZero; // (column, share times weight)
};

} // namespace

void BootCounts(std::uint64_t ASeed, int ARec, int AGroup, std::uint8_t* ACounts) {
    std::array<double, kGroup> counts{};
    GroupCounts(ASeed, ARec, AGroup, PoissonCounts(), counts.data());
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
    PoissonCounts(); // built before the threads start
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
