// Hostile option values of `quantello simulate` over a small study with two categorical variables (one
// with missing codes), two weights, a brand and a numeric price. The input is lines: --weight, --flex,
// --compare, then one --filter a line. Every value is taken or refused with a message naming the
// option; what is taken is then simulated (the current market and a copy, their switching table and
// the flexibility of the chosen attribute), whatever the filter leaves: no crash, no hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliCommon.h"
#include "cli/CliSimulateOptions.h"
#include "model/data/KJConj.h"
#include "model/data/KJConjOffer.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/data/KJVars.h"
#include "model/engine/KJSimulate.h"
#include "model/files/KJProject.h"
#include "yac/YACClasses.h"

namespace {

std::unique_ptr<kj::TKJProject> SmallProject() {
    constexpr int kRecords = 8;
    kj::TKJStudyBuilder builder(kRecords);
    builder.SurveyID("TEA-2026");
    builder.CatAttr("BRAND", {"Lipa", "Earl", "Mint"}, {}, {"LIPA", "EARL", "MINT"});
    builder.NumAttr("PRICE", {3.99, 5.99, 7.49}, {}, 2, {}, " zl", {"P1", "P2", "P3"});
    builder.Allowed(1, 1, {1, 2});
    builder.CatVar("SEX", {1, 2}, {"[PL]Kobieta[EN]Woman", "[PL]Mężczyzna[EN]Man"});
    builder.VarData(0, {1, 2, 1, 2, 1, 2, 1, 2});
    builder.CatVar("REGION", {1, 2, 3, -5}, {"N", "C", "S", "?"});
    builder.VarData(1, {1, 2, 3, kj::kKJMissingInt, 1, -5, 3, kj::kKJMissingInt});
    builder.Weight("[PL]Waga[EN]Weight", {0.5, 1, 1.5, 2, 0, 1, 1, 3});
    builder.Weight("[PL]Zera[EN]Zeros", std::vector<double>(kRecords, 0.0));
    for (int rec = 0; rec < kRecords; ++rec) {
        builder.UtilRow(rec, {0.1 * rec, -0.2, 0.3 - 0.1 * rec, 0.5, 0.0, -0.5});
    }
    return kj::TKJProject::FromStudy(builder.Build());
}

// A refusal names the option it refuses.
void CheckRefusal(const cli::ECli& AError) {
    if (std::string_view(AError.what()).find("--") == std::string_view::npos) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    if (ASize > 4096) {
        return 0;
    }
    std::string_view text(AData == nullptr ? "" : reinterpret_cast<const char*>(AData), ASize);
    std::vector<std::string> lines;
    while (!text.empty() && lines.size() < 32) {
        const auto end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    lines.resize(std::max<std::size_t>(lines.size(), 3));
    const std::uint8_t lang = lines[0].size() % 2 == 0 ? yac::LangEN : yac::LangPL;

    const std::unique_ptr<kj::TKJProject> project = SmallProject();
    kj::TKJConj& conj = *project->FConj;
    kj::TKJConjScenario copy(*project->FMarket);
    int flexAttr = -1;
    std::pair<int, int> compare{-1, -1};
    try {
        cli::ApplyWeight(*project, lines[0], lang);
        cli::ApplyFilter(*project, std::vector<std::string>(lines.begin() + 3, lines.end()), lang);
        flexAttr = cli::FlexAttribute(conj, lines[1], lang);
        compare = cli::CompareScenarios(lines[2], 2, lang);
    } catch (const cli::ECli& e) {
        CheckRefusal(e);
        return 0;
    }
    if (flexAttr == 0 || flexAttr >= conj.Count() || compare.first >= 2 || compare.second >= 2) {
        std::abort();
    }
    const kj::TKJConjScenario* scenarios[] = {project->FMarket.get(), &copy};
    kj::TKJSimResult results[2];
    for (std::size_t s = 0; s < 2; ++s) {
        const kj::TKJConjScenario* scen = scenarios[s];
        const kj::TKJSimInput input = project->SimInput(*scen, s == 0 ? kj::TKJChoiceRows{} : results[0].Choices());
        results[s] = kj::Simulate(input);
        for (int i = 0; i < scen->Count(); ++i) {
            const double share = results[s].Offer(i).FPref;
            // Weighted first choices over the filtered count: finite and never negative (a weight that
            // does not average 1 may carry the sum past 1).
            if (!(share >= 0 && share < 1e9)) {
                std::fprintf(stderr, "share %g of offer %d\n", share, i);
                std::abort();
            }
        }
        if (flexAttr > 0) {
            (void)kj::SimulateFlex(input, flexAttr);
        }
    }
    if (compare.first >= 0) {
        const auto k = static_cast<std::size_t>(compare.first);
        const auto l = static_cast<std::size_t>(compare.second);
        (void)kj::CalcSwitchingTable(results[k], scenarios[k]->Count(), results[l], scenarios[l]->Count(),
                                     *project->FVars, project->FShareBase);
    }
    return 0;
}
