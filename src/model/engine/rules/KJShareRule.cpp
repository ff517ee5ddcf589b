/*
 * Holds the table of share rules. Each unit pairs a rule kind with its fast and literal
 * simulations, its flexibility sweeps and its share-row reader. ShareRuleUnit looks a unit up by
 * the enum's value, so the order of kUnits must follow TKJShareRuleKind.
 */
#include "model/engine/rules/KJShareRule.h"

#include <array>

#include "model/engine/rules/KJRuleFirstChoice.h"
#include "model/engine/rules/KJRuleLogit.h"
#include "model/engine/rules/KJRuleRfc.h"
#include "yac/YACClasses.h"

namespace kj::sim {

namespace {

constexpr std::array<TKJShareRuleUnit, 3> kUnits{{
    {TKJShareRuleKind::FirstChoice, "first choice", &FirstChoiceSimulate, &FirstChoiceSimulateFlex,
     &FirstChoiceLiteralSimulate, &FirstChoiceLiteralSimulateFlex, &FirstChoiceShareRow},
    {TKJShareRuleKind::Logit, "logit", &LogitSimulate, &LogitSimulateFlex, &LogitLiteralSimulate,
     &LogitLiteralSimulateFlex, &LogitShareRow},
    // Randomized first choice keeps its shares per record as logit does, so logit's share row reads them.
    {TKJShareRuleKind::Rfc, "randomized first choice", &RfcSimulate, &RfcSimulateFlex, &RfcLiteralSimulate,
     &RfcLiteralSimulateFlex, &LogitShareRow},
}};

} // namespace

std::span<const TKJShareRuleUnit> ShareRuleUnits() {
    return kUnits;
}

const TKJShareRuleUnit& ShareRuleUnit(TKJShareRuleKind AKind) {
    const auto i = static_cast<std::size_t>(AKind);
    // Looking up by enum value depends on kUnits being in enum order. The check tests both the
    // bounds and the stored kind, and if Expects returns false the first unit is used instead.
    return yac::Expects(i < kUnits.size() && kUnits[i].FKind == AKind, "ShareRuleUnit: rule") ? kUnits[i] : kUnits[0];
}

} // namespace kj::sim
