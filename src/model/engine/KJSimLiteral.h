#pragma once

#include "model/data/KJConjScenario.h"
#include "model/engine/KJSimInput.h"
#include "model/engine/KJSimResult.h"

// The literal simulation: every offer is asked for its utility of every record and attribute, and
// every record's choices are decided one after the other, exactly as the rule is stated. It is the
// reference the fast engine (KJSimulate.h) is proven against (bit-identical results, checked by a
// randomized test over every share rule) and the baseline of the simulation benchmarks; the fast engine
// falls back on it when the model's utility arrays do not cover the records.
namespace kj::sim {

// The literal SimulateChoices, Simulate and SimulateFlex (the last two the literal twin of the input's
// share rule).
TKJSimResult LiteralSimulateChoices(const TKJSimInput& AInput, TKJSimResult AReuse = {});
TKJSimResult LiteralSimulate(const TKJSimInput& AInput, TKJSimResult AReuse = {});
TKJSimResult LiteralSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse = {});

} // namespace kj::sim
