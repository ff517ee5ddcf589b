// `quantello simulate`: the current market and the scenarios of a report, simulated as the viewer
// does it, printed as JSON.

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <tuple>

#include "cli/CliCommands.h"
#include "cli/CliCommon.h"
#include "cli/CliProject.h"
#include "cli/CliSimulateOptions.h"
#include "cli/CliSimulation.h"
#include "model/KJConjRep.h"
#include "model/KJFitScale.h"
#include "model/KJResultTable.h"
#include "model/KJSimulate.h"
#include "xr/XRAppVersion.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"
#include "yac/YACStrings.h"

namespace cli {
namespace {

using ordered_json = nlohmann::ordered_json;

ordered_json Number(double AValue) {
    return std::isfinite(AValue) ? ordered_json(AValue) : ordered_json(nullptr);
}

ordered_json ScenarioJson(const kj::TKJConjScenario& AScen, const kj::TKJSimResult& AResult,
                          const kj::TKJProject& AProject) {
    const kj::TKJConj& conj = *AProject.FConj;
    ordered_json scen;
    scen["name"] = yac::LangStr(AScen.FName);
    scen["max_pref"] = AResult.FMaxPref > kj::KJMissingValue ? ordered_json(AResult.FMaxPref) : ordered_json(nullptr);
    ordered_json offers = ordered_json::array();
    for (int k = 0; k < AScen.Count(); ++k) {
        const kj::TKJConjOffer& offer = *AScen.Offer(k);
        const auto ki = static_cast<std::size_t>(k);
        const kj::TKJOfferResult figures = ki < AResult.FOffers.size() ? AResult.FOffers[ki] : kj::TKJOfferResult{};
        ordered_json levels = ordered_json::array();
        for (int a = 0; a < conj.Count() && static_cast<std::size_t>(a) < offer.FAttrLvl.size(); ++a) {
            const kj::TKJConjAttr* attr = conj.At(a);
            levels.push_back(attr->IsNUM() ? attr->GetLvlLabel(offer.FAttrLvl[static_cast<std::size_t>(a)])
                                           : attr->GetLvlLabelEx(offer.GetAttrLvlInt(a).L1));
        }
        ordered_json sob = ordered_json::array();
        if (ki < AResult.FSOBArr.size()) {
            for (const double v : AResult.FSOBArr[ki]) {
                sob.push_back(Number(v));
            }
        }
        ordered_json item;
        item["active"] = offer.FActive;
        item["levels"] = std::move(levels);
        item["share"] = Number(figures.FPref);
        item["mean_util"] = {Number(figures.FMeanUtil[1]), Number(figures.FMeanUtil[2]), Number(figures.FMeanUtil[3])};
        item["mean_util_base"] = {Number(figures.FMeanUtilBase[1]), Number(figures.FMeanUtilBase[2]),
                                  Number(figures.FMeanUtilBase[3])};
        item["first_choice_n"] = ki < AResult.FSOBBaseNArr.size() ? AResult.FSOBBaseNArr[ki] : 0;
        item["first_choice_weight"] = Number(ki < AResult.FSOBBaseArr.size() ? AResult.FSOBBaseArr[ki] : 0.0);
        item["sob"] = std::move(sob);
        item["reach"] = Number(figures.FBaseYearProp);
        offers.push_back(std::move(item));
    }
    scen["offers"] = std::move(offers);
    // The window's product-group table: each group's heading row, then its items.
    const kj::TKJGroupsTable table = kj::GroupsTable(AScen, nullptr, AProject.FGroups, *AProject.FVars);
    ordered_json groups = ordered_json::array();
    for (const std::vector<kj::TKJCell>& row : table.FRows) {
        if (row.size() == 1) {
            groups.push_back({{"name", row[0].FText}, {"items", ordered_json::array()}});
        } else if (!groups.empty()) {
            groups.back()["items"].push_back({{"name", row[0].FText}, {"share", Number(row[1].FValue.value_or(0.0))}});
        }
    }
    scen["groups"] = std::move(groups);
    return scen;
}

} // namespace

kj::TKJSimInput TCliSimulation::InputFor(const kj::TKJConjScenario& AScen) const {
    kj::TKJSimInput input =
        FProject->SimInput(AScen, FResults.empty() ? kj::TKJChoiceRows{} : FResults.front().Choices());
    input.FSample = FSample;
    input.FRule.FKind = FRule.FKind;
    input.FRule.FScale = FRule.FScale;
    return input;
}

TCliSimulation SimulateFromOptions(const TSimulateOptions& AOptions, std::ostream& AErr, bool AUserReport) {
    const std::uint8_t lang = AOptions.FLang;
    TCliSimulation run;
    kj::TKJProjectLoadOptions load;
    if (AOptions.FEpsilon) {
        if (!(*AOptions.FEpsilon >= 0)) {
            throw ECli("--epsilon: " +
                       Bilingual("tolerancja nie może być ujemna", "the tolerance must not be negative", lang));
        }
        load.FCalcEpsilon = *AOptions.FEpsilon;
    }
    load.FThreads = AOptions.FThreads;
    load.FShareBase = kj::ShareBaseFromName(AOptions.FShareBase).value_or(kj::TKJShareBase::Filtered);
    kj::TKJShareRule& rule = run.FRule;
    rule.FKind = kj::ShareRuleFromName(AOptions.FRule).value_or(kj::TKJShareRuleKind::FirstChoice);
    if (rule.FKind == kj::TKJShareRuleKind::FirstChoice && (AOptions.FScale || AOptions.FFitScale)) {
        throw ECli(std::string(AOptions.FScale ? "--scale" : "--fit-scale") + ": " +
                   Bilingual("skala dotyczy reguły logit (--rule logit)",
                             "the scale belongs to the logit rule (--rule logit)", lang));
    }
    if (AOptions.FScale) {
        const double scale = *AOptions.FScale;
        if (!(scale > 0) || !std::isfinite(scale)) {
            throw ECli("--scale: " +
                       Bilingual("skala musi być liczbą większą od 0", "the scale must be a number above 0", lang));
        }
        rule.FScale = scale;
    }
    load.FBaseScenarioFile = AOptions.FBase;
    load.FLoadUserReport = AUserReport; // the simulation itself reads no user report
    run.FProject = OpenProject(AOptions.FProject, load, lang, AErr);
    rule.FCalcEpsilon = run.FProject->FCalcEpsilon;
    kj::TKJVars& vars = *run.FProject->FVars;
    kj::TKJConj& conj = *run.FProject->FConj;

    // The command line is checked before anything is simulated.
    ApplyWeight(*run.FProject, AOptions.FWeight, lang);
    ApplyFilter(*run.FProject, AOptions.FFilter, lang);
    run.FFlexAttr = FlexAttribute(conj, AOptions.FFlex, lang);

    if (!AOptions.FReport.empty()) {
        const std::filesystem::path path(std::u8string(AOptions.FReport.begin(), AOptions.FReport.end()));
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            throw ECli(AOptions.FReport + ": " + Bilingual("plik nie istnieje", "file not found", lang));
        }
        TCliDialogsScope dialogs;
        kj::TKJReadNotes notes;
        try {
            run.FReport = kj::TKJConjRep::LoadReportFile(path, run.FProject->FSurveyID,
                                                         xr::TXRAppVersion::Viewer().FAppPass, conj, &notes);
        } catch (const yac::EYAC& e) {
            throw ECli(OneLine(e, lang));
        }
        if (!run.FReport) {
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

    run.FScenarios.push_back(run.FProject->FMarket.get());
    if (run.FReport) {
        for (int i = 0; i < run.FReport->FScenarioList.Count(); ++i) {
            run.FScenarios.push_back(run.FReport->FScenarioList.At(i));
        }
    }
    std::tie(run.FCompareK, run.FCompareL) =
        CompareScenarios(AOptions.FCompare, static_cast<int>(run.FScenarios.size()), lang);

    // One view of the sample for every simulation; the current market first, as the new-brand rule of
    // every other scenario reads its choices.
    run.FSample = kj::TKJSampleView::Of(vars);
    run.FResults.reserve(run.FScenarios.size());
    if (AOptions.FFitScale) {
        run.FFit = kj::FitScale(run.InputFor(*run.FProject->FMarket));
        if (!run.FFit->FOk) {
            throw ECli("--fit-scale: " + Bilingual("aktualny rynek nie ma aktywnych ofert",
                                                   "the current market has no active offer", lang));
        }
        rule.FScale = run.FFit->FScale;
    }
    for (kj::TKJConjScenario* scen : run.FScenarios) {
        run.FResults.push_back(kj::Simulate(run.InputFor(*scen)));
        // The result tables read the scenario's own result fields.
        scen->ApplyResult(kj::TKJSimResult(run.FResults.back()));
    }
    return run;
}

void RunSimulate(const TSimulateOptions& AOptions, std::ostream& AOut, std::ostream& AErr) {
    TCliSimulation run = SimulateFromOptions(AOptions, AErr);
    const kj::TKJProject& project = *run.FProject;
    const kj::TKJVars& vars = *project.FVars;
    const kj::TKJConj& conj = *project.FConj;
    const kj::TKJShareRule& rule = run.FRule;
    const std::vector<kj::TKJConjScenario*>& scenarios = run.FScenarios;
    const std::vector<kj::TKJSimResult>& results = run.FResults;
    const int flexAttr = run.FFlexAttr;
    const int compareK = run.FCompareK;
    const int compareL = run.FCompareL;
    const kj::TKJSampleView& sample = run.FSample;
    const auto inputFor = [&run](const kj::TKJConjScenario& AScen) { return run.InputFor(AScen); };

    ordered_json root;
    root["records"] = vars.FRecCount;
    root["filtered_records"] = vars.FRecCountFN;
    root["filtered_weight"] = Number(vars.FRecCountWF);
    if (run.FFit) {
        root["fit"] = {{"scale", Number(run.FFit->FScale)},
                       {"mean_abs_diff_pp", Number(run.FFit->FMeanAbsDiff)},
                       {"offers", run.FFit->FOffers}};
    }
    // First choice, the default, keeps the output as it was (stored references compare its keys); any
    // other rule is named with its parameters.
    if (rule.FKind != kj::TKJShareRuleKind::FirstChoice) {
        root["rule"] = {{"name", std::string(kj::ShareRuleName(rule.FKind))}, {"scale", Number(rule.FScale)}};
    }
    ordered_json scenJson = ordered_json::array();
    for (std::size_t s = 0; s < scenarios.size(); ++s) {
        scenJson.push_back(ScenarioJson(*scenarios[s], results[s], project));
    }
    ordered_json comparison;
    if (compareK >= 0) {
        const auto k = static_cast<std::size_t>(compareK);
        const auto l = static_cast<std::size_t>(compareL);
        // The window's comparison table: its switching columns (column 0 holds the shares).
        const kj::TKJComparisonTable table =
            kj::ComparisonTable(*scenarios[k], *scenarios[l],
                                kj::CalcSwitchingTable(results[k], scenarios[k]->Count(), results[l],
                                                       scenarios[l]->Count(), sample, project.FShareBase),
                                vars);
        comparison = ordered_json::array();
        for (int row = 0; row < table.RowCount(); ++row) {
            ordered_json cells = ordered_json::array();
            for (int col = 1; col < table.ColCount(); ++col) {
                const std::optional<double>& value = table.Cell(row, col).FValue;
                cells.push_back(value ? Number(*value) : ordered_json(nullptr));
            }
            comparison.push_back(std::move(cells));
        }
    }
    if (flexAttr > 0) {
        for (std::size_t s = 0; s < scenarios.size(); ++s) {
            scenarios[s]->ApplyFlexResult(kj::SimulateFlex(inputFor(*scenarios[s]), flexAttr));
            // The window's flexibility table: a row per offer, a share per level.
            const kj::TKJResultTable table = kj::FlexTable(*scenarios[s], *conj.At(flexAttr), vars);
            ordered_json flex = ordered_json::array();
            for (const std::vector<kj::TKJCell>& row : table.FRows) {
                ordered_json values = ordered_json::array();
                for (const kj::TKJCell& cell : row) {
                    values.push_back(Number(cell.FValue.value_or(0.0)));
                }
                flex.push_back(std::move(values));
            }
            scenJson[s]["flex"] = std::move(flex);
        }
    }
    root["scenarios"] = std::move(scenJson);
    if (compareK >= 0) {
        root["comparison"] = std::move(comparison);
    }
    AOut << root.dump(1, ' ', false, ordered_json::error_handler_t::replace) << "\n";
}

} // namespace cli
