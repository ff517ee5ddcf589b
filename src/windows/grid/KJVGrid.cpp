/*
 * A spreadsheet-like grid built on QTableView that keeps its cells (text, style, check boxes,
 * buttons, bars, images, spans) and per-row node info in its own model, and freezes the fixed rows
 * and columns over a pixel-scrolled body. Nearly every setter goes through EditCell, which edits
 * one model cell and reports it changed. BeginUpdate and EndUpdate bracket batches: the model is
 * quieted, and header widening and column stretching are deferred to the outermost EndUpdate. Hit
 * testing, cell rectangles, scrolling and painting all treat the fixed cells at their frozen
 * places. Edits commit through the delegate, and a rejected value marks the cell until
 * ClearRefusal or the next good commit. Reset must come first, because it sizes the model and the
 * stored column widths that the other methods index.
 */
#include "windows/grid/KJVGrid.h"

#include <algorithm>
#include <cmath>

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include "windows/grid/KJVGridAccessible.h"
#include "windows/grid/KJVGridDelegate.h"
#include "windows/grid/KJVGridModel.h"

namespace kjv {

namespace {
// Room beside a header's text: the cell's text padding on both sides and its grid lines.
constexpr int kHeaderPad = 10;
} // namespace

// --- Colours of the look -------------------------------------------------------------------------------

QColor ToQColor(kj::TKJColor AColor) {
    // Only the red, green and blue parts are passed on, so the QColor made here is fully opaque.
    return QColor(kj::ColorRed(AColor), kj::ColorGreen(AColor), kj::ColorBlue(AColor));
}

// The QColor's alpha is dropped; only its red, green and blue reach the result.
kj::TKJColor FromQColor(const QColor& AColor) {
    return kj::ColorRGB(AColor.red(), AColor.green(), AColor.blue());
}

// --- TKJVGridBar ---------------------------------------------------------------------------------------

QString TKJVGridBar::Label() const {
    // Expands the format: "%d" becomes FPos in decimal and "%%" becomes a single '%'. Any other
    // character is copied as it is, including a '%' that is last or is followed by another letter.
    // Example: "%d%%" with FPos 40 gives "40%".
    QString out;
    for (qsizetype i = 0; i < FFormat.size(); ++i) {
        const QChar ch = FFormat[i];
        if (ch == QLatin1Char('%') && i + 1 < FFormat.size()) {
            const QChar next = FFormat[i + 1];
            if (next == QLatin1Char('d')) {
                out += QString::number(FPos);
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

// FPos as a fraction of the range FMin..FMax; an empty or inverted range gives 0. Example: FMin 0,
// FMax 200 and FPos 50 give 0.25, while FPos 250 is clamped to 1.
double TKJVGridBar::FillFraction() const {
    if (FMax <= FMin) {
        return 0.0;
    }
    const double f = (static_cast<double>(FPos) - FMin) / (static_cast<double>(FMax) - FMin);
    return std::clamp(f, 0.0, 1.0);
}

// --- TKJVGrid --------------------------------------------------------------------------------------------

TKJVGrid::TKJVGrid(QWidget* AParent)
    : QTableView(AParent), FModel(new TKJVGridModel(this)), FDelegate(new TKJVGridDelegate(this)) {
    InstallGridAccessibility();
    setModel(FModel);
    setItemDelegate(FDelegate);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // A minimum section size of 0 lets SetColWidth and SetRowHeight shrink a column or row to
    // nothing; WidenForHeaders then leaves such zero-width columns alone.
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultSectionSize(FDefaultColWidth);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Typing into a selected cell opens its editor, as do a double click, the edit key and a click
    // on the already selected cell.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setWordWrap(false);
    // Pixel scrolling lets the body slide under the fixed rows and columns smoothly.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: #D0D0D0; }"));
    // Only vertical scrolling feeds OnScrolled, which emits TopRowChanged for SyncRowsWith and
    // other listeners.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { OnScrolled(); });
    // Sets the font and the default row height from the look before any rows exist.
    ApplyLook(FLook);
}

TKJVGrid::~TKJVGrid() = default;

// --- Structure ----------------------------------------------------------------------------------------

void TKJVGrid::Reset(int ARows, int ACols, int AFixedRows, int AFixedCols) {
    // An open editor is committed and closed before the model is rebuilt under it.
    if (state() == QAbstractItemView::EditingState) {
        CloseEditor();
    }
    clearSpans();
    FRefusedRow = -1;
    FRefusedCol = -1;
    FRefusal.clear();
    if (FRefusalLabel != nullptr) {
        FRefusalLabel->hide();
    }
    FModel->Reset(ARows, ACols, AFixedRows, AFixedCols);
    // Every column's stored and shown width goes back to the default, every row goes back to the
    // look's height, and hidden rows and columns are shown again, so nothing of the old layout
    // survives.
    FColWidths.assign(static_cast<size_t>(FModel->Cols()), FDefaultColWidth);
    for (int c = 0; c < FModel->Cols(); ++c) {
        setColumnHidden(c, false);
        setColumnWidth(c, FDefaultColWidth);
    }
    for (int r = 0; r < FModel->Rows(); ++r) {
        setRowHidden(r, false);
        setRowHeight(r, FLook.FRowSize);
    }
    // A top row of -1 makes the next scroll always emit TopRowChanged.
    FLastTopRow = -1;
    ApplyStretch();
}

// Only the rows that are added get the look's height; existing rows keep theirs. Visibility is
// recomputed because node spans may now reach into the new rows.
void TKJVGrid::SetRowCount(int ARows) {
    const int old = FModel->Rows();
    FModel->SetRowCount(ARows);
    for (int r = old; r < FModel->Rows(); ++r) {
        setRowHeight(r, FLook.FRowSize);
    }
    RefreshRowVisibility();
}

int TKJVGrid::RowCount() const {
    return FModel->Rows();
}
int TKJVGrid::ColCount() const {
    return FModel->Cols();
}
int TKJVGrid::FixedRows() const {
    return FModel->FixedRows();
}
int TKJVGrid::FixedCols() const {
    return FModel->FixedCols();
}
bool TKJVGrid::IsValidCell(int ARow, int ACol) const {
    return FModel->Valid(ARow, ACol);
}

// An out-of-range column is ignored and a negative width becomes 0. The width is stored in
// FColWidths, which ApplyStretch and ColWidth read. Outside an update bracket a header wider than
// the width raises it at once. Example: width 40 with header text of 50 px gives 60.
void TKJVGrid::SetColWidth(int ACol, int AWidth) {
    if (ACol < 0 || ACol >= FModel->Cols()) {
        return;
    }
    AWidth = std::max(0, AWidth);
    FColWidths[static_cast<size_t>(ACol)] = AWidth;
    setColumnWidth(ACol, AWidth);
    if (FUpdateDepth == 0) {
        WidenForHeaders();
    }
    ApplyStretch();
}

// Widest header text in the column, measured in each cell's own font. Header cells that span
// several columns, are covered by a merge, are rotated, carry a check box or button, or are empty
// are skipped; 0 means none counted.
int TKJVGrid::HeaderTextWidth(int ACol) const {
    int width = 0;
    for (int r = 0; r < FModel->FixedRows(); ++r) {
        const TKJVGridCell* cell = FModel->Cell(r, ACol);
        if (cell == nullptr || cell->FSpanCols > 1 || cell->FBaseRow >= 0 || cell->FRotated || cell->FHasCheck ||
            cell->FHasButton || cell->FText.isEmpty()) {
            continue;
        }
        width = std::max(width, QFontMetrics(FDelegate->CellFont(*cell)).horizontalAdvance(cell->FText));
    }
    return width;
}

void TKJVGrid::WidenForHeaders() {
    // A header is never cut: its column grows to show it (a hidden column stays hidden).
    for (int c = 0; c < FModel->Cols(); ++c) {
        // A stored width of 0 or less marks a hidden column and is skipped. Other columns only
        // grow here and never shrink.
        const int set = FColWidths[static_cast<size_t>(c)];
        if (set <= 0) {
            continue;
        }
        const int text = HeaderTextWidth(c);
        if (text > 0 && text + kHeaderPad > set) {
            FColWidths[static_cast<size_t>(c)] = text + kHeaderPad;
            setColumnWidth(c, text + kHeaderPad);
        }
    }
}

// Returns the stored width; the stretch column may be shown wider than this.
int TKJVGrid::ColWidth(int ACol) const {
    if (ACol < 0 || ACol >= FModel->Cols()) {
        return 0;
    }
    return FColWidths[static_cast<size_t>(ACol)];
}

// Reset gives this width to every column it creates.
void TKJVGrid::SetDefaultColWidth(int AWidth) {
    FDefaultColWidth = std::max(0, AWidth);
    horizontalHeader()->setDefaultSectionSize(FDefaultColWidth);
}

// Row heights are not stored apart from the view. ApplyLook resets every row to the look's height,
// overriding heights set here.
void TKJVGrid::SetRowHeight(int ARow, int AHeight) {
    if (ARow < 0 || ARow >= FModel->Rows()) {
        return;
    }
    setRowHeight(ARow, std::max(0, AHeight));
}

int TKJVGrid::RowHeight(int ARow) const {
    if (ARow < 0 || ARow >= FModel->Rows()) {
        return 0;
    }
    return verticalHeader()->sectionSize(ARow);
}

// Measures with the grid's own font, optionally bold, and not with any cell's font.
int TKJVGrid::TextWidth(const QString& AText, bool ABold) const {
    QFont f = font();
    f.setBold(ABold);
    return QFontMetrics(f).horizontalAdvance(AText);
}

// Widest text over all rows of the column, fixed rows included. Cells spanning several columns,
// covered cells and rotated cells are skipped; unlike HeaderTextWidth, check box and button cells
// count.
int TKJVGrid::ColTextWidth(int ACol) const {
    int width = 0;
    for (int r = 0; r < FModel->Rows(); ++r) {
        const TKJVGridCell* cell = FModel->Cell(r, ACol);
        if (cell == nullptr || cell->FSpanCols > 1 || cell->FBaseRow >= 0 || cell->FRotated) {
            continue;
        }
        width = std::max(width, QFontMetrics(FDelegate->CellFont(*cell)).horizontalAdvance(cell->FText));
    }
    return width;
}

void TKJVGrid::FitCol(int ACol, const QStringList& AWidest, int AMinWidth) {
    constexpr int kPad = 10; // the text's inset on both sides, with room to spare
    // Width = the largest of AMinWidth, the widest cell text + 10 and each AWidest string measured
    // bold + 10. Example: minimum 50, cell text 70 and a bold widest string of 80 give 90.
    // SetColWidth may still widen it for a header.
    int width = std::max(AMinWidth, ColTextWidth(ACol) + kPad);
    for (const QString& text : AWidest) {
        width = std::max(width, TextWidth(text, true) + kPad);
    }
    SetColWidth(ACol, width);
}

// Width a rotated cell needs: its text is wrapped into lines that fit the row height less an inset
// at both ends. Each line takes RotatedLineHeight, and an inset is added on both sides. A missing
// cell gives 0.
int TKJVGrid::RotatedTextWidth(int ARow, int ACol, int AHeight) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    if (cell == nullptr) {
        return 0;
    }
    const QFontMetrics metrics(FDelegate->CellFont(*cell));
    const int lines = static_cast<int>(
        TKJVGridDelegate::WrapLines(cell->FText, metrics, AHeight - 2 * TKJVGridDelegate::kRotatedInset).size());
    return lines * TKJVGridDelegate::RotatedLineHeight(metrics) + 2 * TKJVGridDelegate::kRotatedInset;
}

void TKJVGrid::SetStretchCol(int ACol) {
    FStretchCol = ACol;
    ApplyStretch();
}

// The stretch column takes what the viewport has left after the stored widths of all other
// columns, but never less than its own stored width. Example: viewport 800, others 500 and own 200
// give 300; with others at 700 it stays 200. A negative or out-of-range stretch column does
// nothing.
void TKJVGrid::ApplyStretch() {
    if (FStretchCol < 0 || FStretchCol >= FModel->Cols()) {
        return;
    }
    int others = 0;
    for (int c = 0; c < FModel->Cols(); ++c) {
        if (c != FStretchCol) {
            others += FColWidths[static_cast<size_t>(c)];
        }
    }
    const int own = FColWidths[static_cast<size_t>(FStretchCol)];
    setColumnWidth(FStretchCol, std::max(own, viewport()->width() - others));
}

void TKJVGrid::resizeEvent(QResizeEvent* AEvent) {
    // Each resize stretches the column again to the new viewport width.
    QTableView::resizeEvent(AEvent);
    ApplyStretch();
}

void TKJVGrid::Unmerge(int ARow, int ACol) {
    // Only the base cell of a span larger than 1x1 does anything. Every cell it covers loses its
    // link to the base, and the base shrinks back to one cell.
    TKJVGridCell* base = FModel->CellForEdit(ARow, ACol);
    if (base == nullptr || (base->FSpanRows == 1 && base->FSpanCols == 1)) {
        return;
    }
    for (int r = ARow; r < ARow + base->FSpanRows; ++r) {
        for (int c = ACol; c < ACol + base->FSpanCols; ++c) {
            if (TKJVGridCell* cell = FModel->CellForEdit(r, c); cell != nullptr && cell != base) {
                cell->FBaseRow = -1;
                cell->FBaseCol = -1;
            }
        }
    }
    base->FSpanRows = 1;
    base->FSpanCols = 1;
    setSpan(ARow, ACol, 1, 1);
}

void TKJVGrid::Merge(int ARow, int ACol, int ARowSpan, int AColSpan) {
    if (!FModel->Valid(ARow, ACol)) {
        return;
    }
    // Spans are clamped to the grid. Example: with 10 rows, ARow 8 and ARowSpan 5 give 2.
    ARowSpan = std::clamp(ARowSpan, 1, FModel->Rows() - ARow);
    AColSpan = std::clamp(AColSpan, 1, FModel->Cols() - ACol);
    // Any span overlapping the new one goes first.
    for (int r = ARow; r < ARow + ARowSpan; ++r) {
        for (int c = ACol; c < ACol + AColSpan; ++c) {
            const TKJVGridCell* cell = FModel->Cell(r, c);
            // A covered cell unmerges its base, so the whole old span goes, even the part outside
            // the new block. A base or plain cell is unmerged in place, which does nothing for a
            // single cell.
            if (cell->FBaseRow >= 0) {
                Unmerge(cell->FBaseRow, cell->FBaseCol);
            } else {
                Unmerge(r, c);
            }
        }
    }
    // A 1x1 request only clears the spans in the way; this is how a merge is undone.
    if (ARowSpan == 1 && AColSpan == 1) {
        return;
    }
    TKJVGridCell* base = FModel->CellForEdit(ARow, ACol);
    base->FSpanRows = ARowSpan;
    base->FSpanCols = AColSpan;
    // Every other cell of the block records the base, which indexAt, tooltips, painting and
    // TabText use to reach the base.
    for (int r = ARow; r < ARow + ARowSpan; ++r) {
        for (int c = ACol; c < ACol + AColSpan; ++c) {
            if (r != ARow || c != ACol) {
                TKJVGridCell* cell = FModel->CellForEdit(r, c);
                cell->FBaseRow = ARow;
                cell->FBaseCol = ACol;
            }
        }
    }
    setSpan(ARow, ACol, ARowSpan, AColSpan);
}

bool TKJVGrid::IsMergedBase(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    return cell != nullptr && (cell->FSpanRows > 1 || cell->FSpanCols > 1);
}

// Unlike IsMergedBase, this also counts the cells covered by a span.
bool TKJVGrid::IsMerged(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    return cell != nullptr && (cell->FSpanRows > 1 || cell->FSpanCols > 1 || cell->FBaseRow >= 0);
}

// --- Cell content ---------------------------------------------------------------------------------------

namespace {
template <typename F>
void EditCell(TKJVGridModel* AModel, int ARow, int ACol, F&& AChange) {
    if (TKJVGridCell* cell = AModel->CellForEdit(ARow, ACol)) {
        AChange(*cell);
        AModel->Changed(ARow, ACol);
    }
}
} // namespace

void TKJVGrid::SetText(int ARow, int ACol, const QString& AText) {
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) { AC.FText = AText; });
    // Header text can widen its column at once, unless inside an update bracket.
    if (ARow < FModel->FixedRows() && FUpdateDepth == 0) {
        WidenForHeaders();
    }
}

bool TKJVGrid::viewportEvent(QEvent* AEvent) {
    if (AEvent->type() == QEvent::ToolTip) {
        // A cell without a hint of its own whose text is cut shows the whole text.
        auto* help = static_cast<QHelpEvent*>(AEvent);
        const QModelIndex index = indexAt(help->pos());
        const TKJVGridCell* cell = index.isValid() ? FModel->Cell(index.row(), index.column()) : nullptr;
        // Hovering a covered cell uses the base cell's text and hint.
        if (cell != nullptr && cell->FBaseRow >= 0) {
            cell = FModel->Cell(cell->FBaseRow, cell->FBaseCol);
        }
        if (cell != nullptr && cell->FHint.isEmpty() && !cell->FText.isEmpty() && !cell->FRotated) {
            // The room is the cell's shown width less the text padding, the same pad used when
            // widening for headers.
            const int room = visualRect(index).width() - kHeaderPad;
            if (QFontMetrics(FDelegate->CellFont(*cell)).horizontalAdvance(cell->FText) > room) {
                QToolTip::showText(help->globalPos(), cell->FText, viewport());
            } else {
                QToolTip::hideText();
            }
            // The event is consumed whether the tip is shown or hidden, so such cells never get
            // the default tooltip. Cells with their own hint, empty text or rotated text fall
            // through to the default handling.
            return true;
        }
    }
    return QTableView::viewportEvent(AEvent);
}

QString TKJVGrid::Text(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    return cell != nullptr ? cell->FText : QString();
}

void TKJVGrid::SetAlign(int ARow, int ACol, Qt::Alignment AAlign) {
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) { AC.FAlign = AAlign; });
}

