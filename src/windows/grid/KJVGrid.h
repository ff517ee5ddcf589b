#pragma once

// The table component of every window of the viewer. A window describes what its cells hold (text,
// spans, check boxes, buttons, bars, images, collapsible node rows, colours, fonts, rotated text) and
// the grid draws it. Coordinates are (row, column), both 0-based, and count every row and column,
// including the fixed (header) ones and collapsed or zero-width ones.
//
// Typical use:
//     TKJVGridUpdate lock(grid);            // one repaint at the end, also on an exception
//     grid.Reset(rows, cols, 1, 0);        // clears cells, spans, nodes, sizes
//     grid.SetText(0, 0, "Share"); grid.Merge(0, 0, 1, 3);
//     grid.SetBar(2, 4, TKJVGridBar{0, 100, 37, QColor(0xB4, 0x8C, 0xAA)});
//     grid.AddNode(1, 5);                  // row 1 heads rows 2..5
//     connect(&grid, &TKJVGrid::CheckToggled, this, &MyForm::OnCheck);

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVariant>

#include "model/settings/KJUser.h"

class QLabel;
class QPainter;
class QTimer;

namespace kjv {

class TKJVGridModel;
class TKJVGridDelegate;

// A colour of the user settings (red + 256 * green + 65536 * blue) as Qt draws it, and back.
QColor ToQColor(kj::TKJColor AColor);
kj::TKJColor FromQColor(const QColor& AColor);

// A progress bar drawn in a cell. The part from Min to Pos is filled with FillColor, the rest with
// BackColor. The number Pos is drawn with Format ("%d" stands for Pos, "%%" for '%') centred over the
// bar, in TextOnFill where it lies on the filled part and in TextOnBack elsewhere; an empty Format
// draws no number. Swapping FillColor and BackColor makes a bar that appears to fill from the right.
struct TKJVGridBar {
    int FMin = 0;
    int FMax = 100;
    int FPos = 0;
    QColor FFillColor = QColor(0xB4, 0x8C, 0xAA);
    QColor FBackColor = Qt::white;
    QString FFormat = QStringLiteral("%d");
    QColor FTextOnFill = Qt::white;
    QColor FTextOnBack = Qt::black;

    // The text drawn for this bar ("" when Format is empty).
    QString Label() const;
    // Fraction of the cell width that is filled, in [0, 1] (0 when Max <= Min).
    double FillFraction() const;
};

// An in-place editor, as the grid's editor provider describes it for one cell.
//
// A spin editor shows and reads numbers with the locale's decimal mark (xr::DecimalMark()), and also
// takes the other mark where that is unambiguous ("12,5" and "12.5"). Any text may be typed; when the
// edit ends, a text that is not a number, or a number outside [Min, Max], is not applied: the cell
// keeps its previous text and the grid reports EditRejected instead of ValueEdited and EditDone.
// A number with more decimals than Decimals is refused as well: a typed number is taken exactly or
// not at all. A refused cell is marked (red frame) and its tooltip says why, with the allowed range
// (RefusalMessage, both languages), until the next edit of the grid is taken or the grid is reset.
// An accepted number is written to the cell with Decimals decimals.
//
// A drop-down ends the edit as soon as the user picks an entry.
struct TKJVGridEditor {
    enum class TKind { Text, Combo, Spin };
    TKind FEditKind = TKind::Text;
    QStringList FItems;        // Combo: the entries; the one equal to the cell text starts selected
    int FMaxVisibleItems = 16; // Combo: at most this many shown in the drop-down
    double FMin = 0;           // Spin: range, step and decimals (0 decimals = whole numbers)
    double FMax = 100;
    double FStep = 1;
    int FDecimals = 0;
    double FValue = 0; // Spin: the start value
};

class TKJVGrid : public QTableView {
    Q_OBJECT

public:
    explicit TKJVGrid(QWidget* AParent = nullptr);
    ~TKJVGrid() override;

    // --- Structure -------------------------------------------------------------------------------
    // Clears everything (cells, spans, nodes, row heights, column widths, hidden rows) and sets the
    // size. Fixed rows/columns are the leading header rows/columns: drawn in the fixed colour, never
    // selected, never edited, and they stay in place while the body scrolls under them.
    void Reset(int ARows, int ACols, int AFixedRows = 0, int AFixedCols = 0);
    // Changes the row count keeping the cells of the rows that remain (new rows are empty).
    void SetRowCount(int ARows);
    int RowCount() const;
    int ColCount() const;
    int FixedRows() const;
    int FixedCols() const;
    bool IsValidCell(int ARow, int ACol) const;

