#include "model/KJConjScenario.h"

#include <algorithm>
#include <cmath>

#include "model/KJConj.h"
#include "model/KJGroup.h"
#include "model/KJSimKernel.h"
#include "model/KJVars.h"
#include "yac/YACClasses.h"
#include "yac/YDSScanner.h"
#include "yac/YDSWriter.h"

namespace kj {

// ---------------------------------------------------------------------------------------------------
// Scenario

TKJConjScenario::TKJConjScenario(TKJConj& AConj, std::string AName) : FName(std::move(AName)), FConj(&AConj) {}

TKJConjScenario::TKJConjScenario(const TKJConjScenario& AOther)
    : FName(AOther.FName), FMaxPref(AOther.FMaxPref), FPrefArr(AOther.FPrefArr), FUtilMaxArr(AOther.FUtilMaxArr),
      FUtilIsMaxArr(AOther.FUtilIsMaxArr), FUtilIsMaxStride(AOther.FUtilIsMaxStride),
      FPrefGroupArr(AOther.FPrefGroupArr), FSOBArr(AOther.FSOBArr), FSOBBaseArr(AOther.FSOBBaseArr),
      FSOBBaseNArr(AOther.FSOBBaseNArr), FConj(AOther.FConj) {
    FOffers.reserve(AOther.FOffers.size());
    for (const auto& offer : AOther.FOffers) {
        FOffers.push_back(std::make_unique<TKJConjOffer>(*offer));
    }
}

TKJConjScenario& TKJConjScenario::operator=(const TKJConjScenario& AOther) {
    if (this != &AOther) {
        TKJConjScenario copy(AOther);
        *this = std::move(copy);
    }
    return *this;
}

void TKJConjScenario::Copy(const TKJConjScenario& AOther) {
    if (this == &AOther) {
        return;
    }
    std::vector<std::unique_ptr<TKJConjOffer>> offers;
    offers.reserve(AOther.FOffers.size());
    for (const auto& offer : AOther.FOffers) {
        auto copy = std::make_unique<TKJConjOffer>(*AOther.FConj);
        copy->Copy(*offer);
        offers.push_back(std::move(copy));
    }
    FConj = AOther.FConj;
    FOffers = std::move(offers);
    FName = AOther.FName;
    FMaxPref = AOther.FMaxPref;
    FPrefArr.clear();
    FUtilMaxArr.clear();
    FUtilIsMaxArr.clear();
    FUtilIsMaxStride = 0;
    FPrefGroupArr.clear();
    FSOBArr.clear();
    FSOBBaseArr.clear();
    FSOBBaseNArr.clear();
}

TKJConjOffer* TKJConjScenario::Offer(int AIdx) const {
    if (AIdx < 0 || AIdx >= Count()) {
        return nullptr;
    }
    return FOffers[static_cast<std::size_t>(AIdx)].get();
}

TKJConjOffer& TKJConjScenario::AddNew() {
    FOffers.push_back(std::make_unique<TKJConjOffer>(*FConj));
    return *FOffers.back();
}

TKJConjOffer& TKJConjScenario::Add(const TKJConjOffer& AOffer) {
    FOffers.push_back(std::make_unique<TKJConjOffer>(AOffer));
    return *FOffers.back();
}

void TKJConjScenario::Clear() {
    FOffers.clear();
}

void TKJConjScenario::AddBaseAttrLevelsOffer() {
    Clear();
    const TKJConjAttr* brand = FConj->At(0);
    const int brands = brand != nullptr ? brand->FLvlCount : 0;
    for (int b = 0; b < brands; ++b) {
        AddNew().AddBaseAttrLevels(b, true);
    }
    AlignOfferCost();
}

void TKJConjScenario::AddOffer(int AIdx) {
    const TKJConjOffer* source = Offer(AIdx);
    if (!yac::Expects(source != nullptr, "AddOffer: offer index")) {
        return;
    }
    auto copy = std::make_unique<TKJConjOffer>(*FConj);
    copy->Copy(*source);
    FOffers.insert(FOffers.begin() + AIdx + 1, std::move(copy));
}

void TKJConjScenario::DelOffer(int AIdx) {
    if (!yac::Expects(Offer(AIdx) != nullptr, "DelOffer: offer index")) {
        return;
    }
    FOffers.erase(FOffers.begin() + AIdx);
}

void TKJConjScenario::AlignOfferCost() {
    if (!FConj->FAllowCostRep) {
        return;
    }
    for (const auto& offer : FOffers) {
        offer->AlignOfferCostSilent();
    }
}

double TKJConjScenario::GetPrefByAttr0Idx(int AIdx) const {
    double sum = 0;
    for (const auto& offer : FOffers) {
        if (offer->FActive && !offer->FAttrLvl.empty() && offer->FAttrLvl[0] == AIdx) {
            sum += offer->FPref;
        }
    }
    return sum;
}

bool TKJConjScenario::GetActiveByAttr0Idx(int AIdx) const {
    return std::any_of(FOffers.begin(), FOffers.end(), [AIdx](const auto& offer) {
        return offer->FActive && !offer->FAttrLvl.empty() && offer->FAttrLvl[0] == AIdx;
    });
}

int TKJConjScenario::GetActiveCount() const {
    return static_cast<int>(
        std::count_if(FOffers.begin(), FOffers.end(), [](const auto& offer) { return offer->FActive; }));
}

int TKJConjScenario::GetSOBNLvl(int AIdx, int AOfferNW, int AOfferNA) const {
    const std::int32_t n = AIdx >= 0 && static_cast<std::size_t>(AIdx) < FSOBBaseNArr.size()
                               ? FSOBBaseNArr[static_cast<std::size_t>(AIdx)]
                               : 0;
    if (n > AOfferNW) {
        return 0;
    }
    return n > AOfferNA ? 1 : 2;
}

std::uint8_t TKJConjScenario::UtilIsMax(int ARec, int AOffer) const {
    if (ARec < 0 || AOffer < 0 || AOffer >= FUtilIsMaxStride) {
        return 0;
    }
    const std::size_t i =
        static_cast<std::size_t>(ARec) * static_cast<std::size_t>(FUtilIsMaxStride) + static_cast<std::size_t>(AOffer);
    return i < FUtilIsMaxArr.size() ? FUtilIsMaxArr[i] : 0;
}

// ---------------------------------------------------------------------------------------------------
// Simulation

namespace {

// First and second maxima of one record's utilities, and the flags of the active offers. Returns the
// number of first choices as the share rule counts them: its running maximum moves exactly as FMax1
// does, but its count starts at 1 instead of 0, which shows only while no utility has been greater
// than the start value.
int FirstAndSecond(const double* AUtil, std::ptrdiff_t AStride, int AActive, double AEpsilon, TKJUtilMax& AMax,
                   std::uint8_t* AFlags, const std::vector<int>& AActiveIdx) {
    AMax = TKJUtilMax{};
    bool moved = false;
    for (int j = 0; j < AActive; ++j) {
        const double u = AUtil[j * AStride];
        const int c1 = CompareUtil(u, AMax.FMax1, AEpsilon);
        if (c1 > 0) {
            moved = true;
            AMax.FMax2 = AMax.FMax1;
            AMax.FMax2Cnt = AMax.FMax1Cnt;
            AMax.FMax1 = u;
            AMax.FMax1Cnt = 1;
        } else if (c1 == 0) {
            ++AMax.FMax1Cnt;
        } else {
            const int c2 = CompareUtil(u, AMax.FMax2, AEpsilon);
            if (c2 > 0) {
                AMax.FMax2 = u;
                AMax.FMax2Cnt = 1;
            } else if (c2 == 0) {
                ++AMax.FMax2Cnt;
            }
        }
    }
    for (int j = 0; j < AActive; ++j) {
        const double u = AUtil[j * AStride];
        std::uint8_t flag = 0;
        if (CompareUtil(u, AMax.FMax1, AEpsilon) == 0) {
            flag = 1;
        } else if (CompareUtil(u, AMax.FMax2, AEpsilon) == 0) {
            flag = 2;
        }
        AFlags[AActiveIdx[static_cast<std::size_t>(j)]] = flag;
    }
    return moved ? AMax.FMax1Cnt : AMax.FMax1Cnt + 1;
}

// Walks the records that pass the filter. The fast engine hands over blocks of records: ABlock(first,
// count, U) with the total utility of active offer j for record first + i at U[j * kBlock + i] (records
// of the block that do not pass are included and must be skipped). The literal engine hands over one
// passing record at a time: ARecord(r, U) with the utility of active offer j at U[j].
class TKJRecordWalker {
public:
    TKJRecordWalker(const TKJVars& AVars, const std::vector<const TKJConjOffer*>& AActive, TKJSimEngine AEngine)
        : FVars(AVars), FActive(AActive) {
        FRecCount = std::max(AVars.FRecCount, 0);
        if (AEngine == TKJSimEngine::Fast && !AActive.empty()) {
            FFast = FPlan.Build(AActive.front()->Conj(), AActive, FRecCount);
        }
    }

