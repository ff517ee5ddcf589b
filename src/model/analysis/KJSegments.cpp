/*
 * Splits the filtered records by their value of a categorical variable and, in one pass, sums each
 * record's weighted share row into its segment, then divides by the segment's base. TotalSegment
 * builds the matching all-records column from a simulation result's offer shares. SegmentsTable
 * lays the total and the segments side by side, with their counts, small-base marks and, when
 * given, the bootstrap ranges. SegmentIndex gives SegmentShares its record-to-segment map, so its
 * indices follow the same value order the segments are built in.
 */
#include "model/analysis/KJSegments.h"

#include <algorithm>

#include "model/analysis/KJScenarioRanges.h"
#include "model/data/KJConj.h"
#include "model/data/KJConjOffer.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJVars.h"
#include "model/engine/KJSimInput.h"
#include "yac/YACLangStr.h"

namespace kj {

// Returns the variable's stored per-record value indices as they are when they cover all ARecCount
// records and line up with its data. Otherwise it asks the variable record by record. A negative
// ARecCount gives an empty index.
std::vector<std::int32_t> SegmentIndex(const TKJVarCAT& AVar, int ARecCount) {
    const auto n = static_cast<std::size_t>(std::max(ARecCount, 0));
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
        // The code is 0 when the variable has fewer value codes than FValCount.
        segments[s].FCode = s < AVar.FValValue.size() ? AVar.FValValue[s] : 0;
        segments[s].FLabel = AVar.GetValLabel(static_cast<int>(s));
        segments[s].FShares.assign(columns, 0.0);
    }
    const std::vector<std::int32_t> index = SegmentIndex(AVar, ASample.RecCount());
    std::vector<double> row(columns, 0.0);
    for (int r = 0; r < ASample.RecCount(); ++r) {
        const std::int32_t s = index[static_cast<std::size_t>(r)];
        // A record with a missing value (-1), an index past FValCount, or failing the filter adds
        // nothing to any segment.
        if (s < 0 || s >= values || !ASample.Passes(r)) {
            continue;
        }
        TKJSegment& segment = segments[static_cast<std::size_t>(s)];
        const double w = ASample.Weight(r);
        segment.FN += 1;
        segment.FWeight += w;
        squares[static_cast<std::size_t>(s)] += w * w;
        // When Row yields no shares the record still counts in N and weight, but its shares stay
        // out of the sums, so under the Filtered base it lowers the segment's shares.
        if (ARows.Row(r, row.data())) {
            for (std::size_t c = 0; c < columns; ++c) {
                segment.FShares[c] += w * row[c];
            }
        }
    }
    for (std::size_t s = 0; s < segments.size(); ++s) {
        TKJSegment& segment = segments[s];
        // Filtered divides by the segment's own weight; any other base divides by the unweighted,
        // unfiltered record count of the whole sample. Example: a weighted sum of 12 in a segment
        // of weight 40 gives 0.30 under Filtered; in a 200-record sample it gives 0.06 otherwise.
        const double base = ABase == TKJShareBase::Filtered ? segment.FWeight : static_cast<double>(ASample.RecCount());
        for (double& share : segment.FShares) {
            share = base != 0 ? share / base : 0;
        }
        // Kish effective size (Σw)²/Σw²: weights 1, 1 and 2 give 16/6 ≈ 2.67. A segment with no
        // records gets 0.
        segment.FKishN = squares[s] > 0 ? segment.FWeight * segment.FWeight / squares[s] : 0;
    }
    return segments;
}

TKJSegment TotalSegment(const TKJSampleView& ASample, const TKJConjScenario& AScenario, const TKJSimResult& AResult) {
    TKJSegment total;
    total.FLabel = "[PL]Ogółem[EN]Total";
    total.FN = ASample.FilteredCount();
    total.FWeight = ASample.FilteredWeight();
    // Counts come from the whole filtered sample, and the shares are taken one per scenario offer,
    // in order, as the result reports them.
    total.FKishN = KishN(ASample.RecCount(), ASample.Filter(), ASample.Weights());
    for (int i = 0; i < AScenario.Count(); ++i) {
        total.FShares.push_back(AResult.Offer(i).FPref);
    }
    return total;
}

