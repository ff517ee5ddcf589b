#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/data/KJConj.h"

// The inner loops of the simulation. Per simulation each active offer's utility source for every
// attribute is resolved once (a level's utility array, or two arrays and their interpolation weights);
// then total utilities are summed for blocks of records over contiguous arrays. The sums are formed in
// exactly the order and with exactly the operations of the per-record definition (attributes in order,
// missing terms left out), so the results are bit-identical to it.
namespace kj {

class TKJConjOffer;

namespace sim {

inline constexpr int kBlock = 64;

// Where one attribute's utility of one offer comes from, for every record.
struct TKJTermSource {
    enum TKind : std::uint8_t { Missing, Single, Interp };
    TKind FKind = Missing;
    const double* FLo = nullptr; // Single: the level's utilities; Interp: the lower level's
    const double* FHi = nullptr; // Interp: the upper level's utilities
    double FP = 1.0;             // Interp: weight of the lower level
    double FQ = 0.0;             // Interp: 1 - FP
};

// The source of attribute AAttrIdx of offer AOffer. Returns false when the model's utilities do not
// cover ARecCount records (the caller then evaluates record by record).
bool ResolveTermSource(const TKJConjOffer& AOffer, int AAttrIdx, int ARecCount, TKJTermSource& AOut);

// The tolerance of CompareUtil between A and B: AEpsilon, or with ZeroEpsilon the relative rule
// max(min(|A|, |B|) * 1e-12, 1e-12).
template <bool ZeroEpsilon>
inline double Tolerance(double ALeft, double ARight, double AEpsilon) {
    if constexpr (ZeroEpsilon) {
        return std::max(std::min(std::fabs(ALeft), std::fabs(ARight)) * 1e-12, 1e-12);
    } else {
        return AEpsilon;
    }
}

// Utility sources of a list of offers over all attributes.
class TKJUtilPlan {
public:
    // False when some utilities do not cover ARecCount records.
    bool Build(const TKJConj& AConj, const std::vector<const TKJConjOffer*>& AOffers, int ARecCount);

    int OfferCount() const { return FOfferCount; }
    int AttrCount() const { return FAttrCount; }
    int RecCount() const { return FRecCount; }
    const TKJTermSource& Source(int AOffer, int AAttr) const {
        return FSources[static_cast<std::size_t>(AOffer * FAttrCount + AAttr)];
    }

private:
    int FOfferCount = 0;
    int FAttrCount = 0;
    int FRecCount = 0;
    std::vector<TKJTermSource> FSources;
};

} // namespace sim
} // namespace kj
