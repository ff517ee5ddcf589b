/*
 * Drives a spreadsheet-like QTableView over a KJVGridModel, with a KJVGridDelegate that paints and
 * edits cells. Cell attributes live in model cells, and the setters change them through EditCell,
 * which reports each change to the model. Merges are kept in each cell's span and base fields and
 * mirrored into the view's spans. Node rows fold the rows below them by hiding those rows. Fixed
 * rows and columns stay frozen: they are repainted over the scrolled body, and hit testing, cell
 * rectangles and scrolling use their frozen places. BeginUpdate/EndUpdate quiet the model during
 * batches, and signals report clicks, check toggles, edits, row changes and scrolling, which
 * SyncRowsWith uses to couple two grids.
 */
#include "windows/KJVGrid.h"

#include <algorithm>
#include <cmath>

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "windows/KJVGridDelegate.h"
#include "windows/KJVGridModel.h"

namespace kjv {

// --- Colours of the look -------------------------------------------------------------------------------

QColor ToQColor(kj::TKJColor AColor) {
    // The packed kj colour is split into its three channels, and the QColor gets the default
    // opaque alpha.
    return QColor(kj::ColorRed(AColor), kj::ColorGreen(AColor), kj::ColorBlue(AColor));
}

kj::TKJColor FromQColor(const QColor& AColor) {
    // Only red, green and blue are packed, so any alpha in the QColor is dropped.
    return kj::ColorRGB(AColor.red(), AColor.green(), AColor.blue());
}

// --- KJVGridBar ---------------------------------------------------------------------------------------

QString KJVGridBar::Label() const {
    // Expands %d to Pos and %% to one percent sign, and copies any other character as is. For
    // example, Format "Done %d%%" with Pos 40 gives "Done 40%".
    QString out;
    for (qsizetype i = 0; i < Format.size(); ++i) {
        const QChar ch = Format[i];
        // The bounds check makes a lone % at the end of Format come out as plain text instead of
        // reading past the string.
        if (ch == QLatin1Char('%') && i + 1 < Format.size()) {
            const QChar next = Format[i + 1];
            if (next == QLatin1Char('d')) {
                out += QString::number(Pos);
                ++i;
                continue;
            }
            if (next == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        out += ch;
    }
    return out;
}

double KJVGridBar::FillFraction() const {
    // An empty or inverted range reads as an empty bar instead of dividing by zero or by a
    // negative width.
    if (Max <= Min) {
        return 0.0;
    }
    // For example, Min 0, Max 200 and Pos 50 give 0.25. A Pos outside the range is clamped to 0 or
    // 1.
    const double f = (static_cast<double>(Pos) - Min) / (static_cast<double>(Max) - Min);
    return std::clamp(f, 0.0, 1.0);
}

// --- KJVGrid --------------------------------------------------------------------------------------------

KJVGrid::KJVGrid(QWidget* parent)
    : QTableView(parent), fModel(new KJVGridModel(this)), fDelegate(new KJVGridDelegate(this)) {
    setModel(fModel);
    setItemDelegate(fDelegate);
    // The built-in headers are hidden because the model's fixed rows and columns play their part.
    // Zero minimum section sizes let SetColWidth and SetRowHeight shrink sections all the way to
    // 0.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultSectionSize(fDefaultColWidth);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setWordWrap(false);
    // Pixel scrolling lets the body slide under the fixed rows and columns smoothly.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    // This grid line colour matches the pen PaintFrozenCell uses on the edges of frozen cells, so
    // repainted edges look the same as stock ones.
    setStyleSheet(QStringLiteral("QTableView { gridline-color: #D0D0D0; }"));
    // Every vertical scroll rechecks the top row, and OnScrolled emits TopRowChanged only when it
    // really moves.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { OnScrolled(); });
    // Sets the font and the default row height before any rows exist.
    ApplyLook(fLook);
}

KJVGrid::~KJVGrid() = default;

// --- Structure ----------------------------------------------------------------------------------------

void KJVGrid::Reset(int rows, int cols, int fixedRows, int fixedCols) {
    // An open editor is committed and closed while its cell still exists in the old shape.
    if (state() == QAbstractItemView::EditingState) {
        CloseEditor();
    }
    // View spans are cleared together with the model, so no old merge survives into the new cells.
    clearSpans();
    fModel->Reset(rows, cols, fixedRows, fixedCols);
    // fColWidths keeps the width asked for each column. ApplyStretch sums these values rather than
    // the actual widths, which the stretch column may have widened.
    fColWidths.assign(static_cast<size_t>(fModel->Cols()), fDefaultColWidth);
    for (int c = 0; c < fModel->Cols(); ++c) {
        setColumnHidden(c, false);
        setColumnWidth(c, fDefaultColWidth);
    }
    for (int r = 0; r < fModel->Rows(); ++r) {
        setRowHidden(r, false);
        setRowHeight(r, fLook.FRowSize);
    }
    // -1 makes the next scroll emit TopRowChanged even when the top row number happens to be the
    // same as before.
    fLastTopRow = -1;
    ApplyStretch();
}

void KJVGrid::SetRowCount(int rows) {
    const int old = fModel->Rows();
    fModel->SetRowCount(rows);
    // Only rows added beyond the old count get the look's height, and existing rows keep theirs.
    for (int r = old; r < fModel->Rows(); ++r) {
        setRowHeight(r, fLook.FRowSize);
    }
    // Hidden rows are recomputed because node blocks may now reach into or past the changed rows.
    RefreshRowVisibility();
}

int KJVGrid::RowCount() const {
    return fModel->Rows();
}
int KJVGrid::ColCount() const {
    return fModel->Cols();
}
int KJVGrid::FixedRows() const {
    return fModel->FixedRows();
}
int KJVGrid::FixedCols() const {
    return fModel->FixedCols();
}
bool KJVGrid::IsValidCell(int row, int col) const {
    return fModel->Valid(row, col);
}

void KJVGrid::SetColWidth(int col, int width) {
    if (col < 0 || col >= fModel->Cols()) {
        return;
    }
    // Negative widths become 0. The width is stored before ApplyStretch runs, so the stretch
    // column grows from its own requested value.
    width = std::max(0, width);
    fColWidths[static_cast<size_t>(col)] = width;
    setColumnWidth(col, width);
    ApplyStretch();
}

int KJVGrid::ColWidth(int col) const {
    if (col < 0 || col >= fModel->Cols()) {
        return 0;
    }
    return fColWidths[static_cast<size_t>(col)];
}

void KJVGrid::SetDefaultColWidth(int width) {
    // Affects the header default and the columns built by later Reset calls. Existing columns keep
    // their widths.
    fDefaultColWidth = std::max(0, width);
    horizontalHeader()->setDefaultSectionSize(fDefaultColWidth);
}

void KJVGrid::SetRowHeight(int row, int height) {
    if (row < 0 || row >= fModel->Rows()) {
        return;
    }
    setRowHeight(row, std::max(0, height));
}

int KJVGrid::RowHeight(int row) const {
    if (row < 0 || row >= fModel->Rows()) {
        return 0;
    }
    // Returns the real section height, which ApplyLook may have reset.
    return verticalHeader()->sectionSize(row);
}

int KJVGrid::TextWidth(const QString& text, bool bold) const {
    // Measures with the grid font, bolded on request, not with any cell's own font size.
    QFont f = font();
    f.setBold(bold);
    return QFontMetrics(f).horizontalAdvance(text);
}

int KJVGrid::ColTextWidth(int col) const {
    // Gives the widest text in the column, measured with each cell's own font. Cells spanning
    // several columns, cells covered by a merge and rotated cells are skipped, because their width
    // does not belong to this column alone.
    int width = 0;
    for (int r = 0; r < fModel->Rows(); ++r) {
        const KJVGridCell* cell = fModel->Cell(r, col);
        if (cell == nullptr || cell->SpanCols > 1 || cell->BaseRow >= 0 || cell->Rotated) {
            continue;
        }
        width = std::max(width, QFontMetrics(fDelegate->CellFont(*cell)).horizontalAdvance(cell->Text));
    }
    return width;
}

int KJVGrid::RotatedTextWidth(int row, int col, int height) const {
    // Returns the width a rotated cell needs. The text is wrapped to the cell height less an inset
    // at both ends, and each wrapped line takes one rotated line height across. For example, 3
    // lines of 14 pixels with an inset of 4 give 3*14 + 2*4 = 50.
    const KJVGridCell* cell = fModel->Cell(row, col);
    if (cell == nullptr) {
        return 0;
    }
    const QFontMetrics metrics(fDelegate->CellFont(*cell));
    const int lines = static_cast<int>(
        KJVGridDelegate::WrapLines(cell->Text, metrics, height - 2 * KJVGridDelegate::RotatedInset).size());
    return lines * KJVGridDelegate::RotatedLineHeight(metrics) + 2 * KJVGridDelegate::RotatedInset;
}

void KJVGrid::SetStretchCol(int col) {
    // A negative or out-of-range column turns stretching off, and ApplyStretch then leaves all
    // widths alone.
    fStretchCol = col;
    ApplyStretch();
}

void KJVGrid::ApplyStretch() {
    if (fStretchCol < 0 || fStretchCol >= fModel->Cols()) {
        return;
    }
    // The stretch column fills what the viewport leaves after the other columns' requested widths,
    // but never drops below its own requested width. For example, a viewport of 600 with others at
    // 350 and own at 100 gives 250; with others at 550 the column stays at 100.
    int others = 0;
    for (int c = 0; c < fModel->Cols(); ++c) {
        if (c != fStretchCol) {
            others += fColWidths[static_cast<size_t>(c)];
        }
    }
    const int own = fColWidths[static_cast<size_t>(fStretchCol)];
    setColumnWidth(fStretchCol, std::max(own, viewport()->width() - others));
}

void KJVGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // Runs after the base resize so the new viewport width is used.
    ApplyStretch();
}

void KJVGrid::Unmerge(int row, int col) {
    // Acts only on a merge base, meaning a cell whose own span is larger than 1x1. Every cell in
    // its block loses its link back to the base, and the view span is set back to one cell.
    KJVGridCell* base = fModel->CellForEdit(row, col);
    if (base == nullptr || (base->SpanRows == 1 && base->SpanCols == 1)) {
        return;
    }
    for (int r = row; r < row + base->SpanRows; ++r) {
        for (int c = col; c < col + base->SpanCols; ++c) {
            if (KJVGridCell* cell = fModel->CellForEdit(r, c); cell != nullptr && cell != base) {
                cell->BaseRow = -1;
                cell->BaseCol = -1;
            }
        }
    }
    base->SpanRows = 1;
    base->SpanCols = 1;
    setSpan(row, col, 1, 1);
}

void KJVGrid::Merge(int row, int col, int rowSpan, int colSpan) {
    if (!fModel->Valid(row, col)) {
        return;
    }
    // The span is clamped to the grid edge. For example, 5 rows asked from row 8 of a 10-row grid
    // gives a rowSpan of 2.
    rowSpan = std::clamp(rowSpan, 1, fModel->Rows() - row);
    colSpan = std::clamp(colSpan, 1, fModel->Cols() - col);
    // Any span overlapping the new one goes first.
    for (int r = row; r < row + rowSpan; ++r) {
        for (int c = col; c < col + colSpan; ++c) {
            const KJVGridCell* cell = fModel->Cell(r, c);
            // A covered cell is unmerged through its base, which removes the whole old block even
            // where it reaches outside the new area.
            if (cell->BaseRow >= 0) {
                Unmerge(cell->BaseRow, cell->BaseCol);
            } else {
                Unmerge(r, c);
            }
        }
    }
    // A 1x1 request therefore only clears the merges that overlapped it.
    if (rowSpan == 1 && colSpan == 1) {
        return;
    }
    // The base records the size, and every other cell in the block points back at it. indexAt,
    // PaintFrozenCell and TabText use these links to treat the block as its base alone.
    KJVGridCell* base = fModel->CellForEdit(row, col);
    base->SpanRows = rowSpan;
    base->SpanCols = colSpan;
    for (int r = row; r < row + rowSpan; ++r) {
        for (int c = col; c < col + colSpan; ++c) {
            if (r != row || c != col) {
                KJVGridCell* cell = fModel->CellForEdit(r, c);
                cell->BaseRow = row;
                cell->BaseCol = col;
            }
        }
    }
    // Mirrors the model's merge into the view so QTableView draws one cell over the block.
    setSpan(row, col, rowSpan, colSpan);
}

bool KJVGrid::IsMergedBase(int row, int col) const {
    const KJVGridCell* cell = fModel->Cell(row, col);
    // True only for the top-left cell that owns a merge. IsMerged below is also true for the cells
    // it covers.
    return cell != nullptr && (cell->SpanRows > 1 || cell->SpanCols > 1);
}

bool KJVGrid::IsMerged(int row, int col) const {
    const KJVGridCell* cell = fModel->Cell(row, col);
    return cell != nullptr && (cell->SpanRows > 1 || cell->SpanCols > 1 || cell->BaseRow >= 0);
}

// --- Cell content ---------------------------------------------------------------------------------------

namespace {
template <typename F>
void EditCell(KJVGridModel* model, int row, int col, F&& change) {
    if (KJVGridCell* cell = model->CellForEdit(row, col)) {
        change(*cell);
        model->Changed(row, col);
    }
}
} // namespace

void KJVGrid::SetText(int row, int col, const QString& text) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) { c.Text = text; });
}

