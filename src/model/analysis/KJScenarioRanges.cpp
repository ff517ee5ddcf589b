/*
 * Computes bootstrap percentile ranges for simulated shares: per offer of the shown scenario
 * (overall and per segment), per brand and per attribute-group item as sums of offer columns, and
 * their change against an optional compared scenario. A separate path gives ranges per offer and
 * per level of one swept attribute under the first-choice rule. Each TKJShareRowSource supplies
 * columns that sit side by side in the bootstrap input, so a compared scenario's columns start
 * after the shown ones. Sums and differences are lists of (column, factor) terms passed to the
 * bootstrap's Combine.
 */
#include "model/analysis/KJScenarioRanges.h"

#include <memory>
#include <utility>

#include "model/analysis/KJSegments.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJGroup.h"
#include "model/data/KJVars.h"
#include "model/engine/KJShareRows.h"
#include "model/engine/rules/KJRuleFirstChoice.h"

namespace kj {

namespace {

using TTerms = std::vector<std::pair<int, double>>;

// The columns (offset by AFirst) of the active offers of brand ABrand, each with AFactor.
void AddBrandTerms(const TKJConjScenario& AScen, int ABrand, int AFirst, double AFactor, TTerms& ATerms) {
    // Offers are matched on their first attribute's level, the brand. Inactive offers and offers
    // without levels add nothing, so a brand absent from the scenario yields no terms.
    for (int i = 0; i < AScen.Count(); ++i) {
        const TKJConjOffer& o = *AScen.Offer(i);
        if (o.FActive && !o.FAttrLvl.empty() && o.FAttrLvl[0] == ABrand) {
            ATerms.emplace_back(AFirst + i, AFactor);
        }
    }
}

// Per group and item the columns of the active offers the item holds, as the simulation adds them.
void AddGroupTerms(const TKJConjScenario& AScen, const TKJAttrGroupList& AGroups, int AFirst, double AFactor,
                   std::vector<std::vector<TTerms>>& ATerms) {
    // Every group and item gets a term list even when the scenario lacks the group's attribute
    // (the lists then stay empty), so callers can index ATerms in step with AGroups. Resizing
    // keeps existing terms, which lets ScenarioRanges append compared terms to a copy of the shown
    // ones.
    ATerms.resize(static_cast<std::size_t>(AGroups.Count()));
    for (int g = 0; g < AGroups.Count(); ++g) {
        const TKJAttrGroup& group = *AGroups.At(g);
        auto& items = ATerms[static_cast<std::size_t>(g)];
        items.resize(static_cast<std::size_t>(group.ItemCount()));
        if (AScen.Conj().At(group.FAttrIdx) == nullptr) {
            continue;
        }
        for (int i = 0; i < AScen.Count(); ++i) {
            const TKJConjOffer& o = *AScen.Offer(i);
            if (!o.FActive) {
                continue;
            }
            // An offer counts only toward the first item holding its level. A negative index
            // (level in no item) or an index past the items drops the offer.
            const int item = group.FirstItemWith(o.GetAttrLvlInt(group.FAttrIdx).FL1);
            if (item >= 0 && static_cast<std::size_t>(item) < items.size()) {
                items[static_cast<std::size_t>(item)].emplace_back(AFirst + i, AFactor);
            }
        }
    }
}

// Per record what every offer takes at every level of a swept attribute ([offer * levels + level]).
class TFlexRows : public TKJShareRowSource {
public:
    // Sizes one row as offers times the swept attribute's levels and takes the epsilon from the
    // simulation rule.
    TFlexRows(const TKJSimInput& AInput, const TKJChoiceRows& AChoices, const TKJConjAttr& AAttr, int AAttrIdx)
        : FScenario(*AInput.FScenario), FChoices(AChoices), FAttr(AAttr), FAttrIdx(AAttrIdx),
          FLevels(static_cast<int>(AAttr.FLvlData.size())), FEpsilon(AInput.FRule.FCalcEpsilon) {}
    // Offer j at level l sits in column j * FLevels + l. For example, with 3 offers and 4 levels
    // there are 12 columns, and offer 2 at level 1 is column 9.
    int Columns() const override { return FScenario.Count() * FLevels; }
    bool Row(int ARec, double* ARow) const override {
        const auto r = static_cast<std::size_t>(ARec);
        const auto stride = static_cast<std::size_t>(std::max(FChoices.FStride, 0));
        // The record is refused when the stride differs from the offer count, when the record lies
        // beyond the stored maxima or flags, or when its maximum count is not positive.
        if (stride != static_cast<std::size_t>(FScenario.Count()) || r >= FChoices.FUtilMaxCount ||
            (r + 1) * stride > FChoices.FFlagCount || FChoices.FUtilMax[r].FMax1Cnt <= 0) {
            return false;
        }
        const TKJUtilMax& mx = FChoices.FUtilMax[r];
        const int attrs = FScenario.Conj().Count();
        for (int j = 0; j < FScenario.Count(); ++j) {
            const TKJConjOffer& offer = *FScenario.Offer(j);
            const std::uint8_t flag = FChoices.FFlags[r * stride + static_cast<std::size_t>(j)];
            for (int l = 0; l < FLevels; ++l) {
                double U = 0;
                for (int b = 0; b < attrs && offer.FActive; ++b) {
                    // The swept attribute's utility at level l replaces the offer's own level.
                    // Every other attribute uses the offer's utility for this record. Values at or
                    // below kKJMissingValue are left out of the sum.
                    const double t = b == FAttrIdx ? FAttr.GetUtil(l, ARec) : offer.GetRecAttrUtil(ARec, b);
                    if (t > kKJMissingValue) {
                        U += t;
                    }
                }
                // Inactive offers take 0 at every level. Active ones take the first-choice flex
                // gain, with weight 1.0, of the summed utility against this record's maxima and
                // the offer's flag.
                ARow[j * FLevels + l] = offer.FActive ? sim::FirstChoiceFlexGain(U, mx, flag, 1.0, FEpsilon) : 0.0;
            }
        }
        return true;
    }

private:
    const TKJConjScenario& FScenario;
    // Held by value, unlike the scenario and attribute, which are references and must outlive the
    // object.
    TKJChoiceRows FChoices;
    const TKJConjAttr& FAttr;
    int FAttrIdx;
    int FLevels;
    double FEpsilon;
};

} // namespace

std::vector<std::vector<TKJRange>> FlexRanges(const TKJSimInput& AInput, const TKJChoiceRows& AChoices, int AAttrIdx,
                                              const TKJBootOptions& AOptions, TKJProgress* AProgress) {
    const TKJConjScenario& scenario = *AInput.FScenario;
    // Index 0 is the brand and is never swept. A missing attribute or any rule other than first
    // choice returns an empty result.
    const TKJConjAttr* attr = AAttrIdx > 0 ? scenario.Conj().At(AAttrIdx) : nullptr;
    if (attr == nullptr || AInput.FRule.FKind != TKJShareRuleKind::FirstChoice) {
        return {};
    }
    const TFlexRows rows(AInput, AChoices, *attr, AAttrIdx);
    TKJBootInput input;
    input.FRecCount = AInput.FSample.RecCount();
    input.FFilter = AInput.FSample.Filter();
    input.FWeight = AInput.FSample.Weights();
    input.FSources = {&rows};
    input.FWholeSampleBase = AInput.FShareBase == TKJShareBase::Sample;
    // With a single source and no segments, cell 0 is the whole filtered, weighted sample.
    const TKJBootResult boot = Bootstrap(input, AOptions, AProgress);
    if (!boot.FComplete) {
        return {};
    }
    const int levels = static_cast<int>(attr->FLvlData.size());
    std::vector<std::vector<TKJRange>> ranges(static_cast<std::size_t>(scenario.Count()));
    for (int j = 0; j < scenario.Count(); ++j) {
        if (!scenario.Offer(j)->FActive) {
            // Inactive offers get default ranges, one per level, so every offer's vector has the
            // same length.
            ranges[static_cast<std::size_t>(j)].resize(static_cast<std::size_t>(levels));
            continue;
        }
        for (int l = 0; l < levels; ++l) {
            ranges[static_cast<std::size_t>(j)].push_back(
                PercentileRange(boot.Replicates(0, j * levels + l), AOptions.FLevel));
        }
    }
    return ranges;
}

TKJScenarioRanges ScenarioRanges(const TKJRangeRequest& ARequest, const TKJBootOptions& AOptions,
                                 TKJProgress* AProgress) {
    TKJScenarioRanges ranges;
    const TKJSimInput& shownInput = *ARequest.FShownInput;
    const TKJSampleView& sample = shownInput.FSample;
    const TKJConjScenario& shown = *shownInput.FScenario;
    const bool compared = ARequest.FComparedInput != nullptr;
    std::vector<std::unique_ptr<TKJSimShareRows>> rows;
    // The shown source comes first, so its columns start at 0. The compared source's columns
    // follow at comparedFirst.
    rows.push_back(std::make_unique<TKJSimShareRows>(shownInput, ARequest.FShownChoices, ARequest.FRule));
    if (compared) {
        rows.push_back(
            std::make_unique<TKJSimShareRows>(*ARequest.FComparedInput, ARequest.FComparedChoices, ARequest.FRule));
    }
    TKJBootInput input;
    input.FRecCount = sample.RecCount();
    input.FFilter = sample.Filter();
    input.FWeight = sample.Weights();
    for (const auto& source : rows) {
        input.FSources.push_back(source.get());
    }
    std::vector<std::int32_t> segments;
    if (ARequest.FSegmentVar != nullptr) {
        // Cell 0 is the whole sample and cell s + 1 is segment s. A negative FValCount counts as
        // no segments.
        segments = SegmentIndex(*ARequest.FSegmentVar, sample.RecCount());
        input.FSegment = segments.data();
        input.FSegments = std::max(ARequest.FSegmentVar->FValCount, 0);
    }
    input.FWholeSampleBase = shownInput.FShareBase == TKJShareBase::Sample;
    const TKJBootResult boot = Bootstrap(input, AOptions, AProgress);
    ranges.FComplete = boot.FComplete;
    // Kish N is filled even when the bootstrap does not complete.
    ranges.FKishN = KishN(sample.RecCount(), sample.Filter(), sample.Weights());
    if (!boot.FComplete) {
        return ranges;
    }
    const double level = AOptions.FLevel;
    const auto offerRanges = [&](int ACell) {
        std::vector<TKJRange> out(static_cast<std::size_t>(shown.Count()));
        // Offers are bounded by the shown source's column count. Inactive offers keep a default
        // range.
        for (int i = 0; i < shown.Count() && i < rows.front()->Columns(); ++i) {
            if (shown.Offer(i)->FActive) {
                out[static_cast<std::size_t>(i)] = PercentileRange(boot.Replicates(ACell, i), level);
            }
        }
        return out;
    };
    ranges.FOffers = offerRanges(0);
    for (int s = 0; s < input.FSegments; ++s) {
        ranges.FSegmentOffers.push_back(offerRanges(1 + s));
    }
    const int comparedFirst = rows.front()->Columns();
    if (compared) {
        const TKJConjScenario& other = *ARequest.FComparedInput->FScenario;
        ranges.FBrandChange.resize(static_cast<std::size_t>(shown.Count()));
        for (int i = 0; i < shown.Count(); ++i) {
            const TKJConjOffer& o = *shown.Offer(i);
            if (o.FAttrLvl.empty()) {
                continue;
            }
            TTerms terms;
            // Offer i's brand change is its brand's shown offers minus the same brand's compared
            // offers. For example, shown columns 0 and 2 and compared offer 1 give the terms
            // (0,+1), (2,+1) and (comparedFirst+1,-1). Offers sharing a brand get equal ranges.
            AddBrandTerms(shown, o.FAttrLvl[0], 0, 1.0, terms);
            AddBrandTerms(other, o.FAttrLvl[0], comparedFirst, -1.0, terms);
            ranges.FBrandChange[static_cast<std::size_t>(i)] = PercentileRange(boot.Combine(0, terms), level);
        }
    }
    if (shownInput.FGroups != nullptr) {
        std::vector<std::vector<TTerms>> terms;
        AddGroupTerms(shown, *shownInput.FGroups, 0, 1.0, terms);
        // The copy starts with the shown terms. The compared terms are appended with factor -1, so
        // each item's change is the shown share minus the compared share.
        std::vector<std::vector<TTerms>> change = terms;
        if (compared) {
            AddGroupTerms(*ARequest.FComparedInput->FScenario, *shownInput.FGroups, comparedFirst, -1.0, change);
        }
        for (std::size_t g = 0; g < terms.size(); ++g) {
            ranges.FGroups.emplace_back();
            // FGroupChange is filled only when a compared scenario is given, and it is kept
            // parallel to FGroups.
            if (compared) {
                ranges.FGroupChange.emplace_back();
            }
            for (std::size_t i = 0; i < terms[g].size(); ++i) {
                // Group and group-change ranges use only cell 0, the whole sample, never the
                // segments.
                ranges.FGroups.back().push_back(PercentileRange(boot.Combine(0, terms[g][i]), level));
                if (compared) {
                    ranges.FGroupChange.back().push_back(PercentileRange(boot.Combine(0, change[g][i]), level));
                }
            }
        }
    }
    return ranges;
}

} // namespace kj
