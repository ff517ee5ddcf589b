/*
 * Builds a synthetic conjoint study for benchmarks and fills a scenario with offers over it.
 * GeneratedStudy makes AAttrs-1 categorical attributes and a last numeric price attribute, then
 * gives each respondent level utilities from a fixed-seed generator. AddGeneratedOffers must get
 * the same AAttrs and ALevels so that its indices fit.
 */
#include "support/GeneratedStudy.h"

#include <random>
#include <string>
#include <vector>

#include "model/data/KJConjScenario.h"

namespace bench {

kj::TKJStudyBuilder GeneratedStudy(int ARecords, int AAttrs, int ALevels) {
    kj::TKJStudyBuilder builder(ARecords);
    builder.SurveyID("BENCH");
    std::vector<std::string> labels;
    std::vector<double> prices;
    for (int l = 0; l < ALevels; ++l) {
        labels.push_back("L" + std::to_string(l));
        // Price of level l is 10 × (l + 1): with ALevels 3 the prices are 10, 20 and 30.
        prices.push_back(10.0 * (l + 1));
    }
    // Stops one short because the last attribute slot is the PRICE attribute added below.
    for (int a = 0; a + 1 < AAttrs; ++a) {
        builder.CatAttr("A" + std::to_string(a), labels);
    }
    builder.NumAttr("PRICE", prices);
    // The fixed seed gives the same utilities on every run, so benchmark runs can be compared.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> util(0.0, 10.0);
    std::vector<double> values(static_cast<std::size_t>(ARecords));
    for (int a = 0; a < AAttrs; ++a) {
        for (int l = 0; l < ALevels; ++l) {
            for (double& v : values) {
                v = util(rng);
            }
            builder.LevelUtils(a, l, values);
        }
    }
    return builder;
}

void AddGeneratedOffers(kj::TKJConjScenario& AScenario, int AOffers, int AAttrs, int ALevels) {
    for (int k = 0; k < AOffers; ++k) {
        kj::TKJConjOffer& o = AScenario.AddNew();
        o.AddBaseAttrLevels(k % ALevels, true);
        for (int a = 1; a + 1 < AAttrs; ++a) {
            // For example k 2, a 1 and ALevels 3 give (14 + 1) mod 3 = 0.
            o.FAttrLvl[static_cast<std::size_t>(a)] = (k * 7 + a) % ALevels;
        }
        // A price value, not a level index: offer 0 gets 12.5, between the 10 and 20 levels.
        o.FAttrLvl[static_cast<std::size_t>(AAttrs - 1)] = 12.5 + 1.75 * k; // between levels: interpolated
    }
}

} // namespace bench
