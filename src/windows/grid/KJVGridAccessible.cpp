/*
 * Exposes a TKJVGrid to the accessibility layer as a table. A factory installed once builds a
 * TGridTable for each grid. The table hands out TGridCell interfaces from a cache keyed by grid
 * row and column, where row kHeaderRow stands for a column's header. It registers each cell with
 * QAccessible and deletes it when the table goes. Each cell keeps only a guarded grid pointer and
 * its coordinates and asks the grid again on every call. NotifyGridCheckChanged reaches the same
 * table and cache through the grid's interface to report one cell's check change.
 */
#include "windows/grid/KJVGridAccessible.h"

#include <map>
#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QStringList>

#include "windows/grid/KJVGrid.h"
#include "windows/grid/KJVGridModel.h"

namespace kjv {

// Walks the fixed rows 0..FixedRows()-1 of the column. Example: fixed rows "Sales", a span cell
// based on "Sales", then "Q1" give "Sales / Q1". With no fixed rows, or only empty texts and
// hints, the result is empty.
QString GridColumnHeaderText(const TKJVGrid& AGrid, int ACol) {
    const auto* model = static_cast<const TKJVGridModel*>(AGrid.model());
    QStringList parts;
    for (int r = 0; r < AGrid.FixedRows(); ++r) {
        const TKJVGridCell* cell = model->Cell(r, ACol);
        if (cell == nullptr) {
            continue;
        }
        // A cell with FBaseRow >= 0 is covered by a span, so it is replaced by the span's base
        // cell, whose text it shows.
        if (cell->FBaseRow >= 0) {
            cell = model->Cell(cell->FBaseRow, cell->FBaseCol);
        }
        QString text = cell != nullptr ? cell->FText.simplified() : QString();
        // A cell with no text falls back to its hint, so an icon-only header still gets a name.
        if (text.isEmpty() && cell != nullptr) {
            text = cell->FHint.simplified();
        }
        // Skipping repeats keeps a span that covers several header rows from being read once per
        // row.
        if (!text.isEmpty() && !parts.contains(text)) {
            parts << text;
        }
    }
    return parts.join(QStringLiteral(" / "));
}

namespace {

constexpr int kHeaderRow = -1; // the row of the column header cells in the cache key

class TGridTable;

// One cell, or (row kHeaderRow) the column header of a column. It reads the grid at every call, so it
// stays right while the grid is refilled and reports itself invalid once its cell is gone.
class TGridCell : public QAccessibleInterface, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    // ARow is a grid row counted with the fixed rows, or kHeaderRow. The cell does not own the
    // grid.
    TGridCell(TKJVGrid* AGrid, int ARow, int ACol) : FGrid(AGrid), FRow(ARow), FCol(ACol) {}

    bool IsHeader() const { return FRow == kHeaderRow; }

    // QAccessibleInterface
    bool isValid() const override {
        // The QPointer is null once the grid widget has been destroyed, so every other member
        // checks isValid before touching FGrid.
        if (FGrid.isNull()) {
            return false;
        }
        if (IsHeader()) {
            return FGrid->FixedRows() > 0 && FCol < FGrid->ColCount();
        }
        // A grid cell inside the fixed rows is never a data cell; those rows are exposed only
        // through the column headers.
        return FRow >= FGrid->FixedRows() && FGrid->IsValidCell(FRow, FCol);
    }
    // The cell is not a QObject of its own; everything it reports is read from the grid.
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // The parent is whatever interface the toolkit returns for the grid widget, which is the
    // TGridTable when this file's factory made it.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(FGrid.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

    QAccessible::Role role() const override {
        if (!isValid()) {
            return QAccessible::NoRole;
        }
        if (IsHeader()) {
            return QAccessible::ColumnHeader;
        }
        // The check box is tested before the button, so a cell that has both is reported as a
        // check box. actionNames follows the same order.
        if (FGrid->HasCheckBox(FRow, FCol)) {
            return QAccessible::CheckBox;
        }
        if (FGrid->HasButton(FRow, FCol)) {
            return QAccessible::Button;
        }
        return QAccessible::Cell;
    }

