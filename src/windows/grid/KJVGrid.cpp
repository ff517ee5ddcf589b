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
    return QColor(kj::ColorRed(AColor), kj::ColorGreen(AColor), kj::ColorBlue(AColor));
}

kj::TKJColor FromQColor(const QColor& AColor) {
    return kj::ColorRGB(AColor.red(), AColor.green(), AColor.blue());
}

// --- TKJVGridBar ---------------------------------------------------------------------------------------

QString TKJVGridBar::Label() const {
    QString out;
    for (qsizetype i = 0; i < Format.size(); ++i) {
        const QChar ch = Format[i];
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

double TKJVGridBar::FillFraction() const {
    if (Max <= Min) {
        return 0.0;
    }
    const double f = (static_cast<double>(Pos) - Min) / (static_cast<double>(Max) - Min);
    return std::clamp(f, 0.0, 1.0);
}

// --- TKJVGrid --------------------------------------------------------------------------------------------

TKJVGrid::TKJVGrid(QWidget* parent)
    : QTableView(parent), FModel(new TKJVGridModel(this)), FDelegate(new TKJVGridDelegate(this)) {
    InstallGridAccessibility();
    setModel(FModel);
    setItemDelegate(FDelegate);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultSectionSize(FDefaultColWidth);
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
    setStyleSheet(QStringLiteral("QTableView { gridline-color: #D0D0D0; }"));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { OnScrolled(); });
    ApplyLook(FLook);
}

TKJVGrid::~TKJVGrid() = default;

// --- Structure ----------------------------------------------------------------------------------------

void TKJVGrid::Reset(int rows, int cols, int fixedRows, int fixedCols) {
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
    FModel->Reset(rows, cols, fixedRows, fixedCols);
    FColWidths.assign(static_cast<size_t>(FModel->Cols()), FDefaultColWidth);
    for (int c = 0; c < FModel->Cols(); ++c) {
        setColumnHidden(c, false);
        setColumnWidth(c, FDefaultColWidth);
    }
    for (int r = 0; r < FModel->Rows(); ++r) {
        setRowHidden(r, false);
        setRowHeight(r, FLook.FRowSize);
    }
    FLastTopRow = -1;
    ApplyStretch();
}

void TKJVGrid::SetRowCount(int rows) {
    const int old = FModel->Rows();
    FModel->SetRowCount(rows);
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
bool TKJVGrid::IsValidCell(int row, int col) const {
    return FModel->Valid(row, col);
}

void TKJVGrid::SetColWidth(int col, int width) {
    if (col < 0 || col >= FModel->Cols()) {
        return;
    }
    width = std::max(0, width);
    FColWidths[static_cast<size_t>(col)] = width;
    setColumnWidth(col, width);
    if (FUpdateDepth == 0) {
        WidenForHeaders();
    }
    ApplyStretch();
}

int TKJVGrid::HeaderTextWidth(int col) const {
    int width = 0;
    for (int r = 0; r < FModel->FixedRows(); ++r) {
        const TKJVGridCell* cell = FModel->Cell(r, col);
        if (cell == nullptr || cell->SpanCols > 1 || cell->BaseRow >= 0 || cell->Rotated || cell->HasCheck ||
            cell->HasButton || cell->Text.isEmpty()) {
            continue;
        }
        width = std::max(width, QFontMetrics(FDelegate->CellFont(*cell)).horizontalAdvance(cell->Text));
    }
    return width;
}

void TKJVGrid::WidenForHeaders() {
    // A header is never cut: its column grows to show it (a hidden column stays hidden).
    for (int c = 0; c < FModel->Cols(); ++c) {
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

int TKJVGrid::ColWidth(int col) const {
    if (col < 0 || col >= FModel->Cols()) {
        return 0;
    }
    return FColWidths[static_cast<size_t>(col)];
}

void TKJVGrid::SetDefaultColWidth(int width) {
    FDefaultColWidth = std::max(0, width);
    horizontalHeader()->setDefaultSectionSize(FDefaultColWidth);
}

void TKJVGrid::SetRowHeight(int row, int height) {
    if (row < 0 || row >= FModel->Rows()) {
        return;
    }
    setRowHeight(row, std::max(0, height));
}

int TKJVGrid::RowHeight(int row) const {
    if (row < 0 || row >= FModel->Rows()) {
        return 0;
    }
    return verticalHeader()->sectionSize(row);
}

int TKJVGrid::TextWidth(const QString& text, bool bold) const {
    QFont f = font();
    f.setBold(bold);
    return QFontMetrics(f).horizontalAdvance(text);
}

int TKJVGrid::ColTextWidth(int col) const {
    int width = 0;
    for (int r = 0; r < FModel->Rows(); ++r) {
        const TKJVGridCell* cell = FModel->Cell(r, col);
        if (cell == nullptr || cell->SpanCols > 1 || cell->BaseRow >= 0 || cell->Rotated) {
            continue;
        }
        width = std::max(width, QFontMetrics(FDelegate->CellFont(*cell)).horizontalAdvance(cell->Text));
    }
    return width;
}

void TKJVGrid::FitCol(int col, const QStringList& widest, int minWidth) {
    constexpr int kPad = 10; // the text's inset on both sides, with room to spare
    int width = std::max(minWidth, ColTextWidth(col) + kPad);
    for (const QString& text : widest) {
        width = std::max(width, TextWidth(text, true) + kPad);
    }
    SetColWidth(col, width);
}

int TKJVGrid::RotatedTextWidth(int row, int col, int height) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    if (cell == nullptr) {
        return 0;
    }
    const QFontMetrics metrics(FDelegate->CellFont(*cell));
    const int lines = static_cast<int>(
        TKJVGridDelegate::WrapLines(cell->Text, metrics, height - 2 * TKJVGridDelegate::RotatedInset).size());
    return lines * TKJVGridDelegate::RotatedLineHeight(metrics) + 2 * TKJVGridDelegate::RotatedInset;
}

void TKJVGrid::SetStretchCol(int col) {
    FStretchCol = col;
    ApplyStretch();
}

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

void TKJVGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    ApplyStretch();
}

void TKJVGrid::Unmerge(int row, int col) {
    TKJVGridCell* base = FModel->CellForEdit(row, col);
    if (base == nullptr || (base->SpanRows == 1 && base->SpanCols == 1)) {
        return;
    }
    for (int r = row; r < row + base->SpanRows; ++r) {
        for (int c = col; c < col + base->SpanCols; ++c) {
            if (TKJVGridCell* cell = FModel->CellForEdit(r, c); cell != nullptr && cell != base) {
                cell->BaseRow = -1;
                cell->BaseCol = -1;
            }
        }
    }
    base->SpanRows = 1;
    base->SpanCols = 1;
    setSpan(row, col, 1, 1);
}

void TKJVGrid::Merge(int row, int col, int rowSpan, int colSpan) {
    if (!FModel->Valid(row, col)) {
        return;
    }
    rowSpan = std::clamp(rowSpan, 1, FModel->Rows() - row);
    colSpan = std::clamp(colSpan, 1, FModel->Cols() - col);
    // Any span overlapping the new one goes first.
    for (int r = row; r < row + rowSpan; ++r) {
        for (int c = col; c < col + colSpan; ++c) {
            const TKJVGridCell* cell = FModel->Cell(r, c);
            if (cell->BaseRow >= 0) {
                Unmerge(cell->BaseRow, cell->BaseCol);
            } else {
                Unmerge(r, c);
            }
        }
    }
    if (rowSpan == 1 && colSpan == 1) {
        return;
    }
    TKJVGridCell* base = FModel->CellForEdit(row, col);
    base->SpanRows = rowSpan;
    base->SpanCols = colSpan;
    for (int r = row; r < row + rowSpan; ++r) {
        for (int c = col; c < col + colSpan; ++c) {
            if (r != row || c != col) {
                TKJVGridCell* cell = FModel->CellForEdit(r, c);
                cell->BaseRow = row;
                cell->BaseCol = col;
            }
        }
    }
    setSpan(row, col, rowSpan, colSpan);
}

bool TKJVGrid::IsMergedBase(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    return cell != nullptr && (cell->SpanRows > 1 || cell->SpanCols > 1);
}

bool TKJVGrid::IsMerged(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    return cell != nullptr && (cell->SpanRows > 1 || cell->SpanCols > 1 || cell->BaseRow >= 0);
}

// --- Cell content ---------------------------------------------------------------------------------------

namespace {
template <typename F>
void EditCell(TKJVGridModel* model, int row, int col, F&& change) {
    if (TKJVGridCell* cell = model->CellForEdit(row, col)) {
        change(*cell);
        model->Changed(row, col);
    }
}
} // namespace

void TKJVGrid::SetText(int row, int col, const QString& text) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) { c.Text = text; });
    if (row < FModel->FixedRows() && FUpdateDepth == 0) {
        WidenForHeaders();
    }
}

