/*
 * Builds sample views over a survey's records. Of points at the survey's own filter and weight
 * arrays when they cover every record, and otherwise copies them into zero-padded arrays held by
 * the view. Whole ignores both. Own copies whatever a view points at so it outlives later changes
 * to the survey. Keep stores such copies in one shared block, so copies of a view share a single
 * allocation.
 */
#include "model/engine/KJSimInput.h"

#include <algorithm>

#include "model/data/KJVars.h"

namespace kj {

TKJSampleView TKJSampleView::Of(const TKJVars& AVars) {
    TKJSampleView view;
    view.FVars = &AVars;
    // A negative record count is treated as no records.
    view.FRecCount = std::max(AVars.FRecCount, 0);
    view.FVersion = AVars.ChoiceVersion();
    const auto records = static_cast<std::size_t>(view.FRecCount);
    const bool filtered = !AVars.FSkipRecFilter;
    const bool weighted = !AVars.FSkipRecWeight && AVars.FRecWeight != nullptr;
    const std::vector<double>* weight = weighted ? &AVars.FRecWeight->FData : nullptr;
    // Example: 100 records but only 90 filter entries: the padded arrays give records 90 to 99 a
    // filter of 0 and a weight of 0, so they neither pass nor count.
    if ((filtered && AVars.FRecFilter.size() < records) || (weighted && weight->size() < records)) {
        // Records beyond the survey's arrays do not pass and weigh 0, as TKJVars answers for them.
        std::vector<std::uint8_t> filter(records, 0);
        std::vector<double> weights(records, 0.0);
        if (filtered) {
            std::copy_n(AVars.FRecFilter.begin(), std::min(records, AVars.FRecFilter.size()), filter.begin());
        }
        if (weighted) {
            std::copy_n(weight->begin(), std::min(records, weight->size()), weights.begin());
        }
        view.Keep(std::move(filter), std::move(weights), filtered, weighted);
    } else {
        view.FFilter = filtered ? AVars.FRecFilter.data() : nullptr;
        view.FWeight = weighted ? weight->data() : nullptr;
    }
    // When the filter is skipped, or the weights are skipped so every record weighs 1, the
    // survey's counts may not fit this view and are recounted below. Example: no filter and no
    // weight over 5 records give 5 and 5.0.
    if (filtered && !AVars.FSkipRecWeight) {
        // The survey's counts, as its last SetFilter left them.
        view.FFilteredCount = AVars.FRecCountFN;
        view.FFilteredWeight = AVars.FRecCountWF;
        return view;
    }
    for (int r = 0; r < view.FRecCount; ++r) {
        if (view.Passes(r)) {
            ++view.FFilteredCount;
            view.FFilteredWeight += view.Weight(r);
        }
    }
    return view;
}

TKJSampleView TKJSampleView::Whole(const TKJVars& AVars) {
    TKJSampleView view;
    view.FVars = &AVars;
    view.FRecCount = std::max(AVars.FRecCount, 0);
    view.FVersion = AVars.ChoiceVersion();
    view.FFilteredCount = view.FRecCount;
    // Every record weighs 1, so the summed weight equals the record count.
    view.FFilteredWeight = view.FRecCount;
    return view;
}

TKJSampleView TKJSampleView::Own() const {
    TKJSampleView view = *this;
    const auto records = static_cast<std::size_t>(FRecCount);
    std::vector<std::uint8_t> filter;
    std::vector<double> weight;
    // Null pointers stay null in the copy, so an unfiltered or unweighted view still means every
    // record passes or weighs 1.
    if (FFilter != nullptr) {
        filter.assign(FFilter, FFilter + records);
    }
    if (FWeight != nullptr) {
        weight.assign(FWeight, FWeight + records);
    }
    view.Keep(std::move(filter), std::move(weight), FFilter != nullptr, FWeight != nullptr);
    return view;
}

void TKJSampleView::Keep(std::vector<std::uint8_t> AFilter, std::vector<double> AWeight, bool AFiltered,
                         bool AWeighted) {
    auto owned = std::make_shared<TOwned>();
    owned->FFilter = std::move(AFilter);
    owned->FWeight = std::move(AWeight);
    // The pointers are taken from the vectors inside the shared block; moving the shared_ptr
    // leaves the vectors where they are, so the pointers hold while any copy of the view keeps the
    // block.
    FFilter = AFiltered ? owned->FFilter.data() : nullptr;
    FWeight = AWeighted ? owned->FWeight.data() : nullptr;
    FOwned = std::move(owned);
}

} // namespace kj
