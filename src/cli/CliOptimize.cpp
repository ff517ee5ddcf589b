// `quantello sensitivity` and `quantello optimize`: one offer of a scenario, its share at every level of
// every attribute with the willingness to pay, and the best combination of levels, printed as JSON.

#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "cli/CliCommands.h"
#include "cli/CliCommon.h"
#include "cli/CliSimulateOptions.h"
#include "cli/CliSimulation.h"
#include "model/analysis/KJOptimizer.h"
#include "model/analysis/KJSensitivity.h"
#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/engine/KJSimulate.h"
#include "yac/YACStrings.h"

namespace cli {
namespace {

using ordered_json = nlohmann::ordered_json;

// Runs two commands on one offer of one scenario: RunSensitivity reports the offer's share and
// willingness to pay at each level of each attribute, and RunOptimize searches level combinations
// of chosen attributes for the best objective. Both go through PrepareOfferRun, which checks
// --scenario and --offer, simulates the current market (scenario 0) and builds the chosen
// scenario's input from the market's choices. TOfferRun carries that state to the command. Number
// turns absent or non-finite values into null, and LevelJson maps an offer's stored attribute
// value back to a level identifier or a raw number.
ordered_json Number(std::optional<double> AValue) {
    return AValue && std::isfinite(*AValue) ? ordered_json(*AValue) : ordered_json(nullptr);
}

// The simulation prepared, the scenario --scenario names and the input of its simulation (the current
// market simulated first for its choices).
struct TOfferRun {
    TCliSimulation FSim;
    kj::TKJSimResult FMarket;
    // Points at one of the entries of FSim.FScenarios.
    kj::TKJConjScenario* FScenario = nullptr;
    kj::TKJSimInput FInput;
};

void PrepareOfferRun(TOfferRun& ARun, const TOfferOptions& AOptions, std::ostream& AErr) {
    const std::uint8_t lang = AOptions.FSim.FLang;
    ARun.FSim = PrepareSimulation(AOptions.FSim, AErr);
    const int count = static_cast<int>(ARun.FSim.FScenarios.size());
    // Index 0 is the current market, and the valid range is 0 to count-1; with 3 scenarios, only
    // 0, 1 and 2 pass.
    if (AOptions.FScenario < 0 || AOptions.FScenario >= count) {
        throw ECli("--scenario " + std::to_string(AOptions.FScenario) + ": " +
                   Bilingual("scenariusze mają numery 0-" + std::to_string(count - 1) + " (0: aktualny rynek)",
                             "the scenarios are numbered 0-" + std::to_string(count - 1) + " (0: current market)",
                             lang));
    }
    ARun.FScenario = ARun.FSim.FScenarios[static_cast<std::size_t>(AOptions.FScenario)];
    // A null offer is reported together with the scenario's valid offer range.
    const kj::TKJConjOffer* offer = ARun.FScenario->Offer(AOptions.FOffer);
    if (offer == nullptr) {
        throw ECli("--offer " + std::to_string(AOptions.FOffer) + ": " +
                   Bilingual("scenariusz ma oferty 0-" + std::to_string(ARun.FScenario->Count() - 1),
                             "the scenario has the offers 0-" + std::to_string(ARun.FScenario->Count() - 1), lang));
    }
    // An inactive offer is rejected because it is off the market.
    if (!offer->FActive) {
        throw ECli("--offer " + std::to_string(AOptions.FOffer) + ": " +
                   Bilingual("oferta jest poza rynkiem", "the offer is off the market", lang));
    }
    kj::TKJConjScenario& market = *ARun.FSim.FScenarios.front();
    // The market is simulated with no prior choices; its result supplies the choices that the
    // chosen scenario's input reads.
    ARun.FMarket = kj::Simulate(ARun.FSim.InputFor(market, {}));
    // If the chosen scenario is the market itself, it gets empty choice rows, the same input the
    // market was just simulated with.
    ARun.FInput =
        ARun.FSim.InputFor(*ARun.FScenario, ARun.FScenario == &market ? kj::TKJChoiceRows{} : ARun.FMarket.Choices());
}

// An offer's value of attribute AAttrIdx as the JSON names it: the level's identifier, or the value of
// the price attribute and of a numeric value between levels.
ordered_json LevelJson(const kj::TKJConj& AConj, int AAttrIdx, double AValue) {
    const kj::TKJConjAttr& attr = *AConj.At(AAttrIdx);
    if (const auto* num = attr.AsNUM()) {
        // The price attribute always prints its raw value. Other numeric attributes print the
        // identifier of the first level whose value equals AValue exactly, or else the raw value;
        // with level values 10, 20, 30, an AValue of 20 gives the second identifier and 25 gives
        // 25.
        if (AAttrIdx != kj::PriceAttrIdx(AConj)) {
            for (std::size_t l = 0; l < num->FLvlValue.size(); ++l) {
                if (num->FLvlValue[l] == AValue) {
                    return attr.FLvlIDs[l];
                }
            }
        }
        return AValue;
    }
    // A categorical attribute stores a level index as a double, which is rounded to the nearest
    // integer. An index past the identifiers prints null, and so does a negative value, because it
    // wraps to a huge size_t.
    const auto l = static_cast<std::size_t>(std::lround(AValue));
    return l < attr.FLvlIDs.size() ? ordered_json(attr.FLvlIDs[l]) : ordered_json(nullptr);
}

} // namespace

void RunSensitivity(const TOfferOptions& AOptions, std::ostream& AOut, std::ostream& AErr) {
    // The ranges' options are checked before anything is simulated.
    TRangeOptions ranges =
        RangeOptions(AOptions.FSim.FCi, AOptions.FSim.FReplicates, AOptions.FSim.FSeed, AOptions.FSim.FLang);
    // The thread count goes into the bootstrap options, which are handed to CalcSensitivity only
    // when ranges are requested.
    ranges.FBoot.FThreads = AOptions.FSim.FThreads;
    TOfferRun run;
    PrepareOfferRun(run, AOptions, AErr);
    const kj::TKJConj& conj = run.FScenario->Conj();
    // The bootstrap options are passed only when --ci asked for ranges; otherwise nullptr is
    // passed.
    const kj::TKJSensitivity sens =
        kj::CalcSensitivity(run.FInput, AOptions.FOffer, nullptr, ranges.FRanges ? &ranges.FBoot : nullptr);
    ordered_json root;
    root["offer"] = AOptions.FOffer;
    root["share"] = Number(sens.FShare);
    ordered_json attrs = ordered_json::array();
    for (const kj::TKJSensAttr& attr : sens.FAttrs) {
        const kj::TKJConjAttr& a = *conj.At(attr.FAttrIdx);
        ordered_json levels = ordered_json::array();
        for (std::size_t l = 0; l < attr.FLevels.size(); ++l) {
            const kj::TKJSensLevel& level = attr.FLevels[l];
            // The l-th sensitivity level takes the attribute's l-th level identifier.
            ordered_json item = {{"id", a.FLvlIDs[l]}, {"share", Number(level.FShare)}};
            // Under --ci and first choice: the share's interval beside it.
            if (sens.FRanges) {
                // low and high are null when the level has no share or its range is not valid.
                const bool valid = level.FShare && level.FRange.Valid();
                item["low"] = valid ? Number(level.FRange.FLow) : ordered_json(nullptr);
                item["high"] = valid ? Number(level.FRange.FHigh) : ordered_json(nullptr);
            }
            item["wtp"] = Number(level.FWtp);
            levels.push_back(std::move(item));
        }
        attrs.push_back({{"id", a.FID}, {"levels", std::move(levels)}});
    }
    root["attributes"] = std::move(attrs);
    AOut << root.dump(1, ' ', false, ordered_json::error_handler_t::replace) << "\n";
}

void RunOptimize(const TOptimizeOptions& AOptions, std::ostream& AOut, std::ostream& AErr) {
    const std::uint8_t lang = AOptions.FOffer.FSim.FLang;
    TOfferRun run;
    PrepareOfferRun(run, AOptions.FOffer, AErr);
    const kj::TKJConj& conj = run.FScenario->Conj();
    kj::TKJOptimizeSpec spec;
    spec.FOffer = AOptions.FOffer.FOffer;
    // --vary is a comma-separated list of attribute identifiers. Each one must exist, and their
    // indices keep the listed order, duplicates included.
    std::stringstream ids(AOptions.FVary);
    for (std::string id; std::getline(ids, id, ',');) {
        const int a = conj.GetAttrIdxByID(id);
        if (a < 0) {
            throw ECli(
                "--vary " + AOptions.FVary + ": " +
                Bilingual("projekt nie ma atrybutu " + Quoted(id), "the project has no attribute " + Quoted(id), lang));
        }
        spec.FVary.push_back(a);
    }
    // Any --objective other than revenue or profit selects share.
    spec.FObjective = AOptions.FObjective == "revenue"  ? kj::TKJObjective::Revenue
                      : AOptions.FObjective == "profit" ? kj::TKJObjective::Profit
                                                        : kj::TKJObjective::Share;
    // Without a unit cost, 0 is used.
    spec.FUnitCost = AOptions.FUnitCost.value_or(0.0);
    spec.FPriceStep = AOptions.FPriceStep;
    spec.FTop = AOptions.FTop;
    spec.FLimit = AOptions.FLimit;
    // Without a seed, the optimizer uses seed 1, so repeated runs draw the same way.
    spec.FSeed = SeedOption(AOptions.FOffer.FSim.FSeed, lang).value_or(1);
    // A reason is returned only when the spec is rejected; its bilingual text is reduced to the
    // chosen language for the error.
    if (const std::optional<std::string> why = kj::CheckOptimizeSpec(run.FInput, spec)) {
        throw ECli(yac::LangStrFor(*why, lang));
    }
    const kj::TKJOptimizeResult result = kj::Optimize(run.FInput, spec);
    const kj::TKJConjOffer& offer = *run.FScenario->Offer(spec.FOffer);
    ordered_json candidates = ordered_json::array();
    for (const kj::TKJCandidate& c : result.FBest) {
        // Each candidate is applied to a fresh copy of the original offer, so changes from one
        // candidate never carry into the next.
        kj::TKJConjOffer changed = offer;
        kj::ApplyCandidate(changed, spec.FVary, c);
        ordered_json levels = ordered_json::object();
        for (int a = 0; a < conj.Count(); ++a) {
            // Levels are keyed by attribute identifier and cover every attribute, varied or not.
            levels[conj.At(a)->FID] = LevelJson(conj, a, changed.FAttrLvl[static_cast<std::size_t>(a)]);
        }
        candidates.push_back(
            {{"levels", std::move(levels)}, {"share", Number(c.FShare)}, {"objective", Number(c.FObjective)}});
    }
    ordered_json root;
    root["candidates"] = std::move(candidates);
    root["evaluated"] = result.FEvaluated;
    root["exhaustive"] = result.FExhaustive;
    AOut << root.dump(1, ' ', false, ordered_json::error_handler_t::replace) << "\n";
}

} // namespace cli
