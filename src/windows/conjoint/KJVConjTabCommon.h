#pragma once

// What the result tabs of the conjoint window that stand beside the scenario grid share: the offers'
// attribute cells of the scenario grid as the first columns of a copied table, the weight and filter
// line that ends every copied table, and the rows of a result grid kept level with the scenario grid.

#include <vector>

#include <QString>
#include <QStringList>

namespace kj {
class TKJConjOffer;
class TKJConjScenario;
class TKJProject;
} // namespace kj

namespace kjv {

class TKJVGrid;

// The first attribute column of the scenario grid (after the number, delete, add and active columns).
inline constexpr int kKJVConjFirstAttrCol = 4;

// The offer of row ARow of the scenario grid showing AShown (the grid keeps each row's offer index);
// nullptr for the header, a row without an offer, or without a scenario.
kj::TKJConjOffer* ScenarioRowOffer(const TKJVGrid& AScen, const kj::TKJConjScenario* AShown, int ARow);
// The scenario grid's attribute cells of row ARow (the attribute names in the header row, the level
// labels in an offer row), as the leading cells of a copied row.
QStringList ScenarioAttrCells(const TKJVGrid& AScen, int ARow);
// The header rows of a copied result grid with two header rows: the first row leads with the
// scenario grid's attribute names, the second with as many empty cells; then every cell of the grid's
// row, a line feed inside a cell written as " / ".
std::vector<QStringList> CopiedHeaderRows(const TKJVGrid& AGrid, const TKJVGrid& AScen);
// The end of every copied table: a line feed, the weight description and the filter description.
QString WeightAndFilterLine(const kj::TKJProject& AProject);
// Row ARow + AOffset of AGrid gets the height of the scenario grid's row ARow, for every offer row.
void CopyOfferRowHeights(TKJVGrid& AGrid, const TKJVGrid& AScen, int AOffset);
// After a fill: AGrid scrolls to the scenario grid's top row and selects its selected row, both moved
// by AOffset (the result grids with two header rows are one row lower).
void FollowScenarioGrid(TKJVGrid& AGrid, const TKJVGrid& AScen, int AOffset);

} // namespace kjv
