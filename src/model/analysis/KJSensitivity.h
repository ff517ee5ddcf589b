#pragma once

#include <optional>
#include <vector>

#include "model/analysis/KJBootstrap.h"
#include "model/engine/KJSimInput.h"
#include "model/results/KJResultTable.h"

// Which attributes matter for one offer of a scenario, and what its levels are worth in money: the offer's
// share at every level of every attribute, the other offers and attributes as they are (the flexibility
// sweep of each attribute, read for this offer), and, when the project has a numeric price attribute, the
// willingness to pay for every level.
namespace kj {

class TKJConj;
class TKJProgress;
class TKJVars;

// The numeric price attribute of the project (the cost-reporting attribute when it is numeric and not the
// brand), or -1.
int PriceAttrIdx(const TKJConj& AConj);

struct TKJSensLevel {
    std::optional<double> FShare; // nothing where the offer's brand does not allow the level
    // The price change (in the price attribute's unit) that keeps the offer's share at this level equal to
    // its share at the current level: interpolated between the shares at the price levels the brand
    // allows; nothing beyond the price range, for the price attribute itself and without a price attribute.
    std::optional<double> FWtp;
    // With ranges: the interval of the share (the flexibility sweep's range for this offer and level);
    // invalid without ranges and where FShare is nothing.
    TKJRange FRange;
};

struct TKJSensAttr {
    int FAttrIdx = 0;
    int FCurrentLvl = -1;              // the offer's level (for a numeric value between levels: -1)
    std::vector<TKJSensLevel> FLevels; // in the attribute's order
    // The lowest and highest share over the allowed levels and where they are (-1 without any).
    double FMinShare = 0;
    double FMaxShare = 0;
    int FMinLvl = -1;
    int FMaxLvl = -1;
    double Range() const { return FMaxShare - FMinShare; }
};

struct TKJSensitivity {
    int FOffer = -1;
    double FShare = 0;   // the offer's share as the scenario stands (flexibility's terms: no first-year reach)
    int FPriceAttr = -1; // the attribute the willingness to pay is counted in, or -1
    bool FCancelled = false;
    bool FRanges = false;            // the levels carry their intervals (ranges asked for under first choice)
    std::vector<TKJSensAttr> FAttrs; // every attribute but the brand, in the model's order
};

// The sensitivity of active offer AOffer of AInput's scenario (nothing simulated, FOffer -1, for an offer
// that does not exist or is off the market). One flexibility sweep per attribute; with a price attribute
// also one sweep of the price per allowed level of every other attribute. AProgress is looked at between
// sweeps. With ARanges under first choice every allowed level also gets its interval: the bootstrap of the
// attribute's sweep over its per-record rows (FlexRanges), from the same sweep's choices; under another rule
// no intervals (FRanges false).
TKJSensitivity CalcSensitivity(const TKJSimInput& AInput, int AOffer, TKJProgress* AProgress = nullptr,
                               const TKJBootOptions* ARanges = nullptr);

// Whether CalcSensitivity can give intervals under the share rule of AInput.
bool SensitivityRangesAvailable(const TKJSimInput& AInput);

// The sensitivity as a table: one row per level of every attribute (attribute, level, share, with intervals
// its low and high, and the willingness to pay when there is a price attribute); rows of levels the brand
// does not allow are empty.
TKJResultTable SensitivityTable(const TKJSensitivity& ASens, const TKJConj& AConj, const TKJVars& AVars);

// The attributes sorted as a tornado chart shows them: widest range of shares first.
std::vector<const TKJSensAttr*> TornadoOrder(const TKJSensitivity& ASens);

} // namespace kj
