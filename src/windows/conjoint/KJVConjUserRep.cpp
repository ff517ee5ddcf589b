/*
 * Previews the project's user report for one chosen offer of the main scenario. The combo lists
 * the offers by brand label and is rebuilt when it gains focus. A choice runs RefreshPreview,
 * which sets the active offer, calculates the report and writes each visible field into a
 * three-column grid. The label column's cell data keeps each row's field index, which both the
 * editor provider and PreviewEditDone use to find the field. Only run-time input fields can be
 * edited, and an edit writes back into the field and recalculates.
 */
#include "windows/conjoint/KJVConjUserRep.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/files/KJProject.h"
#include "model/report/KJUserRep.h"
#include "model/results/KJResultTable.h"
#include "windows/common/KJVDialogs.h"
#include "windows/common/KJVText.h"
#include "windows/conjoint/KJVConjSession.h"
#include "windows/grid/KJVGrid.h"
#include "windows/grid/KJVGridTable.h"
#include "windows/main/KJVUser_Form.h"
#include "yac/YACLangStr.h"

namespace kjv {

namespace {

constexpr int kLabelCol = 0;
constexpr int kValueCol = 1;
// The reference column is kept in the grid but hidden at width 0 by RefreshPreview.
constexpr int kRefCol = 2;

} // namespace

TKJVConjUserRepPage::TKJVConjUserRepPage(TKJVConjSession& ASession, QWidget* AParent)
    : QWidget(AParent), FSession(ASession) {
    setObjectName(QStringLiteral("ConjRep_Page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout();
    ConjRepOffer_Label = new QLabel(this);
    ConjRepOffer_Label->setObjectName(QStringLiteral("ConjRepOffer_Label"));
    ConjRepOffer_ComboBox = new QComboBox(this);
    ConjRepOffer_ComboBox->setObjectName(QStringLiteral("ConjRepOffer_ComboBox"));
    ConjRepOffer_ComboBox->setMinimumWidth(160);
    ConjRepOffer_Label->setBuddy(ConjRepOffer_ComboBox);
    ConjRepErr_Label = new QLabel(QStringLiteral("⚠"), this);
    ConjRepErr_Label->setObjectName(QStringLiteral("ConjRepErr_Label"));
    ConjRepErr_Label->setStyleSheet(QStringLiteral("color: #FF0000; font-weight: bold;"));
    ConjRepErr_Label->setVisible(false);
    top->addWidget(ConjRepOffer_Label);
    top->addWidget(ConjRepOffer_ComboBox, 1);
    top->addWidget(ConjRepErr_Label);
    column->addLayout(top);
    ConjRepPreview_Grid = new TKJVGrid(this);
    ConjRepPreview_Grid->setObjectName(QStringLiteral("ConjRepPreview_Grid"));
    column->addWidget(ConjRepPreview_Grid, 1);
    // Starts empty with the three columns.
    ConjRepPreview_Grid->Reset(0, 3, 0, 0);

    // Lets eventFilter refresh the offer list on focus.
    ConjRepOffer_ComboBox->installEventFilter(this);
    // activated fires only on a user's choice, so the list rebuilt in code does not recalculate
    // the report.
    connect(ConjRepOffer_ComboBox, &QComboBox::activated, this, &TKJVConjUserRepPage::OfferChosen);
    ConjRepPreview_Grid->SetEditorProvider([this](int ARow, int ACol) -> std::optional<TKJVGridEditor> {
        const kj::TKJUserRep* rep = FSession.Project().FUserRep.get();
        const QVariant index = ConjRepPreview_Grid->CellData(ARow, kLabelCol);
        // No editor without a report or without a field index in the row's label cell.
        const kj::TKJUserRepField* field = rep != nullptr && index.isValid() ? rep->At(index.toInt()) : nullptr;
        // Only the run-time values can be changed here.
        if (ACol != kValueCol || field == nullptr || field->Kind() != kj::TKJUserRepFieldKind::InputRT) {
            return std::nullopt;
        }
        TKJVGridEditor editor;
        editor.FEditKind = TKJVGridEditor::TKind::Spin;
        // A spin editor starting at the field's current value, allowing 2 decimals between ±10^12.
        editor.FMin = -1e12;
        editor.FMax = 1e12;
        editor.FDecimals = 2;
        editor.FValue = static_cast<const kj::TKJUserRepField_InputRT*>(field)->FValue;
        return editor;
    });
    connect(ConjRepPreview_Grid, &TKJVGrid::EditDone, this, &TKJVConjUserRepPage::PreviewEditDone);
}

bool TKJVConjUserRepPage::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // The focus comes back from the drop-down while a click on an entry is being handled: rebuilding
    // the list then would drop the entry being chosen.
    if (AWatched == ConjRepOffer_ComboBox && AEvent->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(AEvent)->reason() != Qt::PopupFocusReason) {
        FillOfferList();
    }
    // The event is always passed on, never consumed.
    return QWidget::eventFilter(AWatched, AEvent);
}

void TKJVConjUserRepPage::SetLangSet() {
    ConjRepOffer_Label->setText(LangText("Oferta:", "Offer:"));
    ConjRepOffer_ComboBox->setToolTip(
        LangText("Oferta, dla której liczony jest raport", "The offer the report is calculated for"));
    ConjRepOffer_ComboBox->setAccessibleName(ConjRepOffer_ComboBox->toolTip());
    ConjRepErr_Label->setToolTip(LangText("Obliczenie raportu napotkało błąd w równaniu",
                                          "The report's calculation met an error in an equation"));
    ConjRepErr_Label->setAccessibleName(ConjRepErr_Label->toolTip());
    ConjRepPreview_Grid->setAccessibleName(LangText("Podgląd raportu użytkownika", "User report preview"));
}

void TKJVConjUserRepPage::RefreshGrids() {
    ApplyGridLook(*ConjRepPreview_Grid, FSession.User());
}

QStringList TKJVConjUserRepPage::OfferEntries() const {
    QStringList entries;
    const kj::TKJConjScenario* shown = FSession.ScenMain();
    // Attribute 0 of the conjoint is the one whose level labels name the offers.
    const kj::TKJConjAttr* brand = FSession.Project().FConj->At(0);
    // Empty when there is no shown scenario or no attribute 0.
    if (shown == nullptr || brand == nullptr) {
        return entries;
    }
    QString previous;
    int repeat = 0;
    for (int i = 0; i < shown->Count(); ++i) {
        const QString label = Q(brand->GetLvlLabel(shown->Offer(i)->GetBrandLvl()));
        // Only a label equal to the one just before it counts as a repeat. Labels A, A, A, B give
        // "A", "A (1)", "A (2)", "B", while A, B, A stay unnumbered.
        repeat = i > 0 && label == previous ? repeat + 1 : 0;
        entries << (repeat > 0 ? label + QStringLiteral(" (%1)").arg(repeat) : label);
        previous = label;
    }
    return entries;
}

void TKJVConjUserRepPage::FillOfferList() {
    const QStringList entries = OfferEntries();
    const int chosen = ConjRepOffer_ComboBox->currentIndex();
    QStringList shown;
    for (int i = 0; i < ConjRepOffer_ComboBox->count(); ++i) {
        shown << ConjRepOffer_ComboBox->itemText(i);
    }
    // An unchanged list is left alone, which keeps the choice without firing any signal.
    if (shown == entries) {
        return; // unchanged: the entries and the choice stay as they are
    }
    const QSignalBlocker block(ConjRepOffer_ComboBox);
    ConjRepOffer_ComboBox->clear();
    ConjRepOffer_ComboBox->addItems(entries);
    // The old index is kept while it is still in range; otherwise nothing is chosen. For example,
    // choice 3 with 2 entries becomes -1.
    ConjRepOffer_ComboBox->setCurrentIndex(chosen < entries.size() ? chosen : -1);
}

void TKJVConjUserRepPage::OfferChosen(int) {
    RefreshPreview();
}

void TKJVConjUserRepPage::RefreshPreview() {
    TKJVGrid& grid = *ConjRepPreview_Grid;
    kj::TKJProject& project = FSession.Project();
    kj::TKJUserRep* rep = project.FUserRep.get();
    const int offer = ConjRepOffer_ComboBox->currentIndex();
    // Shown only with a report, user reports allowed, a main scenario and a chosen offer.
    const bool shown = rep != nullptr && project.FConj->FAllowUserRep && FSession.ScenMain() != nullptr && offer >= 0;
    // The scroll position and selection are taken before the update so they can be restored
    // afterwards.
    const int top = grid.TopRow();
    const int selected = grid.CurrentRow();
    {
        TKJVGridUpdate lock(grid);
        if (!shown) {
            grid.Reset(0, 3, 0, 0);
            ConjRepErr_Label->setVisible(false);
            // The return leaves the lock's scope, so the grid update still ends.
            return;
        }
        // The combo index is the offer index, since OfferEntries lists the offers in order.
        rep->SetActOfferIdx(offer);
        rep->CalcRep(kj::MakeUserRepInput(*project.FConj, FSession.ScenMain(), &FSession.Result(FSession.ScenMain()),
                                          *project.FMarket, FSession.Result(project.FMarket.get()), &project.FGroups));
        const int rows = rep->GetVisibleCount();
        // Resets only when the size changes; otherwise the existing merges stay and are adjusted
        // row by row below.
        if (grid.RowCount() != rows || grid.ColCount() != 3) {
            grid.Reset(rows, 3, 0, 0);
        }
        // The texts from the model's table; the field behind each row and its error from the report.
        const kj::TKJResultTable table = kj::UserReportTable(*rep, *project.FVars);
        int r = 0;
        for (int i = 0; i < rep->Count() && r < rows && r < table.RowCount(); ++i) {
            const kj::TKJUserRepField& field = *rep->At(i);
            if (!field.FVisible) {
                continue;
            }
            const bool section = field.Kind() == kj::TKJUserRepFieldKind::Section;
            if (section != grid.IsMergedBase(r, kLabelCol)) {
                // A section's label spans the label and value columns; any other field is unmerged
                // back to one column.
                grid.Merge(r, kLabelCol, 1, section ? 2 : 1);
            }
            grid.SetText(r, kLabelCol, CellText(table.Cell(r, 0)));
            grid.SetBold(r, kLabelCol, section);
            // Stores the field's index in the report, not the row, for the editor provider and
            // PreviewEditDone.
            grid.SetCellData(r, kLabelCol, i);
            grid.SetText(r, kValueCol, CellText(table.Cell(r, 1)));
            grid.SetAlign(r, kValueCol, Qt::AlignRight | Qt::AlignVCenter);
            grid.SetHint(r, kValueCol, Q(field.FErrStr));
            // A section's reference is "F" and its field index, so field 7 gives "F7".
            grid.SetText(r, kRefCol, section ? QStringLiteral("F%1").arg(i) : CellText(table.Cell(r, 2)));
            ++r;
        }
        grid.FitCol(kValueCol, {}, 110);
        grid.SetColWidth(kRefCol, 0);
        grid.SetStretchCol(kLabelCol);
        // The warning label is shown exactly while the report's FDirty is set.
        ConjRepErr_Label->setVisible(rep->FDirty);
    }
    // Scroll and selection are restored once the update has ended.
    grid.SetTopRow(top);
    if (selected >= 0) {
        grid.SelectRow(selected);
    }
}

void TKJVConjUserRepPage::PreviewEditDone(int ARow, int ACol) {
    kj::TKJUserRep* rep = FSession.Project().FUserRep.get();
    const QVariant index = ConjRepPreview_Grid->CellData(ARow, kLabelCol);
    kj::TKJUserRepField* field = rep != nullptr && index.isValid() ? rep->At(index.toInt()) : nullptr;
    // The same checks as the editor provider: only a run-time input in the value column is
    // written.
    if (ACol != kValueCol || field == nullptr || field->Kind() != kj::TKJUserRepFieldKind::InputRT) {
        return;
    }
    // The editor writes the number as the locale writes it; anything else keeps the old value.
    bool ok = false;
    // Parsed in the current locale, so in a Polish locale "1,5" gives 1.5.
    const double value = QLocale().toDouble(ConjRepPreview_Grid->Text(ARow, kValueCol), &ok);
    if (ok) {
        static_cast<kj::TKJUserRepField_InputRT*>(field)->FValue = value;
    }
    // Always recalculates, so the refill rewrites the edited cell from the field, including a text
    // that did not parse.
    RefreshPreview();
}

} // namespace kjv
