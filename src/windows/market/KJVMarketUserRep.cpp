// The user report page of the market data window: the report's fields with their input values to edit
// (every value edit also writes the plain copy of the report beside the project) and, beside them, the
// report calculated for the offer the conjoint window chose.

#include <algorithm>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "model/data/KJConj.h"
#include "model/engine/KJSimResult.h"
#include "model/files/KJProject.h"
#include "model/report/KJUserRep.h"
#include "windows/common/KJVDialogs.h"
#include "windows/common/KJVText.h"
#include "windows/grid/KJVGrid.h"
#include "windows/market/KJVMarket_Form.h"
#include "xr/XRDialogs.h"
#include "xr/XRStrings.h"
#include "yac/YACLangStr.h"

namespace kjv {

namespace {

// Editor grid columns: the field reference (with the node button of an InputA field), the label, the
// value, the error mark.
constexpr int kRefCol = 0;
constexpr int kLabelCol = 1;
constexpr int kValueCol = 2;
constexpr int kMarkCol = 3;
// Blue text marks the values of InputA fields and of their level rows.
const QColor kInputAColor(0x00, 0x00, 0xCC);
// The range of the input values (any number a report works with).
constexpr double kInputLimit = 1e12;

// A 14 px red circle with a white upright bar and dot, transparent around it.
QPixmap ErrorMark() {
    QPixmap image(14, 14);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xCC, 0x00, 0x00));
    painter.drawEllipse(QRectF(0.5, 0.5, 13, 13));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(6, 3, 2, 5.5));
    painter.drawRect(QRectF(6, 9.5, 2, 2));
    return image;
}

// A grid's header cells: bold and centred.
void SetHeader(TKJVGrid& AGrid, std::initializer_list<std::pair<int, QString>> ACells) {
    // Row 0 is the header row of every grid passed here.
    for (const auto& [col, text] : ACells) {
        AGrid.SetText(0, col, text);
        AGrid.SetBold(0, col, true);
        AGrid.SetAlign(0, col, Qt::AlignCenter);
    }
}

} // namespace

void TKJVMarketMain_Form::BuildUserRepPage() {
    UserRep_Page = new QWidget(Market_PageControl);
    UserRep_Page->setObjectName(QStringLiteral("UserRep_Page"));
    Market_PageControl->addTab(UserRep_Page, QString());
    auto* pageLayout = new QHBoxLayout(UserRep_Page);
    auto* splitter = new QSplitter(Qt::Horizontal, UserRep_Page);
    pageLayout->addWidget(splitter);
    UserRepEdit_Group = new QGroupBox(splitter);
    UserRepEdit_Group->setObjectName(QStringLiteral("UserRepEdit_Group"));
    auto* editLayout = new QVBoxLayout(UserRepEdit_Group);
    UserRepEdit_Grid = new TKJVGrid(UserRepEdit_Group);
    UserRepEdit_Grid->setObjectName(QStringLiteral("UserRepEdit_Grid"));
    editLayout->addWidget(UserRepEdit_Grid);
    UserRepPreview_Group = new QGroupBox(splitter);
    UserRepPreview_Group->setObjectName(QStringLiteral("UserRepPreview_Group"));
    auto* previewLayout = new QVBoxLayout(UserRepPreview_Group);
    UserRepPreview_Grid = new TKJVGrid(UserRepPreview_Group);
    UserRepPreview_Grid->setObjectName(QStringLiteral("UserRepPreview_Grid"));
    previewLayout->addWidget(UserRepPreview_Grid);
    splitter->addWidget(UserRepEdit_Group);
    splitter->addWidget(UserRepPreview_Group);
    // When the splitter is resized, the edit grid gets 3 parts and the preview 2 parts of the
    // change in width.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    // Editors come from UserRepEdit_GridGetEditorType, and each committed value arrives at
    // UserRepEdit_GridValueEdited.
    UserRepEdit_Grid->SetEditorProvider(
        [this](int ARow, int ACol) { return UserRepEdit_GridGetEditorType(ARow, ACol); });
    connect(UserRepEdit_Grid, &TKJVGrid::ValueEdited, this, &TKJVMarketMain_Form::UserRepEdit_GridValueEdited);
}

