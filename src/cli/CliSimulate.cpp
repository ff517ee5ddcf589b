// `quantello simulate`: the current market and the scenarios of a report, simulated as the viewer
// does it, printed as JSON.

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/CliCommands.h"
#include "cli/CliCommon.h"
#include "cli/CliProject.h"
#include "model/KJConjRep.h"
#include "model/KJFitScale.h"
#include "model/KJSimulate.h"
#include "xr/XRAppVersion.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"
#include "yac/YACStrings.h"

namespace cli {
namespace {

using ordered_json = nlohmann::ordered_json;

void ApplyWeight(kj::TKJProject& AProject, const std::string& AWeight, std::uint8_t ALang) {
    if (AWeight.empty()) {
        return; // the first weight, as the viewer selects it
    }
    if (AWeight == "none") {
        AProject.ChooseWeight(-1);
        return;
    }
    const kj::TKJVars& vars = *AProject.FVars;
    int index = -1;
    const int count = vars.WeightCount();
    if (!yac::ParseInt32(AWeight, index)) {
        throw ECli(
            "--weight " + AWeight + ": " +
            Bilingual("oczekiwano numeru wagi (od 0) albo none", "expected a weight index (from 0) or none", ALang));
    }
    if (index < 0 || index >= count) {
        throw ECli("--weight " + AWeight + ": " +
                   (count == 0 ? Bilingual("projekt nie ma wag", "the project has no weights", ALang)
                               : Bilingual("projekt ma wagi 0-" + std::to_string(count - 1),
                                           "the project has the weights 0-" + std::to_string(count - 1), ALang)));
    }
    AProject.ChooseWeight(index);
}

void ApplyFilter(kj::TKJProject& AProject, const std::vector<std::string>& AFilters, std::uint8_t ALang) {
    const kj::TKJVars& vars = *AProject.FVars;
    std::map<int, std::vector<std::uint8_t>> chosen; // variable -> value flags
    for (const std::string& filter : AFilters) {
        const auto fail = [&](const std::string& APolish, const std::string& AEnglish) {
            throw ECli("--filter " + filter + ": " + Bilingual(APolish, AEnglish, ALang));
        };
        const auto eq = filter.find('=');
        if (eq == std::string::npos || eq == 0) {
            fail("oczekiwano ZMIENNA=KOD[,KOD...]", "expected VARID=CODE[,CODE...]");
        }
        const std::string id = filter.substr(0, eq);
        int varIdx = -1;
        for (int v = 0; v < vars.Count(); ++v) {
            if (vars.At(v) != nullptr && kj::SameIDText(vars.At(v)->FID, id)) {
                varIdx = v;
                break;
            }
        }
        if (varIdx < 0) {
            fail("nieznana zmienna '" + id + "'", "unknown variable '" + id + "'");
        }
        const kj::TKJVarCAT* var = vars.AtCAT(varIdx);
        if (var == nullptr) {
            fail("zmienna '" + id + "' nie jest kategorialna", "the variable '" + id + "' is not categorical");
        }
        auto& flags = chosen[varIdx];
        flags.resize(static_cast<std::size_t>(var->FValCount), 0);
        std::string_view codes = std::string_view(filter).substr(eq + 1);
        if (codes.empty()) {
            fail("brak kodów", "no codes");
        }
        while (true) {
            const auto comma = codes.find(',');
            const std::string_view code = codes.substr(0, comma);
            int value = 0;
            if (!yac::ParseInt32(code, value)) {
                fail("'" + std::string(code) + "' nie jest kodem (liczbą całkowitą)",
                     "'" + std::string(code) + "' is not a code (a whole number)");
            }
            const int idx = var->GetValIdx(value);
            if (idx < 0) {
                fail("zmienna " + var->FID + " nie ma kodu " + std::string(code),
                     "the variable " + var->FID + " has no code " + std::string(code));
            }
            flags[static_cast<std::size_t>(idx)] = 1;
            if (comma == std::string_view::npos) {
                break;
            }
            codes.remove_prefix(comma + 1);
        }
    }
    for (const auto& [varIdx, flags] : chosen) {
        AProject.ChooseValues(varIdx, flags);
    }
}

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
    ordered_json groups = ordered_json::array();
    for (int g = 0; g < AProject.FGroups.Count(); ++g) {
        const kj::TKJAttrGroup* group = AProject.FGroups.At(g);
        ordered_json items = ordered_json::array();
        for (int i = 0; i < group->Count(); ++i) {
            const auto gi = static_cast<std::size_t>(g);
            const auto ii = static_cast<std::size_t>(i);
            const double share = gi < AResult.FPrefGroupArr.size() && ii < AResult.FPrefGroupArr[gi].size()
                                     ? AResult.FPrefGroupArr[gi][ii]
                                     : 0.0;
            items.push_back({{"name", yac::LangStr(group->At(i)->FName)}, {"share", Number(share)}});
        }
        groups.push_back({{"name", yac::LangStr(group->FName)}, {"items", std::move(items)}});
    }
    scen["groups"] = std::move(groups);
    return scen;
}

} // namespace