    QString text(QAccessible::Text AKind) const override {
        if (!isValid()) {
            return {};
        }
        if (IsHeader()) {
            // A header has only a name; its description and value are empty.
            return AKind == QAccessible::Name ? GridColumnHeaderText(*FGrid, FCol) : QString();
        }
        const QModelIndex index = FGrid->model()->index(FRow, FCol);
        switch (AKind) {
        case QAccessible::Name: {
            // The model's AccessibleTextRole gives the name. It may be empty for cells that only
            // draw a box or a button.
            QString name = FGrid->model()->data(index, Qt::AccessibleTextRole).toString();
            // A box or a button without a caption is known by its column.
            if (name.isEmpty() && (FGrid->HasCheckBox(FRow, FCol) || FGrid->HasButton(FRow, FCol))) {
                name = GridColumnHeaderText(*FGrid, FCol);
            }
            return name;
        }
        case QAccessible::Description:
            return FGrid->Hint(FRow, FCol);
        case QAccessible::Value:
            // A check-box cell has no value text, because its checked state already carries its
            // value.
            return FGrid->HasCheckBox(FRow, FCol) ? QString() : FGrid->Text(FRow, FCol);
        default:
            return {};
        }
    }

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // A header has no row of its own, so it borrows the rectangle of the last fixed row's cell
        // in its column. Example: FixedRows() 2 gives grid row 1.
        const int row = IsHeader() ? FGrid->FixedRows() - 1 : FRow;
        const QRect local = FGrid->visualRect(FGrid->model()->index(row, FCol));
        // visualRect is in viewport coordinates, and the accessibility layer wants screen
        // coordinates, so only the top-left corner is mapped; the size stays.
        return QRect(FGrid->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        const int row = IsHeader() ? FGrid->FixedRows() - 1 : FRow;
        // A hidden row, a column of width 0 or a row of height 0 makes the cell invisible while it
        // stays valid.
        if (!FGrid->IsRowVisible(row) || FGrid->ColWidth(FCol) == 0 || FGrid->RowHeight(row) == 0) {
            st.invisible = true;
        }
        if (IsHeader()) {
            return st;
        }
        st.focusable = true;
        st.selectable = true;
        // Only the grid's current cell counts as selected. It is focused only while the grid
        // widget itself has focus.
        if (FGrid->CurrentRow() == FRow && FGrid->CurrentCol() == FCol) {
            st.selected = true;
            st.focused = FGrid->hasFocus();
        }
        if (FGrid->HasCheckBox(FRow, FCol)) {
            st.checkable = true;
            st.checked = FGrid->IsChecked(FRow, FCol);
        }
        return st;
    }

