#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/KJShareBase.h"
#include "model/KJSimResult.h"

// What one simulation reads, as one value: the records (filter and weights), the offers, the share
// rule, the tolerance, the threads and the current market's result. Nothing in it is written by the
// simulation, so simulations of one input, or of several, may run side by side.
namespace kj {

class TKJVars;
class TKJConjScenario;
class TKJAttrGroupList;

// The records of the sample as a simulation sees them: which pass the filter and what each weighs,
// taken from the survey once and kept as arrays that no later filter or weight change touches.
class TKJSampleView {
public:
    TKJSampleView() = default;

    // The survey's filter and active weight as they stand (while TKJVars::FSkipRecFilter or
    // FSkipRecWeight is set: every record passes, or every record weighs 1).
    static TKJSampleView Of(const TKJVars& AVars);
    // Every record of AVars, each weighing 1, whatever the filter and the weight.
    static TKJSampleView Whole(const TKJVars& AVars);

    // The survey's variables (their codes profile the source of business); nullptr for an empty view.
    const TKJVars* Vars() const { return FVars; }
    int RecCount() const { return FRecCount; }
    // Per record 0/1, or nullptr when every record passes.
    const std::uint8_t* Filter() const { return FFilter ? FFilter->data() : nullptr; }
    // Per record its weight, or nullptr when every record weighs 1.
    const double* Weights() const { return FWeight ? FWeight->data() : nullptr; }
    bool Passes(int ARec) const { return FFilter == nullptr || (*FFilter)[static_cast<std::size_t>(ARec)] != 0; }
    double Weight(int ARec) const { return FWeight == nullptr ? 1.0 : (*FWeight)[static_cast<std::size_t>(ARec)]; }
    // The records passing the filter: their number, and their summed weight (TKJVars::FRecCountFN and
    // FRecCountWF, summed in record order as the survey sums them).
    int FilteredCount() const { return FFilteredCount; }
    double FilteredWeight() const { return FFilteredWeight; }
    // The divisor of the shares under ABase: FilteredWeight(), or the record count.
    double BaseCount(TKJShareBase ABase) const {
        return ABase == TKJShareBase::Filtered ? FFilteredWeight : static_cast<double>(FRecCount);
    }
    // The survey's choice version (TKJVars::ChoiceVersion) when the view was taken, and whether the
    // filter and the weight were switched off: views of the same version and switches hold the same
    // records and weights.
    std::uint64_t Version() const { return FVersion; }
    bool Unfiltered() const { return FFilter == nullptr; }
    bool Unweighted() const { return FWeight == nullptr; }

private:
    const TKJVars* FVars = nullptr;
    int FRecCount = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> FFilter;
    std::shared_ptr<const std::vector<double>> FWeight;
    int FFilteredCount = 0;
    double FFilteredWeight = 0;
    std::uint64_t FVersion = 0;
};

// The share rule with its parameters (its unit: rules/KJShareRule.h).
struct TKJShareRule {
    TKJShareRuleKind FKind = TKJShareRuleKind::FirstChoice;
    double FCalcEpsilon = 0.001; // two utilities within this margin count as equal
};

// One simulation's input. The pointed-to objects must outlive the simulation and stay unchanged while
// it runs.
struct TKJSimInput {
    TKJSampleView FSample;
    const TKJConjScenario* FScenario = nullptr; // the offers (only what the user edits is read)
    // The current market and its result's choices (TKJSimResult::Choices), for the first-year reach
    // of brands new to it and the return of their remainders. FCurrentMarket nullptr (or the simulated
    // scenario itself): nothing is scaled. Choices that do not cover the records: no remainder returns.
    const TKJConjScenario* FCurrentMarket = nullptr;
    TKJChoiceRows FCurrentMarketChoices;
    const TKJAttrGroupList* FGroups = nullptr; // the product groups, or nullptr
    TKJShareRule FRule;
    TKJShareBase FShareBase = TKJShareBase::Filtered;
    // Threads of the per-record work (see TKJSimContext::FThreads).
    int FThreads = 1;
};

} // namespace kj
