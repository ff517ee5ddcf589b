/*
 * Builds a dock panel whose grid shows the survey's filter. Row 0 is a header. Each variable then
 * has a node row holding its name, with the variable's index stored as cell data in column 1. The
 * node row is followed by one row per value: its weighted share in column 1, and a check box and
 * label in column 2. Toggling a box goes through MainFilter_GridCheck to the project's
 * ChooseValue. ChoiceMade then redraws the boxes from the project's filter with ShowChoices,
 * rewrites the filter text, and emits FilterChanged when the filter changed. FillFilterGrid must
 * have built the grid before any of this can map rows back to variables.
 */
#include "windows/main/KJVFilterPanel.h"

#include <cmath>
#include <cstdio>

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/data/KJVars.h"
#include "model/files/KJProject.h"
#include "windows/common/KJVDialogs.h"
#include "windows/grid/KJVGrid.h"
#include "xr/XRLocale.h"

namespace kjv {
namespace {

// A share as the filter grid shows it: 1 decimal, the locale's decimal mark, then "%".
QString ShareText(double AValue) {
    // A non-finite share such as 0/0 prints as "0.0%". For 12.345, "%.1f%%" gives "12.3%". The dot
    // is then swapped for the locale's mark, giving "12,3%" where that mark is a comma.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", std::isfinite(AValue) ? AValue : 0.0);
    return QString::fromLatin1(buffer).replace(QLatin1Char('.'), QLatin1Char(xr::DecimalMark()));
}

// The grid's first row, and the column of the values' check boxes and labels.
constexpr int kFirstNodeRow = 1;
constexpr int kCheckCol = 2;

} // namespace

TKJVFilterPanel::TKJVFilterPanel(QWidget* AParent) : QDockWidget(AParent) {
    setObjectName(QStringLiteral("FilterMain_Panel"));
    setFeatures(QDockWidget::DockWidgetClosable);
    // The panel's own title bar, so that its close button has a name and a hint like every button.
    auto* titleBar = new QWidget(this);
    auto* title = new QHBoxLayout(titleBar);
    title->setContentsMargins(4, 2, 2, 2);
    FilterMain_Title = new QLabel(titleBar);
    FilterMain_Title->setObjectName(QStringLiteral("FilterMain_Title"));
    FilterMain_Close = new QToolButton(titleBar);
    FilterMain_Close->setObjectName(QStringLiteral("FilterMain_Close"));
    FilterMain_Close->setText(QStringLiteral("✕"));
    FilterMain_Close->setAutoRaise(true);
    title->addWidget(FilterMain_Title, 1);
    title->addWidget(FilterMain_Close);
    setTitleBarWidget(titleBar);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(2, 2, 2, 2);
    auto* buttons = new QHBoxLayout();
    // Builds each text-only tool button, parents it to the body, and adds it to the button row in
    // call order. This left-to-right order is why the stretch follows the three calls.
    const auto makeButton = [body, buttons](const char* AName, const QString& AText) {
        auto* button = new QToolButton(body);
        button->setObjectName(QLatin1String(AName));
        button->setText(AText);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAutoRaise(true);
        buttons->addWidget(button);
        return button;
    };
    FilterAllExpand_Button = makeButton("FilterAllExpand_Button", QStringLiteral("+"));
    FilterAllCollapse_Button = makeButton("FilterAllCollapse_Button", QStringLiteral("−"));
    FilterAllCheck_Button = makeButton("FilterAllCheck_Button", QStringLiteral("✓"));
    buttons->addStretch(1);
    column->addLayout(buttons);
    MainFilter_Grid = new TKJVGrid(body);
    MainFilter_Grid->setObjectName(QStringLiteral("MainFilter_Grid"));
    MainFilter_Grid->setMinimumWidth(260);
    column->addWidget(MainFilter_Grid);
    setWidget(body);

    FilterInfo_Panel = new QWidget(this);
    FilterInfo_Panel->setObjectName(QStringLiteral("FilterInfo_Panel"));
    auto* info = new QHBoxLayout(FilterInfo_Panel);
    info->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(FilterInfo_Panel);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    FilterInfo_Label = new QLabel(FilterInfo_Panel);
    FilterInfo_Label->setObjectName(QStringLiteral("FilterInfo_Label"));
    FilterInfo_Label->setWordWrap(true);
    info->addWidget(icon);
    info->addWidget(FilterInfo_Label, 1);

    // The check-all button goes through the panel so that the project recomputes. Expand and
    // collapse act on the grid alone.
    connect(FilterMain_Close, &QToolButton::clicked, this, &QDockWidget::close);
    connect(FilterAllExpand_Button, &QToolButton::clicked, MainFilter_Grid, &TKJVGrid::ExpandAll);
    connect(FilterAllCollapse_Button, &QToolButton::clicked, MainFilter_Grid, &TKJVGrid::CollapseAll);
    connect(FilterAllCheck_Button, &QToolButton::clicked, this, &TKJVFilterPanel::FilterAllCheck_ButtonClick);
    connect(MainFilter_Grid, &TKJVGrid::CheckToggled, this, &TKJVFilterPanel::MainFilter_GridCheck);
}

kj::TKJVars* TKJVFilterPanel::Vars() const {
    // Null with no project, so every filling and syncing method becomes a no-op until SetProject
    // gives one.
    return FProject != nullptr ? FProject->FVars.get() : nullptr;
}

void TKJVFilterPanel::SetProject(kj::TKJProject* AProject) {
    FProject = AProject;
    // The rebuild starts every box checked. ShowChoices(-1) then makes each box match the
    // project's filter.
    FillFilterGrid(true);
    ShowChoices(-1);
    ShowFilterText();
}

void TKJVFilterPanel::SetLangSet() {
    setWindowTitle(LangText("Główny filtr danych", "Major data filter"));
    FilterMain_Title->setText(windowTitle());
    SetControlHint(FilterMain_Close, LangText("Zamknij panel filtra danych", "Close the data filter panel"));
    SetControlHint(FilterAllExpand_Button, LangText("Rozwiń wszystkie", "Expand all"));
    SetControlHint(FilterAllCollapse_Button, LangText("Zwiń wszystkie", "Contract all"));
    SetControlHint(FilterAllCheck_Button, LangText("Zaznacz wszystkie", "Check all"));
    MainFilter_Grid->setAccessibleName(LangText("Wartości zmiennych w filtrze", "Variable values in the filter"));
    // False keeps the check boxes and collapsed nodes, and only rewrites the header, names, labels
    // and shares in the new language.
    FillFilterGrid(false);
    ShowFilterText();
}

void TKJVFilterPanel::FillFilterGrid(bool ARebuild) {
    kj::TKJVars* vars = Vars();
    if (vars == nullptr || vars->Count() == 0) {
        return;
    }
    TKJVGrid& grid = *MainFilter_Grid;
    TKJVGridUpdate lock(grid);
    // A value's share is its weighted frequency over FRecCountWN, in percent: 25 of 200 gives
    // 12.5. A value beyond FValFreqsW, or a non-positive total, gives 0.
    const auto share = [vars](const kj::TKJVarCAT& AVar, int AIdx) {
        const auto k = static_cast<std::size_t>(AIdx);
        const double freq = k < AVar.FValFreqsW.size() ? AVar.FValFreqsW[k] : 0.0;
        return vars->FRecCountWN > 0 ? freq / vars->FRecCountWN * 100.0 : 0.0;
    };
    if (ARebuild) {
        // One header row plus, per variable, a node row and its value rows. Variables with 3 and 2
        // values give 1 + 4 + 3 = 8 rows.
        int rows = kFirstNodeRow;
        for (int v = 0; v < vars->Count(); ++v) {
            rows += vars->At(v)->GetValCount() + 1;
        }
        grid.Reset(rows, 3, 1, 0);
        grid.SetNodeColumn(0);
        grid.SetColWidth(0, 18);
        grid.SetColWidth(1, 56);
        grid.SetStretchCol(kCheckCol);
        grid.SetText(0, 1, QStringLiteral("%"));
        for (int c = 1; c <= kCheckCol; ++c) {
            grid.SetBold(0, c, true);
            grid.SetAlign(0, c, Qt::AlignCenter);
        }
    }
    grid.SetText(0, kCheckCol, LangQStr("[PL]Zmienne[EN]Variables"));
    int row = kFirstNodeRow;
    for (int v = 0; v < vars->Count(); ++v) {
        const kj::TKJVar* var = vars->At(v);
        const auto* cat = vars->AtCAT(v);
        const int count = var->GetValCount();
        grid.SetText(row, 1, QString::fromStdString(var->GetName()));
        if (ARebuild) {
            grid.Merge(row, 1, 1, 2);
            grid.SetBold(row, 1, true);
            grid.SetAlign(row, 1, Qt::AlignCenter);
            // The variable index kept here is how ShowChoices and MainFilter_GridCheck get from a
            // node row back to its variable.
            grid.SetCellData(row, 1, v);
        }
        for (int k = 0; k < count; ++k) {
            const int valueRow = row + 1 + k;
            // When AtCAT gives no categorical entry for this variable, the share cell is left
            // empty.
            grid.SetText(valueRow, 1, cat != nullptr ? ShareText(share(*cat, k)) : QString());
            grid.SetText(valueRow, kCheckCol, QStringLiteral(" ") + QString::fromStdString(var->GetValLabel(k)));
            if (ARebuild) {
                grid.SetAlign(valueRow, 1, Qt::AlignRight | Qt::AlignVCenter);
                grid.AddCheckBox(valueRow, kCheckCol, true);
            }
        }
        if (ARebuild) {
            // The node spans its own row and its count value rows. ShowChoices walks from node to
            // node by NodeSpan, and MainFilter_GridCheck turns a row into a value index by its
            // offset from the node.
            grid.AddNode(row, count + 1);
        }
        // The next variable's node row comes right after this one's last value row.
        row += count + 1;
    }
}

void TKJVFilterPanel::ShowChoices(int AVarIdx) {
    const kj::TKJVars* vars = Vars();
    if (vars == nullptr) {
        return;
    }
    TKJVGrid& grid = *MainFilter_Grid;
    for (int node = kFirstNodeRow; node < grid.RowCount(); node += grid.NodeSpan(node)) {
        // A row that is not a node gives -1, and any index for which AtCAT returns nothing ends
        // the whole pass.
        const int v = grid.IsNode(node) ? grid.CellData(node, 1).toInt() : -1;
        const kj::TKJVarCAT* var = vars->AtCAT(v);
        if (var == nullptr) {
            return; // not a grid this survey built
        }
        // With a variable index given, only that variable's boxes are redrawn. The loop still
        // walks over the earlier nodes to reach it.
        if (AVarIdx >= 0 && v != AVarIdx) {
            continue;
        }
        // Bounded by both FValCount and FValFilter's size, so a shorter filter vector never
        // indexes past its end. A nonzero entry means the value is chosen.
        for (int k = 0; k < var->FValCount && static_cast<std::size_t>(k) < var->FValFilter.size(); ++k) {
            grid.SetChecked(node + 1 + k, kCheckCol, var->FValFilter[static_cast<std::size_t>(k)] != 0, false);
        }
    }
}

void TKJVFilterPanel::ShowFilterText() {
    const kj::TKJVars* vars = Vars();
    FilterInfo_Label->setText(vars != nullptr ? QString::fromStdString(vars->GetRecFilterText()) : QString());
}

void TKJVFilterPanel::ChoiceMade(bool AChanged, int AVarIdx) {
    // A refused change (the last chosen value) shows its box checked again.
    ShowChoices(AVarIdx);
    // The boxes are redrawn even when nothing changed, because the grid has already flipped the
    // box the user clicked.
    if (AChanged) {
        ShowFilterText();
        emit FilterChanged();
    }
}

void TKJVFilterPanel::MainFilter_GridCheck(int ARow, int ACol, bool AChecked) {
    const TKJVGrid& grid = *MainFilter_Grid;
    const int node = grid.NodeOf(ARow);
    // Only column 2 of a value row counts. The header lies under no node (node < 1), and a click
    // on the node row itself gives node == ARow.
    if (FProject == nullptr || ACol != kCheckCol || node < kFirstNodeRow || node == ARow) {
        return;
    }
    const QVariant nodeData = grid.CellData(node, 1);
    if (!nodeData.isValid()) {
        return;
    }
    const int varIdx = nodeData.toInt();
    // The value index is the row's offset below its node: with the node at row 5, row 7 is value
    // 1.
    ChoiceMade(FProject->ChooseValue(varIdx, ARow - node - 1, AChecked), varIdx);
}

void TKJVFilterPanel::FilterAllCheck_ButtonClick() {
    if (FProject != nullptr) {
        // -1 redraws the boxes of every variable, since all of them may have changed.
        ChoiceMade(FProject->ChooseAllValues(), -1);
    }
}

} // namespace kjv
