/*
 * Keeps a fixed table of the share rules, each unit holding its kind, display name and its
 * simulate and share-row functions, and hands out the whole table or one kind's unit.
 */
#include "model/rules/KJShareRule.h"

#include <array>

#include "model/rules/KJRuleFirstChoice.h"
#include "model/rules/KJRuleLogit.h"
#include "yac/YACClasses.h"

namespace kj::sim {

namespace {

constexpr std::array<TKJShareRuleUnit, 2> kUnits{{
    {TKJShareRuleKind::FirstChoice, "first choice", &FirstChoiceSimulate, &FirstChoiceSimulateFlex,
     &FirstChoiceLiteralSimulate, &FirstChoiceLiteralSimulateFlex, &FirstChoiceShareRow},
    {TKJShareRuleKind::Logit, "logit", &LogitSimulate, &LogitSimulateFlex, &LogitLiteralSimulate,
     &LogitLiteralSimulateFlex, &LogitShareRow},
}};

} // namespace

std::span<const TKJShareRuleUnit> ShareRuleUnits() {
    return kUnits;
}

const TKJShareRuleUnit& ShareRuleUnit(TKJShareRuleKind AKind) {
    const auto i = static_cast<std::size_t>(AKind);
    // Indexes by the kind's value, so the table must stay in kind order; an out-of-range index or
    // a unit of another kind yields the first-choice unit.
    return yac::Expects(i < kUnits.size() && kUnits[i].FKind == AKind, "ShareRuleUnit: rule") ? kUnits[i] : kUnits[0];
}

} // namespace kj::sim
