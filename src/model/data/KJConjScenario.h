#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/data/KJConj.h"
#include "model/data/KJConjOffer.h"
#include "model/engine/KJShareBase.h"
#include "model/engine/KJSimInput.h"
#include "model/engine/KJSimResult.h"

namespace yac {
class TYDSScanner;
class TYDSWriter;
} // namespace yac

// A scenario: a named, ordered list of offers describing one possible market, and its simulation.
// For every record that passes the filter the total utility of every active offer is summed; the
// offer or offers with the highest utility (ties within the utility tolerance) share the record's
// weight. The same pass gives mean utilities, product-group shares and the source of business.
namespace kj {

class TKJVars;
class TKJConj;
class TKJAttrGroupList;
class TKJConjScenario;

// What a simulation reads besides the scenario: the survey (filter, weights, categories), the current
// market (for the new-brand rule; may be the simulated scenario itself, or absent when no current
// market exists), the product groups (may be absent) and the utility tolerance.
struct TKJSimContext {
    const TKJVars* FVars = nullptr;
    const TKJConjScenario* FCurrentMarket = nullptr;
    const TKJAttrGroupList* FGroups = nullptr;
    double FCalcEpsilon = 0.001;
    TKJShareRuleKind FRule = TKJShareRuleKind::FirstChoice;
    double FScale = 1; // logit: the scale of the utilities
    TKJRfcParams FRfc; // randomized first choice
    TKJShareBase FShareBase = TKJShareBase::Filtered;
    // Threads of the per-record work. 1: one thread, in the order of the per-record rule. 0: every core;
    // more than one: the records are split into chunks whose bounds depend on the record count alone,
    // and the chunks' partial sums are added in chunk order, so the results are the same for any number
    // of threads (and within rounding of the one-thread results). QUANTELLO_THREADS in the environment
    // caps the number.
    int FThreads = 1;
};

// Compares two utilities under the tolerance: equal when |A - B| <= AEpsilon (a tolerance of 0 means
// max(min(|A|, |B|) * 1e-12, 1e-12)); otherwise -1 when A < B and 1 when A > B.
inline int CompareUtil(double A, double B, double AEpsilon) {
    const double tolerance = AEpsilon != 0 ? AEpsilon : std::max(std::min(std::fabs(A), std::fabs(B)) * 1e-12, 1e-12);
    if (std::fabs(A - B) <= tolerance) {
        return 0;
    }
    return A < B ? -1 : 1;
}

class TKJConjScenario {
public:
    // An empty scenario of model AConj (which must outlive it).
    explicit TKJConjScenario(TKJConj& AConj, std::string AName = {});
    // Value copies are full copies (offers with their market data, results included).
    TKJConjScenario(const TKJConjScenario& AOther);
    TKJConjScenario& operator=(const TKJConjScenario& AOther);
    TKJConjScenario(TKJConjScenario&&) noexcept = default;
    TKJConjScenario& operator=(TKJConjScenario&&) noexcept = default;
    ~TKJConjScenario() = default;

    // The scenario copy of the editors: the offers (each with TKJConjOffer::Copy, so without market
    // data), the name and FMaxPref; result arrays are cleared.
    void Copy(const TKJConjScenario& AOther);

    TKJConj& Conj() const { return *FConj; }

    int Count() const { return static_cast<int>(FOffers.size()); }
    // The offer at AIdx; nullptr outside the offers.
    TKJConjOffer* Offer(int AIdx) const;
    TKJConjOffer& AddNew();
    TKJConjOffer& Add(const TKJConjOffer& AOffer);
    void Clear();

    // Clears the scenario and adds one active offer per brand level at its default levels, then
    // aligns prices (the current market at project opening).
    void AddBaseAttrLevelsOffer();
    // Inserts a copy (TKJConjOffer::Copy) of offer AIdx directly after it.
    void AddOffer(int AIdx);
    // Removes offer AIdx.
    void DelOffer(int AIdx);
    // With cost reporting on: every offer's price moved into its acceptable range, silently.
    void AlignOfferCost();

    // The simulations of KJSimulate.h run on this scenario with the survey's filter and weight as they
    // stand, their results kept in the scenario's result fields below and its offers' FPref, FMeanUtil,
    // FMeanUtilBase and FBaseYearProp. Only the engine's tests and benchmarks still read them there: the
    // program's tables, tabs, exports and command line take every figure from a TKJSimResult.
    // First and second choices of every filtered record: FUtilMaxArr, FUtilIsMaxArr; FPref := 0.
    void CalcPrefAndUtilFlex(const TKJSimContext& AContext);
    // The full simulation: shares, mean utilities, reach, group shares and source of business.
    // The current market must have been simulated first with the same filter, weight and tolerance.
    void CalcPrefAndUtil(const TKJSimContext& AContext);
    // Flexibility: FPrefArr[offer][level] for attribute AAttrIdx (not the brand attribute).
    void CalcPrefFlex(int AAttrIdx, const TKJSimContext& AContext);