void RunSimulate(const TSimulateOptions& AOptions, std::ostream& AOut, std::ostream& AErr) {
    const std::uint8_t lang = AOptions.FLang;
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
    kj::TKJShareRule rule;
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
    load.FLoadUserReport = false; // the simulation reads no user report
    const std::unique_ptr<kj::TKJProject> project = OpenProject(AOptions.FProject, load, lang, AErr);
    kj::TKJVars& vars = *project->FVars;
    kj::TKJConj& conj = *project->FConj;

    // The command line is checked before anything is simulated.
    ApplyWeight(*project, AOptions.FWeight, lang);
    ApplyFilter(*project, AOptions.FFilter, lang);
    int flexAttr = -1;
    if (!AOptions.FFlex.empty()) {
        flexAttr = conj.GetAttrIdxByID(AOptions.FFlex);
        if (flexAttr < 0) {
            throw ECli("--flex " + AOptions.FFlex + ": " + Bilingual("nieznany atrybut", "unknown attribute", lang));
        }
        if (flexAttr == 0) {
            throw ECli("--flex " + AOptions.FFlex + ": " +
                       Bilingual("elastyczności nie liczy się dla marki (pierwszego atrybutu)",
                                 "flexibility is not calculated for the brand (the first attribute)", lang));
        }
    }

    std::unique_ptr<kj::TKJConjRep> report;
    if (!AOptions.FReport.empty()) {
        const std::filesystem::path path(std::u8string(AOptions.FReport.begin(), AOptions.FReport.end()));
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            throw ECli(AOptions.FReport + ": " + Bilingual("plik nie istnieje", "file not found", lang));
        }
        TCliDialogsScope dialogs;
        try {
            report =
                kj::TKJConjRep::LoadReportFile(path, project->FSurveyID, xr::TXRAppVersion::Viewer().FAppPass, conj);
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
    }

    std::vector<const kj::TKJConjScenario*> scenarios{project->FMarket.get()};
    if (report) {
        for (int i = 0; i < report->FScenarioList.Count(); ++i) {
            scenarios.push_back(report->FScenarioList.At(i));
        }
    }
    int compareK = -1;
    int compareL = -1;
    if (!AOptions.FCompare.empty()) {
        const auto comma = AOptions.FCompare.find(',');
        const bool ok = comma != std::string::npos &&
                        yac::ParseInt32(std::string_view(AOptions.FCompare).substr(0, comma), compareK) &&
                        yac::ParseInt32(std::string_view(AOptions.FCompare).substr(comma + 1), compareL);
        if (!ok) {
            throw ECli("--compare " + AOptions.FCompare + ": " +
                       Bilingual("oczekiwano K,L (numery scenariuszy)", "expected K,L (scenario numbers)", lang));
        }
        const int count = static_cast<int>(scenarios.size());
        if (compareK < 0 || compareK >= count || compareL < 0 || compareL >= count) {
            throw ECli("--compare " + AOptions.FCompare + ": " +
                       Bilingual("scenariusze mają numery 0-" + std::to_string(count - 1) + " (0: aktualny rynek)",
                                 "the scenarios are numbered 0-" + std::to_string(count - 1) + " (0: current market)",
                                 lang));
        }
    }

    ordered_json root;
    root["records"] = vars.FRecCount;
    root["filtered_records"] = vars.FRecCountFN;
    root["filtered_weight"] = Number(vars.FRecCountWF);
    // One view of the sample for every simulation; the current market first, as the new-brand rule of
    // every other scenario reads its choices.
    const kj::TKJSampleView sample = kj::TKJSampleView::Of(vars);
    std::vector<kj::TKJSimResult> results;
    results.reserve(scenarios.size());
    const auto inputFor = [&](const kj::TKJConjScenario& AScen) {
        kj::TKJSimInput input =
            project->SimInput(AScen, results.empty() ? kj::TKJChoiceRows{} : results.front().Choices());
        input.FSample = sample;
        input.FRule.FKind = rule.FKind;
        input.FRule.FScale = rule.FScale;
        return input;
    };
    if (AOptions.FFitScale) {
        const kj::TKJScaleFit fit = kj::FitScale(inputFor(*project->FMarket));
        if (!fit.FOk) {
            throw ECli("--fit-scale: " + Bilingual("aktualny rynek nie ma aktywnych ofert",
                                                   "the current market has no active offer", lang));
        }
        rule.FScale = fit.FScale;
        root["fit"] = {
            {"scale", Number(fit.FScale)}, {"mean_abs_diff_pp", Number(fit.FMeanAbsDiff)}, {"offers", fit.FOffers}};
    }
    // First choice, the default, keeps the output as it was (stored references compare its keys); any
    // other rule is named with its parameters.
    if (rule.FKind != kj::TKJShareRuleKind::FirstChoice) {
        root["rule"] = {{"name", std::string(kj::ShareRuleName(rule.FKind))}, {"scale", Number(rule.FScale)}};
    }
    ordered_json scenJson = ordered_json::array();
    for (const kj::TKJConjScenario* scen : scenarios) {
        results.push_back(kj::Simulate(inputFor(*scen)));
        scenJson.push_back(ScenarioJson(*scen, results.back(), *project));
    }
    ordered_json comparison;
    if (compareK >= 0) {
        const auto k = static_cast<std::size_t>(compareK);
        const auto l = static_cast<std::size_t>(compareL);
        const kj::TKJSwitchingTable table = kj::CalcSwitchingTable(results[k], scenarios[k]->Count(), results[l],
                                                                   scenarios[l]->Count(), sample, project->FShareBase);
        comparison = ordered_json::array();
        for (int row = 0; row < table.FRows; ++row) {
            ordered_json cells = ordered_json::array();
            for (int col = 0; col < table.FCols; ++col) {
                cells.push_back(table.HasValue(row, col) ? Number(table.Value(row, col)) : ordered_json(nullptr));
            }
            comparison.push_back(std::move(cells));
        }
    }
    if (flexAttr > 0) {
        for (std::size_t s = 0; s < scenarios.size(); ++s) {
            const kj::TKJSimResult flexResult = kj::SimulateFlex(inputFor(*scenarios[s]), flexAttr);
            ordered_json flex = ordered_json::array();
            for (const auto& row : flexResult.FPrefArr) {
                ordered_json values = ordered_json::array();
                for (const double v : row) {
                    values.push_back(Number(v));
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
