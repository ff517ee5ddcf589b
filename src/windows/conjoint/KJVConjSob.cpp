/*
 * Shows the source-of-business table of the main scenario as a grid that stands beside the
 * scenario grid, one row lower because it has two header rows where the scenario grid has one.
 * FillSofBGrid rebuilds the grid, FTable and FTableCols together from the session's latest result.
 * The copy and export methods read only those two fields, so they always show the last fill. A
 * change of display mode refills from the stored results without asking for new ones, and the mode
 * also shapes the copied text.
 */
#include "windows/conjoint/KJVConjSob.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "model/data/KJConjOffer.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJVars.h"
#include "model/files/KJProject.h"
#include "windows/common/KJVDialogs.h"
#include "windows/common/KJVText.h"
#include "windows/conjoint/KJVConjResultView.h"
#include "windows/conjoint/KJVConjTabCommon.h"
#include "windows/grid/KJVGrid.h"
#include "windows/grid/KJVGridTable.h"
#include "windows/main/KJVUser_Form.h"
#include "xr/XRStrings.h"

namespace kjv {

namespace {

// The N column is the grid's first column. It holds only an icon, a level in its cell data and an
// "N = n" hint.
constexpr int kNCol = 0;
// Wide enough for the 12-pixel icon drawn by NIcon.
constexpr int kNWidth = 20;
constexpr int kSeparatorWidth = 5;
// Used only by ApplyHeaderHeights. FillSofBGrid sets the same two header rows itself.
constexpr int kHeaderRows = 2;

// Used both for the text of off-market cells and for the separator columns' right border.
const QColor kInactiveColor(0xC0, 0xC0, 0xC0);
const QColor kBarColor(0xB4, 0x8C, 0xAA);
const QColor kValueBarColor(0xDA, 0xC8, 0xDA);

// The N icons: enough respondents (a green disc), few (an amber triangle), too few (a red disc with a
// white bar).
QPixmap NIcon(int ALevel) {
    // A 12 by 12 transparent pixmap. Any level other than 0 or 1 draws the red form, so a negative
    // level shows as too few.
    QPixmap image(12, 12);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (ALevel == 0) {
        painter.setBrush(QColor(0x30, 0xA0, 0x40));
        painter.drawEllipse(QRectF(1, 1, 10, 10));
    } else if (ALevel == 1) {
        painter.setBrush(QColor(0xF0, 0xA0, 0x00));
        const QPointF corners[] = {{6, 1}, {11, 11}, {1, 11}};
        painter.drawPolygon(corners, 3);
    } else {
        painter.setBrush(QColor(0xD0, 0x20, 0x20));
        painter.drawEllipse(QRectF(1, 1, 10, 10));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(3, 5, 6, 2));
    }
    return image;
}

// The categorical survey variables, whose categories lie end to end in an offer's source of business.
std::vector<const kj::TKJVarCAT*> SofBVars(const kj::TKJVars& AVars) {
    // Keeps the order of AVars and skips every index for which AtCAT gives nullptr. FillSofBGrid
    // relies on this order matching the table's FVariables entry by entry.
    std::vector<const kj::TKJVarCAT*> vars;
    for (int v = 0; v < AVars.Count(); ++v) {
        if (const kj::TKJVarCAT* var = AVars.AtCAT(v)) {
            vars.push_back(var);
        }
    }
    return vars;
}

} // namespace

