#pragma once

// The conjoint window: the scenario editor on the left (a tool bar over the list of scenarios, the
// grid of the shown scenario's offers with the cost column beside it), the result tabs on the right
// (Preferences with its product-group and user-report sub-tabs; each tab is a TKJVConjResultView) and
// the status line with the progress of a long simulation and its Cancel button. The report, the
// scenarios' results and the simulations belong to its session (TKJVConjSession, KJVConjSession.h);
// the window edits through it and asks the active tab to refresh, and the tab takes its results from
// the session.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "model/analysis/KJBootstrap.h"
#include "model/results/KJExport.h"
#include "model/settings/KJUser.h"
#include "windows/common/KJVShownScenario.h"
#include "windows/main/KJVAnalysis_Form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QTimer;
class QTabWidget;
class QToolButton;

namespace kj {
struct TKJCandidate;
class TKJConjOffer;
class TKJConjRep;
class TKJConjScenario;
class TKJProject;
class TKJVarCAT;
struct TKJScenarioRanges;
} // namespace kj

namespace kjv {

class TKJVGrid;
class TKJVConjPrefView;
class TKJVConjRulePanel;
class TKJVConjResultView;
class TKJVConjSession;
class TKJVMain_Form;
class TKJVProjectSession;

// The scenario the conjoint window of AForm shows and the results its session holds (none while AForm has
// no conjoint window): what the market window's user-report preview is calculated for.
TKJVShownScenario ConjShownScenarioOf(TKJVMain_Form& AForm);

class TKJVConjMain_Form final : public TKJVAnalysisForm {
    Q_OBJECT

public:
    // The window works on the project's model, current market, product groups and user report (all
    // must outlive it). AProgramFolder is where the save dialog opens.
    TKJVConjMain_Form(kj::TKJProject& AProject, std::string AProgramFolder, kj::TKJVUser& AUser = kj::ViewerUser(),
                      QWidget* AParent = nullptr);
    ~TKJVConjMain_Form() override;

    // How the main window shows this window (its kind, header button, title and behaviour).
    static const TKJVChildTraits& ChildTraits();

    // ---- what the main window calls ----
    // Every caption for the current language, then a full refresh.
    void SetLangSet() override;
    // The filter, the weight or the settings changed: full refresh.
    void RefreshN() override;
    // The user's table look for every grid; the scenario grid and the result grids are rebuilt from
    // the last results.
    void RefreshGrids() override;
    // Shown or brought to the front again: full refresh.
    void OnMarketChanged() override;

    // Replaces the report by the one in AFileName. A file of another survey, with another identifier,
    // damaged, malformed or naming what the project lacks is refused with a message naming the file;
    // the window and its scenarios then stay exactly as they were. True when the report was replaced.
    bool ConjRepLoad(const std::string& AFileName);
    // Saves the report (ASaveAs, or a report without a file, asks for the file). True when written.
    // Why AName cannot name a scenario (empty, outside the files' code page, or the name of another
    // entry of the scenario list than AEntry), in the current language; empty when it can.
    std::string ScenarioNameProblem(const std::string& AName, int AEntry) const;
    // Where the report dialogs start: the folder of the report held (opened or saved last), else the
    // project's folder (never the program's own folder, which an installed program cannot write).
    std::string ReportDialogFolder() const;
    bool ConjRepSave(bool ASaveAs);
    // Before the report is closed or replaced: with unsaved changes asks Save / Don't save / Cancel.
    // True when the caller may go on (nothing unsaved, saved, or not to be saved); false on Cancel or
    // when the save was cancelled or failed.
    bool QuerySaveChanges();

    // First showing: the grids' look, the brand column locked, the current market shown, the
    // visibility rules. Runs once; showing the window calls it.
    void FormShow();

