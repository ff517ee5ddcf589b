// What the user report reads from the simulation, taken from simulated scenarios.

#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJGroup.h"
#include "model/engine/KJSimResult.h"
#include "model/report/KJUserRep.h"

namespace kj {

namespace {
// Collects one scenario's data: the attribute levels of each offer in order, the preference of
// each brand from GetPrefByAttr0Idx, and the first preference group when the result has any.
TKJUserRepScenInput ScenInput(const TKJConjScenario& AScenario, const TKJSimResult& AResult, int ABrandCount) {
    TKJUserRepScenInput result;
    result.FOfferAttrLvl.reserve(static_cast<std::size_t>(AScenario.Count()));
    for (int o = 0; o < AScenario.Count(); ++o) {
        result.FOfferAttrLvl.push_back(AScenario.Offer(o)->FAttrLvl);
    }
    result.FPrefByBrand.reserve(static_cast<std::size_t>(ABrandCount));
    for (int b = 0; b < ABrandCount; ++b) {
        result.FPrefByBrand.push_back(AScenario.GetPrefByAttr0Idx(AResult, b));
    }
    if (!AResult.FPrefGroupArr.empty()) {
        result.FPrefGroup0 = AResult.FPrefGroupArr[0];
    }
    return result;
}
} // namespace

TKJUserRepInput MakeUserRepInput(const TKJConj& AConj, const TKJConjScenario* AShown, const TKJSimResult* AShownResult,
                                 const TKJConjScenario& ACurrent, const TKJSimResult& ACurrentResult,
                                 const TKJAttrGroupList* AGroups) {
    TKJUserRepInput in;
    in.FAllowUserRep = AConj.FAllowUserRep;
    in.FHasScenario = AShown != nullptr;
    // The brand count is the level count of attribute 0, or 0 when that attribute is absent.
    const int brandCount = AConj.At(0) != nullptr ? AConj.At(0)->FLvlCount : 0;
    for (int a = 0; a < AConj.Count(); ++a) {
        in.FAttrNumeric.push_back(AConj.At(a)->IsNUM());
    }
    if (AShown != nullptr) {
        // A shown scenario without a result is read against a default-constructed TKJSimResult.
        static const TKJSimResult kNone;
        in.FShown = ScenInput(*AShown, AShownResult != nullptr ? *AShownResult : kNone, brandCount);
    }
    in.FCurrent = ScenInput(ACurrent, ACurrentResult, brandCount);
    in.FHasGroups = AGroups != nullptr && !AGroups->Empty();
    if (in.FHasGroups) {
        // For each brand, this records its item index in group 0.
        for (int b = 0; b < brandCount; ++b) {
            in.FGroup0ItemByBrand.push_back(AGroups->GetGroupItemIdx(0, b));
        }
    }
    // The lambda captures AConj by reference, so FLvlLabel may be called only while AConj exists.
    // An unknown attribute index gives an empty label.
    in.FLvlLabel = [&AConj](int AAttrIdx, double AValue) {
        const TKJConjAttr* attr = AConj.At(AAttrIdx);
        return attr != nullptr ? attr->GetLvlLabel(AValue) : std::string();
    };
    return in;
}

} // namespace kj
