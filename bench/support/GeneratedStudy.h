#pragma once

#include "model/data/KJStudyBuilder.h"

namespace kj {
class TKJConjScenario;
}

namespace bench {

// The benchmarks' study: ARecords respondents, AAttrs attributes of ALevels levels each (all
// categorical but the last, a numeric price of 10 to 10 × ALevels), utilities drawn uniformly from 0 to
// 10 with a fixed seed, so that no two offers tie. Further attributes, variables or weights may be added
// to the builder before it builds.
kj::TKJStudyBuilder GeneratedStudy(int ARecords, int AAttrs, int ALevels);

// Adds AOffers active offers to AScenario over a generated study of AAttrs attributes of ALevels levels:
// offer k of brand k mod ALevels, its other levels spread over the levels, its price between levels
// (interpolated).
void AddGeneratedOffers(kj::TKJConjScenario& AScenario, int AOffers, int AAttrs, int ALevels);

} // namespace bench
