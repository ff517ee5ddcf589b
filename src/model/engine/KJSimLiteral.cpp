/*
 * Runs simulations along the per-record path. LiteralChoices resets the result for the scenario's
 * offers and walks the records once, filling each record's highest utility and its first-choice
 * flags, without shares. The simulate entry points hand the work to the share rule's unit, which
 * carries out that rule's own per-record simulation.
 */
#include "model/engine/KJSimLiteral.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/engine/KJSimLiteralWalk.h"
#include "model/engine/KJSimRun.h"
#include "model/engine/rules/KJShareRule.h"

namespace kj::sim {

void LiteralChoices(const TKJSimInput& AInput, TKJSimResult& AResult) {
    const TKJConjScenario& scenario = *AInput.FScenario;
    // A negative record count is treated as zero records.
    const auto recCount = static_cast<std::size_t>(std::max(AInput.FSample.RecCount(), 0));
    AResult.FOffers.assign(static_cast<std::size_t>(scenario.Count()), TKJOfferResult{});
    AResult.FRule = AInput.FRule.FKind;
    std::vector<int> activeIdx;
    const auto active = ActiveOffers(scenario, activeIdx);
    ResetChoices(AResult, scenario.Count(), recCount, false);
    // With no active offer the freshly reset choices are the result.
    if (active.empty()) {
        return;
    }
    LiteralWalkRecords(AInput.FSample, active, activeIdx, AInput.FRule.FCalcEpsilon, AResult.FUtilMaxArr,
                       AResult.FUtilIsMaxArr.data(), AResult.FUtilIsMaxStride,
                       [](int, const double*, int, const std::uint8_t*) {});
}

void LiteralChoicesKeepingFlexRows(const TKJSimInput& AInput, TKJSimResult& AResult) {
    // The rows are moved out before and back afterwards, so the rows held before the call are kept
    // whatever LiteralChoices does to FPrefArr.
    std::vector<std::vector<double>> prefArr = std::move(AResult.FPrefArr);
    LiteralChoices(AInput, AResult);
    AResult.FPrefArr = std::move(prefArr);
}

// AReuse is taken by value and returned, so the caller can hand in a former result whose storage
// the choices are written into.
TKJSimResult LiteralSimulateChoices(const TKJSimInput& AInput, TKJSimResult AReuse) {
    LiteralChoices(AInput, AReuse);
    return AReuse;
}

TKJSimResult LiteralSimulate(const TKJSimInput& AInput, TKJSimResult AReuse) {
    TKJSimResult result = ShareRuleUnit(AInput.FRule.FKind).FLiteralSimulate(AInput, std::move(AReuse));
    // Rows count as left out only when the caller asked for none under a rule that spreads weight;
    // a first-choice result is never marked.
    result.FShareRowsLeftOut = !AInput.FShareRows && AInput.FRule.FKind != TKJShareRuleKind::FirstChoice;
    return result;
}

TKJSimResult LiteralSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse) {
    return ShareRuleUnit(AInput.FRule.FKind).FLiteralSimulateFlex(AInput, AAttrIdx, std::move(AReuse));
}

} // namespace kj::sim
