/*
 * Keeps a grid's cells in one row-major vector of FRows × FCols entries plus one row record per
 * row, and serves them to Qt views through the table model interface. Reset and SetRowCount change
 * the store between the matching begin and end notifications, so attached views stay in step.
 * Writers fetch a cell with CellForEdit, change it, then call Changed. While the model is quiet,
 * Changed only marks it dirty, and a later ChangedAll reports the whole grid at once.
 */
#include "windows/grid/KJVGridModel.h"

#include <algorithm>
#include <cassert>

namespace kjv {

namespace {
// A grid never holds more cells than this; larger requests are a caller fault and are clamped.
constexpr long long kMaxCells = 4'000'000;

// Negative counts become zero and positive ones pass unchanged; the cell limit is applied by the
// callers.
int ClampCount(int AValue) {
    return std::max(0, AValue);
}
} // namespace

TKJVGridModel::TKJVGridModel(QObject* AParent) : QAbstractTableModel(AParent) {}

// A table model has no children, so any valid parent gets zero rows; columnCount does the same.
int TKJVGridModel::rowCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : FRows;
}

int TKJVGridModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : FCols;
}

// An invalid or out-of-range index gives an empty QVariant through Cell's nullptr. An empty hint
// is returned as an empty variant, not as an empty string.
QVariant TKJVGridModel::data(const QModelIndex& AIndex, int ARole) const {
    const TKJVGridCell* cell = Cell(AIndex.row(), AIndex.column());
    if (cell == nullptr) {
        return {};
    }
    switch (ARole) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell->FText;
    case Qt::ToolTipRole:
        return cell->FHint.isEmpty() ? QVariant() : QVariant(cell->FHint);
    case Qt::AccessibleTextRole:
        // What a screen reader says for the cell: its text, else what the cell draws instead of text.
        if (!cell->FText.isEmpty()) {
            return cell->FText;
        }
        if (cell->FHasButton) {
            return cell->FHint.isEmpty() ? cell->FButtonCaption : cell->FHint;
        }
        if (cell->FBar) {
            return QString::number(cell->FBar->FPos);
        }
        return cell->FHint.isEmpty() ? QVariant() : QVariant(cell->FHint);
    case Qt::AccessibleDescriptionRole:
        return cell->FHint.isEmpty() ? QVariant() : QVariant(cell->FHint);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(cell->FAlign);
    case Qt::CheckStateRole:
        // Only cells with a check box report a check state; for the rest the empty variant means
        // no check state.
        return cell->FHasCheck ? QVariant(cell->FChecked ? Qt::Checked : Qt::Unchecked) : QVariant();
    default:
        return {};
    }
}

// Only EditRole writes are taken, and only the text changes. A check-state write returns false and
// leaves the cell as it is.
bool TKJVGridModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) {
    TKJVGridCell* cell = CellForEdit(AIndex.row(), AIndex.column());
    if (cell == nullptr || ARole != Qt::EditRole) {
        return false;
    }
    cell->FText = AValue.toString();
    Changed(AIndex.row(), AIndex.column());
    return true;
}