TKJVMarketMain_Form::TUserRepRow TKJVMarketMain_Form::UserRepRow(int ARow) const {
    if (ARow < 0 || static_cast<std::size_t>(ARow) >= FUserRepRows.size()) {
        return {};
    }
    return FUserRepRows[static_cast<std::size_t>(ARow)];
}

void TKJVMarketMain_Form::FillUserRepGrids() {
    // The captions are set before the checks, so the page is labelled even when there is no report
    // to show.
    const int tab = Market_PageControl->indexOf(UserRep_Page);
    Market_PageControl->setTabText(tab, LangText("Raport użytkownika", "User report"));
    UserRepEdit_Group->setTitle(LangText("Pola raportu i wartości wejściowe", "Report fields and input values"));
    UserRepPreview_Group->setTitle(LangText("Podgląd", "Preview"));
    UserRepEdit_Grid->setAccessibleName(UserRepEdit_Group->title());
    UserRepPreview_Grid->setAccessibleName(UserRepPreview_Group->title());
    kj::TKJUserRep* rep = FProject.FUserRep.get();
    const kj::TKJConj* conj = FProject.FConj.get();
    // Without a report or conjoint data, or when the data does not allow user reports, both grids
    // keep their old contents and the preview is not refilled.
    if (rep == nullptr || conj == nullptr || !conj->FAllowUserRep) {
        return;
    }
    // Every equation is tested before the report is shown; the editor marks the failures.
    std::vector<std::string> errors(static_cast<std::size_t>(rep->Count()));
    // An empty string means the equation passed.
    for (int k = 0; k < rep->Count(); ++k) {
        errors[static_cast<std::size_t>(k)] = rep->TestEquation(k);
    }

    TKJVGrid& grid = *UserRepEdit_Grid;
    {
        TKJVGridUpdate lock(grid);
        // One row per editable element plus the header; the loops below also stop at the last grid
        // row.
        grid.Reset(1 + rep->GetEditElemCount(), 4, 1, 0);
        grid.SetNodeColumn(kRefCol);
        grid.SetColWidth(kRefCol, 60);
        grid.SetColWidth(kLabelCol, 160);
        grid.SetColWidth(kValueCol, 110);
        grid.SetColWidth(kMarkCol, 22);
        grid.SetStretchCol(kLabelCol);
        SetHeader(grid, {{kRefCol, LangText("Pole", "Field")},
                         {kLabelCol, LangText("Nazwa", "Name")},
                         {kValueCol, LangText("Wartość", "Value")}});
        FUserRepRows.assign(static_cast<std::size_t>(grid.RowCount()), TUserRepRow{});
        int row = 1;
        for (int k = 0; k < rep->Count() && row < grid.RowCount(); ++k) {
            const kj::TKJUserRepField& field = *rep->At(k);
            // Each row maps to its field index. Level -1 marks the field's own row, and 0 and up
            // mark a level row of an InputA field.
            FUserRepRows[static_cast<std::size_t>(row)] = {k, -1};
            // Fields are referenced as F0, F1, and so on by their index in the report.
            grid.SetText(row, kRefCol, QStringLiteral("F%1").arg(k));
            grid.SetAlign(row, kRefCol, Qt::AlignRight | Qt::AlignVCenter);
            grid.SetText(row, kLabelCol, Q(yac::LangStr(field.FName)));
            grid.SetText(row, kValueCol, Q(field.GetGridEditText(*rep)));
            if (field.Kind() == kj::TKJUserRepFieldKind::Section) {
                grid.SetBold(row, kLabelCol, true);
                // A section heading spans the label and value columns.
                grid.Merge(row, kLabelCol, 1, 2);
            } else if (field.Kind() == kj::TKJUserRepFieldKind::InputG ||
                       field.Kind() == kj::TKJUserRepFieldKind::InputRT) {
                grid.SetAlign(row, kValueCol, Qt::AlignRight | Qt::AlignVCenter);
            }
            if (const std::string& error = errors[static_cast<std::size_t>(k)]; !error.empty()) {
                // A failed equation gets the mark, and its error text becomes the hint on both the
                // mark and the value.
                grid.SetImage(row, kMarkCol, ErrorMark());
                grid.SetHint(row, kMarkCol, Q(error));
                grid.SetHint(row, kValueCol, Q(error));
            }
            if (field.Kind() != kj::TKJUserRepFieldKind::InputA) {
                ++row;
                continue;
            }
            // Only InputA fields reach this point; each gets a node with one child row per value.
            const auto& inputA = static_cast<const kj::TKJUserRepField_InputA&>(field);
            const kj::TKJConjAttr* attr = conj->At(inputA.FAttrIdx);
            const int values = static_cast<int>(inputA.FValueArr.size());
            grid.SetFontColor(row, kValueCol, kInputAColor);
            grid.AddNode(row, 1 + values);
            // Example: an InputA field at row 5 with 3 values fills rows 6 to 8 with the
            // attribute's level labels and values written with 2 decimals, and the next field
            // starts at row 9.
            for (int l = 0; l < values && row + 1 + l < grid.RowCount(); ++l) {
                const int r = row + 1 + l;
                FUserRepRows[static_cast<std::size_t>(r)] = {k, l};
                // Without that attribute the level rows have empty labels.
                grid.SetText(r, kLabelCol, attr != nullptr ? Q(attr->GetLvlLabelEx(l)) : QString());
                grid.SetText(r, kValueCol, Q(xr::FloatToFixedStr(inputA.FValueArr[static_cast<std::size_t>(l)], 2)));
                grid.SetFontColor(r, kValueCol, kInputAColor);
                grid.SetAlign(r, kValueCol, Qt::AlignRight | Qt::AlignVCenter);
            }
            row += 1 + values;
        }
        // The value column widens to its longest text plus 10, never below 110.
        grid.SetColWidth(kValueCol, std::max(110, grid.ColTextWidth(kValueCol) + 10));
    }
    // The preview is refilled after the editor so it shows the same report state.
    FillUserRepPreview();
}