QString KJVGrid::Text(int row, int col) const {
    const KJVGridCell* cell = fModel->Cell(row, col);
    return cell != nullptr ? cell->Text : QString();
}

void KJVGrid::SetAlign(int row, int col, Qt::Alignment align) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) { c.Align = align; });
}

void KJVGrid::SetBold(int row, int col, bool bold) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) { c.Bold = bold; });
}

void KJVGrid::SetItalic(int row, int col, bool italic) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) { c.Italic = italic; });
}

void KJVGrid::SetFontSize(int row, int col, int points) {
    // Sizes are kept in 0..200 points. For example, 300 is stored as 200.
    EditCell(fModel, row, col, [&](KJVGridCell& c) { c.FontSize = std::clamp(points, 0, 200); });
}

void KJVGrid::SetFontColor(int row, int col, const QColor& color) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) { c.FontColor = color; });
}

void KJVGrid::SetRowFontColor(int row, const QColor& color) {
    // Sets each column of the row in turn, so Changed is reported once per cell.
    for (int c = 0; c < fModel->Cols(); ++c) {
        SetFontColor(row, c, color);
    }
}

void KJVGrid::SetCellColor(int row, int col, const QColor& color) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) { c.Color = color; });
}

void KJVGrid::SetCellBorders(int row, int col, Qt::Edges edges, const QColor& color) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) {
        // The given edges replace any earlier set of edges rather than adding to it.
        c.Borders = edges;
        c.BorderColor = color;
    });
}

