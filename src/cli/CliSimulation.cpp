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
#include "model/analysis/KJFitScale.h"
#include "xr/XRAppVersion.h"
#include "yac/YACClasses.h"

namespace cli {
namespace {

// JSON has no NaN or infinity, so non-finite values become null; finite values pass through
// unchanged.
nlohmann::ordered_json Number(double AValue) {
    return std::isfinite(AValue) ? nlohmann::ordered_json(AValue) : nlohmann::ordered_json(nullptr);
}

// The share rule and its parameters from the command line; a parameter of another rule, or a value the
// rule does not take, is refused.
kj::TKJShareRule RuleOf(const TSimulateOptions& AOptions, std::uint8_t ALang) {
    kj::TKJShareRule rule;
    // An unrecognised or empty rule name falls back to first choice, and the checks below judge
    // every other option against that kind.
    rule.FKind = kj::ShareRuleFromName(AOptions.FRule).value_or(kj::TKJShareRuleKind::FirstChoice);
    const bool logit = rule.FKind == kj::TKJShareRuleKind::Logit;
    const bool rfc = rule.FKind == kj::TKJShareRuleKind::Rfc;
    // Each option's rule is checked before any option's value, so "--scale 0" under first choice
    // is refused for the wrong rule, not for the value.
    if (!logit && AOptions.FScale) {
        throw ECli("--scale: " + Bilingual("skala dotyczy reguły logit (--rule logit)",
                                           "the scale belongs to the logit rule (--rule logit)", ALang));
    }
    if (!logit && !rfc && AOptions.FFitScale) {
        throw ECli("--fit-scale: " + Bilingual("dopasowanie dotyczy reguł logit i rfc (--rule logit, --rule rfc)",
                                               "fitting belongs to the logit and rfc rules (--rule logit, --rule rfc)",
                                               ALang));
    }
    // Each of the three RFC-only options given under another rule is refused with its own name.
    for (const auto& [given, name] : {std::pair{AOptions.FDraws.has_value(), "--draws"},
                                      std::pair{AOptions.FAttrError.has_value(), "--attribute-error"},
                                      std::pair{AOptions.FProductError.has_value(), "--product-error"}}) {
        if (given && !rfc) {
            throw ECli(std::string(name) + ": " +
                       Bilingual("parametr reguły losowego pierwszego wyboru (--rule rfc)",
                                 "a parameter of the randomized first-choice rule (--rule rfc)", ALang));
        }
    }
    if (AOptions.FScale) {
        const double scale = *AOptions.FScale;
        // Written negated so that NaN is refused along with 0 and negative values.
        if (!(scale > 0) || !std::isfinite(scale)) {
            throw ECli("--scale: " +
                       Bilingual("skala musi być liczbą większą od 0", "the scale must be a number above 0", ALang));
        }
        rule.FScale = scale;
    }
    if (AOptions.FDraws) {
        // Draws must lie in 1..kMaxDraws, both bounds inclusive.
        if (*AOptions.FDraws < 1 || *AOptions.FDraws > kj::TKJRfcParams::kMaxDraws) {
            throw ECli("--draws: " + Bilingual("liczba losowań musi być od 1 do 100000",
                                               "the number of draws must be from 1 to 100000", ALang));
        }
        rule.FRfc.FDraws = *AOptions.FDraws;
    }
    // Each tuple pairs an optional with a pointer to the rule field it sets, so one loop both
    // checks and writes the two error magnitudes.
    for (const auto& [given, field, name] :
         {std::tuple{AOptions.FAttrError, &rule.FRfc.FAttrError, "--attribute-error"},
          std::tuple{AOptions.FProductError, &rule.FRfc.FProductError, "--product-error"}}) {
        if (!given) {
            continue;
        }
        // 0 is allowed; negative values, NaN and infinity are refused.
        if (!(*given >= 0) || !std::isfinite(*given)) {
            throw ECli(std::string(name) + ": " +
                       Bilingual("wielkość błędu musi być liczbą nie mniejszą niż 0",
                                 "the error magnitude must be a number of at least 0", ALang));
        }
        *field = *given;
    }
    // Parsed by the same SeedOption as the bootstrap's --seed, and stored whatever the rule kind.
    if (const std::optional<std::uint64_t> seed = SeedOption(AOptions.FSeed, ALang)) {
        rule.FRfc.FSeed = *seed;
    }
    // Runs after the magnitudes are set, so it sees the given values or the rule's defaults; with
    // both at 0 there is nothing for a fitted scale to act on.
    if (rfc && AOptions.FFitScale && rule.FRfc.FAttrError == 0 && rule.FRfc.FProductError == 0) {
        throw ECli("--fit-scale: " + Bilingual("oba błędy są zerowe, nie ma czego skalować",
                                               "both error magnitudes are 0, there is nothing to scale", ALang));
    }
    return rule;
}

} // namespace

// Starts from the project's own input for the scenario, then replaces the sample view and the
// rule's kind, scale and RFC parameters with the prepared ones. This is how a scale fitted in
// PrepareSimulation reaches every scenario simulated through this method.
kj::TKJSimInput TCliSimulation::InputFor(const kj::TKJConjScenario& AScen,
                                         const kj::TKJChoiceRows& AMarketChoices) const {
    kj::TKJSimInput input = FProject->SimInput(AScen, AMarketChoices);
    input.FSample = FSample;
    input.FRule.FKind = FRule.FKind;
    input.FRule.FScale = FRule.FScale;
    input.FRule.FRfc = FRule.FRfc;
    return input;
}

TCliSimulation PrepareSimulation(const TSimulateOptions& AOptions, std::ostream& AErr, int* AFlexAttr,
                                 bool AUserReport) {
    TCliSimulation sim;
    const std::uint8_t lang = AOptions.FLang;
    kj::TKJProjectLoadOptions load;
    // The negated test also refuses NaN.
    if (AOptions.FEpsilon) {
        if (!(*AOptions.FEpsilon >= 0)) {
            throw ECli("--epsilon: " +
                       Bilingual("tolerancja nie może być ujemna", "the tolerance must not be negative", lang));
        }
        load.FCalcEpsilon = *AOptions.FEpsilon;
    }
    load.FThreads = AOptions.FThreads;
    // An unrecognised share base falls back to Filtered.
    load.FShareBase = kj::ShareBaseFromName(AOptions.FShareBase).value_or(kj::TKJShareBase::Filtered);
    // The rule options are judged before OpenProject, so a wrong rule option fails before the
    // project is loaded.
    const kj::TKJShareRule rule = RuleOf(AOptions, lang);
    load.FBaseScenarioFile = AOptions.FBase;
    load.FLoadUserReport = AUserReport; // the simulation itself reads no user report
    sim.FProject = OpenProject(AOptions.FProject, load, lang, AErr);
    kj::TKJProject* project = sim.FProject.get();
    kj::TKJConj& conj = *project->FConj;

    // The command line is checked before anything is simulated.
    ApplyWeight(*project, AOptions.FWeight, lang);
    // Runs after the project is open, because weights and filter variables are looked up in it.
    ApplyFilter(*project, AOptions.FFilter, lang);
    const int flexAttr = FlexAttribute(conj, AOptions.FFlex, lang);
    // The flex attribute is checked even when the caller passes no place to store it.
    if (AFlexAttr != nullptr) {
        *AFlexAttr = flexAttr;
    }

    std::unique_ptr<kj::TKJConjRep>& report = sim.FReport;
    if (!AOptions.FReport.empty()) {
        // Built from a u8string so that the option's bytes are read as UTF-8 rather than in the
        // narrow locale encoding.
        const std::filesystem::path path(std::u8string(AOptions.FReport.begin(), AOptions.FReport.end()));
        std::error_code ec;
        // This overload does not throw, so a missing path, a directory or an unreadable path are
        // all refused alike.
        if (!std::filesystem::is_regular_file(path, ec)) {
            throw ECli(AOptions.FReport + ": " + Bilingual("plik nie istnieje", "file not found", lang));
        }
        // Collects what loading the report would have shown as dialogs, so a refusal can quote the
        // reasons in its one-line message.
        TCliDialogsScope dialogs;
        kj::TKJReadNotes notes;
        try {
            report = kj::TKJConjRep::LoadReportFile(path, project->FSurveyID, xr::TXRAppVersion::Viewer().FAppPass,
                                                    conj, &notes);
        } catch (const yac::EYAC& e) {
            // Load errors become the command line's one-line ECli.
            throw ECli(OneLine(e, lang));
        }
        // A null report with no exception thrown means the file was refused; each collected dialog
        // text is appended in parentheses.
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

    // Index 0 is always the current market, which matches --compare's "0: current market".
    sim.FScenarios = {project->FMarket.get()};
    if (report) {
        for (int i = 0; i < report->FScenarioList.Count(); ++i) {
            sim.FScenarios.push_back(report->FScenarioList.At(i));
        }
    }
    sim.FSample = kj::TKJSampleView::Of(*project->FVars);
    sim.FRule = rule;
    if (AOptions.FFitScale) {
        // The fit runs on the current market with empty market choices, as InputFor expects for
        // the market itself, using the rule as parsed; only afterwards does FRule take the fitted
        // scale.
        const kj::TKJScaleFit fit = kj::FitScale(sim.InputFor(*project->FMarket, {}));
        if (!fit.FOk) {
            throw ECli("--fit-scale: " + Bilingual("aktualny rynek nie ma aktywnych ofert",
                                                   "the current market has no active offer", lang));
        }
        sim.FRule = kj::WithFittedScale(sim.FRule, fit.FScale);
        // Non-finite fit values are stored as JSON null. Without --fit-scale, FFit stays
        // default-constructed, which is null.
        sim.FFit = {
            {"scale", Number(fit.FScale)}, {"mean_abs_diff_pp", Number(fit.FMeanAbsDiff)}, {"offers", fit.FOffers}};
    }
    return sim;
}

} // namespace cli
