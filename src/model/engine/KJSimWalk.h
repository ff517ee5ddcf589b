#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>
#if defined(_OPENMP)
#include <omp.h>
#endif

#include "model/engine/KJProgress.h"
#include "model/engine/KJSimInput.h"
#include "model/engine/KJSimPass.h"
#include "model/engine/KJSimResult.h"

// The walk of the fast engine over the records, shared by every share rule. Per simulation each active
// offer's utility sources are resolved once (TKJUtilPlan); the records are then summed and decided a
// block at a time (TKJChoicePass). With one thread the blocks follow one another and every sum is
// formed in the order of the per-record rule. With more, the records are split into chunks of whole
// blocks that run on every thread, each chunk into sums of its own, and those are added in chunk order.
namespace kj::sim {

// Copies AN flag bytes; a few fixed-size copies for short rows instead of a library call per record.
inline void CopyFlags(std::uint8_t* ADst, const std::uint8_t* ASrc, int AN) {
    if (AN >= 8 && AN <= 16) {
        std::memcpy(ADst, ASrc, 8);
        std::memcpy(ADst + AN - 8, ASrc + AN - 8, 8);
    } else if (AN > 16 && AN <= 32) {
        std::memcpy(ADst, ASrc, 16);
        std::memcpy(ADst + AN - 16, ASrc + AN - 16, 16);
    } else {
        std::memcpy(ADst, ASrc, static_cast<std::size_t>(AN));
    }
}

// Where a walk stores each record's choices: FUtilMaxArr and the flag rows of the result.
struct TKJChoiceTargets {
    std::vector<TKJUtilMax>& FUtilMax;
    std::uint8_t* FFlagRows;
    int FStride;
    const std::vector<int>& FActiveIdx;
};

// The chunks of the records: at most kMaxChunks runs of whole blocks, their bounds a function of the
// record count alone (never of the number of threads). Several threads take a chunk at a time; every
// walk looks at its progress between chunks.
struct TChunks {
    static constexpr std::int64_t kMaxChunks = 128;
    explicit TChunks(std::int64_t ARecords) : FRecords(ARecords) {
        const std::int64_t blocks = (ARecords + kBlock - 1) / kBlock;
        FSize = std::max<std::int64_t>(1, (blocks + kMaxChunks - 1) / kMaxChunks) * kBlock;
        FCount = static_cast<int>((ARecords + FSize - 1) / FSize);
    }
    std::int64_t From(int AC) const { return AC * FSize; }
    std::int64_t To(int AC) const { return std::min(FRecords, From(AC) + FSize); }

    std::int64_t FRecords;
    std::int64_t FSize = kBlock;
    int FCount = 0;
};

// The progress of a walk over records AFrom .. ATo - 1 that reports itself: at every bound of the chunks
// of TChunks(ATo) it counts the records before it and looks whether the work is cancelled (never within a
// record or a block). AProgress nullptr: nothing to report, never cancelled.
class TKJWalkProgress {
public:
    TKJWalkProgress(TKJProgress* AProgress, std::int64_t AFrom, std::int64_t ATo)
        : FProgress(AProgress), FChunk(TChunks(ATo).FSize), FReported(AFrom), FTo(ATo) {}
    // Before record ARec: false once the walk is to stop.
    bool Continue(std::int64_t ARec) {
        if (FProgress == nullptr || ARec - FReported < FChunk) {
            return true;
        }
        FProgress->Advance(ARec - FReported);
        FReported = ARec;
        return !FProgress->Cancelled();
    }
    // After the last record: counts the rest.
    void Finish() {
        if (FProgress != nullptr) {
            FProgress->Advance(FTo - FReported);
            FReported = FTo;
        }
    }

private:
    TKJProgress* FProgress;
    std::int64_t FChunk, FReported, FTo;
};

// Walks the records AFrom .. ATo - 1 (AFrom a multiple of the block size) a block at a time: APass sums
// and decides the block, AVisit(first, recs, weights, n) receives the block's passing records (indices
// within the block, in order) and their weights, then their choices are stored. With every offer
// active, the records that do not pass get the empty entries too (the arrays need no zero-filling).
// AProgress (nullptr: the caller reports) is advanced between the chunks of TChunks(ATo) and looked at
// there (TKJWalkProgress): once it is cancelled the walk stops before the next chunk.
template <typename Visit>
void WalkBlocks(const TKJSampleView& ASample, TKJChoicePass& APass, const TKJChoiceTargets& ARows, std::int64_t AFrom,
                std::int64_t ATo, TKJProgress* AProgress, Visit&& AVisit) {
    const std::vector<int>& activeIdx = ARows.FActiveIdx;
    const int k = APass.Offers();
    bool identity = k == ARows.FStride;
    for (int j = 0; j < k && identity; ++j) {
        identity = activeIdx[static_cast<std::size_t>(j)] == j;
    }
    // The sample's filter and weights (none: every record passes, every record weighs 1).
    const std::uint8_t* filter = ASample.Filter();
    const bool allPass = filter == nullptr;
    const double* weight = ASample.Weights();
    const bool unit = weight == nullptr;
    const auto stride = static_cast<std::size_t>(ARows.FStride);
    int recs[kBlock];
    double weights[kBlock];
    TKJWalkProgress progress(AProgress, AFrom, ATo);
    for (std::int64_t first = AFrom; first < ATo; first += kBlock) {
        if (!progress.Continue(first)) {
            return;
        }
        const int count = static_cast<int>(std::min<std::int64_t>(kBlock, ATo - first));
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const int r = static_cast<int>(first + i);
            if (allPass || filter[r] != 0) {
                recs[n] = i;
                weights[n] = unit ? 1.0 : weight[r];
                ++n;
            }
        }
        if (identity && n < count) {
            for (int i = 0; i < count; ++i) {
                const auto r = static_cast<std::size_t>(first + i);
                ARows.FUtilMax[r] = TKJUtilMax{};
                std::memset(ARows.FFlagRows + r * stride, 0, stride);
            }
        }
        if (n == 0) {
            continue;
        }
        APass.Run(first, count);
        // The visitor first: the flexibility sweep completes the pass's flags as it goes.
        AVisit(first, static_cast<const int*>(recs), static_cast<const double*>(weights), n);
        for (int q = 0; q < n; ++q) {
            const int i = recs[q];
            const auto r = static_cast<std::size_t>(first + i);
            TKJUtilMax& mx = ARows.FUtilMax[r];
            mx.FMax1 = APass.Max1(i);
            mx.FMax2 = APass.Max2(i);
            mx.FMax1Cnt = APass.Max1Cnt(i);
            mx.FMax2Cnt = APass.Max2Cnt(i);
            std::uint8_t* row = ARows.FFlagRows + r * stride;
            const std::uint8_t* flags = APass.Flags(i);
            if (identity) {
                CopyFlags(row, flags, k);
            } else {
                for (int j = 0; j < k; ++j) {
                    row[activeIdx[static_cast<std::size_t>(j)]] = flags[j];
                }
            }
        }
    }
    progress.Finish();
}