bool TKJVGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // A cell without a hint of its own whose text is cut shows the whole text.
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const TKJVGridCell* cell = index.isValid() ? FModel->Cell(index.row(), index.column()) : nullptr;
        if (cell != nullptr && cell->BaseRow >= 0) {
            cell = FModel->Cell(cell->BaseRow, cell->BaseCol);
        }
        if (cell != nullptr && cell->Hint.isEmpty() && !cell->Text.isEmpty() && !cell->Rotated) {
            const int room = visualRect(index).width() - kHeaderPad;
            if (QFontMetrics(FDelegate->CellFont(*cell)).horizontalAdvance(cell->Text) > room) {
                QToolTip::showText(help->globalPos(), cell->Text, viewport());
            } else {
                QToolTip::hideText();
            }
            return true;
        }
    }
    return QTableView::viewportEvent(event);
}

QString TKJVGrid::Text(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    return cell != nullptr ? cell->Text : QString();
}

void TKJVGrid::SetAlign(int row, int col, Qt::Alignment align) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) { c.Align = align; });
}

void TKJVGrid::SetBold(int row, int col, bool bold) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) { c.Bold = bold; });
}

void TKJVGrid::SetItalic(int row, int col, bool italic) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) { c.Italic = italic; });
}

void TKJVGrid::SetFontSize(int row, int col, int points) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) { c.FontSize = std::clamp(points, 0, 200); });
}

