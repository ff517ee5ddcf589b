/*
 * Searches for the best levels of one offer of a scenario while the competitors stay fixed. The
 * user ticks the attributes that may vary and picks an objective, a unit cost and a price step.
 * Spec turns these controls into a kj::TKJOptimizeSpec and refuses invalid input with a reason.
 * Run passes that spec to kj::Optimize on a worker and keeps the outcome in FResult, and
 * FillResult lists the best candidates. Apply copies the selected candidate into FChosen and
 * accepts the dialog, but only when FCanApply allows it.
 */
#include "windows/conjoint/KJVOptimizer_Form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "model/analysis/KJSensitivity.h"
#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "windows/common/KJVBackgroundWork.h"
#include "windows/common/KJVDialogs.h"
#include "windows/common/KJVText.h"
#include "windows/grid/KJVGridDelegate.h"
#include "yac/YACLangStr.h"

namespace kjv {

namespace {

// A red border that Spec puts on a field it refuses. Each call of Spec clears it first, so the
// mark goes away once the value is corrected.
const char* const kRefusedStyle = "QLineEdit { border: 2px solid #d02020; }";

} // namespace

// AOffer indexes the offers of FInput.FScenario and is dereferenced without a check, so it must
// name an existing offer.
TKJVOptimizer_Form::TKJVOptimizer_Form(const kj::TKJSimInput& AInput, int AOffer, bool ACanApply, QWidget* AParent)
    : QDialog(AParent), FInput(AInput), FOffer(AOffer), FCanApply(ACanApply) {
    setObjectName(QStringLiteral("Optimizer_Form"));
    const kj::TKJConjOffer& offer = *AInput.FScenario->Offer(AOffer);
    const kj::TKJConj& conj = AInput.FScenario->Conj();
    // The brand level of the offer selects which allowed range or allowed levels of each attribute
    // count below.
    const int brand = offer.GetBrandLvl();
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    OptAttrs_List = new QListWidget(this);
    OptAttrs_List->setObjectName(QStringLiteral("OptAttrs_List"));
    // Attribute 0 is never listed. FAttrOfRow gets one entry per list row, so row r maps to
    // attribute r + 1, and Spec translates ticked rows back through it.
    for (int a = 1; a < conj.Count(); ++a) {
        const kj::TKJConjAttr& attr = *conj.At(a);
        auto* item = new QListWidgetItem(Q(attr.GetName()), OptAttrs_List);
        // A numeric attribute varies when the brand's allowed minimum is below its maximum, so a
        // range of 10 to 10 is fixed. A categorical attribute varies when the brand has an
        // FAllowed entry with more than one level.
        const bool varies = attr.IsNUM() ? attr.GetMinAllowed(brand) < attr.GetMaxAllowed(brand)
                                         : static_cast<std::size_t>(brand) < attr.FAllowed.size() &&
                                               attr.FAllowed[static_cast<std::size_t>(brand)].size() > 1;
        // Fixed attributes stay in the list so the row mapping holds. They lack ItemIsEnabled,
        // though, so they remain unchecked and cannot be ticked.
        item->setFlags(varies ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::ItemIsUserCheckable);
        item->setCheckState(varies ? Qt::Checked : Qt::Unchecked);
        FAttrOfRow.push_back(a);
    }
    top->addWidget(OptAttrs_List, 1);
    auto* form = new QFormLayout();
    OptObjective_ComboBox = new QComboBox(this);
    OptObjective_ComboBox->setObjectName(QStringLiteral("OptObjective_ComboBox"));
    OptUnitCost_Edit = new QLineEdit(this);
    OptUnitCost_Edit->setObjectName(QStringLiteral("OptUnitCost_Edit"));
    OptUnitCost_Edit->setText(QStringLiteral("0"));
    OptPriceStep_Edit = new QLineEdit(this);
    OptPriceStep_Edit->setObjectName(QStringLiteral("OptPriceStep_Edit"));
    // A price step only applies when there is a price attribute (index above 0), and it starts at
    // that attribute's increment. Otherwise the edit is disabled, Spec skips it and FPriceStep
    // keeps its default.
    const int price = kj::PriceAttrIdx(conj);
    if (price > 0) {
        OptPriceStep_Edit->setText(QString::number(conj.At(price)->AsNUM()->FIncValue));
    }
    OptPriceStep_Edit->setEnabled(price > 0);
    OptObjective_Label = new QLabel(this);
    OptUnitCost_Label = new QLabel(this);
    OptPriceStep_Label = new QLabel(this);
    OptObjective_Label->setBuddy(OptObjective_ComboBox);
    OptUnitCost_Label->setBuddy(OptUnitCost_Edit);
    OptPriceStep_Label->setBuddy(OptPriceStep_Edit);
    form->addRow(OptObjective_Label, OptObjective_ComboBox);
    form->addRow(OptUnitCost_Label, OptUnitCost_Edit);
    form->addRow(OptPriceStep_Label, OptPriceStep_Edit);
    OptRun_Button = new QPushButton(this);
    OptRun_Button->setObjectName(QStringLiteral("OptRun_Button"));
    OptRun_Button->setDefault(true);
    form->addRow(OptRun_Button);
    top->addLayout(form, 1);
    column->addLayout(top);
    OptStatus_Label = new QLabel(this);
    OptStatus_Label->setObjectName(QStringLiteral("OptStatus_Label"));
    OptStatus_Label->setWordWrap(true);
    column->addWidget(OptStatus_Label);
    // The four columns are the rank, the offer's levels as text, the share and the objective
    // value.
    OptResult_Table = new QTableWidget(0, 4, this);
    OptResult_Table->setObjectName(QStringLiteral("OptResult_Table"));
    OptResult_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    OptResult_Table->setSelectionMode(QAbstractItemView::SingleSelection);
    OptResult_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    OptResult_Table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    OptResult_Table->verticalHeader()->setVisible(false);
    OptResult_Table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    column->addWidget(OptResult_Table, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    OptApply_Button = new QPushButton(this);
    OptApply_Button->setObjectName(QStringLiteral("OptApply_Button"));
    OptApply_Button->setEnabled(false);
    OptClose_Button = new QPushButton(this);
    OptClose_Button->setObjectName(QStringLiteral("OptClose_Button"));
    buttons->addWidget(OptApply_Button);
    buttons->addWidget(OptClose_Button);
    column->addLayout(buttons);

    connect(OptRun_Button, &QPushButton::clicked, this, [this] { Run(); });
    connect(OptApply_Button, &QPushButton::clicked, this, &TKJVOptimizer_Form::Apply);
    connect(OptClose_Button, &QPushButton::clicked, this, &QDialog::reject);
    // Apply is enabled only while applying is allowed and a row is selected. FillResult selecting
    // row 0 fires this signal too.
    connect(OptResult_Table, &QTableWidget::itemSelectionChanged, this,
            [this] { OptApply_Button->setEnabled(FCanApply && !OptResult_Table->selectedItems().isEmpty()); });
    // A double-click applies the clicked row at once, under the same FCanApply guard as the
    // button.
    connect(OptResult_Table, &QTableWidget::cellDoubleClicked, this, [this] {
        if (FCanApply) {
            Apply();
        }
    });
    // SetLangSet must run after every control exists, because it also fills the objective items
    // and the table headers.
    SetLangSet();
    resize(760, 520);
}

void TKJVOptimizer_Form::SetLangSet() {
    const kj::TKJConjOffer& offer = *FInput.FScenario->Offer(FOffer);
    // The title shows the offer number counted from 1 and the offer's attribute text from
    // attribute 1, with each line break turned into ": ".
    setWindowTitle(LangText("Optymalizator: oferta %1", "Optimiser: offer %1").arg(FOffer + 1) + QStringLiteral(" — ") +
                   Q(offer.GetAllAttrText(1)).replace('\n', QStringLiteral(": ")));
    SetControlHint(OptAttrs_List, LangText("Zmieniane atrybuty", "Attributes to vary"),
                   LangText("Zaznacz atrybuty, których poziomy optymalizator może zmieniać (tylko dopuszczone dla "
                            "marki)",
                            "Tick the attributes whose levels the optimiser may change (only those the brand "
                            "allows)"));
    // The chosen objective survives a language change: the index is read before clear() and
    // restored after. On the first call the combo is empty, so -1 becomes 0 (Share).
    const int objective = std::max(OptObjective_ComboBox->currentIndex(), 0);
    OptObjective_ComboBox->clear();
    OptObjective_ComboBox->addItems(
        {LangText("Udział", "Share"), LangText("Indeks przychodu (udział × cena)", "Revenue index (share × price)"),
         LangText("Indeks zysku (udział × (cena − koszt))", "Profit index (share × (price − cost))")});
    OptObjective_ComboBox->setCurrentIndex(objective);
    SetControlHint(OptObjective_ComboBox, LangText("Cel", "Objective"),
                   LangText("Co optymalizator maksymalizuje", "What the optimiser maximises"));
    SetControlHint(OptUnitCost_Edit, LangText("Koszt jednostkowy", "Unit cost"),
                   LangText("Koszt jednostki w jednostce ceny, odejmowany od ceny w indeksie zysku",
                            "The unit cost in the price's unit, taken from the price in the profit index"));
    SetControlHint(OptPriceStep_Edit, LangText("Krok ceny", "Price step"),
                   LangText("Ceny sprawdzane między poziomami co tyle (większy od 0)",
                            "Prices tried between the levels at steps of this size (above 0)"));
    OptObjective_Label->setText(LangText("Cel:", "Objective:"));
    OptUnitCost_Label->setText(LangText("Koszt jednostkowy:", "Unit cost:"));
    OptPriceStep_Label->setText(LangText("Krok ceny:", "Price step:"));
    OptRun_Button->setText(LangText("Szukaj", "Run"));
    SetControlHint(OptRun_Button, LangText("Szukaj", "Run"),
                   LangText("Przeszukuje kandydatów (konkurencja bez zmian)", "Searches the candidates (competitors "
                                                                              "fixed)"));
    SetControlHint(OptStatus_Label, LangText("Stan wyszukiwania", "Search status"));
    SetControlHint(OptResult_Table, LangText("Najlepsi kandydaci", "Best candidates"),
                   LangText("Dziesięciu najlepszych kandydatów; zaznacz jednego i kliknij Zastosuj",
                            "The ten best candidates; select one and click Apply"));
    OptResult_Table->setHorizontalHeaderLabels({QStringLiteral("#"), LangText("Poziomy", "Levels"),
                                                LangText("Udział", "Share"), LangText("Cel", "Objective")});
    OptApply_Button->setText(LangText("Zastosuj", "Apply"));
    SetControlHint(OptApply_Button, LangText("Zastosuj", "Apply"),
                   FCanApply ? LangText("Wstawia zaznaczonego kandydata do scenariusza",
                                        "Puts the selected candidate into the scenario")
                             : LangText("Aktualnego rynku nie zmienia się tutaj: skopiuj go do scenariusza",
                                        "The current market is not changed here: copy it into a scenario"));
    OptClose_Button->setText(LangText("Zamknij", "Close"));
    SetControlHint(OptClose_Button, LangText("Zamknij", "Close"),
                   LangText("Zamyka optymalizator", "Closes the "
                                                    "optimiser"));
}

// Builds the spec from the controls. On any refusal it returns nullopt with the reason in AWhy and
// marks the offending field. Only the widgets' styles change, so the method can stay const.
std::optional<kj::TKJOptimizeSpec> TKJVOptimizer_Form::Spec(QString& AWhy) const {
    kj::TKJOptimizeSpec spec;
    spec.FOffer = FOffer;
    for (int row = 0; row < OptAttrs_List->count(); ++row) {
        if (OptAttrs_List->item(row)->checkState() == Qt::Checked) {
            spec.FVary.push_back(FAttrOfRow[static_cast<std::size_t>(row)]);
        }
    }
    // The combo index is cast straight to kj::TKJObjective, so the order of the items added in
    // SetLangSet must match the enum's order.
    spec.FObjective = static_cast<kj::TKJObjective>(std::max(OptObjective_ComboBox->currentIndex(), 0));
    OptUnitCost_Edit->setStyleSheet(QString());
    OptPriceStep_Edit->setStyleSheet(QString());
    const std::optional<double> cost = TKJVGridDelegate::ParseNumber(OptUnitCost_Edit->text().trimmed());
    if (!cost) {
        OptUnitCost_Edit->setStyleSheet(QString::fromLatin1(kRefusedStyle));
        AWhy = LangText("Koszt jednostkowy musi być liczbą.", "The unit cost must be a number.");
        return std::nullopt;
    }
    spec.FUnitCost = *cost;
    if (OptPriceStep_Edit->isEnabled()) {
        const std::optional<double> step = TKJVGridDelegate::ParseNumber(OptPriceStep_Edit->text().trimmed());
        // The negated comparison also refuses NaN. A step of 0 or -5 is refused with the message
        // below.
        if (!step || !(*step > 0)) {
            OptPriceStep_Edit->setStyleSheet(QString::fromLatin1(kRefusedStyle));
            AWhy = LangText("Krok ceny musi być liczbą większą od 0.", "The price step must be a number above 0.");
            return std::nullopt;
        }
        spec.FPriceStep = *step;
    }
    // The model's own check runs last, only after both fields have parsed, and its message is
    // translated through LangQStr.
    if (const std::optional<std::string> why = kj::CheckOptimizeSpec(FInput, spec)) {
        AWhy = LangQStr(*why);
        return std::nullopt;
    }
    return spec;
}

// Returns false with the reason in the status line when the spec is refused or the search is
// cancelled. In both cases FResult and the table keep the previous search.
bool TKJVOptimizer_Form::Run() {
    QString why;
    const std::optional<kj::TKJOptimizeSpec> spec = Spec(why);
    if (!spec) {
        OptStatus_Label->setText(why);
        return false;
    }
    kj::TKJOptimizeResult result;
    // The lambda writes result by reference on the worker. done is false when RunInBackground
    // reports the run did not finish, and FCancelled covers a stop inside Optimize.
    const bool done =
        RunInBackground(this, LangText("Szukanie najlepszej oferty...", "Searching for the best offer..."),
                        [&](kj::TKJProgress& AProgress) { result = kj::Optimize(FInput, *spec, &AProgress); });
    if (!done || result.FCancelled) {
        OptStatus_Label->setText(LangText("Przerwano.", "Cancelled."));
        return false;
    }
    // FResult is replaced only after a completed search, and the table is then refilled from it.
    FResult = std::move(result);
    FillResult();
    return true;
}

void TKJVOptimizer_Form::FillResult() {
    const kj::TKJConjOffer& offer = *FInput.FScenario->Offer(FOffer);
    // The status tells whether every candidate was searched or a heuristic was used, with the
    // number evaluated out of the size of the space, for example 1200 of 48000.
    OptStatus_Label->setText(
        (FResult.FExhaustive
             ? LangText("Przeszukano wszystkich kandydatów: %1 z %2.", "Every candidate searched: %1 of %2 admissible.")
             : LangText("Przeszukiwanie heurystyczne (wspinaczka po współrzędnych z losowymi "
                        "startami): ocenionych kandydatów %1 z %2.",
                        "Heuristic search (coordinate ascent with random restarts): %1 of %2 "
                        "candidates evaluated."))
            .arg(FResult.FEvaluated)
            .arg(FResult.FSpace));
    OptResult_Table->setRowCount(static_cast<int>(FResult.FBest.size()));
    // The Share objective is shown as a percentage, so 0.1234 becomes "12.34 %". Revenue and
    // profit are indices shown with four decimals, so 3.5 becomes "3.5000". With no candidates the
    // flag is unused.
    const bool share = FResult.FBest.empty() || OptObjective_ComboBox->currentIndex() == 0;
    for (int i = 0; i < static_cast<int>(FResult.FBest.size()); ++i) {
        const kj::TKJCandidate& c = FResult.FBest[static_cast<std::size_t>(i)];
        // Each candidate is applied to a copy of the offer, so the scenario's offer is untouched
        // and the Levels column shows what the offer would become.
        kj::TKJConjOffer changed = offer;
        kj::ApplyCandidate(changed, FResult.FVary, c);
        OptResult_Table->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        OptResult_Table->setItem(
            i, 1, new QTableWidgetItem(Q(changed.GetAllAttrText(1)).replace('\n', QStringLiteral(": "))));
        OptResult_Table->setItem(i, 2,
                                 new QTableWidgetItem(QString::number(c.FShare * 100, 'f', 2) + QStringLiteral(" %")));
        OptResult_Table->setItem(
            i, 3,
            new QTableWidgetItem(share ? QString::number(c.FObjective * 100, 'f', 2) + QStringLiteral(" %")
                                       : QString::number(c.FObjective, 'f', 4)));
    }
    OptResult_Table->resizeColumnToContents(0);
    OptResult_Table->resizeColumnToContents(2);
    OptResult_Table->resizeColumnToContents(3);
    // Selecting the best row fires itemSelectionChanged, which enables Apply when applying is
    // allowed.
    if (!FResult.FBest.empty()) {
        OptResult_Table->selectRow(0);
    }
}

// Ignores the call when applying is not allowed, no row is current or the row is outside FBest.
// Otherwise FChosen holds the chosen candidate and the dialog closes as accepted.
void TKJVOptimizer_Form::Apply() {
    const int row = OptResult_Table->currentRow();
    if (!FCanApply || row < 0 || static_cast<std::size_t>(row) >= FResult.FBest.size()) {
        return;
    }
    FChosen = FResult.FBest[static_cast<std::size_t>(row)];
    accept();
}

} // namespace kjv
