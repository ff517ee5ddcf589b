/*
 * Splits the sample by the values of a categorical variable and totals each segment's record
 * count, weight, shares and effective size. SegmentIndex gives each record its value index, and
 * SegmentShares adds each passing record's weighted share row into its segment.
 */
#include "model/KJSegments.h"

#include <algorithm>

#include "model/KJSimInput.h"
#include "model/KJVars.h"

namespace kj {

std::vector<std::int32_t> SegmentIndex(const TKJVarCAT& AVar, int ARecCount) {
    const auto n = static_cast<std::size_t>(std::max(ARecCount, 0));
    // The stored per-record value indices are copied directly when they cover every record and
    // match the data in length. Otherwise each record's index is looked up one by one.
    if (AVar.FDataValIdx.size() >= n && AVar.FDataValIdx.size() == AVar.FData.size()) {
        return {AVar.FDataValIdx.begin(), AVar.FDataValIdx.begin() + static_cast<std::ptrdiff_t>(n)};
    }
    std::vector<std::int32_t> index(n, -1);
    for (std::size_t r = 0; r < n; ++r) {
        index[r] = AVar.GetRecValIdx(static_cast<int>(r));
    }
    return index;
}

std::vector<TKJSegment> SegmentShares(const TKJSampleView& ASample, const TKJShareRowSource& ARows,
                                      const TKJVarCAT& AVar, TKJShareBase ABase) {
    const int values = std::max(AVar.FValCount, 0);
    const auto columns = static_cast<std::size_t>(ARows.Columns());
    std::vector<TKJSegment> segments(static_cast<std::size_t>(values));
    std::vector<double> squares(segments.size(), 0.0);
    for (std::size_t s = 0; s < segments.size(); ++s) {
        segments[s].FCode = s < AVar.FValValue.size() ? AVar.FValValue[s] : 0;
        segments[s].FLabel = AVar.GetValLabel(static_cast<int>(s));
        segments[s].FShares.assign(columns, 0.0);
    }
    const std::vector<std::int32_t> index = SegmentIndex(AVar, ASample.RecCount());
    std::vector<double> row(columns, 0.0);
    for (int r = 0; r < ASample.RecCount(); ++r) {
        const std::int32_t s = index[static_cast<std::size_t>(r)];
        // Records with no valid value index, such as -1, or failing the filter count in no
        // segment.
        if (s < 0 || s >= values || !ASample.Passes(r)) {
            continue;
        }
        TKJSegment& segment = segments[static_cast<std::size_t>(s)];
        const double w = ASample.Weight(r);
        segment.FN += 1;
        segment.FWeight += w;
        squares[static_cast<std::size_t>(s)] += w * w;
        // A record whose row is unavailable still counts in FN and FWeight but adds nothing to the
        // shares.
        if (ARows.Row(r, row.data())) {
            for (std::size_t c = 0; c < columns; ++c) {
                segment.FShares[c] += w * row[c];
            }
        }
    }
    for (std::size_t s = 0; s < segments.size(); ++s) {
        TKJSegment& segment = segments[s];
        // Under the filtered base a segment's shares are divided by its own weight; otherwise they
        // are divided by the whole record count. A zero base leaves shares at 0.
        const double base = ABase == TKJShareBase::Filtered ? segment.FWeight : static_cast<double>(ASample.RecCount());
        for (double& share : segment.FShares) {
            share = base != 0 ? share / base : 0;
        }
        // Kish effective size is (Σw)² / Σw²: weights 1, 1 and 2 give 16 / 6 ≈ 2.67. A segment
        // with no records gets 0.
        segment.FKishN = squares[s] > 0 ? segment.FWeight * segment.FWeight / squares[s] : 0;
    }
    return segments;
}

} // namespace kj
