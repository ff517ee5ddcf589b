/*
 * Builds sample views from the survey. Of copies the current filter and weight into shared arrays
 * and totals the passing records. Whole keeps no arrays and takes every record at weight 1.
 */
#include "model/KJSimInput.h"

#include <algorithm>

#include "model/KJVars.h"

namespace kj {

TKJSampleView TKJSampleView::Of(const TKJVars& AVars) {
    TKJSampleView view;
    view.FVars = &AVars;
    // A negative record count is taken as 0.
    view.FRecCount = std::max(AVars.FRecCount, 0);
    view.FVersion = AVars.ChoiceVersion();
    const auto records = static_cast<std::size_t>(view.FRecCount);
    // Records beyond the survey's arrays do not pass and weigh 0, as TKJVars answers for them.
    if (!AVars.FSkipRecFilter) {
        auto filter = std::make_shared<std::vector<std::uint8_t>>(records, 0);
        std::copy_n(AVars.FRecFilter.begin(), std::min(records, AVars.FRecFilter.size()), filter->begin());
        view.FFilter = std::move(filter);
    }
    // Without a weight variable the view keeps no weight array, so every record weighs 1.
    if (!AVars.FSkipRecWeight && AVars.FRecWeight != nullptr) {
        const std::vector<double>& data = AVars.FRecWeight->FData;
        auto weight = std::make_shared<std::vector<double>>(records, 0.0);
        std::copy_n(data.begin(), std::min(records, data.size()), weight->begin());
        view.FWeight = std::move(weight);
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
    // With no arrays every record weighs 1, so the summed weight equals the record count.
    view.FFilteredWeight = view.FRecCount;
    return view;
}

} // namespace kj
