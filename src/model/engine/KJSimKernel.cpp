/*
 * Resolves once per simulation where each offer's utility for each attribute comes from, so later
 * sums over records can read arrays directly. A categorical attribute uses its chosen level's
 * array. A numeric one is clamped to the brand's allowed levels and otherwise interpolated
 * linearly between the two levels around its value. Missing attributes or levels give a Missing
 * source, which still counts as success. A false result means only that some level's array is
 * shorter than the records, and Build stops at the first such case.
 */
#include "model/engine/KJSimKernel.h"

#include <algorithm>
#include <cmath>

#include "model/data/KJConj.h"
#include "model/data/KJConjOffer.h"

namespace kj::sim {

namespace {

// A level covers the records when its array holds at least one utility per record.
bool Covers(const TKJConjAttr& AAttr, int ALvl, int ARecCount) {
    return AAttr.FLvlData[static_cast<std::size_t>(ALvl)].size() >= static_cast<std::size_t>(ARecCount);
}

// A single level: its array, or no utility when the level does not exist.
bool SingleLevel(const TKJConjAttr& AAttr, int ALvl, int ARecCount, TKJTermSource& AOut) {
    AOut = {};
    // A level index outside the attribute's levels gives a Missing term and still succeeds.
    if (ALvl < 0 || static_cast<std::size_t>(ALvl) >= AAttr.FLvlData.size()) {
        return true;
    }
    if (!Covers(AAttr, ALvl, ARecCount)) {
        return false;
    }
    AOut.FKind = TKJTermSource::Single;
    AOut.FLo = AAttr.FLvlData[static_cast<std::size_t>(ALvl)].data();
    return true;
}

} // namespace

bool ResolveTermSource(const TKJConjOffer& AOffer, int AAttrIdx, int ARecCount, TKJTermSource& AOut) {
    AOut = {};
    const TKJConjAttr* attr = AOffer.Conj().At(AAttrIdx);
    // A missing attribute, or an offer with fewer stored levels than AAttrIdx needs, leaves the
    // term Missing.
    if (attr == nullptr || static_cast<std::size_t>(AAttrIdx) >= AOffer.FAttrLvl.size()) {
        return true;
    }
    const auto* num = attr->AsNUM();
    if (num == nullptr) {
        return SingleLevel(*attr, AOffer.GetAttrLvlInt(AAttrIdx).FL1, ARecCount, AOut);
    }
    // A numeric value: the utility of the lowest allowed level at or below it, of the highest allowed
    // level at or above it, of a level it equals, or interpolated between its two neighbouring levels.
    const auto& v = num->FLvlValue;
    const int b = AOffer.GetBrandLvl();
    const int lo = attr->GetMinAllowed(b);
    const int hi = attr->GetMaxAllowed(b);
    // Allowed bounds that are unset (negative) or beyond the level values leave the term Missing.
    if (lo < 0 || hi < 0 || static_cast<std::size_t>(lo) >= v.size() || static_cast<std::size_t>(hi) >= v.size()) {
        return true;
    }
    const double x = AOffer.FAttrLvl[static_cast<std::size_t>(AAttrIdx)];
    // At or below the lowest allowed value the lowest level is used alone, so values outside the
    // allowed range are clamped, never extrapolated.
    if (v[static_cast<std::size_t>(lo)] >= x) {
        return SingleLevel(*attr, lo, ARecCount, AOut);
    }
    if (v[static_cast<std::size_t>(hi)] <= x) {
        return SingleLevel(*attr, hi, ARecCount, AOut);
    }
    // The first level value not below x decides: an equal value takes that level alone, and a
    // greater one interpolates with the level just below it.
    for (int i = lo + 1; i <= hi; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        if (x == v[ii]) {
            return SingleLevel(*attr, i, ARecCount, AOut);
        }
        if (x < v[ii]) {
            // A level value without a utility array leaves the term Missing.
            if (ii >= attr->FLvlData.size()) {
                return true;
            }
            if (!Covers(*attr, i - 1, ARecCount) || !Covers(*attr, i, ARecCount)) {
                return false;
            }
            AOut.FKind = TKJTermSource::Interp;
            AOut.FLo = attr->FLvlData[ii - 1].data();
            AOut.FHi = attr->FLvlData[ii].data();
            // FP weights the lower level. Example: level values 10 and 20 with x = 12.5 give FP =
            // (20 - 12.5) / 10 = 0.75 and FQ = 0.25.
            AOut.FP = (v[ii] - x) / (v[ii] - v[ii - 1]);
            AOut.FQ = 1 - AOut.FP;
            return true;
        }
    }
    // A NaN value fails every comparison above and ends here with the term Missing.
    return true;
}

bool TKJUtilPlan::Build(const TKJConj& AConj, const std::vector<const TKJConjOffer*>& AOffers, int ARecCount) {
    FOfferCount = static_cast<int>(AOffers.size());
    FRecCount = ARecCount;
    FAttrCount = AConj.Count();
    // Sources are stored offer by offer, FAttrCount per offer, as Source() indexes them, and every
    // one is reset to Missing before resolving.
    FSources.assign(static_cast<std::size_t>(FOfferCount) * static_cast<std::size_t>(FAttrCount), {});
    for (int k = 0; k < FOfferCount; ++k) {
        for (int a = 0; a < FAttrCount; ++a) {
            if (!ResolveTermSource(*AOffers[static_cast<std::size_t>(k)], a, ARecCount,
                                   FSources[static_cast<std::size_t>(k * FAttrCount + a)])) {
                // Build stops at the first uncovered source and leaves the later ones Missing; the
                // caller then evaluates record by record.
                return false;
            }
        }
    }
    return true;
}

} // namespace kj::sim