    // The input of a simulation of this scenario under AContext: a view of the survey's sample as it
    // stands, and the current market's choices as kept in its result fields.
    TKJSimInput SimInput(const TKJSimContext& AContext) const;
    // Keeps the result of a full simulation (Simulate) in the result fields and the offers.
    void ApplyResult(TKJSimResult&& AResult);
    // Keeps the choices of SimulateChoices (FUtilMaxArr, FUtilIsMaxArr); every offer's FPref := 0.
    void ApplyChoices(TKJSimResult&& AResult);
    // Keeps FPrefArr of SimulateFlex and, when it simulated (the attribute exists), its choices, as
    // ApplyChoices does.
    void ApplyFlexResult(TKJSimResult&& AResult);
    // The result fields a full simulation rewrites (choices, group shares, source of business), or the
    // choices alone, as a result value moved out of the scenario (the fields are left empty): for the
    // next simulation to reuse the memory of their arrays.
    TKJSimResult ReleaseResult();
    TKJSimResult ReleaseChoices();
    // The choices kept in the result fields (as TKJSimResult::Choices gives them).
    TKJChoiceRows Choices() const;

    // The summed share in AResult (a result of this scenario) of the active offers of brand level AIdx.
    double GetPrefByAttr0Idx(const TKJSimResult& AResult, int AIdx) const;
    bool GetActiveByAttr0Idx(int AIdx) const;
    int GetActiveCount() const;
    // Sample-size level of offer AIdx from its first-choice count n in AResult: 0 when n > AOfferNW, 1 when
    // n > AOfferNA, else 2.
    static int GetSOBNLvl(const TKJSimResult& AResult, int AIdx, int AOfferNW, int AOfferNA);

    // 1 where offer AOffer is a first choice of record ARec, 2 a second choice, else 0.
    std::uint8_t UtilIsMax(int ARec, int AOffer) const;

    // The "ConjScenario" definition: body read after the keyword; offers named by the scenario's own
    // AttrIDs list; market data read when ABase. Ends with AlignOfferCost. An attribute the project
    // does not know is skipped, an unknown brand or level takes level 0 (see TKJConjOffer::LoadStream);
    // each of these and every price AlignOfferCost moved is appended to ANotes when given.
    void LoadStream(yac::TYDSScanner& AScanner, bool ABase, TKJReadNotes* ANotes = nullptr);
    void SaveStream(yac::TYDSWriter& AWriter, bool ASaveBaseParams) const;

    std::string FName;
    double FMaxPref = KJMissingValue;
    std::vector<std::vector<double>> FPrefArr;              // [offer][level] flexibility shares
    std::vector<TKJUtilMax> FUtilMaxArr;                    // [record]
    std::vector<std::uint8_t> FUtilIsMaxArr;                // [record * FUtilIsMaxStride + offer]
    int FUtilIsMaxStride = 0;                               // offers per record row of FUtilIsMaxArr
    std::vector<double> FShareArr;                          // [record * FUtilIsMaxStride + offer] logit shares
    TKJShareRuleKind FRule = TKJShareRuleKind::FirstChoice; // the rule of the kept result
    std::vector<std::vector<double>> FPrefGroupArr;         // [group][item]
    std::vector<std::vector<double>> FSOBArr;               // [offer][category slot]
    std::vector<double> FSOBBaseArr;                        // [offer] first-choice weight
    std::vector<std::int32_t> FSOBBaseNArr;                 // [offer] first-choice records

private:
    TKJConj* FConj;
    std::vector<std::unique_ptr<TKJConjOffer>> FOffers;
};

// The report's scenarios, in order.
class TKJConjScenarioList {
public:
    TKJConjScenarioList() = default;
    TKJConjScenarioList(const TKJConjScenarioList& AOther);
    TKJConjScenarioList& operator=(const TKJConjScenarioList& AOther);
    TKJConjScenarioList(TKJConjScenarioList&&) noexcept = default;
    TKJConjScenarioList& operator=(TKJConjScenarioList&&) noexcept = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    TKJConjScenario* At(int AIdx) const; // nullptr outside the list
    TKJConjScenario& Add(std::unique_ptr<TKJConjScenario> AScenario);
    void Delete(int AIdx);
    void Clear() { FItems.clear(); }
    // Every scenario, in order, without market data.
    void SaveStream(yac::TYDSWriter& AWriter) const;

private:
    std::vector<std::unique_ptr<TKJConjScenario>> FItems;
};

// The switching table between two simulated scenarios: cell [k][l] is the percentage of the sample
// (of ShareBaseCount(AVars, ABase)) that prefers offer k of AShown and offer l of ACompared; a respondent's weight is
// split among AShown's tied first choices and counted in full for each of ACompared's. A cell to which
// no respondent contributes is empty (NaN-free: std::nullopt is modelled as a negative count below).
struct TKJSwitchingTable {
    int FRows = 0;
    int FCols = 0;
    std::vector<double> FValue; // [row * FCols + col], percentage; 0 where FHasValue is false
    std::vector<std::uint8_t> FHasValue;

    bool HasValue(int ARow, int ACol) const { return FHasValue[static_cast<std::size_t>(ARow * FCols + ACol)] != 0; }
    double Value(int ARow, int ACol) const { return FValue[static_cast<std::size_t>(ARow * FCols + ACol)]; }
};

TKJSwitchingTable CalcSwitchingTable(const TKJSimResult& AShown, int AShownOffers, const TKJSimResult& ACompared,
                                     int AComparedOffers, const TKJVars& AVars, TKJShareBase ABase);
// The same between two results simulated over ASample.
TKJSwitchingTable CalcSwitchingTable(const TKJSimResult& AShown, int AShownOffers, const TKJSimResult& ACompared,
                                     int AComparedOffers, const TKJSampleView& ASample, TKJShareBase ABase);

} // namespace kj