void KJVGrid::SetHint(int row, int col, const QString& hint) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) { c.Hint = hint; });
}

QColor KJVGrid::FontColor(int row, int col) const {
    const KJVGridCell* cell = fModel->Cell(row, col);
    return cell != nullptr ? cell->FontColor : QColor();
}

QColor KJVGrid::CellColor(int row, int col) const {
    const KJVGridCell* cell = fModel->Cell(row, col);
    return cell != nullptr ? cell->Color : QColor();
}

bool KJVGrid::IsRotated(int row, int col) const {
    const KJVGridCell* cell = fModel->Cell(row, col);
    return cell != nullptr && cell->Rotated;
}

bool KJVGrid::IsBold(int row, int col) const {
    const KJVGridCell* cell = fModel->Cell(row, col);
    return cell != nullptr && cell->Bold;
}

QString KJVGrid::Hint(int row, int col) const {
    const KJVGridCell* cell = fModel->Cell(row, col);
    return cell != nullptr ? cell->Hint : QString();
}

bool KJVGrid::HasImage(int row, int col) const {
    const KJVGridCell* cell = fModel->Cell(row, col);
    return cell != nullptr && !cell->Image.isNull();
}

Qt::Edges KJVGrid::CellBorders(int row, int col) const {
    const KJVGridCell* cell = fModel->Cell(row, col);
    return cell != nullptr ? cell->Borders : Qt::Edges();
}

void KJVGrid::SetRotated(int row, int col, bool rotated) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) { c.Rotated = rotated; });
}

void KJVGrid::SetImage(int row, int col, const QPixmap& image, Qt::Alignment align) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) {
        c.Image = image;
        c.ImageAlign = align;
    });
}

void KJVGrid::SetCellData(int row, int col, const QVariant& value) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) { c.Data = value; });
}

QVariant KJVGrid::CellData(int row, int col) const {
    const KJVGridCell* cell = fModel->Cell(row, col);
    return cell != nullptr ? cell->Data : QVariant();
}

void KJVGrid::AddCheckBox(int row, int col, bool checked) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) {
        c.HasCheck = true;
        c.Checked = checked;
    });
}

bool KJVGrid::HasCheckBox(int row, int col) const {
    const KJVGridCell* cell = fModel->Cell(row, col);
    return cell != nullptr && cell->HasCheck;
}

bool KJVGrid::IsChecked(int row, int col) const {
    const KJVGridCell* cell = fModel->Cell(row, col);
    return cell != nullptr && cell->HasCheck && cell->Checked;
}

void KJVGrid::SetChecked(int row, int col, bool checked, bool notify) {
    KJVGridCell* cell = fModel->CellForEdit(row, col);
    // Ignores cells without a check box and states that already match, so CheckToggled fires only
    // on a real change. Passing notify false sets the state silently.
    if (cell == nullptr || !cell->HasCheck || cell->Checked == checked) {
        return;
    }
    cell->Checked = checked;
    fModel->Changed(row, col);
    if (notify) {
        emit CheckToggled(row, col, checked);
    }
}

