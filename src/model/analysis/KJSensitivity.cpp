/*
 * For one offer, runs one flexibility sweep per non-brand attribute and reads the offer's share at
 * each level its brand allows, keeping the lowest and highest. When the model has a numeric price
 * attribute, it builds a price curve (the offer's shares across its allowed price levels) for the
 * scenario as it stands. It builds another for the scenario with the offer moved to each other
 * allowed level, then finds where that changed curve regains the base share. Optional bootstrap
 * ranges come from FlexRanges over each sweep's own choices. SensitivityTable and TornadoOrder
 * only read the finished TKJSensitivity.
 */
#include "model/analysis/KJSensitivity.h"

#include <algorithm>
#include <cmath>

#include "model/analysis/KJScenarioRanges.h"
#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJVars.h"
#include "model/engine/KJProgress.h"
#include "model/engine/KJSimulate.h"
#include "yac/YACLangStr.h"

namespace kj {

namespace {

// Whether brand ABrand's offers may take level ALvl of attribute AAttr: a categorical level in the brand's
// list, a numeric level between the brand's lowest and highest allowed levels.
bool LevelAllowed(const TKJConjAttr& AAttr, int ABrand, int ALvl) {
    // A numeric attribute allows every level between the brand's first and last listed levels,
    // including levels absent from the list in between.
    if (AAttr.IsNUM()) {
        return ALvl >= AAttr.GetMinAllowed(ABrand) && ALvl <= AAttr.GetMaxAllowed(ABrand);
    }
    return AAttr.IsAllowed(ABrand, ALvl);
}

// The offer's level of attribute AAttrIdx, or -1 for a numeric value between levels.
int CurrentLevel(const TKJConjOffer& AOffer, int AAttrIdx) {
    const TKJAttrIntLvl at = AOffer.GetAttrLvlInt(AAttrIdx);
    // A numeric offer value can lie between two levels. The offer has a single level only when
    // both bounding levels are the same or FLProp is exactly 1.
    return at.FL1 == at.FL2 || at.FLProp == 1.0 ? at.FL1 : -1;
}

// The offer's shares over the price levels lo .. hi the brand allows, as one flexibility sweep gives them.
struct TPriceCurve {
    // Price values in level order with the offer's share at each; the two vectors run in parallel
    // and are filled together.
    std::vector<double> FValue;
    std::vector<double> FShare;

    // The share at price AValue, interpolated between the levels (the end's share outside them).
    double ShareAt(double AValue) const {
        if (FValue.empty()) {
            return 0;
        }
        // At or below the first price the first share is returned, and above the last price the
        // last share; there is no extrapolation.
        if (AValue <= FValue.front()) {
            return FShare.front();
        }
        for (std::size_t i = 1; i < FValue.size(); ++i) {
            if (AValue <= FValue[i]) {
                // Linear interpolation: prices 10, 20, 30 with shares 0.4, 0.3, 0.2 give t = 0.5
                // at price 15, so the share is 0.35.
                const double t = (AValue - FValue[i - 1]) / (FValue[i] - FValue[i - 1]);
                return FShare[i - 1] + t * (FShare[i] - FShare[i - 1]);
            }
        }
        return FShare.back();
    }