void TKJVGrid::SetFontColor(int row, int col, const QColor& color) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) { c.FontColor = color; });
}

void TKJVGrid::SetRowFontColor(int row, const QColor& color) {
    for (int c = 0; c < FModel->Cols(); ++c) {
        SetFontColor(row, c, color);
    }
}

void TKJVGrid::SetCellColor(int row, int col, const QColor& color) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) { c.Color = color; });
}

void TKJVGrid::SetCellBorders(int row, int col, Qt::Edges AEdges, const QColor& AColor) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) {
        c.Borders = AEdges;
        c.BorderColor = AColor;
    });
}

void TKJVGrid::SetHint(int row, int col, const QString& hint) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) { c.Hint = hint; });
}

QColor TKJVGrid::FontColor(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    return cell != nullptr ? cell->FontColor : QColor();
}

QColor TKJVGrid::CellColor(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    return cell != nullptr ? cell->Color : QColor();
}

bool TKJVGrid::IsRotated(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    return cell != nullptr && cell->Rotated;
}

bool TKJVGrid::IsBold(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    return cell != nullptr && cell->Bold;
}

QString TKJVGrid::Hint(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    return cell != nullptr ? cell->Hint : QString();
}

bool TKJVGrid::HasImage(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    return cell != nullptr && !cell->Image.isNull();
}

Qt::Edges TKJVGrid::CellBorders(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    return cell != nullptr ? cell->Borders : Qt::Edges();
}

void TKJVGrid::SetRotated(int row, int col, bool rotated) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) { c.Rotated = rotated; });
}

void TKJVGrid::SetImage(int row, int col, const QPixmap& AImage, Qt::Alignment AAlign) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) {
        c.Image = AImage;
        c.ImageAlign = AAlign;
    });
}