// The threads a simulation of ARecords records runs on: one, or several when there are several chunks.
inline int WalkThreads(int AThreads, std::int64_t ARecords) {
    const int wanted = SimThreadCount(AThreads);
    return wanted <= 1 ? 1 : std::min(wanted, TChunks(ARecords).FCount);
}

// Walks every record with passes over APlan (tolerance AEpsilon, split attribute ASplit), reporting to
// AProgress (the simulation's TKJSimInput::FProgress; nullptr: none) and stopping between chunks once it
// is cancelled. AWalk(pass, from, to, progress, part) walks records from .. to - 1 into a part of the
// sums, with WalkBlocks(..., progress, ...). With one thread one pass walks all records into ATotal in the
// order of the per-record rule, and reports between chunks itself. With more, every chunk is walked into
// a part of its own (AMakePart()) on one of the threads, and the parts are then added to ATotal in chunk
// order (AAddPart(total, part)).
template <typename Part, typename MakePart, typename Walk, typename AddPart>
void WalkRecords(int AThreads, std::int64_t ARecords, const TKJUtilPlan& APlan, double AEpsilon, int ASplit,
                 TKJProgress* AProgress, Part& ATotal, MakePart&& AMakePart, Walk&& AWalk, AddPart&& AAddPart) {
    if (AThreads <= 1) {
        if (!Cancelled(AProgress)) {
            TKJChoicePass pass(APlan, AEpsilon, ASplit);
            AWalk(pass, 0, ARecords, AProgress, ATotal);
        }
        return;
    }
    const TChunks chunks(ARecords);
    std::vector<std::unique_ptr<TKJChoicePass>> passes;
    for (int t = 0; t < AThreads; ++t) {
        passes.push_back(std::make_unique<TKJChoicePass>(APlan, AEpsilon, ASplit));
    }
    std::vector<Part> parts;
    parts.reserve(static_cast<std::size_t>(chunks.FCount));
    for (int c = 0; c < chunks.FCount; ++c) {
        parts.push_back(AMakePart());
    }
#if defined(_OPENMP)
#pragma omp parallel for schedule(dynamic, 1) num_threads(AThreads)
#endif
    for (int c = 0; c < chunks.FCount; ++c) {
#if defined(_OPENMP)
        const auto t = static_cast<std::size_t>(omp_get_thread_num());
#else
        const std::size_t t = 0;
#endif
        // Cancelled: the chunks not yet begun are skipped (never a chunk's sum half done) and not counted.
        if (!Cancelled(AProgress)) {
            AWalk(*passes[t], chunks.From(c), chunks.To(c), nullptr, parts[static_cast<std::size_t>(c)]);
            if (AProgress != nullptr) {
                AProgress->Advance(chunks.To(c) - chunks.From(c));
            }
        }
    }
    for (const Part& part : parts) {
        AAddPart(ATotal, part);
    }
}

} // namespace kj::sim