    // Only the table-cell and action interfaces are offered; any other type gets nullptr.
    void* interface_cast(QAccessible::InterfaceType AType) override {
        if (AType == QAccessible::TableCellInterface) {
            return static_cast<QAccessibleTableCellInterface*>(this);
        }
        if (AType == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return state().selected; }
    // Defined after TGridTable, because it needs the table's CellInterface.
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return FCol; }
    // Converts a grid row to a table row: FixedRows() 2 and FRow 5 give 3. Headers give -1, which
    // indexOfChild uses to tell them apart.
    int rowIndex() const override { return IsHeader() || FGrid.isNull() ? -1 : FRow - FGrid->FixedRows(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // QAccessibleActionInterface: a check box toggles, a button presses.
    QStringList actionNames() const override {
        if (!isValid() || IsHeader()) {
            return {};
        }
        if (FGrid->HasCheckBox(FRow, FCol)) {
            return {toggleAction()};
        }
        if (FGrid->HasButton(FRow, FCol)) {
            return {pressAction()};
        }
        return {};
    }
    void doAction(const QString& AName) override {
        if (!isValid() || IsHeader()) {
            return;
        }
        if (AName == toggleAction() && FGrid->HasCheckBox(FRow, FCol)) {
            // Sets the opposite of the current state, so a repeated toggle flips back.
            FGrid->SetChecked(FRow, FCol, !FGrid->IsChecked(FRow, FCol), true);
        } else if (AName == pressAction() && FGrid->HasButton(FRow, FCol)) {
            // The press reaches listeners through the grid's ButtonClicked signal, with grid
            // coordinates.
            emit FGrid->ButtonClicked(FRow, FCol);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<TKJVGrid> FGrid;
    int FRow;
    int FCol;
};

// The grid as a table: first one column header per column (when the grid has fixed rows), then its
// data rows, row by row.
class TGridTable : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // The table is a QAccessibleWidget with role Table, so the usual widget parts (name, focus,
    // geometry) come from the base class.
    explicit TGridTable(TKJVGrid* AGrid) : QAccessibleWidget(AGrid, QAccessible::Table) {}
    // Every cell this table registered is removed through the toolkit's registry, which deletes
    // it.
    ~TGridTable() override {
        for (const auto& [key, id] : FCells) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    TKJVGrid* Grid() const { return static_cast<TKJVGrid*>(widget()); }
    // There is one header per column, but only when the grid has fixed rows.
    int HeaderCount() const { return Grid()->FixedRows() > 0 ? Grid()->ColCount() : 0; }

    // The interface of a grid cell (row kHeaderRow: a column header), made once and kept.
    QAccessibleInterface* CellInterface(int ARow, int ACol) const {
        // Cells are cached by grid row and column, so a screen reader gets the same interface each
        // time. When the grid shrinks, cached cells stay and report themselves invalid.
        const auto key = std::make_pair(ARow, ACol);
        if (const auto found = FCells.find(key); found != FCells.end()) {
            return QAccessible::accessibleInterface(found->second);
        }
        auto* cell = new TGridCell(Grid(), ARow, ACol);
        // Registration gives the toolkit ownership of the cell and an id. Only the id is stored,
        // and the interface is looked up through that id later.
        FCells.emplace(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    // QAccessibleInterface
    int childCount() const override { return HeaderCount() + rowCount() * columnCount(); }
    QAccessibleInterface* child(int AIndex) const override {
        if (AIndex < 0 || AIndex >= childCount()) {
            return nullptr;
        }
        if (AIndex < HeaderCount()) {
            return CellInterface(kHeaderRow, AIndex);
        }
        const int data = AIndex - HeaderCount();
        // Example: 4 columns and 1 fixed row give 4 headers. Index 10 is data 6, which is grid row
        // 1 + 6/4 = 2, column 6%4 = 2.
        return CellInterface(Grid()->FixedRows() + data / columnCount(), data % columnCount());
    }
    int indexOfChild(const QAccessibleInterface* AChild) const override {
        // Only this table's cells are its children (the toolkit passes them as const).
        auto* child = const_cast<QAccessibleInterface*>(AChild);
        const auto* cell = child != nullptr ? child->tableCellInterface() : nullptr;
        // Comparing parents rejects cells that belong to another grid's table.
        if (cell == nullptr || child->parent() != this) {
            return -1;
        }
        if (cell->rowIndex() < 0) {
            return cell->columnIndex();
        }
        // This is the reverse of child(). With 4 columns, table row 1, column 2 gives 4 + 4 + 2 =
        // 10.
        return HeaderCount() + cell->rowIndex() * columnCount() + cell->columnIndex();
    }
    QAccessibleInterface* childAt(int AX, int AY) const override {
        const QPoint local = Grid()->viewport()->mapFromGlobal(QPoint(AX, AY));
        const QModelIndex index = Grid()->indexAt(local);
        if (!index.isValid()) {
            return nullptr;
        }
        // A hit on a fixed row answers with the column header, never with the fixed cell itself.
        return index.row() < Grid()->FixedRows() ? CellInterface(kHeaderRow, index.column())
                                                 : CellInterface(index.row(), index.column());
    }
    void* interface_cast(QAccessible::InterfaceType AType) override {
        if (AType == QAccessible::TableInterface) {
            return static_cast<QAccessibleTableInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(AType);
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int ARow, int ACol) const override {
        if (ARow < 0 || ARow >= rowCount() || ACol < 0 || ACol >= columnCount()) {
            return nullptr;
        }
        return CellInterface(ARow + Grid()->FixedRows(), ACol);
    }
    // The current cell is the only selection exposed, and it counts only when it lies in a data
    // row.
    int selectedCellCount() const override { return Grid()->CurrentRow() >= Grid()->FixedRows() ? 1 : 0; }
    QList<QAccessibleInterface*> selectedCells() const override {
        if (selectedCellCount() == 0) {
            return {};
        }
        return {CellInterface(Grid()->CurrentRow(), Grid()->CurrentCol())};
    }
    QString columnDescription(int ACol) const override { return GridColumnHeaderText(*Grid(), ACol); }
    int columnCount() const override { return Grid()->ColCount(); }
    QString rowDescription(int) const override { return {}; }
    int rowCount() const override { return Grid()->RowCount() - Grid()->FixedRows(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int ARow) override {
        // Converts the table row to a grid row, and always reports success.
        Grid()->SelectRow(ARow + Grid()->FixedRows());
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Model changes are ignored: cells read the grid at every call, so there is nothing cached to
    // update.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    // mutable because CellInterface is const but fills the cache on first use.
    mutable std::map<std::pair<int, int>, QAccessible::Id> FCells;
};

QList<QAccessibleInterface*> TGridCell::columnHeaderCells() const {
    if (!isValid() || IsHeader() || FGrid->FixedRows() == 0) {
        return {};
    }
    // dynamic_cast returns nullptr when the grid's interface was not made by this factory; then no
    // header is offered.
    auto* table = dynamic_cast<TGridTable*>(QAccessible::queryAccessibleInterface(FGrid.data()));
    if (table == nullptr) {
        return {};
    }
    return {table->CellInterface(kHeaderRow, FCol)};
}

QAccessibleInterface* GridAccessibleFactory(const QString&, QObject* AObject) {
    // The class-name argument is ignored. qobject_cast accepts TKJVGrid and any subclass, and
    // every other object is left to other factories.
    if (auto* grid = qobject_cast<TKJVGrid*>(AObject)) {
        return new TGridTable(grid);
    }
    return nullptr;
}

} // namespace

void NotifyGridCheckChanged(TKJVGrid& AGrid, int ARow, int ACol) {
    // Does nothing while no assistive tool listens, so no cell interfaces are created for nothing.
    // Fixed rows are not data cells and are never notified.
    if (!QAccessible::isActive() || ARow < AGrid.FixedRows()) {
        return;
    }
    auto* table = dynamic_cast<TGridTable*>(QAccessible::queryAccessibleInterface(&AGrid));
    if (table == nullptr) {
        return;
    }
    // Only the checked flag is set: it names which state changed, not its new value.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(table->CellInterface(ARow, ACol), changed);
    QAccessible::updateAccessibility(&event);
}

void InstallGridAccessibility() {
    // A function-local static is set up exactly once, even with concurrent first calls, so the
    // factory is installed once.
    static const bool installed = [] {
        QAccessible::installFactory(GridAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace kjv
