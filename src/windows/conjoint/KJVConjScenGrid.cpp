// The scenario grid of the conjoint window: one row per offer of the shown scenario with the delete
// and add buttons, the active check box and one level column per attribute; its editors; the cost
// column beside it; the width of the scenario pane.
#include <algorithm>
#include <cmath>
#include <tuple>

#include <QGroupBox>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>

#include "model/data/KJConj.h"
#include "model/data/KJConjOffer.h"
#include "model/data/KJConjRep.h"
#include "model/data/KJConjScenario.h"
#include "model/files/KJProject.h"
#include "windows/common/KJVDialogs.h"
#include "windows/common/KJVOfferGrid.h"
#include "windows/common/KJVText.h"
#include "windows/conjoint/KJVConjSession.h"
#include "windows/conjoint/KJVConjTabCommon.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/grid/KJVGrid.h"
#include "yac/YACLangStr.h"

namespace kjv {

namespace {

// The fixed columns are the row number, the delete button, the add button and the active check
// box. Attribute a sits in column kFirstAttrCol + a, so attribute 0 (the brand) is column 4 and
// the next attribute is column 5.
constexpr int kNumCol = 0;
constexpr int kDelCol = 1;
constexpr int kAddCol = 2;
constexpr int kActiveCol = 3;
constexpr int kFirstAttrCol = 4;
// The result pane never gets narrower than this.
constexpr int kMinResultWidth = 430;
// The scenario pane never gets narrower than this by itself (the user may drag it further).
constexpr int kMinScenarioWidth = 260;

// The font colour of an inactive offer's row, and the border colour that marks the cells an editor
// can open on.
const QColor kInactiveColor(0xC0, 0xC0, 0xC0);
const QColor kEditBorderColor(0x50, 0x50, 0x50);

} // namespace

void TKJVConjMain_Form::ConnectScenarioGrid() {
    TKJVGrid& grid = *ConjScen_Grid;
    // No editor opens while one is already open or while the cell can't be edited. Otherwise the
    // cell, and for a number its range, is remembered so that later value changes can be checked
    // against that one cell.
    grid.SetEditorProvider([this](int ARow, int ACol) -> std::optional<TKJVGridEditor> {
        if (ConjScen_Grid->IsEditing() || !CanEditScenarioCell(ARow, ACol)) {
            return std::nullopt;
        }
        const kj::TKJConjOffer* offer = RowOffer(ARow);
        const int a = ACol - kFirstAttrCol;
        const kj::TKJConjAttr& attr = *FProject.FConj->At(a);
        const int brand = offer->GetBrandLvl();
        FEditorRow = ARow;
        FEditorCol = ACol;
        TKJVGridEditor editor;
        if (const auto* num = attr.AsNUM()) {
            editor.FEditKind = TKJVGridEditor::TKind::Spin;
            // The range runs from the value of the lowest to the value of the highest level
            // allowed for the offer's brand. For example, allowed levels worth 10 and 50 give a
            // spin box from 10 to 50, which the cost attribute may narrow further.
            double lo = num->FLvlValue[static_cast<std::size_t>(attr.GetMinAllowed(brand))];
            double hi = num->FLvlValue[static_cast<std::size_t>(attr.GetMaxAllowed(brand))];
            if (FProject.FConj->FAllowCostRep && &attr == FProject.FConj->GetCostRepAttr()) {
                // The price stays inside the offer's acceptable cost range too (the cost cell's tooltip
                // says so).
                if (const auto range = OfferPriceRange(*RowOffer(ARow), true)) {
                    std::tie(lo, hi) = *range;
                }
            }
            editor.FMin = lo;
            editor.FMax = hi;
            // An increment of zero or less would give a step that never moves the value, so the
            // step falls back to 1.
            editor.FStep = num->FIncValue > 0 ? num->FIncValue : 1;
            editor.FDecimals = num->FDecimals;
            editor.FValue = offer->FAttrLvl[static_cast<std::size_t>(a)];
            FEditorMin = lo;
            FEditorMax = hi;
        } else {
            editor.FEditKind = TKJVGridEditor::TKind::Combo;
            editor.FMaxVisibleItems = 16;
            // For the brand the combo index is the level itself. For other attributes only the
            // brand's allowed levels are listed, so ScenGrid_EditorIndexChanged maps the index
            // back through FAllowed.
            if (a == 0) {
                // The brand itself (only while the column is not locked) chooses among all brands.
                for (int lvl = 0; lvl < attr.FLvlCount; ++lvl) {
                    editor.FItems << Q(attr.GetLvlLabelEx(lvl));
                }
            } else {
                for (const int lvl : attr.FAllowed[static_cast<std::size_t>(brand)]) {
                    editor.FItems << Q(attr.GetLvlLabelEx(lvl));
                }
            }
        }
        return editor;
    });
    connect(&grid, &TKJVGrid::ButtonClicked, this, &TKJVConjMain_Form::ScenGrid_ButtonClick);
    connect(&grid, &TKJVGrid::CheckToggled, this, &TKJVConjMain_Form::ScenGrid_CheckToggled);
    connect(&grid, &TKJVGrid::EditorIndexChanged, this, &TKJVConjMain_Form::ScenGrid_EditorIndexChanged);
    connect(&grid, &TKJVGrid::EditorValueChanged, this, &TKJVConjMain_Form::ScenGrid_EditorValueChanged);
    connect(&grid, &TKJVGrid::EditDone, this, &TKJVConjMain_Form::ScenGrid_EditDone);
    // A paste is refused: the grid never pastes by itself and nothing here takes its request.
    grid.SyncRowsWith(ConjInfo_Grid, 0);
}

kj::TKJConjOffer* TKJVConjMain_Form::RowOffer(int ARow) const {
    // Callers treat a null result as a row that has no offer.
    return ScenarioRowOffer(*ConjScen_Grid, ScenMain(), ARow);
}

bool TKJVConjMain_Form::CanEditScenarioCell(int ARow, int ACol) const {
    const kj::TKJConjOffer* offer = RowOffer(ARow);
    // The current market view is read-only. The fixed columns and inactive offers never edit
    // either.
    if (ShowsCurrentMarket() || offer == nullptr || ACol < kFirstAttrCol || !offer->FActive) {
        return false;
    }
    const int a = ACol - kFirstAttrCol;
    const kj::TKJConjAttr* attr = FProject.FConj->At(a);
    if (attr == nullptr || (a == 0 && FLockFirstAttr)) {
        return false;
    }
    const auto brand = static_cast<std::size_t>(offer->GetBrandLvl());
    // Any attribute other than the brand edits only when the brand allows at least two of its
    // levels, since one allowed level leaves nothing to choose. A brand index past the end of
    // FAllowed also refuses the edit.
    return a == 0 || (brand < attr->FAllowed.size() && attr->FAllowed[brand].size() >= 2);
}

void TKJVConjMain_Form::FillScenarioGrid() {
    TKJVGrid& grid = *ConjScen_Grid;
    kj::TKJConjScenario* shown = ScenMain();
    // The selected row is taken before the refill so that it can be selected again afterwards.
    const int selected = grid.CurrentRow();
    {
        TKJVGridUpdate lock(grid);
        // With no scenario shown, the grid shrinks to one cell and both page controls are hidden.
        if (shown == nullptr) {
            grid.Reset(1, 1, 0, 0);
            ConjL_PageControl->setVisible(false);
            ConjR_PageControl->setVisible(false);
            UpdateControls();
            return;
        }
        const kj::TKJConj& conj = *FProject.FConj;
        const int attrs = conj.Count();
        // The same rows and columns are rewritten in place (selection and scrolling stay); another
        // shape starts the grid afresh.
        if (grid.RowCount() != shown->Count() + 1 || grid.ColCount() != kFirstAttrCol + attrs ||
            grid.FixedRows() != 1 || grid.FixedCols() != kFirstAttrCol) {
            grid.Reset(shown->Count() + 1, kFirstAttrCol + attrs, 1, kFirstAttrCol);
        }
        grid.SetColWidth(kNumCol, 25);
        SetOfferButtonHeaders(grid, 0, kDelCol);
        for (int a = 0; a < attrs; ++a) {
            const kj::TKJConjAttr& attr = *conj.At(a);
            grid.SetText(0, kFirstAttrCol + a, Q(attr.GetName()));
            grid.SetAlign(0, kFirstAttrCol + a, Qt::AlignCenter);
            // Wide enough for the header and every level label.
            grid.SetColWidth(kFirstAttrCol + a, OfferAttrColWidth(grid, attr, false, 20));
        }
        // The delete column gets width only when at least one row has a delete button. The market
        // view hides the delete, add and active columns by giving them width 0.
        bool anyDelete = false;
        for (int i = 0; i < shown->Count(); ++i) {
            FillScenarioRow(i + 1);
            anyDelete = anyDelete || grid.HasButton(i + 1, kDelCol);
        }
        const bool market = ShowsCurrentMarket();
        grid.SetColWidth(kDelCol, market || !anyDelete ? 0 : 25);
        grid.SetColWidth(kAddCol, market ? 0 : 20);
        grid.SetColWidth(kActiveCol, market ? 0 : 20);
        // Row 0 is the header, so only an offer row that still exists after the refill is
        // reselected.
        if (selected >= 1 && selected < grid.RowCount() && grid.CurrentRow() != selected) {
            grid.SelectRow(selected);
        }
    }
    // The pane is sized only after the update block, once every column has its width.
    FitScenarioPane();
    ConjL_PageControl->setVisible(true);
    ConjR_PageControl->setVisible(true);
    UpdateControls();
}

void TKJVConjMain_Form::FillScenarioRow(int ARow) {
    TKJVGrid& grid = *ConjScen_Grid;
    const kj::TKJConjScenario& shown = *ScenMain();
    // Row r shows offer r - 1, because row 0 holds the headers.
    const int i = ARow - 1;
    const kj::TKJConjOffer& offer = *shown.Offer(i);
    const int brand = offer.GetBrandLvl();
    // Every cell is cleared first so that buttons, borders or text from an earlier fill of this
    // row don't remain.
    for (int c = 0; c < grid.ColCount(); ++c) {
        grid.ClearCell(ARow, c);
    }
    grid.SetText(ARow, kNumCol, QString::number(ARow));
    grid.SetAlign(ARow, kNumCol, Qt::AlignRight | Qt::AlignVCenter);
    // The offer's index is stored as cell data, and ScenGrid_ButtonClick reads it back to know
    // which offer to add at or delete.
    grid.SetCellData(ARow, kNumCol, i);
    if (!ShowsCurrentMarket()) {
        SetOfferRowControls(grid, ARow, kDelCol, CanDelOffer(shown, i), offer.FActive);
    }
    const kj::TKJConj& conj = *FProject.FConj;
    // Attribute 0 is skipped here. SetOfferBrandCell writes it below and flags it when the market
    // has that brand inactive.
    for (int a = 1; a < conj.Count(); ++a) {
        WriteValueCell(ARow, a);
    }
    SetOfferBrandCell(grid, ARow, kFirstAttrCol, offer, !FProject.FMarket->GetActiveByAttr0Idx(brand));
    ColourScenarioRow(ARow);
}

void TKJVConjMain_Form::WriteValueCell(int ARow, int AAttrIdx) {
    if (const kj::TKJConjOffer* offer = RowOffer(ARow)) {
        ConjScen_Grid->SetText(ARow, kFirstAttrCol + AAttrIdx, OfferValueLabel(*offer, AAttrIdx));
    }
}

// Black for an active offer, silver for an inactive one; the cells that can be edited get their border.
void TKJVConjMain_Form::ColourScenarioRow(int ARow) {
    TKJVGrid& grid = *ConjScen_Grid;
    const kj::TKJConjOffer* offer = RowOffer(ARow);
    if (offer == nullptr) {
        return;
    }
    grid.SetRowFontColor(ARow, offer->FActive ? QColor(Qt::black) : kInactiveColor);
    for (int c = kFirstAttrCol; c < grid.ColCount(); ++c) {
        // An editable cell is drawn with its left and bottom edges. Other cells get no edges,
        // which also clears the border from a cell that has stopped being editable.
        grid.SetCellBorders(ARow, c, CanEditScenarioCell(ARow, c) ? Qt::LeftEdge | Qt::BottomEdge : Qt::Edges(),
                            kEditBorderColor);
    }
}

void TKJVConjMain_Form::ScenGrid_ButtonClick(int ARow, int ACol) {
    kj::TKJConjScenario* shown = ScenMain();
    const kj::TKJConjOffer* offer = RowOffer(ARow);
    if (shown == nullptr || offer == nullptr || ShowsCurrentMarket()) {
        return;
    }
    // The offer's index comes from the row-number cell, not from the row number itself.
    const int index = ConjScen_Grid->CellData(ARow, kNumCol).toInt();
    if (ACol == kAddCol) {
        shown->AddOffer(index);
    } else if (ACol == kDelCol && ConjScen_Grid->HasButton(ARow, kDelCol)) {
        shown->DelOffer(index);
    } else {
        return;
    }
    // Adding or deleting changes the row count, so the view refreshes with true. Value edits and
    // toggles below pass false.
    FSession->ScenarioEdited(ScenMain());
    RefreshActiveView(true);
}

void TKJVConjMain_Form::ScenGrid_CheckToggled(int ARow, int ACol, bool AChecked) {
    kj::TKJConjOffer* offer = RowOffer(ARow);
    if (ACol != kActiveCol || offer == nullptr || ShowsCurrentMarket()) {
        return;
    }
    // Toggling activity changes both the row's colour and which cells may be edited, so the row is
    // recoloured before the view refreshes.
    offer->FActive = AChecked;
    FSession->ScenarioEdited(ScenMain());
    ColourScenarioRow(ARow);
    RefreshActiveView(false);
    ConjScen_Grid->SelectRow(ARow);
}

void TKJVConjMain_Form::ScenGrid_EditorIndexChanged(int ARow, int ACol, int AIndex) {
    const kj::TKJConjOffer* offer = RowOffer(ARow);
    const kj::TKJConjAttr* attr = FProject.FConj->At(ACol - kFirstAttrCol);
    if (offer == nullptr || attr == nullptr || attr->IsNUM()) {
        return;
    }
    const int brand = offer->GetBrandLvl();
    // The brand's combo lists every level, so the index is applied as the level directly.
    if (ACol == kFirstAttrCol) {
        ApplyOfferValue(ARow, ACol, AIndex);
        return;
    }
    // Other combos list only the allowed levels. For example, allowed levels {1, 3, 4} and index 2
    // give level 4. An index outside the list is ignored.
    const auto& allowed = attr->FAllowed[static_cast<std::size_t>(brand)];
    if (AIndex >= 0 && static_cast<std::size_t>(AIndex) < allowed.size()) {
        ApplyOfferValue(ARow, ACol, allowed[static_cast<std::size_t>(AIndex)]);
    }
}

void TKJVConjMain_Form::ScenGrid_EditorValueChanged(int ARow, int ACol, double AValue) {
    // A value outside the editor's range is not taken.
    if (ARow == FEditorRow && ACol == FEditorCol && AValue >= FEditorMin && AValue <= FEditorMax) {
        ApplyOfferValue(ARow, ACol, AValue);
    }
}

void TKJVConjMain_Form::ApplyOfferValue(int ARow, int ACol, double AValue) {
    kj::TKJConjOffer* offer = RowOffer(ARow);
    const int a = ACol - kFirstAttrCol;
    // Nothing changes when the cell is no longer editable or the offer refuses the value.
    if (offer == nullptr || !CanEditScenarioCell(ARow, ACol) || !offer->SetAttrValue(a, AValue)) {
        return;
    }
    FSession->ScenarioEdited(ScenMain());
    WriteValueCell(ARow, a);
    // Setting one attribute may move the offer's cost attribute to match. When AlignOfferCost
    // reports that it did, the cost cell is rewritten as well.
    if (offer->AlignOfferCost(a)) {
        WriteValueCell(ARow, FProject.FConj->FCostRepAttrIdx);
    }
    RefreshActiveView(false);
}

void TKJVConjMain_Form::ScenGrid_EditDone(int ARow, int ACol) {
    // The cell shows the offer's value as its attribute labels it, whatever the editor held.
    if (ACol >= kFirstAttrCol) {
        WriteValueCell(ARow, ACol - kFirstAttrCol);
    }
}

void TKJVConjMain_Form::CloseGridEditors() {
    ConjScen_Grid->CloseEditor();
}

// ---- cost column and pane width ---------------------------------------------------------------------------

void TKJVConjMain_Form::FillInfoGrid() {
    TKJVGrid& info = *ConjInfo_Grid;
    const TKJVGrid& grid = *ConjScen_Grid;
    kj::TKJConjScenario* shown = ScenMain();
    // The cost column appears only when cost representation is allowed, a scenario is shown and
    // the grid has at least one offer row.
    const bool visible = FProject.FConj->FAllowCostRep && grid.RowCount() > 1 && shown != nullptr;
    {
        TKJVGridUpdate lock(info);
        if (!visible) {
            // When hidden, the grid becomes a single cell of width 0, and the widget is hidden
            // below.
            info.Reset(1, 1, 0, 0);
            info.SetColWidth(0, 0);
        } else {
            // The grid is rebuilt only when its shape differs from the scenario grid's. Otherwise
            // the cells are rewritten in place.
            if (info.RowCount() != grid.RowCount() || info.ColCount() != 1 || info.FixedRows() != 1) {
                info.Reset(grid.RowCount(), 1, 1, 0);
            }
            info.SetText(0, 0, LangText("Min – maks.", "Min - Max"));
            info.SetHint(0, 0, OfferCostHeaderHint(true));
            info.SetAlign(0, 0, Qt::AlignCenter);
            for (int r = 1; r < grid.RowCount(); ++r) {
                kj::TKJConjOffer* offer = RowOffer(r);
                if (offer != nullptr) {
                    SetOfferCostCell(info, r, 0, *offer, true);
                }
                info.SetAlign(r, 0, Qt::AlignCenter);
                // Each row copies its height from the scenario grid so that the two grids line up
                // row for row.
                info.SetRowHeight(r, grid.RowHeight(r));
            }
            info.SetRowHeight(0, grid.RowHeight(0));
            info.SetColWidth(0, info.ColTextWidth(0) + 10);
        }
    }
    const int width = info.ColWidth(0);
    // The fixed width adds the frame on both sides. A column of width 0 hides the whole widget.
    info.setFixedWidth(width > 0 ? width + 2 * info.frameWidth() : 0);
    info.setVisible(width > 0);
    // The cost column scrolls to the scenario grid's top row so that both show the same offers.
    info.SetTopRow(grid.TopRow());
}

int TKJVConjMain_Form::ScenarioPaneWidth() const {
    int width = 4;
    // Every column's width counts, including the hidden ones at width 0.
    for (int c = 0; c < ConjScen_Grid->ColCount(); ++c) {
        width += ConjScen_Grid->ColWidth(c);
    }
    // The cost column's width is added only while that column is visible.
    if (ConjInfo_Grid->isVisibleTo(this)) {
        width += ConjInfo_Grid->width();
    }
    // The grid's frame and its vertical scroll bar, so that no column is cut.
    width += 2 * ConjScen_Grid->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return width;
}

int& TKJVConjMain_Form::KeptScenarioPaneWidth() {
    // The width is a function-local static, so every form shares it for the life of the process.
    // While it is 0, FitScenarioPane falls back to the width the grid needs.
    static int width = 0;
    return width;
}

void TKJVConjMain_Form::FitScenarioPane() {
    if (ConjPanes_Splitter == nullptr) {
        return;
    }
    // Only the room left after the splitter handle is divided between the panes.
    const int client = ConjPanes_Splitter->width() - ConjPanes_Splitter->handleWidth();
    if (client <= 0) {
        return;
    }
    // Where the user left the divider, else what the scenario grid needs; either way the results keep
    // their minimum while there is room for it (the grids scroll sideways in what they get).
    int width = KeptScenarioPaneWidth() > 0 ? KeptScenarioPaneWidth() : ScenarioPaneWidth();
    // For example, a client of 1000 and a wanted width of 700 give min(700, 570) = 570, which
    // already exceeds min(260, 333). A client of 600 and a wanted 500 give 170, raised to min(260,
    // 200) = 200, which leaves the results 400, below their minimum.
    width = std::min(width, client - kMinResultWidth);
    width = std::max(width, std::min(kMinScenarioWidth, client / 3));
    // FFittingPanes is true only while setSizes runs.
    FFittingPanes = true;
    ConjPanes_Splitter->setSizes({width, client - width});
    FFittingPanes = false;
}

} // namespace kjv