void KJVGrid::AddButton(int row, int col, const QString& caption, const QColor& textColor, bool bold) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) {
        c.HasButton = true;
        c.ButtonCaption = caption;
        c.ButtonColor = textColor;
        c.ButtonBold = bold;
    });
}

bool KJVGrid::HasButton(int row, int col) const {
    const KJVGridCell* cell = fModel->Cell(row, col);
    return cell != nullptr && cell->HasButton;
}

void KJVGrid::RemoveButton(int row, int col) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) {
        // Only the flag and the caption are cleared. The colour and bold setting stay stored.
        c.HasButton = false;
        c.ButtonCaption.clear();
    });
}

void KJVGrid::SetBar(int row, int col, const KJVGridBar& bar) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) { c.Bar = bar; });
}

void KJVGrid::RemoveBar(int row, int col) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) { c.Bar.reset(); });
}

std::optional<KJVGridBar> KJVGrid::Bar(int row, int col) const {
    const KJVGridCell* cell = fModel->Cell(row, col);
    return cell != nullptr ? cell->Bar : std::nullopt;
}

void KJVGrid::ClearCell(int row, int col) {
    EditCell(fModel, row, col, [&](KJVGridCell& c) {
        // Resets every attribute to a default cell but carries the merge fields over, so clearing
        // a cell never breaks a span the view still shows.
        KJVGridCell fresh;
        fresh.SpanRows = c.SpanRows;
        fresh.SpanCols = c.SpanCols;
        fresh.BaseRow = c.BaseRow;
        fresh.BaseCol = c.BaseCol;
        c = fresh;
    });
}

// --- Nodes ------------------------------------------------------------------------------------------------

void KJVGrid::AddNode(int row, int span, int level) {
    // Makes the row a node heading a block of span rows, the node row included. span is clamped to
    // the rows left, so 10 at row 95 of 100 becomes 5. level is clamped to 0..20, and the node
    // starts expanded.
    KJVGridRowInfo* info = fModel->Row(row);
    if (info == nullptr) {
        return;
    }
    info->NodeSpan = std::clamp(span, 1, fModel->Rows() - row);
    info->NodeLevel = std::clamp(level, 0, 20);
    info->Collapsed = false;
    RefreshRowVisibility();
    // Only the node column is reported, since that is where HandleCellPress looks for the node
    // button.
    fModel->Changed(row, fNodeColumn);
}

bool KJVGrid::IsNode(int row) const {
    const KJVGridRowInfo* info = fModel->Row(row);
    return info != nullptr && info->NodeSpan > 0;
}

int KJVGrid::NodeSpan(int row) const {
    const KJVGridRowInfo* info = fModel->Row(row);
    return info != nullptr ? info->NodeSpan : 0;
}

bool KJVGrid::IsCollapsed(int row) const {
    const KJVGridRowInfo* info = fModel->Row(row);
    return info != nullptr && info->NodeSpan > 0 && info->Collapsed;
}

void KJVGrid::SetCollapsed(int row, bool collapsed, bool notify) {
    KJVGridRowInfo* info = fModel->Row(row);
    if (info == nullptr || info->NodeSpan == 0 || info->Collapsed == collapsed) {
        return;
    }
    // Ignores rows that are not nodes and states that already match. NodeToggled carries the
    // expanded state, so it is true after expanding.
    info->Collapsed = collapsed;
    RefreshRowVisibility();
    fModel->Changed(row, fNodeColumn);
    if (notify) {
        emit NodeToggled(row, !collapsed);
    }
}

void KJVGrid::ExpandAll() {
    // Unlike SetCollapsed, this emits no NodeToggled and repaints the whole viewport instead of
    // reporting single cells.
    for (int r = 0; r < fModel->Rows(); ++r) {
        if (KJVGridRowInfo* info = fModel->Row(r); info->NodeSpan > 0) {
            info->Collapsed = false;
        }
    }
    RefreshRowVisibility();
    viewport()->update();
}

void KJVGrid::CollapseAll() {
    for (int r = 0; r < fModel->Rows(); ++r) {
        if (KJVGridRowInfo* info = fModel->Row(r); info->NodeSpan > 0) {
            info->Collapsed = true;
        }
    }
    RefreshRowVisibility();
    viewport()->update();
}

int KJVGrid::NodeOf(int row) const {
    // Rows outside the grid belong to no node.
    if (row < 0 || row >= fModel->Rows()) {
        return -1;
    }
    // Walks upward to the nearest node whose block reaches down to row. For example, a node at 2
    // with span 5 covers rows 2..6, so NodeOf(6) is 2, and with no other node NodeOf(7) is -1.
    for (int r = row; r >= 0; --r) {
        const KJVGridRowInfo* info = fModel->Row(r);
        if (info->NodeSpan > 0 && r + info->NodeSpan > row) {
            return r;
        }
    }
    return -1;
}

bool KJVGrid::IsRowVisible(int row) const {
    return row >= 0 && row < fModel->Rows() && !isRowHidden(row);
}

void KJVGrid::SetNodeColumn(int col) {
    fNodeColumn = std::max(0, col);
}
int KJVGrid::NodeColumn() const {
    return fNodeColumn;
}

void KJVGrid::RefreshRowVisibility() {
    // One pass from top to bottom. hiddenUntil is the first row past the farthest collapsed block
    // seen so far. The check for a row runs before its own span is added, so a collapsed node row
    // stays visible. For example, a collapsed node at 3 with span 4 hides rows 4, 5 and 6.
    // std::max keeps a shorter collapsed block nested inside from cutting the outer one short.
    int hiddenUntil = -1;
    for (int r = 0; r < fModel->Rows(); ++r) {
        const bool hidden = r < hiddenUntil;
        // setRowHidden is called only when the state differs.
        if (isRowHidden(r) != hidden) {
            setRowHidden(r, hidden);
        }
        const KJVGridRowInfo* info = fModel->Row(r);
        if (info->NodeSpan > 0 && info->Collapsed) {
            hiddenUntil = std::max(hiddenUntil, r + info->NodeSpan);
        }
    }
}

