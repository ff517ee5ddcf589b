#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/KJConj.h"
#include "model/KJConjScenario.h"
#include "model/KJVars.h"

// The bookkeeping of one simulation that does not depend on how the utilities are summed: what is
// prepared before the pass over the records, what a record adds to the results, and how the sums
// become shares and means afterwards. The fast pass (KJConjScenario.cpp) and the literal one
// (KJSimLiteral.cpp) both fill the same sums, so their results can be compared bit for bit.
namespace kj::sim {

// The active offers of AScenario, in order, and their indices in the scenario.
std::vector<const TKJConjOffer*> ActiveOffers(const TKJConjScenario& AScenario, std::vector<int>& AIndices);

// Sizes the choice arrays of AScenario for ARecords records: zero-filled, or, when the pass is about
// to write every entry (AEveryEntry), only sized, so that the arrays are not written twice.
void ResetChoices(TKJConjScenario& AScenario, std::size_t ARecords, bool AEveryEntry);

// A full simulation (TKJConjScenario::CalcPrefAndUtil). The constructor prepares it: the offers'
// results cleared and their first-year reach set, the product-group and source-of-business arrays
// sized, and per active offer its brand and whether its share is scaled by a new brand's reach. A
// pass then walks the records that pass the filter and adds to the sums below; Finish writes them
// into the offers and turns them into shares, means, group shares and source-of-business proportions.
struct TKJShareRun {
    TKJShareRun(TKJConjScenario& AScenario, const TKJSimContext& AContext);

    void Finish();

    int ActiveCount() const { return static_cast<int>(FActive.size()); }
    // The first-year reach of active offer j.
    double Reach(int j) const { return FScenario.Offer(FActiveIdx[static_cast<std::size_t>(j)])->FBaseYearProp; }

    // Record r with weight w is a first choice of offer AOfferIdx: its weight goes to that offer's
    // source of business, spread over the record's values of the survey variables (read once per
    // record: AValuesRead tells whether they have been).
    void AddSOB(int r, double w, std::size_t AOfferIdx, bool& AValuesRead) {
        FScenario.FSOBBaseArr[AOfferIdx] += w;
        FScenario.FSOBBaseNArr[AOfferIdx] += 1;
        if (!AValuesRead) {
            for (int v = 0; v < FVarCount; ++v) {
                FValIdx[static_cast<std::size_t>(v)] = FVars.At(v)->GetRecValIdx(r);
            }
            AValuesRead = true;
        }
        std::vector<double>& sob = FScenario.FSOBArr[AOfferIdx];
        for (int v = 0; v < FVarCount; ++v) {
            const int t = FValIdx[static_cast<std::size_t>(v)];
            if (t >= 0) {
                const auto slot = static_cast<std::size_t>(FSlotBase[static_cast<std::size_t>(v)] + t);
                if (slot < sob.size()) {
                    sob[slot] += w;
                }
            }
        }
    }

    // A new brand's first choice with reach q < 1 in record ARec leaves AShare * (1 - q) to every
    // active offer that is not a first choice (AIsFirst(m) false) and whose brand is a first choice of
    // the record in the current market; the amounts are added to APref[m].
    template <typename IsFirst>
    void ReturnRemainder(std::size_t ARec, double AShare, double q, IsFirst&& AIsFirst, double* APref) const {
        const std::uint8_t* marketRow =
            FMarket->FUtilIsMaxArr.data() + ARec * static_cast<std::size_t>(FMarket->FUtilIsMaxStride);
        const int k = ActiveCount();
        for (int l = 0; l < FMarket->Count(); ++l) {
            if (marketRow[l] != 1) {
                continue;
            }
            for (int m = 0; m < k; ++m) {
                if (!AIsFirst(m) && FBrand[static_cast<std::size_t>(m)] == FMarketBrand[static_cast<std::size_t>(l)]) {
                    APref[m] += AShare * (1 - q);
                }
            }
        }
    }

    TKJConjScenario& FScenario;
    const TKJSimContext& FContext;
    const TKJVars& FVars;
    const TKJConjScenario* FMarket;
    bool FIsMarket;        // the scenario is the current market (or there is none): no share is scaled
    std::size_t FRecCount; // records of the survey
    double FEpsilon;

    std::vector<const TKJConjOffer*> FActive;
    std::vector<int> FActiveIdx;
    std::vector<int> FBrand;           // per active offer
    std::vector<std::uint8_t> FScaled; // per active offer: a brand new to the market
    std::vector<int> FMarketBrand;     // per offer of the current market
    bool FMarketFlags = false;         // the current market's choices cover the records
    bool FRemainders = false;          // some record may hand a remainder back (see ReturnRemainder)

    // The sums of the pass, per active offer: shares, mean utilities over all records, over first
    // choices and over the rest, and the weights of the last two; FBase1 is the weight of all records.
    double FBase1 = 0;
    std::vector<double> FPref, FMean1, FMean2, FMean3, FBase2, FBase3;

private:
    int FVarCount;
    std::vector<int> FSlotBase; // per variable: its first slot in a source-of-business row
    std::vector<int> FValIdx;   // the values of the record being added
};

// A flexibility simulation (TKJConjScenario::CalcPrefFlex) of attribute AAttrIdx. The constructor
// sizes the scenario's FPrefArr; a pass adds to FGain what each active offer collects at each level;
// Finish divides by the filtered record count into FPrefArr.
struct TKJFlexRun {
    TKJFlexRun(TKJConjScenario& AScenario, int AAttrIdx, const TKJSimContext& AContext);

    void Finish();

    // False (after the contract report) when the attribute does not exist; FPrefArr stays empty per offer.
    bool Valid() const { return FAttr != nullptr; }
    double& Gain(std::size_t j, std::size_t l) { return FGain[j * FLevels + l]; }

    TKJConjScenario& FScenario;
    const TKJSimContext& FContext;
    const TKJVars& FVars;
    int FAttrIdx;
    const TKJConjAttr* FAttr;
    std::size_t FLevels;
    int FRecCount;
    std::vector<const TKJConjOffer*> FActive;
    std::vector<int> FActiveIdx;
    // [j * FLevels + l]: what active offer j collects at level l, summed record by record in order.
    std::vector<double> FGain;
};

} // namespace kj::sim