// Recalculates the report for the scenario the FShownScenario callback supplies, then lists the
// visible fields. Without the callback, a default-constructed result set is used.
void TKJVMarketMain_Form::FillUserRepPreview() {
    kj::TKJUserRep* rep = FProject.FUserRep.get();
    const kj::TKJConj* conj = FProject.FConj.get();
    if (rep == nullptr || conj == nullptr || !conj->FAllowUserRep || !FProject.FMarket) {
        return;
    }
    const TKJVShownResults shown = FShownScenario ? FShownScenario() : TKJVShownResults{};
    // Used as the market result when none is shown.
    static const kj::TKJSimResult kNone;
    rep->CalcRep(kj::MakeUserRepInput(*conj, shown.FScenario, shown.FResult, *FProject.FMarket,
                                      shown.FMarketResult != nullptr ? *shown.FMarketResult : kNone,
                                      &FProject.FGroups));

    TKJVGrid& grid = *UserRepPreview_Grid;
    // The scroll position is restored after the rebuild, so a refresh after an edit does not jump
    // back to the top.
    const int top = grid.TopRow();
    TKJVGridUpdate lock(grid);
    grid.Reset(1 + rep->GetVisibleCount(), 2, 1, 0);
    grid.SetColWidth(0, 160);
    grid.SetColWidth(1, 110);
    grid.SetStretchCol(0);
    SetHeader(grid, {{0, LangText("Nazwa", "Name")}, {1, LangText("Wartość", "Value")}});
    int row = 1;
    for (int k = 0; k < rep->Count() && row < grid.RowCount(); ++k) {
        const kj::TKJUserRepField& field = *rep->At(k);
        // Hidden fields take no row, which is why the grid was sized by the visible count.
        if (!field.FVisible) {
            continue;
        }
        grid.SetText(row, 0, Q(yac::LangStr(field.FName)));
        if (field.Kind() == kj::TKJUserRepFieldKind::Section) {
            grid.SetBold(row, 0, true);
            grid.Merge(row, 0, 1, 2);
        } else {
            grid.SetText(row, 1, Q(field.GetGridCalcText()));
            grid.SetAlign(row, 1, Qt::AlignRight | Qt::AlignVCenter);
            // The field's error text becomes the hint of its value.
            grid.SetHint(row, 1, Q(field.FErrStr));
        }
        ++row;
    }
    grid.FitCol(1, {}, 110);
    grid.SetTopRow(top);
}