void TKJVGrid::SetBold(int ARow, int ACol, bool ABold) {
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) { AC.FBold = ABold; });
}

void TKJVGrid::SetItalic(int ARow, int ACol, bool AItalic) {
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) { AC.FItalic = AItalic; });
}

void TKJVGrid::SetFontSize(int ARow, int ACol, int APoints) {
    // The point size is kept within 0..200.
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) { AC.FFontSize = std::clamp(APoints, 0, 200); });
}

void TKJVGrid::SetFontColor(int ARow, int ACol, const QColor& AColor) {
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) { AC.FFontColor = AColor; });
}

void TKJVGrid::SetRowFontColor(int ARow, const QColor& AColor) {
    // Every column of the row is coloured, fixed columns included.
    for (int c = 0; c < FModel->Cols(); ++c) {
        SetFontColor(ARow, c, AColor);
    }
}

void TKJVGrid::SetCellColor(int ARow, int ACol, const QColor& AColor) {
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) { AC.FColor = AColor; });
}

void TKJVGrid::SetCellBorders(int ARow, int ACol, Qt::Edges AEdges, const QColor& AColor) {
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) {
        AC.FBorders = AEdges;
        AC.FBorderColor = AColor;
    });
}

void TKJVGrid::SetHint(int ARow, int ACol, const QString& AHint) {
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) { AC.FHint = AHint; });
}

