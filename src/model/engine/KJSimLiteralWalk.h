#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/data/KJConjOffer.h"
#include "model/data/KJConjScenario.h"
#include "model/engine/KJSimInput.h"
#include "model/engine/KJSimResult.h"

// The literal walk over the records, shared by the literal twins of every share rule: every offer is
// asked for its utility of every record and attribute, and every record's choices are decided one after
// the other.
namespace kj::sim {

// First and second maxima of one record's utilities, and the flags of the active offers. Returns the
// number of first choices as the share rule counts them: its running maximum moves exactly as FMax1
// does, but its count starts at 1 instead of 0, which shows only while no utility has been greater
// than the start value.
inline int FirstAndSecond(const double* AUtil, std::ptrdiff_t AStride, int AActive, double AEpsilon, TKJUtilMax& AMax,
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
// choices have been stored in AUtilMax / its flag row: every utility asked of its offer (U[j] is
// active offer j's total; c the number of first choices as the share rule counts them).
template <typename Visit>
void LiteralWalkRecords(const TKJSampleView& ASample, const std::vector<const TKJConjOffer*>& AActive,
                        const std::vector<int>& AActiveIdx, double AEpsilon, std::vector<TKJUtilMax>& AUtilMax,
                        std::uint8_t* AFlagRows, int AStride, Visit&& AVisit) {
    const int k = static_cast<int>(AActive.size());
    const int recCount = std::max(ASample.RecCount(), 0);
    const int attrs = AActive.empty() ? 0 : AActive.front()->Conj().Count();
    std::vector<double> utils(static_cast<std::size_t>(std::max(k, 1)));
    for (int r = 0; r < recCount; ++r) {
        if (!ASample.Passes(r)) {
            continue;
        }
        for (int j = 0; j < k; ++j) {
            double u = 0;
            for (int a = 0; a < attrs; ++a) {
                const double t = AActive[static_cast<std::size_t>(j)]->GetRecAttrUtil(r, a);
                if (t > kKJMissingValue) {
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

// The choices of every filtered record into AResult, and a zero for every offer's figures.
void LiteralChoices(const TKJSimInput& AInput, TKJSimResult& AResult);
// The same for a flexibility run: the choices of the unchanged scenario into AResult, keeping the
// flexibility rows (FPrefArr) the run prepared.
void LiteralChoicesKeepingFlexRows(const TKJSimInput& AInput, TKJSimResult& AResult);

} // namespace kj::sim
