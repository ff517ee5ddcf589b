#include "support/GeneratedStudy.h"

#include <random>
#include <string>
#include <vector>

namespace bench {

kj::TKJStudyBuilder GeneratedStudy(int ARecords, int AAttrs, int ALevels) {
    kj::TKJStudyBuilder builder(ARecords);
    builder.SurveyID("BENCH");
    std::vector<std::string> labels;
    std::vector<double> prices;
    for (int l = 0; l < ALevels; ++l) {
        labels.push_back("L" + std::to_string(l));
        prices.push_back(10.0 * (l + 1));
    }
    for (int a = 0; a + 1 < AAttrs; ++a) {
        builder.CatAttr("A" + std::to_string(a), labels);
    }
    builder.NumAttr("PRICE", prices);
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

} // namespace bench
