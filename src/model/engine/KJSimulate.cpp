/*
 * Runs the simulations through the unit of the share rule, and computes the choices alone with the
 * block walk of KJSimWalk.h. SimulateChoices resolves the active offers into a utility plan, falls
 * back to the literal algorithm when no offer is active or the plan cannot be built, and otherwise
 * walks every record with empty sums, so only the choice rows are written.
 */
#include "model/engine/KJSimulate.h"

#include <algorithm>

#include "model/data/KJConjScenario.h"
#include "model/engine/KJSimLiteral.h"
#include "model/engine/KJSimRun.h"
#include "model/engine/KJSimWalk.h"
#include "model/engine/rules/KJShareRule.h"

namespace kj {

namespace {

// Nothing to sum: the walk of the choices alone.
struct TNoSums {};

} // namespace

TKJSimResult SimulateChoices(const TKJSimInput& AInput, TKJSimResult AReuse) {
    const TKJConjScenario& scenario = *AInput.FScenario;
    // A negative record count walks no records.
    const auto recCount = static_cast<std::size_t>(std::max(AInput.FSample.RecCount(), 0));
    std::vector<int> activeIdx;
    const auto active = sim::ActiveOffers(scenario, activeIdx);
    sim::TKJUtilPlan plan;
    if (active.empty() || !plan.Build(scenario.Conj(), active, static_cast<int>(recCount))) {
        return sim::LiteralSimulateChoices(AInput, std::move(AReuse));
    }
    // Works in AReuse itself, so its arrays are reused and returning AReuse returns the filled
    // result.
    TKJSimResult& result = AReuse;
    result.FOffers.assign(static_cast<std::size_t>(scenario.Count()), TKJOfferResult{});
    result.FRule = AInput.FRule.FKind;
    // The last argument says whether every offer is active.
    sim::ResetChoices(result, scenario.Count(), recCount, static_cast<int>(active.size()) == scenario.Count());
    const sim::TKJChoiceTargets rows{result.FUtilMaxArr, result.FUtilIsMaxArr.data(), result.FUtilIsMaxStride,
                                     activeIdx};
    const auto records = static_cast<std::int64_t>(recCount);
    TNoSums none;
    // The parts carry nothing and adding them does nothing, since each chunk writes only its own
    // records' rows.
    sim::WalkRecords(
        sim::WalkThreads(AInput.FThreads, records), records, plan, AInput.FRule.FCalcEpsilon, -1, AInput.FProgress,
        none, [] { return TNoSums{}; },
        [&](sim::TKJChoicePass& APass, std::int64_t AFrom, std::int64_t ATo, TKJProgress* AProgress, TNoSums&) {
            sim::WalkBlocks(AInput.FSample, APass, rows, AFrom, ATo, AProgress,
                            [](std::int64_t, const int*, const double*, int) {});
        },
        [](TNoSums&, const TNoSums&) {});
    return AReuse;
}

TKJSimResult Simulate(const TKJSimInput& AInput, TKJSimResult AReuse) {
    // The rule's unit does the whole simulation.
    TKJSimResult result = sim::ShareRuleUnit(AInput.FRule.FKind).FSimulate(AInput, std::move(AReuse));
    // First choice's rows are its flags, always kept.
    result.FShareRowsLeftOut = !AInput.FShareRows && AInput.FRule.FKind != TKJShareRuleKind::FirstChoice;
    return result;
}

TKJSimResult SimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse) {
    return sim::ShareRuleUnit(AInput.FRule.FKind).FSimulateFlex(AInput, AAttrIdx, std::move(AReuse));
}

} // namespace kj