TKJVConjSofBView::TKJVConjSofBView(const TKJVConjPane& APane, QWidget* AParent) : TKJVConjResultView(APane, AParent) {
    // The page is the view itself; the member exists so the control can be reached by its design
    // name.
    ConjSofB_Page = this;
    setObjectName(QStringLiteral("ConjSofB_Page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ConjSofB_Grid = new TKJVGrid(this);
    ConjSofB_Grid->setObjectName(QStringLiteral("ConjSofB_Grid"));
    column->addWidget(ConjSofB_Grid);

    // Created without a parent. ToolPanel() hands it out to be placed outside this view's layout.
    FToolPanel = new QWidget();
    FToolPanel->setObjectName(QStringLiteral("ConjSofBTool_Panel"));
    auto* tools = new QHBoxLayout(FToolPanel);
    tools->setContentsMargins(0, 0, 0, 0);
    ConjSofBShow_Label = new QLabel(FToolPanel);
    ConjSofBShow_Label->setObjectName(QStringLiteral("ConjSofBShow_Label"));
    ConjSofBShow_Combo = new QComboBox(FToolPanel);
    ConjSofBShow_Combo->setObjectName(QStringLiteral("ConjSofBShow_Combo"));
    ConjSofBShow_Combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Three placeholder items whose indices are the TShowMode values; SetLangSet gives them their
    // texts.
    ConjSofBShow_Combo->addItems({QString(), QString(), QString()});
    ConjSofBShow_Combo->setCurrentIndex(ShowValue);
    ConjSofBShow_Label->setBuddy(ConjSofBShow_Combo);
    tools->addWidget(ConjSofBShow_Label);
    tools->addWidget(ConjSofBShow_Combo);
    // Any index change, including one made in code, refills the grid through
    // ConjSofBShow_ComboChange.
    connect(ConjSofBShow_Combo, &QComboBox::currentIndexChanged, this, &TKJVConjSofBView::ConjSofBShow_ComboChange);

    CopySofB_MenuItem = new QAction(this);
    CopySofB_MenuItem->setObjectName(QStringLiteral("ConjSofBCopy_MenuItem"));
    connect(CopySofB_MenuItem, &QAction::triggered, this, [this] { CopyTextToClipboard(SofBCopyText()); });

    // Offset 1 is the same row shift that CopyOfferRowHeights and FollowScenarioGrid use in
    // FillSofBGrid.
    FScen.SyncRowsWith(ConjSofB_Grid, 1);
}

QString TKJVConjSofBView::TabCaption() const {
    return LangText("Źródło biznesu", "SOB");
}

QString TKJVConjSofBView::ScenarioGroupCaption() const {
    return LangQStr("[PL]Scenariusze: Źródło biznesu[EN]Scenarios: Source of Business");
}

void TKJVConjSofBView::SetLangSet() {
    ConjSofBShow_Label->setText(LangText("Pokaż:", "Show:"));
    // Changing the item texts must not reach ConjSofBShow_ComboChange and refill the grid.
    const QSignalBlocker block(ConjSofBShow_Combo);
    ConjSofBShow_Combo->setItemText(ShowValue, LangText("tylko wartość", "only value"));
    ConjSofBShow_Combo->setItemText(ShowBar, LangText("tylko wykres", "only chart"));
    ConjSofBShow_Combo->setItemText(ShowValueAndBar, LangText("wartość i wykres", "value and chart"));
    SetControlHint(ConjSofBShow_Combo, LangText("Sposób pokazania udziałów", "How the shares show"));
    CopySofB_MenuItem->setText(
        LangText("Kopiuj tabelę źródła biznesu do schowka jako TXT", "Copy SOB table to clipboard as TXT"));
    SetControlHint(ConjSofB_Grid, LangText("Źródło biznesu ofert", "Source of business of the offers"),
                   LangText("Jak preferujący ofertę rozkładają się w kategoriach zmiennych",
                            "How the offer's preferrers spread over the variables' categories"));
}

void TKJVConjSofBView::RefreshGrids() {
    ApplyGridLook(*ConjSofB_Grid, FSession.User());
}

void TKJVConjSofBView::FillCopyMenu(QMenu& AMenu) {
    AMenu.addAction(CopySofB_MenuItem);
}

void TKJVConjSofBView::ApplyHeaderHeights() {
    const int height = FSession.User().FRowSize;
    // The scenario grid's single header row gets twice the row size so that it spans this grid's
    // two header rows.
    FScen.SetRowHeight(0, 2 * height);
    // Bounded by RowCount because the grid may have just one row when no scenario is shown.
    for (int r = 0; r < kHeaderRows && r < ConjSofB_Grid->RowCount(); ++r) {
        ConjSofB_Grid->SetRowHeight(r, height);
    }
}

void TKJVConjSofBView::RefreshView(bool ARebuild) {
    // Only asks for results. The grid itself is built in FillView.
    RequestResults(false, ARebuild);
}

void TKJVConjSofBView::FillView(bool ARebuild) {
    // ARebuild is ignored: every fill rebuilds the whole grid.
    FillSofBGrid();
}

void TKJVConjSofBView::ConjSofBShow_ComboChange(int) {
    // Only the look changes: the last results are shown again.
    const TKJVPaintLock paintLock(window());
    FillSofBGrid();
}

QString TKJVConjSofBView::OfferCellText(const kj::TKJCell& ACell) const {
    // With no number, or in value mode, this is the formatted cell. In both bar modes it is the
    // whole bar position, so 0.374 gives "37".
    if (!ACell.IsNumber() || ConjSofBShow_Combo->currentIndex() == ShowValue) {
        return CellText(ACell);
    }
    // A number cell without a value counts as a share of 0.
    return QString::number(BarPosition(ACell.FValue.value_or(0.0)));
}

int TKJVConjSofBView::BarPosition(double AShare) {
    // Clamps to 0..1 and rounds to the nearest whole percent. For example, 0.374 gives 37, 1.3
    // gives 100 and -0.2 gives 0.
    return static_cast<int>(std::nearbyint(std::clamp(AShare, 0.0, 1.0) * 100.0));
}

void TKJVConjSofBView::FillOfferCell(int ARow, int ACol, const kj::TKJCell& ACell) {
    TKJVGrid& grid = *ConjSofB_Grid;
    grid.SetAlign(ARow, ACol, Qt::AlignRight | Qt::AlignVCenter);
    // Non-number cells never get a bar, whatever the mode.
    if (!ACell.IsNumber()) {
        // Off the market.
        grid.SetText(ARow, ACol, CellText(ACell));
        grid.SetFontColor(ARow, ACol, kInactiveColor);
        return;
    }
    const int mode = ConjSofBShow_Combo->currentIndex();
    if (mode == ShowValue) {
        grid.SetText(ARow, ACol, CellText(ACell));
        return;
    }
    const int whole = BarPosition(ACell.FValue.value_or(0.0));
    TKJVGridBar bar;
    // The bar's scale is whole percents, matching BarPosition.
    bar.FMin = 0;
    bar.FMax = 100;
    bar.FPos = whole;
    if (mode == ShowBar) {
        // The number in the bar's colour on the bar and in white beside it: only the bar shows.
        bar.FFillColor = kBarColor;
        bar.FTextOnFill = kBarColor;
        bar.FTextOnBack = Qt::white;
    } else {
        bar.FFillColor = kValueBarColor;
        bar.FFormat = QStringLiteral("%d%%");
        bar.FTextOnFill = Qt::black;
        bar.FTextOnBack = Qt::black;
    }
    // In both bar modes the cell text is the whole position, the same number the copy text writes.
    grid.SetText(ARow, ACol, OfferCellText(ACell));
    grid.SetBar(ARow, ACol, bar);
}

void TKJVConjSofBView::FillSofBGrid() {
    TKJVGrid& grid = *ConjSofB_Grid;
    const TKJVGrid& scen = FScen;
    const kj::TKJConjScenario* shown = FSession.ScenMain();
    const kj::TKJVUser& user = FSession.User();
    {
        // The update lock spans the whole rebuild, including the early path with no scenario.
        TKJVGridUpdate lock(grid);
        // First a blank 1×1 grid with an empty table and column map, so that with no shown
        // scenario the copy gives only headers and the export gives nothing.
        grid.Reset(1, 1, 0, 0);
        FTable.reset();
        FTableCols.clear();
        if (shown != nullptr) {
            FTable = kj::SofBTable(*shown, FSession.Result(shown), *FSession.Project().FVars);
            const kj::TKJSofBTable& table = *FTable;
            const std::vector<const kj::TKJVarCAT*> vars = SofBVars(*FSession.Project().FVars);
            // One N column, then each variable's categories plus one separator, minus the
            // separator after the last. For example, variables with 3 and 2 categories give 1 + 4
            // + 3 − 1 = 7 columns: N, three categories, a separator and two categories.
            int cols = 1;
            for (const kj::TKJVarCAT* var : vars) {
                cols += var->FValCount + 1;
            }
            cols -= vars.empty() ? 0 : 1; // separators stand only between two variables
            // One row more and one fixed row more than the scenario grid, for the second header
            // row, with the N column as the fixed column.
            grid.Reset(scen.RowCount() + 1, cols, scen.FixedRows() + 1, 1);
            // Starts every column at -1, so the N and separator columns stay unmapped.
            FTableCols.assign(static_cast<std::size_t>(std::max(cols, 0)), -1);
            grid.SetColWidth(kNCol, kNWidth);
            grid.SetText(0, kNCol, Q(table.Header(0)));
            grid.SetBold(0, kNCol, true);
            grid.SetAlign(0, kNCol, Qt::AlignCenter);
            // Each header row is half the scenario header's height and at least 1 pixel, in step
            // with ApplyHeaderHeights.
            const int headerHeight = std::max(scen.RowHeight(0) / 2, 1);
            grid.SetRowHeight(0, headerHeight);
            grid.SetRowHeight(1, headerHeight);
            CopyOfferRowHeights(grid, scen, 1);
            // The narrowest category column fits "100%" plus 10 pixels.
            const int valueWidth = grid.TextWidth(QStringLiteral("100%")) + 10;

            // d is the first grid column of the current variable.
            int d = 1;
            for (std::size_t j = 0; j < vars.size(); ++j) {
                const kj::TKJVarCAT& var = *vars[j];
                // Relies on FVariables[j] describing the same variable as vars[j].
                const kj::TKJSofBVariable& variable = table.FVariables[j];
                grid.SetText(0, d, Q(variable.FName));
                grid.SetBold(0, d, true);
                grid.SetAlign(0, d, Qt::AlignCenter);
                // The name spans the variable's categories, or one column if it has none.
                grid.Merge(0, d, 1, std::max(var.FValCount, 1));
                for (int c = 0; c < var.FValCount; ++c) {
                    const int col = d + c;
                    // FFirstCol locates the variable's categories in the table's columns, and the
                    // map records each one for the copy text.
                    const int tableCol = variable.FFirstCol + c;
                    FTableCols[static_cast<std::size_t>(col)] = tableCol;
                    const QString label = Q(table.Header(tableCol));
                    grid.SetText(1, col, label);
                    grid.SetBold(1, col, true);
                    grid.SetAlign(1, col, Qt::AlignCenter);
                    grid.SetColWidth(col, std::max(valueWidth, grid.TextWidth(label, true) + 10));
                    // Offer i goes to row i + 2, below the two header rows. The bound keeps it
                    // inside the grid even if the scenario holds more offers than rows.
                    for (int i = 0; i < shown->Count() && i + 2 < grid.RowCount(); ++i) {
                        FillOfferCell(i + 2, col, table.Cell(i, tableCol));
                    }
                }
                // The first variable has no separator before it. Column d - 1 of every later
                // variable is the separator left over from the previous step of d.
                if (j > 0) {
                    // The separator before this variable: a thin silver line on its right edge.
                    grid.SetColWidth(d - 1, kSeparatorWidth);
                    for (int r = 0; r < grid.RowCount(); ++r) {
                        grid.SetCellBorders(r, d - 1, Qt::RightEdge, kInactiveColor);
                    }
                }
                // Skips the categories and one separator. For example, with d = 1 and 3
                // categories, d becomes 5 and column 4 is the separator.
                d += var.FValCount + 1;
            }
            for (int i = 0; i < shown->Count() && i + 2 < grid.RowCount(); ++i) {
                // Inactive offers get no icon, level or hint in the N column.
                if (!shown->Offer(i)->FActive) {
                    continue;
                }
                const int r = i + 2;
                const kj::TKJSimResult& result = FSession.Result(shown);
                // The base N is 0 when the result's array has no entry for this offer.
                const int n = static_cast<std::size_t>(i) < result.FSOBBaseNArr.size()
                                  ? result.FSOBBaseNArr[static_cast<std::size_t>(i)]
                                  : 0;
                // The level depends on the user's FOfferNW and FOfferNA settings and picks the
                // icon drawn by NIcon.
                const int level = kj::TKJConjScenario::GetSOBNLvl(result, i, user.FOfferNW, user.FOfferNA);
                grid.SetImage(r, kNCol, NIcon(level));
                grid.SetCellData(r, kNCol, level);
                grid.SetHint(r, kNCol, QStringLiteral("N = %1").arg(n));
            }
        }
    }
    // Runs after the update lock ends, so the grid scrolls to and selects the scenario's rows one
    // row lower.
    FollowScenarioGrid(grid, scen, 1);
}

// ---- copy ----------------------------------------------------------------------------------------------------

TKJVExportTables TKJVConjSofBView::ExportTables() const {
    // Empty when no table has been built; otherwise the single table named "SOB".
    TKJVExportTables tables;
    if (FTable) {
        tables.emplace_back("SOB", kj::NumberedRows(*FTable));
    }
    return tables;
}

QString TKJVConjSofBView::SofBCopyText() const {
    const TKJVGrid& grid = *ConjSofB_Grid;
    const TKJVGrid& scen = FScen;
    // The headers as the grid lays them out (variable names over their categories, separators between).
    std::vector<QStringList> rows = CopiedHeaderRows(grid, scen);
    // With no table, only the header rows and the weight and filter line.
    if (!FTable) {
        return JoinTabText(rows) + WeightAndFilterLine(FSession.Project());
    }
    const kj::TKJSofBTable& table = *FTable;
    // Copies only rows present in both the table and the grid.
    for (int i = 0; i < table.RowCount() && i + 2 < grid.RowCount(); ++i) {
        // The scenario grid has one header row, so offer i is in its row i + 1.
        QStringList cells = ScenarioAttrCells(scen, i + 1);
        // The grid shows only an icon in column 0, so the copy writes the table's column 0 text
        // there instead.
        cells << CellText(table.Cell(i, 0));
        // Follows the grid's columns from 1 on: separators give empty cells, and categories are
        // written through OfferCellText, so the display mode decides between formatted shares and
        // whole positions.
        for (std::size_t c = 1; c < FTableCols.size(); ++c) {
            cells << (FTableCols[c] >= 0 ? OfferCellText(table.Cell(i, FTableCols[c])) : QString());
        }
        rows.push_back(cells);
    }
    // The table's notes line ends this copy, rather than WeightAndFilterLine.
    return JoinTabText(rows) + QString::fromStdString(table.NotesLine());
}

} // namespace kjv
