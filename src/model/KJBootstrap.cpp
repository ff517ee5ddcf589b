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

constexpr int kGroup = 16;    // replicates per generator call: 4 words of 64 bits, 16 bits a count
constexpr int kChunk = 16384; // records between looks at the progress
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

const TPoissonTable& PoissonTable() {
    static const TPoissonTable table;
    return table;
}

inline std::uint8_t Poisson16(std::uint32_t u, const std::array<std::uint32_t, 8>& T) {
    std::uint32_t c = 0;
    for (const std::uint32_t t : T) {
        c += u >= t ? 1U : 0U;
    }
    return static_cast<std::uint8_t>(c);
}

// One thread's replicates [FFirst, FFirst + FWidth) over every record: per cell the replicates' weighted
// bases and per cell and column their weighted sums, replicates side by side.
class TReplicateRange {
public:
    TReplicateRange(const TKJBootInput& AInput, int AColumns, int AGroupFirst, int AGroupEnd)
        : FInput(AInput), FColumns(AColumns), FCells(1 + std::max(AInput.FSegments, 0)), FGroupFirst(AGroupFirst),
          FGroupEnd(AGroupEnd), FWidth(static_cast<std::size_t>(AGroupEnd - AGroupFirst) * kGroup),
          FAcc(static_cast<std::size_t>(FCells) * static_cast<std::size_t>(AColumns) * FWidth, 0.0),
          FBase(static_cast<std::size_t>(FCells) * FWidth, 0.0), FCounts(FWidth, 0.0),
          FRow(static_cast<std::size_t>(AColumns), 0.0) {}

    // Adds the records [AFrom, ATo).
    void AddRecords(std::uint64_t ASeed, int AFrom, int ATo) {
        std::array<std::uint8_t, kGroup> counts{};
        for (int r = AFrom; r < ATo; ++r) {
            const bool passes = FInput.FFilter == nullptr || FInput.FFilter[r] != 0;
            const double w = FInput.FWeight != nullptr ? FInput.FWeight[r] : 1.0;
            const bool adds = passes && w != 0 && std::isfinite(w);
            if (!adds && !FInput.FWholeSampleBase) {
                continue;
            }
            DrawCounts(ASeed, r, counts);
            if (FInput.FWholeSampleBase) {
                AddToBase(0, 1.0);
            }
            if (!adds) {
                continue;
            }
            // The record's row, sparse: under first choice one offer or a few tied.
            FNonZero.clear();
            int at = 0;
            for (const TKJShareRowSource* source : FInput.FSources) {
                const int n = source->Columns();
                double* row = FRow.data() + at;
                if (source->Row(r, row)) {
                    for (int c = 0; c < n; ++c) {
                        if (row[c] != 0) {
                            FNonZero.emplace_back(static_cast<std::size_t>(at + c), row[c] * w);
                        }
                    }
                }
                at += n;
            }
            AddToCell(0, w);
            const std::int32_t seg = FInput.FSegment != nullptr ? FInput.FSegment[r] : -1;
            if (seg >= 0 && seg < FInput.FSegments) {
                AddToCell(1 + seg, w);
            }
        }
    }

    // The replicates' shares into AResult.
    void WriteTo(TKJBootResult& AResult) const {
        const auto B = static_cast<std::size_t>(AResult.FReplicates);
        const std::size_t first = static_cast<std::size_t>(FGroupFirst) * kGroup;
        const std::size_t width = std::min(FWidth, B - std::min(B, first));
        const auto C = static_cast<std::size_t>(FColumns);
        for (std::size_t cell = 0; cell < static_cast<std::size_t>(FCells); ++cell) {
            for (std::size_t col = 0; col < C; ++col) {
                const double* acc = FAcc.data() + (cell * C + col) * FWidth;
                double* out = AResult.FShares.data() + (cell * C + col) * B + first;
                const std::size_t baseCell = FInput.FWholeSampleBase ? 0 : cell;
                for (std::size_t b = 0; b < width; ++b) {
                    const double base = FBase[baseCell * FWidth + b];
                    out[b] = base > 0 ? acc[b] / base : std::numeric_limits<double>::quiet_NaN();
                }
            }
        }
    }

private:
    // Record ARec's counts of this range's replicates into FCounts.
    void DrawCounts(std::uint64_t ASeed, int ARec, std::array<std::uint8_t, kGroup>& ACounts) {
        for (int g = FGroupFirst; g < FGroupEnd; ++g) {
            BootCounts(ASeed, ARec, g, ACounts.data());
            double* to = FCounts.data() + static_cast<std::size_t>(g - FGroupFirst) * kGroup;
            for (int i = 0; i < kGroup; ++i) {
                to[i] = ACounts[static_cast<std::size_t>(i)];
            }
        }
    }

    void AddToBase(std::size_t ACell, double w) {
        const double* cnt = FCounts.data();
        double* base = FBase.data() + ACell * FWidth;
        for (std::size_t b = 0; b < FWidth; ++b) {
            base[b] += cnt[b] * w;
        }
    }

    void AddToCell(int ACell, double w) {
        const auto cell = static_cast<std::size_t>(ACell);
        const double* cnt = FCounts.data();
        if (!FInput.FWholeSampleBase) {
            AddToBase(cell, w);
        }
        for (const auto& [col, v] : FNonZero) {
            double* acc = FAcc.data() + (cell * static_cast<std::size_t>(FColumns) + col) * FWidth;
            for (std::size_t b = 0; b < FWidth; ++b) {
                acc[b] += cnt[b] * v;
            }
        }
    }

    const TKJBootInput& FInput;
    int FColumns;
    int FCells;
    int FGroupFirst;
    int FGroupEnd;
    std::size_t FWidth;
    std::vector<double> FAcc;    // [(cell * columns + column) * width + replicate]
    std::vector<double> FBase;   // [cell * width + replicate]
    std::vector<double> FCounts; // the current record's count per replicate
    std::vector<double> FRow;
    std::vector<std::pair<std::size_t, double>> FNonZero; // (column, share times weight)
};

} // namespace

void BootCounts(std::uint64_t ASeed, int ARec, int AGroup, std::uint8_t* ACounts) {
    const r123::Philox4x64 rng;
    const r123::Philox4x64::ctr_type ctr{{static_cast<std::uint64_t>(static_cast<std::uint32_t>(ARec)),
                                          static_cast<std::uint64_t>(static_cast<std::uint32_t>(AGroup)), 0, 0}};
    const r123::Philox4x64::key_type key{{ASeed, kStream}};
    const r123::Philox4x64::ctr_type bits = rng(ctr, key);
    const auto& T = PoissonTable().FAtLeast;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint64_t word = bits.v[i];
        for (std::size_t q = 0; q < 4; ++q) {
            ACounts[i * 4 + q] = Poisson16(static_cast<std::uint32_t>((word >> (16 * q)) & 0xFFFFU), T);
        }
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
    const int recs = std::max(AInput.FRecCount, 0);
    const int chunks = (recs + kChunk - 1) / kChunk;
    if (AProgress != nullptr) {
        AProgress->SetTotal(static_cast<std::int64_t>(chunks) * threads);
    }
    PoissonTable(); // built before the threads start
    // The threads split the replicates, never the records: every replicate sums the records in their
    // order, whatever the number of threads.
    std::vector<std::uint8_t> done(static_cast<std::size_t>(threads), 0);
#pragma omp parallel for schedule(static, 1) num_threads(threads)
    for (int t = 0; t < threads; ++t) {
        TReplicateRange range(AInput, result.FColumns, groups * t / threads, groups * (t + 1) / threads);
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
            done[static_cast<std::size_t>(t)] = 1;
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
