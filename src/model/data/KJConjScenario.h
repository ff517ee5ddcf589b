#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/data/KJConj.h"
#include "model/data/KJConjOffer.h"
#include "model/data/KJOwnedList.h"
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
// market exists) with the choices of its result, the product groups (may be absent) and the utility
// tolerance.
struct TKJSimContext {
    const TKJVars* FVars = nullptr;
    const TKJConjScenario* FCurrentMarket = nullptr;
    // The choices of the current market's result (TKJSimResult::Choices), which must outlive the
    // simulation: a brand new to the market returns its remainders to the offers its records chose
    // there. Empty: no remainder returns (the current market itself needs none).
    TKJChoiceRows FCurrentMarketChoices;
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
inline int CompareUtil(double ALeft, double ARight, double AEpsilon) {
    const double tolerance =
        AEpsilon != 0 ? AEpsilon : std::max(std::min(std::fabs(ALeft), std::fabs(ARight)) * 1e-12, 1e-12);
    if (std::fabs(ALeft - ARight) <= tolerance) {
        return 0;
    }
    return ALeft < ARight ? -1 : 1;
}

class TKJConjScenario {
public:
    // An empty scenario of model AConj (which must outlive it).
    explicit TKJConjScenario(TKJConj& AConj, std::string AName = {});
    // Value copies are full copies (offers with their market data).
    TKJConjScenario(const TKJConjScenario&) = default;
    TKJConjScenario& operator=(const TKJConjScenario&) = default;
    TKJConjScenario(TKJConjScenario&&) noexcept = default;
    TKJConjScenario& operator=(TKJConjScenario&&) noexcept = default;
    ~TKJConjScenario() = default;

    // The scenario copy of the editors: the offers (each with TKJConjOffer::Copy, so without market
    // data) and the name.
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

    // The input of a simulation of this scenario under AContext: a view of the survey's sample as it
    // stands, and the current market's choices the context carries.
    TKJSimInput SimInput(const TKJSimContext& AContext) const;

    // The summed share in AResult (a result of this scenario) of the active offers of brand level AIdx.
    double GetPrefByAttr0Idx(const TKJSimResult& AResult, int AIdx) const;
    bool GetActiveByAttr0Idx(int AIdx) const;
    int GetActiveCount() const;
    // Sample-size level of offer AIdx from its first-choice count n in AResult: 0 when n > AOfferNW, 1 when
    // n > AOfferNA, else 2.
    static int GetSOBNLvl(const TKJSimResult& AResult, int AIdx, int AOfferNW, int AOfferNA);

    // The "ConjScenario" definition: body read after the keyword; offers named by the scenario's own
    // AttrIDs list; market data read when ABase. Ends with AlignOfferCost. An attribute the project
    // does not know is skipped, an unknown brand or level takes level 0 (see TKJConjOffer::LoadStream);
    // each of these and every price AlignOfferCost moved is appended to ANotes when given.
    void LoadStream(yac::TYDSScanner& AScanner, bool ABase, TKJReadNotes* ANotes = nullptr);
    void SaveStream(yac::TYDSWriter& AWriter, bool ASaveBaseParams) const;

    std::string FName;

private:
    TKJConj* FConj;
    TKJOwnedList<TKJConjOffer> FOffers;
};

// The report's scenarios, in order.
class TKJConjScenarioList {
public:
    TKJConjScenarioList() = default;
    TKJConjScenarioList(const TKJConjScenarioList&) = default;
    TKJConjScenarioList& operator=(const TKJConjScenarioList&) = default;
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
    TKJOwnedList<TKJConjScenario> FItems;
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