    // Column widths (0 hides the column but it keeps its cells) and row heights. RowHeight is 0 for a
    // row hidden inside a collapsed node. Calls with a row or column outside the grid are ignored
    // (here and in every setter below); getters then return an empty value.
    void SetColWidth(int ACol, int AWidth);
    int ColWidth(int ACol) const;
    void SetDefaultColWidth(int AWidth);
    void SetRowHeight(int ARow, int AHeight);
    int RowHeight(int ARow) const;
    // Width needed to show the text of every cell of a column (measured with the cell fonts; spanning
    // and rotated cells left out), without padding.
    int ColTextWidth(int ACol) const;
    // Width a rotated cell needs to show every line of its wrapped text when its row is `height`
    // pixels high (insets included); 0 outside the grid.
    int RotatedTextWidth(int ARow, int ACol, int AHeight) const;
    // Width of a text in the grid's font (bold when asked).
    int TextWidth(const QString& AText, bool ABold = false) const;
    // Makes a column wide enough for the widest text it can hold (each of `widest`, measured bold; for
    // a number column the widest figure) and for every text it holds now, with the cell padding;
    // never narrower than minWidth. No figure is then cut.
    void FitCol(int ACol, const QStringList& AWidest, int AMinWidth = 0);
    // Column `col` (-1: none) grows to fill the view's remaining width; its set width is its minimum.
    // Reset keeps this choice.
    void SetStretchCol(int ACol);

    // One cell spanning rowSpan rows and colSpan columns from (row, col); its text is (row, col)'s.
    void Merge(int ARow, int ACol, int ARowSpan, int AColSpan);
    bool IsMergedBase(int ARow, int ACol) const; // true for the top-left cell of a span
    bool IsMerged(int ARow, int ACol) const;     // true for any cell covered by a span

    // --- Cell content ----------------------------------------------------------------------------
    void SetText(int ARow, int ACol, const QString& AText);
    QString Text(int ARow, int ACol) const; // "" outside the grid
    void SetAlign(int ARow, int ACol, Qt::Alignment AAlign);
    void SetBold(int ARow, int ACol, bool ABold);
    void SetItalic(int ARow, int ACol, bool AItalic);
    void SetFontSize(int ARow, int ACol, int APoints);                               // 0 = the grid's font size
    void SetFontColor(int ARow, int ACol, const QColor& AColor);                     // invalid colour = default
    void SetRowFontColor(int ARow, const QColor& AColor);                            // every cell of the row
    void SetCellColor(int ARow, int ACol, const QColor& AColor);                     // background; invalid = default
    void SetCellBorders(int ARow, int ACol, Qt::Edges AEdges, const QColor& AColor); // 1-pixel lines
    void SetHint(int ARow, int ACol, const QString& AHint);                          // tool tip
    // What a cell is drawn with (invalid colour: the default; false and empty outside the grid).
    QColor FontColor(int ARow, int ACol) const;
    QColor CellColor(int ARow, int ACol) const;
    bool IsRotated(int ARow, int ACol) const;
    bool IsBold(int ARow, int ACol) const;
    QString Hint(int ARow, int ACol) const;
    bool HasImage(int ARow, int ACol) const;
    Qt::Edges CellBorders(int ARow, int ACol) const;
    void SetRotated(int ARow, int ACol, bool ARotated); // text wrapped and drawn upwards, 90 degrees
    // An image in the cell; with a left alignment the text is drawn after it.
    void SetImage(int ARow, int ACol, const QPixmap& AImage, Qt::Alignment AAlign = Qt::AlignCenter);
    // Any value the window attaches to a cell (an object pointer as quintptr, an index...).
    void SetCellData(int ARow, int ACol, const QVariant& AValue);
    QVariant CellData(int ARow, int ACol) const;

    // Check boxes (with optional text after the box; centred when the cell has no text).
    void AddCheckBox(int ARow, int ACol, bool AChecked);
    bool HasCheckBox(int ARow, int ACol) const;
    bool IsChecked(int ARow, int ACol) const;
    // Sets the state; emits CheckToggled only when notify is true and the state changes.
    void SetChecked(int ARow, int ACol, bool AChecked, bool ANotify = false);