namespace {

// The offer as the scenario grid numbers it, with its brand: "2 Hortensja" (the grid beside the table
// shows its other levels).
std::string OfferLabel(const TKJConjScenario& AScenario, int AOffer) {
    const TKJConjOffer& offer = *AScenario.Offer(AOffer);
    const TKJConjAttr* brand = AScenario.Conj().At(0);
    std::string label = std::to_string(AOffer + 1);
    if (brand != nullptr && !offer.FAttrLvl.empty()) {
        label += " " + yac::LangStr(brand->GetLvlLabelEx(offer.GetAttrLvlInt(0).FL1));
    }
    return label;
}

// "low–high" of a range in percent, or "-".
TKJCell RangeCell(const TKJRange* ARange) {
    if (ARange == nullptr || !ARange->Valid()) {
        return TKJCell::Label("-");
    }
    return TKJCell::Label(TKJCell::Number(TKJCellKind::Share, ARange->FLow, 2).Text() + "–" +
                          TKJCell::Number(TKJCellKind::Share, ARange->FHigh, 2).Text());
}

} // namespace

TKJResultTable SegmentsTable(const TKJConjScenario& AScenario, const TKJVarCAT& AVar, const TKJSegment& ATotal,
                             const std::vector<TKJSegment>& ASegments, const TKJScenarioRanges* ARanges, int AWarnN,
                             int AAlertN) {
    TKJResultTable table;
    table.FTitle = "[PL]Segmenty: " + AVar.GetName() + "[EN]Segments: " + AVar.GetName();
    table.FColumns.push_back({"[PL]Oferta[EN]Offer", true});
    // Column 0 is always the total and segment s is column s+1, which is why the range lookup
    // below uses c-1 into FSegmentOffers.
    std::vector<const TKJSegment*> columns{&ATotal};
    for (const TKJSegment& segment : ASegments) {
        columns.push_back(&segment);
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const TKJSegment& segment = *columns[c];
        // With ranges, the smaller of N and Kish N decides the mark; without them, N alone does.
        // Example: N 40, Kish 25, warn 30, alert 20 gives 25, which is above 20 and at most 30, so
        // " (!)".
        const double smallest = ARanges != nullptr ? std::min<double>(segment.FN, segment.FKishN) : segment.FN;
        const std::string mark = smallest <= AAlertN ? " (!!)" : (smallest <= AWarnN ? " (!)" : "");
        if (c == 0) {
            table.FColumns.push_back({"[PL]Ogółem" + mark + "[EN]Total" + mark, true});
        } else {
            table.FColumns.push_back({yac::LangStr(segment.FLabel) + mark, false});
        }
        if (ARanges != nullptr) {
            table.FColumns.push_back({"[PL]95% przedział[EN]95% range", true});
        }
    }
    // Each count row puts an empty cell under every range column so the rows stay aligned with the
    // headers; AValue reads the count from one segment.
    const auto countRow = [&](const char* AName, auto AValue, TKJCellKind AKind, int ADecimals, bool AShown) {
        if (!AShown) {
            return;
        }
        std::vector<TKJCell> row{TKJCell::Label(yac::LangStr(AName), true)};
        for (const TKJSegment* segment : columns) {
            row.push_back(TKJCell::Number(AKind, AValue(*segment), ADecimals));
            if (ARanges != nullptr) {
                row.push_back(TKJCell::Label(""));
            }
        }
        table.FRows.push_back(std::move(row));
    };
    countRow(
        "[PL]N[EN]N", [](const TKJSegment& AS) { return static_cast<double>(AS.FN); }, TKJCellKind::Count, 0, true);
    countRow(
        "[PL]N ważone[EN]Weighted N", [](const TKJSegment& AS) { return AS.FWeight; }, TKJCellKind::Count, 1, true);
    countRow(
        "[PL]N efektywne (Kish)[EN]Effective N (Kish)", [](const TKJSegment& AS) { return AS.FKishN; },
        TKJCellKind::Count, 1, true);
    for (int i = 0; i < AScenario.Count(); ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const bool active = AScenario.Offer(i)->FActive;
        std::vector<TKJCell> row{TKJCell::Label(OfferLabel(AScenario, i))};
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const TKJSegment& segment = *columns[c];
            // An inactive offer, or a segment that has no share for this offer, shows "-".
            row.push_back(active && ii < segment.FShares.size()
                              ? TKJCell::Number(TKJCellKind::Share, segment.FShares[ii], 2, true)
                              : TKJCell::Label("-"));
            if (ARanges != nullptr) {
                const std::vector<TKJRange>* ranges =
                    c == 0 ? &ARanges->FOffers
                           : (c - 1 < ARanges->FSegmentOffers.size() ? &ARanges->FSegmentOffers[c - 1] : nullptr);
                // The range cell is "-" for an inactive offer, or when this column has no range
                // vector or no entry for the offer.
                row.push_back(RangeCell(active && ranges != nullptr && ii < ranges->size() ? &(*ranges)[ii] : nullptr));
            }
        }
        table.FRows.push_back(std::move(row));
    }
    return table;
}

} // namespace kj