    // The price at which the interpolated share equals ATarget, the crossing nearest to ANear; nothing
    // when no segment reaches it.
    std::optional<double> PriceOf(double ATarget, double ANear) const {
        std::optional<double> best;
        const auto consider = [&](double APrice) {
            // Of several crossings the one closest to ANear wins; on a tie the earlier one stays.
            if (!best || std::fabs(APrice - ANear) < std::fabs(*best - ANear)) {
                best = APrice;
            }
        };
        // Candidates are exact hits at a level and strict crossings inside each adjacent pair; a
        // flat stretch at the target contributes only its end points.
        for (std::size_t i = 0; i < FValue.size(); ++i) {
            if (FShare[i] == ATarget) {
                consider(FValue[i]);
            }
            if (i + 1 < FValue.size()) {
                const double a = FShare[i];
                const double b = FShare[i + 1];
                if ((a < ATarget && ATarget < b) || (b < ATarget && ATarget < a)) {
                    // With the curve above, target 0.25 crosses between 20 and 30 at 20 + (0.25 −
                    // 0.3)/(0.2 − 0.3)·10 = 25.
                    consider(FValue[i] + (ATarget - a) / (b - a) * (FValue[i + 1] - FValue[i]));
                }
            }
        }
        return best;
    }
};

TPriceCurve PriceCurve(const TKJSimInput& AInput, int AOffer, int APriceAttr) {
    TPriceCurve curve;
    const TKJConjOffer& offer = *AInput.FScenario->Offer(AOffer);
    const auto* price = AInput.FScenario->Conj().At(APriceAttr)->AsNUM();
    const int brand = offer.GetBrandLvl();
    // One sweep over the price attribute gives the offer's share at each price level. Only levels
    // within the brand's allowed bounds that the sweep and the value list both cover are kept.
    const TKJSimResult flex = SimulateFlex(AInput, APriceAttr);
    const auto oi = static_cast<std::size_t>(AOffer);
    for (int l = price->GetMinAllowed(brand); l <= price->GetMaxAllowed(brand); ++l) {
        const auto li = static_cast<std::size_t>(l);
        if (oi < flex.FPrefArr.size() && li < flex.FPrefArr[oi].size() && li < price->FLvlValue.size()) {
            curve.FValue.push_back(price->FLvlValue[li]);
            curve.FShare.push_back(flex.FPrefArr[oi][li]);
        }
    }
    return curve;
}

// The offer's share as the scenario stands, in the flexibility sweep's terms (no first-year reach).
double CurrentShare(const TKJSimInput& AInput, int AOffer) {
    // Works on a copy with the current-market comparison, groups and per-record share rows
    // dropped, so the share is in the same terms as the flexibility sweeps used for every other
    // number.
    TKJSimInput input = AInput;
    input.FCurrentMarket = nullptr;
    input.FCurrentMarketChoices = {};
    input.FGroups = nullptr;
    input.FShareRows = false; // the share alone is read
    const TKJSimResult result = Simulate(input);
    const auto oi = static_cast<std::size_t>(AOffer);
    return oi < result.FOffers.size() ? result.FOffers[oi].FPref : 0.0;
}

} // namespace

int PriceAttrIdx(const TKJConj& AConj) {
    const TKJConjAttr* attr = AConj.GetCostRepAttr();
    // Index 0 is the brand, so a cost-reporting attribute at index 0 is never taken as price, and
    // neither is a categorical one.
    return attr != nullptr && AConj.FCostRepAttrIdx > 0 && attr->IsNUM() ? AConj.FCostRepAttrIdx : -1;
}

bool SensitivityRangesAvailable(const TKJSimInput& AInput) {
    return AInput.FRule.FKind == TKJShareRuleKind::FirstChoice;
}

TKJSensitivity CalcSensitivity(const TKJSimInput& AInput, int AOffer, TKJProgress* AProgress,
                               const TKJBootOptions* ARanges) {
    TKJSensitivity sens;
    // With no scenario, a missing offer or an inactive one, the result keeps its defaults: FOffer
    // -1 and no attributes.
    if (AInput.FScenario == nullptr) {
        return sens;
    }
    const TKJConjScenario& scenario = *AInput.FScenario;
    const TKJConjOffer* offer = scenario.Offer(AOffer);
    if (offer == nullptr || !offer->FActive) {
        return sens;
    }
    const TKJConj& conj = scenario.Conj();
    const int brand = offer->GetBrandLvl();
    const int priceAttr = PriceAttrIdx(conj);
    sens.FOffer = AOffer;
    sens.FPriceAttr = priceAttr;
    sens.FRanges = ARanges != nullptr && SensitivityRangesAvailable(AInput);

    // One sweep per attribute, and with a price one price sweep per other allowed level.
    std::int64_t total = conj.Count();
    for (int a = 1; priceAttr > 0 && a < conj.Count(); ++a) {
        total += a == priceAttr ? 0 : conj.At(a)->FLvlCount;
    }
    if (AProgress != nullptr) {
        AProgress->SetTotal(total);
    }
    sens.FShare = CurrentShare(AInput, AOffer);
    TPriceCurve base;
    double price = 0;
    if (priceAttr > 0) {
        base = PriceCurve(AInput, AOffer, priceAttr);
        // For a numeric attribute FAttrLvl holds the value itself (as the willingness-to-pay loop
        // writes it), so the current price sits on the curve's price axis.
        price = offer->FAttrLvl[static_cast<std::size_t>(priceAttr)];
    }
    // Without a price attribute the curve is empty and baseShare is 0; it is then not used.
    const double baseShare = base.ShareAt(price);
    if (AProgress != nullptr) {
        AProgress->Advance();
    }
    for (int a = 1; a < conj.Count(); ++a) {
        // Cancellation is checked before each attribute and before each willingness-to-pay sweep;
        // a cancelled result holds only the attributes finished so far.
        if (Cancelled(AProgress)) {
            sens.FCancelled = true;
            return sens;
        }
        const TKJConjAttr& attr = *conj.At(a);
        TKJSensAttr row;
        row.FAttrIdx = a;
        row.FCurrentLvl = CurrentLevel(*offer, a);
        row.FLevels.resize(static_cast<std::size_t>(std::max(attr.FLvlCount, 0)));
        const TKJSimResult flex = SimulateFlex(AInput, a);
        const auto oi = static_cast<std::size_t>(AOffer);
        for (int l = 0; l < attr.FLvlCount; ++l) {
            const auto li = static_cast<std::size_t>(l);
            // A level the brand does not allow, or that the sweep did not return, keeps an empty
            // FShare and stays out of the minimum and maximum.
            if (!LevelAllowed(attr, brand, l) || oi >= flex.FPrefArr.size() || li >= flex.FPrefArr[oi].size()) {
                continue;
            }
            const double share = flex.FPrefArr[oi][li];
            row.FLevels[li].FShare = share;
            // An FMinLvl or FMaxLvl of -1 means no level has been seen yet; on ties the first
            // level is kept.
            if (row.FMinLvl < 0 || share < row.FMinShare) {
                row.FMinShare = share;
                row.FMinLvl = l;
            }
            if (row.FMaxLvl < 0 || share > row.FMaxShare) {
                row.FMaxShare = share;
                row.FMaxLvl = l;
            }
        }
        if (sens.FRanges) {
            // The sweep's own choices: the rows the flexibility tab's ranges are drawn from.
            const std::vector<std::vector<TKJRange>> ranges = FlexRanges(AInput, flex.Choices(), a, *ARanges);
            for (std::size_t l = 0; oi < ranges.size() && l < ranges[oi].size() && l < row.FLevels.size(); ++l) {
                // Ranges are copied only onto levels that have a share, so a disallowed level
                // keeps an invalid range.
                if (row.FLevels[l].FShare) {
                    row.FLevels[l].FRange = ranges[oi][l];
                }
            }
        }
        if (AProgress != nullptr) {
            AProgress->Advance();
        }
        // Willingness to pay: the price at which level l's share comes back to the current level's.
        if (priceAttr > 0 && a != priceAttr) {
            for (int l = 0; l < attr.FLvlCount; ++l) {
                if (Cancelled(AProgress)) {
                    sens.FCancelled = true;
                    return sens;
                }
                const auto li = static_cast<std::size_t>(l);
                if (!row.FLevels[li].FShare) {
                    continue;
                }
                // The offer's own level needs no sweep: its willingness to pay is 0. When
                // CurrentLevel is -1 (a numeric value between levels), every allowed level is
                // swept.
                if (l == row.FCurrentLvl) {
                    row.FLevels[li].FWtp = 0.0;
                    continue;
                }
                // Each level is tried on a copy of the scenario with only this offer moved; a
                // categorical level is stored as its index, a numeric one as its value.
                TKJConjScenario changed = scenario;
                const auto* num = attr.AsNUM();
                changed.Offer(AOffer)->FAttrLvl[static_cast<std::size_t>(a)] =
                    num != nullptr ? num->FLvlValue[li] : static_cast<double>(l);
                TKJSimInput input = AInput;
                input.FScenario = &changed;
                // When the current market was the scenario itself, it is pointed at the copy as
                // well, so both still refer to the same scenario.
                if (AInput.FCurrentMarket == AInput.FScenario) {
                    input.FCurrentMarket = &changed;
                }
                // Takes the crossing nearest the current price. Example: base share 0.3 at price
                // 20 and a changed curve of 0.5, 0.4, 0.3 at 10, 20, 30 cross at 30, giving +10.
                // With no crossing FWtp stays empty.
                const std::optional<double> at = PriceCurve(input, AOffer, priceAttr).PriceOf(baseShare, price);
                if (at) {
                    row.FLevels[li].FWtp = *at - price;
                }
                if (AProgress != nullptr) {
                    AProgress->Advance();
                }
            }
        }
        sens.FAttrs.push_back(std::move(row));
    }
    return sens;
}

TKJResultTable SensitivityTable(const TKJSensitivity& ASens, const TKJConj& AConj, const TKJVars& AVars) {
    TKJResultTable table;
    table.FTitle = "[PL]Wrażliwość[EN]Sensitivity";
    table.FColumns = {{"[PL]Atrybut[EN]Attribute", true}, {"[PL]Poziom[EN]Level", true}, {"[PL]Udział[EN]Share", true}};
    // The willingness-to-pay column exists only when FPriceAttr names a numeric attribute.
    const auto* price = ASens.FPriceAttr > 0 ? AConj.At(ASens.FPriceAttr)->AsNUM() : nullptr;
    if (ASens.FRanges) {
        table.FColumns.push_back({"[PL]Dolna granica[EN]Low", true});
        table.FColumns.push_back({"[PL]Górna granica[EN]High", true});
    }
    if (price != nullptr) {
        table.FColumns.push_back({"[PL]Gotowość zapłaty[EN]Willingness to pay", true});
    }
    for (const TKJSensAttr& attr : ASens.FAttrs) {
        const TKJConjAttr& a = *AConj.At(attr.FAttrIdx);
        for (int l = 0; l < static_cast<int>(attr.FLevels.size()); ++l) {
            const TKJSensLevel& level = attr.FLevels[static_cast<std::size_t>(l)];
            // The attribute's name appears only on the row of its first level; the level label's
            // flag is set on the offer's current level.
            std::vector<TKJCell> row{TKJCell::Label(l == 0 ? a.GetName() : std::string(), l == 0),
                                     TKJCell::Label(a.GetLvlLabelEx(l), l == attr.FCurrentLvl),
                                     TKJCell::Number(TKJCellKind::Share, level.FShare, 2, true)};
            if (ASens.FRanges) {
                const bool valid = level.FRange.Valid();
                // An invalid range gives empty low and high cells.
                row.push_back(TKJCell::Number(TKJCellKind::Share,
                                              valid ? std::optional(level.FRange.FLow) : std::nullopt, 2, true));
                row.push_back(TKJCell::Number(TKJCellKind::Share,
                                              valid ? std::optional(level.FRange.FHigh) : std::nullopt, 2, true));
            }
            if (price != nullptr) {
                // The price attribute's own rows get an empty cell. A level with a share but no
                // crossing reads "beyond the price range". A level without a share gets a money
                // cell built from its empty FWtp.
                if (attr.FAttrIdx == ASens.FPriceAttr) {
                    row.push_back(TKJCell::Label(""));
                } else if (level.FShare && !level.FWtp) {
                    row.push_back(TKJCell::Label(yac::LangStr("[PL]poza zakresem cen[EN]beyond the price range")));
                } else {
                    // Shows at least two decimals even for whole-unit prices; FSigned marks the
                    // cell as signed.
                    TKJCell cell = TKJCell::Number(TKJCellKind::Money, level.FWtp, std::max(price->FDecimals, 2));
                    cell.FSigned = true;
                    row.push_back(cell);
                }
            }
            table.FRows.push_back(std::move(row));
        }
    }
    SetSampleNotes(table, AVars);
    return table;
}

std::vector<const TKJSensAttr*> TornadoOrder(const TKJSensitivity& ASens) {
    std::vector<const TKJSensAttr*> order;
    for (const TKJSensAttr& attr : ASens.FAttrs) {
        // An attribute with no allowed level has no range and is left out.
        if (attr.FMinLvl >= 0) {
            order.push_back(&attr);
        }
    }
    // stable_sort keeps the model order among attributes of equal range.
    std::stable_sort(order.begin(), order.end(), [](const TKJSensAttr* ALeft, const TKJSensAttr* ARight) {
        return ALeft->Range() > ARight->Range();
    });
    return order;
}

} // namespace kj
