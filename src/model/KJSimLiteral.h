#pragma once

#include "model/KJConjScenario.h"

// The literal simulation: every offer is asked for its utility of every record and attribute, and
// every record's choices are decided one after the other, exactly as the rule is stated. It is the
// reference the fast engine of TKJConjScenario is proven against (bit-identical results, checked by a
// randomized test) and the baseline of the simulation benchmarks; the scenario's own methods fall back
// on its passes when the model's utility arrays do not cover the records.
namespace kj::sim {

struct TKJShareRun;
struct TKJFlexRun;

// The literal TKJConjScenario::CalcPrefAndUtilFlex: first and second choices of every filtered record.
void LiteralCalcPrefAndUtilFlex(TKJConjScenario& AScenario, const TKJSimContext& AContext);
// The literal TKJConjScenario::CalcPrefAndUtil: shares, mean utilities, reach, group shares and
// source of business.
void LiteralCalcPrefAndUtil(TKJConjScenario& AScenario, const TKJSimContext& AContext);
// The literal TKJConjScenario::CalcPrefFlex of attribute AAttrIdx.
void LiteralCalcPrefFlex(TKJConjScenario& AScenario, int AAttrIdx, const TKJSimContext& AContext);

// The passes over the records alone, between a run's preparation and its Finish.
void LiteralSharePass(TKJShareRun& ARun);
void LiteralFlexPass(TKJFlexRun& ARun);

} // namespace kj::sim
