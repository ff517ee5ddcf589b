/*
 * Helpers for the result grids that stand beside the scenario grid. They read that grid's layout:
 * row 0 is its header, column 0's cell data holds each row's offer index, and attributes start at
 * kKJVConjFirstAttrCol. AOffset is how many rows lower a result grid's offer rows sit than the
 * scenario grid's rows.
 */
#include "windows/conjoint/KJVConjTabCommon.h"

#include "model/data/KJConjScenario.h"
#include "model/data/KJVars.h"
#include "model/files/KJProject.h"
#include "windows/common/KJVText.h"
#include "windows/grid/KJVGrid.h"

namespace kjv {

kj::TKJConjOffer* ScenarioRowOffer(const TKJVGrid& AScen, const kj::TKJConjScenario* AShown, int ARow) {
    // Row 0 is the header, so only rows 1 up to the last can name an offer.
    if (AShown == nullptr || ARow < 1 || ARow >= AScen.RowCount()) {
        return nullptr;
    }
    const QVariant index = AScen.CellData(ARow, 0); // the number column keeps the offer's index
    // A row whose number column has no data names no offer.
    return index.isValid() ? AShown->Offer(index.toInt()) : nullptr;
}

QStringList ScenarioAttrCells(const TKJVGrid& AScen, int ARow) {
    QStringList cells;
    for (int c = kKJVConjFirstAttrCol; c < AScen.ColCount(); ++c) {
        cells << AScen.Text(ARow, c);
    }
    return cells;
}

std::vector<QStringList> CopiedHeaderRows(const TKJVGrid& AGrid, const TKJVGrid& AScen) {
    const QStringList attrNames = ScenarioAttrCells(AScen, 0);
    std::vector<QStringList> rows;
    // At most two header rows, even if the grid has more fixed rows.
    for (int r = 0; r < AGrid.RowCount() && r < 2; ++r) {
        // The second row leads with as many empty cells as there are attribute names, so the
        // columns of both rows line up.
        QStringList cells = r == 0 ? attrNames : QStringList(QList<QString>(attrNames.size()));
        for (int c = 0; c < AGrid.ColCount(); ++c) {
            cells << QString(AGrid.Text(r, c)).replace(QLatin1Char('\n'), QStringLiteral(" / "));
        }
        rows.push_back(cells);
    }
    return rows;
}

QString WeightAndFilterLine(const kj::TKJProject& AProject) {
    return QLatin1Char('\n') + Q(AProject.FVars->GetRecWeightText()) + Q(AProject.FVars->GetRecFilterText());
}

void CopyOfferRowHeights(TKJVGrid& AGrid, const TKJVGrid& AScen, int AOffset) {
    // Starts at the scenario grid's first offer row, so the header heights are left alone.
    for (int r = AScen.FixedRows(); r < AScen.RowCount() && r + AOffset < AGrid.RowCount(); ++r) {
        AGrid.SetRowHeight(r + AOffset, AScen.RowHeight(r));
    }
}

void FollowScenarioGrid(TKJVGrid& AGrid, const TKJVGrid& AScen, int AOffset) {
    // Skips a grid that has no row below its header rows.
    if (AGrid.RowCount() <= AOffset + 1) {
        return;
    }
    AGrid.SetTopRow(AScen.TopRow() + AOffset);
    // Selects a row only when the scenario's current row is an offer row and the two grids have
    // the same rows apart from the offset.
    if (AScen.CurrentRow() >= AScen.FixedRows() && AGrid.RowCount() == AScen.RowCount() + AOffset) {
        AGrid.SelectRow(AScen.CurrentRow() + AOffset);
    }
}

} // namespace kjv
