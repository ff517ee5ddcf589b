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
    int Min = 0;
    int Max = 100;
    int Pos = 0;
    QColor FillColor = QColor(0xB4, 0x8C, 0xAA);
    QColor BackColor = Qt::white;
    QString Format = QStringLiteral("%d");
    QColor TextOnFill = Qt::white;
    QColor TextOnBack = Qt::black;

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
    enum class Kind { Text, Combo, Spin };
    Kind EditKind = Kind::Text;
    QStringList Items;        // Combo: the entries; the one equal to the cell text starts selected
    int MaxVisibleItems = 16; // Combo: at most this many shown in the drop-down
    double Min = 0;           // Spin: range, step and decimals (0 decimals = whole numbers)
    double Max = 100;
    double Step = 1;
    int Decimals = 0;
    double Value = 0; // Spin: the start value
};

class TKJVGrid : public QTableView {
    Q_OBJECT

public:
    explicit TKJVGrid(QWidget* parent = nullptr);
    ~TKJVGrid() override;

    // --- Structure -------------------------------------------------------------------------------
    // Clears everything (cells, spans, nodes, row heights, column widths, hidden rows) and sets the
    // size. Fixed rows/columns are the leading header rows/columns: drawn in the fixed colour, never
    // selected, never edited, and they stay in place while the body scrolls under them.
    void Reset(int rows, int cols, int fixedRows = 0, int fixedCols = 0);
    // Changes the row count keeping the cells of the rows that remain (new rows are empty).
    void SetRowCount(int rows);
    int RowCount() const;
    int ColCount() const;
    int FixedRows() const;
    int FixedCols() const;
    bool IsValidCell(int row, int col) const;

    // Column widths (0 hides the column but it keeps its cells) and row heights. RowHeight is 0 for a
    // row hidden inside a collapsed node. Calls with a row or column outside the grid are ignored
    // (here and in every setter below); getters then return an empty value.
    void SetColWidth(int col, int width);
    int ColWidth(int col) const;
    void SetDefaultColWidth(int width);
    void SetRowHeight(int row, int height);
    int RowHeight(int row) const;
    // Width needed to show the text of every cell of a column (measured with the cell fonts; spanning
    // and rotated cells left out), without padding.
    int ColTextWidth(int col) const;
    // Width a rotated cell needs to show every line of its wrapped text when its row is `height`
    // pixels high (insets included); 0 outside the grid.
    int RotatedTextWidth(int row, int col, int height) const;
    // Width of a text in the grid's font (bold when asked).
    int TextWidth(const QString& text, bool bold = false) const;
    // Makes a column wide enough for the widest text it can hold (each of `widest`, measured bold; for
    // a number column the widest figure) and for every text it holds now, with the cell padding;
    // never narrower than minWidth. No figure is then cut.
    void FitCol(int col, const QStringList& widest, int minWidth = 0);
    // Column `col` (-1: none) grows to fill the view's remaining width; its set width is its minimum.
    // Reset keeps this choice.
    void SetStretchCol(int col);

    // One cell spanning rowSpan rows and colSpan columns from (row, col); its text is (row, col)'s.
    void Merge(int row, int col, int rowSpan, int colSpan);
    bool IsMergedBase(int row, int col) const; // true for the top-left cell of a span
    bool IsMerged(int row, int col) const;     // true for any cell covered by a span

