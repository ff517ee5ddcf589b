#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/engine/KJSimInput.h"

// The incremental evaluation of one offer's candidates: what the offer gets in a full simulation of its
// scenario when only its own levels change. The competitors' part of every record passing the filter is
// prepared once, per share rule (first choice: the competitors' highest utility, with a band around it in
// which the record is decided by the rule's own scan; logit: the competitors' largest scaled utility and
// their sum of exponentials below it); a candidate then costs its own utility per record. Records where the
// candidate's utility falls inside a tie band, or where the offer may receive a new brand's remainder, are
// decided by the full per-record rule over every active offer, so the sum equals the full simulation's
// (within rounding: the candidate's utility is summed in another order).
//
// A rule is one TKJCandidateRule; a rule without one is evaluated by full simulations (see
// KJOptimizer.cpp), so a new share rule works at once and gets fast when it adds its evaluator here.
namespace kj::sim {

// The records and competitors of the evaluated offer, shared by every rule.
struct TKJCandidateData {
    std::vector<int> FRecords;   // the records passing the filter, in order
    std::vector<double> FWeight; // per record of FRecords
    int FActive = 0;             // active offers, the evaluated one included
    int FPos = 0;                // the evaluated offer's place among them
    // Per record, the other active offers' utilities in their order ((FActive - 1) per record), summed as
    // the literal algorithm sums them.
    std::vector<double> FOthers;
    double FEpsilon = 0.001;
    double FScale = 1;
    double FOwnReach = 1; // the offer's first-year reach when its brand is new to the market, else 1
    // Per other active offer: its first-year reach when its brand is new to the market and its share is
    // scaled, else 1.
    std::vector<double> FOthersReach;
    // Per record: how many of the current market's first choices have the offer's brand (the times the
    // offer receives a remainder of a new brand's share), 0 when none can.
    std::vector<int> FRemainderTimes;
    double FBase = 1; // the share base

    std::size_t Count() const { return FRecords.size(); }
    const double* Others(std::size_t AI) const { return FOthers.data() + AI * static_cast<std::size_t>(FActive - 1); }
};

class TKJCandidateRule {
public:
    virtual ~TKJCandidateRule() = default;
    // The weight the offer collects from records AFrom .. ATo - 1 (of TKJCandidateData::FRecords) when its
    // utility of record i is AU[i - AFrom]: its share there times the share base.
    virtual double BlockSum(const double* AU, std::size_t AFrom, std::size_t ATo) const = 0;
    // The same for one record, by the full rule over every active offer.
    virtual double RecordSum(double AU, std::size_t AI) const = 0;
};

// The data of offer AOffer (active) of AInput's scenario.
TKJCandidateData PrepareCandidateData(const TKJSimInput& AInput, int AOffer);

// The incremental evaluator of AInput's share rule over AData (which must outlive it); nullptr when the
// rule has none.
std::unique_ptr<TKJCandidateRule> MakeCandidateRule(const TKJSimInput& AInput, const TKJCandidateData& AData);

} // namespace kj::sim
