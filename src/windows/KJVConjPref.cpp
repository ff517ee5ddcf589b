/*
 * Shows the preferences tab of the conjoint main form, which reads the form's shown scenario
 * (ScenMain), compared scenario (ScenDiff), project and user settings. The preferences grid copies
 * its row count, row heights, top row and current row from the form's scenario grid. Each offer
 * row gives its share, a bar, the brand difference against the compared scenario and optional
 * average-utility columns. A side tab control holds a product-group grid and a user report page.
 * RefreshView has the form simulate the scenarios before filling. Columns that are not needed are
 * given width 0 rather than removed, and the clipboard copies test that width to decide what goes
 * into the text.
 */
#include "windows/KJVConjPref.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "model/KJConj.h"
#include "model/KJConjOffer.h"
#include "model/KJConjScenario.h"
#include "model/KJGroup.h"
#include "model/KJProject.h"
#include "windows/KJVConjUserRep.h"
#include "windows/KJVConj_Form.h"
#include "windows/KJVDialogs.h"
#include "windows/KJVGrid.h"
#include "windows/KJVUser_Form.h"
#include "xr/XRLocale.h"
#include "xr/XRStrings.h"
#include "yac/YACLangStr.h"

namespace kjv {

namespace {

// The share column's header, naming the rule when it is not first choice: "Logit λ=0.5" (the scale to
// four significant digits, so that the header fits the column).
QString ShareHeader(const kj::TKJProject& AProject) {
    // First-choice shares keep the plain caption; any other rule names its logit scale, with the
    // decimal mark swapped to the locale's (0.12345 shows as "0,1235" when the mark is ',').
    if (AProject.FShareRule == kj::TKJShareRuleKind::FirstChoice) {
        return LangQStr("[PL]Udział[EN]Share");
    }
    const QString scale =
        QString::number(AProject.FShareScale, 'g', 4).replace(QLatin1Char('.'), QLatin1Char(xr::DecimalMark()));
    return QStringLiteral("Logit λ=%1").arg(scale);
}

// Columns of the preferences grid.
constexpr int kShareCol = 0;
// Column 1 is a 5-pixel spacer; the share header is merged across columns 0 to 2 so it spans the
// share, the spacer and the bar.
constexpr int kBarCol = 2;
constexpr int kDiffSpacerCol = 3;
constexpr int kDiffCol = 4;
constexpr int kAUSpacerCol = 5;
constexpr int kAUFirstCol = 6;
// Nine columns: share, spacer, bar, diff spacer, diff, AU spacer and the three AU columns (Total,
// P, NP).
constexpr int kPrefCols = 9;
// Columns of the group grid.
constexpr int kGroupNameCol = 0;
// Group grid: name, spacer, share, spacer, bar, diff spacer, diff; a group's own row merges its
// name over the first five.
constexpr int kGroupShareCol = 2;
constexpr int kGroupBarCol = 4;
constexpr int kGroupDiffSpacerCol = 5;
constexpr int kGroupDiffCol = 6;
constexpr int kGroupCols = 7;
constexpr int kDefaultWidth = 50;
// A copied table takes the optional columns that are shown, that is wider than this.
constexpr int kShownWidth = 10;

const QColor kInactiveColor(0xC0, 0xC0, 0xC0);
const QColor kGainColor(0x00, 0x80, 0x00);
const QColor kLossColor(0xFF, 0x00, 0x00);

QString Q(const std::string& AText) {
    return QString::fromStdString(AText);
}

// The share bar: the number in the bar's colour on the filled part and in white on the rest, so that
// only the bar shows.
TKJVGridBar ShareBar(double AShare, int AScale) {
    // Shares are fractions, so the position is a whole percent: 0.237 gives 24. The clamp to ±10
    // keeps the product well inside int range.
    TKJVGridBar bar;
    bar.Min = 0;
    bar.Max = AScale;
    bar.Pos = static_cast<int>(std::nearbyint(std::clamp(AShare, -10.0, 10.0) * 100.0));
    bar.TextOnFill = bar.FillColor;
    bar.TextOnBack = Qt::white;
    return bar;
}

// A signed difference in its cell: "-" for none; green for a gain, red for a loss, bold from a tenth of
// the positive differences' sum on.
void SetDiffCell(TKJVGrid& AGrid, int ARow, int ACol, double ADiff, double APositiveSum, const QColor& ARowColor) {
    AGrid.SetAlign(ARow, ACol, Qt::AlignRight | Qt::AlignVCenter);
    // Only an exact zero gets "-". Colour and bold are set on every path because grid cells are
    // reused from one fill to the next.
    if (ADiff == 0) {
        AGrid.SetText(ARow, ACol, QStringLiteral("-"));
        AGrid.SetFontColor(ARow, ACol, ARowColor);
        AGrid.SetBold(ARow, ACol, false);
        return;
    }
    AGrid.SetText(ARow, ACol, TKJVConjPrefView::ShareText(ADiff, true));
    AGrid.SetFontColor(ARow, ACol, ADiff > 0 ? kGainColor : kLossColor);
    // With positive differences summing to 0.30, any difference of 0.03 or more in size is bold,
    // losses included because of fabs.
    AGrid.SetBold(ARow, ACol, std::fabs(ADiff) >= 0.1 * APositiveSum);
}

double GroupShare(const kj::TKJConjScenario* AScenario, int AGroup, int AItem) {
    // A missing scenario, or a group or item index outside its arrays, counts as a share of 0.
    if (AScenario == nullptr || AGroup < 0 || static_cast<std::size_t>(AGroup) >= AScenario->FPrefGroupArr.size()) {
        return 0;
    }
    const std::vector<double>& items = AScenario->FPrefGroupArr[static_cast<std::size_t>(AGroup)];
    return AItem >= 0 && static_cast<std::size_t>(AItem) < items.size() ? items[static_cast<std::size_t>(AItem)] : 0;
}

// Resets a grid only when its shape differs from the one asked for; true when it did.
bool EnsureShape(TKJVGrid& AGrid, int ARows, int ACols, int AFixedRows) {
    // A matching shape is left alone, so merges and column widths survive a refresh; a true result
    // tells the caller to redo its merges.
    if (AGrid.RowCount() == ARows && AGrid.ColCount() == ACols && AGrid.FixedRows() == AFixedRows &&
        AGrid.FixedCols() == 0) {
        return false;
    }
    AGrid.Reset(ARows, ACols, AFixedRows, 0);
    return true;
}

QString WeightAndFilterText(const kj::TKJProject& AProject) {
    // The weight and filter descriptions follow the table after a newline in both copies.
    return QLatin1Char('\n') + Q(AProject.FVars->GetRecWeightText()) + Q(AProject.FVars->GetRecFilterText());
}

} // namespace

QString TKJVConjPrefView::ShareText(double AValue, bool AWithSign) {
    return Q(xr::PercentStr(AValue, 2, AWithSign));
}

int TKJVConjPrefView::BarScale(double AMaxPref) {
    // Scales the bars to the highest share plus ten points of headroom, capped at 100: 0.42 gives
    // 52, while 0.95 gives 105, which becomes 100.
    const double scaled = std::nearbyint(std::clamp(AMaxPref, 0.0, 10.0) * 100.0) + 10;
    return static_cast<int>(std::min(scaled, 100.0));
}

TKJVConjPrefView::TKJVConjPrefView(TKJVConjMain_Form& AForm, QWidget* AParent) : TKJVConjResultView(AForm, AParent) {
    ConjPref_Page = this;
    setObjectName(QStringLiteral("ConjPref_Page"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    ConjPref_Grid = new TKJVGrid(this);
    ConjPref_Grid->setObjectName(QStringLiteral("ConjPref_Grid"));
    ConjPref_Grid->SetDefaultColWidth(kDefaultWidth);
    row->addWidget(ConjPref_Grid);

    ConjPrefSub_PageControl = new QTabWidget(this);
    ConjPrefSub_PageControl->setObjectName(QStringLiteral("ConjPrefSub_PageControl"));
    ConjGrp_Page = new QWidget(ConjPrefSub_PageControl);
    ConjGrp_Page->setObjectName(QStringLiteral("ConjGrp_Page"));
    auto* groupColumn = new QVBoxLayout(ConjGrp_Page);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    ConjPrefGroup_Grid = new TKJVGrid(ConjGrp_Page);
    ConjPrefGroup_Grid->setObjectName(QStringLiteral("ConjPrefGroup_Grid"));
    ConjPrefGroup_Grid->SetDefaultColWidth(kDefaultWidth);
    groupColumn->addWidget(ConjPrefGroup_Grid, 0, Qt::AlignLeft);
    ConjPrefSub_PageControl->addTab(ConjGrp_Page, QString());
    ConjRep_Page = new TKJVConjUserRepPage(AForm, ConjPrefSub_PageControl);
    ConjPrefSub_PageControl->addTab(ConjRep_Page, QString());
    row->addWidget(ConjPrefSub_PageControl, 1);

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
    connect(CopyScenario_MenuItem, &QAction::triggered, this, [this] { CopyTextToClipboard(ScenarioCopyText()); });
    connect(CopyGroups_MenuItem, &QAction::triggered, this, [this] { CopyTextToClipboard(GroupsCopyText()); });

    // Links the preference grid to the scenario grid's rows; FillPrefGrid additionally copies that
    // grid's shape, row heights, top row and current row.
    FForm.ConjScen_Grid->SyncRowsWith(ConjPref_Grid, 0);
}

void TKJVConjPrefView::FormShow() {
    // The AU switch exists only where the project allows average utilities, and it starts
    // unchecked on each show; the user-report tab is likewise shown only when allowed.
    ShowAU_CheckBox->setVisible(FForm.Project().FConj->FAllowAvgUtils);
    ShowAU_CheckBox->setChecked(false);
    ConjPrefSub_PageControl->setTabVisible(ConjPrefSub_PageControl->indexOf(ConjRep_Page),
                                           FForm.Project().FConj->FAllowUserRep);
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
    // Set after the tooltip so the accessible name follows the current language.
    ShowAU_CheckBox->setAccessibleName(ShowAU_CheckBox->toolTip());
    ConjPref_Grid->setAccessibleName(LangText("Preferencje ofert", "Preferences of the offers"));
    ConjPrefGroup_Grid->setAccessibleName(LangText("Udziały grup produktów", "Shares of the product groups"));
    ConjRep_Page->SetLangSet();
}

void TKJVConjPrefView::RefreshGrids() {
    for (TKJVGrid* grid : {ConjPref_Grid, ConjPrefGroup_Grid}) {
        // The default width is reapplied after the shared look, which can change it.
        ApplyGridLook(*grid, FForm.User());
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
    // Both header rows take the user's row size so the two side-by-side grids keep their headers
    // level.
    const int height = FForm.User().FRowSize;
    FForm.ConjScen_Grid->SetRowHeight(0, height);
    ConjPref_Grid->SetRowHeight(0, height);
}

void TKJVConjPrefView::ShowAU_CheckBoxClick() {
    // The AU columns get their widths in FillPrefGrid, so toggling the box asks the form to
    // refresh the view.
    FForm.RefreshActiveView(true);
}

// ---- refresh ---------------------------------------------------------------------------------------------

void TKJVConjPrefView::RefreshView(bool ARebuild) {
    // Shares, preferences and group shares are read from the scenarios, so they are simulated
    // before any grid is filled.
    FForm.SimulateScenarios(true);
    FillView(ARebuild);
}

void TKJVConjPrefView::FillView(bool ARebuild) {
    // On a rebuild the scenario grid is filled first because FillPrefGrid takes its row count and
    // heights from it. The offer list is filled before the preview that shows it.
    if (ARebuild) {
        FForm.FillScenarioGrid();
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

void TKJVConjPrefView::FitGridWidth(TKJVGrid& AGrid, int AExtra) {
    // Hidden columns have width 0 and so add nothing; AExtra covers the frame and scrollbar.
    int width = AExtra;
    for (int c = 0; c < AGrid.ColCount(); ++c) {
        width += AGrid.ColWidth(c);
    }
    AGrid.setFixedWidth(width);
}

void TKJVConjPrefView::FillPrefGrid() {
    TKJVGrid& grid = *ConjPref_Grid;
    const TKJVGrid& scen = *FForm.ConjScen_Grid;
    const kj::TKJConjScenario* shown = FForm.ScenMain();
    const kj::TKJConjScenario* compared = FForm.ScenDiff();
    {
        // The update lock is scoped, so the early return below and the normal end both release it
        // before the width and scroll changes.
        TKJVGridUpdate lock(grid);
        if (shown == nullptr) {
            grid.Reset(1, 1, 0, 0);
            return;
        }
        // isVisibleTo the tool panel counts only the box's own visibility (set by FormShow from
        // the project), not whether the panel is on screen.
        const bool au = ShowAU_CheckBox->isVisibleTo(FToolPanel) && ShowAU_CheckBox->isChecked();
        // The header merge and alignments are redone only when EnsureShape had to reset the grid.
        if (EnsureShape(grid, scen.RowCount(), kPrefCols, scen.FixedRows())) {
            grid.Merge(0, kShareCol, 1, 3);
            for (int c : {kShareCol, kDiffCol, kAUFirstCol, kAUFirstCol + 1, kAUFirstCol + 2}) {
                grid.SetAlign(0, c, Qt::AlignCenter);
            }
        }
        for (int r = 0; r < grid.RowCount(); ++r) {
            grid.SetRowHeight(r, scen.RowHeight(r));
        }
        grid.SetText(0, kShareCol, ShareHeader(FForm.Project()));
        grid.SetText(0, kDiffCol, LangQStr("[PL]Różnica[EN]Diff."));
        grid.SetText(0, kAUFirstCol, LangQStr("[PL]ŚU Total[EN]AU Total"));
        grid.SetText(0, kAUFirstCol + 1, LangQStr("[PL]ŚU P[EN]AU P"));
        grid.SetText(0, kAUFirstCol + 2, LangQStr("[PL]ŚU NP[EN]AU NP"));
        // At least the default width, or wide enough for "100.00%" plus 10 pixels of padding.
        grid.SetColWidth(kShareCol, std::max(kDefaultWidth, grid.TextWidth(QStringLiteral("100.00%")) + 10));
        grid.SetColWidth(1, 5);
        grid.SetColWidth(kBarCol, kDefaultWidth);
        // With no compared scenario the diff and its spacer collapse to 0; ScenarioCopyText then
        // leaves them out as well.
        grid.SetColWidth(kDiffSpacerCol, compared != nullptr ? 5 : 0);
        grid.SetColWidth(kDiffCol, compared != nullptr ? std::max({70, grid.TextWidth(QStringLiteral("Różnica")) + 10,
                                                                   grid.TextWidth(QStringLiteral("-100.00%")) + 10})
                                                       : 0);
        grid.SetColWidth(kAUSpacerCol, au ? 5 : 0);
        for (int j = 0; j < 3; ++j) {
            grid.SetColWidth(kAUFirstCol + j, au ? kDefaultWidth : 0);
        }

        // brandDiff dereferences compared, so it is used only in branches where a compared
        // scenario exists.
        const auto brandOf = [shown](int AIdx) { return shown->Offer(AIdx)->GetBrandLvl(); };
        const auto brandDiff = [&](int AIdx) {
            return shown->GetPrefByAttr0Idx(brandOf(AIdx)) - compared->GetPrefByAttr0Idx(brandOf(AIdx));
        };
        // The brand differences count once per run of offers of one brand.
        double positiveSum = 0;
        // Offers are expected in runs by brand: for brands A, A, B with brand differences +0.05
        // and -0.02, the sum is 0.05, with A counted once and B's loss adding nothing.
        if (compared != nullptr) {
            for (int i = 0; i < shown->Count(); ++i) {
                if (i == 0 || brandOf(i) != brandOf(i - 1)) {
                    positiveSum += std::max(brandDiff(i), 0.0);
                }
            }
        }
        const int scale = BarScale(shown->FMaxPref);
        // Row 0 is the header, so offer i goes to row i+1; the bound stops if the scenario grid
        // has fewer rows than there are offers.
        for (int i = 0; i < shown->Count() && i + 1 < grid.RowCount(); ++i) {
            const int r = i + 1;
            const kj::TKJConjOffer& offer = *shown->Offer(i);
            const QColor rowColor = offer.FActive ? QColor(Qt::black) : kInactiveColor;
            grid.SetRowFontColor(r, rowColor);
            // Bold and alignment are reset on every cell because cells keep old formatting between
            // fills.
            for (int c = 0; c < kPrefCols; ++c) {
                grid.SetBold(r, c, false);
                grid.SetAlign(r, c, Qt::AlignRight | Qt::AlignVCenter);
            }
            grid.SetText(r, kShareCol, offer.FActive ? ShareText(offer.FPref) : QStringLiteral("-"));
            // The old bar is removed first so a row that turned inactive does not keep it.
            grid.RemoveBar(r, kBarCol);
            if (offer.FActive) {
                grid.SetBar(r, kBarCol, ShareBar(offer.FPref, scale));
            }
            if (compared == nullptr) {
                grid.SetText(r, kDiffCol, QString());
            } else if (i > 0 && brandOf(i) == brandOf(i - 1)) {
                // The brand's difference stands in the first row of its run.
                grid.SetText(r, kDiffCol, QStringLiteral("^"));
                grid.SetAlign(r, kDiffCol, Qt::AlignCenter);
            } else {
                SetDiffCell(grid, r, kDiffCol, brandDiff(i), positiveSum, rowColor);
            }
            // Array slots 1 to 3 feed the Total, P and NP columns. A zero base for a slot means
            // the mean is undefined and shows "-".
            for (int j = 1; j <= 3; ++j) {
                const auto k = static_cast<std::size_t>(j);
                const bool defined = offer.FActive && offer.FMeanUtilBase[k] != 0;
                grid.SetText(r, kAUFirstCol + j - 1,
                             defined ? Q(xr::FloatToFixedStr(offer.FMeanUtil[k], 2)) : QStringLiteral("-"));
            }
        }
    }
    // The fixed width is the columns plus the frame on both sides and room for a vertical
    // scrollbar.
    FitGridWidth(grid, 2 * grid.frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    grid.SetTopRow(scen.TopRow());
    // A current row inside the fixed header rows is not copied as a selection.
    if (scen.CurrentRow() >= scen.FixedRows()) {
        grid.SelectRow(scen.CurrentRow());
    }
}

void TKJVConjPrefView::FillGroupGrid() {
    TKJVGrid& grid = *ConjPrefGroup_Grid;
    const kj::TKJAttrGroupList& groups = FForm.Project().FGroups;
    const kj::TKJConjScenario* shown = FForm.ScenMain();
    const kj::TKJConjScenario* compared = FForm.ScenDiff();
    {
        TKJVGridUpdate lock(grid);
        // With no scenario or no groups the grid shrinks to one blank cell.
        if (shown == nullptr || groups.Empty()) {
            grid.Reset(1, 1, 0, 0);
        } else {
            // One flag per grid row, true where a group's header row stands: groups of 2 and 3
            // items give F,T,F,F,T,F,F,F, which is 8 rows.
            std::vector<bool> groupRow{false};
            for (const kj::TKJAttrGroup& group : groups.FGroups) {
                groupRow.push_back(true);
                groupRow.insert(groupRow.end(), static_cast<std::size_t>(group.Count()), false);
            }
            const int rows = static_cast<int>(groupRow.size());
            // The group rows span the name columns: where they stand is part of the grid's shape.
            bool reshape = EnsureShape(grid, rows, kGroupCols, 1);
            for (int r = 1; r < rows; ++r) {
                // Even when the size matches, different group sizes move the merged rows, so a
                // mismatch in the merge pattern also forces a reshape.
                reshape = reshape || grid.IsMergedBase(r, kGroupNameCol) != groupRow[static_cast<std::size_t>(r)];
            }
            if (reshape) {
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
            grid.SetText(0, kGroupNameCol, LangQStr("[PL]Grupa[EN]Group"));
            grid.SetText(0, kGroupShareCol, LangQStr("[PL]Udział[EN]Share"));
            grid.SetText(0, kGroupDiffCol, LangQStr("[PL]Różnica[EN]Diff."));
            // Only item names set the name width; group names are bold but span the merged cells.
            int nameWidth = 0;
            int r = 1;
            for (int g = 0; g < groups.Count(); ++g) {
                const kj::TKJAttrGroup& group = *groups.At(g);
                grid.SetText(r, kGroupNameCol, Q(group.GetName()));
                grid.SetBold(r, kGroupNameCol, true);
                grid.SetText(r, kGroupDiffCol, QString());
                double positiveSum = 0;
                // Each group's bold threshold comes from the sum of its own positive item
                // differences.
                for (int i = 0; compared != nullptr && i < group.Count(); ++i) {
                    positiveSum += std::max(GroupShare(shown, g, i) - GroupShare(compared, g, i), 0.0);
                }
                ++r;
                for (int i = 0; i < group.Count(); ++i, ++r) {
                    const QString name = Q(group.At(i)->GetName());
                    nameWidth = std::max(nameWidth, grid.TextWidth(name));
                    const double share = GroupShare(shown, g, i);
                    grid.SetText(r, kGroupNameCol, name);
                    grid.SetText(r, kGroupShareCol, ShareText(share));
                    grid.SetAlign(r, kGroupShareCol, Qt::AlignRight | Qt::AlignVCenter);
                    // Group bars use a fixed scale of 100, so a 100% share fills the bar.
                    grid.SetBar(r, kGroupBarCol, ShareBar(share, 100));
                    if (compared != nullptr) {
                        SetDiffCell(grid, r, kGroupDiffCol, share - GroupShare(compared, g, i), positiveSum, Qt::black);
                    } else {
                        grid.SetText(r, kGroupDiffCol, QString());
                    }
                }
            }
            grid.SetColWidth(kGroupNameCol, nameWidth + 10);
            grid.SetColWidth(1, 5);
            grid.SetColWidth(kGroupShareCol, kDefaultWidth);
            grid.SetColWidth(3, 5);
            grid.SetColWidth(kGroupBarCol, kDefaultWidth);
            grid.SetColWidth(kGroupDiffSpacerCol, compared != nullptr ? 5 : 0);
            grid.SetColWidth(kGroupDiffCol, compared != nullptr ? 70 : 0);
        }
    }
    // The group grid gets a fixed 17 pixels beyond its columns. The sub-tab visibility is
    // rechecked because the groups may have changed.
    FitGridWidth(grid, 17);
    UpdateSubTabs();
}

void TKJVConjPrefView::UpdateSubTabs() {
    const kj::TKJProject& project = FForm.Project();
    // The side tabs are hidden when there are neither product groups nor a user report to show.
    ConjPrefSub_PageControl->setVisible(!project.FGroups.Empty() || project.FConj->FAllowUserRep);
}

// ---- copies ------------------------------------------------------------------------------------------------

QString TKJVConjPrefView::ScenarioCopyText() const {
    // Any open cell editor is closed first so the copy holds the committed text.
    FForm.ConjScen_Grid->CloseEditor();
    const TKJVGrid& scen = *FForm.ConjScen_Grid;
    const TKJVGrid& info = *FForm.ConjInfo_Grid;
    const TKJVGrid& pref = *ConjPref_Grid;
    const kj::TKJConj& conj = *FForm.Project().FConj;
    const auto* price =
        conj.FAllowCostRep && conj.GetCostRepAttr() != nullptr ? conj.GetCostRepAttr()->AsNUM() : nullptr;
    std::vector<QStringList> rows;
    for (int r = 0; r < scen.RowCount(); ++r) {
        QStringList cells;
        // With the cost report on, each line starts with a price column: "Min - Max" in the
        // header, then the info grid's text inside the price attribute's prefix and postfix when
        // there is a numeric price attribute.
        if (conj.FAllowCostRep) {
            if (r == 0) {
                cells << QStringLiteral("Min - Max");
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
        cells << pref.Text(r, kShareCol);
        for (int c = kDiffCol; c < pref.ColCount(); ++c) {
            // Optional columns go in only when wider than kShownWidth, so collapsed diff and AU
            // columns are skipped.
            if (pref.ColWidth(c) > kShownWidth) {
                cells << pref.Text(r, c);
            }
        }
        rows.push_back(cells);
    }
    return JoinTabText(rows) + WeightAndFilterText(FForm.Project());
}

QString TKJVConjPrefView::GroupsCopyText() const {
    const TKJVGrid& grid = *ConjPrefGroup_Grid;
    std::vector<QStringList> rows;
    for (int r = 0; r < grid.RowCount(); ++r) {
        QStringList cells{grid.Text(r, kGroupNameCol)};
        // A group's merged header row copies only its name; item rows add their share.
        if (!grid.IsMerged(r, kGroupNameCol)) {
            cells << grid.Text(r, kGroupShareCol);
        }
        if (grid.ColWidth(kGroupDiffCol) > kShownWidth) {
            cells << grid.Text(r, kGroupDiffCol);
        }
        rows.push_back(cells);
    }
    return JoinTabText(rows) + WeightAndFilterText(FForm.Project());
}

} // namespace kjv