    template <typename BlockFn, typename RecordFn>
    void Run(BlockFn&& ABlock, RecordFn&& ARecord) {
        const int k = static_cast<int>(FActive.size());
        if (FFast) {
            std::vector<double> block(static_cast<std::size_t>(std::max(k, 1)) * sim::kBlock);
            for (std::int64_t first = 0; first < FRecCount; first += sim::kBlock) {
                const int count = static_cast<int>(std::min<std::int64_t>(sim::kBlock, FRecCount - first));
                if (!AnyPasses(first, count)) {
                    continue;
                }
                FPlan.SumBlock(first, count, block.data());
                ABlock(first, count, static_cast<const double*>(block.data()));
            }
            return;
        }
        std::vector<double> utils(static_cast<std::size_t>(std::max(k, 1)));
        const int attrs = FActive.empty() ? 0 : FActive.front()->Conj().Count();
        for (int r = 0; r < FRecCount; ++r) {
            if (!FVars.GetRecFilter(r)) {
                continue;
            }
            for (int j = 0; j < k; ++j) {
                double u = 0;
                for (int a = 0; a < attrs; ++a) {
                    const double t = FActive[static_cast<std::size_t>(j)]->GetRecAttrUtil(r, a);
                    if (t > KJMissingValue) {
                        u += t;
                    }
                }
                utils[static_cast<std::size_t>(j)] = u;
            }
            ARecord(r, static_cast<const double*>(utils.data()));
        }
    }

private:
    bool AnyPasses(std::int64_t AFirst, int ACount) const {
        if (FVars.FSkipRecFilter) {
            return true;
        }
        for (int i = 0; i < ACount; ++i) {
            if (FVars.GetRecFilter(static_cast<int>(AFirst + i))) {
                return true;
            }
        }
        return false;
    }

