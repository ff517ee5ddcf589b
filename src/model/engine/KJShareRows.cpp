/*
 * Builds one record's share row at a time for a scenario. The share rule's row function fills a
 * record's shares. Then, when some active offer's brand has a first-year reach below 1, each such
 * share is cut to its reach part and the rest goes to the record's first choices. The constructor
 * sets up a share run over a scratch result only to read the active offers, their scaling and
 * their reach. The remainder buffer in Row is per thread.
 */
#include "model/engine/KJShareRows.h"

#include <vector>

#include "model/engine/KJSimRun.h"
#include "model/engine/rules/KJShareRule.h"

namespace kj {

TKJSimShareRows::TKJSimShareRows(const TKJSimInput& AInput, const TKJSimResult& AResult)
    : TKJSimShareRows(AInput, AResult.Choices(), AResult.FRule) {}

TKJSimShareRows::TKJSimShareRows(const TKJSimInput& AInput, const TKJChoiceRows& AChoices, TKJShareRuleKind ARule)
    : FChoices(AChoices), FShareRow(sim::ShareRuleUnit(ARule).FShareRow), FScratch(std::make_unique<TKJSimResult>()),
      FRun(std::make_unique<sim::TKJShareRun>(AInput, *FScratch)) {
    // Choices whose share rows were left out are refused here, before any row is read.
    RequireShareRows(AChoices);
    // FAnyReach stays false unless some scaled active offer has a reach other than 1, which lets
    // Row skip the whole reach pass for every record.
    for (int j = 0; j < FRun->ActiveCount(); ++j) {
        FAnyReach = FAnyReach || (FRun->FScaled[static_cast<std::size_t>(j)] != 0 && FRun->Reach(j) != 1);
    }
}

TKJSimShareRows::~TKJSimShareRows() = default;

bool TKJSimShareRows::Row(int ARec, double* ARow) const {
    // A weight of 1.0 asks for the record's unweighted shares; a false from the rule's row
    // function is passed on with the row as it left it.
    if (!FShareRow(FChoices, ARec, 1.0, ARow)) {
        return false;
    }
    if (!FAnyReach) {
        return true;
    }
    // A new brand keeps its reach's part; the remainders, from the shares as the rule gave them, go to
    // the record's first choices' brands in the current market.
    const int k = FRun->ActiveCount();
    // The buffer is reset to one zero per active offer on each call, so nothing carries over
    // between records.
    thread_local std::vector<double> remainders;
    remainders.assign(static_cast<std::size_t>(k), 0.0);
    const std::uint8_t* flags =
        FChoices.FFlags + static_cast<std::size_t>(ARec) * static_cast<std::size_t>(FChoices.FStride);
    const std::vector<int>& activeIdx = FRun->FActiveIdx;
    for (int j = 0; j < k; ++j) {
        const auto oi = static_cast<std::size_t>(activeIdx[static_cast<std::size_t>(j)]);
        const double share = ARow[oi];
        // Unscaled offers and zero shares keep their value and hand nothing on.
        if (FRun->FScaled[static_cast<std::size_t>(j)] == 0 || share == 0) {
            continue;
        }
        const double q = FRun->Reach(j);
        // Example: a share of 0.6 with reach 0.25 leaves 0.15 in the row, and ReturnRemainder is
        // given the share and the reach to place the rest among the offers flagged 1 for this
        // record.
        ARow[oi] = share * q;
        if (q < 1 && FRun->FMarketFlags) {
            FRun->ReturnRemainder(
                static_cast<std::size_t>(ARec), share, q,
                [&](int AM) { return flags[activeIdx[static_cast<std::size_t>(AM)]] == 1; }, remainders.data());
        }
    }
    // Remainders are added only after every share has been scaled, so a remainder landing on a new
    // brand's offer is not cut again by that offer's reach.
    for (int m = 0; m < k; ++m) {
        ARow[activeIdx[static_cast<std::size_t>(m)]] += remainders[static_cast<std::size_t>(m)];
    }
    return true;
}

} // namespace kj
