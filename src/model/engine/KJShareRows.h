#pragma once

#include <memory>

#include "model/analysis/KJBootstrap.h"
#include "model/engine/KJSimInput.h"
#include "model/engine/KJSimResult.h"

namespace kj {

namespace sim {
struct TKJShareRun;
} // namespace sim

// The share rows of a simulated scenario, as its share rule's unit reads them from the result
// (TKJShareRuleUnit::FShareRow), with the first-year reach of brands new to the market applied as the
// simulation applies it: a new brand keeps its reach's part of a record's share and hands the rest to
// the record's brands of the current market. Summed over the records with their weights, the rows give
// the result's shares. AInput and AResult must outlive the rows and stay unchanged.
class TKJSimShareRows : public TKJShareRowSource {
public:
    TKJSimShareRows(const TKJSimInput& AInput, const TKJSimResult& AResult);
    // The rows of choices kept elsewhere (a scenario's own, TKJConjScenario::Choices) under rule ARule.
    TKJSimShareRows(const TKJSimInput& AInput, const TKJChoiceRows& AChoices, TKJShareRuleKind ARule);
    ~TKJSimShareRows() override;
    TKJSimShareRows(const TKJSimShareRows&) = delete;
    TKJSimShareRows& operator=(const TKJSimShareRows&) = delete;

    int Columns() const override { return FChoices.FStride; }
    bool Row(int ARec, double* ARow) const override;

private:
    TKJChoiceRows FChoices;
    bool (*FShareRow)(const TKJChoiceRows&, int, double, double*);
    std::unique_ptr<TKJSimResult> FScratch; // what the run's bookkeeping writes (offers' reach)
    std::unique_ptr<sim::TKJShareRun> FRun;
    bool FAnyReach = false; // some active offer's share is scaled by its brand's reach
};

} // namespace kj