QColor TKJVGrid::FontColor(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    return cell != nullptr ? cell->FFontColor : QColor();
}

QColor TKJVGrid::CellColor(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    return cell != nullptr ? cell->FColor : QColor();
}

bool TKJVGrid::IsRotated(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    return cell != nullptr && cell->FRotated;
}

bool TKJVGrid::IsBold(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    return cell != nullptr && cell->FBold;
}

QString TKJVGrid::Hint(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    return cell != nullptr ? cell->FHint : QString();
}

bool TKJVGrid::HasImage(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    return cell != nullptr && !cell->FImage.isNull();
}

Qt::Edges TKJVGrid::CellBorders(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    return cell != nullptr ? cell->FBorders : Qt::Edges();
}

void TKJVGrid::SetRotated(int ARow, int ACol, bool ARotated) {
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) { AC.FRotated = ARotated; });
}

void TKJVGrid::SetImage(int ARow, int ACol, const QPixmap& AImage, Qt::Alignment AAlign) {
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) {
        AC.FImage = AImage;
        AC.FImageAlign = AAlign;
    });
}

void TKJVGrid::SetCellData(int ARow, int ACol, const QVariant& AValue) {
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) { AC.FData = AValue; });
}

QVariant TKJVGrid::CellData(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    return cell != nullptr ? cell->FData : QVariant();
}

void TKJVGrid::AddCheckBox(int ARow, int ACol, bool AChecked) {
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) {
        AC.FHasCheck = true;
        AC.FChecked = AChecked;
    });
}