// Only the value column of an input row gets a spin editor with 2 decimals between -1e12 and 1e12:
// the field's own row for InputG and InputRT fields, or a level row for InputA fields. Every other
// cell gets no editor.
std::optional<TKJVGridEditor> TKJVMarketMain_Form::UserRepEdit_GridGetEditorType(int ARow, int ACol) {
    const TUserRepRow at = UserRepRow(ARow);
    const kj::TKJUserRepField* field = FProject.FUserRep ? FProject.FUserRep->At(at.FField) : nullptr;
    if (field == nullptr || ACol != kValueCol) {
        return std::nullopt;
    }
    TKJVGridEditor editor;
    editor.FEditKind = TKJVGridEditor::TKind::Spin;
    editor.FMin = -kInputLimit;
    editor.FMax = kInputLimit;
    editor.FDecimals = 2;
    if ((field->Kind() == kj::TKJUserRepFieldKind::InputG || field->Kind() == kj::TKJUserRepFieldKind::InputRT) &&
        at.FLevel < 0) {
        // InputRT fields are read through TKJUserRepField_InputG as well.
        editor.FValue = static_cast<const kj::TKJUserRepField_InputG&>(*field).FValue;
        return editor;
    }
    if (field->Kind() == kj::TKJUserRepFieldKind::InputA && at.FLevel >= 0) {
        editor.FValue =
            static_cast<const kj::TKJUserRepField_InputA&>(*field).FValueArr[static_cast<std::size_t>(at.FLevel)];
        return editor;
    }
    return std::nullopt;
}

// Writes the value to the same place the editor read it from, saves the plain report beside the
// project, and recalculates the preview.
void TKJVMarketMain_Form::UserRepEdit_GridValueEdited(int ARow, int ACol, double AValue) {
    const TUserRepRow at = UserRepRow(ARow);
    kj::TKJUserRepField* field = FProject.FUserRep ? FProject.FUserRep->At(at.FField) : nullptr;
    if (field == nullptr || ACol != kValueCol) {
        return;
    }
    if (field->Kind() == kj::TKJUserRepFieldKind::InputA && at.FLevel >= 0) {
        static_cast<kj::TKJUserRepField_InputA&>(*field).FValueArr[static_cast<std::size_t>(at.FLevel)] = AValue;
    } else if (field->Kind() == kj::TKJUserRepFieldKind::InputG || field->Kind() == kj::TKJUserRepFieldKind::InputRT) {
        static_cast<kj::TKJUserRepField_InputG&>(*field).FValue = AValue;
    } else {
        return;
    }
    std::string error;
    // A failed save only shows its error; the new value stays in memory and the preview is still
    // refilled.
    if (!FProject.SavePlainUserReport(&error)) {
        xr::ShowErrorBox(yac::LangStr(error));
    }
    FillUserRepPreview();
}

} // namespace kjv
