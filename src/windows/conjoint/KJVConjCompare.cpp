/*
 * Fills the Comparison tab: a stack holding either a prompt label or a grid with the switching
 * table between the session's shown scenario (rows) and its compared scenario (columns).
 * RefreshView requests results, and FillView then runs FillCompGrid, which builds the comparison
 * table from both scenarios' results, keeps it in FTable and writes it into the grid. The grid's
 * offer rows are kept aligned with the scenario grid FScen. ExportTables and CompCopyText read
 * FTable, so they report the table last filled and compute nothing themselves.
 */
#include "windows/conjoint/KJVConjCompare.h"

#include <algorithm>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "model/data/KJConjOffer.h"
#include "model/data/KJConjScenario.h"
#include "model/files/KJProject.h"
#include "windows/common/KJVDialogs.h"
#include "windows/conjoint/KJVConjResultView.h"
#include "windows/conjoint/KJVConjTabCommon.h"
#include "windows/grid/KJVGrid.h"
#include "windows/grid/KJVGridTable.h"
#include "windows/main/KJVUser_Form.h"
#include "xr/XRStrings.h"

namespace kjv {

namespace {

// Row 0 holds the compared offers' descriptions, written upwards; row 1 holds their shares.
constexpr int kHeaderRows = 2;
constexpr int kOfferColWidth = 50;

const QColor kInactiveColor(0xC0, 0xC0, 0xC0);
// Two offers of one brand meet in the cell.
const QColor kSameBrandColor(0xF1, 0xF4, 0xC4);

void SetCentred(TKJVGrid& AGrid, int ARow, int ACol, const QString& AText) {
    AGrid.SetText(ARow, ACol, AText);
    AGrid.SetAlign(ARow, ACol, Qt::AlignCenter);
}

} // namespace

// The label is the stack's first page and the grid its second; TableShown and FillCompGrid switch
// between them by widget, not by index.
TKJVConjCompView::TKJVConjCompView(const TKJVConjPane& APane, QWidget* AParent) : TKJVConjResultView(APane, AParent) {
    ConjComp_Page = this;
    setObjectName(QStringLiteral("ConjComp_Page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    FStack = new QStackedWidget(this);
    ConjComp_Label = new QLabel(FStack);
    ConjComp_Label->setObjectName(QStringLiteral("ConjComp_Label"));
    ConjComp_Label->setAlignment(Qt::AlignCenter);
    ConjComp_Grid = new TKJVGrid(FStack);
    ConjComp_Grid->setObjectName(QStringLiteral("ConjComp_Grid"));
    FStack->addWidget(ConjComp_Label);
    FStack->addWidget(ConjComp_Grid);
    column->addWidget(FStack);

    CopyComp_MenuItem = new QAction(this);
    CopyComp_MenuItem->setObjectName(QStringLiteral("ConjCompCopy_MenuItem"));
    connect(CopyComp_MenuItem, &QAction::triggered, this, [this] { CopyTextToClipboard(CompCopyText()); });

    // The same row offset of 1 is passed to CopyOfferRowHeights and FollowScenarioGrid when the
    // grid is filled.
    FScen.SyncRowsWith(ConjComp_Grid, 1);
}

QString TKJVConjCompView::TabCaption() const {
    return LangText("Porównanie", "Comparison");
}

QString TKJVConjCompView::ScenarioGroupCaption() const {
    return LangQStr("[PL]Scenariusze: Porównanie[EN]Scenarios: Comparison");
}

void TKJVConjCompView::SetLangSet() {
    ConjComp_Label->setText(LangText("Wybierz scenariusz do porównania!", "Select scenario to compare to!"));
    CopyComp_MenuItem->setText(
        LangText("Kopiuj tabelę porównania do schowka jako TXT", "Copy comparison table to clipboard as TXT"));
    SetControlHint(ConjComp_Grid, LangText("Porównanie scenariuszy", "Comparison of the scenarios"),
                   LangText("Procent próby preferujący ofertę wiersza w pokazywanym scenariuszu i ofertę kolumny "
                            "w porównywanym",
                            "Percentage of the sample preferring the row's offer in the shown scenario and the "
                            "column's offer in the compared one"));
}

void TKJVConjCompView::RefreshGrids() {
    ApplyGridLook(*ConjComp_Grid, FSession.User());
}

void TKJVConjCompView::FillCopyMenu(QMenu& AMenu) {
    AMenu.addAction(CopyComp_MenuItem);
}

// The scenario grid's header takes the combined height of the two header rows here, so the offer
// rows on both sides line up. Until the grid has both header rows, the user's row size is used
// instead.
void TKJVConjCompView::ApplyHeaderHeights() {
    const TKJVGrid& grid = *ConjComp_Grid;
    FScen.SetRowHeight(0, grid.RowCount() < kHeaderRows ? FSession.User().FRowSize
                                                        : grid.RowHeight(0) + grid.RowHeight(1));
}

void TKJVConjCompView::RefreshView(bool ARebuild) {
    RequestResults(true, ARebuild);
}

// ARebuild is not used; the grid is always rebuilt in full.
void TKJVConjCompView::FillView(bool ARebuild) {
    FillCompGrid();
}

bool TKJVConjCompView::TableShown() const {
    return FStack->currentWidget() == ConjComp_Grid;
}

void TKJVConjCompView::FillCompGrid() {
    TKJVGrid& grid = *ConjComp_Grid;
    const TKJVGrid& scen = FScen;
    const kj::TKJConjScenario* shown = FSession.ScenMain();
    const kj::TKJConjScenario* compared = FSession.ScenDiff();
    {
        TKJVGridUpdate lock(grid);
        // Resetting FTable leaves nothing to copy or export, and the 1-row grid makes the check
        // below show the prompt instead.
        if (shown == nullptr || compared == nullptr) {
            FTable.reset();
            grid.Reset(1, 1, 0, 0);
        } else {
            // With 3 shown offers and 4 compared ones this gives 5 rows and 5 columns, of which 2
            // rows and 1 column are fixed.
            grid.Reset(shown->Count() + kHeaderRows, compared->Count() + 1, kHeaderRows, 1);
            // The header is as high as the widest attribute column, so that every level label of a
            // compared offer fits on one line of its upward text.
            int headerHeight = FSession.User().FRowSize;
            for (int c = kKJVConjFirstAttrCol; c < scen.ColCount(); ++c) {
                headerHeight = std::max(headerHeight, scen.ColWidth(c));
            }
            grid.SetRowHeight(0, headerHeight);
            CopyOfferRowHeights(grid, scen, 1);
            const kj::TKJVars& vars = *FSession.Project().FVars;
            const kj::TKJSimResult& shownResult = FSession.Result(shown);
            const kj::TKJSimResult& comparedResult = FSession.Result(compared);
            FTable = kj::ComparisonTable(*shown, shownResult, *compared, comparedResult,
                                         kj::CalcSwitchingTable(shownResult, shown->Count(), comparedResult,
                                                                compared->Count(), vars, FSession.Project().FShareBase),
                                         vars);
            const kj::TKJComparisonTable& table = *FTable;
            // FColumnShares holds one more entry than there are compared offers. Entry 0 goes
            // above the row-share column, and the remaining entries go under the compared offers
            // from column 1.
            SetCentred(grid, 1, 0, CellText(table.FColumnShares[0]));
            for (int l = 0; l < compared->Count(); ++l) {
                SetCentred(grid, 0, l + 1, QString::fromStdString(table.Header(l + 1)));
                grid.SetRotated(0, l + 1, true);
                // A description with more lines than the column holds makes the column wider.
                grid.SetColWidth(l + 1, std::max(kOfferColWidth, grid.RotatedTextWidth(0, l + 1, headerHeight)));
            }
            SetGridCells(grid, 1, 1,
                         std::vector<kj::TKJCell>(table.FColumnShares.begin() + 1, table.FColumnShares.end()));
            SetGridRows(grid, table, kHeaderRows, 0);
            for (int k = 0; k < shown->Count(); ++k) {
                const kj::TKJConjOffer& offer = *shown->Offer(k);
                const int r = k + kHeaderRows;
                for (int l = 0; l < compared->Count(); ++l) {
                    // Offers are matched by brand level, so a row offer and a column offer with
                    // the same level are tinted even if their other levels differ.
                    if (compared->Offer(l)->GetBrandLvl() == offer.GetBrandLvl()) {
                        grid.SetCellColor(r, l + 1, kSameBrandColor);
                    }
                }
                // Inactive offers keep their numbers in the grid but are greyed; the copied text
                // shows "-" for them instead.
                if (!offer.FActive) {
                    grid.SetRowFontColor(r, kInactiveColor);
                }
            }
            // Only the first column is fitted to its text, with 10 px of margin.
            grid.SetColWidth(0, grid.ColTextWidth(0) + 10);
        }
    }
    // More than one row means a table was filled; the 1-row reset grid shows the prompt.
    FStack->setCurrentWidget(grid.RowCount() > 1 ? static_cast<QWidget*>(&grid) : ConjComp_Label);
    FollowScenarioGrid(grid, scen, 1);
}

// ---- copy ----------------------------------------------------------------------------------------------------

TKJVExportTables TKJVConjCompView::ExportTables() const {
    // With no table, there is no sheet to export and the result is empty.
    TKJVExportTables tables;
    if (FTable) {
        tables.emplace_back(LangText("Porównanie", "Comparison").toStdString(), kj::ComparisonSheet(*FTable));
    }
    return tables;
}

QString TKJVConjCompView::CompCopyText() const {
    const TKJVGrid& scen = FScen;
    const QStringList attrNames = ScenarioAttrCells(scen, 0);
    if (!FTable) {
        // No comparison: the attribute names over an empty table.
        return JoinTabText({attrNames + QStringList(QString())}) + WeightAndFilterLine(FSession.Project());
    }
    const kj::TKJComparisonTable& table = *FTable;
    const kj::TKJConjScenario* shown = FSession.ScenMain();
    // The two header rows: the compared offers' descriptions on one line each, then their shares.
    QStringList header = attrNames;
    // The shares line starts with one empty cell under each attribute name, so each share stands
    // under its own offer's description.
    QStringList shares = QStringList(QList<QString>(attrNames.size()));
    for (int c = 0; c < table.ColCount(); ++c) {
        header << QString::fromStdString(table.Header(c)).replace(QLatin1Char('\n'), QStringLiteral(" / "));
        shares << CellText(table.FColumnShares[static_cast<std::size_t>(c)]);
    }
    std::vector<QStringList> rows{header, shares};
    for (int k = 0; k < table.RowCount(); ++k) {
        QStringList cells = ScenarioAttrCells(scen, k + 1);
        // A row counts as active when there is no shown scenario or the row lies past its offers;
        // only the shown scenario's inactive offers are blanked with "-".
        const bool active = shown == nullptr || k >= shown->Count() || shown->Offer(k)->FActive;
        for (int c = 0; c < table.ColCount(); ++c) {
            cells << (active ? CellText(table.Cell(k, c)) : QStringLiteral("-"));
        }
        rows.push_back(cells);
    }
    // The table's notes line follows the rows.
    return JoinTabText(rows) + QString::fromStdString(table.NotesLine());
}

} // namespace kjv
