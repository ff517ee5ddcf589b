/*
 * Runs the Preferences tab of the conjoint window: a share grid that sits row for row beside the
 * scenario grid (FScen), and, across a draggable splitter, a tab control with the product-group
 * shares and the user report. RefreshView asks the session for results. ResultsIn first asks for
 * the confidence ranges, then lets the base view go on. RangesIn refills without a rebuild once
 * the ranges arrive from the worker. FillGroupGrid stores FGroupsTable, which ExportTables and
 * GroupsCopyText read afterwards, so those copies reflect the last fill. FPrefDragged is set once
 * the user moves the divider, and from then on FitPrefPane leaves the divider alone.
 */
#include "windows/conjoint/KJVConjPref.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "model/analysis/KJScenarioRanges.h"
#include "model/data/KJConj.h"
#include "model/data/KJConjOffer.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJGroup.h"
#include "model/files/KJProject.h"
#include "model/report/KJUserRep.h"
#include "model/results/KJResultTable.h"
#include "windows/common/KJVDialogs.h"
#include "windows/common/KJVText.h"
#include "windows/conjoint/KJVConjResultView.h"
#include "windows/conjoint/KJVConjTabCommon.h"
#include "windows/conjoint/KJVConjUserRep.h"
#include "windows/grid/KJVGrid.h"
#include "windows/grid/KJVGridTable.h"
#include "windows/main/KJVUser_Form.h"
#include "xr/XRLocale.h"
#include "xr/XRStrings.h"
#include "yac/YACLangStr.h"

