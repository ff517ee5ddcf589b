#include "model/KJConjScenario.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "model/KJConj.h"
#include "model/KJGroup.h"
#include "model/KJSimKernel.h"
#include "model/KJSimPass.h"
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

// Runs AVisit(r, U, c, flags) for every record that passes the filter, after its first and second
// choices have been stored in AUtilMax / its flag row: the literal per-record rule, every utility asked
// of its offer (U[j] is active offer j's total; c the number of first choices as the share rule counts
// them).
template <typename Visit>
void WalkRecords(const TKJVars& AVars, const std::vector<const TKJConjOffer*>& AActive,
                 const std::vector<int>& AActiveIdx, double AEpsilon, std::vector<TKJUtilMax>& AUtilMax,
                 std::uint8_t* AFlagRows, int AStride, Visit&& AVisit) {
    const int k = static_cast<int>(AActive.size());
    const int recCount = std::max(AVars.FRecCount, 0);
    const int attrs = AActive.empty() ? 0 : AActive.front()->Conj().Count();
    std::vector<double> utils(static_cast<std::size_t>(std::max(k, 1)));
    for (int r = 0; r < recCount; ++r) {
        if (!AVars.GetRecFilter(r)) {
            continue;
        }
        for (int j = 0; j < k; ++j) {
            double u = 0;
            for (int a = 0; a < attrs; ++a) {
                const double t = AActive[static_cast<std::size_t>(j)]->GetRecAttrUtil(r, a);
                if (t > KJMissingValue) {
                    u += t;
                }
            }
            utils[static_cast<std::size_t>(j)] = u;
        }
        std::uint8_t* row = AFlagRows + static_cast<std::size_t>(r) * static_cast<std::size_t>(AStride);
        const int c =
            FirstAndSecond(utils.data(), 1, k, AEpsilon, AUtilMax[static_cast<std::size_t>(r)], row, AActiveIdx);
        AVisit(r, static_cast<const double*>(utils.data()), c, static_cast<const std::uint8_t*>(row));
    }
}

// Copies AN flag bytes; a few fixed-size copies for short rows instead of a library call per record.
inline void CopyFlags(std::uint8_t* ADst, const std::uint8_t* ASrc, int AN) {
    if (AN >= 8 && AN <= 16) {
        std::memcpy(ADst, ASrc, 8);
        std::memcpy(ADst + AN - 8, ASrc + AN - 8, 8);
    } else if (AN > 16 && AN <= 32) {
        std::memcpy(ADst, ASrc, 16);
        std::memcpy(ADst + AN - 16, ASrc + AN - 16, 16);
    } else {
        std::memcpy(ADst, ASrc, static_cast<std::size_t>(AN));
    }
}

// Sizes the choice arrays of AScenario for ARecords records: zero-filled, or, when the walk is about
// to write every entry (AEveryEntry), only sized, so that the arrays are not written twice.
void ResetChoices(TKJConjScenario& AScenario, std::size_t ARecords, bool AEveryEntry) {
    AScenario.FUtilIsMaxStride = AScenario.Count();
    const std::size_t flags = ARecords * static_cast<std::size_t>(AScenario.FUtilIsMaxStride);
    if (AEveryEntry) {
        AScenario.FUtilMaxArr.resize(ARecords);
        AScenario.FUtilIsMaxArr.resize(flags);
    } else {
        AScenario.FUtilMaxArr.assign(ARecords, TKJUtilMax{});
        AScenario.FUtilIsMaxArr.assign(flags, 0);
    }
}