// Fixed rows and columns are header cells: enabled, but neither selectable nor editable. Cells
// outside the grid get no flags.
Qt::ItemFlags TKJVGridModel::flags(const QModelIndex& AIndex) const {
    if (!Valid(AIndex.row(), AIndex.column())) {
        return Qt::NoItemFlags;
    }
    if (IsFixed(AIndex.row(), AIndex.column())) {
        return Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void TKJVGridModel::Reset(int ARows, int ACols, int AFixedRows, int AFixedCols) {
    ARows = ClampCount(ARows);
    ACols = ClampCount(ACols);
    // The product is taken in long long so that the test itself cannot overflow int. Rows are then
    // cut to fit: 5,000,000 rows × 2 columns becomes 2,000,000 rows. The assert stops debug builds
    // only.
    if (static_cast<long long>(ARows) * ACols > kMaxCells) {
        assert(!"grid size out of range");
        ARows = ACols == 0 ? 0 : static_cast<int>(kMaxCells / ACols);
    }
    beginResetModel();
    FRows = ARows;
    FCols = ACols;
    FFixedRows = std::clamp(AFixedRows, 0, ARows);
    FFixedCols = std::clamp(AFixedCols, 0, ACols);
    // Every cell and row record goes back to its defaults, and the fresh store has nothing pending
    // for ChangedAll.
    FCells.assign(static_cast<size_t>(ARows) * static_cast<size_t>(ACols), TKJVGridCell{});
    FRowInfo.assign(static_cast<size_t>(ARows), TKJVGridRowInfo{});
    FDirty = false;
    endResetModel();
}

// Adds or drops rows at the bottom and keeps the cells above. Cells are stored row by row with
// FCols per row, so resizing the vector only adds or removes whole rows at its end.
void TKJVGridModel::SetRowCount(int ARows) {
    ARows = ClampCount(ARows);
    // With no columns, any row count holds zero cells. The FCols test also keeps the division
    // below from dividing by zero.
    if (FCols > 0 && static_cast<long long>(ARows) * FCols > kMaxCells) {
        assert(!"grid size out of range");
        ARows = static_cast<int>(kMaxCells / FCols);
    }
    if (ARows == FRows) {
        return;
    }
    if (ARows < FRows) {
        beginRemoveRows(QModelIndex(), ARows, FRows - 1);
    } else {
        beginInsertRows(QModelIndex(), FRows, ARows - 1);
    }
    const int old = FRows;
    FRows = ARows;
    FCells.resize(static_cast<size_t>(ARows) * static_cast<size_t>(FCols));
    FRowInfo.resize(static_cast<size_t>(ARows));
    FFixedRows = std::min(FFixedRows, ARows);
    // Example: shrinking to 10 rows, a node at row 8 that spans 5 rows keeps 2. A cell span there
    // is cut the same way, so no span names a row that is gone.
    if (ARows < old) {
        // Spans and nodes reaching beyond the new end are cut.
        for (int r = 0; r < ARows; ++r) {
            TKJVGridRowInfo& info = FRowInfo[static_cast<size_t>(r)];
            info.FNodeSpan = std::min(info.FNodeSpan, ARows - r);
            for (int c = 0; c < FCols; ++c) {
                TKJVGridCell& cell = FCells[static_cast<size_t>(r) * FCols + c];
                cell.FSpanRows = std::min(cell.FSpanRows, ARows - r);
            }
        }
        endRemoveRows();
    } else {
        endInsertRows();
    }
}

// Cell (r, c) sits at r × FCols + c; with 4 columns, (2, 1) is entry 9.
const TKJVGridCell* TKJVGridModel::Cell(int ARow, int ACol) const {
    if (!Valid(ARow, ACol)) {
        return nullptr;
    }
    return &FCells[static_cast<size_t>(ARow) * static_cast<size_t>(FCols) + static_cast<size_t>(ACol)];
}

TKJVGridCell* TKJVGridModel::CellForEdit(int ARow, int ACol) {
    if (!Valid(ARow, ACol)) {
        return nullptr;
    }
    return &FCells[static_cast<size_t>(ARow) * static_cast<size_t>(FCols) + static_cast<size_t>(ACol)];
}

// While quiet, single-cell signals are held back, and only the dirty flag records that something
// changed.
void TKJVGridModel::Changed(int ARow, int ACol) {
    if (FQuiet) {
        FDirty = true;
        return;
    }
    const QModelIndex idx = index(ARow, ACol);
    emit dataChanged(idx, idx);
}

// Sends one signal covering the whole grid, and only when a quiet phase left changes. The flag is
// cleared even when the grid is empty.
void TKJVGridModel::ChangedAll() {
    if (FRows > 0 && FCols > 0 && FDirty) {
        emit dataChanged(index(0, 0), index(FRows - 1, FCols - 1));
    }
    FDirty = false;
}

// Row records run parallel to the rows; outside the grid the result is nullptr.
TKJVGridRowInfo* TKJVGridModel::Row(int ARow) {
    return ARow >= 0 && ARow < FRows ? &FRowInfo[static_cast<size_t>(ARow)] : nullptr;
}

const TKJVGridRowInfo* TKJVGridModel::Row(int ARow) const {
    return ARow >= 0 && ARow < FRows ? &FRowInfo[static_cast<size_t>(ARow)] : nullptr;
}

} // namespace kjv
