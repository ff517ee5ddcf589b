#include "windows/conjoint/KJVConj_Form.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/analysis/KJOptimizer.h"
#include "model/analysis/KJScenarioRanges.h"
#include "model/data/KJConj.h"
#include "model/data/KJConjRep.h"
#include "model/data/KJConjScenario.h"
#include "model/engine/KJSimulate.h"
#include "model/files/KJProject.h"
#include "windows/common/KJVBackgroundWork.h"
#include "windows/common/KJVDialogs.h"
#include "windows/conjoint/KJVConjCompare.h"
#include "windows/conjoint/KJVConjFlex.h"
#include "windows/conjoint/KJVConjPref.h"
#include "windows/conjoint/KJVConjResultView.h"
#include "windows/conjoint/KJVConjRule.h"
#include "windows/conjoint/KJVConjSegments.h"
#include "windows/conjoint/KJVConjSens.h"
#include "windows/conjoint/KJVConjSob.h"
#include "windows/grid/KJVGrid.h"
#include "windows/main/KJVUser_Form.h"
#include "windows/main/KJV_Form.h"
#include "windows/main/KJV_FormProject.h"
#include "xr/XRAppVersion.h"
#include "xr/XRDialogs.h"
#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"
#include "yac/YACLang.h"
#include "yac/YACLangStr.h"