// --- Look, selection, scrolling -----------------------------------------------------------------------

void KJVGrid::ApplyLook(const kj::TKJGridLook& look) {
    fLook = look;
    // Font size is kept to 4..72 points and row height to 4..400 pixels. Every row is then reset
    // to the look's height, which replaces heights set through SetRowHeight.
    fLook.FFontSize = std::clamp(fLook.FFontSize, 4, 72);
    fLook.FRowSize = std::clamp(fLook.FRowSize, 4, 400);
    // The family is built from the name's data and size, so it needs no terminating zero.
    QFont f(
        QString::fromUtf8(kj::TKJGridLook::FontName.data(), static_cast<qsizetype>(kj::TKJGridLook::FontName.size())));
    f.setPointSize(fLook.FFontSize);
    setFont(f);
    verticalHeader()->setDefaultSectionSize(fLook.FRowSize);
    for (int r = 0; r < fModel->Rows(); ++r) {
        setRowHeight(r, fLook.FRowSize);
    }
    viewport()->update();
}

const kj::TKJGridLook& KJVGrid::Look() const {
    return fLook;
}

void KJVGrid::SetShowActiveRow(bool show) {
    fShowActiveRow = show;
    viewport()->update();
}

int KJVGrid::CurrentRow() const {
    const QModelIndex idx = currentIndex();
    return idx.isValid() ? idx.row() : -1;
}

int KJVGrid::CurrentCol() const {
    const QModelIndex idx = currentIndex();
    return idx.isValid() ? idx.column() : -1;
}

void KJVGrid::SelectCell(int row, int col) {
    // Fixed cells and missing cells never become current.
    if (!fModel->Valid(row, col) || fModel->IsFixed(row, col)) {
        return;
    }
    setCurrentIndex(fModel->index(row, col));
}

void KJVGrid::SelectRow(int row) {
    // Keeps the current column but moves it to the first body column when it lies in the fixed
    // columns, or when no cell is current and the column is -1.
    int col = CurrentCol();
    if (col < fModel->FixedCols()) {
        col = fModel->FixedCols();
    }
    SelectCell(row, col);
}

int KJVGrid::TopRow() const {
    // The row just under the frozen band is the first body row the user can see. The result never
    // goes below FixedRows, even when rowAt finds no row and gives -1.
    const int top = rowAt(FixedHeight());
    return std::max(top, fModel->FixedRows());
}

void KJVGrid::SetTopRow(int row) {
    if (fModel->Rows() == 0) {
        return;
    }
    // Any row up to FixedRows scrolls to the very top.
    if (row <= fModel->FixedRows()) {
        verticalScrollBar()->setValue(0);
        return;
    }
    row = std::min(row, fModel->Rows() - 1);
    // Rows hidden inside collapsed nodes have no position, so the target moves down to the next
    // row that does.
    while (row < fModel->Rows() - 1 && isRowHidden(row)) {
        ++row;
    }
    // rowViewportPosition is relative to the current scroll, so adding verticalOffset gives the
    // content y. Subtracting the fixed height puts the row just below the frozen rows.
    const int contentY = rowViewportPosition(row) + verticalOffset();
    verticalScrollBar()->setValue(std::max(0, contentY - FixedHeight()));
}

// --- Frozen fixed rows and columns -----------------------------------------------------------------
//
// The view scrolls by pixels as usual; the fixed rows and columns are painted again at their frozen
// place over whatever slid under them, and hit testing and cell rectangles use the frozen places.

int KJVGrid::FixedHeight() const {
    int height = 0;
    // Only visible fixed rows count, so a hidden fixed row takes no space in the frozen band.
    for (int r = 0; r < fModel->FixedRows(); ++r) {
        if (!isRowHidden(r)) {
            height += rowHeight(r);
        }
    }
    return height;
}

int KJVGrid::FixedWidth() const {
    int width = 0;
    for (int c = 0; c < fModel->FixedCols(); ++c) {
        if (!isColumnHidden(c)) {
            width += columnWidth(c);
        }
    }
    return width;
}

int KJVGrid::RowY(int row) const {
    // Body rows use their scrolled position. Fixed rows sum the visible rows above them, so they
    // stay put however far the view scrolls. For example, fixed rows 20 and 25 high put row 1 at y
    // 20.
    if (row >= fModel->FixedRows()) {
        return rowViewportPosition(row);
    }
    int y = 0;
    for (int r = 0; r < row; ++r) {
        if (!isRowHidden(r)) {
            y += rowHeight(r);
        }
    }
    return y;
}

int KJVGrid::ColX(int col) const {
    if (col >= fModel->FixedCols()) {
        return columnViewportPosition(col);
    }
    int x = 0;
    for (int c = 0; c < col; ++c) {
        if (!isColumnHidden(c)) {
            x += columnWidth(c);
        }
    }
    return x;
}

