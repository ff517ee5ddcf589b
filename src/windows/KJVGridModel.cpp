/*
 * Keeps a grid's cells in one row-major vector of rows × cols entries, with one row-info record
 * per row, and shows them to Qt views as a flat table model. data maps each role onto cell fields,
 * and setData takes only edited text. Reset replaces everything inside a model reset, and
 * SetRowCount grows or shrinks the rows with insert or remove notices. Callers change a cell
 * through CellForEdit and then call Changed. Between SetQuiet(true) and SetQuiet(false), Changed
 * only marks the model dirty, and a later ChangedAll reports the whole grid once.
 */
#include "windows/KJVGridModel.h"

#include <algorithm>
#include <cassert>

namespace kjv {

namespace {
// A grid never holds more cells than this; larger requests are a caller fault and are clamped.
constexpr long long MaxCells = 4'000'000;

// Only raises negative counts to 0; the callers compare large sizes against MaxCells themselves.
int ClampCount(int value) {
    return std::max(0, value);
}
} // namespace

KJVGridModel::KJVGridModel(QObject* parent) : QAbstractTableModel(parent) {}

int KJVGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : fRows;
}

int KJVGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : fCols;
}

QVariant KJVGridModel::data(const QModelIndex& index, int role) const {
    // Cell returns nullptr for any row or column outside the grid, including those of an invalid
    // index, so such indexes yield an empty variant for every role.
    const KJVGridCell* cell = Cell(index.row(), index.column());
    if (cell == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell->Text;
    case Qt::ToolTipRole:
        // An empty hint gives an invalid variant rather than an empty string, so no empty tooltip
        // is shown.
        return cell->Hint.isEmpty() ? QVariant() : QVariant(cell->Hint);
    case Qt::AccessibleTextRole:
        // What a screen reader says for the cell: its text, else what the cell draws instead of text.
        if (!cell->Text.isEmpty()) {
            return cell->Text;
        }
        if (cell->HasButton) {
            // For a button cell the hint is read out in preference to the caption.
            return cell->Hint.isEmpty() ? cell->ButtonCaption : cell->Hint;
        }
        if (cell->Bar) {
            return QString::number(cell->Bar->Pos);
        }
        return cell->Hint.isEmpty() ? QVariant() : QVariant(cell->Hint);
    case Qt::AccessibleDescriptionRole:
        return cell->Hint.isEmpty() ? QVariant() : QVariant(cell->Hint);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(cell->Align);
    case Qt::CheckStateRole:
        // A cell without a check box returns an invalid variant, so the view draws no check
        // indicator for it.
        return cell->HasCheck ? QVariant(cell->Checked ? Qt::Checked : Qt::Unchecked) : QVariant();
    default:
        return {};
    }
}

bool KJVGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    KJVGridCell* cell = CellForEdit(index.row(), index.column());
    // Only EditRole is accepted; CheckStateRole and the other roles are refused, so a check box
    // cannot be changed through setData.
    if (cell == nullptr || role != Qt::EditRole) {
        return false;
    }
    cell->Text = value.toString();
    Changed(index.row(), index.column());
    return true;
}

Qt::ItemFlags KJVGridModel::flags(const QModelIndex& index) const {
    if (!Valid(index.row(), index.column())) {
        return Qt::NoItemFlags;
    }
    // Fixed header rows and columns stay enabled but cannot be selected or edited.
    if (IsFixed(index.row(), index.column())) {
        return Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void KJVGridModel::Reset(int rows, int cols, int fixedRows, int fixedCols) {
    rows = ClampCount(rows);
    cols = ClampCount(cols);
    // The product is taken in long long so that it cannot overflow int. For example, 3000 × 2000 =
    // 6,000,000 exceeds the limit, so rows becomes 4,000,000 / 2000 = 2000.
    if (static_cast<long long>(rows) * cols > MaxCells) {
        assert(!"grid size out of range");
        rows = cols == 0 ? 0 : static_cast<int>(MaxCells / cols);
    }
    beginResetModel();
    fRows = rows;
    fCols = cols;
    fFixedRows = std::clamp(fixedRows, 0, rows);
    fFixedCols = std::clamp(fixedCols, 0, cols);
    // Every cell and row record goes back to its defaults, dropping spans and nodes. fDirty is
    // cleared because the reset already tells views that everything changed.
    fCells.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), KJVGridCell{});
    fRowInfo.assign(static_cast<size_t>(rows), KJVGridRowInfo{});
    fDirty = false;
    endResetModel();
}