    // Push buttons filling the cell (a click emits ButtonClicked).
    void AddButton(int ARow, int ACol, const QString& ACaption, const QColor& ATextColor = Qt::black,
                   bool ABold = true);
    bool HasButton(int ARow, int ACol) const;
    void RemoveButton(int ARow, int ACol);

    // Bars.
    void SetBar(int ARow, int ACol, const TKJVGridBar& ABar);
    void RemoveBar(int ARow, int ACol);
    std::optional<TKJVGridBar> Bar(int ARow, int ACol) const;

    // Clears the content of one cell (text, check box, button, bar, image, data; keeps its span).
    void ClearCell(int ARow, int ACol);

    // --- Collapsible node rows -------------------------------------------------------------------
    // Row `row` becomes a node spanning `span` rows (itself included): collapsing hides rows
    // row+1 .. row+span-1. Nodes may nest (level = depth, drawn indented). The +/- button is drawn in
    // NodeColumn() of the node row.
    void AddNode(int ARow, int ASpan, int ALevel = 0);
    bool IsNode(int ARow) const;
    int NodeSpan(int ARow) const; // 0 when the row is not a node
    bool IsCollapsed(int ARow) const;
    void SetCollapsed(int ARow, bool ACollapsed, bool ANotify = false);
    void ExpandAll();
    void CollapseAll();
    // The node of a row: the row itself when it is a node, otherwise the closest enclosing node row,
    // or -1.
    int NodeOf(int ARow) const;
    bool IsRowVisible(int ARow) const; // false when inside a collapsed node
    void SetNodeColumn(int ACol);
    int NodeColumn() const;

    // --- Look, selection, scrolling ---------------------------------------------------------------
    // The look's font at its size, every row at its height, its fixed and active-row colours.
    void ApplyLook(const kj::TKJGridLook& ALook);
    const kj::TKJGridLook& Look() const;
    // Paints the current row in the active-row colour (default on; over cell background colours,
    // not over bars).
    void SetShowActiveRow(bool AShow);

    int CurrentRow() const; // -1 when none
    int CurrentCol() const;
    void SelectCell(int ARow, int ACol); // no-op outside the grid or on a fixed cell
    void SelectRow(int ARow);            // keeps the current column
    int TopRow() const;                  // first non-fixed row visible below the fixed rows
    void SetTopRow(int ARow);

    // Keeps the current row and the top row of this grid and `other` together: row r here is row
    // r + offset there. Selection follows only while other.RowCount() == RowCount() + offset; the
    // top row follows while both grids have more rows than the offset. Works both ways.
    void SyncRowsWith(TKJVGrid* AOther, int AOffset = 0);

    // --- Editing ---------------------------------------------------------------------------------
    // Called when the user starts editing a non-fixed cell; returning nothing makes the cell read-only.
    // Without a provider no cell can be edited.
    using TEditorProvider = std::function<std::optional<TKJVGridEditor>(int ARow, int ACol)>;
    void SetEditorProvider(TEditorProvider AProvider);
    bool IsEditing() const;
    void CloseEditor(); // commits an open editor
    // The cell whose typed text was refused last (marked until an edit is taken or Reset), and why.
    bool IsRefused(int ARow, int ACol) const;
    QString RefusalMessage() const;

    // --- Update bracket ---------------------------------------------------------------------------
    // While at least one bracket is open the grid neither repaints nor re-lays out; the last
    // EndUpdate refreshes everything once. Prefer TKJVGridUpdate.
    void BeginUpdate();
    void EndUpdate();

    // --- Text -------------------------------------------------------------------------------------
    // The whole table as text: cells separated by a tab, rows by a line feed, no line feed after the
    // last row. Covered cells of a span are empty.
    QString TabText() const;

