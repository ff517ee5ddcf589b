/*
 * Prepares and completes the bookkeeping of the two kinds of simulation, the full share run and
 * the flexibility run. Each constructor clears and sizes the result's arrays it fills. For a full
 * run it also sets each offer's first-year brand reach, maps every survey variable's values to
 * source-of-business slots, and marks the active offers whose share a new brand's reach scales.
 * Between the constructor and Finish, the pass over the records adds to the run's sums in the
 * result. Finish then divides those sums by the share base or by their own weights.
 */
#include "model/engine/KJSimRun.h"

#include <algorithm>

#include "model/data/KJGroup.h"
#include "yac/YACClasses.h"

namespace kj::sim {

namespace {

// An offer with no attribute levels gets -1 rather than reading a brand level it does not have.
int BrandOf(const TKJConjOffer& AOffer) {
    return AOffer.FAttrLvl.empty() ? -1 : AOffer.GetBrandLvl();
}

// First-year reach of brand level ABrand: mean distribution times mean awareness forecast of the
// first inactive offer of that brand in the current market; 1 when there is none or the reach is 0.
double BrandReach(const TKJConjScenario* ACurrentMarket, int ABrand) {
    // With no current market nothing is scaled, so every brand counts as fully reached.
    if (ACurrentMarket == nullptr) {
        return 1;
    }
    for (int i = 0; i < ACurrentMarket->Count(); ++i) {
        const TKJConjOffer& o = *ACurrentMarket->Offer(i);
        // Only an inactive offer of the current market carries the forecast, and the first one of
        // the brand found is used.
        if (!o.FActive && BrandOf(o) == ABrand) {
            const auto& p = o.FBaseParams;
            // Parameters 1..4 and 5..8 are percentages averaged over four periods, e.g. 40, 60,
            // 80, 100 give 0.7 and four 50s give 0.5, so the reach is 0.35.
            const double reach = ((p[1] + p[2] + p[3] + p[4]) / 4 / 100) * ((p[5] + p[6] + p[7] + p[8]) / 4 / 100);
            // A zero forecast is read as full reach, so the brand's share is not wiped out.
            return reach == 0 ? 1 : reach;
        }
    }
    return 1;
}

} // namespace

// AIndices is cleared first and kept parallel to the returned list: entry j of both names the same
// offer.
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

void ResetChoices(TKJSimResult& AResult, int AOffers, std::size_t ARecords, bool AEveryEntry) {
    // The stride is the scenario's whole offer count, inactive offers included, so rows stay
    // addressable by scenario index.
    AResult.FUtilIsMaxStride = AOffers;
    AResult.FShareArr.clear();
    const std::size_t flags = ARecords * static_cast<std::size_t>(AResult.FUtilIsMaxStride);
    // resize keeps earlier values, so this branch is only right when the pass overwrites every
    // flag and maximum; assign zero-fills them all.
    if (AEveryEntry) {
        AResult.FUtilMaxArr.resize(ARecords);
        AResult.FUtilIsMaxArr.resize(flags);
    } else {
        AResult.FUtilMaxArr.assign(ARecords, TKJUtilMax{});
        AResult.FUtilIsMaxArr.assign(flags, 0);
    }
}

// ---------------------------------------------------------------------------------------------------
// Full simulation

TKJShareRun::TKJShareRun(const TKJSimInput& AInput, TKJSimResult& AResult)
    : FInput(AInput), FScenario(*AInput.FScenario), FResult(AResult), FSample(AInput.FSample),
      FMarket(AInput.FCurrentMarket), FMarketChoices(AInput.FCurrentMarketChoices),
      FIsMarket(FMarket == nullptr || FMarket == AInput.FScenario),
      FRecCount(static_cast<std::size_t>(std::max(FSample.RecCount(), 0))), FEpsilon(AInput.FRule.FCalcEpsilon),
      FVarCount(FSample.Vars() != nullptr ? FSample.Vars()->Count() : 0) {
    // The offers' results start empty; every offer gets the reach of its brand.
    FResult.FOffers.assign(static_cast<std::size_t>(FScenario.Count()), TKJOfferResult{});
    // Every offer, active or not, gets its brand's reach, because Reach later reads these entries.
    for (int i = 0; i < FScenario.Count(); ++i) {
        FResult.FOffers[static_cast<std::size_t>(i)].FBaseYearProp = BrandReach(FMarket, BrandOf(*FScenario.Offer(i)));
    }
    // Product groups: one share per item of every group.
    const TKJAttrGroupList* groups = AInput.FGroups;
    // Cleared so that groups of an earlier run on the same result do not linger.
    FResult.FPrefGroupArr.clear();
    if (groups != nullptr) {
        for (int g = 0; g < groups->Count(); ++g) {
            FResult.FPrefGroupArr.emplace_back(static_cast<std::size_t>(groups->At(g)->ItemCount()), 0.0);
        }
    }
    // Source of business: per offer one slot per value of every survey variable.
    FSlotBase.assign(static_cast<std::size_t>(FVarCount), 0);
    FValIdx.assign(static_cast<std::size_t>(FVarCount), nullptr);
    int slots = 0;
    for (int v = 0; v < FVarCount; ++v) {
        // Slots run variable after variable: with 3 values in variable 0 and 2 in variable 1 the
        // bases are 0 and 3 and each row has 5 slots.
        FSlotBase[static_cast<std::size_t>(v)] = slots;
        slots += std::max(FSample.Vars()->At(v)->GetValCount(), 0);
        const auto* cat = dynamic_cast<const TKJVarCAT*>(FSample.Vars()->At(v));
        // The index array is used only when it matches the data and covers every record; otherwise
        // RecValIdx asks the variable per record.
        if (cat != nullptr && cat->FDataValIdx.size() == cat->FData.size() && cat->FData.size() >= FRecCount) {
            FValIdx[static_cast<std::size_t>(v)] = cat->FDataValIdx.data();
        }
    }
    const auto offers = static_cast<std::size_t>(FScenario.Count());
    FResult.FSOBBaseArr.assign(offers, 0.0);
    FResult.FSOBBaseNArr.assign(offers, 0);
    FResult.FSOBArr.assign(offers, std::vector<double>(static_cast<std::size_t>(slots), 0.0));

    FActive = ActiveOffers(FScenario, FActiveIdx);
    const int k = ActiveCount();
    // Per active offer: its brand, whether its share is scaled by the reach of a brand new to the market.
    FBrand.resize(static_cast<std::size_t>(k));
    FScaled.resize(static_cast<std::size_t>(k));
    for (int j = 0; j < k; ++j) {
        FBrand[static_cast<std::size_t>(j)] = BrandOf(*FActive[static_cast<std::size_t>(j)]);
        // FIsMarket is tested first so that a null market is never dereferenced; a brand counts as
        // new when the market has no active offer with it.
        FScaled[static_cast<std::size_t>(j)] =
            !FIsMarket && !FMarket->GetActiveByAttr0Idx(FBrand[static_cast<std::size_t>(j)]);
    }
    // The current market's offers and brands, for returning the remainder of a new brand's share.
    FMarketFlags =
        !FIsMarket && FMarketChoices.FStride == FMarket->Count() &&
        FMarketChoices.FFlagCount == FRecCount * static_cast<std::size_t>(std::max(FMarketChoices.FStride, 0));
    if (!FIsMarket) {
        for (int l = 0; l < FMarket->Count(); ++l) {
            FMarketBrand.push_back(BrandOf(*FMarket->Offer(l)));
        }
    }
    // Whether some record may hand the remainder of a scaled share back to the current market's brands.
    for (int j = 0; j < k; ++j) {
        // This must follow the reach loop above, since Reach reads the FBaseYearProp values it
        // set.
        FRemainders = FRemainders || (FScaled[static_cast<std::size_t>(j)] != 0 && FMarketFlags && Reach(j) < 1);
    }

    const auto sums = static_cast<std::size_t>(k);
    FPref.assign(sums, 0.0);
    FMean1.assign(sums, 0.0);
    FMean2.assign(sums, 0.0);
    FMean3.assign(sums, 0.0);
    FBase2.assign(sums, 0.0);
    FBase3.assign(sums, 0.0);
}

// The chunk must have been built from this result by TKJSOBSums, so its vectors have the same
// lengths as the result's.
void TKJShareRun::AddSOBSums(const TKJSOBSums& ASums) {
    for (std::size_t o = 0; o < ASums.FBase.size(); ++o) {
        FResult.FSOBBaseArr[o] += ASums.FBase[o];
        FResult.FSOBBaseNArr[o] += ASums.FBaseN[o];
        std::vector<double>& slots = FResult.FSOBArr[o];
        for (std::size_t t = 0; t < slots.size(); ++t) {
            slots[t] += ASums.FSlots[o][t];
        }
    }
}

// Zero-filled copies of the result's shapes, so chunks can sum apart and be added afterwards.
TKJSOBSums::TKJSOBSums(const TKJSimResult& AResult)
    : FBase(AResult.FSOBBaseArr.size(), 0.0), FBaseN(AResult.FSOBBaseNArr.size(), 0) {
    FSlots.reserve(AResult.FSOBArr.size());
    for (const auto& row : AResult.FSOBArr) {
        FSlots.emplace_back(row.size(), 0.0);
    }
}

void TKJShareRun::Finish() {
    const int k = ActiveCount();
    for (int j = 0; j < k; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        TKJOfferResult& offer = FResult.FOffers[static_cast<std::size_t>(FActiveIdx[jj])];
        offer.FPref = FPref[jj];
        // Index 0 stays 0 because the means are numbered 1 to 3; the raw sums are divided in the
        // next loop.
        offer.FMeanUtil = {0, FMean1[jj], FMean2[jj], FMean3[jj]};
        offer.FMeanUtilBase = {0, FBase1, FBase2[jj], FBase3[jj]};
    }
    // Shares of the share base, means over their bases, group shares and source-of-business
    // proportions of the first-choice weight.
    const double n = FSample.BaseCount(FInput.FShareBase);
    FResult.FRule = FInput.FRule.FKind;
    FResult.FShareBase = FInput.FShareBase;
    FResult.FShareBaseCount = n;
    const TKJAttrGroupList* groups = FInput.FGroups;
    std::vector<std::vector<double>>& groupShares = FResult.FPrefGroupArr;
    // Reset so the maximum covers only this run's active offers; with no active offer it stays
    // missing.
    FResult.FMaxPref = kKJMissingValue;
    for (int j = 0; j < k; ++j) {
        const auto oi = static_cast<std::size_t>(FActiveIdx[static_cast<std::size_t>(j)]);
        const TKJConjOffer& source = *FScenario.Offer(static_cast<int>(oi));
        TKJOfferResult& offer = FResult.FOffers[oi];
        // E.g. a summed weight of 30 over a base of 120 gives 0.25; an empty base gives 0 rather
        // than dividing by zero.
        offer.FPref = n != 0 ? offer.FPref / n : 0;
        FResult.FMaxPref = std::max(FResult.FMaxPref, offer.FPref);
        for (int i = 1; i <= 3; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            offer.FMeanUtil[ii] = offer.FMeanUtilBase[ii] != 0 ? offer.FMeanUtil[ii] / offer.FMeanUtilBase[ii] : 0;
        }
        if (groups != nullptr) {
            for (int g = 0; g < groups->Count() && static_cast<std::size_t>(g) < groupShares.size(); ++g) {
                const TKJAttrGroup& group = *groups->At(g);
                const TKJConjAttr* attr = FScenario.Conj().At(group.FAttrIdx);
                if (attr == nullptr) {
                    continue;
                }
                // A group share adds up the shares of the offers whose level of the group's
                // attribute falls in an item; an offer matching no item adds nothing.
                const int item = group.FirstItemWith(source.GetAttrLvlInt(group.FAttrIdx).FL1);
                if (item >= 0 && static_cast<std::size_t>(item) < groupShares[static_cast<std::size_t>(g)].size()) {
                    groupShares[static_cast<std::size_t>(g)][static_cast<std::size_t>(item)] += offer.FPref;
                }
            }
        }
        // Slots become proportions of the offer's first-choice weight, e.g. 5 of 20 gives 0.25.
        const double base = FResult.FSOBBaseArr[oi];
        for (double& entry : FResult.FSOBArr[oi]) {
            entry = base != 0 ? entry / base : 0;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Flexibility simulation

TKJFlexRun::TKJFlexRun(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult& AResult)
    : FInput(AInput), FScenario(*AInput.FScenario), FResult(AResult), FSample(AInput.FSample), FAttrIdx(AAttrIdx),
      FAttr(FScenario.Conj().At(AAttrIdx)), FLevels(FAttr != nullptr ? FAttr->FLvlData.size() : 0),
      FRecCount(std::max(FSample.RecCount(), 0)) {
    // Sized before the check, so with no attribute (FLevels 0) each offer still gets an empty row.
    FResult.FPrefArr.assign(static_cast<std::size_t>(FScenario.Count()), std::vector<double>(FLevels, 0.0));
    // On failure the offers' results and FGain are left untouched, and Valid reports false.
    if (!yac::Expects(FAttr != nullptr, "SimulateFlex: attribute index")) {
        return;
    }
    FResult.FOffers.assign(static_cast<std::size_t>(FScenario.Count()), TKJOfferResult{});
    FActive = ActiveOffers(FScenario, FActiveIdx);
    // Row-major by active offer: active offer j at level l is entry j * FLevels + l.
    FGain.assign(FActive.size() * FLevels, 0.0);
}

void TKJFlexRun::Finish() {
    const double n = FSample.BaseCount(FInput.FShareBase);
    FResult.FRule = FInput.FRule.FKind;
    FResult.FShareBase = FInput.FShareBase;
    FResult.FShareBaseCount = n;
    for (std::size_t j = 0; j < FActive.size(); ++j) {
        for (std::size_t l = 0; l < FLevels; ++l) {
            // Each gain becomes a proportion of the share base; an empty base gives 0.
            FResult.FPrefArr[static_cast<std::size_t>(FActiveIdx[j])][l] = n != 0 ? Gain(j, l) / n : 0;
        }
    }
}

} // namespace kj::sim
