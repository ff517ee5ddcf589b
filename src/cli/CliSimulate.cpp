// `quantello simulate`: the current market and the scenarios of a report, simulated as the viewer
// does it, printed as JSON.

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <tuple>
#include <utility>

#include "cli/CliCommands.h"
#include "cli/CliCommon.h"
#include "cli/CliProject.h"
#include "cli/CliSimulateOptions.h"
#include "cli/CliSimulation.h"
#include "model/analysis/KJFitScale.h"
#include "model/analysis/KJScenarioRanges.h"
#include "model/analysis/KJSegments.h"
#include "model/data/KJConjRep.h"
#include "model/engine/KJShareRows.h"
#include "model/engine/KJSimulate.h"
#include "model/results/KJResultTable.h"
#include "xr/XRAppVersion.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"
#include "yac/YACStrings.h"

namespace cli {
namespace {

using ordered_json = nlohmann::ordered_json;

// Simulates every prepared scenario, current market first, and prints one JSON document. The
// document holds sample counts, the share rule, and each scenario's offers and product groups.
// Depending on the options it also holds per-segment shares (--by), bootstrap ranges (--ci), a
// two-scenario comparison and flexibility curves for one attribute. Results go into a vector in
// scenario order, and its first entry, the market, supplies the choices that every later
// scenario's input reads. For that reason the market must be simulated first. ScenarioJson and
// SegmentsJson format one result each, and At guards reads from result vectors that may be shorter
// than the offer list.
ordered_json Number(double AValue) {
    return std::isfinite(AValue) ? ordered_json(AValue) : ordered_json(nullptr);
}

// A range's bounds, or nulls.
void AddRange(ordered_json& AItem, const kj::TKJRange& ARange) {
    // Both bounds are null unless the range is valid.
    AItem["low"] = ARange.Valid() ? ordered_json(ARange.FLow) : ordered_json(nullptr);
    AItem["high"] = ARange.Valid() ? ordered_json(ARange.FHigh) : ordered_json(nullptr);
}

template <typename T>
const T* At(const std::vector<T>& AValues, std::size_t AIdx) {
    // Returns nullptr for an index past the end instead of reading outside the vector.
    return AIdx < AValues.size() ? &AValues[AIdx] : nullptr;
}

// ARanges: the shares' ranges under --ci, else nullptr.
ordered_json ScenarioJson(const kj::TKJConjScenario& AScen, const kj::TKJSimResult& AResult,
                          const kj::TKJProject& AProject, const kj::TKJScenarioRanges* ARanges) {
    const kj::TKJConj& conj = *AProject.FConj;
    ordered_json scen;
    scen["name"] = yac::LangStr(AScen.FName);
    // A maximum preference at or below kKJMissingValue prints null.
    scen["max_pref"] = AResult.FMaxPref > kj::kKJMissingValue ? ordered_json(AResult.FMaxPref) : ordered_json(nullptr);
    ordered_json offers = ordered_json::array();
    for (int k = 0; k < AScen.Count(); ++k) {
        const kj::TKJConjOffer& offer = *AScen.Offer(k);
        const auto ki = static_cast<std::size_t>(k);
        // An offer with no entry in the result gets default-constructed figures.
        const kj::TKJOfferResult figures = ki < AResult.FOffers.size() ? AResult.FOffers[ki] : kj::TKJOfferResult{};
        ordered_json levels = ordered_json::array();
        // Stops at whichever is shorter, the attribute count or the offer's level list.
        for (int a = 0; a < conj.Count() && static_cast<std::size_t>(a) < offer.FAttrLvl.size(); ++a) {
            const kj::TKJConjAttr* attr = conj.At(a);
            // A numeric attribute labels the offer's stored value directly, while a categorical
            // one labels the integer level FL1 from GetAttrLvlInt.
            levels.push_back(attr->IsNUM() ? attr->GetLvlLabel(offer.FAttrLvl[static_cast<std::size_t>(a)])
                                           : attr->GetLvlLabelEx(offer.GetAttrLvlInt(a).FL1));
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
        if (ARanges != nullptr) {
            const kj::TKJRange* range = At(ARanges->FOffers, ki);
            AddRange(item, range != nullptr ? *range : kj::TKJRange{});
        }
        // Only indices 1 to 3 of the mean-utility arrays are printed; index 0 is left out.
        item["mean_util"] = {Number(figures.FMeanUtil[1]), Number(figures.FMeanUtil[2]), Number(figures.FMeanUtil[3])};
        item["mean_util_base"] = {Number(figures.FMeanUtilBase[1]), Number(figures.FMeanUtilBase[2]),
                                  Number(figures.FMeanUtilBase[3])};
        // The first-choice count and weight fall back to 0 when the result has fewer entries than
        // the scenario has offers.
        item["first_choice_n"] = ki < AResult.FSOBBaseNArr.size() ? AResult.FSOBBaseNArr[ki] : 0;
        item["first_choice_weight"] = Number(ki < AResult.FSOBBaseArr.size() ? AResult.FSOBBaseArr[ki] : 0.0);
        item["sob"] = std::move(sob);
        item["reach"] = Number(figures.FBaseYearProp);
        offers.push_back(std::move(item));
    }
    scen["offers"] = std::move(offers);
    // The window's product-group table: each group's heading row, then its items.
    const kj::TKJGroupsTable table = kj::GroupsTable(AResult, nullptr, AProject.FGroups, *AProject.FVars);
    ordered_json groups = ordered_json::array();
    std::size_t item = 0;
    for (const std::vector<kj::TKJCell>& row : table.FRows) {
        // A one-cell row is a group heading: it starts a new group and resets the item counter. A
        // longer row is an item of the latest group, and item rows before any heading are dropped.
        if (row.size() == 1) {
            groups.push_back({{"name", row[0].FText}, {"items", ordered_json::array()}});
            item = 0;
        } else if (!groups.empty()) {
            // Cell 1 holds the item's share, and an empty cell prints 0.
            ordered_json entry{{"name", row[0].FText}, {"share", Number(row[1].FValue.value_or(0.0))}};
            if (ARanges != nullptr) {
                // Group ranges are looked up by group position, then by the item's position within
                // that group, following the table's order.
                const auto* items = At(ARanges->FGroups, groups.size() - 1);
                const kj::TKJRange* range = items != nullptr ? At(*items, item) : nullptr;
                AddRange(entry, range != nullptr ? *range : kj::TKJRange{});
            }
            groups.back()["items"].push_back(std::move(entry));
            ++item;
        }
    }
    scen["groups"] = std::move(groups);
    return scen;
}

// The shares per value of AVar (--by), with their ranges under --ci (ARanges).
ordered_json SegmentsJson(const kj::TKJSimInput& AInput, const kj::TKJSimResult& AResult, const kj::TKJVarCAT& AVar,
                          const kj::TKJScenarioRanges* ARanges) {
    const kj::TKJConjScenario& scen = *AInput.FScenario;
    const kj::TKJSimShareRows rows(AInput, AResult);
    // The records' share rows are split by the values of AVar, using the input's share base.
    const std::vector<kj::TKJSegment> segments = kj::SegmentShares(AInput.FSample, rows, AVar, AInput.FShareBase);
    ordered_json out = ordered_json::array();
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const kj::TKJSegment& segment = segments[s];
        ordered_json shares = ordered_json::array();
        ordered_json low = ordered_json::array();
        ordered_json high = ordered_json::array();
        const auto* ranges = ARanges != nullptr ? At(ARanges->FSegmentOffers, s) : nullptr;
        for (int k = 0; k < scen.Count(); ++k) {
            const auto ki = static_cast<std::size_t>(k);
            // An inactive offer, or one past the segment's share list, prints null for its share
            // and both bounds.
            const bool active = scen.Offer(k)->FActive && ki < segment.FShares.size();
            shares.push_back(active ? Number(segment.FShares[ki]) : ordered_json(nullptr));
            const kj::TKJRange* range = ranges != nullptr && active ? At(*ranges, ki) : nullptr;
            low.push_back(range != nullptr && range->Valid() ? ordered_json(range->FLow) : ordered_json(nullptr));
            high.push_back(range != nullptr && range->Valid() ? ordered_json(range->FHigh) : ordered_json(nullptr));
        }
        ordered_json entry{{"variable", AVar.FID},
                           {"code", segment.FCode},
                           {"label", yac::LangStr(segment.FLabel)},
                           {"n", segment.FN},
                           {"weight", Number(segment.FWeight)},
                           {"shares", std::move(shares)}};
        // The low and high arrays appear only under --ci, parallel to shares.
        if (ARanges != nullptr) {
            entry["low"] = std::move(low);
            entry["high"] = std::move(high);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace

void RunSimulate(const TSimulateOptions& AOptions, std::ostream& AOut, std::ostream& AErr) {
    const std::uint8_t lang = AOptions.FLang;
    // The ranges' options are checked before anything is simulated (a fitted scale simulates the market).
    TRangeOptions ranges = RangeOptions(AOptions.FCi, AOptions.FReplicates, AOptions.FSeed, lang);
    ranges.FBoot.FThreads = AOptions.FThreads;
    int flexAttr = -1;
    TCliSimulation sim = PrepareSimulation(AOptions, AErr, &flexAttr);
    const std::unique_ptr<kj::TKJProject>& project = sim.FProject;
    kj::TKJVars& vars = *project->FVars;
    kj::TKJConj& conj = *project->FConj;
    std::vector<kj::TKJConjScenario*>& scenarios = sim.FScenarios;
    const kj::TKJShareRule rule = sim.FRule;
    const kj::TKJVarCAT* byVar = SegmentVariable(vars, AOptions.FBy, lang);
    // A negative compareK means no comparison, and every later use tests compareK >= 0.
    const auto [compareK, compareL] = CompareScenarios(AOptions.FCompare, static_cast<int>(scenarios.size()), lang);

    ordered_json root;
    root["records"] = vars.FRecCount;
    root["filtered_records"] = vars.FRecCountFN;
    root["filtered_weight"] = Number(vars.FRecCountWF);
    // One view of the sample for every simulation; the current market first, as the new-brand rule of
    // every other scenario reads its choices.
    const kj::TKJSampleView& sample = sim.FSample;
    std::vector<kj::TKJSimResult> results;
    results.reserve(scenarios.size());
    const auto inputFor = [&](const kj::TKJConjScenario& AScen) {
        // Until a result exists, which is only while the market itself is being prepared, the
        // input gets empty choice rows. After that, every scenario reads the market's choices from
        // results.front().
        return sim.InputFor(AScen, results.empty() ? kj::TKJChoiceRows{} : results.front().Choices());
    };
    // A fitted scale from PrepareSimulation is reported as it came.
    if (!sim.FFit.is_null()) {
        root["fit"] = sim.FFit;
    }
    // First choice, the default, keeps the output as it was (stored references compare its keys); any
    // other rule is named with its parameters.
    if (rule.FKind == kj::TKJShareRuleKind::Logit) {
        // Logit records its scale, and Rfc records its draws, both error sizes and its seed.
        root["rule"] = {{"name", std::string(kj::ShareRuleName(rule.FKind))}, {"scale", Number(rule.FScale)}};
    } else if (rule.FKind == kj::TKJShareRuleKind::Rfc) {
        root["rule"] = {{"name", std::string(kj::ShareRuleName(rule.FKind))},
                        {"draws", rule.FRfc.FDraws},
                        {"attribute_error", Number(rule.FRfc.FAttrError)},
                        {"product_error", Number(rule.FRfc.FProductError)},
                        {"seed", rule.FRfc.FSeed}};
    }
    if (ranges.FRanges) {
        // Kish's effective sample size, over the sample's filter and weights, is reported only
        // when ranges are requested.
        root["effective_n"] = Number(kj::KishN(sample.RecCount(), sample.Filter(), sample.Weights()));
    }
    ordered_json scenJson = ordered_json::array();
    for (kj::TKJConjScenario* scen : scenarios) {
        kj::TKJSimInput input = inputFor(*scen);
        // The records' share rows only where they are read: by the ranges, the segments and the comparison.
        const auto at = static_cast<int>(results.size());
        // at is this scenario's index, because results holds one entry for each scenario already
        // simulated.
        input.FShareRows = ranges.FRanges || byVar != nullptr || at == compareK || at == compareL;
        results.push_back(kj::Simulate(input));
        // Every scenario draws the same replicates (the counts depend on the seed and the record alone).
        std::optional<kj::TKJScenarioRanges> shareRanges;
        if (ranges.FRanges) {
            kj::TKJRangeRequest request;
            request.FShownInput = &input;
            // The ranges are built around the choices and rule that this shown simulation used.
            request.FShownChoices = results.back().Choices();
            request.FRule = results.back().FRule;
            request.FSegmentVar = byVar;
            shareRanges = kj::ScenarioRanges(request, ranges.FBoot);
        }
        // The ranges are passed only when they were computed, so the low and high keys appear only
        // under --ci.
        scenJson.push_back(ScenarioJson(*scen, results.back(), *project, shareRanges ? &*shareRanges : nullptr));
        if (byVar != nullptr) {
            scenJson.back()["segments"] =
                SegmentsJson(input, results.back(), *byVar, shareRanges ? &*shareRanges : nullptr);
        }
    }
    ordered_json comparison;
    if (compareK >= 0) {
        const auto k = static_cast<std::size_t>(compareK);
        const auto l = static_cast<std::size_t>(compareL);
        // The window's comparison table: its switching columns (column 0 holds the shares).
        const kj::TKJComparisonTable table =
            kj::ComparisonTable(*scenarios[k], results[k], *scenarios[l], results[l],
                                kj::CalcSwitchingTable(results[k], scenarios[k]->Count(), results[l],
                                                       scenarios[l]->Count(), sample, project->FShareBase),
                                vars);
        comparison = ordered_json::array();
        for (int row = 0; row < table.RowCount(); ++row) {
            ordered_json cells = ordered_json::array();
            // Empty cells print null here, whereas the group and flexibility tables print 0.
            for (int col = 1; col < table.ColCount(); ++col) {
                const std::optional<double>& value = table.Cell(row, col).FValue;
                cells.push_back(value ? Number(*value) : ordered_json(nullptr));
            }
            comparison.push_back(std::move(cells));
        }
    }
    // Only a positive flexAttr produces flexibility tables; -1, the initial value, leaves them
    // out.
    if (flexAttr > 0) {
        for (std::size_t s = 0; s < scenarios.size(); ++s) {
            // The input is rebuilt from the market's choices, as in the main loop.
            const kj::TKJSimInput input = inputFor(*scenarios[s]);
            const kj::TKJSimResult sweep = kj::SimulateFlex(input, flexAttr);
            // The window's flexibility table: a row per offer, a share per level.
            const kj::TKJResultTable table = kj::FlexTable(*scenarios[s], sweep, *conj.At(flexAttr), vars);
            ordered_json flex = ordered_json::array();
            for (const std::vector<kj::TKJCell>& row : table.FRows) {
                ordered_json values = ordered_json::array();
                for (const kj::TKJCell& cell : row) {
                    // Empty cells print 0.
                    values.push_back(Number(cell.FValue.value_or(0.0)));
                }
                flex.push_back(std::move(values));
            }
            scenJson[s]["flex"] = std::move(flex);
            // Under --ci and first choice: the curves' ranges, [offer][level] as "flex".
            if (ranges.FRanges && rule.FKind == kj::TKJShareRuleKind::FirstChoice) {
                // The ranges read the sweep's choices, not those of the scenario's plain
                // simulation.
                const auto flexRanges = kj::FlexRanges(input, sweep.Choices(), flexAttr, ranges.FBoot);
                ordered_json low = ordered_json::array();
                ordered_json high = ordered_json::array();
                for (const std::vector<kj::TKJRange>& offer : flexRanges) {
                    ordered_json offerLow = ordered_json::array();
                    ordered_json offerHigh = ordered_json::array();
                    for (const kj::TKJRange& range : offer) {
                        offerLow.push_back(range.Valid() ? ordered_json(range.FLow) : ordered_json(nullptr));
                        offerHigh.push_back(range.Valid() ? ordered_json(range.FHigh) : ordered_json(nullptr));
                    }
                    low.push_back(std::move(offerLow));
                    high.push_back(std::move(offerHigh));
                }
                scenJson[s]["flex_low"] = std::move(low);
                scenJson[s]["flex_high"] = std::move(high);
            }
        }
    }
    root["scenarios"] = std::move(scenJson);
    // The comparison key follows scenarios and appears only when a comparison was requested.
    if (compareK >= 0) {
        root["comparison"] = std::move(comparison);
    }
    AOut << root.dump(1, ' ', false, ordered_json::error_handler_t::replace) << "\n";
}

} // namespace cli
