#pragma once

#include <span>

#include "model/engine/KJSimInput.h"
#include "model/engine/KJSimResult.h"

// A share rule as one unit: how the records' weights become shares, in the fast engine and in its
// literal twin (which must give the same bits), and a simulated record's share row, which the switching
// table and the market weight read. Adding a rule is adding its unit (a file of fast passes, a file of
// the literal twin, both under rules/), its TKJShareRuleKind and its line in the table of KJShareRule.cpp;
// the randomized equivalence test then runs over it too.
namespace kj::sim {

struct TKJShareRuleUnit {
    TKJShareRuleKind FKind;
    const char* FName; // for tests and messages
    // The full simulation and the flexibility sweep (Simulate, SimulateFlex), fast and literal.
    TKJSimResult (*FSimulate)(const TKJSimInput& AInput, TKJSimResult AReuse);
    TKJSimResult (*FSimulateFlex)(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse);
    TKJSimResult (*FLiteralSimulate)(const TKJSimInput& AInput, TKJSimResult AReuse);
    TKJSimResult (*FLiteralSimulateFlex)(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse);
    // Record ARec's share row in the choices of a result (TKJSimResult::Choices): the part of AWeight each
    // offer takes (ARow[offer] over the FStride offers); false (ARow untouched) when they hold no choices
    // for the record.
    bool (*FShareRow)(const TKJChoiceRows& AChoices, int ARec, double AWeight, double* ARow);
};

// Every rule, in the order of TKJShareRuleKind.
std::span<const TKJShareRuleUnit> ShareRuleUnits();
// The unit of AKind.
const TKJShareRuleUnit& ShareRuleUnit(TKJShareRuleKind AKind);

} // namespace kj::sim
