// The preparation every simulating subcommand shares (see CliSimulation.h).

#include "cli/CliSimulation.h"

#include <cmath>
#include <filesystem>
#include <ostream>
#include <tuple>
#include <utility>

#include "cli/CliCommon.h"
#include "cli/CliProject.h"
#include "cli/CliSimulateOptions.h"
#include "model/KJFitScale.h"
#include "xr/XRAppVersion.h"
#include "yac/YACClasses.h"

namespace cli {
namespace {

nlohmann::ordered_json Number(double AValue) {
    return std::isfinite(AValue) ? nlohmann::ordered_json(AValue) : nlohmann::ordered_json(nullptr);
}

// The share rule and its parameters from the command line; a parameter of another rule, or a value the
// rule does not take, is refused.
kj::TKJShareRule RuleOf(const TSimulateOptions& AOptions, std::uint8_t ALang) {
    const kj::TKJShareRule rule = RuleOf(AOptions, lang);
    load.FBaseScenarioFile = AOptions.FBase;
    load.FLoadUserReport = false; // the simulation reads no user report
    sim.FProject = OpenProject(AOptions.FProject, load, lang, AErr);
    kj::TKJProject* project = sim.FProject.get();
    kj::TKJConj& conj = *project->FConj;

    // The command line is checked before anything is simulated.
    ApplyWeight(*project, AOptions.FWeight, lang);
    ApplyFilter(*project, AOptions.FFilter, lang);
    const int flexAttr = FlexAttribute(conj, AOptions.FFlex, lang);
    if (AFlexAttr != nullptr) {
        *AFlexAttr = flexAttr;
    }

    std::unique_ptr<kj::TKJConjRep>& report = sim.FReport;
    if (!AOptions.FReport.empty()) {
        const std::filesystem::path path(std::u8string(AOptions.FReport.begin(), AOptions.FReport.end()));
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            throw ECli(AOptions.FReport + ": " + Bilingual("plik nie istnieje", "file not found", lang));
        }
        TCliDialogsScope dialogs;
        kj::TKJReadNotes notes;
        try {
            report = kj::TKJConjRep::LoadReportFile(path, project->FSurveyID, xr::TXRAppVersion::Viewer().FAppPass,
                                                    conj, &notes);
        } catch (const yac::EYAC& e) {
            throw ECli(OneLine(e, lang));
        }
        if (!report) {
            std::string message =
                AOptions.FReport + ": " + Bilingual("plik raportu odrzucony", "report file refused", lang);
            for (const std::string& shown : dialogs.Take()) {
                message += " (" + shown + ")";
            }
            throw ECli(message);
        }
        // What did not fit the project was skipped or replaced: the report still runs, the user is told.
        if (!notes.empty()) {
            AErr << "quantello: " << Bilingual("ostrzeżenie: ", "warning: ", lang)
                 << kj::TKJConjRep::ReadNotesText(notes, lang) << "\n";
        }
    }

    sim.FScenarios = {project->FMarket.get()};
    if (report) {
        for (int i = 0; i < report->FScenarioList.Count(); ++i) {
            sim.FScenarios.push_back(report->FScenarioList.At(i));
        }
    }
    sim.FSample = kj::TKJSampleView::Of(*project->FVars);
    sim.FRule = rule;
    if (AOptions.FFitScale) {
        const kj::TKJScaleFit fit = kj::FitScale(sim.InputFor(*project->FMarket, {}));
        if (!fit.FOk) {
            throw ECli("--fit-scale: " + Bilingual("aktualny rynek nie ma aktywnych ofert",
                                                   "the current market has no active offer", lang));
        }
        sim.FRule = kj::WithFittedScale(sim.FRule, fit.FScale);
        sim.FFit = {
            {"scale", Number(fit.FScale)}, {"mean_abs_diff_pp", Number(fit.FMeanAbsDiff)}, {"offers", fit.FOffers}};
    }
    return sim;
}

} // namespace cli