    const TKJVars& FVars;
    const std::vector<const TKJConjOffer*>& FActive;
    std::int64_t FRecCount = 0;
    sim::TKJUtilPlan FPlan;
    bool FFast = false;
};

// Runs AVisit(r, U, stride, c, flags) for every passing record after its first and second choices are
// stored in FUtilMaxArr / the flag row (U of active offer j at U[j * stride]; c the number of first
// choices as the share rule counts them).
template <typename Visit>
void WalkChoices(TKJRecordWalker& AWalker, int AActive, const std::vector<int>& AActiveIdx, double AEpsilon,
                 const TKJVars& AVars, std::vector<TKJUtilMax>& AUtilMax, std::uint8_t* AFlagRows, int AStride,
                 Visit&& AVisit) {
    sim::TKJBlockChoices choices;
    std::vector<std::uint8_t> blockFlags(static_cast<std::size_t>(std::max(AActive, 1)) * sim::kBlock);
    AWalker.Run(
        [&](std::int64_t AFirst, int ACount, const double* U) {
            sim::BlockChoices(U, AActive, ACount, AEpsilon, choices, blockFlags.data());
            for (int i = 0; i < ACount; ++i) {
                const int r = static_cast<int>(AFirst + i);
                if (!AVars.GetRecFilter(r)) {
                    continue;
                }
                TKJUtilMax& mx = AUtilMax[static_cast<std::size_t>(r)];
                mx.FMax1 = choices.FMax1[i];
                mx.FMax2 = choices.FMax2[i];
                mx.FMax1Cnt = static_cast<int>(choices.FMax1Cnt[i]);
                mx.FMax2Cnt = static_cast<int>(choices.FMax2Cnt[i]);
                std::uint8_t* row = AFlagRows + static_cast<std::size_t>(r) * static_cast<std::size_t>(AStride);
                for (int j = 0; j < AActive; ++j) {
                    row[AActiveIdx[static_cast<std::size_t>(j)]] =
                        blockFlags[static_cast<std::size_t>(j) * sim::kBlock + static_cast<std::size_t>(i)];
                }
                const int c = choices.FMoved[i] != 0 ? mx.FMax1Cnt : mx.FMax1Cnt + 1;
                AVisit(r, U + i, static_cast<std::ptrdiff_t>(sim::kBlock), c, static_cast<const std::uint8_t*>(row));
            }
        },
        [&](int r, const double* U) {
            std::uint8_t* row = AFlagRows + static_cast<std::size_t>(r) * static_cast<std::size_t>(AStride);
            const int c =
                FirstAndSecond(U, 1, AActive, AEpsilon, AUtilMax[static_cast<std::size_t>(r)], row, AActiveIdx);
            AVisit(r, U, static_cast<std::ptrdiff_t>(1), c, static_cast<const std::uint8_t*>(row));
        });
}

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

int BrandOf(const TKJConjOffer& AOffer) {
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
            const double reach = ((p[1] + p[2] + p[3] + p[4]) / 4 / 100) * ((p[5] + p[6] + p[7] + p[8]) / 4 / 100);
            return reach == 0 ? 1 : reach;
        }
    }
    return 1;
}

} // namespace

