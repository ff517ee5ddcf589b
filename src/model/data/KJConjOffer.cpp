/*
 * Keeps one offer of a conjoint model. Its core is FAttrLvl, one entry per attribute: a level
 * index for a categorical attribute or a raw value for a numeric one, with the model reached
 * through FConj. AddBaseAttrLevels or LoadStream fill the vector. GetAttrLvlInt, GetAttrLevelMix
 * and GetRecAttrUtil then place each entry on the attribute's levels, blending two neighbouring
 * levels for a numeric value between them. The brand is read from attribute 0 through GetBrandLvl,
 * so the allowed ranges those lookups use follow the brand entry. GetOfferCost sets the price band
 * that AlignOfferCost and AlignOfferCostSilent clamp the price attribute into, and SaveStream
 * writes the vector back out.
 */
#include "model/data/KJConjOffer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "model/data/KJConj.h"
#include "xr/XRDialogs.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"
#include "yac/YACStrings.h"
#include "yac/YDSScanner.h"
#include "yac/YDSWriter.h"

namespace kj {

// Only a pointer to the model is kept. FAttrLvl stays empty until AddBaseAttrLevels or LoadStream
// sizes it, and until then the lookups give their empty or missing results.
TKJConjOffer::TKJConjOffer(TKJConj& AConj) : FConj(&AConj) {}

void TKJConjOffer::AddBaseAttrLevels(int AAttr0Lvl, bool AActive) {
    const int count = FConj->Count();
    // Resizes to one entry per model attribute and zeroes every entry, so any earlier values are
    // discarded.
    FAttrLvl.assign(static_cast<std::size_t>(count), 0.0);
    if (count > 0) {
        // Attribute 0 is the brand; its entry is the level index as given, not checked against the
        // brand attribute's level count.
        FAttrLvl[0] = AAttr0Lvl;
    }
    for (int a = 1; a < count; ++a) {
        const TKJConjAttr& attr = *FConj->At(a);
        // Each later attribute starts at the lowest level allowed for the given brand. A numeric
        // attribute stores that level's value, so with values {10, 20, 30} and lowest allowed
        // level 1 the entry becomes 20. An index outside the value list, a negative one included,
        // gives 0.
        const int b = attr.GetMinAllowed(AAttr0Lvl);
        if (const auto* num = attr.AsNUM()) {
            const auto bi = static_cast<std::size_t>(b);
            FAttrLvl[static_cast<std::size_t>(a)] = bi < num->FLvlValue.size() ? num->FLvlValue[bi] : 0.0;
        } else {
            FAttrLvl[static_cast<std::size_t>(a)] = b;
        }
    }
    FActive = AActive;
}

namespace {

// The nearest level index to AValue, held inside [0, ACount - 1].
int NearestLevel(double AValue, int ACount) {
    if (ACount <= 0 || !(AValue > 0)) { // NaN and negatives give level 0
        return 0;
    }
    // Under the default rounding mode halves go to the even index, so 2.5 gives 2 and 3.5 gives 4.
    // Anything at or past the last index becomes ACount - 1, which also keeps huge values away
    // from the int cast.
    const double rounded = std::nearbyint(AValue);
    if (rounded >= static_cast<double>(ACount - 1)) {
        return ACount - 1;
    }
    return static_cast<int>(rounded);
}

} // namespace

// Unlike GetAttrLvlInt, this holds a numeric value to the levels the current brand allows, the
// same way GetRecAttrUtil does, so the result names exactly the levels and weight that method
// blends.
TKJConjOffer::TLevelMix TKJConjOffer::GetAttrLevelMix(int AAttrIdx) const {
    const TKJConjAttr* attr = FConj->At(AAttrIdx);
    const auto a = static_cast<std::size_t>(AAttrIdx);
    if (attr == nullptr || a >= FAttrLvl.size()) {
        return {};
    }
    const auto* num = attr->AsNUM();
    if (num == nullptr) {
        // A categorical attribute without levels has no level to name; otherwise the stored index
        // is rounded into range.
        if (attr->FLvlCount <= 0) {
            return {};
        }
        return {NearestLevel(FAttrLvl[a], attr->FLvlCount), -1, 1};
    }
    const auto& v = num->FLvlValue;
    const int b = GetBrandLvl();
    const int lo = attr->GetMinAllowed(b);
    const int hi = attr->GetMaxAllowed(b);
    // Both allowed bounds for the brand must be valid indices into the value list, or no level is
    // named.
    if (lo < 0 || hi < 0 || static_cast<std::size_t>(lo) >= v.size() || static_cast<std::size_t>(hi) >= v.size()) {
        return {};
    }
    const double x = FAttrLvl[a];
    // Values at or below the lowest allowed level's value, or at or above the highest, take that
    // end level alone with weight 1.
    if (v[static_cast<std::size_t>(lo)] >= x) {
        return {lo, -1, 1};
    }
    if (v[static_cast<std::size_t>(hi)] <= x) {
        return {hi, -1, 1};
    }
    // Walks up from lo + 1 to the first level value at or above x. Example: values {10, 20, 30},
    // lo 0, hi 2, x 25. At i 2, 25 < 30, which gives FLo 1, FHi 2 and FP (30 - 25) / (30 - 20) =
    // 0.5, the weight of the lower level.
    for (int i = lo + 1; i <= hi; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        if (x == v[ii]) {
            return {i, -1, 1};
        }
        if (x < v[ii]) {
            return {i - 1, i, (v[ii] - x) / (v[ii] - v[ii - 1])};
        }
    }
    // Reached only when x is NaN, since every comparison above is false for it.
    return {};
}

// Places a value on the attribute's full level list, not the brand's allowed range. A bad index is
// reported through yac::Expects and gives the default result: level 0, weight 1.
TKJAttrIntLvl TKJConjOffer::GetAttrLvlInt(int AAttrIdx) const {
    const TKJConjAttr* attr = FConj->At(AAttrIdx);
    const auto a = static_cast<std::size_t>(AAttrIdx);
    if (!yac::Expects(attr != nullptr && a < FAttrLvl.size(), "GetAttrLvlInt: attribute index")) {
        return {};
    }
    const double x = FAttrLvl[a];
    const auto* num = attr->AsNUM();
    // Categorical entries become one rounded, clamped level with weight 1, so L1 and L2 are equal.
    if (num == nullptr) {
        const int l = NearestLevel(x, attr->FLvlCount);
        return {l, l, 1.0};
    }
    const auto& v = num->FLvlValue;
    const int n = static_cast<int>(v.size());
    if (n == 0) {
        return {};
    }
    // Outside the levels (or not a number): the nearest end level.
    if (!(x > v.front())) {
        return {0, 0, 1.0};
    }
    if (x >= v.back()) {
        return {n - 1, n - 1, 1.0};
    }
    // Searches downward for the last level value below x. Example: values {10, 20, 30}, x 25. At i
    // 2 the test fails; at i 1, 25 > 20, giving L1 1, L2 2 and LProp (30 - 25) / (30 - 20) = 0.5.
    // i + 1 stays in range because x < v.back() was checked above.
    for (int i = n - 1; i >= 0; --i) {
        const auto ii = static_cast<std::size_t>(i);
        if (x == v[ii]) {
            return {i, i, 1.0};
        }
        if (x > v[ii]) {
            return {i, i + 1, (v[ii + 1] - x) / (v[ii + 1] - v[ii])};
        }
    }
    return {0, 0, 1.0};
}

// Guards the empty case so GetAttrLvlInt's Expects is not triggered; the brand level is the
// rounded, clamped index stored for attribute 0.
int TKJConjOffer::GetBrandLvl() const {
    if (FAttrLvl.empty() || FConj->Count() == 0) {
        return 0;
    }
    return GetAttrLvlInt(0).FL1;
}

// Blends the utilities of the same levels GetAttrLevelMix names. kKJMissingValue means no utility:
// a bad index, an allowed range outside the value list, a missing neighbour utility or a NaN
// value.
double TKJConjOffer::GetRecAttrUtil(int ARec, int AAttrIdx) const {
    const TKJConjAttr* attr = FConj->At(AAttrIdx);
    const auto a = static_cast<std::size_t>(AAttrIdx);
    if (!yac::Expects(attr != nullptr && a < FAttrLvl.size(), "GetRecAttrUtil: attribute index")) {
        return kKJMissingValue;
    }
    const auto* num = attr->AsNUM();
    if (num == nullptr) {
        // Categorical attributes return the record's utility for the rounded stored level as is,
        // missing or not.
        return attr->GetUtil(NearestLevel(FAttrLvl[a], attr->FLvlCount), ARec);
    }
    const auto& v = num->FLvlValue;
    const int b = GetBrandLvl();
    const int lo = attr->GetMinAllowed(b);
    const int hi = attr->GetMaxAllowed(b);
    if (lo < 0 || hi < 0 || static_cast<std::size_t>(lo) >= v.size() || static_cast<std::size_t>(hi) >= v.size()) {
        return kKJMissingValue;
    }
    const double x = FAttrLvl[a];
    if (v[static_cast<std::size_t>(lo)] >= x) {
        return attr->GetUtil(lo, ARec);
    }
    if (v[static_cast<std::size_t>(hi)] <= x) {
        return attr->GetUtil(hi, ARec);
    }
    for (int i = lo + 1; i <= hi; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        if (x == v[ii]) {
            return attr->GetUtil(i, ARec);
        }
        if (x < v[ii]) {
            const double lower = attr->GetUtil(i - 1, ARec);
            const double upper = attr->GetUtil(i, ARec);
            // A missing utility on either side leaves the attribute without a utility for the record.
            if (!IsValidValue(lower) || !IsValidValue(upper)) {
                return kKJMissingValue;
            }
            const double p = (v[ii] - x) / (v[ii] - v[ii - 1]);
            // Linear interpolation in which the lower level weighs p. With values {10, 20, 30}, x
            // 25 gives p 0.5, the mean of the two utilities; x 22 gives p 0.8.
            return lower * p + (1 - p) * upper;
        }
    }
    return kKJMissingValue; // x is NaN
}

namespace {

// Rounds down and saturates at INT_MIN and INT_MAX, so a cost too large for int never reaches the
// cast; NaN also maps to INT_MIN.
int FloorToInt(double AValue) {
    const double f = std::floor(AValue);
    if (!(f > static_cast<double>(INT_MIN))) {
        return INT_MIN;
    }
    if (f >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    return static_cast<int>(f);
}

// The upward counterpart, with the same saturation; NaN again yields INT_MIN.
int CeilToInt(double AValue) {
    const double c = std::ceil(AValue);
    if (!(c > static_cast<double>(INT_MIN))) {
        return INT_MIN;
    }
    if (c >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    return static_cast<int>(c);
}

// A level without a cost entry costs 0, including a negative index, which wraps to a huge size.
double LevelCost(const TKJConjAttr& AAttr, int ALvl) {
    const auto l = static_cast<std::size_t>(ALvl);
    return l < AAttr.FLvlCost.size() ? AAttr.FLvlCost[l] : 0.0;
}

} // namespace

// Sums each attribute's level cost over its whole level list, the price attribute included. A
// numeric value between two levels adds their costs weighted as in GetAttrLvlInt, so costs 4 and 8
// with LProp 0.5 add 6.
void TKJConjOffer::GetOfferCost() {
    FCost = 0;
    const int count = std::min(FConj->Count(), static_cast<int>(FAttrLvl.size()));
    for (int a = 0; a < count; ++a) {
        const TKJConjAttr& attr = *FConj->At(a);
        const TKJAttrIntLvl t = GetAttrLvlInt(a);
        if (attr.IsNUM()) {
            FCost += LevelCost(attr, t.FL1) * t.FLProp + LevelCost(attr, t.FL2) * (1 - t.FLProp);
        } else {
            FCost += LevelCost(attr, t.FL1);
        }
    }
    // Widens the cost by the model's percentages into the price band: a cost of 200 with 10 and 20
    // percent gives 180 and 240. The int bounds round outward, so 179.55 becomes 179 and 240.1
    // becomes 241.
    FCostMin = FCost - FCost * FConj->FCostRepMinPerc / 100;
    FCostMax = FCost + FCost * FConj->FCostRepMaxPerc / 100;
    FCostMinInt = FloorToInt(FCostMin);
    FCostMaxInt = CeilToInt(FCostMax);
}

// Cost reporting must be on and the price attribute index must name an existing entry; otherwise
// nothing is touched.
bool TKJConjOffer::AlignOfferCostSilent() {
    const int priceIdx = FConj->FCostRepAttrIdx;
    if (!FConj->FAllowCostRep || priceIdx < 0 || static_cast<std::size_t>(priceIdx) >= FAttrLvl.size() ||
        FConj->At(priceIdx) == nullptr) {
        return false;
    }
    // Recomputes the band from the current levels first, so the clamp never uses bounds from an
    // earlier state.
    GetOfferCost();
    double& price = FAttrLvl[static_cast<std::size_t>(priceIdx)];
    const double old = price;
    double aligned = old;
    // Clamps the stored price value: with a band of 179 to 241, 150 becomes 179 and 300 becomes
    // 241. The upper check runs last, so it decides when the lower bound exceeds the upper.
    if (aligned < FCostMinInt) {
        aligned = FCostMinInt;
    }
    if (aligned > FCostMaxInt) {
        aligned = FCostMaxInt;
    }
    price = aligned;
    // Differences below 1e-7 count as no change, so rounding noise does not report an adjustment.
    return std::fabs(old - aligned) > 1e-7;
}

bool TKJConjOffer::AlignOfferCost(int AAttrIdx) {
    // A price the user sets directly is not corrected.
    if (!FConj->FAllowCostRep || AAttrIdx == FConj->FCostRepAttrIdx) {
        return false;
    }
    // The silent variant rechecks the price index and returns false when the price did not move,
    // so the message below appears only after a real adjustment.
    if (!AlignOfferCostSilent()) {
        return false;
    }
    // The flag lives on the model, so answering no stops the message for every offer of that
    // model.
    if (FConj->FShowAttrCostChangeMsg) {
        const std::string text = yac::LangStr(
            "[PL]Ze względu na zmianę parametrów oferty oraz nowe wartości cen składowych wartość atrybutu Cena "
            "została automatycznie dostosowana.\r\rCzy informować o kolejnych takich dostosowaniach?"
            "[EN]Due to changes of offer parameters and new values of partial prices, the value of Price attribute "
            "was automatically adjusted.\r\rDo you wish to be informed of next such as adjustment?");
        if (!xr::AskYesNo(text)) {
            FConj->FShowAttrCostChangeMsg = false;
        }
    }
    return true;
}

// Bounds 179 and 241 give "179-241". The bounds are whatever the last GetOfferCost left, or 0
// after ClearMarketData.
std::string TKJConjOffer::GetOfferCostText() const {
    return std::to_string(FCostMinInt) + "-" + std::to_string(FCostMaxInt);
}

// Only attributes that have both a model entry and a stored value are listed. With three
// attributes and ALineBreakBeforeIdx 2 the text is A, ": ", B, a line feed, C; with -1 every
// separator is a line feed.
std::string TKJConjOffer::GetAllAttrText(int ALineBreakBeforeIdx) const {
    std::string text;
    const int count = std::min(FConj->Count(), static_cast<int>(FAttrLvl.size()));
    for (int a = 0; a < count; ++a) {
        const TKJConjAttr& attr = *FConj->At(a);
        if (a > 0) {
            text += (ALineBreakBeforeIdx == -1 || ALineBreakBeforeIdx == a) ? "\n" : ": ";
        }
        // Numeric attributes are labelled from the raw value, categorical ones from the rounded,
        // clamped level index.
        if (attr.IsNUM()) {
            text += attr.GetLvlLabel(FAttrLvl[static_cast<std::size_t>(a)]);
        } else {
            text += attr.GetLvlLabelEx(GetAttrLvlInt(a).FL1);
        }
    }
    return text;
}

// The self-check keeps a self-copy from wiping the offer's own market data. The assignment takes
// AOther's model pointer, values, FActive and FFlexSel; only FBaseParams and the cost fields are
// then reset.
void TKJConjOffer::Copy(const TKJConjOffer& AOther) {
    if (this == &AOther) {
        return;
    }
    *this = AOther;
    ClearMarketData();
}

void TKJConjOffer::ClearMarketData() {
    FBaseParams.fill(0.0);
    FCost = 0;
    FCostMin = 0;
    FCostMax = 0;
    FCostMinInt = 0;
    FCostMaxInt = 0;
}

yac::TYACTextPos TKJConjOffer::LoadStream(yac::TYDSScanner& AScanner, const std::vector<std::string>& AAttrIDs,
                                          bool ABase, TKJReadNotes* ANotes) {
    // Starts from brand 0 defaults with Active set, so every attribute the list skips or lacks
    // keeps an entry sized to the model.
    AddBaseAttrLevels(0, true);
    AScanner.AcceptValueBoolean("Active", FActive);
    // The position is taken before the list is read; it is what the method returns.
    const yac::TYACTextPos listPos = AScanner.CurToken().FPosBeg;
    yac::TYDSStringList ids;
    AScanner.AcceptValueStringList("AttrLvlIDs", ids);
    // Stops on a scanner error before the list is used.
    AScanner.ThrowIfFailed();
    // Records a bilingual note at the list element's own position; without ANotes the changes
    // happen silently.
    const auto note = [&](int AElem, const std::string& APolish, const std::string& AEnglish) {
        if (ANotes != nullptr) {
            const yac::TYACTextPos& pos = ids.Elem(AElem).FPosBeg;
            ANotes->emplace_back("[PL]" + APolish + "[EN]" + AEnglish, AScanner.FileName(), pos.Line(), pos.Col());
        }
    };
    for (int i = 0; i < ids.Count(); ++i) {
        const std::string& text = ids.At(i);
        // List entries are matched to AAttrIDs by position; entries past the end have no attribute
        // ID and are skipped.
        if (static_cast<std::size_t>(i) >= AAttrIDs.size()) {
            note(i, "Pominięto wartość \"" + text + "\": scenariusz nie wymienia dla niej atrybutu.",
                 "Skipped the value \"" + text + "\": the scenario names no attribute for it.");
            continue;
        }
        const int a = FConj->GetAttrIdxByID(AAttrIDs[static_cast<std::size_t>(i)]);
        const TKJConjAttr* attr = FConj->At(a);
        if (attr == nullptr || static_cast<std::size_t>(a) >= FAttrLvl.size()) {
            continue; // an attribute the project does not know keeps its default (noted with the scenario)
        }
        if (!attr->IsNUM()) {
            // An unknown level ID gives -1. It is noted, naming the first level ID (empty if there
            // is none), and stored as level 0.
            const int lvl = attr->GetLvlIdxByID(text, -1);
            if (lvl < 0) {
                const std::string first = attr->FLvlIDs.empty() ? std::string() : attr->FLvlIDs.front();
                if (a == 0) {
                    note(i, "Projekt nie zawiera marki \"" + text + "\": przyjęto markę \"" + first + "\".",
                         "The project has no brand \"" + text + "\": brand \"" + first + "\" taken instead.");
                } else {
                    note(i,
                         "Atrybut \"" + attr->FID + "\" nie ma poziomu \"" + text + "\": przyjęto poziom \"" + first +
                             "\".",
                         "Attribute \"" + attr->FID + "\" has no level \"" + text + "\": level \"" + first +
                             "\" taken instead.");
                }
            }
            FAttrLvl[static_cast<std::size_t>(a)] = std::max(lvl, 0);
            continue;
        }
        double value = 0;
        // Numeric text that does not parse aborts the whole read with a located error rather than
        // a note.
        if (!yac::ParseFloatAnySep(text, value)) {
            const yac::TYACTextPos& pos = ids.Elem(i).FPosBeg;
            throw yac::EYAC("[PL]Wartość \"" + text + "\" atrybutu \"" + attr->FID +
                                "\" nie jest liczbą.[EN]The value \"" + text + "\" of attribute \"" + attr->FID +
                                "\" is not a number.",
                            AScanner.FileName(), pos.Line(), pos.Col());
        }
        // A number is taken as written; the simulation reads a value beyond the levels as the nearest
        // allowed level.
        FAttrLvl[static_cast<std::size_t>(a)] = value;
    }
    // BaseParams is optional and read only when ABase is set; when it is absent the array keeps
    // its earlier contents, which are zero for a freshly constructed offer.
    if (ABase) {
        yac::TYDSNumberList params;
        if (AScanner.AcceptValueNumberList("BaseParams", params)) {
            AScanner.ThrowIfFailed();
            // Only nine values can be held; further ones are ignored.
            for (int i = 0; i < params.Count() && static_cast<std::size_t>(i) < FBaseParams.size(); ++i) {
                FBaseParams[static_cast<std::size_t>(i)] = params.At(i);
            }
        }
    }
    // Requires the definition end and separator; a failure here throws after the values have
    // already been stored.
    AScanner.AcceptDefEndInstrSep();
    AScanner.ThrowIfFailed();
    return listPos;
}

bool TKJConjOffer::SetAttrValue(int AAttrIdx, double AValue) {
    const TKJConjAttr* attr = FConj->At(AAttrIdx);
    const auto a = static_cast<std::size_t>(AAttrIdx);
    // Rejects a bad index and NaN or infinite values without changing anything.
    if (attr == nullptr || a >= FAttrLvl.size() || !std::isfinite(AValue)) {
        return false;
    }
    // The brand is checked against its level count only; 2.4 is stored as 2 and -0.4 rounds to 0.
    if (AAttrIdx == 0) {
        const double lvl = std::round(AValue);
        if (lvl < 0 || lvl >= attr->FLvlCount) {
            return false;
        }
        FAttrLvl[a] = lvl;
        return true;
    }
    const int brand = GetBrandLvl();
    // A numeric value must lie between the values of the brand's lowest and highest allowed
    // levels, inclusive. With values {10, 20, 30} and allowed levels 1 to 2, 15 is refused and 25
    // is stored as is.
    if (const auto* num = attr->AsNUM()) {
        const auto lo = static_cast<std::size_t>(attr->GetMinAllowed(brand));
        const auto hi = static_cast<std::size_t>(attr->GetMaxAllowed(brand));
        if (hi >= num->FLvlValue.size() || AValue < num->FLvlValue[lo] || AValue > num->FLvlValue[hi]) {
            return false;
        }
        FAttrLvl[a] = AValue;
        return true;
    }
    // A categorical value is rounded and must be both within the levels and allowed for the brand.
    const double lvl = std::round(AValue);
    if (lvl < 0 || lvl >= attr->FLvlCount || !attr->IsAllowed(brand, static_cast<int>(lvl))) {
        return false;
    }
    FAttrLvl[a] = lvl;
    return true;
}

void TKJConjOffer::SaveStream(yac::TYDSWriter& AWriter, bool ASaveBaseParams) const {
    AWriter.WriteDefStart("ConjOffer");
    AWriter.WriteBooleanValue("Active", FActive);
    std::vector<std::string> ids;
    const int count = std::min(FConj->Count(), static_cast<int>(FAttrLvl.size()));
    for (int a = 0; a < count; ++a) {
        const TKJConjAttr& attr = *FConj->At(a);
        // Numbers are written with the attribute's decimal count and a dot separator. Categorical
        // entries are written by level ID, or as an empty string when the index has no ID.
        // LoadStream reads both back by list position.
        if (const auto* num = attr.AsNUM()) {
            ids.push_back(yac::YDSFloatToDotStr(FAttrLvl[static_cast<std::size_t>(a)], num->FDecimals));
        } else {
            const auto l = static_cast<std::size_t>(GetAttrLvlInt(a).FL1);
            ids.push_back(l < attr.FLvlIDs.size() ? attr.FLvlIDs[l] : std::string());
        }
    }
    AWriter.WriteStringListValue("AttrLvlIDs", ids);
    if (ASaveBaseParams) {
        AWriter.WriteNumberListValue("BaseParams", std::vector<double>(FBaseParams.begin(), FBaseParams.end()), 2);
    }
    AWriter.WriteDefEnd();
}

// Renders into a fresh writer, then appends its output line by line, each line prefixed by AIndent
// spaces (none when negative); AIndent itself is not changed.
void TKJConjOffer::SaveStream(std::string& AStream, int& AIndent, bool ASaveBaseParams) const {
    yac::TYDSWriter writer;
    SaveStream(writer, ASaveBaseParams);
    const std::string bytes = writer.TakeBytes();
    const std::string indent(static_cast<std::size_t>(std::max(AIndent, 0)), ' ');
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        // Each piece keeps its CR LF; a final line without one is still indented and appended.
        end = end == std::string::npos ? bytes.size() : end + 2;
        AStream += indent;
        AStream.append(bytes, start, end - start);
        start = end;
    }
}

} // namespace kj
