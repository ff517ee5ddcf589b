/*
 * Bootstraps confidence ranges for a simulation's shares: per offer for the whole sample and each
 * segment, and, with a compared scenario, for the change in each brand's and each group item's
 * share. The shown and compared inputs each become a share-row source, and the bootstrap sees
 * their columns side by side, the compared ones after the shown ones. Columns weighted +1 and -1
 * are combined per replicate before the percentile range is taken. A change is thus ranged as one
 * quantity, not built from two separate ranges.
 */
#include "model/KJScenarioRanges.h"

#include <memory>
#include <utility>

#include "model/KJConjScenario.h"
#include "model/KJGroup.h"
#include "model/KJSegments.h"
#include "model/KJShareRows.h"
#include "model/KJVars.h"

namespace kj {

namespace {

using TTerms = std::vector<std::pair<int, double>>;

// The columns (offset by AFirst) of the active offers of brand ABrand, each with AFactor.
void AddBrandTerms(const TKJConjScenario& AScen, int ABrand, int AFirst, double AFactor, TTerms& ATerms) {
    // An offer's brand is its first attribute level. Inactive offers, and offers without levels,
    // add nothing.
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
    // Every group and item gets a slot even when nothing is added. The lists then line up index
    // for index with AGroups and its items, and with a second call made for another scenario.
    ATerms.resize(static_cast<std::size_t>(AGroups.Count()));
    for (int g = 0; g < AGroups.Count(); ++g) {
        const TKJAttrGroup& group = *AGroups.At(g);
        auto& items = ATerms[static_cast<std::size_t>(g)];
        items.resize(static_cast<std::size_t>(group.ItemCount()));
        // A group whose attribute is absent from the conjoint keeps empty lists for all its items.
        if (AScen.Conj().At(group.FAttrIdx) == nullptr) {
            continue;
        }
        for (int i = 0; i < AScen.Count(); ++i) {
            const TKJConjOffer& o = *AScen.Offer(i);
            if (!o.FActive) {
                continue;
            }
            // Offers whose level maps to no item, a negative or too-large index, are left out.
            const int item = group.FirstItemWith(o.GetAttrLvlInt(group.FAttrIdx).L1);
            if (item >= 0 && static_cast<std::size_t>(item) < items.size()) {
                items[static_cast<std::size_t>(item)].emplace_back(AFirst + i, AFactor);
            }
        }
    }
}

} // namespace

TKJScenarioRanges ScenarioRanges(const TKJRangeRequest& ARequest, const TKJBootOptions& AOptions,
                                 TKJProgress* AProgress) {
    TKJScenarioRanges ranges;
    const TKJSimInput& shownInput = *ARequest.FShownInput;
    const TKJSampleView& sample = shownInput.FSample;
    const TKJConjScenario& shown = *shownInput.FScenario;
    const bool compared = ARequest.FComparedInput != nullptr;
    std::vector<std::unique_ptr<TKJSimShareRows>> rows;
    // Row source 0 is the shown scenario; source 1, when present, is the compared one.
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
    // segments must outlive Bootstrap, since input.FSegment points into its storage. Cell 0 of the
    // result is the whole sample and cell 1 + s is segment s.
    std::vector<std::int32_t> segments;
    if (ARequest.FSegmentVar != nullptr) {
        segments = SegmentIndex(*ARequest.FSegmentVar, sample.RecCount());
        input.FSegment = segments.data();
        // A negative value count gives no segment cells.
        input.FSegments = std::max(ARequest.FSegmentVar->FValCount, 0);
    }
    input.FWholeSampleBase = shownInput.FShareBase == TKJShareBase::Sample;
    const TKJBootResult boot = Bootstrap(input, AOptions, AProgress);
    ranges.FComplete = boot.FComplete;
    // The Kish effective size is filled even when the bootstrap stops early, but no range is then
    // filled.
    ranges.FKishN = KishN(sample.RecCount(), sample.Filter(), sample.Weights());
    if (!boot.FComplete) {
        return ranges;
    }
    const double level = AOptions.FLevel;
    // Inactive offers, and any offer beyond the shown source's columns, keep a default range.
    const auto offerRanges = [&](int ACell) {
        std::vector<TKJRange> out(static_cast<std::size_t>(shown.Count()));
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
    // Compared columns are numbered after the shown source's, so comparedFirst is the offset added
    // to a compared offer's index.
    const int comparedFirst = rows.front()->Columns();
    if (compared) {
        const TKJConjScenario& other = *ARequest.FComparedInput->FScenario;
        ranges.FBrandChange.resize(static_cast<std::size_t>(shown.Count()));
        // Each shown offer gets the range of its brand's total share in the shown scenario minus
        // that brand's total in the compared one. Offers of one brand therefore get the same
        // range, and offers without levels keep a default.
        for (int i = 0; i < shown.Count(); ++i) {
            const TKJConjOffer& o = *shown.Offer(i);
            if (o.FAttrLvl.empty()) {
                continue;
            }
            TTerms terms;
            AddBrandTerms(shown, o.FAttrLvl[0], 0, 1.0, terms);
            AddBrandTerms(other, o.FAttrLvl[0], comparedFirst, -1.0, terms);
            ranges.FBrandChange[static_cast<std::size_t>(i)] = PercentileRange(boot.Combine(0, terms), level);
        }
    }
    if (shownInput.FGroups != nullptr) {
        std::vector<std::vector<TTerms>> terms;
        AddGroupTerms(shown, *shownInput.FGroups, 0, 1.0, terms);
        // change starts as a copy of the shown terms. When compared, it gets the compared
        // scenario's terms appended with factor -1, so each item's list becomes shown minus
        // compared. Both scenarios are grouped by the shown input's groups.
        std::vector<std::vector<TTerms>> change = terms;
        if (compared) {
            AddGroupTerms(*ARequest.FComparedInput->FScenario, *shownInput.FGroups, comparedFirst, -1.0, change);
        }
        // FGroups, and FGroupChange when compared, get one list per group and one range per item,
        // in the order of the terms.
        for (std::size_t g = 0; g < terms.size(); ++g) {
            ranges.FGroups.emplace_back();
            if (compared) {
                ranges.FGroupChange.emplace_back();
            }
            for (std::size_t i = 0; i < terms[g].size(); ++i) {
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
