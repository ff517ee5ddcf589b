/*
 * Copies cells of a result table into a TKJVGrid as text, so that the grid shows the texts the
 * table's cells give and number cells take the requested alignment.
 */
#include "windows/grid/KJVGridTable.h"

#include "model/results/KJResultTable.h"
#include "windows/grid/KJVGrid.h"

namespace kjv {

QString CellText(const kj::TKJCell& ACell) {
    return QString::fromStdString(ACell.Text());
}

void SetGridCells(TKJVGrid& AGrid, int ARow, int AFirstCol, const std::vector<kj::TKJCell>& ACells,
                  Qt::Alignment ANumberAlign) {
    for (std::size_t i = 0; i < ACells.size(); ++i) {
        const int col = AFirstCol + static_cast<int>(i);
        const kj::TKJCell& cell = ACells[i];
        // An empty number leaves the cell as it is, as a view that skips a missing value does.
        if (cell.IsNumber() && !cell.FValue) {
            continue;
        }
        AGrid.SetText(ARow, col, CellText(cell));
        // Only numbers are realigned; text cells keep whatever alignment the grid already has for
        // them.
        if (cell.IsNumber()) {
            AGrid.SetAlign(ARow, col, ANumberAlign);
        }
    }
}

void SetGridRows(TKJVGrid& AGrid, const kj::TKJResultTable& ATable, int AFirstRow, int AFirstCol,
                 Qt::Alignment ANumberAlign) {
    // Table row r goes to grid row AFirstRow + r; with AFirstRow 2, the table's first row fills
    // grid row 2.
    for (int r = 0; r < ATable.RowCount(); ++r) {
        SetGridCells(AGrid, AFirstRow + r, AFirstCol, ATable.FRows[static_cast<std::size_t>(r)], ANumberAlign);
    }
}

} // namespace kjv