    // --- Cell content ----------------------------------------------------------------------------
    void SetText(int row, int col, const QString& text);
    QString Text(int row, int col) const; // "" outside the grid
    void SetAlign(int row, int col, Qt::Alignment align);
    void SetBold(int row, int col, bool bold);
    void SetItalic(int row, int col, bool italic);
    void SetFontSize(int row, int col, int points);                              // 0 = the grid's font size
    void SetFontColor(int row, int col, const QColor& color);                    // invalid colour = default
    void SetRowFontColor(int row, const QColor& color);                          // every cell of the row
    void SetCellColor(int row, int col, const QColor& color);                    // background; invalid = default
    void SetCellBorders(int row, int col, Qt::Edges edges, const QColor& color); // 1-pixel lines
    void SetHint(int row, int col, const QString& hint);                         // tool tip
    // What a cell is drawn with (invalid colour: the default; false and empty outside the grid).
    QColor FontColor(int row, int col) const;
    QColor CellColor(int row, int col) const;
    bool IsRotated(int row, int col) const;
    bool IsBold(int row, int col) const;
    QString Hint(int row, int col) const;
    bool HasImage(int row, int col) const;
    Qt::Edges CellBorders(int row, int col) const;
    void SetRotated(int row, int col, bool rotated); // text wrapped and drawn upwards, 90 degrees
    // An image in the cell; with a left alignment the text is drawn after it.
    void SetImage(int row, int col, const QPixmap& image, Qt::Alignment align = Qt::AlignCenter);
    // Any value the window attaches to a cell (an object pointer as quintptr, an index...).
    void SetCellData(int row, int col, const QVariant& value);
    QVariant CellData(int row, int col) const;

    // Check boxes (with optional text after the box; centred when the cell has no text).
    void AddCheckBox(int row, int col, bool checked);
    bool HasCheckBox(int row, int col) const;
    bool IsChecked(int row, int col) const;
    // Sets the state; emits CheckToggled only when notify is true and the state changes.
    void SetChecked(int row, int col, bool checked, bool notify = false);

    // Push buttons filling the cell (a click emits ButtonClicked).
    void AddButton(int row, int col, const QString& caption, const QColor& textColor = Qt::black, bool bold = true);
    bool HasButton(int row, int col) const;
    void RemoveButton(int row, int col);

    // Bars.
    void SetBar(int row, int col, const TKJVGridBar& bar);
    void RemoveBar(int row, int col);
    std::optional<TKJVGridBar> Bar(int row, int col) const;

    // Clears the content of one cell (text, check box, button, bar, image, data; keeps its span).
    void ClearCell(int row, int col);

    // --- Collapsible node rows -------------------------------------------------------------------
    // Row `row` becomes a node spanning `span` rows (itself included): collapsing hides rows
    // row+1 .. row+span-1. Nodes may nest (level = depth, drawn indented). The +/- button is drawn in
    // NodeColumn() of the node row.
    void AddNode(int row, int span, int level = 0);
    bool IsNode(int row) const;
    int NodeSpan(int row) const; // 0 when the row is not a node
    bool IsCollapsed(int row) const;
    void SetCollapsed(int row, bool collapsed, bool notify = false);
    void ExpandAll();
    void CollapseAll();
    // The node of a row: the row itself when it is a node, otherwise the closest enclosing node row,
    // or -1.
    int NodeOf(int row) const;
    bool IsRowVisible(int row) const; // false when inside a collapsed node
    void SetNodeColumn(int col);
    int NodeColumn() const;

    // --- Look, selection, scrolling ---------------------------------------------------------------
    // The look's font at its size, every row at its height, its fixed and active-row colours.
    void ApplyLook(const kj::TKJGridLook& look);
    const kj::TKJGridLook& Look() const;
    // Paints the current row in the active-row colour (default on; over cell background colours,
    // not over bars).
    void SetShowActiveRow(bool show);

    int CurrentRow() const; // -1 when none
    int CurrentCol() const;
    void SelectCell(int row, int col); // no-op outside the grid or on a fixed cell
    void SelectRow(int row);           // keeps the current column
    int TopRow() const;                // first non-fixed row visible below the fixed rows
    void SetTopRow(int row);

    // Keeps the current row and the top row of this grid and `other` together: row r here is row
    // r + offset there. Selection follows only while other.RowCount() == RowCount() + offset; the
    // top row follows while both grids have more rows than the offset. Works both ways.
    void SyncRowsWith(TKJVGrid* other, int offset = 0);

