/*
 * Runs the conjoint analysis window: a tool rows of scenario selectors, a splitter with the
 * scenario grid on the left and the result tabs on the right, and a status line that shows a
 * running calculation. The form owns a TKJVConjSession that holds the report, the shown and
 * compared scenarios and the runs; the selectors and buttons hand their choices to the session,
 * then RefreshActiveView refills the scenario grid and only the active tab. In the main list entry
 * 0 is the project's market and entry k is saved scenario k-1; the "Compare to" list puts "none"
 * first, so the same scenario sits one entry further down there. The file also loads and saves
 * report files, asks about unsaved changes on close, and installs the window's factory and report
 * actions into the main window.
 */
#include "windows/conjoint/KJVConj_Form.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/analysis/KJOptimizer.h"
#include "model/analysis/KJScenarioRanges.h"
#include "model/data/KJConj.h"
#include "model/data/KJConjRep.h"
#include "model/data/KJConjScenario.h"
#include "model/engine/KJSimulate.h"
#include "model/files/KJProject.h"
#include "windows/common/KJVDialogs.h"
#include "windows/common/KJVText.h"
#include "windows/conjoint/KJVConjCompare.h"
#include "windows/conjoint/KJVConjFlex.h"
#include "windows/conjoint/KJVConjPref.h"
#include "windows/conjoint/KJVConjResultView.h"
#include "windows/conjoint/KJVConjRule.h"
#include "windows/conjoint/KJVConjSegments.h"
#include "windows/conjoint/KJVConjSens.h"
#include "windows/conjoint/KJVConjSession.h"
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

// A run on the worker shows its progress in the status line once it has taken this long.
constexpr int kShowProgressMs = 200;
// How often the status line's progress is brought up to date.
constexpr int kProgressTickMs = 50;

// The tool buttons show only a glyph, so the hint serves both as the tooltip and as the accessible
// name.
void SetButtonTexts(QToolButton* AButton, const QString& AHint) {
    AButton->setToolTip(AHint);
    AButton->setAccessibleName(AHint);
}

