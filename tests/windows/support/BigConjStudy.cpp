/*
 * Builds a seeded conjoint study of ARecords respondents as a project set for two threads, and
 * spreads a scenario over many offers whose levels cycle with the offer's index. Both serve window
 * tests that need heavy share runs.
 */
#include "BigConjStudy.h"

#include <cstdint>
#include <vector>

#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/files/KJProject.h"

namespace guitest {

std::unique_ptr<kj::TKJProject> BigConjProject(int ARecords, kj::TKJShareRuleKind ARule) {
    kj::TKJStudyBuilder builder(ARecords);
    builder.SurveyID("BIG");
    builder.CatAttr("BRAND", {"B0", "B1", "B2", "B3"});
    builder.CatAttr("A1", {"L0", "L1", "L2"});
    builder.CatAttr("A2", {"L0", "L1", "L2"});
    builder.NumAttr("PRICE", {10, 20, 30});
    // The seed is fixed, so every call with the same ARecords yields the same utilities.
    std::uint64_t state = 12345;
    std::vector<double> values(static_cast<std::size_t>(ARecords));
    const int levels[] = {4, 3, 3, 3};
    for (int a = 0; a < 4; ++a) {
        for (int l = 0; l < levels[a]; ++l) {
            for (double& v : values) {
                // The state advances once per respondent per level, in attribute-then-level order,
                // so a value depends only on its place in that sequence.
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                v = static_cast<double>(state >> 11) * (10.0 / 9007199254740992.0);
            }
            builder.LevelUtils(a, l, values);
        }
    }
    std::unique_ptr<kj::TKJProject> project = kj::MakeStudyProject(builder.Build());
    project->FThreads = 2;
    project->FShareRule = ARule;
    project->FShareScale = 0.5;
    return project;
}

void SpreadOffers(kj::TKJConjScenario& AScenario, int AOffers, int ASalt) {
    // Adds offers, each from the index of the current last offer, until there are AOffers. A
    // scenario that is already larger keeps its extra offers, and the loop below leaves them
    // untouched.
    while (AScenario.Count() < AOffers) {
        AScenario.AddOffer(AScenario.Count() - 1);
    }
    for (int k = 0; k < AOffers; ++k) {
        kj::TKJConjOffer& o = *AScenario.Offer(k);
        o.FAttrLvl[0] = (k + ASalt) % 4;
        o.FAttrLvl[1] = (k / 4 + ASalt) % 3;
        o.FAttrLvl[2] = (k / 12) % 3;
        // The price is a value, not a level index: 10 plus 0 to 20. For example, k = 13 and ASalt
        // = 1 give 10 + 92 % 21 = 18.
        o.FAttrLvl[3] = 10.0 + (k * 7 + ASalt) % 21;
    }
}

} // namespace guitest