    // --- Editing ---------------------------------------------------------------------------------
    // Called when the user starts editing a non-fixed cell; returning nothing makes the cell read-only.
    // Without a provider no cell can be edited.
    using EditorProvider = std::function<std::optional<TKJVGridEditor>(int row, int col)>;
    void SetEditorProvider(EditorProvider provider);
    bool IsEditing() const;
    void CloseEditor(); // commits an open editor
    // The cell whose typed text was refused last (marked until an edit is taken or Reset), and why.
    bool IsRefused(int row, int col) const;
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
    QModelIndex indexAt(const QPoint& point) const override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    void CheckToggled(int row, int col, bool checked);
    void ButtonClicked(int row, int col);
    void NodeToggled(int row, bool expanded);
    void CellSelected(int row, int col);                           // the current cell changed
    void CurrentRowChanged(int row, int previous);                 // the current row changed
    void CellClicked(int row, int col);                            // any click, fixed cells included
    void TopRowChanged(int row);                                   // scrolled
    void EditorTextChanged(int row, int col, const QString& text); // every change in an open editor
    void EditorIndexChanged(int row, int col, int index);          // a Combo editor: the entry chosen
    void EditorValueChanged(int row, int col, double value);       // a Spin editor: its value
    void EditDone(int row, int col);                               // the editor closed and its text is in the cell
    void ValueEdited(int row, int col, double value);              // a spin editor's number, before EditDone
    void EditRejected(int row, int col);                           // a spin editor's text was not applied
    void PasteRequested(const QString& text);                      // Ctrl+V; the grid itself never pastes

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void resizeEvent(QResizeEvent* event) override;
    void commitData(QWidget* editor) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class TKJVGridDelegate;
    void RefreshRowVisibility();
    void ApplyStretch();
    // Width of the widest text in the fixed rows of a column (spans, rotated texts, boxes and buttons
    // left out); WidenForHeaders grows every shown column whose header text does not fit.
    int HeaderTextWidth(int col) const;
    void WidenForHeaders();
    void Unmerge(int row, int col);
    // Handles a press on a check box, button or node button; true when the press is used up.
    bool HandleCellPress(int row, int col, const QPoint& pos, bool release);
    void OnScrolled();
    // Frozen geometry: heights of the fixed rows / widths of the fixed columns together, and the
    // viewport position of any row or column (fixed ones at their frozen place).
    int FixedHeight() const;
    int FixedWidth() const;
    int RowY(int row) const;
    int ColX(int col) const;
    // Viewport rectangle of a cell or of the span it starts.
    QRect FrozenCellRect(int row, int col) const;
    void PaintFrozenCell(QPainter& painter, int row, int col);

    TKJVGridModel* FModel;
    TKJVGridDelegate* FDelegate;
    kj::TKJGridLook FLook;
    EditorProvider FEditorProvider;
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
    explicit TKJVGridUpdate(TKJVGrid& grid) : FGrid(grid) { FGrid.BeginUpdate(); }
    ~TKJVGridUpdate() { FGrid.EndUpdate(); }
    TKJVGridUpdate(const TKJVGridUpdate&) = delete;
    TKJVGridUpdate& operator=(const TKJVGridUpdate&) = delete;

private:
    TKJVGrid& FGrid;
};

// Suspends a widget's painting for its lifetime, also on an exception. What it restores is the
// widget's own switch, not what the widget inherits: a window filled while its parent's painting is
// suspended must not stay switched off once the parent resumes.
class KJVPaintLock {
public:
    explicit KJVPaintLock(QWidget* widget);
    ~KJVPaintLock();
    KJVPaintLock(const KJVPaintLock&) = delete;
    KJVPaintLock& operator=(const KJVPaintLock&) = delete;

private:
    QWidget* FWidget;
    bool FWasOffItself;
};

// Joins rows of cells into tab-separated text (tab between cells, line feed between rows).
QString JoinTabText(const std::vector<QStringList>& rows);
// Puts plain text on the system clipboard.
void CopyTextToClipboard(const QString& text);

} // namespace kjv