void TKJVGrid::SetCellData(int row, int col, const QVariant& value) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) { c.Data = value; });
}

QVariant TKJVGrid::CellData(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    return cell != nullptr ? cell->Data : QVariant();
}

void TKJVGrid::AddCheckBox(int row, int col, bool checked) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) {
        c.HasCheck = true;
        c.Checked = checked;
    });
}

bool TKJVGrid::HasCheckBox(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    return cell != nullptr && cell->HasCheck;
}

bool TKJVGrid::IsChecked(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    return cell != nullptr && cell->HasCheck && cell->Checked;
}

void TKJVGrid::SetChecked(int row, int col, bool checked, bool notify) {
    TKJVGridCell* cell = FModel->CellForEdit(row, col);
    if (cell == nullptr || !cell->HasCheck || cell->Checked == checked) {
        return;
    }
    cell->Checked = checked;
    FModel->Changed(row, col);
    NotifyGridCheckChanged(*this, row, col);
    if (notify) {
        emit CheckToggled(row, col, checked);
    }
}

void TKJVGrid::AddButton(int row, int col, const QString& ACaption, const QColor& textColor, bool ABold) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) {
        c.HasButton = true;
        c.ButtonCaption = ACaption;
        c.ButtonColor = textColor;
        c.ButtonBold = ABold;
    });
}

bool TKJVGrid::HasButton(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    return cell != nullptr && cell->HasButton;
}

void TKJVGrid::RemoveButton(int row, int col) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) {
        c.HasButton = false;
        c.ButtonCaption.clear();
    });
}

void TKJVGrid::SetBar(int row, int col, const TKJVGridBar& bar) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) { c.Bar = bar; });
}

void TKJVGrid::RemoveBar(int row, int col) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) { c.Bar.reset(); });
}

std::optional<TKJVGridBar> TKJVGrid::Bar(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    return cell != nullptr ? cell->Bar : std::nullopt;
}

void TKJVGrid::ClearCell(int row, int col) {
    EditCell(FModel, row, col, [&](TKJVGridCell& c) {
        TKJVGridCell fresh;
        fresh.SpanRows = c.SpanRows;
        fresh.SpanCols = c.SpanCols;
        fresh.BaseRow = c.BaseRow;
        fresh.BaseCol = c.BaseCol;
        c = fresh;
    });
}

// --- Nodes ------------------------------------------------------------------------------------------------

void TKJVGrid::AddNode(int row, int span, int level) {
    TKJVGridRowInfo* info = FModel->Row(row);
    if (info == nullptr) {
        return;
    }
    info->NodeSpan = std::clamp(span, 1, FModel->Rows() - row);
    info->NodeLevel = std::clamp(level, 0, 20);
    info->Collapsed = false;
    RefreshRowVisibility();
    FModel->Changed(row, FNodeColumn);
}

bool TKJVGrid::IsNode(int row) const {
    const TKJVGridRowInfo* info = FModel->Row(row);
    return info != nullptr && info->NodeSpan > 0;
}

int TKJVGrid::NodeSpan(int row) const {
    const TKJVGridRowInfo* info = FModel->Row(row);
    return info != nullptr ? info->NodeSpan : 0;
}

bool TKJVGrid::IsCollapsed(int row) const {
    const TKJVGridRowInfo* info = FModel->Row(row);
    return info != nullptr && info->NodeSpan > 0 && info->Collapsed;
}

void TKJVGrid::SetCollapsed(int row, bool collapsed, bool notify) {
    TKJVGridRowInfo* info = FModel->Row(row);
    if (info == nullptr || info->NodeSpan == 0 || info->Collapsed == collapsed) {
        return;
    }
    info->Collapsed = collapsed;
    RefreshRowVisibility();
    FModel->Changed(row, FNodeColumn);
    if (notify) {
        emit NodeToggled(row, !collapsed);
    }
}