// A flat (auto-raised) tool button whose caption is the glyph; the object name lets it be found by
// name.
QToolButton* MakeToolButton(QWidget* AParent, const char* AName, const QString& AGlyph) {
    auto* button = new QToolButton(AParent);
    button->setObjectName(QString::fromLatin1(AName));
    button->setText(AGlyph);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// The returned callable looks the conjoint window up each time it is called, so it works whether
// that window is open or not: with none it returns an empty result, else the shown scenario, its
// results and the market's results. AForm is captured by reference and must outlive the callable.
TKJVShownScenario ConjShownScenarioOf(TKJVMain_Form& AForm) {
    return [&AForm]() -> TKJVShownResults {
        const auto* conj = qobject_cast<TKJVConjMain_Form*>(AForm.ChildForm(TKJVChildKind::Conj));
        if (conj == nullptr) {
            return {};
        }
        const TKJVConjSession& session = conj->Session();
        return {session.ScenMain(), &session.Result(session.ScenMain()),
                &session.Result(session.Project().FMarket.get())};
    };
}

// ---- creation --------------------------------------------------------------------------------------------

const TKJVChildTraits& TKJVConjMain_Form::ChildTraits() {
    // Built once, on the first call, and shared by every later call; each text pair holds the
    // Polish text first and the English one second.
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
    // The kept width is 0 until the first window of this run has set it, so only the first window
    // takes the width stored in the user settings.
    if (KeptScenarioPaneWidth() == 0) {
        KeptScenarioPaneWidth() = FUser.FConjPaneWidth; // where the user left it last time
    }
    // An empty optional means no window of this run has set the choice yet; the user's stored
    // choice then fills it.
    if (!KeptShowRanges()) {
        KeptShowRanges() = FUser.FConjRanges;
    }
    // The session must exist before the result views are built, since each view is given a
    // reference to it.
    FSession = std::make_unique<TKJVConjSession>(FProject, FUser);
    FSession->SetShowRanges(KeptShowRanges().value_or(false));
    // The scenario group goes into the body layout with stretch 1, so it takes the room the title
    // leaves.
    QWidget* panel = TitleLabel()->parentWidget();
    ConjScen_Group = new QGroupBox(panel);
    ConjScen_Group->setObjectName(QStringLiteral("ConjScen_Group"));
    BodyLayout()->addWidget(ConjScen_Group, 1);
    // BuildToolBar and BuildStatusLine cast the group's layout to QVBoxLayout, so this layout must
    // be set before they are called; their calls also fix the order tool rows, panes, status line
    // from top to bottom.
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
    // Creates both tab widgets; they must exist before they are added to the splitter here and
    // before AddResultView adds tabs to the right one.
    BuildScenarioPane(ConjPanes_Splitter);
    BuildStatusLine(ConjScen_Group);
    ConjPanes_Splitter->addWidget(ConjL_PageControl);
    ConjPanes_Splitter->addWidget(ConjR_PageControl);
    // Each pane may be narrower than its content would like: its grids then scroll sideways.
    ConjL_PageControl->setMinimumWidth(120);
    ConjR_PageControl->setMinimumWidth(200);
    // With stretch 0 on the left and 1 on the right, a wider window gives all the extra room to
    // the result tabs and the scenario pane keeps its width.
    ConjPanes_Splitter->setStretchFactor(0, 0);
    ConjPanes_Splitter->setStretchFactor(1, 1);
    // Only drags by the user are kept: while FFittingPanes is set, moves made by the code are not
    // recorded. Entry 0 of sizes() is the width of the scenario pane.
    connect(ConjPanes_Splitter, &QSplitter::splitterMoved, this, [this] {
        if (!FFittingPanes) {
            KeptScenarioPaneWidth() = ConjPanes_Splitter->sizes().value(0);
        }
    });

    // Each tab works on the session and stands beside the scenario grid (and its cost column).
    const TKJVConjPane pane{*FSession, *ConjScen_Grid, *ConjInfo_Grid};
    // Tabs are added in the same order as FViews, so a tab index is also the index of its view;
    // ActiveView and the tab texts in SetLangSet rely on this. The optional tabs keep it because
    // AddResultView adds the tab and the view together.
    AddResultView(FPrefView = new TKJVConjPrefView(pane, ConjR_PageControl));
    AddResultView(new TKJVConjFlexView(pane, ConjR_PageControl));
    // The source of business profiles the offers over the survey's variables: without any, no tab.
    if (FProject.FVars->Count() > 0) {
        AddResultView(new TKJVConjSofBView(pane, ConjR_PageControl));
    }
    AddResultView(new TKJVConjCompView(pane, ConjR_PageControl));
    // Shares per value of a categorical survey variable.
    if (FProject.FVars->Count() > 0) {
        AddResultView(new TKJVConjSegView(pane, ConjR_PageControl));
    }
    AddResultView(new TKJVConjSensView(pane, ConjR_PageControl));

    // The session reports its runs and its changes through signals: a changed scenario triggers a
    // full rebuild, and changed ranges update the effective-sample label.
    connect(FSession.get(), &TKJVConjSession::RunStarted, this, &TKJVConjMain_Form::SessionRunStarted);
    connect(FSession.get(), &TKJVConjSession::RunFinished, this, &TKJVConjMain_Form::SessionRunFinished);
    connect(FSession.get(), &TKJVConjSession::ScenarioChanged, this, [this] { RefreshActiveView(true); });
    connect(FSession.get(), &TKJVConjSession::RangesChanged, this, &TKJVConjMain_Form::ShowEffectiveN);
    // Called last, as it sets the texts of every control and view built above and then refreshes.
    SetLangSet();
}

// findChildren searches recursively, so every nested widget, action and the timer are blocked too.
// FSession is a member and is destroyed right after this body, before the base class deletes the
// child widgets that hold a reference to it.
TKJVConjMain_Form::~TKJVConjMain_Form() {
    // The report goes before the widgets: nothing they report while they close (an open editor
    // committing its text) may reach the window any more.
    for (QObject* child : findChildren<QObject*>()) {
        child->blockSignals(true);
    }
    FSession->blockSignals(true);
}

kj::TKJConjRep& TKJVConjMain_Form::ConjRep() const {
    return FSession->ConjRep();
}

const kj::TKJScenarioRanges* TKJVConjMain_Form::LastRanges() const {
    return FSession->LastRanges();
}

void TKJVConjMain_Form::BuildToolBar(QWidget* AParent) {
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(0, 0, 0, 0);
    // MenuButtonPopup splits the button: a click on it adds a new scenario, its arrow opens the
    // menu of scenarios to copy.
    AddScenario_Button = MakeToolButton(AParent, "AddScenario_Button", QStringLiteral("+"));
    CopyScenario_Menu = new QMenu(AddScenario_Button);
    CopyScenario_Menu->setObjectName(QStringLiteral("CopyScenario_Menu"));
    AddScenario_Button->setMenu(CopyScenario_Menu);
    AddScenario_Button->setPopupMode(QToolButton::MenuButtonPopup);
    // The glyph is the minus sign character, not a hyphen.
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
    // Entry 0 of the compare list means "no comparison"; its text is set in RelabelSelectors.
    // Every scenario therefore sits one entry lower here than in the main list.
    ConjScenComp_ComboBox->addItem(QString()); // "none"
    ConjScenComp_Label->setBuddy(ConjScenComp_ComboBox);
    ConjTableCopy_Button = MakeToolButton(AParent, "ConjTableCopy_Button", QStringLiteral("TXT"));
    ConjTableCopy_Menu = new QMenu(ConjTableCopy_Button);
    ConjTableCopy_Menu->setObjectName(QStringLiteral("ConjTableCopy_Menu"));
    ConjTableCopy_Button->setMenu(ConjTableCopy_Menu);
    // InstantPopup: any click on the button opens the copy menu at once.
    ConjTableCopy_Button->setPopupMode(QToolButton::InstantPopup);
    // A change of the share rule refreshes the active tab without rebuilding the scenario grid.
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
    // Relies on the group's layout being the QVBoxLayout set in the constructor; the scenario row
    // goes above the tools row.
    static_cast<QVBoxLayout*>(AParent->layout())->addLayout(bar);
    static_cast<QVBoxLayout*>(AParent->layout())->addLayout(tools);

    connect(AddScenario_Button, &QToolButton::clicked, this, &TKJVConjMain_Form::AddScenario_ButtonClick);
    connect(CopyScenario_Menu, &QMenu::aboutToShow, this, &TKJVConjMain_Form::CopyScenario_MenuPopup);
    connect(DelScenario_Button, &QToolButton::clicked, this, &TKJVConjMain_Form::DelScenario_ButtonClick);
    connect(RenScenario_Button, &QToolButton::clicked, this, &TKJVConjMain_Form::RenScenario_ButtonClick);
    // Code that sets these lists itself wraps the change in a QSignalBlocker, so these handlers
    // run only for changes made by the user or for an explicit call.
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
    // The cost column has no vertical scroll bar of its own; it stands at the left edge of the
    // scenario grid.
    ConjInfo_Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ConjScen_Grid = new TKJVGrid(ConjScen_Page);
    ConjScen_Grid->setObjectName(QStringLiteral("ConjScen_Grid"));
    ConjScen_Grid->SetDefaultColWidth(20);
    row->addWidget(ConjInfo_Grid);
    row->addWidget(ConjScen_Grid, 1);
    ConjL_PageControl->addTab(ConjScen_Page, QString());

    ConjR_PageControl = new QTabWidget(AParent);
    ConjR_PageControl->setObjectName(QStringLiteral("ConjR_PageControl"));
    // Both tab widgets use the same handler; the left one holds only the scenario page here.
    connect(ConjR_PageControl, &QTabWidget::currentChanged, this, &TKJVConjMain_Form::ConjR_PageControlChange);
    connect(ConjL_PageControl, &QTabWidget::currentChanged, this, &TKJVConjMain_Form::ConjR_PageControlChange);
    ConnectScenarioGrid();
}

void TKJVConjMain_Form::BuildStatusLine(QWidget* AParent) {
    ConjStatus_Panel = new QWidget(AParent);
    ConjStatus_Panel->setObjectName(QStringLiteral("ConjStatus_Panel"));
    auto* row = new QHBoxLayout(ConjStatus_Panel);
    row->setContentsMargins(0, 0, 0, 0);
    ConjStatus_Label = new QLabel(ConjStatus_Panel);
    ConjStatus_Label->setObjectName(QStringLiteral("ConjStatus_Label"));
    ConjRun_ProgressBar = new QProgressBar(ConjStatus_Panel);
    ConjRun_ProgressBar->setObjectName(QStringLiteral("ConjRun_ProgressBar"));
    // The range 0 to 1000 matches ShowRunProgress, which scales the session's run fraction by
    // 1000.
    ConjRun_ProgressBar->setRange(0, 1000);
    ConjRun_ProgressBar->setMaximumWidth(240);
    ConjRun_ProgressBar->setTextVisible(false);
    ConjRunCancel_Button = new QToolButton(ConjStatus_Panel);
    ConjRunCancel_Button->setObjectName(QStringLiteral("ConjRunCancel_Button"));
    row->addWidget(ConjStatus_Label);
    row->addWidget(ConjRun_ProgressBar);
    row->addWidget(ConjRunCancel_Button);
    row->addStretch(1);
    static_cast<QVBoxLayout*>(AParent->layout())->addWidget(ConjStatus_Panel);
    // Hidden without a run, its room kept: the grids above do not jump when a run starts.
    QSizePolicy keep = ConjStatus_Panel->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ConjStatus_Panel->setSizePolicy(keep);
    ConjStatus_Panel->setVisible(false);
    // The timer ticks every 50 ms from the start of a run until SessionRunFinished finds no run
    // left.
    FRunTimer = new QTimer(this);
    FRunTimer->setInterval(kProgressTickMs);
    connect(FRunTimer, &QTimer::timeout, this, &TKJVConjMain_Form::ShowRunProgress);
    connect(ConjRunCancel_Button, &QToolButton::clicked, this, [this] { FSession->CancelRun(); });
}

void TKJVConjMain_Form::SessionRunStarted() {
    // The start time is kept as a property of the timer and is set only when the timer is not
    // already running, so back-to-back runs keep the first start time and the line does not vanish
    // and reappear between them.
    if (!FRunTimer->isActive()) {
        FRunTimer->setProperty("startedMs", QVariant::fromValue(QDateTime::currentMSecsSinceEpoch()));
        FRunTimer->start();
    }
}

void TKJVConjMain_Form::SessionRunFinished() {
    // A newer request starts its run right after this one: the line stays for it.
    QTimer::singleShot(0, this, [this] {
        if (!FSession->Running()) {
            FRunTimer->stop();
            ConjStatus_Panel->setVisible(false);
        }
    });
}

// Shows nothing until a run is 200 ms old: a run started at 1000 ms stays hidden at the tick at
// 1150 and shows from 1200 on. A run fraction of 0.37 puts the bar at 370 of 1000.
void TKJVConjMain_Form::ShowRunProgress() {
    const qint64 started = FRunTimer->property("startedMs").toLongLong();
    if (!FSession->Running() || QDateTime::currentMSecsSinceEpoch() - started < kShowProgressMs) {
        return;
    }
    ConjStatus_Label->setText(FSession->RunLabel()); // a simulation, or the ranges after it
    ConjRun_ProgressBar->setValue(static_cast<int>(FSession->RunFraction() * 1000));
    ConjStatus_Panel->setVisible(true);
}

void TKJVConjMain_Form::AddResultView(TKJVConjResultView* AView) {
    FViews.push_back(AView);
    // Adding the first tab changes the current index from -1 to 0; blocking the signal keeps
    // ConjR_PageControlChange from running before the window is built.
    const QSignalBlocker block(ConjR_PageControl);
    ConjR_PageControl->addTab(AView, AView->TabCaption());
    if (QWidget* tools = AView->ToolPanel()) {
        FToolPanels->addWidget(tools);
        // Only the first view's tool panel starts visible, since the first tab is the current one;
        // tab changes switch the panels later.
        tools->setVisible(FViews.size() == 1);
    }
}

// Null while there is no tab (index -1) or when the index lies past the views.
TKJVConjResultView* TKJVConjMain_Form::ActiveView() const {
    const int index = ConjR_PageControl->currentIndex();
    return index >= 0 && static_cast<std::size_t>(index) < FViews.size() ? FViews[static_cast<std::size_t>(index)]
                                                                         : nullptr;
}

// ---- first showing and the main window's calls ------------------------------------------------------------

void TKJVConjMain_Form::showEvent(QShowEvent* AEvent) {
    TKJVAnalysisForm::showEvent(AEvent);
    FormShow();
}

// Runs once per window, on its first showing, guarded by FShown.
void TKJVConjMain_Form::FormShow() {
    if (FShown) {
        return;
    }
    FShown = true;
    RefreshGrids();
    FLockFirstAttr = true;
    {
        // Only the market entry is put into the main list here, and the compare list is cut back
        // to "none" before the market is added after it.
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
    // The cost column is shown only when the conjoint settings allow cost reports.
    ConjInfo_Grid->setVisible(FProject.FConj->FAllowCostRep);
    // Called directly, as the list's signals were blocked while it was filled.
    ConjScen_ComboBoxChange(0);
    SetScenarioGroupCaption();
}

// Sets every text of the window in the language in force; it is also called at the end of the
// constructor, so every control used here must already exist.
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
    ConjStatus_Label->setText(FSession->RunLabel());
    ConjRun_ProgressBar->setToolTip(LangText("Postęp obliczeń", "Progress of the calculation"));
    ConjRun_ProgressBar->setAccessibleName(ConjRun_ProgressBar->toolTip());
    ConjRunCancel_Button->setText(LangText("Anuluj", "Cancel"));
    SetButtonTexts(ConjRunCancel_Button, LangText("Przerwij obliczenia (wyniki zostają poprzednie)",
                                                  "Stop the calculation (the previous results stay)"));
    ConjRule_Panel->SetLangSet();
    RelabelSelectors();
    // Tab i belongs to view i, so each tab takes its caption from the view at the same index.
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
    // Throws away the session's results, so the rebuild below calculates them anew.
    FSession->Invalidate(); // the settings too may have changed
    RefreshActiveView(true);
}

void TKJVConjMain_Form::OnMarketChanged() {
    FSession->Invalidate();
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
    // Held for the rest of the method while the scenario grid, the active tab and the cost column
    // are refilled.
    const TKJVPaintLock paintLock(this);
    FillScenarioGrid();
    if (TKJVConjResultView* view = ActiveView()) {
        view->FillView(true);
        view->ApplyHeaderHeights();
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
    FSession->SimulateNow(ACompared);
}

void TKJVConjMain_Form::RefreshActiveView(bool ARebuild) {
    // Blocks re-entry: a selector or grid editor that reports a change while the window refills
    // does not start a second refresh inside the first.
    if (FRefreshing) {
        return; // a selector or editor change while the window refills itself
    }
    FRefreshing = true;
    QElapsedTimer timer;
    timer.start();
    try {
        const TKJVPaintLock paintLock(this);
        // The scenario grid first: the tab's grids take its rows when its results are in (at once, or
        // when the session's run ends).
        if (ARebuild) {
            FillScenarioGrid();
        }
        if (TKJVConjResultView* view = ActiveView()) {
            view->RefreshView(ARebuild);
            view->ApplyHeaderHeights();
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

// Shows the new tab's tool panel and hides all others, rebuilds the copy menu for it and refills
// it without rebuilding the scenario grid.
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
    return FSession->ScenMain();
}

kj::TKJConjScenario* TKJVConjMain_Form::ScenDiff() const {
    return FSession->ScenDiff();
}

bool TKJVConjMain_Form::ShowsCurrentMarket() const {
    return FSession->ShowsCurrentMarket();
}

// Maps a main list entry to its scenario: entry 0 is the market and entry 3 is saved scenario 2. A
// negative entry, as a list with no selection reports, gives null.
kj::TKJConjScenario* TKJVConjMain_Form::ScenarioOfEntry(int AEntry) const {
    if (AEntry < 0) {
        return nullptr;
    }
    return AEntry == 0 ? FProject.FMarket.get() : ConjRep().FScenarioList.At(AEntry - 1);
}

// The compare list is shifted by one: entry 0 ("none") gives null, entry 1 the market, entry 2 the
// first saved scenario.
kj::TKJConjScenario* TKJVConjMain_Form::CompareScenarioOfEntry(int AEntry) const {
    return AEntry <= 0 ? nullptr : ScenarioOfEntry(AEntry - 1);
}

// A new shown scenario rebuilds the scenario grid; a new compared one below only refreshes the
// active tab.
void TKJVConjMain_Form::ConjScen_ComboBoxChange(int AEntry) {
    FSession->SetShown(ScenarioOfEntry(AEntry));
    RefreshActiveView(true);
}

void TKJVConjMain_Form::ConjScenComp_ComboBoxChange(int AEntry) {
    FSession->SetCompared(CompareScenarioOfEntry(AEntry));
    RefreshActiveView(false);
}

// The index is set with signals blocked and the handler is then called directly, so it runs
// exactly once, even when the entry was already current and Qt would not have signalled.
void TKJVConjMain_Form::SelectScenarioEntry(int AEntry) {
    {
        const QSignalBlocker block(ConjScen_ComboBox);
        ConjScen_ComboBox->setCurrentIndex(AEntry);
    }
    ConjScen_ComboBoxChange(ConjScen_ComboBox->currentIndex());
}

void TKJVConjMain_Form::UpdateControls() {
    // The market at entry 0 is not a saved scenario and can be neither deleted nor renamed; the
    // list is enabled only when a saved scenario exists beside the market.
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
        // Entry k of the main list and entry k+1 of the compare list name the same scenario.
        if (const kj::TKJConjScenario* s = ScenarioOfEntry(k)) {
            const QString name = Q(yac::LangStr(s->FName));
            ConjScen_ComboBox->setItemText(k, name);
            ConjScenComp_ComboBox->setItemText(k + 1, name);
        }
    }
}

void TKJVConjMain_Form::ApplyOfferCandidate(int AOffer, const std::vector<int>& AVary,
                                            const kj::TKJCandidate& ACandidate) {
    FSession->ApplyOfferCandidate(AOffer, AVary, ACandidate); // ScenarioChanged refreshes
}

void TKJVConjMain_Form::MarkModified() {
    FSession->MarkModified();
}

void TKJVConjMain_Form::AppendScenario(std::unique_ptr<kj::TKJConjScenario> AScenario) {
    // The name is read before the scenario is moved into the session. Selecting the new last entry
    // afterwards shows the new scenario.
    const QString name = Q(yac::LangStr(AScenario->FName));
    FSession->AppendScenario(std::move(AScenario));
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

// Returns an empty string when the name is acceptable, else the message to show. AEntry is the
// entry left out of the duplicate check: -1 for a new name, the renamed entry when renaming, so
// that keeping one's own name is allowed.
std::string TKJVConjMain_Form::ScenarioNameProblem(const std::string& AName, int AEntry) const {
    const QString name = Q(AName).trimmed();
    if (name.isEmpty()) {
        return yac::LangStr("[PL]Scenariusz musi mieć nazwę.[EN]A scenario needs a name.");
    }
    // The code page check is made on the name as typed, before trimming.
    if (!yac::FitsAnsi(AName)) {
        return yac::LangStr("[PL]Nazwa zawiera znaki spoza strony kodowej Windows-1250, w której zapisywane są pliki "
                            "raportów (format pliku ją ustala); użyj liter polskich, łacińskich lub "
                            "środkowoeuropejskich.[EN]The name holds characters outside the Windows-1250 code "
                            "page, in which report files are written (the file format fixes it); use Polish, Latin "
                            "or Central European letters.");
    }
    // The lists name every scenario by its name: "Compare to" must not become ambiguous.
    for (int entry = 0; entry < ConjScen_ComboBox->count(); ++entry) {
        // The check trims and ignores case and includes the market at entry 0, so " base " clashes
        // with a scenario named "Base".
        if (entry != AEntry && ConjScen_ComboBox->itemText(entry).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return yac::LangStr(
                       "[PL]Scenariusz o tej nazwie już istnieje: [EN]A scenario of this name exists already: ") +
                   name.toStdString();
        }
    }
    return {};
}

void TKJVConjMain_Form::AddScenario_ButtonClick() {
    // A cancelled dialog gives no answer, which falls through to the empty name below and adds
    // nothing.
    const std::optional<std::string> answer =
        xr::AskCheckedText("", yac::LangStr("[PL]Wpisz nazwę scenariusza[EN]Enter scenario name"), "",
                           [this](const std::string& AName) { return ScenarioNameProblem(AName, -1); });
    const QString name = answer ? Q(*answer).trimmed() : QString();
    if (name.isEmpty()) {
        return;
    }
    // A new scenario starts as a copy of the market.
    auto scenario = std::make_unique<kj::TKJConjScenario>(*FProject.FConj);
    scenario->Copy(*FProject.FMarket);
    scenario->FName = name.toStdString();
    AppendScenario(std::move(scenario));
}

void TKJVConjMain_Form::CopyScenario_MenuPopup() {
    // Rebuilt each time it opens, so it lists the scenarios of that moment. Tag 0 is the market
    // and tag k saved scenario k-1, the same numbering as the main list; each action captures its
    // tag by value.
    CopyScenario_Menu->clear();
    for (int tag = 0; tag <= ConjRep().FScenarioList.Count(); ++tag) {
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
    // Tries "copy of X", then "copy of X (2)", "copy of X (3)" and so on; the loop stops once a
    // name passes the check or n reaches 10000.
    for (int n = 2; !ScenarioNameProblem(name, -1).empty() && n < 10000; ++n) {
        name = base + " (" + std::to_string(n) + ")";
    }
    scenario->FName = name;
    AppendScenario(std::move(scenario));
}

void TKJVConjMain_Form::DelScenario_ButtonClick() {
    const int k = ConjScen_ComboBox->currentIndex();
    // Entry k of the main list is saved scenario k-1 and compare entry k+1.
    if (k <= 0 || ConjRep().FScenarioList.At(k - 1) == nullptr) {
        return;
    }
    const std::string name = yac::LangStr(ConjRep().FScenarioList.At(k - 1)->FName);
    if (!xr::AskYesNo(yac::LangStr("[PL]Czy na pewno usunąć scenariusz „" + name + "”?[EN]Remove scenario \"" + name +
                                   "\"... Are you sure?"))) {
        return;
    }
    // Read before the entries are removed, as removing them shifts the indexes.
    const bool wasCompared = ConjScenComp_ComboBox->currentIndex() == k + 1;
    // Neither reference may name the scenario once it is gone.
    FSession->SetShown(nullptr);
    FSession->DeleteScenario(k - 1);
    {
        const QSignalBlocker blockMain(ConjScen_ComboBox);
        const QSignalBlocker blockComp(ConjScenComp_ComboBox);
        ConjScen_ComboBox->removeItem(k);
        ConjScenComp_ComboBox->removeItem(k + 1);
        if (wasCompared) {
            ConjScenComp_ComboBox->setCurrentIndex(0);
        }
    }
    // Selects the entry that moved into the deleted one's place, or the new last entry: deleting
    // entry 3 of 4 selects entry 2.
    SelectScenarioEntry(std::min(k, ConjScen_ComboBox->count() - 1));
}

void TKJVConjMain_Form::RenScenario_ButtonClick() {
    const int k = ConjScen_ComboBox->currentIndex();
    // Entry 0 is the market, which cannot be renamed.
    kj::TKJConjScenario* scenario = k > 0 ? ConjRep().FScenarioList.At(k - 1) : nullptr;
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
    // The blockers last to the end of the method, so setting the texts starts no refresh.
    const QSignalBlocker blockMain(ConjScen_ComboBox);
    const QSignalBlocker blockComp(ConjScenComp_ComboBox);
    ConjScen_ComboBox->setItemText(k, name);
    ConjScenComp_ComboBox->setItemText(k + 1, name);
}

// Rebuilds both lists from the report's scenario list after a new report was set, then shows the
// market.
void TKJVConjMain_Form::ReloadScenarioLists() {
    {
        const QSignalBlocker blockMain(ConjScen_ComboBox);
        const QSignalBlocker blockComp(ConjScenComp_ComboBox);
        // The comparison is cleared in the list and in the session before the entries it could
        // name are removed.
        ConjScenComp_ComboBox->setCurrentIndex(0);
        FSession->SetCompared(nullptr);
        // Two entries stay in the compare list ("none" and the market) and one in the main list
        // (the market).
        while (ConjScenComp_ComboBox->count() > 2) {
            ConjScenComp_ComboBox->removeItem(ConjScenComp_ComboBox->count() - 1);
        }
        while (ConjScen_ComboBox->count() > 1) {
            ConjScen_ComboBox->removeItem(ConjScen_ComboBox->count() - 1);
        }
        for (int i = 0; i < ConjRep().FScenarioList.Count(); ++i) {
            const QString name = Q(yac::LangStr(ConjRep().FScenarioList.At(i)->FName));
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
        // The path is built from the string's bytes as UTF-8.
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
    // A null report with no exception means nothing was loaded; the current report stays as it
    // was.
    if (!fresh) {
        return false; // missing, another identifier or another survey: nothing changes
    }
    FSession->SetConjRep(std::move(fresh));
    // The lists are rebuilt only for a window that has been shown; FormShow fills them otherwise.
    if (FShown) {
        ReloadScenarioLists();
    }
    // Reading notes are shown after the new report is in place, as a warning that needs only OK.
    if (!notes.empty()) {
        xr::ShowMessageBox(kj::TKJConjRep::ReadNotesText(notes, yac::CurrentLang()), xr::TXRMsgDlgType::Warning,
                           xr::mbOK);
    }
    return true;
}

// The folder of the report's file with a "/" appended, or else the project folder.
std::string TKJVConjMain_Form::ReportDialogFolder() const {
    if (!ConjRep().FFileName.empty()) {
        const std::filesystem::path file(std::u8string(ConjRep().FFileName.begin(), ConjRep().FFileName.end()));
        const std::u8string folder = file.parent_path().u8string();
        if (!folder.empty()) {
            return std::string(folder.begin(), folder.end()) + "/";
        }
    }
    return FProject.FProjectFolder;
}

bool TKJVConjMain_Form::ConjRepSave(bool ASaveAs) {
    CloseGridEditors();
    // SaveReport decides whether to call this; it yields no path when the user cancels the save
    // dialog.
    const auto ask = [this]() -> std::optional<std::filesystem::path> {
        const std::optional<std::string> chosen = xr::AskSaveFileName(
            kj::ReportSaveDialogTitle(), ReportDialogFolder(), kj::ReportFileTypeName(), kj::ReportDefaultExtension());
        if (!chosen) {
            return std::nullopt;
        }
        return std::filesystem::path(std::u8string(chosen->begin(), chosen->end()));
    };
    try {
        return ConjRep().SaveReport(ASaveAs, FProject.FSurveyID, xr::TXRAppVersion::Viewer().FAppPass, ask);
    } catch (const yac::EYAC& e) {
        xr::ShowErrorBox(e.Text());
    } catch (const std::exception& e) {
        xr::ShowErrorBox(e.what());
    }
    // Reached only after an error was shown: the report counts as not saved.
    return false;
}

// Returns true when the caller may go on (nothing to save, saved, or the user chose not to save)
// and false when saving failed or the user cancelled.
bool TKJVConjMain_Form::QuerySaveChanges() {
    if (!ConjRep().FModified) {
        return true;
    }
    // Every scenario deleted: saving would write an empty report, over the file the report came from.
    const bool empty = ConjRep().FScenarioList.Count() == 0;
    std::string question =
        empty ? yac::LangStr("[PL]Raport nie zawiera już żadnego scenariusza (wszystkie usunięto).[EN]The report no "
                             "longer holds any scenario (all were deleted).")
              : yac::LangStr("[PL]Scenariusze raportu zostały zmienione i nie są zapisane.[EN]The report's scenarios "
                             "have changed and are not saved.");
    // The warning about overwriting is added only when the report has a file to overwrite.
    if (empty && !ConjRep().FFileName.empty()) {
        question += yac::LangStr("[PL]\r\n\r\nZapisanie zastąpi plik pustym raportem: [EN]\r\n\r\nSaving replaces "
                                 "the file with an empty report: ") +
                    ConjRep().FFileName;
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
    // Ignoring the event keeps the window open when the user cancels or the save fails.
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
    // The factory returns no window while there is no project or the project lacks its variables,
    // conjoint data or market. All these lambdas capture the main form, the project session and
    // the user by reference, so those must outlive the main window's use of them.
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
    actions.FOpen = [&AForm, &ASession, conjForm, fileName]() -> std::optional<std::string> {
        // Looked up anew at each call, since the window may have been closed or not yet created.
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
        // Showing the window may create it, so the form is looked up again before loading.
        AForm.ShowConjForm();
        conj = conjForm();
        // Returns the loaded report's file name, or nothing when the window could not be created,
        // the user cancelled or loading failed.
        if (conj == nullptr || !conj->ConjRepLoad(*path)) {
            return std::nullopt;
        }
        return fileName(conj);
    };
    // Save and Save As share one lambda; both return the report's file name after saving, or
    // nothing.
    const auto save = [conjForm, fileName](bool ASaveAs) -> std::optional<std::string> {
        TKJVConjMain_Form* conj = conjForm();
        if (conj == nullptr || !conj->ConjRepSave(ASaveAs)) {
            return std::nullopt;
        }
        return fileName(conj);
    };
    actions.FSave = [save] { return save(false); };
    actions.FSaveAs = [save] { return save(true); };
    AForm.SetReportActions(std::move(actions));
}

} // namespace kjv

// ---- confidence ranges ------------------------------------------------------------------------------------

namespace kjv {

// A function-local static: one value shared by every conjoint window for the rest of the program
// run, empty until a window sets it.
std::optional<bool>& TKJVConjMain_Form::KeptShowRanges() {
    static std::optional<bool> kept;
    return kept;
}

bool TKJVConjMain_Form::ShowRanges() const {
    // False while the check box has not been built yet.
    return ShowRanges_CheckBox != nullptr && ShowRanges_CheckBox->isChecked();
}

// The choice is kept for later windows of this run and handed to the session, then the active tab
// is rebuilt with or without ranges.
void TKJVConjMain_Form::ShowRanges_CheckBoxClick(bool AChecked) {
    KeptShowRanges() = AChecked;
    FSession->SetShowRanges(AChecked);
    RefreshActiveView(true);
}

void TKJVConjMain_Form::ShowEffectiveN(const kj::TKJScenarioRanges* ARanges) {
    // The label is hidden while there are no ranges, and shows the effective sample size of the
    // ranges otherwise.
    EffN_Label->setVisible(ARanges != nullptr);
    if (ARanges == nullptr) {
        return;
    }
    TKJVMain_Form::ShowEffectiveN(EffN_Label, ARanges->FKishN, FUser);
}

} // namespace kjv
