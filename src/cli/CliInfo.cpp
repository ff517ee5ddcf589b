// `quantello info`: the survey and the conjoint model of a project as JSON.

#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/CliCommands.h"
#include "cli/CliCommon.h"
#include "cli/CliProject.h"
#include "yac/YACLangStr.h"

namespace cli {

using ordered_json = nlohmann::ordered_json;

// Opens the project named by the options and prints one JSON object that describes it. The object
// holds the survey identifier and the record count, the conjoint model's minimum utility and its
// permission flags, and each categorical variable with its value codes, labels and counts. It also
// holds each weight, and each attribute with its levels, mean utilities and importances.
// OpenProject throws ECli on failure and writes its warnings to AErr, so nothing is printed unless
// loading succeeded. GetAttrUtils must run before the attribute loop, because that loop reads the
// level utilities and importances it fills.
void RunInfo(const TInfoOptions& AOptions, std::ostream& AOut, std::ostream& AErr) {
    // The unique_ptr keeps the project alive to the end of the function; vars and conj are
    // references into it and must not outlive it.
    const std::unique_ptr<kj::TKJProject> project = OpenProject(AOptions.FProject, {}, AOptions.FLang, AErr);
    kj::TKJVars& vars = *project->FVars;
    kj::TKJConj& conj = *project->FConj;

    ordered_json root;
    root["survey_id"] = project->FSurveyID;
    root["record_count"] = vars.FRecCount;
    // A minimum utility at or above kKJMaxValue counts as unset and prints as null; any smaller
    // value prints as is.
    root["min_util"] = conj.FMinUtil < kj::kKJMaxValue ? ordered_json(conj.FMinUtil) : ordered_json(nullptr);
    root["allow"] = ordered_json{{"avg_utils", conj.FAllowAvgUtils},
                                 {"neg_utils", conj.FAllowNegUtils},
                                 {"user_report", conj.FAllowUserRep},
                                 {"cost_report", conj.FAllowCostRep}};

    ordered_json variables = ordered_json::array();
    // Only variables for which AtCAT returns non-null are listed, and the rest are skipped without
    // a placeholder, so array positions need not match variable indices.
    for (int v = 0; v < vars.Count(); ++v) {
        const kj::TKJVarCAT* var = vars.AtCAT(v);
        if (var == nullptr) {
            continue;
        }
        ordered_json values = ordered_json::array();
        for (int i = 0; i < var->FValCount; ++i) {
            // Code, label and count are read from parallel per-value arrays at the same index i,
            // for i from 0 to FValCount-1.
            values.push_back({{"code", var->FValValue[static_cast<std::size_t>(i)]},
                              {"label", var->GetValLabel(i)},
                              {"count", var->FValFreqsU[static_cast<std::size_t>(i)]}});
        }
        variables.push_back({{"id", var->FID}, {"name", var->GetName()}, {"values", std::move(values)}});
    }
    root["variables"] = std::move(variables);

    ordered_json weights = ordered_json::array();
    for (int w = 0; w < vars.WeightCount(); ++w) {
        const kj::TKJRecWeight* weight = vars.FRecWeightList->At(w);
        // in_data is true only when the weight's FLen is positive.
        weights.push_back({{"name", weight->GetName()}, {"in_data", weight->FLen > 0}});
    }
    root["weights"] = std::move(weights);

    // Mean utilities and importances over all records (the filter passes every record after loading).
    conj.GetAttrUtils(vars);
    // If every importance is exactly zero, every attribute prints a null importance; one nonzero
    // importance makes all of them numbers, zeros included.
    bool importanceDefined = false;
    for (int a = 0; a < conj.Count(); ++a) {
        importanceDefined = importanceDefined || conj.At(a)->FAttrImportance != 0;
    }
    ordered_json attributes = ordered_json::array();
    for (int a = 0; a < conj.Count(); ++a) {
        const kj::TKJConjAttr* attr = conj.At(a);
        const kj::TKJConjAttrNUM* num = attr->AsNUM();
        ordered_json levels = ordered_json::array();
        for (int j = 0; j < attr->FLvlCount; ++j) {
            const auto lvl = static_cast<std::size_t>(j);
            ordered_json level;
            // The level vectors may be shorter than FLvlCount: a missing id becomes an empty
            // string and a missing cost or mean utility becomes 0.0, so each attribute still lists
            // FLvlCount levels.
            level["id"] = lvl < attr->FLvlIDs.size() ? attr->FLvlIDs[lvl] : std::string();
            level["label"] = attr->GetLvlLabelEx(j);
            // Only numeric attributes, those where AsNUM is non-null, carry a value key.
            if (num != nullptr) {
                level["value"] = num->FLvlValue[lvl];
            }
            level["cost"] = lvl < attr->FLvlCost.size() ? attr->FLvlCost[lvl] : 0.0;
            level["mean_util"] = lvl < attr->FLvlUtil.size() ? attr->FLvlUtil[lvl] : 0.0;
            levels.push_back(std::move(level));
        }
        attributes.push_back(
            {{"id", attr->FID},
             {"name", attr->GetName()},
             {"kind", num != nullptr ? "numeric" : "categorical"},
             {"levels", std::move(levels)},
             {"importance", importanceDefined ? ordered_json(attr->FAttrImportance) : ordered_json(nullptr)}});
    }
    root["attributes"] = std::move(attributes);
    // Dumped with a one-space indent; error_handler_t::replace substitutes invalid UTF-8 in
    // strings instead of throwing.
    AOut << root.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

} // namespace cli