void TKJConjScenario::CalcPrefAndUtilFlex(const TKJSimContext& AContext, TKJSimEngine AEngine) {
    const TKJVars& vars = *AContext.FVars;
    const auto recCount = static_cast<std::size_t>(std::max(vars.FRecCount, 0));
    FUtilMaxArr.assign(recCount, TKJUtilMax{});
    FUtilIsMaxStride = Count();
    FUtilIsMaxArr.assign(recCount * static_cast<std::size_t>(FUtilIsMaxStride), 0);
    for (const auto& offer : FOffers) {
        offer->FPref = 0;
    }
    std::vector<int> activeIdx;
    const auto active = ActiveOffers(*this, activeIdx);
    const int k = static_cast<int>(active.size());
    const double eps = AContext.FCalcEpsilon;
    TKJRecordWalker walker(vars, active, AEngine);
    WalkChoices(walker, k, activeIdx, eps, vars, FUtilMaxArr, FUtilIsMaxArr.data(), FUtilIsMaxStride,
                [](int, const double*, std::ptrdiff_t, int, const std::uint8_t*) {});
}

void TKJConjScenario::CalcPrefAndUtil(const TKJSimContext& AContext, TKJSimEngine AEngine) {
    const TKJVars& vars = *AContext.FVars;
    const double eps = AContext.FCalcEpsilon;
    const TKJConjScenario* market = AContext.FCurrentMarket;
    const bool isMarket = market == nullptr || market == this;
    const auto recCount = static_cast<std::size_t>(std::max(vars.FRecCount, 0));

    // 1. First and second choices (computed in the same pass below).
    FUtilMaxArr.assign(recCount, TKJUtilMax{});
    FUtilIsMaxStride = Count();
    FUtilIsMaxArr.assign(recCount * static_cast<std::size_t>(FUtilIsMaxStride), 0);

    // 2. Per-offer accumulators and reach.
    for (const auto& offer : FOffers) {
        offer->FPref = 0;
        offer->FMeanUtil = {};
        offer->FMeanUtilBase = {};
        offer->FBaseYearProp = BrandReach(market, BrandOf(*offer));
    }
    // 3. Product groups.
    if (AContext.FGroups != nullptr && AContext.FGroups->Count() > 0) {
        FPrefGroupArr.clear();
        for (int g = 0; g < AContext.FGroups->Count(); ++g) {
            FPrefGroupArr.emplace_back(static_cast<std::size_t>(AContext.FGroups->At(g)->ItemCount()), 0.0);
        }
    }
    // 4. Source of business.
    const int varCount = vars.Count();
    std::vector<int> slotBase(static_cast<std::size_t>(varCount), 0);
    int slots = 0;
    for (int v = 0; v < varCount; ++v) {
        slotBase[static_cast<std::size_t>(v)] = slots;
        slots += std::max(vars.At(v)->GetValCount(), 0);
    }
    FSOBBaseArr.assign(FOffers.size(), 0.0);
    FSOBBaseNArr.assign(FOffers.size(), 0);
    FSOBArr.assign(FOffers.size(), std::vector<double>(static_cast<std::size_t>(slots), 0.0));

    std::vector<int> activeIdx;
    const auto active = ActiveOffers(*this, activeIdx);
    const int k = static_cast<int>(active.size());

    // Per active offer: its brand, whether its share is scaled by the reach of a brand new to the market.
    std::vector<int> brand(static_cast<std::size_t>(k));
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(k));
    for (int j = 0; j < k; ++j) {
        brand[static_cast<std::size_t>(j)] = BrandOf(*active[static_cast<std::size_t>(j)]);
        scaled[static_cast<std::size_t>(j)] =
            !isMarket && !market->GetActiveByAttr0Idx(brand[static_cast<std::size_t>(j)]);
    }
    // The current market's offers and brands, for returning the remainder of a new brand's share.
    std::vector<int> marketBrand;
    const bool marketFlags =
        !isMarket && market->FUtilIsMaxStride == market->Count() &&
        market->FUtilIsMaxArr.size() == recCount * static_cast<std::size_t>(std::max(market->FUtilIsMaxStride, 0));
    if (!isMarket) {
        for (int l = 0; l < market->Count(); ++l) {
            marketBrand.push_back(BrandOf(*market->Offer(l)));
        }
    }

    // Accumulators per active offer, written back before the results are formed. Every offer's base of
    // the mean over all records is the same running sum, so it is kept once.
    std::vector<double> pref(static_cast<std::size_t>(k), 0.0);
    std::vector<double> mean1(static_cast<std::size_t>(k), 0.0);
    std::vector<double> mean2(static_cast<std::size_t>(k), 0.0);
    std::vector<double> mean3(static_cast<std::size_t>(k), 0.0);
    std::vector<double> base2(static_cast<std::size_t>(k), 0.0);
    std::vector<double> base3(static_cast<std::size_t>(k), 0.0);
    double base1 = 0;
    std::vector<int> valIdx(static_cast<std::size_t>(varCount));
    TKJRecordWalker walker(vars, active, AEngine);
    if (k > 0) {
        WalkChoices(
            walker, k, activeIdx, eps, vars, FUtilMaxArr, FUtilIsMaxArr.data(), FUtilIsMaxStride,
            [&](int r, const double* u, std::ptrdiff_t stride, int c, const std::uint8_t* flags) {
                const auto rr = static_cast<std::size_t>(r);
                // 5.1 The running maximum equals FMax1, so "equal to it" is flag 1.
                const double w = vars.GetRecWeight(r);
                base1 += w;
                bool valuesRead = false;
                // 5.2 Shares, means and source of business.
                for (int j = 0; j < k; ++j) {
                    const auto jj = static_cast<std::size_t>(j);
                    const auto oi = static_cast<std::size_t>(activeIdx[jj]);
                    const double U = u[j * stride];
                    mean1[jj] += U;
                    if (flags[oi] != 1) {
                        mean3[jj] += U;
                        base3[jj] += w;
                        continue;
                    }
                    if (!scaled[jj]) {
                        pref[jj] += w / c;
                    } else {
                        const double q = FOffers[oi]->FBaseYearProp;
                        pref[jj] += w / c * q;
                        if (q < 1 && marketFlags) {
                            const std::uint8_t* marketRow =
                                market->FUtilIsMaxArr.data() + rr * static_cast<std::size_t>(market->FUtilIsMaxStride);
                            for (int l = 0; l < market->Count(); ++l) {
                                if (marketRow[l] != 1) {
                                    continue;
                                }
                                for (int mm = 0; mm < k; ++mm) {
                                    const auto m = static_cast<std::size_t>(mm);
                                    if (flags[activeIdx[m]] != 1 &&
                                        brand[m] == marketBrand[static_cast<std::size_t>(l)]) {
                                        pref[m] += w / c * (1 - q);
                                    }
                                }
                            }
                        }
                    }
                    mean2[jj] += U;
                    base2[jj] += w;
                    FSOBBaseArr[oi] += w;
                    FSOBBaseNArr[oi] += 1;
                    if (!valuesRead) {
                        for (int v = 0; v < varCount; ++v) {
                            valIdx[static_cast<std::size_t>(v)] = vars.At(v)->GetRecValIdx(r);
                        }
                        valuesRead = true;
                    }
                    std::vector<double>& sob = FSOBArr[oi];
                    for (int v = 0; v < varCount; ++v) {
                        const int t = valIdx[static_cast<std::size_t>(v)];
                        if (t >= 0) {
                            const auto slot = static_cast<std::size_t>(slotBase[static_cast<std::size_t>(v)] + t);
                            if (slot < sob.size()) {
                                sob[slot] += w;
                            }
                        }
                    }
                }
            });
    }
    for (int j = 0; j < k; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        TKJConjOffer& offer = *FOffers[static_cast<std::size_t>(activeIdx[jj])];
        offer.FPref = pref[jj];
        offer.FMeanUtil = {0, mean1[jj], mean2[jj], mean3[jj]};
        offer.FMeanUtilBase = {0, base1, base2[jj], base3[jj]};
    }

    // 6. Results.
    const double n = vars.FRecCountF;
    FMaxPref = KJMissingValue;
    for (int j = 0; j < k; ++j) {
        const auto oi = static_cast<std::size_t>(activeIdx[static_cast<std::size_t>(j)]);
        TKJConjOffer& offer = *FOffers[oi];
        offer.FPref = n != 0 ? offer.FPref / n : 0;
        FMaxPref = std::max(FMaxPref, offer.FPref);
        for (int i = 1; i <= 3; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            offer.FMeanUtil[ii] = offer.FMeanUtilBase[ii] != 0 ? offer.FMeanUtil[ii] / offer.FMeanUtilBase[ii] : 0;
        }
        if (AContext.FGroups != nullptr) {
            for (int g = 0; g < AContext.FGroups->Count() && static_cast<std::size_t>(g) < FPrefGroupArr.size(); ++g) {
                const TKJAttrGroup& group = *AContext.FGroups->At(g);
                const TKJConjAttr* attr = FConj->At(group.FAttrIdx);
                if (attr == nullptr) {
                    continue;
                }
                const int item = group.FirstItemWith(offer.GetAttrLvlInt(group.FAttrIdx).L1);
                if (item >= 0 && static_cast<std::size_t>(item) < FPrefGroupArr[static_cast<std::size_t>(g)].size()) {
                    FPrefGroupArr[static_cast<std::size_t>(g)][static_cast<std::size_t>(item)] += offer.FPref;
                }
            }
        }
        const double base = FSOBBaseArr[oi];
        for (double& entry : FSOBArr[oi]) {
            entry = base != 0 ? entry / base : 0;
        }
    }
}