// The same walk for the fast engine, a block of records at a time: APass sums and decides the block,
// AVisit(first, recs, weights, n) receives the block's passing records (indices within the block, in
// order) and their weights, then their choices are stored. With every offer active, the records that
// do not pass get the empty entries too (the arrays need no zero-filling).
template <typename Visit>
void WalkBlocks(const TKJVars& AVars, sim::TKJChoicePass& APass, const std::vector<int>& AActiveIdx,
                std::vector<TKJUtilMax>& AUtilMax, std::uint8_t* AFlagRows, int AStride, Visit&& AVisit) {
    const std::int64_t recCount = std::max(AVars.FRecCount, 0);
    const int k = APass.Offers();
    bool identity = k == AStride;
    for (int j = 0; j < k && identity; ++j) {
        identity = AActiveIdx[static_cast<std::size_t>(j)] == j;
    }
    // The filter and weight arrays when they cover the records; otherwise ask record by record.
    const auto records = static_cast<std::size_t>(recCount);
    const bool allPass = AVars.FSkipRecFilter;
    const std::uint8_t* filter = !allPass && AVars.FRecFilter.size() >= records ? AVars.FRecFilter.data() : nullptr;
    const bool unit = AVars.FSkipRecWeight || AVars.FRecWeight == nullptr;
    const double* weight =
        !unit && AVars.FRecWeight->FData.size() >= records ? AVars.FRecWeight->FData.data() : nullptr;
    int recs[sim::kBlock];
    double weights[sim::kBlock];
    for (std::int64_t first = 0; first < recCount; first += sim::kBlock) {
        const int count = static_cast<int>(std::min<std::int64_t>(sim::kBlock, recCount - first));
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const int r = static_cast<int>(first + i);
            const bool passes = allPass || (filter != nullptr ? filter[r] != 0 : AVars.GetRecFilter(r));
            if (passes) {
                recs[n] = i;
                weights[n] = unit ? 1.0 : (weight != nullptr ? weight[r] : AVars.GetRecWeight(r));
                ++n;
            }
        }
        if (identity && n < count) {
            for (int i = 0; i < count; ++i) {
                const auto r = static_cast<std::size_t>(first + i);
                AUtilMax[r] = TKJUtilMax{};
                std::memset(AFlagRows + r * static_cast<std::size_t>(AStride), 0, static_cast<std::size_t>(AStride));
            }
        }
        if (n == 0) {
            continue;
        }
        APass.Run(first, count);
        // The visitor first: the flexibility sweep completes the pass's flags as it goes.
        AVisit(first, static_cast<const int*>(recs), static_cast<const double*>(weights), n);
        for (int q = 0; q < n; ++q) {
            const int i = recs[q];
            const auto r = static_cast<std::size_t>(first + i);
            TKJUtilMax& mx = AUtilMax[r];
            mx.FMax1 = APass.Max1(i);
            mx.FMax2 = APass.Max2(i);
            mx.FMax1Cnt = APass.Max1Cnt(i);
            mx.FMax2Cnt = APass.Max2Cnt(i);
            std::uint8_t* row = AFlagRows + r * static_cast<std::size_t>(AStride);
            const std::uint8_t* flags = APass.Flags(i);
            if (identity) {
                CopyFlags(row, flags, k);
            } else {
                for (int j = 0; j < k; ++j) {
                    row[AActiveIdx[static_cast<std::size_t>(j)]] = flags[j];
                }
            }
        }
    }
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
    for (const auto& offer : FOffers) {
        offer->FPref = 0;
    }
    std::vector<int> activeIdx;
    const auto active = ActiveOffers(*this, activeIdx);
    const double eps = AContext.FCalcEpsilon;
    sim::TKJUtilPlan plan;
    const bool fast =
        !active.empty() && AEngine == TKJSimEngine::Fast && plan.Build(*FConj, active, static_cast<int>(recCount));
    ResetChoices(*this, recCount, fast && static_cast<int>(active.size()) == Count());
    if (active.empty()) {
        return;
    }
    if (fast) {
        sim::TKJChoicePass pass(plan, eps);
        WalkBlocks(vars, pass, activeIdx, FUtilMaxArr, FUtilIsMaxArr.data(), FUtilIsMaxStride,
                   [](std::int64_t, const int*, const double*, int) {});
        return;
    }
    WalkRecords(vars, active, activeIdx, eps, FUtilMaxArr, FUtilIsMaxArr.data(), FUtilIsMaxStride,
                [](int, const double*, int, const std::uint8_t*) {});
}