void TKJVGrid::ExpandAll() {
    for (int r = 0; r < FModel->Rows(); ++r) {
        if (TKJVGridRowInfo* info = FModel->Row(r); info->NodeSpan > 0) {
            info->Collapsed = false;
        }
    }
    RefreshRowVisibility();
    viewport()->update();
}

void TKJVGrid::CollapseAll() {
    for (int r = 0; r < FModel->Rows(); ++r) {
        if (TKJVGridRowInfo* info = FModel->Row(r); info->NodeSpan > 0) {
            info->Collapsed = true;
        }
    }
    RefreshRowVisibility();
    viewport()->update();
}

int TKJVGrid::NodeOf(int row) const {
    if (row < 0 || row >= FModel->Rows()) {
        return -1;
    }
    for (int r = row; r >= 0; --r) {
        const TKJVGridRowInfo* info = FModel->Row(r);
        if (info->NodeSpan > 0 && r + info->NodeSpan > row) {
            return r;
        }
    }
    return -1;
}

bool TKJVGrid::IsRowVisible(int row) const {
    return row >= 0 && row < FModel->Rows() && !isRowHidden(row);
}

void TKJVGrid::SetNodeColumn(int col) {
    FNodeColumn = std::max(0, col);
}
int TKJVGrid::NodeColumn() const {
    return FNodeColumn;
}

void TKJVGrid::RefreshRowVisibility() {
    int hiddenUntil = -1;
    for (int r = 0; r < FModel->Rows(); ++r) {
        const bool hidden = r < hiddenUntil;
        if (isRowHidden(r) != hidden) {
            setRowHidden(r, hidden);
        }
        const TKJVGridRowInfo* info = FModel->Row(r);
        if (info->NodeSpan > 0 && info->Collapsed) {
            hiddenUntil = std::max(hiddenUntil, r + info->NodeSpan);
        }
    }
}

// --- Look, selection, scrolling -----------------------------------------------------------------------

