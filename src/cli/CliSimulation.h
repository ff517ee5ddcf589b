#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <vector>

#include "cli/CliCommands.h"
#include "model/KJConjRep.h"
#include "model/KJFitScale.h"
#include "model/KJProject.h"
#include "model/KJSimInput.h"
#include "model/KJSimResult.h"

// What `quantello simulate` and `quantello export` share: the project opened and its scenarios
// simulated as the options of simulate say.
namespace cli {

struct TCliSimulation {
    std::unique_ptr<kj::TKJProject> FProject;
    std::unique_ptr<kj::TKJConjRep> FReport;
    std::vector<kj::TKJConjScenario*> FScenarios; // the current market, then the report's scenarios
    std::vector<kj::TKJSimResult> FResults;       // one per scenario, each applied to its scenario
    kj::TKJSampleView FSample;
    kj::TKJShareRule FRule;
    std::optional<kj::TKJScaleFit> FFit; // --fit-scale
    int FFlexAttr = -1;                  // --flex
    int FCompareK = -1;                  // --compare K,L
    int FCompareL = -1;

    // The input of a simulation of AScen under the options' rule, over the options' sample.
    kj::TKJSimInput InputFor(const kj::TKJConjScenario& AScen) const;
};

// Opens the project, checks every option against it (ECli on a bad one), loads the report and
// simulates the current market and every scenario. With AUserReport the project's saved user report is
// read too (the export's workbook holds it).
TCliSimulation SimulateFromOptions(const TSimulateOptions& AOptions, std::ostream& AErr, bool AUserReport = false);

} // namespace cli
