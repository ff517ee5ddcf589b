#pragma once

// What a screen reader is told about a TKJVGrid: a table whose fixed (header) rows are its column
// headers rather than data rows, and whose cells are read as what they draw. A check-box cell is a
// check box with its state and a toggle action, a button cell a button that can be pressed, a header
// cell a column header; every other cell is a cell with its text. Row and column numbers of the table
// interface count data rows only (grid row = table row + FixedRows()).

#include <QString>

namespace kjv {

class TKJVGrid;

// Makes the accessibility layer describe every TKJVGrid this way (installed once; later calls do
// nothing). The grid calls it when it is made.
void InstallGridAccessibility();

// Tells a listening screen reader that the check box of a grid cell changed its state.
void NotifyGridCheckChanged(TKJVGrid& AGrid, int ARow, int ACol);

// The text a screen reader gives the column header of a grid column: the texts of the column's fixed
// cells from top to bottom (a cell covered by a span reads its span's text), without repeats, joined
// by " / ".
QString GridColumnHeaderText(const TKJVGrid& AGrid, int ACol);

} // namespace kjv