QRect KJVGrid::FrozenCellRect(int row, int col) const {
    // Covers the whole merge block of the cell, from its own corner to the far edge of the last
    // spanned row and column, limited to the grid. A hidden last row or column adds nothing, and a
    // negative extent becomes 0.
    const KJVGridCell* cell = fModel->Cell(row, col);
    if (cell == nullptr) {
        return {};
    }
    const int lastRow = std::min(fModel->Rows() - 1, row + cell->SpanRows - 1);
    const int lastCol = std::min(fModel->Cols() - 1, col + cell->SpanCols - 1);
    const int x0 = ColX(col);
    const int y0 = RowY(row);
    const int x1 = ColX(lastCol) + (isColumnHidden(lastCol) ? 0 : columnWidth(lastCol));
    const int y1 = RowY(lastRow) + (isRowHidden(lastRow) ? 0 : rowHeight(lastRow));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

QModelIndex KJVGrid::indexAt(const QPoint& point) const {
    // Without fixed rows and columns the stock hit test is enough.
    if (fModel->FixedRows() == 0 && fModel->FixedCols() == 0) {
        return QTableView::indexAt(point);
    }
    const int fixedH = FixedHeight();
    const int fixedW = FixedWidth();
    int row = -1;
    int col = -1;
    // A point in the frozen band is matched against the fixed rows at their frozen places. The
    // stock rowAt would give whatever body row has scrolled under them. For example, with fixed
    // rows 20 and 25 high, y 30 falls in row 1. The loop stops at the first match.
    if (point.y() >= 0 && point.y() < fixedH) {
        int y = 0;
        for (int r = 0; r < fModel->FixedRows() && row < 0; ++r) {
            if (!isRowHidden(r)) {
                y += rowHeight(r);
                if (point.y() < y) {
                    row = r;
                }
            }
        }
    } else {
        row = rowAt(point.y());
    }
    if (point.x() >= 0 && point.x() < fixedW) {
        int x = 0;
        for (int c = 0; c < fModel->FixedCols() && col < 0; ++c) {
            if (!isColumnHidden(c)) {
                x += columnWidth(c);
                if (point.x() < x) {
                    col = c;
                }
            }
        }
    } else {
        col = columnAt(point.x());
    }
    const KJVGridCell* cell = fModel->Cell(row, col);
    if (cell == nullptr) {
        return {};
    }
    // A hit on a covered cell returns its merge base, so a click anywhere in a merge acts on the
    // base.
    if (cell->BaseRow >= 0) {
        return fModel->index(cell->BaseRow, cell->BaseCol);
    }
    return fModel->index(row, col);
}

QRect KJVGrid::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || (fModel->FixedRows() == 0 && fModel->FixedCols() == 0)) {
        return QTableView::visualRect(index);
    }
    // Cells in hidden rows or columns get an empty rectangle, so nothing is placed or drawn for
    // them.
    if (isRowHidden(index.row()) || isColumnHidden(index.column())) {
        return {};
    }
    return FrozenCellRect(index.row(), index.column());
}

void KJVGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || (fModel->FixedRows() == 0 && fModel->FixedCols() == 0)) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // Only body rows and columns scroll, because fixed ones are always on screen.
    const int row = index.row();
    const int col = index.column();
    if (row >= fModel->FixedRows() && !isRowHidden(row)) {
        const int fixedH = FixedHeight();
        const int viewH = viewport()->height();
        const int offset = verticalOffset();
        const int y = rowViewportPosition(row) + offset;
        const int h = rowHeight(row);
        int target = offset;
        // PositionAtTop, or a row hidden under the frozen rows, aligns the row just below them.
        // PositionAtBottom, or a row past the bottom, aligns its bottom edge with the viewport.
        // PositionAtCenter centres the row in the space below the frozen band. For example, fixed
        // 40, viewport 400 and height 20 give y - 40 - 170. Otherwise the offset stays.
        if (hint == QAbstractItemView::PositionAtTop || y - offset < fixedH) {
            target = y - fixedH;
        } else if (hint == QAbstractItemView::PositionAtBottom || y + h - offset > viewH) {
            target = y + h - viewH;
        } else if (hint == QAbstractItemView::PositionAtCenter) {
            target = y - fixedH - (viewH - fixedH - h) / 2;
        }
        verticalScrollBar()->setValue(std::max(0, target));
    }
    if (col >= fModel->FixedCols() && !isColumnHidden(col)) {
        const int fixedW = FixedWidth();
        const int viewW = viewport()->width();
        const int offset = horizontalOffset();
        const int x = columnViewportPosition(col) + offset;
        const int w = columnWidth(col);
        int target = offset;
        // Hints are not used horizontally. When a column wider than the free space reaches past
        // the right edge, std::min picks the smaller offset, so its left edge lands just right of
        // the fixed columns instead of under them.
        if (x - offset < fixedW) {
            target = x - fixedW;
        } else if (x + w - offset > viewW) {
            target = std::min(x - fixedW, x + w - viewW);
        }
        horizontalScrollBar()->setValue(std::max(0, target));
    }
}

