#pragma once

#include <cstdint>
#include <vector>

// The inner loops of the simulation. Per simulation each active offer's utility source for every
// attribute is resolved once (a level's utility array, or two arrays and their interpolation weights);
// then total utilities are summed for blocks of records over contiguous arrays. The sums are formed in
// exactly the order and with exactly the operations of the per-record definition (attributes in order,
// missing terms left out), so the results are bit-identical to it.
namespace kj {

class TKJConj;
class TKJConjOffer;

namespace sim {

inline constexpr int kBlock = 128;
inline constexpr double kMissing = -1.7e308;

// Where one attribute's utility of one offer comes from, for every record.
struct TKJTermSource {
    enum Kind : std::uint8_t { Missing, Single, Interp };
    Kind FKind = Missing;
    const double* FLo = nullptr; // Single: the level's utilities; Interp: the lower level's
    const double* FHi = nullptr; // Interp: the upper level's utilities
    double FP = 1.0;             // Interp: weight of the lower level
    double FQ = 0.0;             // Interp: 1 - FP
};

// The source of attribute AAttrIdx of offer AOffer. Returns false when the model's utilities do not
// cover ARecCount records (the caller then evaluates record by record).
bool ResolveTermSource(const TKJConjOffer& AOffer, int AAttrIdx, int ARecCount, TKJTermSource& AOut);

// The utility term of one record: the source's value, or 0.0 for a missing utility. Adding 0.0 leaves
// a running sum unchanged (the sum starts at +0.0 and so is never -0.0), which makes this identical to
// leaving the term out.
inline double Term(const TKJTermSource& S, std::int64_t r) {
    switch (S.FKind) {
    case TKJTermSource::Single: {
        const double v = S.FLo[r];
        return v > kMissing ? v : 0.0;
    }
    case TKJTermSource::Interp: {
        const double lo = S.FLo[r];
        const double hi = S.FHi[r];
        return (lo > kMissing && hi > kMissing) ? lo * S.FP + S.FQ * hi : 0.0;
    }
    case TKJTermSource::Missing:
        break;
    }
    return 0.0;
}

// Utility sources of a list of offers over all attributes.
class TKJUtilPlan {
public:
    // False when some utilities do not cover ARecCount records.
    bool Build(const TKJConj& AConj, const std::vector<const TKJConjOffer*>& AOffers, int ARecCount);

    int OfferCount() const { return FOfferCount; }
    int AttrCount() const { return FAttrCount; }
    const TKJTermSource& Source(int AOffer, int AAttr) const {
        return FSources[static_cast<std::size_t>(AOffer * FAttrCount + AAttr)];
    }

    // Total utilities of every offer for records AFirst .. AFirst + ACount - 1 (ACount <= kBlock):
    // AOut[offer * kBlock + i].
    void SumBlock(std::int64_t AFirst, int ACount, double* AOut) const;
    // Terms of every attribute of offer AOffer for the same records: AOut[attr * kBlock + i].
    void TermsBlock(int AOffer, std::int64_t AFirst, int ACount, double* AOut) const;

private:
    int FOfferCount = 0;
    int FAttrCount = 0;
    std::vector<TKJTermSource> FSources;
};

// First and second maxima of a block of records, computed across the records at once (the running
// comparisons of each record follow the offers in order, exactly as CompareUtil decides them).
// AUtil[offer * kBlock + i]; outputs per record i; AFlags[offer * kBlock + i] is 1 for a first choice,
// 2 for a second, else 0; AMoved[i] tells whether the running maximum ever rose above its start value.
struct TKJBlockChoices {
    double FMax1[kBlock];
    double FMax2[kBlock];
    double FMax1Cnt[kBlock];
    double FMax2Cnt[kBlock];
    double FMoved[kBlock];
};
void BlockChoices(const double* AUtil, int AOffers, int ACount, double AEpsilon, TKJBlockChoices& AOut,
                  std::uint8_t* AFlags);

// One offer's standing in a block of records against the unchanged scenario, for the flexibility
// sweep: the record's maxima and counts, whether the offer is a first choice (1) or not (0), and the
// record's weight (0 for a record that does not pass the filter).
struct TKJFlexBlock {
    double FMax1[kBlock];
    double FMax2[kBlock];
    double FMax1Cnt[kBlock];
    double FMax2Cnt[kBlock];
    double FFirst[kBlock];
    double FWeight[kBlock];
    // The shares a tie gives, divided once per block: w / FMax1Cnt, w / (FMax1Cnt + 1), w / (FMax2Cnt + 1).
    double FTieFirst[kBlock];
    double FTieJoin[kBlock];
    double FTieSecond[kBlock];
    // Fills the three tie shares from FWeight and the counts for records 0 .. ACount - 1.
    void PrepareTies(int ACount);
};
// What the offer gains in each record of the block when its total utility is AUtil[i]: the whole
// weight when it passes the maximum, a share of it when it ties, and so on, exactly as the sweep
// rules decide; 0 when it gains nothing.
void FlexGains(const double* AUtil, int ACount, double AEpsilon, const TKJFlexBlock& ABlock, double* AGain);

} // namespace sim
} // namespace kj
