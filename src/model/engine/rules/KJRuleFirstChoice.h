#pragma once

#include "model/data/KJConjScenario.h"
#include "model/engine/KJSimInput.h"
#include "model/engine/KJSimResult.h"

// The share rule "first choice with tolerance": a record's weight goes to the offers of highest total
// utility, shared equally among those within the tolerance of each other. Its fast engine
// (KJRuleFirstChoice.cpp) and its literal twin (KJRuleFirstChoiceLiteral.cpp) give the same bits.
namespace kj::sim {

struct TKJShareRun;
struct TKJFlexRun;

// The fast engine: the full simulation and the flexibility sweep (see Simulate and SimulateFlex).
TKJSimResult FirstChoiceSimulate(const TKJSimInput& AInput, TKJSimResult AReuse);
TKJSimResult FirstChoiceSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse);

// The literal twin: every record decided and shared one after the other, exactly as the rule is stated.
TKJSimResult FirstChoiceLiteralSimulate(const TKJSimInput& AInput, TKJSimResult AReuse);
TKJSimResult FirstChoiceLiteralSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse);
// Its passes over the records alone, between a run's preparation and its Finish (the fast engine
// falls back on them when the model's utilities do not cover the records).
void FirstChoiceLiteralSharePass(TKJShareRun& ARun);
void FirstChoiceLiteralFlexPass(TKJFlexRun& ARun);

// Record ARec's share row: AWeight divided among the record's first choices (flag 1), 0 for every other
// offer, over the FStride offers of the choices. False (ARow untouched) when the choices hold nothing
// for the record.
bool FirstChoiceShareRow(const TKJChoiceRows& AChoices, int ARec, double AWeight, double* ARow);

// What an offer of total utility AU (one level of the swept attribute) takes of weight w of a record of
// maxima AMax in the unchanged scenario, where the offer's flag is AFlag (1: a first choice): all of it
// above the first maximum, a tie's part at it, and against the second maximum when the offer alone is
// the first choice; the flexibility sweep's rule.
inline double FirstChoiceFlexGain(double AU, const TKJUtilMax& AMax, std::uint8_t AFlag, double AW, double AEpsilon) {
    const int c1 = CompareUtil(AU, AMax.FMax1, AEpsilon);
    if (c1 > 0) {
        return AW;
    }
    if (c1 == 0) {
        return AFlag == 1 ? AW / AMax.FMax1Cnt : AW / (AMax.FMax1Cnt + 1);
    }
    if (AFlag == 1 && AMax.FMax1Cnt == 1 && AMax.FMax2Cnt > 0) {
        const int c2 = CompareUtil(AU, AMax.FMax2, AEpsilon);
        if (c2 > 0) {
            return AW;
        }
        if (c2 == 0) {
            return AW / (AMax.FMax2Cnt + 1);
        }
    }
    return 0;
}

} // namespace kj::sim