namespace kjv {

namespace {

kj::TKJConjRep*& CurrentConjRepSlot() {
    static kj::TKJConjRep* report = nullptr;
    return report;
}

QString Q(const std::string& AText) {
    return QString::fromStdString(AText);
}

// A refresh estimated or measured to take longer than this shows the busy cursor.
constexpr qint64 kBusyMs = 100;
// Utility terms (records × offers × attributes) the simulation sums in about that time at least.
constexpr double kBusyTerms = 1e8;

// The busy cursor for the lifetime of the object, when asked for.
class TBusyCursor {
public:
    explicit TBusyCursor(bool AShow) : FShown(AShow) {
        if (FShown) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    ~TBusyCursor() {
        if (FShown) {
            QApplication::restoreOverrideCursor();
        }
    }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool FShown;
};

void SetButtonTexts(QToolButton* AButton, const QString& AHint) {
    AButton->setToolTip(AHint);
    AButton->setAccessibleName(AHint);
}

QToolButton* MakeToolButton(QWidget* AParent, const char* AName, const QString& AGlyph) {
    auto* button = new QToolButton(AParent);
    button->setObjectName(QString::fromLatin1(AName));
    button->setText(AGlyph);
    button->setAutoRaise(true);
    return button;
}

} // namespace

kj::TKJConjRep* CurrentConjRep() {
    return CurrentConjRepSlot();
}

const kj::TKJConjScenario* CurrentConjShownScenario() {
    return CurrentConjRepSlot() != nullptr ? CurrentConjRepSlot()->FScenMain : nullptr;
}

// ---- creation --------------------------------------------------------------------------------------------

const TKJVChildTraits& TKJVConjMain_Form::ChildTraits() {
    static const TKJVChildTraits kTraits{TKJVChildKind::Conj,
                                         "Conj_Button",
                                         {"Conjoint...", "Conjoint..."},
                                         {"Conjoint", "Conjoint"},
                                         {"Przejdź do analizy conjoint", "Go to Conjoint analysis"},
                                         {"Conjoint", "Conjoint"},
                                         true,
                                         true,
                                         false};
    return kTraits;
}

TKJVConjMain_Form::TKJVConjMain_Form(kj::TKJProject& AProject, std::string AProgramFolder, kj::TKJVUser& AUser,
                                     QWidget* AParent)
    : TKJVAnalysisForm(QStringLiteral("TKJVConjMain_Form"), QStringLiteral("ConjMain"), AParent), FProject(AProject),
      FProgramFolder(std::move(AProgramFolder)), FUser(AUser) {
    if (KeptScenarioPaneWidth() == 0) {
        KeptScenarioPaneWidth() = FUser.FConjPaneWidth; // where the user left it last time
    }
    if (!KeptShowRanges()) {
        KeptShowRanges() = FUser.FConjRanges;
    }
    QWidget* panel = TitleLabel()->parentWidget();
    ConjScen_Group = new QGroupBox(panel);
    ConjScen_Group->setObjectName(QStringLiteral("ConjScen_Group"));
    BodyLayout()->addWidget(ConjScen_Group, 1);
    auto* column = new QVBoxLayout(ConjScen_Group);
    column->setContentsMargins(4, 4, 4, 4);
    BuildToolBar(ConjScen_Group);

    // The scenario grid and the results side by side; the divider can be dragged and stays where the
    // user left it.
    ConjPanes_Splitter = new QSplitter(Qt::Horizontal, ConjScen_Group);
    ConjPanes_Splitter->setObjectName(QStringLiteral("ConjPanes_Splitter"));
    ConjPanes_Splitter->setChildrenCollapsible(false);
    ConjPanes_Splitter->setHandleWidth(6);
    column->addWidget(ConjPanes_Splitter, 1);
    BuildScenarioPane(ConjPanes_Splitter);
    ConjPanes_Splitter->addWidget(ConjL_PageControl);
    ConjPanes_Splitter->addWidget(ConjR_PageControl);
    // Each pane may be narrower than its content would like: its grids then scroll sideways.
    ConjL_PageControl->setMinimumWidth(120);
    ConjR_PageControl->setMinimumWidth(200);
    ConjPanes_Splitter->setStretchFactor(0, 0);
    ConjPanes_Splitter->setStretchFactor(1, 1);
    connect(ConjPanes_Splitter, &QSplitter::splitterMoved, this, [this] {
        if (!FFittingPanes) {
            KeptScenarioPaneWidth() = ConjPanes_Splitter->sizes().value(0);
        }
    });

    AddResultView(FPrefView = new TKJVConjPrefView(*this, ConjR_PageControl));
    AddResultView(new TKJVConjFlexView(*this, ConjR_PageControl));
    // The source of business profiles the offers over the survey's variables: without any, no tab.
    if (FProject.FVars->Count() > 0) {
        AddResultView(new TKJVConjSofBView(*this, ConjR_PageControl));
    }
    AddResultView(new TKJVConjCompView(*this, ConjR_PageControl));
    // Shares per value of a categorical survey variable.
    if (FProject.FVars->Count() > 0) {
        AddResultView(new TKJVConjSegView(*this, ConjR_PageControl));
    }
    AddResultView(new TKJVConjSensView(*this, ConjR_PageControl));

    SetConjRep(std::make_unique<kj::TKJConjRep>(*FProject.FConj));
    SetLangSet();
}

TKJVConjMain_Form::~TKJVConjMain_Form() {
    // The report goes before the widgets: nothing they report while they close (an open editor
    // committing its text) may reach the window any more.
    for (QObject* child : findChildren<QObject*>()) {
        child->blockSignals(true);
    }
    if (CurrentConjRepSlot() == FConjRep.get()) {
        CurrentConjRepSlot() = nullptr;
    }
}

void TKJVConjMain_Form::BuildToolBar(QWidget* AParent) {
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(0, 0, 0, 0);
    AddScenario_Button = MakeToolButton(AParent, "AddScenario_Button", QStringLiteral("+"));
    CopyScenario_Menu = new QMenu(AddScenario_Button);
    CopyScenario_Menu->setObjectName(QStringLiteral("CopyScenario_Menu"));
    AddScenario_Button->setMenu(CopyScenario_Menu);
    AddScenario_Button->setPopupMode(QToolButton::MenuButtonPopup);
    DelScenario_Button = MakeToolButton(AParent, "DelScenario_Button", QStringLiteral("−"));
    RenScenario_Button = MakeToolButton(AParent, "RenScenario_Button", QStringLiteral("✎"));
    ConjScen_ComboBox = new QComboBox(AParent);
    ConjScen_ComboBox->setObjectName(QStringLiteral("ConjScen_ComboBox"));
    ConjScen_ComboBox->setMinimumWidth(150);
    // As wide as 13 letters, however long a scenario's name: the tool row fits a 1366-pixel screen.
    ConjScen_ComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ConjScen_ComboBox->setMinimumContentsLength(13);
    ConjScenComp_Label = new QLabel(AParent);
    ConjScenComp_Label->setObjectName(QStringLiteral("ConjScenComp_Label"));
    ConjScenComp_ComboBox = new QComboBox(AParent);
    ConjScenComp_ComboBox->setObjectName(QStringLiteral("ConjScenComp_ComboBox"));
    ConjScenComp_ComboBox->setMinimumWidth(150);
    // As wide as 13 letters, however long a scenario's name: the tool row fits a 1366-pixel screen.
    ConjScenComp_ComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ConjScenComp_ComboBox->setMinimumContentsLength(13);
    ConjScenComp_ComboBox->addItem(QString()); // "none"
    ConjScenComp_Label->setBuddy(ConjScenComp_ComboBox);
    ConjTableCopy_Button = MakeToolButton(AParent, "ConjTableCopy_Button", QStringLiteral("TXT"));
    ConjTableCopy_Menu = new QMenu(ConjTableCopy_Button);
    ConjTableCopy_Menu->setObjectName(QStringLiteral("ConjTableCopy_Menu"));
    ConjTableCopy_Button->setMenu(ConjTableCopy_Menu);
    ConjTableCopy_Button->setPopupMode(QToolButton::InstantPopup);
    ConjRule_Panel = new TKJVConjRulePanel(
        FProject, FUser, [this] { RefreshActiveView(false); }, AParent);
    ExportTable_MenuItem = new QAction(this);
    ExportTable_MenuItem->setObjectName(QStringLiteral("ExportTable_MenuItem"));
    ExportAll_MenuItem = new QAction(this);
    ExportAll_MenuItem->setObjectName(QStringLiteral("ExportAll_MenuItem"));
    connect(ExportTable_MenuItem, &QAction::triggered, this, &TKJVConjMain_Form::ExportTable_MenuItemClick);
    connect(ExportAll_MenuItem, &QAction::triggered, this, &TKJVConjMain_Form::ExportAll_MenuItemClick);

    // Two rows, so that both fit a 1366-pixel screen beside the filter panel: the scenarios and the copy
    // button; then the share rule, the ranges and the active tab's own tools.
    for (QWidget* w : {static_cast<QWidget*>(AddScenario_Button), static_cast<QWidget*>(DelScenario_Button),
                       static_cast<QWidget*>(RenScenario_Button), static_cast<QWidget*>(ConjScen_ComboBox),
                       static_cast<QWidget*>(ConjScenComp_Label), static_cast<QWidget*>(ConjScenComp_ComboBox)}) {
        bar->addWidget(w);
    }
    bar->addStretch(1);
    bar->addWidget(ConjTableCopy_Button);
    auto* tools = new QHBoxLayout();
    tools->setContentsMargins(0, 0, 0, 0);
    tools->addWidget(ConjRule_Panel);
    // Ranges on every share, for every tab that shows shares.
    ShowRanges_CheckBox = new QCheckBox(AParent);
    ShowRanges_CheckBox->setObjectName(QStringLiteral("ShowRanges_CheckBox"));
    ShowRanges_CheckBox->setChecked(KeptShowRanges().value_or(false));
    EffN_Label = new QLabel(AParent);
    EffN_Label->setObjectName(QStringLiteral("EffN_Label"));
    EffN_Label->setVisible(false);
    tools->addSpacing(8);
    tools->addWidget(ShowRanges_CheckBox);
    tools->addWidget(EffN_Label);
    connect(ShowRanges_CheckBox, &QCheckBox::clicked, this, &TKJVConjMain_Form::ShowRanges_CheckBoxClick);
    // The tool panels of the result tabs; only the active tab's is visible.
    FToolPanels = new QHBoxLayout();
    FToolPanels->setContentsMargins(8, 0, 0, 0);
    tools->addLayout(FToolPanels);
    tools->addStretch(1);
    static_cast<QVBoxLayout*>(AParent->layout())->addLayout(bar);
    static_cast<QVBoxLayout*>(AParent->layout())->addLayout(tools);

    connect(AddScenario_Button, &QToolButton::clicked, this, &TKJVConjMain_Form::AddScenario_ButtonClick);
    connect(CopyScenario_Menu, &QMenu::aboutToShow, this, &TKJVConjMain_Form::CopyScenario_MenuPopup);
    connect(DelScenario_Button, &QToolButton::clicked, this, &TKJVConjMain_Form::DelScenario_ButtonClick);
    connect(RenScenario_Button, &QToolButton::clicked, this, &TKJVConjMain_Form::RenScenario_ButtonClick);
    connect(ConjScen_ComboBox, &QComboBox::currentIndexChanged, this, &TKJVConjMain_Form::ConjScen_ComboBoxChange);
    connect(ConjScenComp_ComboBox, &QComboBox::currentIndexChanged, this,
            &TKJVConjMain_Form::ConjScenComp_ComboBoxChange);
}

void TKJVConjMain_Form::BuildScenarioPane(QWidget* AParent) {
    ConjL_PageControl = new QTabWidget(AParent);
    ConjL_PageControl->setObjectName(QStringLiteral("ConjL_PageControl"));
    ConjScen_Page = new QWidget(ConjL_PageControl);
    ConjScen_Page->setObjectName(QStringLiteral("ConjScen_Page"));
    auto* row = new QHBoxLayout(ConjScen_Page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    ConjInfo_Grid = new TKJVGrid(ConjScen_Page);
    ConjInfo_Grid->setObjectName(QStringLiteral("ConjInfo_Grid"));
    ConjInfo_Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ConjScen_Grid = new TKJVGrid(ConjScen_Page);
    ConjScen_Grid->setObjectName(QStringLiteral("ConjScen_Grid"));
    ConjScen_Grid->SetDefaultColWidth(20);
    row->addWidget(ConjInfo_Grid);
    row->addWidget(ConjScen_Grid, 1);
    ConjL_PageControl->addTab(ConjScen_Page, QString());

    ConjR_PageControl = new QTabWidget(AParent);
    ConjR_PageControl->setObjectName(QStringLiteral("ConjR_PageControl"));
    connect(ConjR_PageControl, &QTabWidget::currentChanged, this, &TKJVConjMain_Form::ConjR_PageControlChange);
    connect(ConjL_PageControl, &QTabWidget::currentChanged, this, &TKJVConjMain_Form::ConjR_PageControlChange);
    ConnectScenarioGrid();
}

void TKJVConjMain_Form::AddResultView(TKJVConjResultView* AView) {
    FViews.push_back(AView);
    const QSignalBlocker block(ConjR_PageControl);
    ConjR_PageControl->addTab(AView, AView->TabCaption());
    if (QWidget* tools = AView->ToolPanel()) {
        FToolPanels->addWidget(tools);
        tools->setVisible(FViews.size() == 1);
    }
}

TKJVConjResultView* TKJVConjMain_Form::ActiveView() const {
    const int index = ConjR_PageControl->currentIndex();
    return index >= 0 && static_cast<std::size_t>(index) < FViews.size() ? FViews[static_cast<std::size_t>(index)]
                                                                         : nullptr;
}

void TKJVConjMain_Form::SetConjRep(std::unique_ptr<kj::TKJConjRep> AConjRep) {
    FConjRep = std::move(AConjRep);
    CurrentConjRepSlot() = FConjRep.get();
}

// ---- first showing and the main window's calls ------------------------------------------------------------

void TKJVConjMain_Form::showEvent(QShowEvent* AEvent) {
    TKJVAnalysisForm::showEvent(AEvent);
    FormShow();
}

void TKJVConjMain_Form::FormShow() {
    if (FShown) {
        return;
    }
    FShown = true;
    RefreshGrids();
    FLockFirstAttr = true;
    {
        const QSignalBlocker block(ConjScen_ComboBox);
        ConjScen_ComboBox->clear();
        ConjScen_ComboBox->addItem(Q(yac::LangStr(FProject.FMarket->FName)));
        ConjScen_ComboBox->setCurrentIndex(0);
    }
    {
        const QSignalBlocker block(ConjScenComp_ComboBox);
        while (ConjScenComp_ComboBox->count() > 1) {
            ConjScenComp_ComboBox->removeItem(1);
        }
        ConjScenComp_ComboBox->addItem(Q(yac::LangStr(FProject.FMarket->FName)));
    }
    for (TKJVConjResultView* view : FViews) {
        view->FormShow();
    }
    ConjInfo_Grid->setVisible(FProject.FConj->FAllowCostRep);
    ConjScen_ComboBoxChange(0);
    SetScenarioGroupCaption();
}

void TKJVConjMain_Form::SetLangSet() {
    SetTitle(ChildTraits().FTitle.Text());
    SetScenarioGroupCaption();
    ConjScen_Group->setTitle(LangText("Scenariusze", "Scenarios"));
    ConjL_PageControl->setTabText(0, LangText("Scenariusz", "Scenario"));
    SetButtonTexts(AddScenario_Button,
                   LangText("Dodaj / kopiuj istniejący scenariusz", "Add / copy existing scenario"));
    SetButtonTexts(DelScenario_Button, LangText("Usuń aktywny scenariusz", "Delete active scenario"));
    SetButtonTexts(RenScenario_Button, LangText("Zmień nazwę aktywnego scenariusza", "Change active scenario name"));
    SetButtonTexts(ConjTableCopy_Button,
                   LangText("Kopiuj tabelę do schowka jako TXT", "Copy table to clipboard as TXT"));
    ConjScenComp_Label->setText(LangText(" Porównaj z: ", " Compare to: "));
    ConjScen_ComboBox->setToolTip(LangText("Pokazywany scenariusz", "Scenario shown"));
    ConjScen_ComboBox->setAccessibleName(ConjScen_ComboBox->toolTip());
    ConjScenComp_ComboBox->setToolTip(LangText("Scenariusz do porównania", "Scenario to compare to"));
    ConjScenComp_ComboBox->setAccessibleName(ConjScenComp_ComboBox->toolTip());
    ConjScen_Grid->setAccessibleName(LangText("Oferty scenariusza", "Offers of the scenario"));
    ShowRanges_CheckBox->setText(LangText("Pokaż przedziały", "Show ranges"));
    ShowRanges_CheckBox->setToolTip(
        LangText("Pokaż 95-procentowe przedziały ufności udziałów i zmian (bootstrap, 1000 replikacji)",
                 "Show the 95 % confidence ranges of the shares and changes (bootstrap, 1000 replicates)"));
    ShowRanges_CheckBox->setAccessibleName(LangText("Pokaż przedziały ufności", "Show confidence ranges"));
    ConjInfo_Grid->setAccessibleName(LangText("Zakres kosztu ofert", "Cost range of the offers"));
    ConjRule_Panel->SetLangSet();
    RelabelSelectors();
    for (std::size_t i = 0; i < FViews.size(); ++i) {
        FViews[i]->SetLangSet();
        ConjR_PageControl->setTabText(static_cast<int>(i), FViews[i]->TabCaption());
    }
    SetExportActionTexts(*ExportTable_MenuItem);
    ExportAll_MenuItem->setText(LangText("Eksportuj wszystko do XLSX...", "Export all to XLSX..."));
    ExportAll_MenuItem->setToolTip(LangText("Zapisz wszystkie tabele wszystkich scenariuszy w jednym skoroszycie XLSX",
                                            "Save every table of every scenario in one XLSX workbook"));
    ExportAll_MenuItem->setStatusTip(ExportAll_MenuItem->toolTip());
    RefillCopyMenu();
    RefreshActiveView(true);
}

void TKJVConjMain_Form::RefreshN() {
    RefreshActiveView(true);
}

void TKJVConjMain_Form::OnMarketChanged() {
    RefreshActiveView(true);
}

void TKJVConjMain_Form::RefreshGrids() {
    for (TKJVGrid* grid : {ConjInfo_Grid, ConjScen_Grid}) {
        ApplyGridLook(*grid, FUser);
    }
    ConjScen_Grid->SetDefaultColWidth(20);
    for (TKJVConjResultView* view : FViews) {
        view->RefreshGrids();
    }
    const KJVPaintLock paintLock(this);
    if (TKJVConjResultView* view = ActiveView()) {
        view->FillView(true);
        view->ApplyHeaderHeights();
    } else {
        FillScenarioGrid();
    }
    FillInfoGrid();
}

void TKJVConjMain_Form::SetScenarioGroupCaption() {
    if (TKJVConjResultView* view = ActiveView()) {
        ConjScen_Group->setTitle(view->ScenarioGroupCaption());
    }
}

// ---- refresh ---------------------------------------------------------------------------------------------

void TKJVConjMain_Form::SimulateScenarios(bool ACompared) {
    if (ScenMain() == nullptr) {
        return; // nothing is shown before the window's first showing
    }
    // One view of the sample for all three; each result is kept in its scenario for the tabs.
    const kj::TKJSampleView sample = kj::TKJSampleView::Of(*FProject.FVars);
    kj::TKJConjScenario* market = FProject.FMarket.get();
    const auto simulate = [&](kj::TKJConjScenario& AScenario) {
        kj::TKJSimInput input =
            FProject.SimInput(AScenario, &AScenario == market ? kj::TKJChoiceRows{} : market->Choices());
        input.FSample = sample;
        // Randomized first choice draws a hundred times per record: off the window's thread.
        if (FProject.FShareRule == kj::TKJShareRuleKind::Rfc) {
            kj::TKJSimResult result = AScenario.ReleaseResult();
            RunInBackground(this, LangText("Losowanie udziałów…", "Drawing the shares…"),
                            [&](kj::TKJProgress&) { result = kj::Simulate(input, std::move(result)); });
            AScenario.ApplyResult(std::move(result));
        } else {
            AScenario.ApplyResult(kj::Simulate(input, AScenario.ReleaseResult()));
        }
    };
    simulate(*market);
    kj::TKJConjScenario* shown = ScenMain();
    if (shown != nullptr && shown != market) {
        simulate(*shown);
    }
    kj::TKJConjScenario* compared = ScenDiff();
    if (ACompared && compared != nullptr && compared != market && compared != shown) {
        simulate(*compared);
    }
}

void TKJVConjMain_Form::RefreshActiveView(bool ARebuild) {
    if (FRefreshing) {
        return; // a selector or editor change while the window refills itself
    }
    FRefreshing = true;
    // The simulation reads every record once per scenario: a large study takes noticeable time.
    double terms = 0;
    for (const kj::TKJConjScenario* s : {FProject.FMarket.get(), ScenMain(), ScenDiff()}) {
        if (s != nullptr) {
            terms += static_cast<double>(FProject.FVars->FRecCount) * s->Count() * FProject.FConj->Count();
        }
    }
    const TBusyCursor busy(terms >= kBusyTerms || FLastRefreshMs >= kBusyMs);
    QElapsedTimer timer;
    timer.start();
    try {
        const KJVPaintLock paintLock(this);
        if (TKJVConjResultView* view = ActiveView()) {
            view->RefreshView(ARebuild);
            view->ApplyHeaderHeights();
        } else if (ARebuild) {
            FillScenarioGrid();
        }
        FillInfoGrid();
    } catch (const yac::EYAC& e) {
        xr::ShowErrorBox(e.Text());
    } catch (const std::exception& e) {
        xr::ShowErrorBox(e.what());
    }
    FLastRefreshMs = timer.elapsed();
    FRefreshing = false;
}

void TKJVConjMain_Form::ConjR_PageControlChange(int) {
    SetScenarioGroupCaption();
    TKJVConjResultView* active = ActiveView();
    for (TKJVConjResultView* view : FViews) {
        if (QWidget* tools = view->ToolPanel()) {
            tools->setVisible(view == active);
        }
    }
    RefillCopyMenu();
    RefreshActiveView(false);
}

// ---- scenarios and selectors ----------------------------------------------------------------------------

kj::TKJConjScenario* TKJVConjMain_Form::ScenMain() const {
    return FConjRep ? FConjRep->FScenMain : nullptr;
}

kj::TKJConjScenario* TKJVConjMain_Form::ScenDiff() const {
    return FConjRep ? FConjRep->FScenDiff : nullptr;
}

bool TKJVConjMain_Form::ShowsCurrentMarket() const {
    return ScenMain() != nullptr && ScenMain() == FProject.FMarket.get();
}

kj::TKJConjScenario* TKJVConjMain_Form::ScenarioOfEntry(int AEntry) const {
    if (AEntry < 0) {
        return nullptr;
    }
    return AEntry == 0 ? FProject.FMarket.get() : FConjRep->FScenarioList.At(AEntry - 1);
}

kj::TKJConjScenario* TKJVConjMain_Form::CompareScenarioOfEntry(int AEntry) const {
    return AEntry <= 0 ? nullptr : ScenarioOfEntry(AEntry - 1);
}

void TKJVConjMain_Form::ConjScen_ComboBoxChange(int AEntry) {
    FConjRep->FScenMain = ScenarioOfEntry(AEntry);
    RefreshActiveView(true);
}

void TKJVConjMain_Form::ConjScenComp_ComboBoxChange(int AEntry) {
    FConjRep->FScenDiff = CompareScenarioOfEntry(AEntry);
    RefreshActiveView(false);
}

void TKJVConjMain_Form::SelectScenarioEntry(int AEntry) {
    {
        const QSignalBlocker block(ConjScen_ComboBox);
        ConjScen_ComboBox->setCurrentIndex(AEntry);
    }
    ConjScen_ComboBoxChange(ConjScen_ComboBox->currentIndex());
}

void TKJVConjMain_Form::UpdateControls() {
    const bool saved = ConjScen_ComboBox->currentIndex() > 0;
    DelScenario_Button->setEnabled(saved);
    RenScenario_Button->setEnabled(saved);
    ConjScen_ComboBox->setEnabled(ConjScen_ComboBox->count() > 1);
}

void TKJVConjMain_Form::RelabelSelectors() {
    const QSignalBlocker blockMain(ConjScen_ComboBox);
    const QSignalBlocker blockComp(ConjScenComp_ComboBox);
    ConjScenComp_ComboBox->setItemText(0, LangText("żaden", "none"));
    for (int k = 0; k < ConjScen_ComboBox->count(); ++k) {
        if (const kj::TKJConjScenario* s = ScenarioOfEntry(k)) {
            const QString name = Q(yac::LangStr(s->FName));
            ConjScen_ComboBox->setItemText(k, name);
            ConjScenComp_ComboBox->setItemText(k + 1, name);
        }
    }
}

void TKJVConjMain_Form::ApplyOfferCandidate(int AOffer, const std::vector<int>& AVary,
                                            const kj::TKJCandidate& ACandidate) {
    kj::TKJConjScenario* shown = ScenMain();
    kj::TKJConjOffer* offer = shown != nullptr && !ShowsCurrentMarket() ? shown->Offer(AOffer) : nullptr;
    if (offer == nullptr) {
        return;
    }
    kj::ApplyCandidate(*offer, AVary, ACandidate);
    MarkModified();
    RefreshActiveView(true);
}

void TKJVConjMain_Form::MarkModified() {
    FConjRep->FModified = true;
}

void TKJVConjMain_Form::AppendScenario(std::unique_ptr<kj::TKJConjScenario> AScenario) {
    const QString name = Q(yac::LangStr(AScenario->FName));
    FConjRep->FScenarioList.Add(std::move(AScenario));
    MarkModified();
    {
        const QSignalBlocker block(ConjScenComp_ComboBox);
        ConjScenComp_ComboBox->addItem(name);
    }
    {
        const QSignalBlocker block(ConjScen_ComboBox);
        ConjScen_ComboBox->addItem(name);
    }
    SelectScenarioEntry(ConjScen_ComboBox->count() - 1);
}

std::string TKJVConjMain_Form::ScenarioNameProblem(const std::string& AName, int AEntry) const {
    const QString name = Q(AName).trimmed();
    if (name.isEmpty()) {
        return yac::LangStr("[PL]Scenariusz musi mieć nazwę.[EN]A scenario needs a name.");
    }
    if (!yac::FitsAnsi(AName)) {
        return yac::LangStr("[PL]Nazwa zawiera znaki spoza strony kodowej Windows-1250, w której zapisywane są pliki "
                            "raportów (format pliku ją ustala); użyj liter polskich, łacińskich lub "
                            "środkowoeuropejskich.[EN]The name holds characters outside the Windows-1250 code "
                            "page, in which report files are written (the file format fixes it); use Polish, Latin "
                            "or Central European letters.");
    }
    // The lists name every scenario by its name: "Compare to" must not become ambiguous.
    for (int entry = 0; entry < ConjScen_ComboBox->count(); ++entry) {
        if (entry != AEntry && ConjScen_ComboBox->itemText(entry).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return yac::LangStr(
                       "[PL]Scenariusz o tej nazwie już istnieje: [EN]A scenario of this name exists already: ") +
                   name.toStdString();
        }
    }
    return {};
}

void TKJVConjMain_Form::AddScenario_ButtonClick() {
    const std::optional<std::string> answer =
        xr::AskCheckedText("", yac::LangStr("[PL]Wpisz nazwę scenariusza[EN]Enter scenario name"), "",
                           [this](const std::string& AName) { return ScenarioNameProblem(AName, -1); });
    const QString name = answer ? Q(*answer).trimmed() : QString();
    if (name.isEmpty()) {
        return;
    }
    auto scenario = std::make_unique<kj::TKJConjScenario>(*FProject.FConj);
    scenario->Copy(*FProject.FMarket);
    scenario->FName = name.toStdString();
    AppendScenario(std::move(scenario));
}

void TKJVConjMain_Form::CopyScenario_MenuPopup() {
    CopyScenario_Menu->clear();
    for (int tag = 0; tag <= FConjRep->FScenarioList.Count(); ++tag) {
        const kj::TKJConjScenario* source = ScenarioOfEntry(tag);
        QAction* item = CopyScenario_Menu->addAction(Q(yac::LangStr(source->FName)));
        connect(item, &QAction::triggered, this, [this, tag] { CopyScenario(tag); });
    }
}

void TKJVConjMain_Form::CopyScenario(int ATag) {
    const kj::TKJConjScenario* source = ScenarioOfEntry(ATag);
    if (source == nullptr) {
        return;
    }
    auto scenario = std::make_unique<kj::TKJConjScenario>(*FProject.FConj);
    scenario->Copy(*source);
    // The name is fixed in the language in force now, numbered where it is taken already.
    const std::string base = yac::LangStr("[PL]kopia [EN]copy of ") + yac::LangStr(source->FName);
    std::string name = base;
    for (int n = 2; !ScenarioNameProblem(name, -1).empty() && n < 10000; ++n) {
        name = base + " (" + std::to_string(n) + ")";
    }
    scenario->FName = name;
    AppendScenario(std::move(scenario));
}

void TKJVConjMain_Form::DelScenario_ButtonClick() {
    const int k = ConjScen_ComboBox->currentIndex();
    if (k <= 0 || FConjRep->FScenarioList.At(k - 1) == nullptr) {
        return;
    }
    const std::string name = yac::LangStr(FConjRep->FScenarioList.At(k - 1)->FName);
    if (!xr::AskYesNo(yac::LangStr("[PL]Czy na pewno usunąć scenariusz „" + name + "”?[EN]Remove scenario \"" + name +
                                   "\"... Are you sure?"))) {
        return;
    }
    const bool wasCompared = ConjScenComp_ComboBox->currentIndex() == k + 1;
    // Neither reference may name the scenario once it is gone.
    FConjRep->FScenMain = nullptr;
    if (wasCompared) {
        FConjRep->FScenDiff = nullptr;
    }
    FConjRep->FScenarioList.Delete(k - 1);
    MarkModified();
    {
        const QSignalBlocker blockMain(ConjScen_ComboBox);
        const QSignalBlocker blockComp(ConjScenComp_ComboBox);
        ConjScen_ComboBox->removeItem(k);
        ConjScenComp_ComboBox->removeItem(k + 1);
        if (wasCompared) {
            ConjScenComp_ComboBox->setCurrentIndex(0);
        }
    }
    SelectScenarioEntry(std::min(k, ConjScen_ComboBox->count() - 1));
}

void TKJVConjMain_Form::RenScenario_ButtonClick() {
    const int k = ConjScen_ComboBox->currentIndex();
    kj::TKJConjScenario* scenario = k > 0 ? FConjRep->FScenarioList.At(k - 1) : nullptr;
    if (scenario == nullptr) {
        return;
    }
    const std::optional<std::string> answer = xr::AskCheckedText(
        "", yac::LangStr("[PL]Wpisz nową nazwę scenariusza[EN]Enter scenario new name"), yac::LangStr(scenario->FName),
        [this, k](const std::string& AName) { return ScenarioNameProblem(AName, k); });
    const QString name = answer ? Q(*answer).trimmed() : QString();
    if (name.isEmpty()) {
        return;
    }
    scenario->FName = name.toStdString();
    MarkModified();
    const QSignalBlocker blockMain(ConjScen_ComboBox);
    const QSignalBlocker blockComp(ConjScenComp_ComboBox);
    ConjScen_ComboBox->setItemText(k, name);
    ConjScenComp_ComboBox->setItemText(k + 1, name);
}

void TKJVConjMain_Form::ReloadScenarioLists() {
    {
        const QSignalBlocker blockMain(ConjScen_ComboBox);
        const QSignalBlocker blockComp(ConjScenComp_ComboBox);
        ConjScenComp_ComboBox->setCurrentIndex(0);
        FConjRep->FScenDiff = nullptr;
        while (ConjScenComp_ComboBox->count() > 2) {
            ConjScenComp_ComboBox->removeItem(ConjScenComp_ComboBox->count() - 1);
        }
        while (ConjScen_ComboBox->count() > 1) {
            ConjScen_ComboBox->removeItem(ConjScen_ComboBox->count() - 1);
        }
        for (int i = 0; i < FConjRep->FScenarioList.Count(); ++i) {
            const QString name = Q(yac::LangStr(FConjRep->FScenarioList.At(i)->FName));
            ConjScen_ComboBox->addItem(name);
            ConjScenComp_ComboBox->addItem(name);
        }
    }
    SelectScenarioEntry(0);
    UpdateControls();
}

// ---- report files ------------------------------------------------------------------------------------------

bool TKJVConjMain_Form::ConjRepLoad(const std::string& AFileName) {
    std::unique_ptr<kj::TKJConjRep> fresh;
    kj::TKJReadNotes notes;
    try {
        fresh = kj::TKJConjRep::LoadReportFile(std::filesystem::path(std::u8string(AFileName.begin(), AFileName.end())),
                                               FProject.FSurveyID, xr::TXRAppVersion::Viewer().FAppPass,
                                               *FProject.FConj, &notes);
    } catch (const yac::EYAC& e) {
        xr::ShowErrorBox(e.Text());
        return false;
    } catch (const std::exception& e) {
        xr::ShowErrorBox(yac::LangStr("[PL]Nie można wczytać raportu: [EN]The report cannot be loaded: ") + AFileName +
                         "\r\n\r\n" + e.what());
        return false;
    }
    if (!fresh) {
        return false; // missing, another identifier or another survey: nothing changes
    }
    SetConjRep(std::move(fresh));
    if (FShown) {
        ReloadScenarioLists();
    }
    if (!notes.empty()) {
        xr::ShowMessageBox(kj::TKJConjRep::ReadNotesText(notes, yac::CurrentLang()), xr::TXRMsgDlgType::Warning,
                           xr::mbOK);
    }
    return true;
}

std::string TKJVConjMain_Form::ReportDialogFolder() const {
    if (!FConjRep->FFileName.empty()) {
        const std::filesystem::path file(std::u8string(FConjRep->FFileName.begin(), FConjRep->FFileName.end()));
        const std::u8string folder = file.parent_path().u8string();
        if (!folder.empty()) {
            return std::string(folder.begin(), folder.end()) + "/";
        }
    }
    return FProject.FProjectFolder;
}

bool TKJVConjMain_Form::ConjRepSave(bool ASaveAs) {
    CloseGridEditors();
    const auto ask = [this]() -> std::optional<std::filesystem::path> {
        const std::optional<std::string> chosen = xr::AskSaveFileName(
            kj::ReportSaveDialogTitle(), ReportDialogFolder(), kj::ReportFileTypeName(), kj::ReportDefaultExtension());
        if (!chosen) {
            return std::nullopt;
        }
        return std::filesystem::path(std::u8string(chosen->begin(), chosen->end()));
    };
    try {
        return FConjRep->SaveReport(ASaveAs, FProject.FSurveyID, xr::TXRAppVersion::Viewer().FAppPass, ask);
    } catch (const yac::EYAC& e) {
        xr::ShowErrorBox(e.Text());
    } catch (const std::exception& e) {
        xr::ShowErrorBox(e.what());
    }
    return false;
}

bool TKJVConjMain_Form::QuerySaveChanges() {
    if (!FConjRep->FModified) {
        return true;
    }
    // Every scenario deleted: saving would write an empty report, over the file the report came from.
    const bool empty = FConjRep->FScenarioList.Count() == 0;
    std::string question =
        empty ? yac::LangStr("[PL]Raport nie zawiera już żadnego scenariusza (wszystkie usunięto).[EN]The report no "
                             "longer holds any scenario (all were deleted).")
              : yac::LangStr("[PL]Scenariusze raportu zostały zmienione i nie są zapisane.[EN]The report's scenarios "
                             "have changed and are not saved.");
    if (empty && !FConjRep->FFileName.empty()) {
        question += yac::LangStr("[PL]\r\n\r\nZapisanie zastąpi plik pustym raportem: [EN]\r\n\r\nSaving replaces "
                                 "the file with an empty report: ") +
                    FConjRep->FFileName;
    }
    question += empty ? yac::LangStr("[PL]\r\n\r\nCzy zapisać pusty raport?[EN]\r\n\r\nDo you want to save the "
                                     "empty report?")
                      : yac::LangStr("[PL]\r\n\r\nCzy zapisać raport?[EN]\r\n\r\nDo you want to save the report?");
    const xr::TXRModalResult answer =
        xr::ShowMessageBox(question, xr::TXRMsgDlgType::Confirmation, xr::mbSave | xr::mbDontSave | xr::mbCancel);
    switch (answer) {
    case xr::TXRModalResult::Save:
        return ConjRepSave(false);
    case xr::TXRModalResult::DontSave:
        return true;
    default:
        return false;
    }
}

void TKJVConjMain_Form::closeEvent(QCloseEvent* AEvent) {
    if (!QuerySaveChanges()) {
        AEvent->ignore();
        return;
    }
    TKJVAnalysisForm::closeEvent(AEvent);
}

void TKJVConjMain_Form::resizeEvent(QResizeEvent* AEvent) {
    TKJVAnalysisForm::resizeEvent(AEvent);
    FitScenarioPane();
}

// ---- installation in the main window ------------------------------------------------------------------

void InstallConjForm(TKJVMain_Form& AForm, TKJVProjectSession& ASession, kj::TKJVUser& AUser) {
    AForm.SetChildFactory(TKJVChildKind::Conj, [&AForm, &ASession, &AUser]() -> TKJVAnalysisForm* {
        kj::TKJProject* project = ASession.Project();
        if (project == nullptr || !project->FVars || !project->FConj || !project->FMarket) {
            return nullptr;
        }
        return new TKJVConjMain_Form(*project, AForm.ProgramFolder(), AUser);
    });
    const auto conjForm = [&AForm] { return qobject_cast<TKJVConjMain_Form*>(AForm.ChildForm(TKJVChildKind::Conj)); };
    const auto fileName = [](TKJVConjMain_Form* AConj) -> std::optional<std::string> {
        return AConj != nullptr ? std::optional<std::string>(AConj->ConjRep().FFileName) : std::nullopt;
    };
    TKJVReportActions actions;
    actions.Open = [&AForm, &ASession, conjForm, fileName]() -> std::optional<std::string> {
        TKJVConjMain_Form* conj = conjForm();
        // Opening replaces the report: its unsaved changes are asked about first.
        if (conj != nullptr && !conj->QuerySaveChanges()) {
            return std::nullopt;
        }
        const std::optional<std::string> path =
            xr::AskOpenFileName(kj::ReportOpenDialogTitle(),
                                conj != nullptr                 ? conj->ReportDialogFolder()
                                : ASession.Project() != nullptr ? ASession.Project()->FProjectFolder
                                                                : std::string(),
                                kj::ReportFileTypeName(), kj::ReportDefaultExtension());
        if (!path) {
            return std::nullopt;
        }
        AForm.ShowConjForm();
        conj = conjForm();
        if (conj == nullptr || !conj->ConjRepLoad(*path)) {
            return std::nullopt;
        }
        return fileName(conj);
    };
    const auto save = [conjForm, fileName](bool ASaveAs) -> std::optional<std::string> {
        TKJVConjMain_Form* conj = conjForm();
        if (conj == nullptr || !conj->ConjRepSave(ASaveAs)) {
            return std::nullopt;
        }
        return fileName(conj);
    };
    actions.Save = [save] { return save(false); };
    actions.SaveAs = [save] { return save(true); };
    AForm.SetReportActions(std::move(actions));
}

} // namespace kjv

// ---- confidence ranges ------------------------------------------------------------------------------------

namespace kjv {

std::optional<bool>& TKJVConjMain_Form::KeptShowRanges() {
    static std::optional<bool> kept;
    return kept;
}

bool TKJVConjMain_Form::ShowRanges() const {
    return ShowRanges_CheckBox != nullptr && ShowRanges_CheckBox->isChecked();
}

void TKJVConjMain_Form::ShowRanges_CheckBoxClick(bool AChecked) {
    KeptShowRanges() = AChecked;
    RefreshActiveView(true);
}

const kj::TKJScenarioRanges* TKJVConjMain_Form::Ranges(bool ACompared, const kj::TKJVarCAT* ASegmentVar) {
    FRanges.reset();
    kj::TKJConjScenario* shown = ScenMain();
    if (!ShowRanges() || shown == nullptr) {
        ShowEffectiveN(nullptr);
        return nullptr;
    }
    // The worker reads its own copy of the filter and the weights.
    const kj::TKJSampleView sample = kj::TKJSampleView::Of(*FProject.FVars).Own();
    const kj::TKJConjScenario* market = FProject.FMarket.get();
    const auto inputFor = [&](const kj::TKJConjScenario& AScenario) {
        kj::TKJSimInput input =
            FProject.SimInput(AScenario, &AScenario == market ? kj::TKJChoiceRows{} : market->Choices());
        input.FSample = sample;
        return input;
    };
    const kj::TKJSimInput shownInput = inputFor(*shown);
    kj::TKJRangeRequest request;
    request.FShownInput = &shownInput;
    request.FShownChoices = shown->Choices();
    request.FRule = FProject.FShareRule;
    request.FSegmentVar = ASegmentVar;
    std::optional<kj::TKJSimInput> comparedInput;
    if (ACompared && ScenDiff() != nullptr) {
        comparedInput = inputFor(*ScenDiff());
        request.FComparedInput = &*comparedInput;
        request.FComparedChoices = ScenDiff()->Choices();
    }
    kj::TKJBootOptions options;
    options.FThreads = FProject.FThreads;
    kj::TKJScenarioRanges ranges;
    const bool done =
        RunInBackground(this, LangText("Liczenie przedziałów ufności…", "Calculating confidence ranges…"),
                        [&](kj::TKJProgress& AProgress) { ranges = kj::ScenarioRanges(request, options, &AProgress); });
    if (done && ranges.FComplete) {
        FRanges = std::make_unique<kj::TKJScenarioRanges>(std::move(ranges));
    }
    ShowEffectiveN(FRanges.get());
    return FRanges.get();
}

std::vector<std::vector<kj::TKJRange>> TKJVConjMain_Form::FlexRanges(int AAttrIdx) {
    kj::TKJConjScenario* shown = ScenMain();
    if (!ShowRanges() || shown == nullptr || AAttrIdx <= 0) {
        return {};
    }
    const kj::TKJConjScenario* market = FProject.FMarket.get();
    kj::TKJSimInput input = FProject.SimInput(*shown, shown == market ? kj::TKJChoiceRows{} : market->Choices());
    input.FSample = kj::TKJSampleView::Of(*FProject.FVars).Own();
    kj::TKJBootOptions options;
    options.FThreads = FProject.FThreads;
    std::vector<std::vector<kj::TKJRange>> ranges;
    const bool done = RunInBackground(this, LangText("Liczenie przedziałów ufności…", "Calculating confidence ranges…"),
                                      [&](kj::TKJProgress& AProgress) {
                                          ranges =
                                              kj::FlexRanges(input, shown->Choices(), AAttrIdx, options, &AProgress);
                                      });
    return done ? ranges : std::vector<std::vector<kj::TKJRange>>{};
}

void TKJVConjMain_Form::ShowEffectiveN(const kj::TKJScenarioRanges* ARanges) {
    EffN_Label->setVisible(ARanges != nullptr);
    if (ARanges == nullptr) {
        return;
    }
    TKJVMain_Form::ShowEffectiveN(EffN_Label, ARanges->FKishN, FUser);
}

} // namespace kjv
