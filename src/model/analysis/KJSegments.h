#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/analysis/KJBootstrap.h"
#include "model/engine/KJShareBase.h"
#include "model/results/KJResultTable.h"

// Shares per segment: the records passing the filter split by their value of a categorical survey
// variable, every segment's shares summed in one pass over the records from the share rows of one result
// (not one simulation per value). A segment's shares are what a simulation filtered to its value gives.
namespace kj {

class TKJConjScenario;
class TKJVarCAT;
class TKJSampleView;
struct TKJScenarioRanges;

// Per record its segment: the index of its value of AVar, -1 when missing (ARecCount records).
std::vector<std::int32_t> SegmentIndex(const TKJVarCAT& AVar, int ARecCount);

struct TKJSegment {
    std::int32_t FCode = 0;
    std::string FLabel;          // the value's label (bilingual text)
    int FN = 0;                  // records passing the filter
    double FWeight = 0;          // their weight
    double FKishN = 0;           // their effective number (Kish)
    std::vector<double> FShares; // per column of the source: a proportion of the segment's share base
};

// The segments of AVar (one per value, in the variable's order) over the records of ASample: the shares
// of ARows' columns of ABase (Filtered: the segment's weight; Sample: the whole sample's record count,
// as a simulation filtered to the value divides).
std::vector<TKJSegment> SegmentShares(const TKJSampleView& ASample, const TKJShareRowSource& ARows,
                                      const TKJVarCAT& AVar, TKJShareBase ABase);

// The column of every record passing the filter: the shares of AScenario's offers in its result AResult,
// with the sample's counts.
TKJSegment TotalSegment(const TKJSampleView& ASample, const TKJConjScenario& AScenario, const TKJSimResult& AResult);

// The segments table: a row per offer of AScenario (its number and brand), after three rows of counts (records,
// weight, effective number); a column per segment, Total first, each followed by its range column when
// ARanges is given (FOffers for the total, FSegmentOffers per value). A segment whose records or
// effective number are at or below AWarnN is marked in its header with " (!)", at or below AAlertN with
// " (!!)", as the sample-size levels of the user settings mark a small base.
TKJResultTable SegmentsTable(const TKJConjScenario& AScenario, const TKJVarCAT& AVar, const TKJSegment& ATotal,
                             const std::vector<TKJSegment>& ASegments, const TKJScenarioRanges* ARanges, int AWarnN,
                             int AAlertN);

} // namespace kj