void TKJVGrid::ApplyLook(const kj::TKJGridLook& look) {
    FLook = look;
    FLook.FFontSize = std::clamp(FLook.FFontSize, 4, 72);
    FLook.FRowSize = std::clamp(FLook.FRowSize, 4, 400);
    QFont f(
        QString::fromUtf8(kj::TKJGridLook::FontName.data(), static_cast<qsizetype>(kj::TKJGridLook::FontName.size())));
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

void TKJVGrid::SetShowActiveRow(bool show) {
    FShowActiveRow = show;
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

void TKJVGrid::SelectCell(int row, int col) {
    if (!FModel->Valid(row, col) || FModel->IsFixed(row, col)) {
        return;
    }
    setCurrentIndex(FModel->index(row, col));
}

void TKJVGrid::SelectRow(int row) {
    int col = CurrentCol();
    if (col < FModel->FixedCols()) {
        col = FModel->FixedCols();
    }
    SelectCell(row, col);
}

int TKJVGrid::TopRow() const {
    const int top = rowAt(FixedHeight());
    return std::max(top, FModel->FixedRows());
}

void TKJVGrid::SetTopRow(int row) {
    if (FModel->Rows() == 0) {
        return;
    }
    if (row <= FModel->FixedRows()) {
        verticalScrollBar()->setValue(0);
        return;
    }
    row = std::min(row, FModel->Rows() - 1);
    while (row < FModel->Rows() - 1 && isRowHidden(row)) {
        ++row;
    }
    const int contentY = rowViewportPosition(row) + verticalOffset();
    verticalScrollBar()->setValue(std::max(0, contentY - FixedHeight()));
}

// --- Frozen fixed rows and columns -----------------------------------------------------------------
//
// The view scrolls by pixels as usual; the fixed rows and columns are painted again at their frozen
// place over whatever slid under them, and hit testing and cell rectangles use the frozen places.

int TKJVGrid::FixedHeight() const {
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

int TKJVGrid::RowY(int row) const {
    if (row >= FModel->FixedRows()) {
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

int TKJVGrid::ColX(int col) const {
    if (col >= FModel->FixedCols()) {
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

QRect TKJVGrid::FrozenCellRect(int row, int col) const {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    if (cell == nullptr) {
        return {};
    }
    const int lastRow = std::min(FModel->Rows() - 1, row + cell->SpanRows - 1);
    const int lastCol = std::min(FModel->Cols() - 1, col + cell->SpanCols - 1);
    const int x0 = ColX(col);
    const int y0 = RowY(row);
    const int x1 = ColX(lastCol) + (isColumnHidden(lastCol) ? 0 : columnWidth(lastCol));
    const int y1 = RowY(lastRow) + (isRowHidden(lastRow) ? 0 : rowHeight(lastRow));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

QModelIndex TKJVGrid::indexAt(const QPoint& point) const {
    if (FModel->FixedRows() == 0 && FModel->FixedCols() == 0) {
        return QTableView::indexAt(point);
    }
    const int fixedH = FixedHeight();
    const int fixedW = FixedWidth();
    int row = -1;
    int col = -1;
    if (point.y() >= 0 && point.y() < fixedH) {
        int y = 0;
        for (int r = 0; r < FModel->FixedRows() && row < 0; ++r) {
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
        for (int c = 0; c < FModel->FixedCols() && col < 0; ++c) {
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
    const TKJVGridCell* cell = FModel->Cell(row, col);
    if (cell == nullptr) {
        return {};
    }
    if (cell->BaseRow >= 0) {
        return FModel->index(cell->BaseRow, cell->BaseCol);
    }
    return FModel->index(row, col);
}

QRect TKJVGrid::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || (FModel->FixedRows() == 0 && FModel->FixedCols() == 0)) {
        return QTableView::visualRect(index);
    }
    if (isRowHidden(index.row()) || isColumnHidden(index.column())) {
        return {};
    }
    return FrozenCellRect(index.row(), index.column());
}

void TKJVGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || (FModel->FixedRows() == 0 && FModel->FixedCols() == 0)) {
        QTableView::scrollTo(index, hint);
        return;
    }
    const int row = index.row();
    const int col = index.column();
    if (row >= FModel->FixedRows() && !isRowHidden(row)) {
        const int fixedH = FixedHeight();
        const int viewH = viewport()->height();
        const int offset = verticalOffset();
        const int y = rowViewportPosition(row) + offset;
        const int h = rowHeight(row);
        int target = offset;
        if (hint == QAbstractItemView::PositionAtTop || y - offset < fixedH) {
            target = y - fixedH;
        } else if (hint == QAbstractItemView::PositionAtBottom || y + h - offset > viewH) {
            target = y + h - viewH;
        } else if (hint == QAbstractItemView::PositionAtCenter) {
            target = y - fixedH - (viewH - fixedH - h) / 2;
        }
        verticalScrollBar()->setValue(std::max(0, target));
    }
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

void TKJVGrid::PaintFrozenCell(QPainter& painter, int row, int col) {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    if (cell == nullptr || cell->BaseRow >= 0 || isRowHidden(row) || isColumnHidden(col)) {
        return;
    }
    const QRect rect = FrozenCellRect(row, col);
    if (rect.isEmpty()) {
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = rect.adjusted(0, 0, -1, -1);
    FDelegate->paint(&painter, option, FModel->index(row, col));
    painter.setPen(QColor(0xD0, 0xD0, 0xD0));
    painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
}

void TKJVGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    const bool underRows = FModel->FixedRows() > 0 && verticalOffset() > 0;
    const bool underCols = FModel->FixedCols() > 0 && horizontalOffset() > 0;
    if (!underRows && !underCols) {
        return;
    }
    QPainter painter(viewport());
    const int first = std::max(FModel->FixedRows(), rowAt(0) < 0 ? FModel->FixedRows() : rowAt(0));
    const int lastVisible = rowAt(viewport()->height() - 1);
    const int last = lastVisible < 0 ? FModel->Rows() - 1 : lastVisible;
    if (underCols) {
        painter.save();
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
    painter.setClipRect(QRect(0, 0, FixedWidth(), FixedHeight()));
    for (int r = 0; r < FModel->FixedRows(); ++r) {
        for (int c = 0; c < FModel->FixedCols(); ++c) {
            PaintFrozenCell(painter, r, c);
        }
    }
    painter.restore();
}

void TKJVGrid::OnScrolled() {
    const int top = TopRow();
    if (top != FLastTopRow) {
        FLastTopRow = top;
        emit TopRowChanged(top);
    }
}

void TKJVGrid::SyncRowsWith(TKJVGrid* other, int offset) {
    if (other == nullptr || other == this) {
        return;
    }
    auto link = [](TKJVGrid* from, TKJVGrid* to, int delta) {
        connect(from, &TKJVGrid::CurrentRowChanged, to, [from, to, delta](int row, int) {
            if (from->FSyncing || to->FSyncing || row < 0 || to->RowCount() != from->RowCount() + delta) {
                return;
            }
            from->FSyncing = true;
            to->SelectRow(row + delta);
            from->FSyncing = false;
        });
        connect(from, &TKJVGrid::TopRowChanged, to, [from, to, delta](int row) {
            if (from->FSyncing || to->FSyncing) {
                return;
            }
            if (from->RowCount() <= std::max(0, -delta) || to->RowCount() <= std::max(0, delta)) {
                return;
            }
            from->FSyncing = true;
            to->SetTopRow(row + delta);
            from->FSyncing = false;
        });
    };
    link(this, other, offset);
    link(other, this, -offset);
}

void TKJVGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    const int row = current.isValid() ? current.row() : -1;
    const int prev = previous.isValid() ? previous.row() : -1;
    viewport()->update();
    if (current.isValid()) {
        emit CellSelected(current.row(), current.column());
    }
    if (row != prev) {
        emit CurrentRowChanged(row, prev);
    }
}

QModelIndex TKJVGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex next = QTableView::moveCursor(cursorAction, modifiers);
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

bool TKJVGrid::HandleCellPress(int row, int col, const QPoint& pos, bool release) {
    const TKJVGridCell* cell = FModel->Cell(row, col);
    if (cell == nullptr) {
        return false;
    }
    const QRect rect = visualRect(FModel->index(row, col));
    if (const TKJVGridRowInfo* info = FModel->Row(row); info->NodeSpan > 0 && col == FNodeColumn) {
        if (TKJVGridDelegate::NodeButtonRect(rect, info->NodeLevel).adjusted(-2, -2, 2, 2).contains(pos)) {
            if (!release) {
                SetCollapsed(row, !info->Collapsed, true);
            }
            return true;
        }
    }
    if (cell->HasButton) {
        if (!release) {
            FPressRow = row;
            FPressCol = col;
        } else if (FPressRow == row && FPressCol == col) {
            FPressRow = FPressCol = -1;
            emit ButtonClicked(row, col);
        }
        return true;
    }
    if (cell->HasCheck) {
        if (!release) {
            SetChecked(row, col, !cell->Checked, true);
        }
        // The row of a non-fixed check box is selected as for any click.
        return FModel->IsFixed(row, col);
    }
    return false;
}

void TKJVGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && idx.isValid()) {
        if (state() == QAbstractItemView::EditingState) {
            CloseEditor();
        }
        const int row = idx.row();
        const int col = idx.column();
        emit CellClicked(row, col);
        if (HandleCellPress(row, col, event->position().toPoint(), false) || FModel->IsFixed(row, col)) {
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void TKJVGrid::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && idx.isValid()) {
        if (HandleCellPress(idx.row(), idx.column(), event->position().toPoint(), true) ||
            FModel->IsFixed(idx.row(), idx.column())) {
            event->accept();
            return;
        }
    }
    FPressRow = FPressCol = -1;
    QTableView::mouseReleaseEvent(event);
}

void TKJVGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && idx.isValid()) {
        const TKJVGridCell* cell = FModel->Cell(idx.row(), idx.column());
        const bool special = cell->HasCheck || cell->HasButton || FModel->IsFixed(idx.row(), idx.column()) ||
                             (FModel->Row(idx.row())->NodeSpan > 0 && idx.column() == FNodeColumn);
        if (special) {
            // A double click counts as a second click on check boxes, buttons and node buttons.
            HandleCellPress(idx.row(), idx.column(), event->position().toPoint(), false);
            event->accept();
            return;
        }
    }
    QTableView::mouseDoubleClickEvent(event);
}

void TKJVGrid::keyPressEvent(QKeyEvent* event) {
    const int row = CurrentRow();
    const int col = CurrentCol();
    if (event->matches(QKeySequence::Paste)) {
        emit PasteRequested(QGuiApplication::clipboard()->text());
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        CopyTextToClipboard(Text(row, col));
        event->accept();
        return;
    }
    if (state() != QAbstractItemView::EditingState && FModel->Valid(row, col)) {
        if (event->key() == Qt::Key_Space && HasCheckBox(row, col)) {
            SetChecked(row, col, !IsChecked(row, col), true);
            event->accept();
            return;
        }
        const int node = NodeOf(row);
        if (node == row && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus)) {
            SetCollapsed(row, event->key() == Qt::Key_Minus, true);
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// --- Editing ------------------------------------------------------------------------------------------

void TKJVGrid::SetEditorProvider(EditorProvider provider) {
    FEditorProvider = std::move(provider);
}

bool TKJVGrid::IsEditing() const {
    return state() == QAbstractItemView::EditingState;
}

void TKJVGrid::CloseEditor() {
    if (state() != QAbstractItemView::EditingState) {
        return;
    }
    QWidget* editor = indexWidget(FModel->index(FDelegate->EditRow(), FDelegate->EditCol()));
    if (editor == nullptr) {
        editor = indexWidget(currentIndex());
    }
    if (editor != nullptr) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool TKJVGrid::IsRefused(int row, int col) const {
    return row >= 0 && row == FRefusedRow && col == FRefusedCol;
}

QString TKJVGrid::RefusalMessage() const {
    return FRefusal;
}

void TKJVGrid::ClearRefusal() {
    if (FRefusedRow < 0) {
        return;
    }
    if (FModel->Valid(FRefusedRow, FRefusedCol) && FModel->Cell(FRefusedRow, FRefusedCol)->Hint == FRefusal) {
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

void TKJVGrid::commitData(QWidget* editor) {
    FDelegate->BeginCommit();
    QTableView::commitData(editor);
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
        FRefusedOldHint = FModel->Cell(row, col) != nullptr ? FModel->Cell(row, col)->Hint : QString();
        SetHint(row, col, FRefusal);
        // Said at once beside the cell (a tooltip alone may never show), for a while.
        const QRect cell = visualRect(FModel->index(row, col));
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
    ClearRefusal();
    if (const std::optional<double> value = FDelegate->CommittedValue()) {
        emit ValueEdited(row, col, *value);
    }
    emit EditDone(row, col);
}

// --- Update bracket -----------------------------------------------------------------------------------

void TKJVGrid::BeginUpdate() {
    if (FUpdateDepth++ == 0) {
        setUpdatesEnabled(false);
        FModel->SetQuiet(true);
    }
}

void TKJVGrid::EndUpdate() {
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
    std::vector<QStringList> rows;
    rows.reserve(static_cast<size_t>(FModel->Rows()));
    for (int r = 0; r < FModel->Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < FModel->Cols(); ++c) {
            const TKJVGridCell* cell = FModel->Cell(r, c);
            cells << (cell->BaseRow >= 0 ? QString() : cell->Text);
        }
        rows.push_back(cells);
    }
    return JoinTabText(rows);
}

KJVPaintLock::KJVPaintLock(QWidget* widget)
    : FWidget(widget), FWasOffItself(widget->testAttribute(Qt::WA_ForceUpdatesDisabled)) {
    FWidget->setUpdatesEnabled(false);
}

KJVPaintLock::~KJVPaintLock() {
    FWidget->setUpdatesEnabled(!FWasOffItself);
}

QString JoinTabText(const std::vector<QStringList>& rows) {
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
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

} // namespace kjv
