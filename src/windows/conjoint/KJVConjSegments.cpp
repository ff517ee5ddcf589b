/*
 * Builds the Segments tab: a grid, plus a tool panel holding a categorical-variable selector, and
 * a copy action. A refresh asks the session for results. When they come in, ResultsIn requests
 * confidence ranges for the chosen variable and fills the grid, and RangesIn refills it from the
 * session's last ranges. FillSegGrid recomputes the shown scenario's per-record share rows under
 * the project's rule and splits them by the variable's values. It keeps the resulting table in
 * FTable, and both the copy text and the export read that table rather than the grid.
 */
#include "windows/conjoint/KJVConjSegments.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "model/analysis/KJScenarioRanges.h"
#include "model/analysis/KJSegments.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJVars.h"
#include "model/engine/KJShareRows.h"
#include "model/files/KJProject.h"
#include "windows/common/KJVDialogs.h"
#include "windows/conjoint/KJVConjResultView.h"
#include "windows/conjoint/KJVConjTabCommon.h"
#include "windows/grid/KJVGrid.h"
#include "windows/grid/KJVGridTable.h"
#include "windows/main/KJVUser_Form.h"

namespace kjv {

namespace {

const QColor kInactiveColor(0xC0, 0xC0, 0xC0);
// Grid rows 1 to 3 hold the counts and get bold labels. The offers follow them, so offer i is grid
// row i + 1 + kCountRows.
constexpr int kCountRows = 3; // N, weighted N, effective N

} // namespace

TKJVConjSegView::TKJVConjSegView(const TKJVConjPane& APane, QWidget* AParent) : TKJVConjResultView(APane, AParent) {
    setObjectName(QStringLiteral("ConjSeg_Page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ConjSeg_Grid = new TKJVGrid(this);
    ConjSeg_Grid->setObjectName(QStringLiteral("ConjSeg_Grid"));
    column->addWidget(ConjSeg_Grid);

    // The tool panel is created without a parent, and ToolPanel() hands it to whatever places it.
    FToolPanel = new QWidget();
    FToolPanel->setObjectName(QStringLiteral("ConjSegTool_Panel"));
    auto* tools = new QHBoxLayout(FToolPanel);
    tools->setContentsMargins(0, 0, 0, 0);
    SegVar_Label = new QLabel(FToolPanel);
    SegVar_Label->setObjectName(QStringLiteral("SegVar_Label"));
    SegVar_ComboBox = new QComboBox(FToolPanel);
    SegVar_ComboBox->setObjectName(QStringLiteral("SegVar_ComboBox"));
    SegVar_ComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    SegVar_Label->setBuddy(SegVar_ComboBox);
    tools->addWidget(SegVar_Label);
    tools->addWidget(SegVar_ComboBox);
    // Choosing another variable recomputes the table.
    connect(SegVar_ComboBox, &QComboBox::currentIndexChanged, this, [this] { RefreshView(false); });

    CopySeg_MenuItem = new QAction(this);
    CopySeg_MenuItem->setObjectName(QStringLiteral("ConjSegCopy_MenuItem"));
    connect(CopySeg_MenuItem, &QAction::triggered, this, [this] { CopyTextToClipboard(SegCopyText()); });
}

QString TKJVConjSegView::TabCaption() const {
    return LangText("Segmenty", "Segments");
}

QString TKJVConjSegView::ScenarioGroupCaption() const {
    return LangQStr("[PL]Scenariusze: Segmenty[EN]Scenarios: Segments");
}

void TKJVConjSegView::SetLangSet() {
    SegVar_Label->setText(LangText(" Zmienna: ", " Variable: "));
    SetControlHint(SegVar_ComboBox, LangText("Zmienna segmentów", "Variable of the segments"),
                   LangText("Udziały pokazywanego scenariusza dla każdej wartości tej zmiennej",
                            "The shown scenario's shares for every value of this variable"));
    CopySeg_MenuItem->setText(
        LangText("Kopiuj tabelę segmentów do schowka jako TXT", "Copy segments table to clipboard as TXT"));
    SetControlHint(ConjSeg_Grid, LangText("Udziały w segmentach", "Shares by segment"),
                   LangText("Kolumny: ogółem, potem każda wartość zmiennej z jej liczebnościami; (!) i (!!) "
                            "oznaczają małą próbę",
                            "Columns: total, then every value of the variable with its counts; (!) and (!!) mark a "
                            "small base"));
    // The variable list is rebuilt whenever the language changes.
    FillVariables();
}

void TKJVConjSegView::FillVariables() {
    const kj::TKJVars& vars = *FSession.Project().FVars;
    // Signals are blocked so that clearing and refilling the combo does not trigger RefreshView
    // through currentIndexChanged.
    const QSignalBlocker block(SegVar_ComboBox);
    // The earlier selection is restored by its position in the list, not by its variable.
    const int kept = SegVar_ComboBox->currentIndex();
    SegVar_ComboBox->clear();
    for (int v = 0; v < vars.Count(); ++v) {
        if (const kj::TKJVarCAT* var = vars.AtCAT(v)) {
            // Each item's data holds the variable's index in the project's variables, since
            // non-categorical variables are skipped. For example, if variable 0 is not categorical
            // and variable 1 is, item 0 carries 1.
            SegVar_ComboBox->addItem(QString::fromStdString(var->GetName()), v);
        }
    }
    SegVar_ComboBox->setCurrentIndex(std::clamp(kept, 0, SegVar_ComboBox->count() - 1));
}

void TKJVConjSegView::RefreshGrids() {
    ApplyGridLook(*ConjSeg_Grid, FSession.User());
}

void TKJVConjSegView::FillCopyMenu(QMenu& AMenu) {
    AMenu.addAction(CopySeg_MenuItem);
}

void TKJVConjSegView::ApplyHeaderHeights() {
    FScen.SetRowHeight(0, FSession.User().FRowSize);
}

void TKJVConjSegView::RefreshView(bool ARebuild) {
    RequestResults(false, ARebuild);
}

void TKJVConjSegView::ResultsIn(bool) {
    const kj::TKJVars& vars = *FSession.Project().FVars;
    const kj::TKJVarCAT* var =
        SegVar_ComboBox->count() > 0 ? vars.AtCAT(SegVar_ComboBox->currentData().toInt()) : nullptr;
    // Whatever RequestRanges returns right now is drawn. RangesIn later refills the grid from the
    // session's last ranges.
    FillSegGrid(var != nullptr ? FSession.RequestRanges(false, var, this) : nullptr);
}

void TKJVConjSegView::RangesIn() {
    FillSegGrid(FSession.LastRanges());
}

void TKJVConjSegView::FillView(bool ARebuild) {
    RefreshView(ARebuild);
}

void TKJVConjSegView::FillSegGrid(const kj::TKJScenarioRanges* ARanges) {
    TKJVGrid& grid = *ConjSeg_Grid;
    kj::TKJProject& project = FSession.Project();
    const kj::TKJConjScenario* shown = FSession.ScenMain();
    const kj::TKJVarCAT* var =
        SegVar_ComboBox->count() > 0 ? project.FVars->AtCAT(SegVar_ComboBox->currentData().toInt()) : nullptr;
    TKJVGridUpdate lock(grid);
    // With no scenario or no categorical variable, the table is dropped. The copy text then holds
    // only the weight and filter line, and the export is empty.
    if (shown == nullptr || var == nullptr) {
        FTable.reset();
        grid.Reset(1, 1, 0, 0);
        return;
    }
    // The segments from the shown scenario's own choices, in one pass over the records.
    const kj::TKJSampleView sample = kj::TKJSampleView::Of(*project.FVars);
    // The simulation input of the shown scenario, with its sample replaced by the view over all
    // the project's variables.
    kj::TKJSimInput input = FSession.InputFor(*shown);
    input.FSample = sample;
    const kj::TKJSimResult& result = FSession.Result(shown);
    // One share row per record is built from the stored choices under the project's rule, and the
    // segments are summed over these rows.
    const kj::TKJSimShareRows rows(input, result.Choices(), project.FShareRule);
    const std::vector<kj::TKJSegment> segments = kj::SegmentShares(sample, rows, *var, project.FShareBase);
    const kj::TKJVUser& user = FSession.User();
    FTable = kj::SegmentsTable(*shown, *var, kj::TotalSegment(sample, *shown, result), segments, ARanges,
                               user.FFilterNW, user.FFilterNA);
    kj::TKJResultTable& table = *FTable;
    kj::SetSampleNotes(table, *project.FVars);
    // The grid has one more row than the table, for the headers, and its first column is fixed.
    grid.Reset(table.RowCount() + 1, table.ColCount(), 1, 1);
    for (int c = 0; c < table.ColCount(); ++c) {
        grid.SetText(0, c, QString::fromStdString(table.Header(c)));
        grid.SetAlign(0, c, Qt::AlignCenter);
    }
    SetGridRows(grid, table, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    for (int r = 1; r <= kCountRows && r < grid.RowCount(); ++r) {
        grid.SetBold(r, 0, true);
    }
    // Inactive offers keep their rows but are greyed out.
    for (int i = 0; i < shown->Count(); ++i) {
        if (!shown->Offer(i)->FActive) {
            grid.SetRowFontColor(i + 1 + kCountRows, kInactiveColor);
        }
    }
    for (int c = 0; c < table.ColCount(); ++c) {
        // Each column fits its text plus 12 pixels, and is never narrower than 50.
        grid.SetColWidth(c, std::max(grid.ColTextWidth(c) + 12, 50));
    }
}

QString TKJVConjSegView::SegCopyText() const {
    if (!FTable) {
        return WeightAndFilterLine(FSession.Project());
    }
    const kj::TKJResultTable& table = *FTable;
    std::vector<QStringList> rows;
    QStringList header;
    for (int c = 0; c < table.ColCount(); ++c) {
        header << QString::fromStdString(table.Header(c));
    }
    rows.push_back(header);
    for (int r = 0; r < table.RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.ColCount(); ++c) {
            cells << CellText(table.Cell(r, c));
        }
        rows.push_back(cells);
    }
    // The text is built from FTable rather than from the grid: a row of headers, one row per table
    // row, then the table's notes line.
    return JoinTabText(rows) + QString::fromStdString(table.NotesLine());
}

TKJVExportTables TKJVConjSegView::ExportTables() const {
    TKJVExportTables tables;
    if (FTable) {
        // The export holds the table only after a fill has built it.
        tables.emplace_back(LangText("Segmenty", "Segments").toStdString(), *FTable);
    }
    return tables;
}

} // namespace kjv