    // ---- the scenario editor ----
    void AddScenario_ButtonClick();
    // Copies the current market (ATag 0) or saved scenario ATag - 1.
    void CopyScenario(int ATag);
    void DelScenario_ButtonClick();
    void RenScenario_ButtonClick();
    // Recalculates and refills the active result tab; with ARebuild the scenario grid is rebuilt first.
    void RefreshActiveView(bool ARebuild);
    void FillScenarioGrid();
    void FillInfoGrid();
    void FitScenarioPane();
    void UpdateControls();
    bool CanEditScenarioCell(int ARow, int ACol) const;

    // Puts the optimiser's candidate into offer AOffer of the shown scenario (not the current market) and
    // refreshes, as an edit of the grid does.
    void ApplyOfferCandidate(int AOffer, const std::vector<int>& AVary, const kj::TKJCandidate& ACandidate);

    // ---- state read by the result views and tests ----
    kj::TKJProject& Project() const { return FProject; }
    const kj::TKJVUser& User() const { return FUser; }
    kj::TKJConjRep& ConjRep() const;
    // What the window and its tabs work on: the report, the results and the simulations.
    TKJVConjSession& Session() const { return *FSession; }
    kj::TKJConjScenario* ScenMain() const;
    kj::TKJConjScenario* ScenDiff() const;
    bool ShowsCurrentMarket() const;
    // The offer of a scenario-grid row; nullptr for the header or a row without an offer.
    kj::TKJConjOffer* RowOffer(int ARow) const;
    // Simulates, on this thread, what of the current market, the shown scenario and, with ACompared, the
    // compared one is outdated (TKJVConjSession::SimulateNow); nothing while no scenario is shown.
    void SimulateScenarios(bool ACompared);
    // ---- confidence ranges ----
    // The "Show ranges" switch is on.
    bool ShowRanges() const;
    // The switch as the user left it, for every conjoint window of the run and in the user settings
    // between runs (nothing until a window has read the settings).
    static std::optional<bool>& KeptShowRanges();
    // The ranges the session gave last (nullptr: none, or while they are computed on the worker; the
    // tabs ask the session for them, TKJVConjSession::RequestRanges).
    const kj::TKJScenarioRanges* LastRanges() const;

    // How long the last refresh took, in milliseconds.
    qint64 LastRefreshMs() const { return FLastRefreshMs; }
    TKJVConjPrefView* PrefView() const { return FPrefView; }
    // Where the figures come from, as an export's About sheet says it (project, sample, rule...).
    kj::TKJProvenance Provenance() const;
    // Writes the workbook of every table of every scenario (the current market and the report's
    // scenarios, each compared with the compared scenario or else the current market) to APath,
    // simulating on a worker; false with AError on failure or when cancelled.
    bool ExportAllTo(const std::string& APath, std::string* AError);

    // Controls (named as in the window's design; read by tests).
    QGroupBox* ConjScen_Group = nullptr;
    QToolButton* AddScenario_Button = nullptr;
    QMenu* CopyScenario_Menu = nullptr;
    QToolButton* DelScenario_Button = nullptr;
    QToolButton* RenScenario_Button = nullptr;
    QComboBox* ConjScen_ComboBox = nullptr;
    QLabel* ConjScenComp_Label = nullptr;
    QComboBox* ConjScenComp_ComboBox = nullptr;
    QCheckBox* ShowRanges_CheckBox = nullptr;
    QLabel* EffN_Label = nullptr; // the effective sample size (Kish) while ranges are shown
    QToolButton* ConjTableCopy_Button = nullptr;
    // The share rule of every tab, its parameters and the fit to the market shares.
    TKJVConjRulePanel* ConjRule_Panel = nullptr;
    QMenu* ConjTableCopy_Menu = nullptr;
    QAction* ExportTable_MenuItem = nullptr; // the active tab's tables to a file
    QAction* ExportAll_MenuItem = nullptr;   // every table of every scenario to a workbook
    QTabWidget* ConjL_PageControl = nullptr;
    QWidget* ConjScen_Page = nullptr;
    TKJVGrid* ConjInfo_Grid = nullptr;
    TKJVGrid* ConjScen_Grid = nullptr;
    QTabWidget* ConjR_PageControl = nullptr;
    QSplitter* ConjPanes_Splitter = nullptr;
    // The status line: while a simulation on the worker takes longer than a blink, what runs, its
    // progress and Cancel (the window stays usable; a newer edit cancels the run by itself).
    QWidget* ConjStatus_Panel = nullptr;
    QLabel* ConjStatus_Label = nullptr;
    QProgressBar* ConjRun_ProgressBar = nullptr;
    QToolButton* ConjRunCancel_Button = nullptr;
    // The scenario pane's width where the user dragged the divider (0: not dragged yet, the pane then
    // takes what its grid needs). Kept for the whole run, for every conjoint window, and in the user
    // settings between runs.
    static int& KeptScenarioPaneWidth();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void BuildToolBar(QWidget* AParent);
    void BuildScenarioPane(QWidget* AParent);
    void BuildStatusLine(QWidget* AParent);
    void SessionRunStarted();
    void SessionRunFinished();
    void ShowRunProgress();
    void AddResultView(TKJVConjResultView* AView);
    TKJVConjResultView* ActiveView() const;
    // The copy menu of the active tab, followed by the export items.
    void RefillCopyMenu();
    void ExportTable_MenuItemClick();
    void ExportAll_MenuItemClick();
    void SetScenarioGroupCaption();

