#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/engine/KJShareBase.h"
#include "model/engine/KJSimResult.h"

// What one simulation reads, as one value: the records (filter and weights), the offers, the share
// rule, the tolerance, the threads and the current market's result. Nothing in it is written by the
// simulation, so simulations of one input, or of several, may run side by side.
namespace kj {

class TKJVars;
class TKJConjScenario;
class TKJAttrGroupList;
class TKJProgress;

// The records of the sample as a simulation sees them: which pass the filter and what each weighs, as
// arrays, with the survey's counts over them. A view reads the survey's own arrays, so it holds while
// the filter and the weight stay as they were when it was taken (Version tells); Own() gives a view
// that keeps copies of them, for work that outlives a change.
class TKJSampleView {
public:
    TKJSampleView() = default;

    // The survey's filter and active weight as they stand (while TKJVars::FSkipRecFilter or
    // FSkipRecWeight is set: every record passes, or every record weighs 1).
    static TKJSampleView Of(const TKJVars& AVars);
    // Every record of AVars, each weighing 1, whatever the filter and the weight.
    static TKJSampleView Whole(const TKJVars& AVars);
    // The same records and weights, held by the view itself.
    TKJSampleView Own() const;

    // The survey's variables (their codes profile the source of business); nullptr for an empty view.
    const TKJVars* Vars() const { return FVars; }
    int RecCount() const { return FRecCount; }
    // Per record 0/1, or nullptr when every record passes.
    const std::uint8_t* Filter() const { return FFilter; }
    // Per record its weight, or nullptr when every record weighs 1.
    const double* Weights() const { return FWeight; }
    bool Passes(int ARec) const { return FFilter == nullptr || FFilter[ARec] != 0; }
    double Weight(int ARec) const { return FWeight == nullptr ? 1.0 : FWeight[ARec]; }
    // The records passing the filter: their number, and their summed weight (the survey's FRecCountFN
    // and FRecCountWF).
    int FilteredCount() const { return FFilteredCount; }
    double FilteredWeight() const { return FFilteredWeight; }
    // The divisor of the shares under ABase: FilteredWeight(), or the record count.
    double BaseCount(TKJShareBase ABase) const {
        return ABase == TKJShareBase::Filtered ? FFilteredWeight : static_cast<double>(FRecCount);
    }
    // The survey's choice version (TKJVars::ChoiceVersion) when the view was taken.
    std::uint64_t Version() const { return FVersion; }

private:
    // Arrays copied into the view (the survey's own are shorter than its records, or Own()).
    struct TOwned {
        std::vector<std::uint8_t> FFilter;
        std::vector<double> FWeight;
    };
    void Keep(std::vector<std::uint8_t> AFilter, std::vector<double> AWeight, bool AFiltered, bool AWeighted);

    const TKJVars* FVars = nullptr;
    int FRecCount = 0;
    const std::uint8_t* FFilter = nullptr;
    const double* FWeight = nullptr;
    std::shared_ptr<const TOwned> FOwned;
    int FFilteredCount = 0;
    double FFilteredWeight = 0;
    std::uint64_t FVersion = 0;
};

// The share rule with its parameters (its unit: rules/KJShareRule.h).
struct TKJShareRule {
    TKJShareRuleKind FKind = TKJShareRuleKind::FirstChoice;
    double FCalcEpsilon = 0.001; // two utilities within this margin count as equal
    double FScale = 1;           // logit: the scale of the utilities (> 0)
    TKJRfcParams FRfc;           // randomized first choice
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
    // Progress and cancellation (nullptr: none). The fast engine advances it by the records of every chunk
    // it has summed (with one thread: all records at once) and, once it is cancelled, skips the chunks not
    // yet begun; the result of a cancelled simulation is incomplete and is to be thrown away.
    TKJProgress* FProgress = nullptr;
    // Under a rule that spreads a record's weight (logit, randomized first choice): whether the result keeps
    // every record's share row (TKJSimResult::FShareArr), which the switching and comparison tables, the
    // segments, the market weight and the scenario ranges read. false: the figures alone (the same bits)
    // and the choices, without the rows, for a caller that reads nothing per record of the result (the
    // readers of rows refuse such a result: RequireShareRows).
    bool FShareRows = true;
};

} // namespace kj
