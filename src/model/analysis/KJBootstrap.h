#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "model/engine/KJProgress.h"

// Confidence ranges of shares by the bootstrap over respondents. A replicate re-weights every record
// passing the filter by a random count times its weight and sums the records' share rows of an existing
// result again (never simulating again); the spread of a figure over the replicates gives its
// percentile range. Several share-row sources side by side (a shown and a compared scenario) read the
// same counts, so a difference between them has its own range (paired replicates).
namespace kj {

// Per record a row of shares: the part of the record's weight each column (an offer of a scenario) takes.
class TKJShareRowSource {
public:
    virtual ~TKJShareRowSource() = default;
    virtual int Columns() const = 0;
    // Fills ARow[0 .. Columns()) with record ARec's shares of a weight of 1; false (ARow untouched) when
    // the record has none.
    virtual bool Row(int ARec, double* ARow) const = 0;
};

struct TKJBootOptions {
    int FReplicates = 1000;
    double FLevel = 0.95;    // of the percentile ranges, within (0, 1)
    std::uint64_t FSeed = 0; // the generator's key: the same seed gives the same replicates
    int FThreads = 1;        // 0: every core; the result does not depend on it
};

// The records the replicates resample and what is summed per record.
struct TKJBootInput {
    int FRecCount = 0;
    const std::uint8_t* FFilter = nullptr; // per record 0/1, nullptr: every record passes
    const double* FWeight = nullptr;       // per record, nullptr: every record weighs 1
    // The columns, source after source (a record without a row in one source adds nothing to its columns).
    std::vector<const TKJShareRowSource*> FSources;
    // Optional segments: per record its segment (0 .. FSegments-1, or -1 for none); each segment is
    // summed apart besides the total.
    const std::int32_t* FSegment = nullptr;
    int FSegments = 0;
    // The shares divide by the replicate's count of every record, passing the filter or not, unweighted
    // (the share base of the whole sample), instead of its weight of the records passing the filter. The
    // segments then divide by it too, as a simulation filtered to a segment does.
    bool FWholeSampleBase = false;
};

// The replicates' shares. Cell 0 is every record, cell 1 + s segment s.
struct TKJBootResult {
    int FReplicates = 0;
    int FColumns = 0;
    int FCells = 0;
    bool FComplete = false; // false when cancelled (the shares are then incomplete)
    // [(cell * FColumns + column) * FReplicates + replicate]; NaN where a replicate's base is 0.
    std::vector<double> FShares;

    std::span<const double> Replicates(int ACell, int AColumn) const {
        const auto at =
            (static_cast<std::size_t>(ACell) * static_cast<std::size_t>(FColumns) + static_cast<std::size_t>(AColumn)) *
            static_cast<std::size_t>(FReplicates);
        return {FShares.data() + at, static_cast<std::size_t>(FReplicates)};
    }
    // Per replicate the sum of ATerms' columns times their factors (a brand's share, a change between
    // scenarios: +1 for the shown scenario's offers, -1 for the compared one's).
    std::vector<double> Combine(int ACell, std::span<const std::pair<int, double>> ATerms) const;
};

// The replicates of AInput. Each count is Poisson(1), drawn from the counter-based generator keyed by
// (seed, replicate, record); the records are summed in chunks of a fixed size added in their order, so the
// result is the same bits for any number of threads and any instruction set.
// Looks at AProgress between chunks of records; a cancelled run returns FComplete false.
TKJBootResult Bootstrap(const TKJBootInput& AInput, const TKJBootOptions& AOptions, TKJProgress* AProgress = nullptr);

struct TKJRange {
    double FLow = std::numeric_limits<double>::quiet_NaN();
    double FHigh = std::numeric_limits<double>::quiet_NaN();
    bool Valid() const { return std::isfinite(FLow) && std::isfinite(FHigh); }
    // The range lies wholly on one side of 0.
    bool ExcludesZero() const { return Valid() && (FLow > 0 || FHigh < 0); }
};

// The percentile range at ALevel of the finite values of AReplicates (interpolated between order
// statistics); invalid when there are fewer than two.
TKJRange PercentileRange(std::span<const double> AReplicates, double ALevel);

// Kish's effective sample size of the records passing AFilter with weights AWeight (nullptr: all pass,
// each weighs 1): (sum of w)^2 / sum of w^2; 0 when nothing passes.
double KishN(int ARecCount, const std::uint8_t* AFilter, const double* AWeight);

// Records of a part of the sums: the progress counts them, and Cancel is looked at before each.
constexpr int kBootChunk = 16384;

// Replicates whose counts are drawn together.
constexpr int kBootGroup = 128;

// Poisson(1) counts of a replicate group: the counts of replicates kBootGroup * AGroup up to
// kBootGroup * (AGroup + 1) for record ARec under ASeed, kBootGroup of them (exposed for the tests).
void BootCounts(std::uint64_t ASeed, int ARec, int AGroup, std::uint8_t* ACounts);

} // namespace kj