    // Scenario list and selectors (entry k of the scenario selector is entry k + 1 of the compare one).
    kj::TKJConjScenario* ScenarioOfEntry(int AEntry) const;
    kj::TKJConjScenario* CompareScenarioOfEntry(int AEntry) const;
    void AppendScenario(std::unique_ptr<kj::TKJConjScenario> AScenario);
    void ReloadScenarioLists();
    void RelabelSelectors();
    void SelectScenarioEntry(int AEntry);
    void ConjScen_ComboBoxChange(int AEntry);
    void ConjScenComp_ComboBoxChange(int AEntry);
    void CopyScenario_MenuPopup();
    void ConjR_PageControlChange(int AIndex);
    void MarkModified();
    void CloseGridEditors();
    void ShowRanges_CheckBoxClick(bool AChecked);
    void ShowEffectiveN(const kj::TKJScenarioRanges* ARanges);

    // Scenario grid (KJVConjScenGrid.cpp).
    void ConnectScenarioGrid();
    void FillScenarioRow(int ARow);
    void ColourScenarioRow(int ARow);
    void ScenGrid_ButtonClick(int ARow, int ACol);
    void ScenGrid_CheckToggled(int ARow, int ACol, bool AChecked);
    void ScenGrid_EditorIndexChanged(int ARow, int ACol, int AIndex);
    void ScenGrid_EditorValueChanged(int ARow, int ACol, double AValue);
    void ScenGrid_EditDone(int ARow, int ACol);
    void ApplyOfferValue(int ARow, int ACol, double AValue);
    void WriteValueCell(int ARow, int AAttrIdx);
    int ScenarioPaneWidth() const;

    kj::TKJProject& FProject;
    std::string FProgramFolder;
    kj::TKJVUser& FUser;
    std::unique_ptr<TKJVConjSession> FSession;
    QTimer* FRunTimer = nullptr; // shows and updates the status line's progress while a run goes
    std::vector<TKJVConjResultView*> FViews;
    TKJVConjPrefView* FPrefView = nullptr;
    QHBoxLayout* FToolPanels = nullptr;
    bool FShown = false;
    bool FLockFirstAttr = false;
    bool FRefreshing = false;
    bool FFittingPanes = false;
    int FEditorRow = -1;
    int FEditorCol = -1;
    double FEditorMin = 0;
    double FEditorMax = 0;
    qint64 FLastRefreshMs = 0;
};

// Installs the conjoint window in the main window: its factory (the window over the session's
// project) and the report commands behind the header's report buttons.
void InstallConjForm(TKJVMain_Form& AForm, TKJVProjectSession& ASession, kj::TKJVUser& AUser = kj::ViewerUser());

} // namespace kjv
