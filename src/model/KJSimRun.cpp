/*
 * Sets up and finishes the bookkeeping around a pass over the survey records for two kinds of
 * simulation. TKJShareRun's constructor clears each offer's results and gives it a first-year
 * reach. It also sizes the group and source-of-business arrays and notes, per active offer, its
 * brand and whether its share is scaled. The pass adds into the run's sums, through AddSOB or
 * AddSOBSums for the source of business. Finish copies the sums into the offers and turns them
 * into shares, means and proportions. TKJFlexRun follows the same order: construct, let the pass
 * fill FGain, then Finish.
 */
#include "model/KJSimRun.h"

#include <algorithm>

#include "model/KJGroup.h"
#include "yac/YACClasses.h"

namespace kj::sim {

namespace {

int BrandOf(const TKJConjOffer& AOffer) {
    // An offer with no attribute levels gets brand -1, so GetBrandLvl is only asked when levels
    // exist.
    return AOffer.FAttrLvl.empty() ? -1 : AOffer.GetBrandLvl();
}

// First-year reach of brand level ABrand: mean distribution times mean awareness forecast of the
// first inactive offer of that brand in the current market; 1 when there is none or the reach is 0.
double BrandReach(const TKJConjScenario* ACurrentMarket, int ABrand) {
    if (ACurrentMarket == nullptr) {
        return 1;
    }
    for (int i = 0; i < ACurrentMarket->Count(); ++i) {
        const TKJConjOffer& o = *ACurrentMarket->Offer(i);
        if (!o.FActive && BrandOf(o) == ABrand) {
            const auto& p = o.FBaseParams;
            // Each bracket averages four parameters and turns percentages into fractions. For
            // example, four 50s and four 80s give 0.5 * 0.8 = 0.4.
            const double reach = ((p[1] + p[2] + p[3] + p[4]) / 4 / 100) * ((p[5] + p[6] + p[7] + p[8]) / 4 / 100);
            // A reach of exactly 0 is returned as 1, the same value as when no matching offer
            // exists.
            return reach == 0 ? 1 : reach;
        }
    }
    return 1;
}

} // namespace

// Order is kept, and AIndices is cleared first, so both vectors end with one entry per active
// offer. Entry j of the result is scenario offer AIndices[j].
std::vector<const TKJConjOffer*> ActiveOffers(const TKJConjScenario& AScenario, std::vector<int>& AIndices) {
    std::vector<const TKJConjOffer*> active;
    AIndices.clear();
    for (int i = 0; i < AScenario.Count(); ++i) {
        if (AScenario.Offer(i)->FActive) {
            active.push_back(AScenario.Offer(i));
            AIndices.push_back(i);
        }
    }
    return active;
}

void ResetChoices(TKJConjScenario& AScenario, std::size_t ARecords, bool AEveryEntry) {
    // The flag array is records by offers, with row r starting at r * stride. TKJShareRun checks
    // this stride against the market's offer count before trusting the market's flags.
    AScenario.FUtilIsMaxStride = AScenario.Count();
    const std::size_t flags = ARecords * static_cast<std::size_t>(AScenario.FUtilIsMaxStride);
    if (AEveryEntry) {
        // resize keeps whatever old values remain, which is only correct when the pass overwrites
        // every entry.
        AScenario.FUtilMaxArr.resize(ARecords);
        AScenario.FUtilIsMaxArr.resize(flags);
    } else {
        AScenario.FUtilMaxArr.assign(ARecords, TKJUtilMax{});
        AScenario.FUtilIsMaxArr.assign(flags, 0);
    }
}

// ---------------------------------------------------------------------------------------------------
// Full simulation

TKJShareRun::TKJShareRun(TKJConjScenario& AScenario, const TKJSimContext& AContext)
    : FScenario(AScenario), FContext(AContext), FVars(*AContext.FVars), FMarket(AContext.FCurrentMarket),
      FIsMarket(FMarket == nullptr || FMarket == &AScenario),
      FRecCount(static_cast<std::size_t>(std::max(FVars.FRecCount, 0))), FEpsilon(AContext.FCalcEpsilon),
      FVarCount(FVars.Count()) {
    // The offers' results start empty; every offer gets the reach of its brand.
    for (int i = 0; i < FScenario.Count(); ++i) {
        TKJConjOffer& offer = *FScenario.Offer(i);
        offer.FPref = 0;
        offer.FMeanUtil = {};
        offer.FMeanUtilBase = {};
        // With no current market, BrandReach returns 1 for every offer.
        offer.FBaseYearProp = BrandReach(FMarket, BrandOf(offer));
    }
    // Product groups: one share per item of every group.
    const TKJAttrGroupList* groups = AContext.FGroups;
    // FPrefGroupArr is rebuilt only when groups exist; otherwise it keeps its old contents, and
    // Finish bounds g by its size.
    if (groups != nullptr && groups->Count() > 0) {
        FScenario.FPrefGroupArr.clear();
        for (int g = 0; g < groups->Count(); ++g) {
            FScenario.FPrefGroupArr.emplace_back(static_cast<std::size_t>(groups->At(g)->ItemCount()), 0.0);
        }
    }
    // Source of business: per offer one slot per value of every survey variable.
    FSlotBase.assign(static_cast<std::size_t>(FVarCount), 0);
    FValIdx.assign(static_cast<std::size_t>(FVarCount), nullptr);
    int slots = 0;
    // Slots are laid out variable after variable. Variables with 3 and 2 values give FSlotBase {0,
    // 3} and 5 slots, so value 1 of the second variable is slot 4.
    for (int v = 0; v < FVarCount; ++v) {
        FSlotBase[static_cast<std::size_t>(v)] = slots;
        slots += std::max(FVars.At(v)->GetValCount(), 0);
        const auto* cat = dynamic_cast<const TKJVarCAT*>(FVars.At(v));
        if (cat != nullptr && cat->FDataValIdx.size() == cat->FData.size() && cat->FData.size() >= FRecCount) {
            FValIdx[static_cast<std::size_t>(v)] = cat->FDataValIdx.data();
        }
    }
    const auto offers = static_cast<std::size_t>(FScenario.Count());
    FScenario.FSOBBaseArr.assign(offers, 0.0);
    FScenario.FSOBBaseNArr.assign(offers, 0);
    // Every scenario offer, active or not, gets a zeroed row of all slots. AddSOB drops any slot
    // past the row's end.
    FScenario.FSOBArr.assign(offers, std::vector<double>(static_cast<std::size_t>(slots), 0.0));

    FActive = ActiveOffers(FScenario, FActiveIdx);
    const int k = ActiveCount();
    // Per active offer: its brand, whether its share is scaled by the reach of a brand new to the market.
    FBrand.resize(static_cast<std::size_t>(k));
    FScaled.resize(static_cast<std::size_t>(k));
    for (int j = 0; j < k; ++j) {
        FBrand[static_cast<std::size_t>(j)] = BrandOf(*FActive[static_cast<std::size_t>(j)]);
        // When FIsMarket is true the && stops before FMarket is used, so a null market is never
        // dereferenced. Otherwise a share is scaled only when the market has no active offer of
        // the same brand.
        FScaled[static_cast<std::size_t>(j)] =
            !FIsMarket && !FMarket->GetActiveByAttr0Idx(FBrand[static_cast<std::size_t>(j)]);
    }
    // The current market's offers and brands, for returning the remainder of a new brand's share.
    FMarketFlags =
        !FIsMarket && FMarket->FUtilIsMaxStride == FMarket->Count() &&
        FMarket->FUtilIsMaxArr.size() == FRecCount * static_cast<std::size_t>(std::max(FMarket->FUtilIsMaxStride, 0));
    if (!FIsMarket) {
        for (int l = 0; l < FMarket->Count(); ++l) {
            FMarketBrand.push_back(BrandOf(*FMarket->Offer(l)));
        }
    }
    // Whether some record may hand the remainder of a scaled share back to the current market's brands.
    for (int j = 0; j < k; ++j) {
        // Only set when at least one scaled offer has a reach below 1 and the market's flags can
        // be read.
        FRemainders = FRemainders || (FScaled[static_cast<std::size_t>(j)] != 0 && FMarketFlags && Reach(j) < 1);
    }

    const auto sums = static_cast<std::size_t>(k);
    // These sums are indexed by active position j, not by scenario index; Finish maps them back
    // through FActiveIdx.
    FPref.assign(sums, 0.0);
    FMean1.assign(sums, 0.0);
    FMean2.assign(sums, 0.0);
    FMean3.assign(sums, 0.0);
    FBase2.assign(sums, 0.0);
    FBase3.assign(sums, 0.0);
}

// ASums must have the scenario's shapes, which the TKJSOBSums constructor copies from the same
// arrays.
void TKJShareRun::AddSOBSums(const TKJSOBSums& ASums) {
    for (std::size_t o = 0; o < ASums.FBase.size(); ++o) {
        FScenario.FSOBBaseArr[o] += ASums.FBase[o];
        FScenario.FSOBBaseNArr[o] += ASums.FBaseN[o];
        std::vector<double>& slots = FScenario.FSOBArr[o];
        for (std::size_t t = 0; t < slots.size(); ++t) {
            slots[t] += ASums.FSlots[o][t];
        }
    }
}

TKJSOBSums::TKJSOBSums(const TKJConjScenario& AScenario)
    : FBase(AScenario.FSOBBaseArr.size(), 0.0), FBaseN(AScenario.FSOBBaseNArr.size(), 0) {
    FSlots.reserve(AScenario.FSOBArr.size());
    for (const auto& row : AScenario.FSOBArr) {
        FSlots.emplace_back(row.size(), 0.0);
    }
}

void TKJShareRun::Finish() {
    const int k = ActiveCount();
    for (int j = 0; j < k; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        // The raw sums are stored first; the second loop divides them in place.
        TKJConjOffer& offer = *FScenario.Offer(FActiveIdx[jj]);
        offer.FPref = FPref[jj];
        offer.FMeanUtil = {0, FMean1[jj], FMean2[jj], FMean3[jj]};
        // Entry 0 of both arrays stays 0. All offers share FBase1, the weight of all records.
        offer.FMeanUtilBase = {0, FBase1, FBase2[jj], FBase3[jj]};
    }
    // Shares of the share base, means over their bases, group shares and source-of-business
    // proportions of the first-choice weight.
    const double n = ShareBaseCount(FVars, FContext.FShareBase);
    const TKJAttrGroupList* groups = FContext.FGroups;
    std::vector<std::vector<double>>& groupShares = FScenario.FPrefGroupArr;
    FScenario.FMaxPref = KJMissingValue;
    for (int j = 0; j < k; ++j) {
        const auto oi = static_cast<std::size_t>(FActiveIdx[static_cast<std::size_t>(j)]);
        TKJConjOffer& offer = *FScenario.Offer(static_cast<int>(oi));
        offer.FPref = n != 0 ? offer.FPref / n : 0;
        FScenario.FMaxPref = std::max(FScenario.FMaxPref, offer.FPref);
        for (int i = 1; i <= 3; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            // A mean over a zero base is 0. Otherwise, for example, a sum of 6 over a weight of 3
            // gives 2.
            offer.FMeanUtil[ii] = offer.FMeanUtilBase[ii] != 0 ? offer.FMeanUtil[ii] / offer.FMeanUtilBase[ii] : 0;
        }
        if (groups != nullptr) {
            for (int g = 0; g < groups->Count() && static_cast<std::size_t>(g) < groupShares.size(); ++g) {
                const TKJAttrGroup& group = *groups->At(g);
                const TKJConjAttr* attr = FScenario.Conj().At(group.FAttrIdx);
                if (attr == nullptr) {
                    continue;
                }
                // A level with no group item gives a negative item, which the bounds check below
                // skips.
                const int item = group.FirstItemWith(offer.GetAttrLvlInt(group.FAttrIdx).L1);
                if (item >= 0 && static_cast<std::size_t>(item) < groupShares[static_cast<std::size_t>(g)].size()) {
                    groupShares[static_cast<std::size_t>(g)][static_cast<std::size_t>(item)] += offer.FPref;
                }
            }
        }
        const double base = FScenario.FSOBBaseArr[oi];
        for (double& entry : FScenario.FSOBArr[oi]) {
            // Slot sums become proportions of the offer's first-choice weight. For example, 1 out
            // of a base of 4 gives 0.25.
            entry = base != 0 ? entry / base : 0;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Flexibility simulation

TKJFlexRun::TKJFlexRun(TKJConjScenario& AScenario, int AAttrIdx, const TKJSimContext& AContext)
    : FScenario(AScenario), FContext(AContext), FVars(*AContext.FVars), FAttrIdx(AAttrIdx),
      FAttr(AScenario.Conj().At(AAttrIdx)), FLevels(FAttr != nullptr ? FAttr->FLvlData.size() : 0),
      FRecCount(std::max(FVars.FRecCount, 0)) {
    // FPrefArr is sized before the attribute is checked. A missing attribute makes FLevels 0, so
    // every offer's row is empty.
    FScenario.FPrefArr.assign(static_cast<std::size_t>(FScenario.Count()), std::vector<double>(FLevels, 0.0));
    if (!yac::Expects(FAttr != nullptr, "CalcPrefFlex: attribute index")) {
        return;
    }
    FActive = ActiveOffers(FScenario, FActiveIdx);
    // FGain is flat: active offer j, level l sits at j * FLevels + l.
    FGain.assign(FActive.size() * FLevels, 0.0);
}

void TKJFlexRun::Finish() {
    const double n = ShareBaseCount(FVars, FContext.FShareBase);
    for (std::size_t j = 0; j < FActive.size(); ++j) {
        for (std::size_t l = 0; l < FLevels; ++l) {
            // Each gain is written at the offer's scenario index; inactive offers keep their
            // zeros.
            FScenario.FPrefArr[static_cast<std::size_t>(FActiveIdx[j])][l] = n != 0 ? Gain(j, l) / n : 0;
        }
    }
}

} // namespace kj::sim