    // Geometry with the fixed rows and columns held in place (QTableView overrides).
    QModelIndex indexAt(const QPoint& APoint) const override;
    QRect visualRect(const QModelIndex& AIndex) const override;
    void scrollTo(const QModelIndex& AIndex, ScrollHint AHint = EnsureVisible) override;

signals:
    void CheckToggled(int ARow, int ACol, bool AChecked);
    void ButtonClicked(int ARow, int ACol);
    void NodeToggled(int ARow, bool AExpanded);
    void CellSelected(int ARow, int ACol);                            // the current cell changed
    void CurrentRowChanged(int ARow, int APrevious);                  // the current row changed
    void CellClicked(int ARow, int ACol);                             // any click, fixed cells included
    void TopRowChanged(int ARow);                                     // scrolled
    void EditorTextChanged(int ARow, int ACol, const QString& AText); // every change in an open editor
    void EditorIndexChanged(int ARow, int ACol, int AIndex);          // a Combo editor: the entry chosen
    void EditorValueChanged(int ARow, int ACol, double AValue);       // a Spin editor: its value
    void EditDone(int ARow, int ACol);                                // the editor closed and its text is in the cell
    void ValueEdited(int ARow, int ACol, double AValue);              // a spin editor's number, before EditDone
    void EditRejected(int ARow, int ACol);                            // a spin editor's text was not applied
    void PasteRequested(const QString& AText);                        // Ctrl+V; the grid itself never pastes

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void currentChanged(const QModelIndex& ACurrent, const QModelIndex& APrevious) override;
    QModelIndex moveCursor(CursorAction ACursorAction, Qt::KeyboardModifiers AModifiers) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void commitData(QWidget* AEditor) override;
    void paintEvent(QPaintEvent* AEvent) override;
    bool viewportEvent(QEvent* AEvent) override;

private:
    friend class TKJVGridDelegate;
    void RefreshRowVisibility();
    void ApplyStretch();
    // Width of the widest text in the fixed rows of a column (spans, rotated texts, boxes and buttons
    // left out); WidenForHeaders grows every shown column whose header text does not fit.
    int HeaderTextWidth(int ACol) const;
    void WidenForHeaders();
    void Unmerge(int ARow, int ACol);
    // Handles a press on a check box, button or node button; true when the press is used up.
    bool HandleCellPress(int ARow, int ACol, const QPoint& APos, bool ARelease);
    void OnScrolled();
    // Frozen geometry: heights of the fixed rows / widths of the fixed columns together, and the
    // viewport position of any row or column (fixed ones at their frozen place).
    int FixedHeight() const;
    int FixedWidth() const;
    int RowY(int ARow) const;
    int ColX(int ACol) const;
    // Viewport rectangle of a cell or of the span it starts.
    QRect FrozenCellRect(int ARow, int ACol) const;
    void PaintFrozenCell(QPainter& APainter, int ARow, int ACol);

    TKJVGridModel* FModel;
    TKJVGridDelegate* FDelegate;
    kj::TKJGridLook FLook;
    TEditorProvider FEditorProvider;
    int FUpdateDepth = 0;
    int FDefaultColWidth = 64;
    int FStretchCol = -1;
    int FNodeColumn = 0;
    bool FShowActiveRow = true;
    bool FSyncing = false;
    int FLastTopRow = -1;
    int FPressRow = -1;
    int FPressCol = -1;
    std::vector<int> FColWidths;
    // The refused cell: its position, the message, the hint it had before.
    int FRefusedRow = -1;
    int FRefusedCol = -1;
    QString FRefusal;
    QString FRefusedOldHint;
    QLabel* FRefusalLabel = nullptr; // the message beside the refused cell, for a few seconds
    QTimer* FRefusalTimer = nullptr;
    void ClearRefusal();
};

// Opens an update bracket for its lifetime.
class TKJVGridUpdate {
public:
    explicit TKJVGridUpdate(TKJVGrid& AGrid) : FGrid(AGrid) { FGrid.BeginUpdate(); }
    ~TKJVGridUpdate() { FGrid.EndUpdate(); }
    TKJVGridUpdate(const TKJVGridUpdate&) = delete;
    TKJVGridUpdate& operator=(const TKJVGridUpdate&) = delete;

private:
    TKJVGrid& FGrid;
};

// Suspends a widget's painting for its lifetime, also on an exception. What it restores is the
// widget's own switch, not what the widget inherits: a window filled while its parent's painting is
// suspended must not stay switched off once the parent resumes.
class TKJVPaintLock {
public:
    explicit TKJVPaintLock(QWidget* AWidget);
    ~TKJVPaintLock();
    TKJVPaintLock(const TKJVPaintLock&) = delete;
    TKJVPaintLock& operator=(const TKJVPaintLock&) = delete;

private:
    QWidget* FWidget;
    bool FWasOffItself;
};

// Joins rows of cells into tab-separated text (tab between cells, line feed between rows).
QString JoinTabText(const std::vector<QStringList>& ARows);
// Puts plain text on the system clipboard.
void CopyTextToClipboard(const QString& AText);

} // namespace kjv