void TKJConjScenario::CalcPrefAndUtil(const TKJSimContext& AContext, TKJSimEngine AEngine) {
    const TKJVars& vars = *AContext.FVars;
    const double eps = AContext.FCalcEpsilon;
    const TKJConjScenario* market = AContext.FCurrentMarket;
    const bool isMarket = market == nullptr || market == this;
    const auto recCount = static_cast<std::size_t>(std::max(vars.FRecCount, 0));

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
    // Whether some record may hand the remainder of a scaled share back to the current market's brands.
    bool remainders = false;
    for (int j = 0; j < k; ++j) {
        remainders = remainders ||
                     (scaled[static_cast<std::size_t>(j)] != 0 && marketFlags &&
                      FOffers[static_cast<std::size_t>(activeIdx[static_cast<std::size_t>(j)])]->FBaseYearProp < 1);
    }

    // 5. Every record that passes the filter. What a record adds to the source of business of its first
    // choice AOfferIdx (its variables' values read once per record).
    double base1 = 0;
    std::vector<int> valIdx(static_cast<std::size_t>(varCount));
    auto addSOB = [&](int r, double w, std::size_t oi, bool& valuesRead) {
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
    };
    // A new brand's first choice with reach q < 1 leaves w / c * (1 - q) to every offer, not a first
    // choice, of a brand that is a first choice of the record in the current market.
    auto returnRemainder = [&](std::size_t rr, double share, double q, auto&& isFirst, double* pref) {
        const std::uint8_t* marketRow =
            market->FUtilIsMaxArr.data() + rr * static_cast<std::size_t>(market->FUtilIsMaxStride);
        for (int l = 0; l < market->Count(); ++l) {
            if (marketRow[l] != 1) {
                continue;
            }
            for (int m = 0; m < k; ++m) {
                if (!isFirst(m) && brand[static_cast<std::size_t>(m)] == marketBrand[static_cast<std::size_t>(l)]) {
                    pref[m] += share * (1 - q);
                }
            }
        }
    };

    std::vector<double> pref(static_cast<std::size_t>(k), 0.0);
    std::vector<double> mean1(static_cast<std::size_t>(k), 0.0);
    std::vector<double> mean2(static_cast<std::size_t>(k), 0.0);
    std::vector<double> mean3(static_cast<std::size_t>(k), 0.0);
    std::vector<double> base2(static_cast<std::size_t>(k), 0.0);
    std::vector<double> base3(static_cast<std::size_t>(k), 0.0);
    sim::TKJUtilPlan plan;
    const bool fast = k > 0 && AEngine == TKJSimEngine::Fast && plan.Build(*FConj, active, static_cast<int>(recCount));
    // 1. First and second choices (computed in the same pass below).
    ResetChoices(*this, recCount, fast && k == Count());
    if (fast) {
        sim::TKJChoicePass pass(plan, eps);
        sim::TKJShareSums sums(pass.Stride());
        for (int j = 0; j < k; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            sums.FScaled[jj] = scaled[jj];
            sums.FReach.data()[j] = FOffers[static_cast<std::size_t>(activeIdx[jj])]->FBaseYearProp;
        }
        double shares[sim::kBlock];
        WalkBlocks(vars, pass, activeIdx, FUtilMaxArr, FUtilIsMaxArr.data(), FUtilIsMaxStride,
                   [&](std::int64_t first, const int* recs, const double* weights, int n) {
                       for (int q = 0; q < n; ++q) {
                           const int i = recs[q];
                           const int r = static_cast<int>(first + i);
                           const double w = weights[q];
                           const int c = pass.Moved(i) ? pass.Max1Cnt(i) : pass.Max1Cnt(i) + 1;
                           shares[q] = w / c;
                           base1 += w;
                           bool valuesRead = false;
                           const std::uint64_t* bits = pass.FirstBits(i);
                           for (int word = 0; word < pass.FirstWords(); ++word) {
                               for (std::uint64_t b = bits[word]; b != 0; b &= b - 1) {
                                   const int j = word * 64 + std::countr_zero(b);
                                   addSOB(r, w, static_cast<std::size_t>(activeIdx[static_cast<std::size_t>(j)]),
                                          valuesRead);
                               }
                           }
                       }
                       if (!remainders) {
                           sim::AddShares(pass, recs, weights, shares, n, sums);
                           return;
                       }
                       // Record by record, so that the shares a record hands back follow its own.
                       for (int q = 0; q < n; ++q) {
                           sim::AddShares(pass, recs + q, weights + q, shares + q, 1, sums);
                           const std::uint8_t* flags = pass.Flags(recs[q]);
                           for (int j = 0; j < k; ++j) {
                               const auto jj = static_cast<std::size_t>(j);
                               const double reach = sums.FReach.data()[j];
                               if (flags[j] == 1 && scaled[jj] != 0 && reach < 1) {
                                   returnRemainder(
                                       static_cast<std::size_t>(first + recs[q]), shares[q], reach,
                                       [flags](int m) { return flags[m] == 1; }, sums.FPref.data());
                               }
                           }
                       }
                   });
        for (int j = 0; j < k; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            pref[jj] = sums.FPref.data()[j];
            mean1[jj] = sums.FMean1.data()[j];
            mean2[jj] = sums.FMean2.data()[j];
            mean3[jj] = sums.FMean3.data()[j];
            base2[jj] = sums.FBase2.data()[j];
            base3[jj] = sums.FBase3.data()[j];
        }
    } else if (k > 0) {
        WalkRecords(vars, active, activeIdx, eps, FUtilMaxArr, FUtilIsMaxArr.data(), FUtilIsMaxStride,
                    [&](int r, const double* u, int c, const std::uint8_t* flags) {
                        const auto rr = static_cast<std::size_t>(r);
                        const double w = vars.GetRecWeight(r);
                        base1 += w;
                        bool valuesRead = false;
                        for (int j = 0; j < k; ++j) {
                            const auto jj = static_cast<std::size_t>(j);
                            const auto oi = static_cast<std::size_t>(activeIdx[jj]);
                            const double U = u[j];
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
                                    returnRemainder(
                                        rr, w / c, q,
                                        [&](int m) { return flags[activeIdx[static_cast<std::size_t>(m)]] == 1; },
                                        pref.data());
                                }
                            }
                            mean2[jj] += U;
                            base2[jj] += w;
                            addSOB(r, w, oi, valuesRead);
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
    const double eps = AContext.FCalcEpsilon;
    const double n = vars.FRecCountF;
    const int recCount = std::max(vars.FRecCount, 0);
    const int attrs = FConj->Count();
    std::vector<int> activeIdx;
    const auto active = ActiveOffers(*this, activeIdx);
    const auto L = static_cast<std::size_t>(levels);
    // P[j * levels + l]: what active offer j collects at level l, summed record by record in order.
    std::vector<double> P(active.size() * L, 0.0);

    sim::TKJUtilPlan plan;
    bool fast = AEngine == TKJSimEngine::Fast && !active.empty() && plan.Build(*FConj, active, recCount);
    for (int l = 0; l < levels && fast; ++l) {
        fast = attr->FLvlData[static_cast<std::size_t>(l)].size() >= static_cast<std::size_t>(recCount);
    }
    if (fast) {
        // The choices of the unchanged scenario and the sweep, block by block in one pass.
        ResetChoices(*this, static_cast<std::size_t>(recCount), static_cast<int>(active.size()) == Count());
        for (const auto& offer : FOffers) {
            offer->FPref = 0;
        }
        sim::TKJChoicePass pass(plan, eps, AAttrIdx);
        std::vector<const double*> levelData(L);
        for (std::size_t l = 0; l < L; ++l) {
            levelData[l] = attr->FLvlData[l].data();
        }
        const auto stride = static_cast<std::size_t>(sim::FlexGainStride(levels));
        sim::TKJAlignedDoubles gains(std::max<std::size_t>(active.size() * stride, 1));
        WalkBlocks(vars, pass, activeIdx, FUtilMaxArr, FUtilIsMaxArr.data(), FUtilIsMaxStride,
                   [&](std::int64_t first, const int* recs, const double* weights, int count) {
                       sim::AddFlexGains(pass, first, levelData.data(), levels, recs, weights, count, gains.data());
                   });
        for (std::size_t j = 0; j < active.size(); ++j) {
            for (std::size_t l = 0; l < L; ++l) {
                P[j * L + l] = gains.data()[j * stride + l];
            }
        }
    } else {
        CalcPrefAndUtilFlex(AContext, TKJSimEngine::Literal);
        // What level l of the attribute gives offer j for record r, against the unchanged scenario.
        auto gain = [&](double U, int r, int oi, double w, double& acc) {
            const auto rr = static_cast<std::size_t>(r);
            const TKJUtilMax& mx = FUtilMaxArr[rr];
            const std::uint8_t flag =
                FUtilIsMaxArr[rr * static_cast<std::size_t>(FUtilIsMaxStride) + static_cast<std::size_t>(oi)];
            const int c1 = CompareUtil(U, mx.FMax1, eps);
            if (c1 > 0) {
                acc += w;
            } else if (c1 == 0) {
                acc += flag == 1 ? w / mx.FMax1Cnt : w / (mx.FMax1Cnt + 1);
            } else if (flag == 1 && mx.FMax1Cnt == 1 && mx.FMax2Cnt > 0) {
                const int c2 = CompareUtil(U, mx.FMax2, eps);
                if (c2 > 0) {
                    acc += w;
                } else if (c2 == 0) {
                    acc += w / (mx.FMax2Cnt + 1);
                }
            }
        };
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

void TKJConjScenario::LoadStream(yac::TYDSScanner& AScanner, bool ABase, bool AStrictNames) {
    AScanner.AcceptValueString("Name", FName);
    yac::TYDSStringList ids;
    AScanner.AcceptValueStringList("AttrIDs", ids);
    AScanner.ThrowIfFailed();
    const std::vector<std::string> attrIDs = ids.Values();
    for (int i = 0; AStrictNames && i < ids.Count(); ++i) {
        if (FConj->GetAttrIdxByID(ids.At(i)) < 0) {
            const yac::TYACTextPos& pos = ids.Elem(i).PosBeg;
            throw yac::EYAC("[PL]Projekt nie zawiera atrybutu \"" + ids.At(i) +
                                "\".[EN]The project has no attribute \"" + ids.At(i) + "\".",
                            AScanner.FileName(), pos.Line(), pos.Col());
        }
    }
    if (AStrictNames && FConj->Count() > 0 && ids.Count() > 0 &&
        std::none_of(attrIDs.begin(), attrIDs.end(),
                     [this](const std::string& AID) { return FConj->GetAttrIdxByID(AID) == 0; })) {
        const yac::TYACTextPos& pos = ids.Elem(0).PosBeg;
        throw yac::EYAC("[PL]Scenariusz nie wymienia atrybutu marki \"" + FConj->At(0)->FID +
                            "\".[EN]The scenario does not name the brand attribute \"" + FConj->At(0)->FID + "\".",
                        AScanner.FileName(), pos.Line(), pos.Col());
    }
    std::vector<std::unique_ptr<TKJConjOffer>> offers;
    while (!AScanner.AcceptDefEnd()) {
        if (AScanner.AcceptDef("ConjOffer")) {
            offers.push_back(std::make_unique<TKJConjOffer>(*FConj));
            offers.back()->LoadStream(AScanner, attrIDs, ABase, AStrictNames);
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
