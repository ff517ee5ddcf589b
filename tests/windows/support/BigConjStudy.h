#pragma once

#include <memory>

#include "model/engine/KJShareBase.h"

// Defined in a build checked by AddressSanitizer or ThreadSanitizer, whose tests take smaller studies.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUANTELLO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUANTELLO_TEST_SANITIZED 1
#endif
#endif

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