bool TKJVGrid::HasCheckBox(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    return cell != nullptr && cell->FHasCheck;
}

bool TKJVGrid::IsChecked(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    return cell != nullptr && cell->FHasCheck && cell->FChecked;
}

void TKJVGrid::SetChecked(int ARow, int ACol, bool AChecked, bool ANotify) {
    // Only a cell that already has a check box is changed, and setting the same value does
    // nothing. Accessibility is always told of a change, but CheckToggled is emitted only when
    // ANotify is set.
    TKJVGridCell* cell = FModel->CellForEdit(ARow, ACol);
    if (cell == nullptr || !cell->FHasCheck || cell->FChecked == AChecked) {
        return;
    }
    cell->FChecked = AChecked;
    FModel->Changed(ARow, ACol);
    NotifyGridCheckChanged(*this, ARow, ACol);
    if (ANotify) {
        emit CheckToggled(ARow, ACol, AChecked);
    }
}

void TKJVGrid::AddButton(int ARow, int ACol, const QString& ACaption, const QColor& ATextColor, bool ABold) {
    // The button keeps its caption, text colour and boldness; RemoveButton clears only the flag
    // and the caption.
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) {
        AC.FHasButton = true;
        AC.FButtonCaption = ACaption;
        AC.FButtonColor = ATextColor;
        AC.FButtonBold = ABold;
    });
}

bool TKJVGrid::HasButton(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    return cell != nullptr && cell->FHasButton;
}

void TKJVGrid::RemoveButton(int ARow, int ACol) {
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) {
        AC.FHasButton = false;
        AC.FButtonCaption.clear();
    });
}

void TKJVGrid::SetBar(int ARow, int ACol, const TKJVGridBar& ABar) {
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) { AC.FBar = ABar; });
}

void TKJVGrid::RemoveBar(int ARow, int ACol) {
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) { AC.FBar.reset(); });
}

std::optional<TKJVGridBar> TKJVGrid::Bar(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    return cell != nullptr ? cell->FBar : std::nullopt;
}

void TKJVGrid::ClearCell(int ARow, int ACol) {
    // Every property goes back to its default except the span and the base link, so the merged
    // layout survives.
    EditCell(FModel, ARow, ACol, [&](TKJVGridCell& AC) {
        TKJVGridCell fresh;
        fresh.FSpanRows = AC.FSpanRows;
        fresh.FSpanCols = AC.FSpanCols;
        fresh.FBaseRow = AC.FBaseRow;
        fresh.FBaseCol = AC.FBaseCol;
        AC = fresh;
    });
}

// --- Nodes ------------------------------------------------------------------------------------------------

void TKJVGrid::AddNode(int ARow, int ASpan, int ALevel) {
    // The node's span includes its own row. Example: span 3 on row 5 hides rows 6 and 7 when
    // collapsed. The span is clamped to the rows that remain and the level to 0..20, and a new
    // node starts expanded.
    TKJVGridRowInfo* info = FModel->Row(ARow);
    if (info == nullptr) {
        return;
    }
    info->FNodeSpan = std::clamp(ASpan, 1, FModel->Rows() - ARow);
    info->FNodeLevel = std::clamp(ALevel, 0, 20);
    info->FCollapsed = false;
    RefreshRowVisibility();
    FModel->Changed(ARow, FNodeColumn);
}

bool TKJVGrid::IsNode(int ARow) const {
    const TKJVGridRowInfo* info = FModel->Row(ARow);
    return info != nullptr && info->FNodeSpan > 0;
}

int TKJVGrid::NodeSpan(int ARow) const {
    const TKJVGridRowInfo* info = FModel->Row(ARow);
    return info != nullptr ? info->FNodeSpan : 0;
}

bool TKJVGrid::IsCollapsed(int ARow) const {
    const TKJVGridRowInfo* info = FModel->Row(ARow);
    return info != nullptr && info->FNodeSpan > 0 && info->FCollapsed;
}

void TKJVGrid::SetCollapsed(int ARow, bool ACollapsed, bool ANotify) {
    // Only node rows change, and only when the state differs. NodeToggled carries whether the node
    // is now expanded.
    TKJVGridRowInfo* info = FModel->Row(ARow);
    if (info == nullptr || info->FNodeSpan == 0 || info->FCollapsed == ACollapsed) {
        return;
    }
    info->FCollapsed = ACollapsed;
    RefreshRowVisibility();
    FModel->Changed(ARow, FNodeColumn);
    if (ANotify) {
        emit NodeToggled(ARow, !ACollapsed);
    }
}

void TKJVGrid::ExpandAll() {
    // NodeToggled is not emitted here, and the whole viewport is repainted instead of each node
    // cell.
    for (int r = 0; r < FModel->Rows(); ++r) {
        if (TKJVGridRowInfo* info = FModel->Row(r); info->FNodeSpan > 0) {
            info->FCollapsed = false;
        }
    }
    RefreshRowVisibility();
    viewport()->update();
}

void TKJVGrid::CollapseAll() {
    for (int r = 0; r < FModel->Rows(); ++r) {
        if (TKJVGridRowInfo* info = FModel->Row(r); info->FNodeSpan > 0) {
            info->FCollapsed = true;
        }
    }
    RefreshRowVisibility();
    viewport()->update();
}

int TKJVGrid::NodeOf(int ARow) const {
    // Scans upward for the nearest row whose node span reaches ARow; a node row returns itself.
    // Example: node 2 with span 5 and node 4 with span 2 give node 4 for row 5 and node 2 for row
    // 6. Out-of-range rows and rows under no node give -1.
    if (ARow < 0 || ARow >= FModel->Rows()) {
        return -1;
    }
    for (int r = ARow; r >= 0; --r) {
        const TKJVGridRowInfo* info = FModel->Row(r);
        if (info->FNodeSpan > 0 && r + info->FNodeSpan > ARow) {
            return r;
        }
    }
    return -1;
}

bool TKJVGrid::IsRowVisible(int ARow) const {
    return ARow >= 0 && ARow < FModel->Rows() && !isRowHidden(ARow);
}

void TKJVGrid::SetNodeColumn(int ACol) {
    FNodeColumn = std::max(0, ACol);
}
int TKJVGrid::NodeColumn() const {
    return FNodeColumn;
}

void TKJVGrid::RefreshRowVisibility() {
    // One pass from the top: hiddenUntil is the first row past the furthest collapsed span met so
    // far. A collapsed node inside a collapsed node stays hidden and still extends the hiding.
    // Rows are toggled only when their state differs.
    int hiddenUntil = -1;
    for (int r = 0; r < FModel->Rows(); ++r) {
        const bool hidden = r < hiddenUntil;
        if (isRowHidden(r) != hidden) {
            setRowHidden(r, hidden);
        }
        const TKJVGridRowInfo* info = FModel->Row(r);
        if (info->FNodeSpan > 0 && info->FCollapsed) {
            hiddenUntil = std::max(hiddenUntil, r + info->FNodeSpan);
        }
    }
}

// --- Look, selection, scrolling -----------------------------------------------------------------------

