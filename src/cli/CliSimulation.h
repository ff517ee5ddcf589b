#pragma once

#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli/CliCommands.h"
#include "model/data/KJConjRep.h"
#include "model/engine/KJSimInput.h"
#include "model/files/KJProject.h"

// What `quantello simulate` and the subcommands that take its options share: the project opened with the
// options' tolerance, threads and share base, the weight and filter applied, the report's scenarios after
// the current market, the share rule (its scale fitted when asked), checked in that order before anything is
// simulated.
namespace cli {

struct TCliSimulation {
    std::unique_ptr<kj::TKJProject> FProject;
    std::unique_ptr<kj::TKJConjRep> FReport;
    std::vector<kj::TKJConjScenario*> FScenarios; // the current market, then the report's scenarios
    kj::TKJSampleView FSample;
    kj::TKJShareRule FRule;
    nlohmann::ordered_json FFit; // the fitted scale (--fit-scale), else null

    // The input of a simulation of AScen, the current market's choices AMarketChoices (empty for the
    // current market itself).
    kj::TKJSimInput InputFor(const kj::TKJConjScenario& AScen, const kj::TKJChoiceRows& AMarketChoices) const;
};

// Opens and prepares per the options; ECli on a refused option. AFlex is checked between the filter and the
// report (as simulate's --flex); -1 when empty.
// With AUserReport the project's saved user report is read too (the export's workbook holds it).
TCliSimulation PrepareSimulation(const TSimulateOptions& AOptions, std::ostream& AErr, int* AFlexAttr = nullptr,
                                 bool AUserReport = false);

} // namespace cli
