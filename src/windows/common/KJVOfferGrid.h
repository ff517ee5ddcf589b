#pragma once

// What the offer tables have in common (the current market of the market data window, the scenarios
// of the conjoint window): one row per offer with its number, a "-" button where the offer may be
// removed, a "+" button that copies it, its active check box and one column per attribute, the brand
// column marking a brand that is not on the market.

#include <optional>
#include <utility>

#include <QPixmap>
#include <QString>

namespace kj {
class TKJConjAttr;
class TKJConjOffer;
class TKJConjScenario;
} // namespace kj

namespace kjv {

class TKJVGrid;

// Header images of the "-", "+" and active columns, and the not-on-the-market marker.
QPixmap OfferDelImage();
QPixmap OfferAddImage();
QPixmap OfferActiveImage();
QPixmap OfferNotOnMarketImage();

// Whether offer AIdx may be removed: the offer directly before or after it has the same brand (a
// brand can lose offers but never its last one).
bool CanDelOffer(const kj::TKJConjScenario& AScenario, int AIdx);

// The header row of the "-", "+" and active columns (ADelCol, ADelCol + 1, ADelCol + 2): their
// images with hints in the current language.
void SetOfferButtonHeaders(TKJVGrid& AGrid, int ARow, int ADelCol);
// The "-" (when ACanDel) and "+" buttons and the active check box of an offer row, with hints.
void SetOfferRowControls(TKJVGrid& AGrid, int ARow, int ADelCol, bool ACanDel, bool AActive);

// The label of the offer's value of attribute AAttrIdx in the current language.
QString OfferValueLabel(const kj::TKJConjOffer& AOffer, int AAttrIdx);
// The brand cell of an offer: its label; for an inactive offer a blank before it and the marker
// (the brand is not on the market).
void SetOfferBrandCell(TKJVGrid& AGrid, int ARow, int ACol, const kj::TKJConjOffer& AOffer);
// The same with the marker where ANotOnMarket says (a scenario's offer whose brand has no active offer
// on the current market).
void SetOfferBrandCell(TKJVGrid& AGrid, int ARow, int ACol, const kj::TKJConjOffer& AOffer, bool ANotOnMarket);
// The price range an offer's price cell takes: the tested price levels the offer's brand allows and,
// when AWithinCost, only the part inside the offer's cost range. Nothing without a price attribute.
std::optional<std::pair<double, double>> OfferPriceRange(kj::TKJConjOffer& AOffer, bool AWithinCost);
// The "Min - Max" cell of an offer (its cost range, from the costs of its levels) with a tooltip that
// explains it beside the range the price cell takes (see OfferPriceRange); AHeader gets the column's
// tooltip.
void SetOfferCostCell(TKJVGrid& AGrid, int ARow, int ACol, kj::TKJConjOffer& AOffer, bool AWithinCost);
QString OfferCostHeaderHint(bool AWithinCost);
// Width of an attribute column: its name (bold when AHeaderBold) and every level label, plus APad.
int OfferAttrColWidth(const TKJVGrid& AGrid, const kj::TKJConjAttr& AAttr, bool AHeaderBold = false, int APad = 30);

} // namespace kjv
