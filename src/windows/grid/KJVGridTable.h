#pragma once

// Filling a grid from a result table of the model (kj::TKJResultTable): the cells' texts as the table
// writes them, so that the grid shows what the copies and the command line read.

#include <vector>

#include <QString>
#include <Qt>

namespace kj {
struct TKJCell;
struct TKJResultTable;
} // namespace kj

namespace kjv {

class TKJVGrid;

// Writes a row of cells from AFirstCol on into row ARow; the numbers get ANumberAlign.
void SetGridCells(TKJVGrid& AGrid, int ARow, int AFirstCol, const std::vector<kj::TKJCell>& ACells,
                  Qt::Alignment ANumberAlign = Qt::AlignCenter);
// Writes the table's rows from (AFirstRow, AFirstCol) on (the headers are the caller's: their layout
// differs from view to view).
void SetGridRows(TKJVGrid& AGrid, const kj::TKJResultTable& ATable, int AFirstRow, int AFirstCol,
                 Qt::Alignment ANumberAlign = Qt::AlignCenter);
// The cell's text as every view shows it.
QString CellText(const kj::TKJCell& ACell);

} // namespace kjv