void TKJVGrid::ApplyLook(const kj::TKJGridLook& ALook) {
    FLook = ALook;
    // Sizes are clamped before being stored, so Look() returns the clamped values. Every row is
    // reset to the row size, including heights set by SetRowHeight.
    FLook.FFontSize = std::clamp(FLook.FFontSize, 4, 72);
    FLook.FRowSize = std::clamp(FLook.FRowSize, 4, 400);
    QFont f(QString::fromUtf8(kj::TKJGridLook::kFontName.data(),
                              static_cast<qsizetype>(kj::TKJGridLook::kFontName.size())));
    f.setPointSize(FLook.FFontSize);
    setFont(f);
    verticalHeader()->setDefaultSectionSize(FLook.FRowSize);
    for (int r = 0; r < FModel->Rows(); ++r) {
        setRowHeight(r, FLook.FRowSize);
    }
    viewport()->update();
}

const kj::TKJGridLook& TKJVGrid::Look() const {
    return FLook;
}

void TKJVGrid::SetShowActiveRow(bool AShow) {
    FShowActiveRow = AShow;
    viewport()->update();
}

int TKJVGrid::CurrentRow() const {
    const QModelIndex idx = currentIndex();
    return idx.isValid() ? idx.row() : -1;
}

int TKJVGrid::CurrentCol() const {
    const QModelIndex idx = currentIndex();
    return idx.isValid() ? idx.column() : -1;
}

void TKJVGrid::SelectCell(int ARow, int ACol) {
    // Fixed cells and invalid cells never become current.
    if (!FModel->Valid(ARow, ACol) || FModel->IsFixed(ARow, ACol)) {
        return;
    }
    setCurrentIndex(FModel->index(ARow, ACol));
}

void TKJVGrid::SelectRow(int ARow) {
    // Keeps the current column, but moves it into the body when there is none or it is fixed.
    int col = CurrentCol();
    if (col < FModel->FixedCols()) {
        col = FModel->FixedCols();
    }
    SelectCell(ARow, col);
}

int TKJVGrid::TopRow() const {
    // The first row just under the frozen band, at least the first body row; this also covers
    // rowAt returning -1.
    const int top = rowAt(FixedHeight());
    return std::max(top, FModel->FixedRows());
}

void TKJVGrid::SetTopRow(int ARow) {
    if (FModel->Rows() == 0) {
        return;
    }
    // Any row up to the first body row scrolls to the very top. A hidden row gives way to the next
    // shown one. The row is placed just under the frozen band. Example: fixed height 40 and
    // content y 300 give scroll value 260.
    if (ARow <= FModel->FixedRows()) {
        verticalScrollBar()->setValue(0);
        return;
    }
    ARow = std::min(ARow, FModel->Rows() - 1);
    while (ARow < FModel->Rows() - 1 && isRowHidden(ARow)) {
        ++ARow;
    }
    const int contentY = rowViewportPosition(ARow) + verticalOffset();
    verticalScrollBar()->setValue(std::max(0, contentY - FixedHeight()));
}

// --- Frozen fixed rows and columns -----------------------------------------------------------------
//
// The view scrolls by pixels as usual; the fixed rows and columns are painted again at their frozen
// place over whatever slid under them, and hit testing and cell rectangles use the frozen places.

int TKJVGrid::FixedHeight() const {
    // Height of the frozen band: the summed heights of the shown fixed rows.
    int height = 0;
    for (int r = 0; r < FModel->FixedRows(); ++r) {
        if (!isRowHidden(r)) {
            height += rowHeight(r);
        }
    }
    return height;
}

int TKJVGrid::FixedWidth() const {
    int width = 0;
    for (int c = 0; c < FModel->FixedCols(); ++c) {
        if (!isColumnHidden(c)) {
            width += columnWidth(c);
        }
    }
    return width;
}

int TKJVGrid::RowY(int ARow) const {
    // Body rows take the view's scrolled position. Fixed rows take their frozen place, summed from
    // the top and unaffected by scrolling; ColX does the same for columns.
    if (ARow >= FModel->FixedRows()) {
        return rowViewportPosition(ARow);
    }
    int y = 0;
    for (int r = 0; r < ARow; ++r) {
        if (!isRowHidden(r)) {
            y += rowHeight(r);
        }
    }
    return y;
}

int TKJVGrid::ColX(int ACol) const {
    if (ACol >= FModel->FixedCols()) {
        return columnViewportPosition(ACol);
    }
    int x = 0;
    for (int c = 0; c < ACol; ++c) {
        if (!isColumnHidden(c)) {
            x += columnWidth(c);
        }
    }
    return x;
}

