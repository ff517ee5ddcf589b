#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJVars.h"
#include "model/engine/KJSimInput.h"
#include "model/engine/KJSimResult.h"

// The bookkeeping of one simulation that does not depend on how the utilities are summed: what is
// prepared before the pass over the records, what a record adds to the results, and how the sums
// become shares and means afterwards. A share rule's fast passes and its literal twin (rules/) both fill
// the same sums, so their results can be compared bit for bit.
namespace kj::sim {

struct TKJSOBSums;

// The active offers of AScenario, in order, and their indices in the scenario.
std::vector<const TKJConjOffer*> ActiveOffers(const TKJConjScenario& AScenario, std::vector<int>& AIndices);

// Sizes the choice arrays of AResult for ARecords records of a scenario of AOffers offers: zero-filled,
// or, when the pass is about to write every entry (AEveryEntry), only sized, so that the arrays are
// not written twice.
void ResetChoices(TKJSimResult& AResult, int AOffers, std::size_t ARecords, bool AEveryEntry);

// A full simulation (Simulate). The constructor prepares it: the offers' results cleared and their
// first-year reach set, the product-group and source-of-business arrays sized, and per active offer its
// brand and whether its share is scaled by a new brand's reach. A pass then walks the records that pass
// the filter and adds to the sums below; Finish writes them into the result's offers and turns them into
// shares, means, group shares and source-of-business proportions.
struct TKJShareRun {
    TKJShareRun(const TKJSimInput& AInput, TKJSimResult& AResult);

    void Finish();

    int ActiveCount() const { return static_cast<int>(FActive.size()); }
    // The first-year reach of active offer j.
    double Reach(int AJ) const {
        return FResult.FOffers[static_cast<std::size_t>(FActiveIdx[static_cast<std::size_t>(AJ)])].FBaseYearProp;
    }

    // A new brand's first choice with reach q < 1 in record ARec leaves AShare * (1 - q) to every
    // active offer that is not a first choice (AIsFirst(m) false) and whose brand is a first choice of
    // the record in the current market; the amounts are added to APref[m].
    template <typename IsFirst>
    void ReturnRemainder(std::size_t ARec, double AShare, double AQ, IsFirst&& AIsFirst, double* APref) const {
        const std::uint8_t* marketRow = FMarketChoices.FFlags + ARec * static_cast<std::size_t>(FMarketChoices.FStride);
        const int k = ActiveCount();
        for (int l = 0; l < FMarket->Count(); ++l) {
            if (marketRow[l] != 1) {
                continue;
            }
            for (int m = 0; m < k; ++m) {
                if (!AIsFirst(m) && FBrand[static_cast<std::size_t>(m)] == FMarketBrand[static_cast<std::size_t>(l)]) {
                    APref[m] += AShare * (1 - AQ);
                }
            }
        }
    }

    const TKJSimInput& FInput;
    const TKJConjScenario& FScenario;
    TKJSimResult& FResult;
    const TKJSampleView& FSample;
    const TKJConjScenario* FMarket;
    TKJChoiceRows FMarketChoices;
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

    // Adds a chunk's source-of-business sums (see TKJSOBSums) to the scenario's.
    void AddSOBSums(const TKJSOBSums& ASums);

    int VarCount() const { return FVarCount; }
    // The first slot of variable v in a source-of-business row.
    int SlotBase(int AV) const { return FSlotBase[static_cast<std::size_t>(AV)]; }
    // The value index of record r for variable v (GetRecValIdx), from the variable's index array when
    // it has one.
    int RecValIdx(int AV, int AR) const {
        const std::int32_t* index = FValIdx[static_cast<std::size_t>(AV)];
        return index != nullptr ? index[AR] : FSample.Vars()->At(AV)->GetRecValIdx(AR);
    }

private:
    int FVarCount;
    std::vector<int> FSlotBase;               // per variable: its first slot in a source-of-business row
    std::vector<const std::int32_t*> FValIdx; // per variable: its value indices per record, or nullptr
};

// Source-of-business sums of a chunk of records, shaped as the result's own (FSOBBaseArr,
// FSOBBaseNArr, FSOBArr): per offer the first-choice weight, the number of first-choice records, and
// the weight per category slot.
struct TKJSOBSums {
    explicit TKJSOBSums(const TKJSimResult& AResult);
    std::vector<double> FBase;
    std::vector<std::int32_t> FBaseN;
    std::vector<std::vector<double>> FSlots;
};

// Adds first choices to source-of-business sums: the result's own, or a chunk's. Record r with weight
// w as a first choice of offer AOfferIdx: its weight goes to that offer's sums, spread over the record's
// values of the survey variables (read once per record).
class TKJSOBAdder {
public:
    TKJSOBAdder(const TKJShareRun& ARun, std::vector<double>& ABase, std::vector<std::int32_t>& ABaseN,
                std::vector<std::vector<double>>& ASlots)
        : FRun(ARun), FBase(ABase), FBaseN(ABaseN), FSlots(ASlots),
          FValIdx(static_cast<std::size_t>(ARun.VarCount()), 0) {}
    // The result's own sums.
    explicit TKJSOBAdder(const TKJShareRun& ARun)
        : TKJSOBAdder(ARun, ARun.FResult.FSOBBaseArr, ARun.FResult.FSOBBaseNArr, ARun.FResult.FSOBArr) {}
    explicit TKJSOBAdder(const TKJShareRun& ARun, TKJSOBSums& ASums)
        : TKJSOBAdder(ARun, ASums.FBase, ASums.FBaseN, ASums.FSlots) {}

    // The first choices that follow belong to record r.
    void NextRecord() { FValuesRead = false; }

    void Add(int AR, double AW, std::size_t AOfferIdx) {
        FBase[AOfferIdx] += AW;
        FBaseN[AOfferIdx] += 1;
        if (!FValuesRead) {
            for (int v = 0; v < FRun.VarCount(); ++v) {
                FValIdx[static_cast<std::size_t>(v)] = FRun.RecValIdx(v, AR);
            }
            FValuesRead = true;
        }
        std::vector<double>& sob = FSlots[AOfferIdx];
        for (int v = 0; v < FRun.VarCount(); ++v) {
            const int t = FValIdx[static_cast<std::size_t>(v)];
            if (t >= 0) {
                const auto slot = static_cast<std::size_t>(FRun.SlotBase(v) + t);
                if (slot < sob.size()) {
                    sob[slot] += AW;
                }
            }
        }
    }

private:
    const TKJShareRun& FRun;
    std::vector<double>& FBase;
    std::vector<std::int32_t>& FBaseN;
    std::vector<std::vector<double>>& FSlots;
    std::vector<int> FValIdx; // the values of the record being added
    bool FValuesRead = false;
};

// A flexibility simulation (SimulateFlex) of attribute AAttrIdx. The constructor sizes the result's
// FPrefArr; a pass adds to FGain what each active offer collects at each level; Finish divides by the
// share base into FPrefArr.
struct TKJFlexRun {
    TKJFlexRun(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult& AResult);

    void Finish();

    // False (after the contract report) when the attribute does not exist; FPrefArr stays empty per offer.
    bool Valid() const { return FAttr != nullptr; }
    double& Gain(std::size_t AJ, std::size_t AL) { return FGain[AJ * FLevels + AL]; }

    const TKJSimInput& FInput;
    const TKJConjScenario& FScenario;
    TKJSimResult& FResult;
    const TKJSampleView& FSample;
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