void KJVGridModel::SetRowCount(int rows) {
    rows = ClampCount(rows);
    // The fCols > 0 test keeps the division below from dividing by zero.
    if (fCols > 0 && static_cast<long long>(rows) * fCols > MaxCells) {
        assert(!"grid size out of range");
        rows = static_cast<int>(MaxCells / fCols);
    }
    if (rows == fRows) {
        return;
    }
    // Shrinking from 10 rows to 6 removes rows 6..9, and growing from 6 to 10 inserts rows 6..9.
    // The notice must come before the storage changes.
    if (rows < fRows) {
        beginRemoveRows(QModelIndex(), rows, fRows - 1);
    } else {
        beginInsertRows(QModelIndex(), fRows, rows - 1);
    }
    const int old = fRows;
    fRows = rows;
    // Because storage is row-major, resizing keeps the existing rows in place and only adds or
    // drops trailing rows.
    fCells.resize(static_cast<size_t>(rows) * static_cast<size_t>(fCols));
    fRowInfo.resize(static_cast<size_t>(rows));
    fFixedRows = std::min(fFixedRows, rows);
    if (rows < old) {
        // Spans and nodes reaching beyond the new end are cut.
        for (int r = 0; r < rows; ++r) {
            KJVGridRowInfo& info = fRowInfo[static_cast<size_t>(r)];
            info.NodeSpan = std::min(info.NodeSpan, rows - r);
            for (int c = 0; c < fCols; ++c) {
                KJVGridCell& cell = fCells[static_cast<size_t>(r) * fCols + c];
                cell.SpanRows = std::min(cell.SpanRows, rows - r);
            }
        }
        endRemoveRows();
    } else {
        endInsertRows();
    }
}

const KJVGridCell* KJVGridModel::Cell(int row, int col) const {
    if (!Valid(row, col)) {
        return nullptr;
    }
    // The cell at row 2, column 3 of a 5-column grid is entry 2 × 5 + 3 = 13.
    return &fCells[static_cast<size_t>(row) * static_cast<size_t>(fCols) + static_cast<size_t>(col)];
}

KJVGridCell* KJVGridModel::CellForEdit(int row, int col) {
    if (!Valid(row, col)) {
        return nullptr;
    }
    return &fCells[static_cast<size_t>(row) * static_cast<size_t>(fCols) + static_cast<size_t>(col)];
}

void KJVGridModel::Changed(int row, int col) {
    if (fQuiet) {
        fDirty = true;
        return;
    }
    const QModelIndex idx = index(row, col);
    emit dataChanged(idx, idx);
}

void KJVGridModel::ChangedAll() {
    // One dataChanged covering the whole grid is sent only when a quiet Changed marked the model
    // dirty. The flag is cleared either way.
    if (fRows > 0 && fCols > 0 && fDirty) {
        emit dataChanged(index(0, 0), index(fRows - 1, fCols - 1));
    }
    fDirty = false;
}

KJVGridRowInfo* KJVGridModel::Row(int row) {
    // Returns nullptr for a row outside the grid.
    return row >= 0 && row < fRows ? &fRowInfo[static_cast<size_t>(row)] : nullptr;
}

const KJVGridRowInfo* KJVGridModel::Row(int row) const {
    return row >= 0 && row < fRows ? &fRowInfo[static_cast<size_t>(row)] : nullptr;
}

} // namespace kjv