void TKJConjScenario::CalcPrefFlex(int AAttrIdx, const TKJSimContext& AContext, TKJSimEngine AEngine) {
    const TKJVars& vars = *AContext.FVars;
    const TKJConjAttr* attr = FConj->At(AAttrIdx);
    const int levels = attr != nullptr ? static_cast<int>(attr->FLvlData.size()) : 0;
    FPrefArr.assign(FOffers.size(), std::vector<double>(static_cast<std::size_t>(levels), 0.0));
    if (!yac::Expects(attr != nullptr, "CalcPrefFlex: attribute index")) {
        return;
    }
    CalcPrefAndUtilFlex(AContext, AEngine);

    const double eps = AContext.FCalcEpsilon;
    const double n = vars.FRecCountF;
    const int recCount = std::max(vars.FRecCount, 0);
    const int attrs = FConj->Count();
    std::vector<int> activeIdx;
    const auto active = ActiveOffers(*this, activeIdx);

    // What level k of the attribute gives offer j for record r, against the unchanged scenario.
    auto gain = [&](double U, int r, int oi, double w, double& P) {
        const auto rr = static_cast<std::size_t>(r);
        const TKJUtilMax& mx = FUtilMaxArr[rr];
        const std::uint8_t flag =
            FUtilIsMaxArr[rr * static_cast<std::size_t>(FUtilIsMaxStride) + static_cast<std::size_t>(oi)];
        const int c1 = CompareUtil(U, mx.FMax1, eps);
        if (c1 > 0) {
            P += w;
        } else if (c1 == 0) {
            P += flag == 1 ? w / mx.FMax1Cnt : w / (mx.FMax1Cnt + 1);
        } else if (flag == 1 && mx.FMax1Cnt == 1 && mx.FMax2Cnt > 0) {
            const int c2 = CompareUtil(U, mx.FMax2, eps);
            if (c2 > 0) {
                P += w;
            } else if (c2 == 0) {
                P += w / (mx.FMax2Cnt + 1);
            }
        }
    };

    bool fast = AEngine == TKJSimEngine::Fast;
    sim::TKJUtilPlan plan;
    if (fast) {
        fast = plan.Build(*FConj, active, recCount);
        for (int l = 0; l < levels && fast; ++l) {
            fast = attr->FLvlData[static_cast<std::size_t>(l)].size() >= static_cast<std::size_t>(recCount);
        }
    }
    // P[j * levels + l]: what active offer j collects at level l, summed record by record in order.
    const auto L = static_cast<std::size_t>(levels);
    std::vector<double> P(active.size() * L, 0.0);
    if (fast && !active.empty()) {
        const auto B = static_cast<std::size_t>(sim::kBlock);
        std::vector<double> terms(static_cast<std::size_t>(std::max(attrs, 1)) * B);
        std::vector<double> pre(B);
        std::vector<double> sum(B);
        std::vector<double> gains(std::max<std::size_t>(L, 1) * B);
        std::vector<std::uint8_t> pass(B);
        auto standing = std::make_unique<sim::TKJFlexBlock>();
        for (std::int64_t first = 0; first < recCount; first += sim::kBlock) {
            const int count = static_cast<int>(std::min<std::int64_t>(sim::kBlock, recCount - first));
            bool any = false;
            for (int i = 0; i < count; ++i) {
                const int r = static_cast<int>(first + i);
                const bool passes = vars.GetRecFilter(r);
                pass[static_cast<std::size_t>(i)] = passes ? 1 : 0;
                any = any || passes;
                const TKJUtilMax& mx = FUtilMaxArr[static_cast<std::size_t>(r)];
                standing->FMax1[i] = mx.FMax1;
                standing->FMax2[i] = mx.FMax2;
                standing->FMax1Cnt[i] = mx.FMax1Cnt;
                standing->FMax2Cnt[i] = mx.FMax2Cnt;
                standing->FWeight[i] = passes ? vars.GetRecWeight(r) : 0.0;
            }
            if (!any) {
                continue;
            }
            standing->PrepareTies(count);
            for (std::size_t j = 0; j < active.size(); ++j) {
                const auto oi = static_cast<std::size_t>(activeIdx[j]);
                for (int i = 0; i < count; ++i) {
                    const auto rr = static_cast<std::size_t>(first + i);
                    standing->FFirst[i] =
                        FUtilIsMaxArr[rr * static_cast<std::size_t>(FUtilIsMaxStride) + oi] == 1 ? 1.0 : 0.0;
                }
                plan.TermsBlock(static_cast<int>(j), first, count, terms.data());
                // The sum of the attributes before the swept one, in attribute order.
                std::fill(pre.begin(), pre.begin() + count, 0.0);
                for (int b = 0; b < AAttrIdx; ++b) {
                    const double* t = terms.data() + static_cast<std::size_t>(b) * B;
                    for (int i = 0; i < count; ++i) {
                        pre[static_cast<std::size_t>(i)] += t[i];
                    }
                }
                for (std::size_t l = 0; l < L; ++l) {
                    const double* D = attr->FLvlData[l].data() + first;
                    for (int i = 0; i < count; ++i) {
                        const double d = D[i];
                        sum[static_cast<std::size_t>(i)] =
                            pre[static_cast<std::size_t>(i)] + (d > KJMissingValue ? d : 0.0);
                    }
                    for (int b = AAttrIdx + 1; b < attrs; ++b) {
                        const double* t = terms.data() + static_cast<std::size_t>(b) * B;
                        for (int i = 0; i < count; ++i) {
                            sum[static_cast<std::size_t>(i)] += t[i];
                        }
                    }
                    sim::FlexGains(sum.data(), count, eps, *standing, gains.data() + l * B);
                }
                double* row = P.data() + j * L;
                for (int i = 0; i < count; ++i) {
                    if (pass[static_cast<std::size_t>(i)] == 0) {
                        continue;
                    }
                    for (std::size_t l = 0; l < L; ++l) {
                        row[l] += gains[l * B + static_cast<std::size_t>(i)];
                    }
                }
            }
        }
    } else {
        for (std::size_t j = 0; j < active.size(); ++j) {
            const TKJConjOffer& offer = *active[j];
            const int oi = activeIdx[j];
            for (int l = 0; l < levels; ++l) {
                double& acc = P[j * L + static_cast<std::size_t>(l)];
                for (int r = 0; r < recCount; ++r) {
                    if (!vars.GetRecFilter(r)) {
                        continue;
                    }
                    double U = 0;
                    for (int b = 0; b < attrs; ++b) {
                        const double t = b == AAttrIdx ? attr->GetUtil(l, r) : offer.GetRecAttrUtil(r, b);
                        if (t > KJMissingValue) {
                            U += t;
                        }
                    }
                    gain(U, r, oi, vars.GetRecWeight(r), acc);
                }
            }
        }
    }
    for (std::size_t j = 0; j < active.size(); ++j) {
        for (std::size_t l = 0; l < L; ++l) {
            FPrefArr[static_cast<std::size_t>(activeIdx[j])][l] = n != 0 ? P[j * L + l] / n : 0;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Definition text

void TKJConjScenario::LoadStream(yac::TYDSScanner& AScanner, bool ABase) {
    AScanner.AcceptValueString("Name", FName);
    yac::TYDSStringList ids;
    AScanner.AcceptValueStringList("AttrIDs", ids);
    AScanner.ThrowIfFailed();
    const std::vector<std::string> attrIDs = ids.Values();
    std::vector<std::unique_ptr<TKJConjOffer>> offers;
    while (!AScanner.AcceptDefEnd()) {
        if (AScanner.AcceptDef("ConjOffer")) {
            offers.push_back(std::make_unique<TKJConjOffer>(*FConj));
            offers.back()->LoadStream(AScanner, attrIDs, ABase);
        } else {
            AScanner.UnexpectedInDef();
            break;
        }
    }
    AScanner.ExpectInstrSep();
    AScanner.ThrowIfFailed();
    FOffers = std::move(offers);
    AlignOfferCost();
}

void TKJConjScenario::SaveStream(yac::TYDSWriter& AWriter, bool ASaveBaseParams) const {
    AWriter.WriteDefStart("ConjScenario");
    AWriter.WriteStringValue("Name", FName);
    std::vector<std::string> ids;
    for (int a = 0; a < FConj->Count(); ++a) {
        ids.push_back(FConj->At(a)->FID);
    }
    AWriter.WriteStringListValue("AttrIDs", ids);
    for (const auto& offer : FOffers) {
        offer->SaveStream(AWriter, ASaveBaseParams);
    }
    AWriter.WriteDefEnd();
}

// ---------------------------------------------------------------------------------------------------
// Scenario list

TKJConjScenarioList::TKJConjScenarioList(const TKJConjScenarioList& AOther) {
    FItems.reserve(AOther.FItems.size());
    for (const auto& item : AOther.FItems) {
        FItems.push_back(std::make_unique<TKJConjScenario>(*item));
    }
}

TKJConjScenarioList& TKJConjScenarioList::operator=(const TKJConjScenarioList& AOther) {
    if (this != &AOther) {
        TKJConjScenarioList copy(AOther);
        *this = std::move(copy);
    }
    return *this;
}

TKJConjScenario* TKJConjScenarioList::At(int AIdx) const {
    if (AIdx < 0 || AIdx >= Count()) {
        return nullptr;
    }
    return FItems[static_cast<std::size_t>(AIdx)].get();
}

TKJConjScenario& TKJConjScenarioList::Add(std::unique_ptr<TKJConjScenario> AScenario) {
    FItems.push_back(std::move(AScenario));
    return *FItems.back();
}

void TKJConjScenarioList::Delete(int AIdx) {
    if (yac::Expects(At(AIdx) != nullptr, "TKJConjScenarioList::Delete: index")) {
        FItems.erase(FItems.begin() + AIdx);
    }
}

void TKJConjScenarioList::SaveStream(yac::TYDSWriter& AWriter) const {
    for (const auto& item : FItems) {
        item->SaveStream(AWriter, false);
    }
}

// ---------------------------------------------------------------------------------------------------
// Switching between two scenarios

TKJSwitchingTable CalcSwitchingTable(const TKJConjScenario& AShown, const TKJConjScenario& ACompared,
                                     const TKJVars& AVars) {
    TKJSwitchingTable table;
    table.FRows = AShown.Count();
    table.FCols = ACompared.Count();
    const auto cells = static_cast<std::size_t>(table.FRows) * static_cast<std::size_t>(table.FCols);
    table.FValue.assign(cells, 0.0);
    table.FHasValue.assign(cells, 0);
    const int recCount = std::min({std::max(AVars.FRecCount, 0), static_cast<int>(AShown.FUtilMaxArr.size()),
                                   static_cast<int>(ACompared.FUtilMaxArr.size())});
    for (int r = 0; r < recCount; ++r) {
        const int tied = AShown.FUtilMaxArr[static_cast<std::size_t>(r)].FMax1Cnt;
        if (tied <= 0) {
            continue;
        }
        const double w = AVars.GetRecWeight(r);
        for (int k = 0; k < table.FRows; ++k) {
            if (AShown.UtilIsMax(r, k) != 1) {
                continue;
            }
            for (int l = 0; l < table.FCols; ++l) {
                if (ACompared.UtilIsMax(r, l) == 1) {
                    table.FValue[static_cast<std::size_t>(k * table.FCols + l)] += w / tied;
                }
            }
        }
    }
    const double n = AVars.FRecCountF;
    for (std::size_t i = 0; i < cells; ++i) {
        if (table.FValue[i] > 0 && n != 0) {
            table.FValue[i] = table.FValue[i] / n * 100;
            table.FHasValue[i] = 1;
        } else {
            table.FValue[i] = 0;
        }
    }
    return table;
}

} // namespace kj