void KJVGrid::PaintFrozenCell(QPainter& painter, int row, int col) {
    const KJVGridCell* cell = fModel->Cell(row, col);
    // Covered cells are skipped because their base paints the whole block.
    if (cell == nullptr || cell->BaseRow >= 0 || isRowHidden(row) || isColumnHidden(col)) {
        return;
    }
    const QRect rect = FrozenCellRect(row, col);
    if (rect.isEmpty()) {
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The delegate gets a rectangle one pixel smaller at the right and bottom. Grid lines are
    // drawn on those edges by hand, because the stock grid lines under frozen cells are painted
    // over.
    option.rect = rect.adjusted(0, 0, -1, -1);
    fDelegate->paint(&painter, option, fModel->index(row, col));
    painter.setPen(QColor(0xD0, 0xD0, 0xD0));
    painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
}

void KJVGrid::paintEvent(QPaintEvent* event) {
    // The stock paint runs first, and frozen cells are repainted only when something has actually
    // scrolled under them.
    QTableView::paintEvent(event);
    const bool underRows = fModel->FixedRows() > 0 && verticalOffset() > 0;
    const bool underCols = fModel->FixedCols() > 0 && horizontalOffset() > 0;
    if (!underRows && !underCols) {
        return;
    }
    QPainter painter(viewport());
    // The range runs from the first body row at the top of the viewport, or FixedRows when rowAt
    // finds none, to the row at the bottom edge, or the last row when the grid ends above it.
    const int first = std::max(fModel->FixedRows(), rowAt(0) < 0 ? fModel->FixedRows() : rowAt(0));
    const int lastVisible = rowAt(viewport()->height() - 1);
    const int last = lastVisible < 0 ? fModel->Rows() - 1 : lastVisible;
    if (underCols) {
        painter.save();
        // Fixed columns are repainted for the visible body rows only, clipped to below the fixed
        // rows.
        painter.setClipRect(QRect(0, FixedHeight(), FixedWidth(), viewport()->height()));
        for (int r = first; r <= last; ++r) {
            for (int c = 0; c < fModel->FixedCols(); ++c) {
                PaintFrozenCell(painter, r, c);
            }
        }
        painter.restore();
    }
    // The fixed rows over everything, the corner included.
    painter.save();
    painter.setClipRect(QRect(0, 0, viewport()->width(), FixedHeight()));
    for (int r = 0; r < fModel->FixedRows(); ++r) {
        for (int c = fModel->FixedCols(); c < fModel->Cols(); ++c) {
            PaintFrozenCell(painter, r, c);
        }
    }
    // The corner is painted last so it ends up over both the fixed rows and the fixed columns.
    painter.setClipRect(QRect(0, 0, FixedWidth(), FixedHeight()));
    for (int r = 0; r < fModel->FixedRows(); ++r) {
        for (int c = 0; c < fModel->FixedCols(); ++c) {
            PaintFrozenCell(painter, r, c);
        }
    }
    painter.restore();
}

void KJVGrid::OnScrolled() {
    // Emits only when the top row really changes, which SyncRowsWith relies on to avoid scrolling
    // the other grid on every pixel.
    const int top = TopRow();
    if (top != fLastTopRow) {
        fLastTopRow = top;
        emit TopRowChanged(top);
    }
}

void KJVGrid::SyncRowsWith(KJVGrid* other, int offset) {
    // Links the two grids both ways. Selecting a row in one selects row plus offset in the other,
    // and scrolling one sets the other's top row to top plus offset, with the offset negated going
    // back. A grid linked with itself or with null is ignored.
    if (other == nullptr || other == this) {
        return;
    }
    auto link = [](KJVGrid* from, KJVGrid* to, int delta) {
        connect(from, &KJVGrid::CurrentRowChanged, to, [from, to, delta](int row, int) {
            // The sender's fSyncing blocks the echo when the other grid's own signal comes back
            // during SelectRow. Rows follow only while the counts differ by exactly the offset;
            // for example, offset 1 needs the other grid to have one more row.
            if (from->fSyncing || to->fSyncing || row < 0 || to->RowCount() != from->RowCount() + delta) {
                return;
            }
            from->fSyncing = true;
            to->SelectRow(row + delta);
            from->fSyncing = false;
        });
        connect(from, &KJVGrid::TopRowChanged, to, [from, to, delta](int row) {
            if (from->fSyncing || to->fSyncing) {
                return;
            }
            // Scrolling follows only when each grid has more rows than the shift on its side
            // needs.
            if (from->RowCount() <= std::max(0, -delta) || to->RowCount() <= std::max(0, delta)) {
                return;
            }
            from->fSyncing = true;
            to->SetTopRow(row + delta);
            from->fSyncing = false;
        });
    };
    link(this, other, offset);
    link(other, this, -offset);
}

void KJVGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // -1 stands for no current cell. CurrentRowChanged therefore also fires when the current cell
    // appears or goes away.
    const int row = current.isValid() ? current.row() : -1;
    const int prev = previous.isValid() ? previous.row() : -1;
    // Repaints the whole viewport, not just the two cells.
    viewport()->update();
    if (current.isValid()) {
        emit CellSelected(current.row(), current.column());
    }
    if (row != prev) {
        emit CurrentRowChanged(row, prev);
    }
}

QModelIndex KJVGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    // Keeps keyboard moves out of the fixed area. A target inside it is pushed to the first body
    // row or column, and when that cell does not exist the cursor stays put. For example, with one
    // fixed row, Up from row 1 is lifted back to row 1.
    const QModelIndex next = QTableView::moveCursor(cursorAction, modifiers);
    if (!next.isValid()) {
        return next;
    }
    const int row = std::max(next.row(), fModel->FixedRows());
    const int col = std::max(next.column(), fModel->FixedCols());
    if (!fModel->Valid(row, col)) {
        return currentIndex();
    }
    return fModel->index(row, col);
}

// --- Mouse and keys -------------------------------------------------------------------------------------

bool KJVGrid::HandleCellPress(int row, int col, const QPoint& pos, bool release) {
    // Returns true when the click was used, so the caller skips the stock selection. A node button
    // toggles on press, with a 2-pixel margin around it. A cell button is recorded on press and
    // emits ButtonClicked only when released on the same cell. A check box toggles on press.
    const KJVGridCell* cell = fModel->Cell(row, col);
    if (cell == nullptr) {
        return false;
    }
    const QRect rect = visualRect(fModel->index(row, col));
    if (const KJVGridRowInfo* info = fModel->Row(row); info->NodeSpan > 0 && col == fNodeColumn) {
        if (KJVGridDelegate::NodeButtonRect(rect, info->NodeLevel).adjusted(-2, -2, 2, 2).contains(pos)) {
            if (!release) {
                SetCollapsed(row, !info->Collapsed, true);
            }
            return true;
        }
    }
    if (cell->HasButton) {
        if (!release) {
            fPressRow = row;
            fPressCol = col;
        } else if (fPressRow == row && fPressCol == col) {
            fPressRow = fPressCol = -1;
            emit ButtonClicked(row, col);
        }
        return true;
    }
    if (cell->HasCheck) {
        if (!release) {
            SetChecked(row, col, !cell->Checked, true);
        }
        // The row of a non-fixed check box is selected as for any click.
        return fModel->IsFixed(row, col);
    }
    return false;
}

void KJVGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && idx.isValid()) {
        // An open editor is committed and closed before the click is handled.
        if (state() == QAbstractItemView::EditingState) {
            CloseEditor();
        }
        const int row = idx.row();
        const int col = idx.column();
        // CellClicked fires for every left click on a cell, before any special handling.
        emit CellClicked(row, col);
        // Clicks on fixed cells never reach QTableView, so they neither select nor start editing.
        if (HandleCellPress(row, col, event->position().toPoint(), false) || fModel->IsFixed(row, col)) {
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void KJVGrid::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && idx.isValid()) {
        if (HandleCellPress(idx.row(), idx.column(), event->position().toPoint(), true) ||
            fModel->IsFixed(idx.row(), idx.column())) {
            event->accept();
            return;
        }
    }
    // A release handled by the stock code forgets the pressed button, so a press followed by a
    // release elsewhere never counts as a click.
    fPressRow = fPressCol = -1;
    QTableView::mouseReleaseEvent(event);
}

void KJVGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && idx.isValid()) {
        const KJVGridCell* cell = fModel->Cell(idx.row(), idx.column());
        // Treats the second press of a double click on these cells as one more press instead of
        // letting the stock handler open an editor. A button only records the press here, and
        // ButtonClicked comes from the release that follows.
        const bool special = cell->HasCheck || cell->HasButton || fModel->IsFixed(idx.row(), idx.column()) ||
                             (fModel->Row(idx.row())->NodeSpan > 0 && idx.column() == fNodeColumn);
        if (special) {
            // A double click counts as a second click on check boxes, buttons and node buttons.
            HandleCellPress(idx.row(), idx.column(), event->position().toPoint(), false);
            event->accept();
            return;
        }
    }
    QTableView::mouseDoubleClickEvent(event);
}

void KJVGrid::keyPressEvent(QKeyEvent* event) {
    const int row = CurrentRow();
    const int col = CurrentCol();
    // Paste only hands the clipboard text out through PasteRequested and changes no cell.
    if (event->matches(QKeySequence::Paste)) {
        emit PasteRequested(QGuiApplication::clipboard()->text());
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        // Copy takes the current cell's text alone.
        CopyTextToClipboard(Text(row, col));
        event->accept();
        return;
    }
    // Space, Plus and Minus are taken over only when no editor is open, so they still type into
    // one.
    if (state() != QAbstractItemView::EditingState && fModel->Valid(row, col)) {
        if (event->key() == Qt::Key_Space && HasCheckBox(row, col)) {
            SetChecked(row, col, !IsChecked(row, col), true);
            event->accept();
            return;
        }
        const int node = NodeOf(row);
        // Only a node row that is itself current reacts: Minus collapses it and Plus expands it.
        if (node == row && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus)) {
            SetCollapsed(row, event->key() == Qt::Key_Minus, true);
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// --- Editing ------------------------------------------------------------------------------------------

void KJVGrid::SetEditorProvider(EditorProvider provider) {
    fEditorProvider = std::move(provider);
}

bool KJVGrid::IsEditing() const {
    return state() == QAbstractItemView::EditingState;
}

void KJVGrid::CloseEditor() {
    if (state() != QAbstractItemView::EditingState) {
        return;
    }
    // Finds the editor by the cell the delegate recorded as being edited, falling back to the
    // current cell.
    QWidget* editor = indexWidget(fModel->index(fDelegate->EditRow(), fDelegate->EditCol()));
    if (editor == nullptr) {
        editor = indexWidget(currentIndex());
    }
    if (editor != nullptr) {
        // Committing before closing stores the edited value and fires the edit signals.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void KJVGrid::commitData(QWidget* editor) {
    // BeginCommit comes before the base commit, which passes the editor's data through the
    // delegate into the model. The outcome read afterwards picks the signals: a rejected edit
    // emits EditRejected alone; otherwise ValueEdited follows when the delegate produced a number,
    // then EditDone.
    fDelegate->BeginCommit();
    QTableView::commitData(editor);
    const int row = fDelegate->EditRow();
    const int col = fDelegate->EditCol();
    if (!fModel->Valid(row, col)) {
        return;
    }
    if (fDelegate->CommitRejected()) {
        emit EditRejected(row, col);
        return;
    }
    if (const std::optional<double> value = fDelegate->CommittedValue()) {
        emit ValueEdited(row, col, *value);
    }
    emit EditDone(row, col);
}

// --- Update bracket -----------------------------------------------------------------------------------

void KJVGrid::BeginUpdate() {
    // The calls can nest. Only the outermost BeginUpdate turns off painting and model notices.
    if (fUpdateDepth++ == 0) {
        setUpdatesEnabled(false);
        fModel->SetQuiet(true);
    }
}

void KJVGrid::EndUpdate() {
    // A stray EndUpdate without a matching Begin is ignored.
    if (fUpdateDepth == 0) {
        return;
    }
    if (--fUpdateDepth == 0) {
        // Only the matching outermost EndUpdate restores painting and notices, with a single
        // ChangedAll and stretch, so a batch of setters costs one refresh.
        fModel->SetQuiet(false);
        fModel->ChangedAll();
        ApplyStretch();
        setUpdatesEnabled(true);
        viewport()->update();
    }
}

// --- Text -----------------------------------------------------------------------------------------------

QString KJVGrid::TabText() const {
    // Cells covered by a merge give empty fields, so columns still line up and merged text appears
    // once, in its base cell.
    std::vector<QStringList> rows;
    rows.reserve(static_cast<size_t>(fModel->Rows()));
    for (int r = 0; r < fModel->Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < fModel->Cols(); ++c) {
            const KJVGridCell* cell = fModel->Cell(r, c);
            cells << (cell->BaseRow >= 0 ? QString() : cell->Text);
        }
        rows.push_back(cells);
    }
    return JoinTabText(rows);
}

// Turns painting off for the lifetime of the lock. WA_ForceUpdatesDisabled records whether updates
// had already been turned off on this widget itself.
KJVPaintLock::KJVPaintLock(QWidget* widget)
    : fWidget(widget), fWasOffItself(widget->testAttribute(Qt::WA_ForceUpdatesDisabled)) {
    fWidget->setUpdatesEnabled(false);
}

KJVPaintLock::~KJVPaintLock() {
    // Painting is turned back on only if it was not already off on the widget itself, so an outer
    // lock or an outer setUpdatesEnabled(false) stays in force.
    fWidget->setUpdatesEnabled(!fWasOffItself);
}

QString JoinTabText(const std::vector<QStringList>& rows) {
    // Rows are joined by newlines and cells by tabs, with no newline at the end. An empty list
    // gives an empty string.
    QString out;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            out += QLatin1Char('\n');
        }
        out += rows[i].join(QLatin1Char('\t'));
    }
    return out;
}

void CopyTextToClipboard(const QString& text) {
    // Does nothing when there is no clipboard.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

} // namespace kjv
