#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/data/KJConj.h"
#include "model/engine/KJShareBase.h"
#include "yac/YACClasses.h"

// What one simulation gives: every figure the windows, the command line and the user report show,
// and the per-record choices that the switching table and the market weight read. A value: it holds
// no reference to the scenario or the survey it was computed from.
namespace kj {

// Highest and second-highest total utility of one record and how many active offers tie at each.
// The counts are plain integers, so any number of tied offers is counted without wrapping.
struct TKJUtilMax {
    double FMax1 = kKJMissingValue;
    double FMax2 = kKJMissingValue;
    int FMax1Cnt = 0;
    int FMax2Cnt = 0;
};

// The figures of one offer (0 for an inactive offer, reach included when the run set it).
struct TKJOfferResult {
    double FPref = 0;                      // share, a proportion of the share base
    std::array<double, 4> FMeanUtil{};     // mean total utility: 1 all records, 2 choosers, 3 the rest
    std::array<double, 4> FMeanUtilBase{}; // the weights those means are over (indices 1..3)
    double FBaseYearProp = 0;              // first-year reach of the offer's brand (1: fully reached)
};

// The choice rows of a simulated scenario, read in place: FRecords rows of FStride flags (see
// TKJSimResult::FUtilIsMaxArr) and the records' maxima; empty when nothing was simulated.
struct TKJChoiceRows {
    const TKJUtilMax* FUtilMax = nullptr;
    std::size_t FUtilMaxCount = 0;
    const std::uint8_t* FFlags = nullptr;
    std::size_t FFlagCount = 0;
    int FStride = 0;
    // Under a rule that spreads a record's weight (logit): per record a row of FStride shares, each
    // record's adding up to 1; empty (nullptr) under first choice.
    const double* FShares = nullptr;
    std::size_t FShareCount = 0;
    // The simulation left the share rows out (TKJSimInput::FShareRows false under a rule that spreads
    // a record's weight): the rows hold no shares to read, and a reader of rows refuses them.
    bool FSharesLeftOut = false;
};

// Throws a bilingual yac::EYAC when AChoices are of a simulation that left its share rows out, so that a
// table read from them is refused instead of counting every record as choosing nothing.
inline void RequireShareRows(const TKJChoiceRows& AChoices) {
    if (AChoices.FSharesLeftOut) {
        throw yac::EYAC("[PL]Wynik symulacji nie zawiera udziałów poszczególnych respondentów, z których liczy się ta "
                        "tabela.[EN]The simulation's result does not hold the respondents' own shares this table "
                        "is computed from.");
    }
}

struct TKJSimResult {
    // Per offer of the scenario, in its order.
    std::vector<TKJOfferResult> FOffers;
    double FMaxPref = kKJMissingValue;              // highest share of an active offer
    std::vector<std::vector<double>> FPrefGroupArr; // [group][item] shares of the product groups
    std::vector<std::vector<double>> FSOBArr;       // [offer][category slot] source of business
    std::vector<double> FSOBBaseArr;                // [offer] first-choice weight
    std::vector<std::int32_t> FSOBBaseNArr;         // [offer] first-choice records
    std::vector<std::vector<double>> FPrefArr;      // [offer][level] flexibility shares (flexibility runs)
    // The choices of every record that passes the filter: first and second maxima, and per record a
    // row of FUtilIsMaxStride flags, one per offer: 1 a first choice, 2 a second choice, else 0.
    std::vector<TKJUtilMax> FUtilMaxArr;     // [record]
    std::vector<std::uint8_t> FUtilIsMaxArr; // [record * FUtilIsMaxStride + offer]
    int FUtilIsMaxStride = 0;
    // Under logit: per record its shares of the offers, a row of FUtilIsMaxStride (0 for inactive offers
    // and records that do not pass the filter); empty under first choice, whose flags tell them.
    std::vector<double> FShareArr; // [record * FUtilIsMaxStride + offer]
    // The share rule the result was simulated with (its unit reads the result's share rows), the base
    // the shares are proportions of, and its count.
    TKJShareRuleKind FRule = TKJShareRuleKind::FirstChoice;
    TKJShareBase FShareBase = TKJShareBase::Filtered;
    double FShareBaseCount = 0;
    // The share rows were left out (TKJSimInput::FShareRows false under logit or randomized first choice).
    bool FShareRowsLeftOut = false;

    // The figures of offer AIdx; all 0 outside the offers (an offer added since the result was simulated).
    const TKJOfferResult& Offer(int AIdx) const {
        static const TKJOfferResult kNone;
        return AIdx >= 0 && static_cast<std::size_t>(AIdx) < FOffers.size() ? FOffers[static_cast<std::size_t>(AIdx)]
                                                                            : kNone;
    }

    TKJChoiceRows Choices() const {
        return {FUtilMaxArr.data(),   FUtilMaxArr.size(), FUtilIsMaxArr.data(),
                FUtilIsMaxArr.size(), FUtilIsMaxStride,   FShareArr.empty() ? nullptr : FShareArr.data(),
                FShareArr.size(),     FShareRowsLeftOut};
    }

    // 1 where offer AOffer is a first choice of record ARec, 2 a second choice, else 0 (also outside the
    // rows).
    std::uint8_t UtilIsMax(int ARec, int AOffer) const {
        if (ARec < 0 || AOffer < 0 || AOffer >= FUtilIsMaxStride) {
            return 0;
        }
        const std::size_t i = static_cast<std::size_t>(ARec) * static_cast<std::size_t>(FUtilIsMaxStride) +
                              static_cast<std::size_t>(AOffer);
        return i < FUtilIsMaxArr.size() ? FUtilIsMaxArr[i] : 0;
    }
};

} // namespace kj