namespace kjv {

namespace {

// The share column's header, naming the rule when it is not first choice: "Logit λ=0.5" (the scale to
// four significant digits, so that the header fits the column), "RFC, draws: 100".
QString ShareHeader(const kj::TKJProject& AProject) {
    // Under first choice the header is the plain word; only the other two rules name themselves in
    // it.
    if (AProject.FShareRule == kj::TKJShareRuleKind::FirstChoice) {
        return LangQStr("[PL]Udział[EN]Share");
    }
    if (AProject.FShareRule == kj::TKJShareRuleKind::Rfc) {
        return LangText("RFC, losowań: %1", "RFC, draws: %1").arg(AProject.FShareRfc.FDraws);
    }
    // The 'g' format with 4 digits turns a scale of 0.123456 into "0.1235", and the dot is then
    // swapped for the locale's decimal mark.
    const QString scale =
        QString::number(AProject.FShareScale, 'g', 4).replace(QLatin1Char('.'), QLatin1Char(xr::DecimalMark()));
    return QStringLiteral("Logit λ=%1").arg(scale);
}

// Columns of the preferences grid.
constexpr int kShareCol = 0;
// Column 1 is a 5-pixel spacer between the share and its bar. Row 0 merges kShareCol over three
// cells, so the share, the spacer and the bar stand under one header.
constexpr int kBarCol = 2;
constexpr int kDiffSpacerCol = 3;
constexpr int kDiffCol = 4;
constexpr int kAUSpacerCol = 5;
// The three mean-utility columns are 6, 7 and 8, headed "AU Total", "AU P" and "AU NP".
constexpr int kAUFirstCol = 6;
// The confidence ranges (while shown) follow, so that the columns before them stay where they were.
constexpr int kRangeCol = 9;
// Eleven columns in all. Every column exists in every fill; hidden ones just get width 0.
constexpr int kDiffRangeCol = 10;
constexpr int kPrefCols = 11;
// Columns of the group grid.
constexpr int kGroupNameCol = 0;
// Columns 1 and 3 are 5-pixel spacers. Row 0 merges the share header over columns 2 to 4, and
// every group row merges its name over columns 0 to 4.
constexpr int kGroupShareCol = 2;
constexpr int kGroupBarCol = 4;
constexpr int kGroupDiffSpacerCol = 5;
constexpr int kGroupDiffCol = 6;
constexpr int kGroupRangeCol = 7;
constexpr int kGroupDiffRangeCol = 8;
constexpr int kGroupCols = 9;
// The width given to columns that FitCol does not widen, and the minimum FitCol is asked for.
constexpr int kDefaultWidth = 50;

// Grey is the row font for inactive offers; green and red colour the signs of differences.
const QColor kInactiveColor(0xC0, 0xC0, 0xC0);
const QColor kGainColor(0x00, 0x80, 0x00);
const QColor kLossColor(0xFF, 0x00, 0x00);

// The share bar: the number in the bar's colour on the filled part and in white on the rest, so that
// only the bar shows.
TKJVGridBar ShareBar(double AShare, int AScale) {
    // A share is a fraction. It is clamped to ±10 and turned into hundredths, so a share of 0.257
    // gives FPos 26 against FMax AScale.
    TKJVGridBar bar;
    bar.FMin = 0;
    bar.FMax = AScale;
    // nearbyint rounds to the nearest whole hundredth before the cast, rather than truncating.
    bar.FPos = static_cast<int>(std::nearbyint(std::clamp(AShare, -10.0, 10.0) * 100.0));
    bar.FTextOnFill = bar.FFillColor;
    bar.FTextOnBack = Qt::white;
    return bar;
}

// A difference cell of a result table in its grid cell: "-" for none; green for a gain, red for a loss,
// bold when the table makes it strong.
void SetDiffCell(TKJVGrid& AGrid, int ARow, int ACol, const kj::TKJCell& ACell, const QColor& ARowColor) {
    AGrid.SetAlign(ARow, ACol, Qt::AlignRight | Qt::AlignVCenter);
    AGrid.SetText(ARow, ACol, CellText(ACell));
    // A cell without a value counts as 0, so it keeps the row's colour rather than green or red.
    const double diff = ACell.FValue.value_or(0.0);
    AGrid.SetFontColor(ARow, ACol, diff > 0 ? kGainColor : (diff < 0 ? kLossColor : ARowColor));
    AGrid.SetBold(ARow, ACol, ACell.FStrong);
}

// "low–high" of a range; with AMarkZero a range that leaves 0 out ends with " *" (a change that is not
// noise at the ranges' level).
QString RangeText(const kj::TKJRange& ARange, bool AMarkZero) {
    if (!ARange.Valid()) {
        return QStringLiteral("-");
    }
    // Only change ranges carry a sign; a plain share range prints unsigned.
    const bool signedValues = AMarkZero;
    QString text = TKJVConjPrefView::ShareText(ARange.FLow, signedValues) + QStringLiteral(" – ") +
                   TKJVConjPrefView::ShareText(ARange.FHigh, signedValues);
    // The star marks a change range that lies wholly above or below zero.
    if (AMarkZero && ARange.ExcludesZero()) {
        text += QStringLiteral(" *");
    }
    return text;
}

// Writes a range cell (or empties it when there is no range).
void SetRangeCell(TKJVGrid& AGrid, int ARow, int ACol, const kj::TKJRange* ARange, bool AChange) {
    AGrid.SetAlign(ARow, ACol, Qt::AlignRight | Qt::AlignVCenter);
    AGrid.SetText(ARow, ACol, ARange != nullptr ? RangeText(*ARange, AChange) : QString());
    // The bold cell is exactly the cell that carries the " *" mark; a share range is never bold.
    const bool marked = AChange && ARange != nullptr && ARange->ExcludesZero();
    AGrid.SetBold(ARow, ACol, marked);
}

template <typename T>
const T* RangeAt(const std::vector<T>& AValues, std::size_t AIdx) {
    // An index past the end gives nullptr, which SetRangeCell writes as an empty cell. Ranges
    // shorter than the rows therefore leave blanks instead of reading out of bounds.
    return AIdx < AValues.size() ? &AValues[AIdx] : nullptr;
}

// The widest difference a cell can hold: all of the sample gained or lost.
QString DiffWidest(bool ALoss) {
    // ±1.0 is ±100 %, the longest text a difference cell can hold; FitCol sizes the column by it.
    return TKJVConjPrefView::ShareText(ALoss ? -1.0 : 1.0, true);
}

// Resets a grid only when its shape differs from the one asked for; true when it did.
bool EnsureShape(TKJVGrid& AGrid, int ARows, int ACols, int AFixedRows) {
    // Callers merge header cells and set alignments only when this returns true. A refill with an
    // unchanged shape therefore skips that set-up.
    if (AGrid.RowCount() == ARows && AGrid.ColCount() == ACols && AGrid.FixedRows() == AFixedRows &&
        AGrid.FixedCols() == 0) {
        return false;
    }
    // Fixed columns are always 0 here, so a grid with any fixed column is reset as well.
    AGrid.Reset(ARows, ACols, AFixedRows, 0);
    return true;
}

// The preferences of AShown against ACompared (nullptr: none), from the session's results.
kj::TKJResultTable SessionPrefTable(const TKJVConjSession& ASession, const kj::TKJConjScenario& AShown,
                                    const kj::TKJConjScenario* ACompared) {
    const kj::TKJProject& project = ASession.Project();
    // With no compared scenario, no second result is passed, and the table has no difference
    // column.
    return kj::PrefTable(AShown, ASession.Result(&AShown), ACompared,
                         ACompared != nullptr ? &ASession.Result(ACompared) : nullptr, *project.FConj, *project.FVars);
}

} // namespace

QString TKJVConjPrefView::ShareText(double AValue, bool AWithSign) {
    // Two decimals; AWithSign prints a leading sign for differences.
    return Q(xr::PercentStr(AValue, 2, AWithSign));
}

int TKJVConjPrefView::BarScale(double AMaxPref) {
    // The largest share in hundredths plus 10 points of headroom, capped at 100. For example, a
    // maximum of 0.42 gives 42 + 10 = 52, so the longest bar fills about 81 % of its cell; a
    // maximum of 0.95 gives 105, which is cut to 100.
    const double scaled = std::nearbyint(std::clamp(AMaxPref, 0.0, 10.0) * 100.0) + 10;
    return static_cast<int>(std::min(scaled, 100.0));
}

TKJVConjPrefView::TKJVConjPrefView(const TKJVConjPane& APane, QWidget* AParent) : TKJVConjResultView(APane, AParent) {
    // The view is its own page widget, so ConjPref_Page names the same object.
    ConjPref_Page = this;
    setObjectName(QStringLiteral("ConjPref_Page"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The shares and the product groups meet at a divider the user can drag; each side scrolls.
    ConjPref_Splitter = new QSplitter(Qt::Horizontal, this);
    ConjPref_Splitter->setObjectName(QStringLiteral("ConjPref_Splitter"));
    ConjPref_Splitter->setChildrenCollapsible(false);
    ConjPref_Splitter->setHandleWidth(6);
    row->addWidget(ConjPref_Splitter);
    // Any drag by the user switches off automatic sizing of the share pane for the rest of the
    // view's life.
    connect(ConjPref_Splitter, &QSplitter::splitterMoved, this, [this] { FPrefDragged = true; });
    ConjPref_Grid = new TKJVGrid(this);
    ConjPref_Grid->setObjectName(QStringLiteral("ConjPref_Grid"));
    ConjPref_Grid->SetDefaultColWidth(kDefaultWidth);
    // Together with setChildrenCollapsible(false), neither side can be squeezed below 100 pixels.
    ConjPref_Grid->setMinimumWidth(100);
    ConjPref_Splitter->addWidget(ConjPref_Grid);

    ConjPrefSub_PageControl = new QTabWidget(this);
    ConjPrefSub_PageControl->setObjectName(QStringLiteral("ConjPrefSub_PageControl"));
    ConjGrp_Page = new QWidget(ConjPrefSub_PageControl);
    ConjGrp_Page->setObjectName(QStringLiteral("ConjGrp_Page"));
    auto* groupColumn = new QVBoxLayout(ConjGrp_Page);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    ConjPrefGroup_Grid = new TKJVGrid(ConjGrp_Page);
    ConjPrefGroup_Grid->setObjectName(QStringLiteral("ConjPrefGroup_Grid"));
    ConjPrefGroup_Grid->SetDefaultColWidth(kDefaultWidth);
    // Left alignment lets the group grid keep the fixed width FitGridWidth gives it instead of
    // stretching over the tab.
    groupColumn->addWidget(ConjPrefGroup_Grid, 0, Qt::AlignLeft);
    // The captions of both tabs are set in SetLangSet, so they follow the language.
    ConjPrefSub_PageControl->addTab(ConjGrp_Page, QString());
    ConjRep_Page = new TKJVConjUserRepPage(APane.FSession, ConjPrefSub_PageControl);
    ConjPrefSub_PageControl->addTab(ConjRep_Page, QString());
    ConjPrefSub_PageControl->setMinimumWidth(100);
    ConjPref_Splitter->addWidget(ConjPrefSub_PageControl);
    // Extra width on a resize goes to the groups side; the share side is sized by FitPrefPane.
    ConjPref_Splitter->setStretchFactor(0, 0);
    ConjPref_Splitter->setStretchFactor(1, 1);

    // Created without a parent; ConjPrefTool_Panel is the name tests and styles find it by.
    FToolPanel = new QWidget();
    FToolPanel->setObjectName(QStringLiteral("ConjPrefTool_Panel"));
    auto* tools = new QHBoxLayout(FToolPanel);
    tools->setContentsMargins(0, 0, 0, 0);
    ShowAU_CheckBox = new QCheckBox(FToolPanel);
    ShowAU_CheckBox->setObjectName(QStringLiteral("ShowAU_CheckBox"));
    tools->addWidget(ShowAU_CheckBox);
    connect(ShowAU_CheckBox, &QCheckBox::clicked, this, &TKJVConjPrefView::ShowAU_CheckBoxClick);

    CopyScenario_MenuItem = new QAction(this);
    CopyScenario_MenuItem->setObjectName(QStringLiteral("ConjPrefCopyScenario_MenuItem"));
    CopyGroups_MenuItem = new QAction(this);
    CopyGroups_MenuItem->setObjectName(QStringLiteral("ConjPrefCopyGroups_MenuItem"));
    // Both actions reach the window's copy menu only through FillCopyMenu.
    connect(CopyScenario_MenuItem, &QAction::triggered, this, [this] { CopyTextToClipboard(ScenarioCopyText()); });
    connect(CopyGroups_MenuItem, &QAction::triggered, this, [this] { CopyTextToClipboard(GroupsCopyText()); });

    // Links the scenario grid's rows with the share grid. FillPrefGrid also copies FScen's row
    // heights, top row and current row.
    FScen.SyncRowsWith(ConjPref_Grid, 0);
}

void TKJVConjPrefView::FormShow() {
    // The AU box shows only when the project allows mean utilities, and it starts unchecked on
    // each show, so the AU columns start hidden.
    ShowAU_CheckBox->setVisible(FSession.Project().FConj->FAllowAvgUtils);
    ShowAU_CheckBox->setChecked(false);
    // The user-report tab is hidden, not removed, so indexOf keeps finding it for SetLangSet.
    ConjPrefSub_PageControl->setTabVisible(ConjPrefSub_PageControl->indexOf(ConjRep_Page),
                                           FSession.Project().FConj->FAllowUserRep);
    UpdateSubTabs();
}

QString TKJVConjPrefView::TabCaption() const {
    return LangText("Preferencje", "Preferences");
}

QString TKJVConjPrefView::ScenarioGroupCaption() const {
    return LangQStr("[PL]Scenariusze: Preferencje[EN]Scenarios: Preferences");
}

void TKJVConjPrefView::SetLangSet() {
    ConjPrefSub_PageControl->setTabText(ConjPrefSub_PageControl->indexOf(ConjGrp_Page),
                                        LangText("Grupy produktów", "Products groups"));
    ConjPrefSub_PageControl->setTabText(ConjPrefSub_PageControl->indexOf(ConjRep_Page),
                                        LangText("Raport użytkownika", "User report"));
    CopyScenario_MenuItem->setText(
        LangText("Kopiuj scenariusz do schowka jako TXT", "Copy scenario to clipboard as TXT"));
    CopyGroups_MenuItem->setText(LangText("Kopiuj grupy do schowka jako TXT", "Copy groups to clipboard as TXT"));
    ShowAU_CheckBox->setText(LangText("ŚU", "AU"));
    ShowAU_CheckBox->setToolTip(LangText("Pokaż średnie użyteczności ofert", "Show the offers' average utilities"));
    ShowAU_CheckBox->setAccessibleName(ShowAU_CheckBox->toolTip());
    ConjPref_Grid->setAccessibleName(LangText("Preferencje ofert", "Preferences of the offers"));
    ConjPrefGroup_Grid->setAccessibleName(LangText("Udziały grup produktów", "Shares of the product groups"));
    ConjRep_Page->SetLangSet();
}

void TKJVConjPrefView::RefreshGrids() {
    // Both grids take the user's look first; the default width is then set again to kDefaultWidth.
    for (TKJVGrid* grid : {ConjPref_Grid, ConjPrefGroup_Grid}) {
        ApplyGridLook(*grid, FSession.User());
        grid->SetDefaultColWidth(kDefaultWidth);
    }
    ConjRep_Page->RefreshGrids();
}

void TKJVConjPrefView::FillCopyMenu(QMenu& AMenu) {
    AMenu.addAction(CopyScenario_MenuItem);
    AMenu.addSeparator();
    AMenu.addAction(CopyGroups_MenuItem);
}

void TKJVConjPrefView::ApplyHeaderHeights() {
    // Only the header rows follow the user's row size; data rows copy FScen's heights in
    // FillPrefGrid.
    const int height = FSession.User().FRowSize;
    FScen.SetRowHeight(0, height);
    ConjPref_Grid->SetRowHeight(0, height);
}

void TKJVConjPrefView::ShowAU_CheckBoxClick() {
    // A rebuild is asked for because the AU column widths and the copied columns depend on the
    // box.
    RefreshView(true);
}

// ---- refresh ---------------------------------------------------------------------------------------------

void TKJVConjPrefView::RefreshView(bool ARebuild) {
    RequestResults(true, ARebuild);
}

void TKJVConjPrefView::ResultsIn(bool ARebuild) {
    // With ranges shown: held ones, or computed here, fill with the shares; from the worker RangesIn
    // refills when they are in.
    FSession.RequestRanges(true, nullptr, this);
    // Ranges are requested before the base view fills, so ranges already held feed the grids in
    // this same fill.
    TKJVConjResultView::ResultsIn(ARebuild);
}

void TKJVConjPrefView::RangesIn() {
    // Ranges never change the grids' shape, so a plain refill without a rebuild is enough.
    FillView(false);
}

void TKJVConjPrefView::FillView(bool ARebuild) {
    // Only a rebuild refills the user report's offer list; an ordinary refill just redraws its
    // preview.
    if (ARebuild) {
        FillGroupGrid();
        ConjRep_Page->FillOfferList();
        ConjRep_Page->RefreshPreview();
        FillPrefGrid();
    } else {
        FillPrefGrid();
        FillGroupGrid();
        ConjRep_Page->RefreshPreview();
    }
}

void TKJVConjPrefView::FitPrefPane() {
    // Once the divider has been dragged, the widths stay where the user left them, even on later
    // fills and resizes.
    if (FPrefDragged) {
        return; // where the user left the divider
    }
    const TKJVGrid& grid = *ConjPref_Grid;
    // Both frame edges plus one scroll bar, then every column's current width, hidden ones
    // counting 0.
    int width = 2 * grid.frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int c = 0; c < grid.ColCount(); ++c) {
        width += grid.ColWidth(c);
    }
    const int client = ConjPref_Splitter->width() - ConjPref_Splitter->handleWidth();
    // The shares first; the groups keep at least a third of the room.
    width = std::min(width, client - client / 3);
    ConjPref_Splitter->setSizes({width, client - width});
}

void TKJVConjPrefView::resizeEvent(QResizeEvent* AEvent) {
    TKJVConjResultView::resizeEvent(AEvent);
    // Every resize refits the divider, unless the user has dragged it.
    FitPrefPane();
}

// The grid's width is pinned to its columns plus AExtra; FillGroupGrid passes 17 pixels for frame
// and scroll bar.
void TKJVConjPrefView::FitGridWidth(TKJVGrid& AGrid, int AExtra) {
    int width = AExtra;
    for (int c = 0; c < AGrid.ColCount(); ++c) {
        width += AGrid.ColWidth(c);
    }
    AGrid.setFixedWidth(width);
}

void TKJVConjPrefView::FillPrefGrid() {
    TKJVGrid& grid = *ConjPref_Grid;
    const TKJVGrid& scen = FScen;
    const kj::TKJConjScenario* shown = FSession.ScenMain();
    const kj::TKJConjScenario* compared = FSession.ScenDiff();
    {
        // The update lock covers the whole fill and is released before FitPrefPane measures the
        // columns.
        TKJVGridUpdate lock(grid);
        if (shown == nullptr) {
            // With no scenario the grid drops to one empty cell, and the early return inside the
            // block skips fitting and row syncing.
            grid.Reset(1, 1, 0, 0);
            return;
        }
        // isVisibleTo is false when FormShow hid the box, so a stale tick cannot show AU columns
        // in a project without them.
        const bool au = ShowAU_CheckBox->isVisibleTo(FToolPanel) && ShowAU_CheckBox->isChecked();
        // Rows and fixed rows are taken from the scenario grid, so row r here is row r there.
        if (EnsureShape(grid, scen.RowCount(), kPrefCols, scen.FixedRows())) {
            grid.Merge(0, kShareCol, 1, 3);
            for (int c : {kShareCol, kDiffCol, kAUFirstCol, kAUFirstCol + 1, kAUFirstCol + 2}) {
                grid.SetAlign(0, c, Qt::AlignCenter);
            }
        }
        // Heights are copied on every fill, so rows stay level even when the scenario grid's
        // heights change.
        for (int r = 0; r < grid.RowCount(); ++r) {
            grid.SetRowHeight(r, scen.RowHeight(r));
        }
        grid.SetText(0, kShareCol, ShareHeader(FSession.Project()));
        grid.SetText(0, kDiffCol, LangQStr("[PL]Różnica[EN]Diff."));
        grid.SetText(0, kAUFirstCol, LangQStr("[PL]ŚU ogółem[EN]AU Total"));
        grid.SetText(0, kAUFirstCol + 1, LangQStr("[PL]ŚU P[EN]AU P"));
        grid.SetText(0, kAUFirstCol + 2, LangQStr("[PL]ŚU NP[EN]AU NP"));
        const kj::TKJScenarioRanges* ranges = FSession.LastRanges();
        grid.SetText(0, kRangeCol, LangQStr("[PL]95% przedział[EN]95% range"));
        grid.SetText(0, kDiffRangeCol, LangQStr("[PL]Przedział różnicy[EN]Diff. range"));
        grid.SetAlign(0, kRangeCol, Qt::AlignCenter);
        grid.SetAlign(0, kDiffRangeCol, Qt::AlignCenter);
        // Spacers are 5 pixels wide when their column is shown and 0 when it is hidden.
        grid.SetColWidth(1, 5);
        grid.SetColWidth(kBarCol, kDefaultWidth);
        grid.SetColWidth(kDiffSpacerCol, compared != nullptr ? 5 : 0);
        grid.SetColWidth(kAUSpacerCol, au ? 5 : 0);

        const kj::TKJConj& conj = *FSession.Project().FConj;
        // In the result table, the share sits after 1 + conj.Count() columns. With 4 attributes
        // the share is column 5 and the difference 6; AU starts at 7 with a compared scenario, or
        // at 6 without one.
        const kj::TKJResultTable table = SessionPrefTable(FSession, *shown, compared);
        const kj::TKJSimResult& result = FSession.Result(shown);
        const int shareCol = 1 + conj.Count();
        const int diffCol = shareCol + 1;
        const int auCol = diffCol + (compared != nullptr ? 1 : 0);
        const int scale = BarScale(result.FMaxPref);
        const auto brandOf = [shown](int AIdx) { return shown->Offer(AIdx)->GetBrandLvl(); };
        // Bounded by the grid as well, in case the scenario has more offers than FScen has data
        // rows.
        for (int i = 0; i < shown->Count() && i + 1 < grid.RowCount(); ++i) {
            const int r = i + 1;
            const kj::TKJConjOffer& offer = *shown->Offer(i);
            const kj::TKJOfferResult& figures = result.Offer(i);
            // The grey of an inactive offer covers the whole row; differences below may still be
            // coloured green or red.
            const QColor rowColor = offer.FActive ? QColor(Qt::black) : kInactiveColor;
            grid.SetRowFontColor(r, rowColor);
            for (int c = 0; c < kPrefCols; ++c) {
                grid.SetBold(r, c, false);
                grid.SetAlign(r, c, Qt::AlignRight | Qt::AlignVCenter);
            }
            grid.SetText(r, kShareCol, CellText(table.Cell(i, shareCol)));
            // The bar is removed first, so an offer that has just become inactive loses the bar
            // from the last fill.
            grid.RemoveBar(r, kBarCol);
            if (offer.FActive) {
                grid.SetBar(r, kBarCol, ShareBar(figures.FPref, scale));
            }
            if (compared == nullptr) {
                grid.SetText(r, kDiffCol, QString());
            } else if (const kj::TKJCell& diff = table.Cell(i, diffCol); diff.FText == "^") {
                // The brand's difference stands in the first row of its run.
                grid.SetText(r, kDiffCol, QStringLiteral("^"));
                grid.SetAlign(r, kDiffCol, Qt::AlignCenter);
            } else {
                SetDiffCell(grid, r, kDiffCol, diff, rowColor);
            }
            // The unsigned index serves the range vectors, which are looked up through RangeAt.
            const auto ii = static_cast<std::size_t>(i);
            // An inactive offer has no range: "-" as for its share.
            static const kj::TKJRange kNoRange;
            // No ranges at all gives an empty cell; an inactive offer gets the shared empty range,
            // which prints "-".
            SetRangeCell(grid, r, kRangeCol,
                         ranges == nullptr ? nullptr : (offer.FActive ? RangeAt(ranges->FOffers, ii) : &kNoRange),
                         false);
            // A brand's change range appears only on the first row of its run. With brands A, A, B
            // it shows on rows 0 and 2, and row 1 stays empty.
            const bool firstOfBrand = i == 0 || brandOf(i) != brandOf(i - 1);
            SetRangeCell(grid, r, kDiffRangeCol,
                         ranges != nullptr && compared != nullptr && firstOfBrand ? RangeAt(ranges->FBrandChange, ii)
                                                                                  : nullptr,
                         true);
            // Indices 1 to 3 of the mean-utility arrays fill the three AU columns; index 0 is not
            // shown here.
            for (int j = 1; j <= 3; ++j) {
                const auto k = static_cast<std::size_t>(j);
                // The table holds the mean utilities when the project has them; the hidden columns
                // otherwise keep what they always held.
                const bool defined = offer.FActive && figures.FMeanUtilBase[k] != 0;
                // When AU is allowed, the table's cells are used; otherwise the figures are
                // written directly, and a zero base or an inactive offer shows "-".
                grid.SetText(r, kAUFirstCol + j - 1,
                             conj.FAllowAvgUtils ? CellText(table.Cell(i, auCol + j - 1))
                             : defined           ? Q(xr::FloatToFixedStr(figures.FMeanUtil[k], 2))
                                                 : QStringLiteral("-"));
            }
        }
        // Number columns fit the widest figure they can hold, so no figure is ever cut.
        grid.FitCol(kShareCol, {ShareText(1.0)}, kDefaultWidth);
        // The difference column fits its header and both ±100 % texts, at least 70 pixels; with
        // nothing compared it is hidden.
        if (compared != nullptr) {
            grid.FitCol(kDiffCol, {LangQStr("[PL]Różnica[EN]Diff."), DiffWidest(false), DiffWidest(true)}, 70);
        } else {
            grid.SetColWidth(kDiffCol, 0);
        }
        for (int j = 0; j < 3; ++j) {
            if (au) {
                // FitCol with no sample texts fits what the cells hold, at least kDefaultWidth.
                grid.FitCol(kAUFirstCol + j, {}, kDefaultWidth);
            } else {
                grid.SetColWidth(kAUFirstCol + j, 0);
            }
        }
        // While the ranges are computed their columns keep their room (empty), so the grid does not jump.
        const bool rangesShown = ranges != nullptr || FSession.RangesPending();
        // The ranges show while they are held or pending; the difference range also needs a
        // compared scenario.
        if (rangesShown) {
            grid.FitCol(kRangeCol, {}, kDefaultWidth);
        } else {
            grid.SetColWidth(kRangeCol, 0);
        }
        if (rangesShown && compared != nullptr) {
            grid.FitCol(kDiffRangeCol, {}, kDefaultWidth);
        } else {
            grid.SetColWidth(kDiffRangeCol, 0);
        }
    }
    // Runs outside the lock, so the column widths just set are the ones measured.
    FitPrefPane();
    // The share grid scrolls with the scenario grid and highlights the same row, but only when
    // that row is a data row.
    grid.SetTopRow(scen.TopRow());
    if (scen.CurrentRow() >= scen.FixedRows()) {
        grid.SelectRow(scen.CurrentRow());
    }
}

void TKJVConjPrefView::FillGroupGrid() {
    TKJVGrid& grid = *ConjPrefGroup_Grid;
    // Groups and results are read fresh on each fill; nothing from an earlier fill is kept besides
    // FGroupsTable.
    const kj::TKJAttrGroupList& groups = FSession.Project().FGroups;
    const kj::TKJConjScenario* shown = FSession.ScenMain();
    const kj::TKJConjScenario* compared = FSession.ScenDiff();
    {
        TKJVGridUpdate lock(grid);
        // Without a scenario or groups, the stored table is dropped, so exports and copies leave
        // the groups out.
        if (shown == nullptr || groups.Empty()) {
            FGroupsTable.reset();
            grid.Reset(1, 1, 0, 0);
        } else {
            // One flag per grid row: false for the header, true for a group's name, false for each
            // of its items. Groups of 2 and 1 items give [f, t, f, f, t, f], six rows.
            std::vector<bool> groupRow{false};
            for (const kj::TKJAttrGroup& group : groups.FGroups) {
                groupRow.push_back(true);
                groupRow.insert(groupRow.end(), static_cast<std::size_t>(group.Count()), false);
            }
            const int rows = static_cast<int>(groupRow.size());
            // The group rows span the name columns: where they stand is part of the grid's shape.
            bool reshape = EnsureShape(grid, rows, kGroupCols, 1);
            for (int r = 1; r < rows; ++r) {
                reshape = reshape || grid.IsMergedBase(r, kGroupNameCol) != groupRow[static_cast<std::size_t>(r)];
            }
            if (reshape) {
                // The grid is reset again even if EnsureShape just did so, to rebuild every merge
                // from scratch.
                grid.Reset(rows, kGroupCols, 1, 0);
                grid.Merge(0, kGroupShareCol, 1, 3);
                for (int r = 1; r < rows; ++r) {
                    if (groupRow[static_cast<std::size_t>(r)]) {
                        grid.Merge(r, kGroupNameCol, 1, 5);
                    }
                }
            }
            for (int c : {kGroupNameCol, kGroupShareCol, kGroupDiffCol}) {
                grid.SetAlign(0, c, Qt::AlignCenter);
            }
            // Kept after the fill, so ExportTables and GroupsCopyText copy exactly the table drawn
            // here.
            FGroupsTable =
                kj::GroupsTable(FSession.Result(shown), compared != nullptr ? &FSession.Result(compared) : nullptr,
                                groups, *FSession.Project().FVars);
            const kj::TKJGroupsTable& table = *FGroupsTable;
            grid.SetText(0, kGroupNameCol, Q(table.Header(0)));
            grid.SetText(0, kGroupShareCol, Q(table.Header(1)));
            grid.SetText(0, kGroupDiffCol, Q(table.Header(2)));
            const kj::TKJScenarioRanges* ranges = FSession.LastRanges();
            grid.SetText(0, kGroupRangeCol, LangQStr("[PL]95% przedział[EN]95% range"));
            grid.SetText(0, kGroupDiffRangeCol, LangQStr("[PL]Przedział różnicy[EN]Diff. range"));
            grid.SetAlign(0, kGroupRangeCol, Qt::AlignCenter);
            grid.SetAlign(0, kGroupDiffRangeCol, Qt::AlignCenter);
            // group starts at -1 because the table's first row is a group row, which moves it to
            // 0. item counts rows within the current group.
            int group = -1;
            int item = 0;
            int nameWidth = 0;
            for (int k = 0; k < table.RowCount(); ++k) {
                const int r = k + 1;
                const kj::TKJCell& name = table.Cell(k, 0);
                grid.SetText(r, kGroupNameCol, CellText(name));
                // A strong name cell marks a group row. Its difference and range cells are
                // emptied, and no share or bar is written.
                if (name.FStrong) {
                    // A group: its name over its items.
                    grid.SetBold(r, kGroupNameCol, true);
                    grid.SetText(r, kGroupDiffCol, QString());
                    SetRangeCell(grid, r, kGroupRangeCol, nullptr, false);
                    SetRangeCell(grid, r, kGroupDiffRangeCol, nullptr, true);
                    ++group;
                    item = 0;
                    continue;
                }
                // Ranges are stored per group, then per item. A missing group or item gives
                // nullptr and an empty cell.
                const auto* itemRanges =
                    ranges != nullptr ? RangeAt(ranges->FGroups, static_cast<std::size_t>(group)) : nullptr;
                const auto* itemChanges =
                    ranges != nullptr ? RangeAt(ranges->FGroupChange, static_cast<std::size_t>(group)) : nullptr;
                SetRangeCell(grid, r, kGroupRangeCol,
                             itemRanges != nullptr ? RangeAt(*itemRanges, static_cast<std::size_t>(item)) : nullptr,
                             false);
                SetRangeCell(grid, r, kGroupDiffRangeCol,
                             itemChanges != nullptr ? RangeAt(*itemChanges, static_cast<std::size_t>(item)) : nullptr,
                             true);
                ++item;
                // Only item names are measured; group names span the merged cells.
                nameWidth = std::max(nameWidth, grid.TextWidth(CellText(name)));
                const kj::TKJCell& share = table.Cell(k, 1);
                grid.SetText(r, kGroupShareCol, CellText(share));
                grid.SetAlign(r, kGroupShareCol, Qt::AlignRight | Qt::AlignVCenter);
                // Group bars use a fixed scale of 100, so they are not comparable in length to the
                // share grid's bars.
                grid.SetBar(r, kGroupBarCol, ShareBar(share.FValue.value_or(0.0), 100));
                if (table.FCompared) {
                    SetDiffCell(grid, r, kGroupDiffCol, table.Cell(k, 2), Qt::black);
                } else {
                    grid.SetText(r, kGroupDiffCol, QString());
                }
            }
            // The name column gets 10 pixels beyond the widest item name.
            grid.FitCol(kGroupNameCol, {}, nameWidth + 10);
            grid.SetColWidth(1, 5);
            grid.FitCol(kGroupShareCol, {ShareText(1.0)}, kDefaultWidth);
            grid.SetColWidth(3, 5);
            grid.SetColWidth(kGroupBarCol, kDefaultWidth);
            grid.SetColWidth(kGroupDiffSpacerCol, compared != nullptr ? 5 : 0);
            if (compared != nullptr) {
                grid.FitCol(kGroupDiffCol, {DiffWidest(false), DiffWidest(true)}, 70);
            } else {
                grid.SetColWidth(kGroupDiffCol, 0);
            }
            // Unlike the share grid, the group grid hides its range columns while ranges are only
            // pending.
            if (ranges != nullptr) {
                grid.FitCol(kGroupRangeCol, {}, kDefaultWidth);
            } else {
                grid.SetColWidth(kGroupRangeCol, 0);
            }
            if (ranges != nullptr && compared != nullptr) {
                grid.FitCol(kGroupDiffRangeCol, {}, kDefaultWidth);
            } else {
                grid.SetColWidth(kGroupDiffRangeCol, 0);
            }
        }
    }
    // Pins the group grid's width to its columns plus frame and scroll bar, then updates the side
    // tabs' visibility.
    FitGridWidth(grid, 17);
    UpdateSubTabs();
}

void TKJVConjPrefView::UpdateSubTabs() {
    const kj::TKJProject& project = FSession.Project();
    // The side tabs hide when there are neither groups nor a user report, and the splitter then
    // gives all room to the shares.
    ConjPrefSub_PageControl->setVisible(!project.FGroups.Empty() || project.FConj->FAllowUserRep);
}

// ---- copies ------------------------------------------------------------------------------------------------

TKJVExportTables TKJVConjPrefView::ExportTables() const {
    // Up to three tables, in order: preferences (only with a shown scenario), product groups (only
    // after a fill with groups), and user report.
    TKJVExportTables tables;
    const kj::TKJProject& project = FSession.Project();
    if (const kj::TKJConjScenario* shown = FSession.ScenMain()) {
        tables.emplace_back(LangText("Preferencje", "Preferences").toStdString(),
                            SessionPrefTable(FSession, *shown, FSession.ScenDiff()));
    }
    // Depends on the last FillGroupGrid; before any fill there is no group table.
    if (FGroupsTable) {
        tables.emplace_back(LangText("Grupy produktów", "Product groups").toStdString(), *FGroupsTable);
    }
    // The user report as its tab shows it (for the offer chosen there).
    if (project.FUserRep && project.FConj->FAllowUserRep && FSession.ScenMain() != nullptr) {
        tables.emplace_back(LangText("Raport użytkownika", "User report").toStdString(),
                            kj::UserReportTable(*project.FUserRep, *project.FVars));
    }
    return tables;
}

QString TKJVConjPrefView::ScenarioCopyText() const {
    FScen.CloseEditor();
    const TKJVGrid& scen = FScen;
    const TKJVGrid& info = FInfo;
    const kj::TKJConjScenario* shown = FSession.ScenMain();
    const kj::TKJConjScenario* compared = FSession.ScenDiff();
    // Same condition as FillPrefGrid, so the copied AU columns match what the grid shows.
    const bool au = ShowAU_CheckBox->isVisibleTo(FToolPanel) && ShowAU_CheckBox->isChecked();
    std::optional<kj::TKJResultTable> table;
    if (shown != nullptr) {
        table = SessionPrefTable(FSession, *shown, compared);
    }
    const kj::TKJConj& conj = *FSession.Project().FConj;
    // A price prefix and suffix are added only when the cost-report attribute is numeric.
    const auto* price =
        conj.FAllowCostRep && conj.GetCostRepAttr() != nullptr ? conj.GetCostRepAttr()->AsNUM() : nullptr;
    std::vector<QStringList> rows;
    for (int r = 0; r < scen.RowCount(); ++r) {
        QStringList cells;
        // With cost reporting, each row starts with the info grid's min–max text; the header row
        // gets its own caption.
        if (conj.FAllowCostRep) {
            if (r == 0) {
                cells << LangText("Min – maks.", "Min - Max");
            } else if (price != nullptr) {
                cells << LangQStr(price->FPrefix) + info.Text(r, 0) + LangQStr(price->FPostfix);
            } else {
                cells << info.Text(r, 0);
            }
        }
        cells << scen.Text(r, 0);
        // Scenario columns 1 to 3 are left out of the copy; column 0 and columns 4 onward are
        // copied.
        for (int c = 4; c < scen.ColCount(); ++c) {
            cells << scen.Text(r, c);
        }
        // Without a shown scenario, each row ends with one empty cell instead of the figures.
        if (!table) {
            cells << QString();
            rows.push_back(cells);
            continue;
        }
        // The share, the difference with a compared scenario and the mean utilities when shown.
        const int shareCol = 1 + conj.Count();
        // For example, 4 attributes with a compared scenario and AU shown give columns 5 to 5 + 1
        // + 3 = 9.
        const int lastCol = shareCol + (compared != nullptr ? 1 : 0) + (au ? 3 : 0);
        for (int c = shareCol; c <= lastCol; ++c) {
            if (r == 0) {
                // The share header comes from ShareHeader, so the copied text names the rule as
                // the grid does.
                cells << (c == shareCol ? ShareHeader(FSession.Project()) : Q(table->Header(c)));
            } else {
                // The table has no header row, so grid row r reads table row r - 1.
                cells << CellText(table->Cell(r - 1, c));
            }
        }
        rows.push_back(cells);
    }
    // Rows are joined as tab-separated text, followed by the weight and filter line.
    return JoinTabText(rows) + WeightAndFilterLine(FSession.Project());
}

QString TKJVConjPrefView::GroupsCopyText() const {
    if (FGroupsTable) {
        // The header, then each group's name (over an empty difference) and its items.
        const kj::TKJGroupsTable& table = *FGroupsTable;
        // Name and share, plus the difference when the table compares scenarios.
        const int shownCols = table.FCompared ? 3 : 2;
        std::vector<QStringList> rows;
        QStringList header;
        for (int c = 0; c < shownCols; ++c) {
            header << Q(table.Header(c));
        }
        rows.push_back(header);
        for (int k = 0; k < table.RowCount(); ++k) {
            // A group row holds one cell. Its share is skipped, so with a comparison it copies
            // name and difference, and without one only the name.
            const bool group = table.FRows[static_cast<std::size_t>(k)].size() == 1;
            QStringList cells{CellText(table.Cell(k, 0))};
            for (int c = group ? 2 : 1; c < shownCols; ++c) {
                cells << CellText(table.Cell(k, c));
            }
            rows.push_back(cells);
        }
        // The table's notes line ends the text.
        return JoinTabText(rows) + Q(table.NotesLine());
    }
    // No shown scenario or no product groups: an empty table.
    return WeightAndFilterLine(FSession.Project());
}

} // namespace kjv
