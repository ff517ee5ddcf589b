#include "windows/grid/KJVGridModel.h"

#include <algorithm>
#include <cassert>

namespace kjv {

namespace {
// A grid never holds more cells than this; larger requests are a caller fault and are clamped.
constexpr long long MaxCells = 4'000'000;

int ClampCount(int value) {
    return std::max(0, value);
}
} // namespace

TKJVGridModel::TKJVGridModel(QObject* parent) : QAbstractTableModel(parent) {}

int TKJVGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRows;
}

int TKJVGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FCols;
}

QVariant TKJVGridModel::data(const QModelIndex& index, int role) const {
    const TKJVGridCell* cell = Cell(index.row(), index.column());
    if (cell == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell->Text;
    case Qt::ToolTipRole:
        return cell->Hint.isEmpty() ? QVariant() : QVariant(cell->Hint);
    case Qt::AccessibleTextRole:
        // What a screen reader says for the cell: its text, else what the cell draws instead of text.
        if (!cell->Text.isEmpty()) {
            return cell->Text;
        }
        if (cell->HasButton) {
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
        return cell->HasCheck ? QVariant(cell->Checked ? Qt::Checked : Qt::Unchecked) : QVariant();
    default:
        return {};
    }
}

bool TKJVGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TKJVGridCell* cell = CellForEdit(index.row(), index.column());
    if (cell == nullptr || role != Qt::EditRole) {
        return false;
    }
    cell->Text = value.toString();
    Changed(index.row(), index.column());
    return true;
}

Qt::ItemFlags TKJVGridModel::flags(const QModelIndex& index) const {
    if (!Valid(index.row(), index.column())) {
        return Qt::NoItemFlags;
    }
    if (IsFixed(index.row(), index.column())) {
        return Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void TKJVGridModel::Reset(int rows, int cols, int fixedRows, int fixedCols) {
    rows = ClampCount(rows);
    cols = ClampCount(cols);
    if (static_cast<long long>(rows) * cols > MaxCells) {
        assert(!"grid size out of range");
        rows = cols == 0 ? 0 : static_cast<int>(MaxCells / cols);
    }
    beginResetModel();
    FRows = rows;
    FCols = cols;
    FFixedRows = std::clamp(fixedRows, 0, rows);
    FFixedCols = std::clamp(fixedCols, 0, cols);
    FCells.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), TKJVGridCell{});
    FRowInfo.assign(static_cast<size_t>(rows), TKJVGridRowInfo{});
    FDirty = false;
    endResetModel();
}

void TKJVGridModel::SetRowCount(int rows) {
    rows = ClampCount(rows);
    if (FCols > 0 && static_cast<long long>(rows) * FCols > MaxCells) {
        assert(!"grid size out of range");
        rows = static_cast<int>(MaxCells / FCols);
    }
    if (rows == FRows) {
        return;
    }
    if (rows < FRows) {
        beginRemoveRows(QModelIndex(), rows, FRows - 1);
    } else {
        beginInsertRows(QModelIndex(), FRows, rows - 1);
    }
    const int old = FRows;
    FRows = rows;
    FCells.resize(static_cast<size_t>(rows) * static_cast<size_t>(FCols));
    FRowInfo.resize(static_cast<size_t>(rows));
    FFixedRows = std::min(FFixedRows, rows);
    if (rows < old) {
        // Spans and nodes reaching beyond the new end are cut.
        for (int r = 0; r < rows; ++r) {
            TKJVGridRowInfo& info = FRowInfo[static_cast<size_t>(r)];
            info.NodeSpan = std::min(info.NodeSpan, rows - r);
            for (int c = 0; c < FCols; ++c) {
                TKJVGridCell& cell = FCells[static_cast<size_t>(r) * FCols + c];
                cell.SpanRows = std::min(cell.SpanRows, rows - r);
            }
        }
        endRemoveRows();
    } else {
        endInsertRows();
    }
}

const TKJVGridCell* TKJVGridModel::Cell(int row, int col) const {
    if (!Valid(row, col)) {
        return nullptr;
    }
    return &FCells[static_cast<size_t>(row) * static_cast<size_t>(FCols) + static_cast<size_t>(col)];
}

TKJVGridCell* TKJVGridModel::CellForEdit(int row, int col) {
    if (!Valid(row, col)) {
        return nullptr;
    }
    return &FCells[static_cast<size_t>(row) * static_cast<size_t>(FCols) + static_cast<size_t>(col)];
}

void TKJVGridModel::Changed(int row, int col) {
    if (FQuiet) {
        FDirty = true;
        return;
    }
    const QModelIndex idx = index(row, col);
    emit dataChanged(idx, idx);
}

void TKJVGridModel::ChangedAll() {
    if (FRows > 0 && FCols > 0 && FDirty) {
        emit dataChanged(index(0, 0), index(FRows - 1, FCols - 1));
    }
    FDirty = false;
}

TKJVGridRowInfo* TKJVGridModel::Row(int row) {
    return row >= 0 && row < FRows ? &FRowInfo[static_cast<size_t>(row)] : nullptr;
}

const TKJVGridRowInfo* TKJVGridModel::Row(int row) const {
    return row >= 0 && row < FRows ? &FRowInfo[static_cast<size_t>(row)] : nullptr;
}

} // namespace kjv
