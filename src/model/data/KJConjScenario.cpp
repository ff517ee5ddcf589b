/*
 * Keeps a scenario as an ordered list of offers that the scenario owns, all tied to one model, and
 * edits, loads and saves it; a scenario list holds several scenarios the same way. SimInput packs
 * a scenario together with a simulation context. The share and count helpers read results whose
 * offers are in the scenario's order. LoadStream reads the attribute identifier list, reads each
 * offer against it, and swaps the offers in only after the read succeeds; it then aligns prices
 * and notes every price that moved. The switching table crosses the per-record share rows of two
 * simulated results into percentages of a base count.
 */
#include "model/data/KJConjScenario.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "model/data/KJConj.h"
#include "model/data/KJVars.h"
#include "model/engine/rules/KJShareRule.h"
#include "yac/YACClasses.h"
#include "yac/YDSScanner.h"
#include "yac/YDSWriter.h"

namespace kj {

// ---------------------------------------------------------------------------------------------------
// Scenario

TKJConjScenario::TKJConjScenario(TKJConj& AConj, std::string AName) : FName(std::move(AName)), FConj(&AConj) {}

void TKJConjScenario::Copy(const TKJConjScenario& AOther) {
    // Copying onto itself would clear the market data of its own offers, so it returns early.
    if (this == &AOther) {
        return;
    }
    // The full copy is built first and moved in only at the end, so an exception while copying
    // leaves this scenario untouched. The default copy also takes AOther's model pointer, so
    // afterwards this scenario refers to AOther's model.
    TKJConjScenario copy(AOther);
    // Market data is cleared on the copy's offers, not on AOther's.
    for (const auto& offer : copy.FOffers) {
        offer->ClearMarketData();
    }
    *this = std::move(copy);
}

TKJConjOffer* TKJConjScenario::Offer(int AIdx) const {
    // Bounds are checked against Count(), so a negative or too-large index gives nullptr instead
    // of reaching the vector.
    if (AIdx < 0 || AIdx >= Count()) {
        return nullptr;
    }
    return FOffers[static_cast<std::size_t>(AIdx)].get();
}

TKJConjOffer& TKJConjScenario::AddNew() {
    // The new offer is created for this scenario's model and appended at the end. The returned
    // reference stays valid while the offer is in the list, since the list holds it through a
    // unique pointer.
    FOffers.push_back(std::make_unique<TKJConjOffer>(*FConj));
    return *FOffers.back();
}

TKJConjOffer& TKJConjScenario::Add(const TKJConjOffer& AOffer) {
    // Unlike AddNew, the offer is built from AOffer by its copy constructor rather than for this
    // scenario's model.
    FOffers.push_back(std::make_unique<TKJConjOffer>(AOffer));
    return *FOffers.back();
}

void TKJConjScenario::Clear() {
    FOffers.clear();
}

void TKJConjScenario::AddBaseAttrLevelsOffer() {
    Clear();
    // Attribute 0 is treated as the brand; with no attribute at all the count is 0 and the
    // scenario stays empty.
    const TKJConjAttr* brand = FConj->At(0);
    const int brands = brand != nullptr ? brand->FLvlCount : 0;
    for (int b = 0; b < brands; ++b) {
        // One offer is added per brand level b, from 0 to FLvlCount - 1, in level order.
        AddNew().AddBaseAttrLevels(b, true);
    }
    // Prices are aligned only after every offer exists; this does nothing unless the model allows
    // cost reporting.
    AlignOfferCost();
}

void TKJConjScenario::AddOffer(int AIdx) {
    const TKJConjOffer* source = Offer(AIdx);
    // An invalid index is reported through Expects and leaves the scenario unchanged.
    if (!yac::Expects(source != nullptr, "AddOffer: offer index")) {
        return;
    }
    // The copy is made for this scenario's model and then filled from the source with
    // TKJConjOffer::Copy.
    auto copy = std::make_unique<TKJConjOffer>(*FConj);
    copy->Copy(*source);
    // AIdx is below Count(), so AIdx + 1 is at most the end. Example: copying offer 2 of 5 gives
    // the new offer index 3 and shifts the old offers 3 and 4 to 4 and 5.
    FOffers.insert(FOffers.begin() + AIdx + 1, std::move(copy));
}

void TKJConjScenario::DelOffer(int AIdx) {
    // The index is checked through Offer, so an out-of-range index is reported and nothing is
    // erased.
    if (!yac::Expects(Offer(AIdx) != nullptr, "DelOffer: offer index")) {
        return;
    }
    FOffers.erase(FOffers.begin() + AIdx);
}

void TKJConjScenario::AlignOfferCost() {
    // With cost reporting off, prices are left as they are.
    if (!FConj->FAllowCostRep) {
        return;
    }
    for (const auto& offer : FOffers) {
        offer->AlignOfferCostSilent();
    }
}

double TKJConjScenario::GetPrefByAttr0Idx(const TKJSimResult& AResult, int AIdx) const {
    double sum = 0;
    for (int i = 0; i < Count(); ++i) {
        const TKJConjOffer& offer = *Offer(i);
        // Only active offers whose first level equals AIdx count; an offer with no levels is
        // skipped rather than read past its end.
        if (offer.FActive && !offer.FAttrLvl.empty() && offer.FAttrLvl[0] == AIdx) {
            // The share is read at the same index i in AResult, so the result must list its offers
            // in this scenario's order.
            sum += AResult.Offer(i).FPref;
        }
    }
    return sum;
}

bool TKJConjScenario::GetActiveByAttr0Idx(int AIdx) const {
    return std::any_of(FOffers.begin(), FOffers.end(), [AIdx](const auto& AOffer) {
        // This is the same test as GetPrefByAttr0Idx; it is true as soon as one offer passes and
        // false for an empty scenario.
        return AOffer->FActive && !AOffer->FAttrLvl.empty() && AOffer->FAttrLvl[0] == AIdx;
    });
}

int TKJConjScenario::GetActiveCount() const {
    return static_cast<int>(
        std::count_if(FOffers.begin(), FOffers.end(), [](const auto& AOffer) { return AOffer->FActive; }));
}

int TKJConjScenario::GetSOBNLvl(const TKJSimResult& AResult, int AIdx, int AOfferNW, int AOfferNA) {
    // An index outside the result's base counts reads as n = 0, which gives level 2 when both
    // limits are 0 or more.
    const std::int32_t n = AIdx >= 0 && static_cast<std::size_t>(AIdx) < AResult.FSOBBaseNArr.size()
                               ? AResult.FSOBBaseNArr[static_cast<std::size_t>(AIdx)]
                               : 0;
    if (n > AOfferNW) {
        return 0;
    }
    // Example: with AOfferNW 100 and AOfferNA 30, n 150 gives 0, n 60 gives 1 and n 30 gives 2,
    // since each test is strictly greater.
    return n > AOfferNA ? 1 : 2;
}

// ---------------------------------------------------------------------------------------------------
// The input of a simulation

TKJSimInput TKJConjScenario::SimInput(const TKJSimContext& AContext) const {
    TKJSimInput input;
    // Without survey variables the sample view keeps its default; every other field is copied from
    // the context as it is.
    if (AContext.FVars != nullptr) {
        input.FSample = TKJSampleView::Of(*AContext.FVars);
    }
    // The input points to this scenario rather than holding a copy of it.
    input.FScenario = this;
    input.FCurrentMarket = AContext.FCurrentMarket;
    input.FCurrentMarketChoices = AContext.FCurrentMarketChoices;
    input.FGroups = AContext.FGroups;
    input.FRule.FKind = AContext.FRule;
    input.FRule.FCalcEpsilon = AContext.FCalcEpsilon;
    input.FRule.FScale = AContext.FScale;
    input.FRule.FRfc = AContext.FRfc;
    input.FShareBase = AContext.FShareBase;
    input.FThreads = AContext.FThreads;
    return input;
}

// ---------------------------------------------------------------------------------------------------
// Definition text

void TKJConjScenario::LoadStream(yac::TYDSScanner& AScanner, bool ABase, TKJReadNotes* ANotes) {
    AScanner.AcceptValueString("Name", FName);
    yac::TYDSStringList ids;
    AScanner.AcceptValueStringList("AttrIDs", ids);
    // A failed Name or AttrIDs read stops here, before any offer is read.
    AScanner.ThrowIfFailed();
    // These identifiers, in their written order, are passed to every offer's LoadStream as the
    // list its values are read against.
    const std::vector<std::string> attrIDs = ids.Values();
    // Notes go to ANotes only when it is given. Each note carries a Polish and an English text,
    // the scanner's file name, and the line and column of the element it concerns.
    const auto note = [&](const yac::TYACTextPos& APos, const std::string& APolish, const std::string& AEnglish) {
        if (ANotes != nullptr) {
            ANotes->emplace_back("[PL]" + APolish + "[EN]" + AEnglish, AScanner.FileName(), APos.Line(), APos.Col());
        }
    };
    for (int i = 0; i < ids.Count(); ++i) {
        // Each identifier the model does not know gives one note, placed at that identifier's
        // position.
        if (FConj->GetAttrIdxByID(ids.At(i)) < 0) {
            note(ids.Elem(i).FPosBeg,
                 "Pominięto atrybut \"" + ids.At(i) + "\": projekt go nie zawiera; jego wartości nie są czytane.",
                 "Skipped the attribute \"" + ids.At(i) +
                     "\": the project has no such attribute; its values are not read.");
        }
    }
    // This note is added only when the model has attributes, the list is not empty and no
    // identifier maps to attribute 0. It sits at the first identifier and names the brand
    // attribute and its first level identifier, which is empty when the attribute has no
    // identifiers.
    if (FConj->Count() > 0 && ids.Count() > 0 &&
        std::none_of(attrIDs.begin(), attrIDs.end(),
                     [this](const std::string& AID) { return FConj->GetAttrIdxByID(AID) == 0; })) {
        const TKJConjAttr& brand = *FConj->At(0);
        const std::string first = brand.FLvlIDs.empty() ? std::string() : brand.FLvlIDs.front();
        note(ids.Elem(0).FPosBeg,
             "Scenariusz nie wymienia atrybutu marki \"" + brand.FID + "\": każda oferta ma markę \"" + first + "\".",
             "The scenario does not name the brand attribute \"" + brand.FID + "\": every offer takes brand \"" +
                 first + "\".");
    }
    // Offers are read into a local list, with their text positions kept alongside, so that notes
    // on moved prices can point at each offer.
    TKJOwnedList<TKJConjOffer> offers;
    std::vector<yac::TYACTextPos> offerPos;
    // The loop ends at the definition's end; anything other than a ConjOffer definition is
    // reported as unexpected and ends the loop.
    while (!AScanner.AcceptDefEnd()) {
        if (AScanner.AcceptDef("ConjOffer")) {
            offers.push_back(std::make_unique<TKJConjOffer>(*FConj));
            offerPos.push_back(offers.back()->LoadStream(AScanner, attrIDs, ABase, ANotes));
        } else {
            AScanner.UnexpectedInDef();
            break;
        }
    }
    AScanner.ExpectInstrSep();
    // FOffers is replaced only after this check passes, so a read that fails leaves the scenario's
    // offers as they were.
    AScanner.ThrowIfFailed();
    FOffers = std::move(offers);
    // Prices the cost range moves are told as well.
    const int priceIdx = FConj->FCostRepAttrIdx;
    const TKJConjAttr* price = FConj->At(priceIdx);
    // Reads the price from an offer's level list at the price attribute's index; an index outside
    // the list reads as 0.
    const auto priceOf = [priceIdx](const TKJConjOffer& AOffer) {
        const auto p = static_cast<std::size_t>(priceIdx);
        return p < AOffer.FAttrLvl.size() ? AOffer.FAttrLvl[p] : 0.0;
    };
    // The prices as read are kept per offer before AlignOfferCost can change them.
    std::vector<double> written;
    for (const auto& offer : FOffers) {
        written.push_back(priceOf(*offer));
    }
    AlignOfferCost();
    // No price notes are made when the price attribute does not resolve.
    for (std::size_t o = 0; price != nullptr && o < FOffers.size(); ++o) {
        const double now = priceOf(*FOffers[o]);
        // A change above 1e-7 counts as a move. Example: a price written as 12.5 and aligned to 10
        // gives a note for that offer, numbered from 1.
        if (std::fabs(now - written[o]) > 1e-7) {
            // Values are formatted with the numeric attribute's decimals, or with 2 when the
            // attribute is not numeric.
            const int decimals = price->AsNUM() != nullptr ? price->AsNUM()->FDecimals : 2;
            const std::string from = yac::YDSFloatToDotStr(written[o], decimals);
            const std::string to = yac::YDSFloatToDotStr(now, decimals);
            note(offerPos[o],
                 "Cenę oferty " + std::to_string(o + 1) + " (\"" + price->FID + "\") zmieniono z " + from + " na " +
                     to + ", do zakresu kosztów oferty.",
                 "The price of offer " + std::to_string(o + 1) + " (\"" + price->FID + "\") was adjusted from " + from +
                     " to " + to + ", into the offer's cost range.");
        }
    }
}

void TKJConjScenario::SaveStream(yac::TYDSWriter& AWriter, bool ASaveBaseParams) const {
    AWriter.WriteDefStart("ConjScenario");
    AWriter.WriteStringValue("Name", FName);
    std::vector<std::string> ids;
    // The identifier list names every model attribute in model order; LoadStream reads it back as
    // the list the offers are read against.
    for (int a = 0; a < FConj->Count(); ++a) {
        ids.push_back(FConj->At(a)->FID);
    }
    AWriter.WriteStringListValue("AttrIDs", ids);
    for (const auto& offer : FOffers) {
        // ASaveBaseParams is handed on to each offer's own SaveStream.
        offer->SaveStream(AWriter, ASaveBaseParams);
    }
    AWriter.WriteDefEnd();
}

// ---------------------------------------------------------------------------------------------------
// Scenario list

TKJConjScenario* TKJConjScenarioList::At(int AIdx) const {
    if (AIdx < 0 || AIdx >= Count()) {
        return nullptr;
    }
    return FItems[static_cast<std::size_t>(AIdx)].get();
}

TKJConjScenario& TKJConjScenarioList::Add(std::unique_ptr<TKJConjScenario> AScenario) {
    // The list takes ownership of AScenario; the returned reference stays valid while the scenario
    // is in the list.
    FItems.push_back(std::move(AScenario));
    return *FItems.back();
}

void TKJConjScenarioList::Delete(int AIdx) {
    // An invalid index is reported through Expects and nothing is erased.
    if (yac::Expects(At(AIdx) != nullptr, "TKJConjScenarioList::Delete: index")) {
        FItems.erase(FItems.begin() + AIdx);
    }
}

void TKJConjScenarioList::SaveStream(yac::TYDSWriter& AWriter) const {
    for (const auto& item : FItems) {
        // false is passed for every scenario, so no market data is saved from the list.
        item->SaveStream(AWriter, false);
    }
}

// ---------------------------------------------------------------------------------------------------
// Switching between two scenarios

double ShareBaseCount(const TKJVars& AVars, TKJShareBase ABase) {
    // TKJShareBase::Filtered selects FRecCountWF; any other base selects FRecCountF.
    return ABase == TKJShareBase::Filtered ? AVars.FRecCountWF : AVars.FRecCountF;
}

namespace {

// The switching table over the choices of two simulations of ARecCount records under share rules
// AShownRule and AComparedRule: AWeight(r) is the weight of record r, ABaseCount the share base's count.
// Each record's share row of the shown scenario goes to every offer the compared scenario gives a share
// of the record.
template <typename Weight>
TKJSwitchingTable SwitchingTable(const TKJChoiceRows& AShown, int AShownOffers, TKJShareRuleKind AShownRule,
                                 const TKJChoiceRows& ACompared, int AComparedOffers, TKJShareRuleKind AComparedRule,
                                 int ARecCount, Weight&& AWeight, double ABaseCount) {
    // Both inputs must carry share rows before any cell is computed.
    RequireShareRows(AShown);
    RequireShareRows(ACompared);
    TKJSwitchingTable table;
    table.FRows = AShownOffers;
    table.FCols = AComparedOffers;
    // Both dimensions come from the caller's offer counts, so the table is AShownOffers by
    // AComparedOffers, and every cell starts at 0 and empty.
    const auto cells = static_cast<std::size_t>(table.FRows) * static_cast<std::size_t>(table.FCols);
    table.FValue.assign(cells, 0.0);
    table.FHasValue.assign(cells, 0);
    // Offers and records the simulations did not reach count as not preferred.
    const auto strideS = static_cast<std::size_t>(std::max(AShown.FStride, 0));
    const auto strideC = static_cast<std::size_t>(std::max(ACompared.FStride, 0));
    // Only offers inside both the table and a row's stride are read. Example: a table of 6 columns
    // over compared rows of stride 4 leaves columns 4 and 5 at 0.
    const std::size_t rows = std::min(static_cast<std::size_t>(table.FRows), strideS);
    const std::size_t cols = std::min(static_cast<std::size_t>(table.FCols), strideC);
    const auto width = static_cast<std::size_t>(table.FCols);
    const sim::TKJShareRuleUnit& shownRule = sim::ShareRuleUnit(AShownRule);
    const sim::TKJShareRuleUnit& comparedRule = sim::ShareRuleUnit(AComparedRule);
    // The buffers hold at least one element, so data() can be passed even with a stride of 0.
    std::vector<double> shownRow(std::max<std::size_t>(strideS, 1));
    std::vector<double> comparedRow(std::max<std::size_t>(strideC, 1));
    std::vector<std::size_t> comparedTaking;
    comparedTaking.reserve(cols);
    for (int r = 0; r < ARecCount; ++r) {
        // The compared row is taken with weight 1.0, so its entries are plain shares and the
        // record's weight enters only once, through the shown row. A record the rule gives no row
        // is skipped.
        if (!comparedRule.FShareRow(ACompared, r, 1.0, comparedRow.data())) {
            continue;
        }
        comparedTaking.clear();
        // comparedTaking lists the compared offers that have a non-zero share of this record.
        for (std::size_t l = 0; l < cols; ++l) {
            if (comparedRow[l] != 0) {
                comparedTaking.push_back(l);
            }
        }
        // The shown row, weighted by AWeight(r), is computed only when some compared offer takes
        // the record.
        if (comparedTaking.empty() || !shownRule.FShareRow(AShown, r, AWeight(r), shownRow.data())) {
            continue;
        }
        for (std::size_t k = 0; k < rows; ++k) {
            const double share = shownRow[k];
            if (share == 0) {
                continue;
            }
            double* row = table.FValue.data() + k * width;
            // Under a first-choice compared rule, each taking offer gets the full shown share;
            // under other rules the shown share is split by the compared shares. Example: shown
            // share 2 with compared shares 0.25 and 0.75 adds 0.5 and 1.5; under first choice with
            // two tied offers, each gets 2.
            if (AComparedRule == TKJShareRuleKind::FirstChoice) {
                for (const std::size_t l : comparedTaking) {
                    row[l] += share;
                }
            } else {
                for (const std::size_t l : comparedTaking) {
                    row[l] += share * comparedRow[l];
                }
            }
        }
    }
    const double n = ABaseCount;
    for (std::size_t i = 0; i < cells; ++i) {
        // Cells become percentages of ABaseCount, so 2 over a base of 200 gives 1. A cell with no
        // positive sum, or any cell when the base is 0, is set to 0 and stays marked empty.
        if (table.FValue[i] > 0 && n != 0) {
            table.FValue[i] = table.FValue[i] / n * 100;
            table.FHasValue[i] = 1;
        } else {
            table.FValue[i] = 0;
        }
    }
    return table;
}

} // namespace

// Uses the whole survey: AVars' record count, its record weights and ShareBaseCount for the base.
TKJSwitchingTable CalcSwitchingTable(const TKJSimResult& AShown, int AShownOffers, const TKJSimResult& ACompared,
                                     int AComparedOffers, const TKJVars& AVars, TKJShareBase ABase) {
    // Each scenario's share rows under the rule it was simulated with.
    return SwitchingTable(
        AShown.Choices(), AShownOffers, AShown.FRule, ACompared.Choices(), AComparedOffers, ACompared.FRule,
        AVars.FRecCount, [&AVars](int ARec) { return AVars.GetRecWeight(ARec); }, ShareBaseCount(AVars, ABase));
}

TKJSwitchingTable CalcSwitchingTable(const TKJSimResult& AShown, int AShownOffers, const TKJSimResult& ACompared,
                                     int AComparedOffers, const TKJSampleView& ASample, TKJShareBase ABase) {
    // Runs the same computation over the sample view, with its record count, its weights and its
    // own base count for ABase.
    return SwitchingTable(
        AShown.Choices(), AShownOffers, AShown.FRule, ACompared.Choices(), AComparedOffers, ACompared.FRule,
        ASample.RecCount(), [&ASample](int ARec) { return ASample.Weight(ARec); }, ASample.BaseCount(ABase));
}

} // namespace kj
