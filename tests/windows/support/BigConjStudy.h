#pragma once

#include <memory>

#include "model/engine/KJShareBase.h"

namespace kj {
class TKJConjScenario;
class TKJProject;
} // namespace kj

namespace guitest {

// A study large enough for the conjoint session to work on its worker: ARecords respondents, four
// attributes (a brand of four levels, two of three levels and a price of 10, 20 and 30), the utilities
// drawn uniformly with a fixed seed, two threads, share rule ARule (logit at a scale of 0.5).
std::unique_ptr<kj::TKJProject> BigConjProject(int ARecords, kj::TKJShareRuleKind ARule);

// Widens AScenario to AOffers offers spread over the brands, levels and prices (ASalt shifts them).
void SpreadOffers(kj::TKJConjScenario& AScenario, int AOffers, int ASalt);

} // namespace guitest