QRect TKJVGrid::FrozenCellRect(int ARow, int ACol) const {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    if (cell == nullptr) {
        return {};
    }
    // Covers the whole span from its base, clamped to the grid. The edges come from RowY and ColX,
    // so fixed cells keep their frozen place.
    const int lastRow = std::min(FModel->Rows() - 1, ARow + cell->FSpanRows - 1);
    const int lastCol = std::min(FModel->Cols() - 1, ACol + cell->FSpanCols - 1);
    const int x0 = ColX(ACol);
    const int y0 = RowY(ARow);
    const int x1 = ColX(lastCol) + (isColumnHidden(lastCol) ? 0 : columnWidth(lastCol));
    const int y1 = RowY(lastRow) + (isRowHidden(lastRow) ? 0 : rowHeight(lastRow));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

QModelIndex TKJVGrid::indexAt(const QPoint& APoint) const {
    // Without fixed rows or columns the base class's hit test serves. Otherwise a point in the
    // frozen band is matched by walking the shown fixed rows or columns, and any other point uses
    // the scrolled layout.
    if (FModel->FixedRows() == 0 && FModel->FixedCols() == 0) {
        return QTableView::indexAt(APoint);
    }
    const int fixedH = FixedHeight();
    const int fixedW = FixedWidth();
    int row = -1;
    int col = -1;
    if (APoint.y() >= 0 && APoint.y() < fixedH) {
        int y = 0;
        for (int r = 0; r < FModel->FixedRows() && row < 0; ++r) {
            if (!isRowHidden(r)) {
                y += rowHeight(r);
                if (APoint.y() < y) {
                    row = r;
                }
            }
        }
    } else {
        row = rowAt(APoint.y());
    }
    if (APoint.x() >= 0 && APoint.x() < fixedW) {
        int x = 0;
        for (int c = 0; c < FModel->FixedCols() && col < 0; ++c) {
            if (!isColumnHidden(c)) {
                x += columnWidth(c);
                if (APoint.x() < x) {
                    col = c;
                }
            }
        }
    } else {
        col = columnAt(APoint.x());
    }
    const TKJVGridCell* cell = FModel->Cell(row, col);
    if (cell == nullptr) {
        return {};
    }
    // A covered cell answers with its base, so clicks and tooltips reach the cell that holds the
    // content.
    if (cell->FBaseRow >= 0) {
        return FModel->index(cell->FBaseRow, cell->FBaseCol);
    }
    return FModel->index(row, col);
}

QRect TKJVGrid::visualRect(const QModelIndex& AIndex) const {
    if (!AIndex.isValid() || (FModel->FixedRows() == 0 && FModel->FixedCols() == 0)) {
        return QTableView::visualRect(AIndex);
    }
    // Hidden cells report an empty rectangle; fixed cells report their frozen place.
    if (isRowHidden(AIndex.row()) || isColumnHidden(AIndex.column())) {
        return {};
    }
    return FrozenCellRect(AIndex.row(), AIndex.column());
}

void TKJVGrid::scrollTo(const QModelIndex& AIndex, ScrollHint AHint) {
    if (!AIndex.isValid() || (FModel->FixedRows() == 0 && FModel->FixedCols() == 0)) {
        QTableView::scrollTo(AIndex, AHint);
        return;
    }
    const int row = AIndex.row();
    const int col = AIndex.column();
    // The vertical target keeps the row clear of the frozen band. It goes under the band for
    // PositionAtTop or when the row is hidden under it, and to the bottom for PositionAtBottom or
    // when the row runs past the bottom. Centring uses the area below the band. Example: fixedH
    // 40, viewH 400, h 20 and y 1000 give 1000 - 40 - 170 = 790.
    if (row >= FModel->FixedRows() && !isRowHidden(row)) {
        const int fixedH = FixedHeight();
        const int viewH = viewport()->height();
        const int offset = verticalOffset();
        const int y = rowViewportPosition(row) + offset;
        const int h = rowHeight(row);
        int target = offset;
        if (AHint == QAbstractItemView::PositionAtTop || y - offset < fixedH) {
            target = y - fixedH;
        } else if (AHint == QAbstractItemView::PositionAtBottom || y + h - offset > viewH) {
            target = y + h - viewH;
        } else if (AHint == QAbstractItemView::PositionAtCenter) {
            target = y - fixedH - (viewH - fixedH - h) / 2;
        }
        verticalScrollBar()->setValue(std::max(0, target));
    }
    // Horizontal scrolling ignores the hint. For a column wider than the view, the min keeps its
    // left edge visible after the frozen columns.
    if (col >= FModel->FixedCols() && !isColumnHidden(col)) {
        const int fixedW = FixedWidth();
        const int viewW = viewport()->width();
        const int offset = horizontalOffset();
        const int x = columnViewportPosition(col) + offset;
        const int w = columnWidth(col);
        int target = offset;
        if (x - offset < fixedW) {
            target = x - fixedW;
        } else if (x + w - offset > viewW) {
            target = std::min(x - fixedW, x + w - viewW);
        }
        horizontalScrollBar()->setValue(std::max(0, target));
    }
}

void TKJVGrid::PaintFrozenCell(QPainter& APainter, int ARow, int ACol) {
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    // Covered cells are drawn as part of their base; hidden cells are not drawn.
    if (cell == nullptr || cell->FBaseRow >= 0 || isRowHidden(ARow) || isColumnHidden(ACol)) {
        return;
    }
    const QRect rect = FrozenCellRect(ARow, ACol);
    if (rect.isEmpty()) {
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The delegate paints 1 px short on the right and bottom, leaving room for grid lines drawn in
    // the same grey as the style sheet's gridline-color.
    option.rect = rect.adjusted(0, 0, -1, -1);
    FDelegate->paint(&APainter, option, FModel->index(ARow, ACol));
    APainter.setPen(QColor(0xD0, 0xD0, 0xD0));
    APainter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    APainter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
}

void TKJVGrid::paintEvent(QPaintEvent* AEvent) {
    QTableView::paintEvent(AEvent);
    // Fixed cells need repainting only when the body has scrolled under them; otherwise the base
    // paint already put them in place.
    const bool underRows = FModel->FixedRows() > 0 && verticalOffset() > 0;
    const bool underCols = FModel->FixedCols() > 0 && horizontalOffset() > 0;
    if (!underRows && !underCols) {
        return;
    }
    QPainter painter(viewport());
    // The body rows now shown. A bottom edge past the last row means the grid ends inside the
    // viewport, so the last row is used.
    const int first = std::max(FModel->FixedRows(), rowAt(0) < 0 ? FModel->FixedRows() : rowAt(0));
    const int lastVisible = rowAt(viewport()->height() - 1);
    const int last = lastVisible < 0 ? FModel->Rows() - 1 : lastVisible;
    if (underCols) {
        painter.save();
        // The fixed columns are painted first, clipped below the band, so body rows that slid left
        // are covered.
        painter.setClipRect(QRect(0, FixedHeight(), FixedWidth(), viewport()->height()));
        for (int r = first; r <= last; ++r) {
            for (int c = 0; c < FModel->FixedCols(); ++c) {
                PaintFrozenCell(painter, r, c);
            }
        }
        painter.restore();
    }
    // The fixed rows over everything, the corner included.
    painter.save();
    painter.setClipRect(QRect(0, 0, viewport()->width(), FixedHeight()));
    for (int r = 0; r < FModel->FixedRows(); ++r) {
        for (int c = FModel->FixedCols(); c < FModel->Cols(); ++c) {
            PaintFrozenCell(painter, r, c);
        }
    }
    // The corner is painted last so it sits over both the fixed rows and the fixed columns.
    painter.setClipRect(QRect(0, 0, FixedWidth(), FixedHeight()));
    for (int r = 0; r < FModel->FixedRows(); ++r) {
        for (int c = 0; c < FModel->FixedCols(); ++c) {
            PaintFrozenCell(painter, r, c);
        }
    }
    painter.restore();
}

void TKJVGrid::OnScrolled() {
    // TopRowChanged is emitted only when the top row really changes, not on every pixel of
    // scrolling.
    const int top = TopRow();
    if (top != FLastTopRow) {
        FLastTopRow = top;
        emit TopRowChanged(top);
    }
}

void TKJVGrid::SyncRowsWith(TKJVGrid* AOther, int AOffset) {
    // Links both ways so that row R in this grid matches row R + AOffset in AOther. The current
    // row follows only when the row counts differ by exactly the offset. FSyncing on the sender
    // drops the echo coming back from the other grid's own signal.
    if (AOther == nullptr || AOther == this) {
        return;
    }
    auto link = [](TKJVGrid* AFrom, TKJVGrid* ATo, int ADelta) {
        connect(AFrom, &TKJVGrid::CurrentRowChanged, ATo, [AFrom, ATo, ADelta](int ARow, int) {
            if (AFrom->FSyncing || ATo->FSyncing || ARow < 0 || ATo->RowCount() != AFrom->RowCount() + ADelta) {
                return;
            }
            AFrom->FSyncing = true;
            ATo->SelectRow(ARow + ADelta);
            AFrom->FSyncing = false;
        });
        connect(AFrom, &TKJVGrid::TopRowChanged, ATo, [AFrom, ATo, ADelta](int ARow) {
            if (AFrom->FSyncing || ATo->FSyncing) {
                return;
            }
            // The top row follows only when both grids have enough rows for the offset.
            if (AFrom->RowCount() <= std::max(0, -ADelta) || ATo->RowCount() <= std::max(0, ADelta)) {
                return;
            }
            AFrom->FSyncing = true;
            ATo->SetTopRow(ARow + ADelta);
            AFrom->FSyncing = false;
        });
    };
    link(this, AOther, AOffset);
    link(AOther, this, -AOffset);
}

void TKJVGrid::currentChanged(const QModelIndex& ACurrent, const QModelIndex& APrevious) {
    QTableView::currentChanged(ACurrent, APrevious);
    // CellSelected is emitted for any valid current cell, and CurrentRowChanged only when the row
    // differs; -1 stands for no row.
    const int row = ACurrent.isValid() ? ACurrent.row() : -1;
    const int prev = APrevious.isValid() ? APrevious.row() : -1;
    viewport()->update();
    if (ACurrent.isValid()) {
        emit CellSelected(ACurrent.row(), ACurrent.column());
    }
    if (row != prev) {
        emit CurrentRowChanged(row, prev);
    }
}

QModelIndex TKJVGrid::moveCursor(CursorAction ACursorAction, Qt::KeyboardModifiers AModifiers) {
    // Keyboard moves are pushed out of fixed rows and columns into the body. If no body cell
    // exists there, the cursor stays put.
    const QModelIndex next = QTableView::moveCursor(ACursorAction, AModifiers);
    if (!next.isValid()) {
        return next;
    }
    const int row = std::max(next.row(), FModel->FixedRows());
    const int col = std::max(next.column(), FModel->FixedCols());
    if (!FModel->Valid(row, col)) {
        return currentIndex();
    }
    return FModel->index(row, col);
}

// --- Mouse and keys -------------------------------------------------------------------------------------

bool TKJVGrid::HandleCellPress(int ARow, int ACol, const QPoint& APos, bool ARelease) {
    // Returns true when the press is consumed; indexAt has already routed covered cells to their
    // base. The node button, with 2 px of slack, is checked first, then button cells, then check
    // boxes.
    const TKJVGridCell* cell = FModel->Cell(ARow, ACol);
    if (cell == nullptr) {
        return false;
    }
    const QRect rect = visualRect(FModel->index(ARow, ACol));
    if (const TKJVGridRowInfo* info = FModel->Row(ARow); info->FNodeSpan > 0 && ACol == FNodeColumn) {
        if (TKJVGridDelegate::NodeButtonRect(rect, info->FNodeLevel).adjusted(-2, -2, 2, 2).contains(APos)) {
            if (!ARelease) {
                SetCollapsed(ARow, !info->FCollapsed, true);
            }
            return true;
        }
    }
    // A button acts like a push button: the press records the cell, and only a release on that
    // same cell emits ButtonClicked.
    if (cell->FHasButton) {
        if (!ARelease) {
            FPressRow = ARow;
            FPressCol = ACol;
        } else if (FPressRow == ARow && FPressCol == ACol) {
            FPressRow = FPressCol = -1;
            emit ButtonClicked(ARow, ACol);
        }
        return true;
    }
    if (cell->FHasCheck) {
        if (!ARelease) {
            SetChecked(ARow, ACol, !cell->FChecked, true);
        }
        // The row of a non-fixed check box is selected as for any click.
        return FModel->IsFixed(ARow, ACol);
    }
    return false;
}

// An open editor is committed first. CellClicked is emitted for every left click on a cell, before
// its special handling. Fixed cells always consume the press, so they never become current.
void TKJVGrid::mousePressEvent(QMouseEvent* AEvent) {
    const QModelIndex idx = indexAt(AEvent->position().toPoint());
    if (AEvent->button() == Qt::LeftButton && idx.isValid()) {
        if (state() == QAbstractItemView::EditingState) {
            CloseEditor();
        }
        const int row = idx.row();
        const int col = idx.column();
        emit CellClicked(row, col);
        if (HandleCellPress(row, col, AEvent->position().toPoint(), false) || FModel->IsFixed(row, col)) {
            AEvent->accept();
            return;
        }
    }
    QTableView::mousePressEvent(AEvent);
}

void TKJVGrid::mouseReleaseEvent(QMouseEvent* AEvent) {
    const QModelIndex idx = indexAt(AEvent->position().toPoint());
    if (AEvent->button() == Qt::LeftButton && idx.isValid()) {
        if (HandleCellPress(idx.row(), idx.column(), AEvent->position().toPoint(), true) ||
            FModel->IsFixed(idx.row(), idx.column())) {
            AEvent->accept();
            return;
        }
    }
    // A release that falls through forgets any pressed button.
    FPressRow = FPressCol = -1;
    QTableView::mouseReleaseEvent(AEvent);
}

// A double click on a check box therefore toggles it twice, and one on a button emits
// ButtonClicked again on release. It is consumed for fixed cells, so they open no editor.
void TKJVGrid::mouseDoubleClickEvent(QMouseEvent* AEvent) {
    const QModelIndex idx = indexAt(AEvent->position().toPoint());
    if (AEvent->button() == Qt::LeftButton && idx.isValid()) {
        const TKJVGridCell* cell = FModel->Cell(idx.row(), idx.column());
        const bool special = cell->FHasCheck || cell->FHasButton || FModel->IsFixed(idx.row(), idx.column()) ||
                             (FModel->Row(idx.row())->FNodeSpan > 0 && idx.column() == FNodeColumn);
        if (special) {
            // A double click counts as a second click on check boxes, buttons and node buttons.
            HandleCellPress(idx.row(), idx.column(), AEvent->position().toPoint(), false);
            AEvent->accept();
            return;
        }
    }
    QTableView::mouseDoubleClickEvent(AEvent);
}

void TKJVGrid::keyPressEvent(QKeyEvent* AEvent) {
    const int row = CurrentRow();
    const int col = CurrentCol();
    // Paste changes no cells here; listeners get the clipboard text through PasteRequested. Copy
    // takes only the current cell's text, which is empty when there is no current cell.
    if (AEvent->matches(QKeySequence::Paste)) {
        emit PasteRequested(QGuiApplication::clipboard()->text());
        AEvent->accept();
        return;
    }
    if (AEvent->matches(QKeySequence::Copy)) {
        CopyTextToClipboard(Text(row, col));
        AEvent->accept();
        return;
    }
    // Outside editing, Space toggles a check box, and +/- collapse or expand only when the current
    // row is a node itself.
    if (state() != QAbstractItemView::EditingState && FModel->Valid(row, col)) {
        if (AEvent->key() == Qt::Key_Space && HasCheckBox(row, col)) {
            SetChecked(row, col, !IsChecked(row, col), true);
            AEvent->accept();
            return;
        }
        const int node = NodeOf(row);
        if (node == row && (AEvent->key() == Qt::Key_Plus || AEvent->key() == Qt::Key_Minus)) {
            SetCollapsed(row, AEvent->key() == Qt::Key_Minus, true);
            AEvent->accept();
            return;
        }
    }
    QTableView::keyPressEvent(AEvent);
}

// --- Editing ------------------------------------------------------------------------------------------

void TKJVGrid::SetEditorProvider(TEditorProvider AProvider) {
    FEditorProvider = std::move(AProvider);
}

bool TKJVGrid::IsEditing() const {
    return state() == QAbstractItemView::EditingState;
}

void TKJVGrid::CloseEditor() {
    if (state() != QAbstractItemView::EditingState) {
        return;
    }
    // The editor is looked up at the delegate's edit cell, then at the current cell. Committing it
    // may mark a refusal.
    QWidget* editor = indexWidget(FModel->index(FDelegate->EditRow(), FDelegate->EditCol()));
    if (editor == nullptr) {
        editor = indexWidget(currentIndex());
    }
    if (editor != nullptr) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool TKJVGrid::IsRefused(int ARow, int ACol) const {
    // Only one cell is refused at a time, and only with a row of 0 or more.
    return ARow >= 0 && ARow == FRefusedRow && ACol == FRefusedCol;
}

QString TKJVGrid::RefusalMessage() const {
    return FRefusal;
}

void TKJVGrid::ClearRefusal() {
    if (FRefusedRow < 0) {
        return;
    }
    // The old hint comes back only while the hint is still the refusal text, so a hint set
    // meanwhile is kept.
    if (FModel->Valid(FRefusedRow, FRefusedCol) && FModel->Cell(FRefusedRow, FRefusedCol)->FHint == FRefusal) {
        SetHint(FRefusedRow, FRefusedCol, FRefusedOldHint);
    }
    FRefusedRow = -1;
    FRefusedCol = -1;
    FRefusal.clear();
    FRefusedOldHint.clear();
    if (FRefusalLabel != nullptr) {
        FRefusalLabel->hide();
    }
    viewport()->update();
}

void TKJVGrid::commitData(QWidget* AEditor) {
    // The delegate is told a commit begins before the base class writes the editor's value.
    // Afterwards it is asked which cell was edited, whether the value was rejected and which value
    // it took. An invalid edit cell emits nothing.
    FDelegate->BeginCommit();
    QTableView::commitData(AEditor);
    const int row = FDelegate->EditRow();
    const int col = FDelegate->EditCol();
    if (!FModel->Valid(row, col)) {
        return;
    }
    if (FDelegate->CommitRejected()) {
        // The cell keeps its text; it is marked and its tooltip says what is allowed.
        ClearRefusal();
        FRefusedRow = row;
        FRefusedCol = col;
        FRefusal = FDelegate->RejectReason();
        FRefusedOldHint = FModel->Cell(row, col) != nullptr ? FModel->Cell(row, col)->FHint : QString();
        SetHint(row, col, FRefusal);
        // Said at once beside the cell (a tooltip alone may never show), for a while.
        const QRect cell = visualRect(FModel->index(row, col));
        // The label and its timer are made once and reused; the timer hides the label after 8
        // seconds.
        if (FRefusalLabel == nullptr) {
            FRefusalLabel = new QLabel(viewport());
            FRefusalLabel->setObjectName(QStringLiteral("Refusal_Label"));
            FRefusalLabel->setWordWrap(true);
            FRefusalLabel->setStyleSheet(QStringLiteral(
                "QLabel { background: #FFF6D5; color: #000000; border: 1px solid #D00000; padding: 3px; }"));
            FRefusalTimer = new QTimer(this);
            FRefusalTimer->setSingleShot(true);
            connect(FRefusalTimer, &QTimer::timeout, FRefusalLabel, &QWidget::hide);
        }
        FRefusalLabel->setText(FRefusal);
        FRefusalLabel->setAccessibleName(FRefusal);
        // Width = the viewport less 8, kept within 160..360. Example: a 300 px viewport gives 292.
        // The label's right edge lines up with the cell and stays 4 px inside the viewport. It
        // sits below the cell, or above it when there is no room below.
        const int width = std::min(360, std::max(160, viewport()->width() - 8));
        FRefusalLabel->setFixedWidth(width);
        FRefusalLabel->adjustSize();
        int x = std::clamp(cell.right() - width, 4, std::max(4, viewport()->width() - width - 4));
        int y = cell.bottom() + 2;
        if (y + FRefusalLabel->height() > viewport()->height()) {
            y = std::max(0, cell.top() - FRefusalLabel->height() - 2);
        }
        FRefusalLabel->move(x, y);
        FRefusalLabel->show();
        FRefusalLabel->raise();
        FRefusalTimer->start(8000);
        QToolTip::showText(viewport()->mapToGlobal(cell.bottomLeft()), FRefusal, viewport(), QRect(), 8000);
        viewport()->update();
        emit EditRejected(row, col);
        return;
    }
    // A good commit clears any refusal, even one on another cell. ValueEdited is emitted only when
    // the delegate took a number, and EditDone always.
    ClearRefusal();
    if (const std::optional<double> value = FDelegate->CommittedValue()) {
        emit ValueEdited(row, col, *value);
    }
    emit EditDone(row, col);
}

// --- Update bracket -----------------------------------------------------------------------------------

void TKJVGrid::BeginUpdate() {
    // Brackets nest, and only the outermost one turns painting off and quiets the model.
    if (FUpdateDepth++ == 0) {
        setUpdatesEnabled(false);
        FModel->SetQuiet(true);
    }
}

void TKJVGrid::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored. The outermost one reports every cell
    // changed, widens for headers once, stretches and repaints.
    if (FUpdateDepth == 0) {
        return;
    }
    if (--FUpdateDepth == 0) {
        FModel->SetQuiet(false);
        FModel->ChangedAll();
        WidenForHeaders();
        ApplyStretch();
        setUpdatesEnabled(true);
        viewport()->update();
    }
}

// --- Text -----------------------------------------------------------------------------------------------

QString TKJVGrid::TabText() const {
    // Rows are joined by newlines and cells by tabs, fixed and hidden rows included. Covered cells
    // give empty text, so merged text appears once, at its base.
    std::vector<QStringList> rows;
    rows.reserve(static_cast<size_t>(FModel->Rows()));
    for (int r = 0; r < FModel->Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < FModel->Cols(); ++c) {
            const TKJVGridCell* cell = FModel->Cell(r, c);
            cells << (cell->FBaseRow >= 0 ? QString() : cell->FText);
        }
        rows.push_back(cells);
    }
    return JoinTabText(rows);
}

TKJVPaintLock::TKJVPaintLock(QWidget* AWidget)
    : FWidget(AWidget), FWasOffItself(AWidget->testAttribute(Qt::WA_ForceUpdatesDisabled)) {
    FWidget->setUpdatesEnabled(false);
}

TKJVPaintLock::~TKJVPaintLock() {
    FWidget->setUpdatesEnabled(!FWasOffItself);
}

QString JoinTabText(const std::vector<QStringList>& ARows) {
    // No newline follows the last row, and an empty list gives an empty string.
    QString out;
    for (size_t i = 0; i < ARows.size(); ++i) {
        if (i > 0) {
            out += QLatin1Char('\n');
        }
        out += ARows[i].join(QLatin1Char('\t'));
    }
    return out;
}

void CopyTextToClipboard(const QString& AText) {
    // Nothing is copied when the application has no clipboard.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(AText);
    }
}

} // namespace kjv
