#pragma once

#include <vector>

#include "model/analysis/KJBootstrap.h"
#include "model/engine/KJSimInput.h"
#include "model/engine/KJSimResult.h"

// The ranges the windows and the command line show for a simulated scenario: every offer's share, the
// product groups' shares, per segment of a survey variable the offers' shares and, against a compared
// scenario drawn from the same replicates, the change of every brand's and group item's share.
namespace kj {

class TKJVarCAT;

struct TKJRangeRequest {
    // The shown scenario's simulation: its input (sample, offers, groups, share base) and its result's
    // choices (TKJSimResult::Choices, or the scenario's own).
    const TKJSimInput* FShownInput = nullptr;
    TKJChoiceRows FShownChoices;
    // The compared scenario's; FComparedInput nullptr: none.
    const TKJSimInput* FComparedInput = nullptr;
    TKJChoiceRows FComparedChoices;
    // The share rule the choices were simulated with.
    TKJShareRuleKind FRule = TKJShareRuleKind::FirstChoice;
    // Ranges per value of this variable too, or nullptr.
    const TKJVarCAT* FSegmentVar = nullptr;
};

struct TKJScenarioRanges {
    bool FComplete = false;                            // false when cancelled
    double FKishN = 0;                                 // effective sample size of the records passing the filter
    std::vector<TKJRange> FOffers;                     // per offer of the shown scenario (invalid: inactive)
    std::vector<TKJRange> FBrandChange;                // per offer: its brand's share minus the compared one's
    std::vector<std::vector<TKJRange>> FGroups;        // [group][item]
    std::vector<std::vector<TKJRange>> FGroupChange;   // [group][item], with a compared scenario
    std::vector<std::vector<TKJRange>> FSegmentOffers; // [value of the variable][offer]
};

TKJScenarioRanges ScenarioRanges(const TKJRangeRequest& ARequest, const TKJBootOptions& AOptions,
                                 TKJProgress* AProgress = nullptr);

// The ranges of a first-choice flexibility sweep of attribute AAttrIdx ([offer][level], invalid for an
// inactive offer): per record, what each offer would take at each level against AChoices, the unchanged
// scenario's choices the sweep kept (TKJSimResult::Choices of SimulateFlex), re-weighted replicate
// by replicate. Empty under another rule or for an attribute the model lacks; FComplete-like: empty when
// cancelled.
std::vector<std::vector<TKJRange>> FlexRanges(const TKJSimInput& AInput, const TKJChoiceRows& AChoices, int AAttrIdx,
                                              const TKJBootOptions& AOptions, TKJProgress* AProgress = nullptr);

} // namespace kj
