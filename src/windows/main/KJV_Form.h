#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QRect>

#include "model/settings/KJUser.h"
#include "windows/main/KJVAnalysis_Form.h"
#include "xr/XRAppVersion.h"

class QAction;
class QComboBox;
class QDockWidget;
class QGroupBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QProgressBar;
class QRadioButton;
class QToolButton;

namespace kj {
class TKJProject;
class TKJVars;
} // namespace kj

namespace kjv {

class TKJVGrid;
class TKJVFilterPanel;

// What the main window needs from the loaded project. main() fills it from the program's project
// state; tests fill it with hand-made surveys.
struct TKJVProjectHooks {
    // Loads the container and what was saved beside it. Throws on failure (yac::EYAC with file,
    // line and column where known).
    std::function<void(const std::string& AContainerPath)> FLoad;
    // Frees whatever a failed load left behind.
    std::function<void()> FUnload;
    // The project (its survey, conjoint model and filter operations); nullptr until loaded.
    std::function<kj::TKJProject*()> FProject;
    // Bytes of the container's logo block (a JPEG image); empty when the project has none.
    std::function<std::string()> FLogoBytes;
    // Where the project chosen at AContainerPath is opened from (the main window's program folder
    // given): itself, or a copy in a folder the user can write (see TKJVProjectSession).
    std::function<std::string(const std::string& AContainerPath, const std::string& AProgramFolder)> FPlaceProject;
    // Writes the base scenario and, when allowed, the user report beside the project (at exit, only
    // after a successful load).
    std::function<void()> FSaveOnExit;
    // The user settings window was closed with OK (the utility tolerance may have changed).
    std::function<void()> FSettingsChanged;
};

// The report operations behind the header's report buttons (the conjoint window's report). Each
// returns the report's file path when a report was opened or saved, nothing when cancelled or failed
// (the operation shows its own messages).
struct TKJVReportActions {
    std::function<std::optional<std::string>()> FOpen;
    std::function<std::optional<std::string>()> FSave;
    std::function<std::optional<std::string>()> FSaveAs;
};

// N indicator levels of the filtered sample size.
enum class TKJVNLevel { Normal, Warning, Alert };

// The program's main window: header with the project buttons, weight choice, the filtered sample
// size and the language switch; the filter panel (TKJVFilterPanel) on the right; its filter text and
// the footer at the bottom; the analysis windows in the client area.
class TKJVMain_Form : public QMainWindow {
    Q_OBJECT

public:
    // AProgramFolder: folder of the executable with a trailing separator (the picker searches it,
    // the settings fall back to it). Reads the user settings and applies their language.
    TKJVMain_Form(std::string AProgramFolder, TKJVProjectHooks AHooks, kj::TKJVUser& AUser = kj::ViewerUser(),
                  QWidget* AParent = nullptr);
    ~TKJVMain_Form() override;

    // The analysis window of that kind is made by AFactory (its button shows while it has one). The
    // main window notices a window's destruction by itself, so it sets no close callback.
    void SetChildFactory(TKJVChildKind AKind, TKJVChildFactory AFactory);
    // Shows the report buttons and runs these operations behind them; the buttons are enabled while
    // the conjoint window is in front.
    void SetReportActions(TKJVReportActions AActions);

    // The first idle moment: opens AStartProject (a container named on the command line) when given;
    // without one, or when it is refused or fails to load (its message shown), the project picker, then
    // OpenProject. Closes the window when the picker is cancelled or its project cannot be loaded.
    void FirstIdle(const std::string& AStartProject = {});
    // Loads the project container AContainerPath and fills the window. ProjectFolder is its folder,
    // ProjectName its file name without the last 4 characters; once loaded it heads the user's recent
    // projects. On failure shows the reason, frees the model and returns false.
    bool OpenProject(const std::string& AContainerPath);

    void SetLangSet(std::uint8_t ALang);

    // Shows the window where the user left it (kept in the user settings), moved and cut to fit the
    // available part of its screen; on the first start it fills the available screen.
    void ShowAtSavedPlace();
    // The place of a window on a screen whose available part is AAvailable: the saved place
    // ("x,y,width,height", ",max" appended when maximised) moved and cut to lie inside AAvailable, or
    // AAvailable itself when nothing valid is saved (AOutMaximized then false).
    static QRect PlaceOnScreen(const std::string& ASaved, const QRect& AAvailable, bool& AOutMaximized);
    // The text PlaceOnScreen reads back.
    static std::string PlaceText(const QRect& ARect, bool AMaximized);
    // Shows the counts of the current filter and weight and refreshes the analysis windows that show
    // numbers (the model has recomputed them already).
    void RefreshFilterN();
    void ApplyGridSettings();
    void ShowSurveyForm() { ShowChildForm(TKJVChildKind::Survey); }
    void ShowMarketForm() { ShowChildForm(TKJVChildKind::Market); }
    void ShowConjForm() { ShowChildForm(TKJVChildKind::Conj); }
    void ShowChildForm(TKJVChildKind AKind);
    // The open analysis windows, the one in front first.
    const std::vector<TKJVChildKind>& FormZOrder() const { return FFormZOrder; }
    // The analysis window of that kind; nullptr while it is closed.
    TKJVAnalysisForm* ChildForm(TKJVChildKind AKind) const;
    void ShowAboutBox();
    // Opens the user settings window; with OK re-applies the table look and shows the counts again
    // (in the colours of the new levels).
    void ShowUserSettings();

    // The N indicator level for a filtered count under the user's filter levels.
    static TKJVNLevel NLevel(int ARecCountFN, const kj::TKJVUser& AUser);
    // Text colour of N_Label and dark bar colour / light bar colour of a level.
    static QColor NDarkColor(TKJVNLevel ALevel);
    static QColor NLightColor(TKJVNLevel ALevel);
    TKJVNLevel CurrentNLevel() const { return FNLevel; }
    // Shows the effective sample size AKishN on ALabel: text, the colour of its level, tooltip and
    // accessible name in the current language.
    static void ShowEffectiveN(QLabel* ALabel, double AKishN, const kj::TKJVUser& AUser);

    const std::string& ProgramFolder() const { return FProgramFolder; }
    const std::string& ProjectFolder() const { return FProjectFolder; }
    const std::string& ProjectName() const { return FProjectName; }
    bool ProjectLoaded() const { return FLoaded; }
    const xr::TXRAppVersion& AppVersion() const { return FAppVersion; }
    TKJVGrid* FilterGrid() const;

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    void BuildHeader();
    void BuildFooter();
    void FormDestroy();
    void ShowNTexts();
    // The report label: the report's file name, or "no report" in the current language.
    void ShowReportName();
    void RelabelWeights();
    void Weight_ComboBoxChange(int AIndex);
    void ChildFormClosed(TKJVChildKind AKind);
    void RunReportAction(const std::function<std::optional<std::string>()>& AAction);
    void ChildActivated(QMdiSubWindow* AWindow);
    void ApplyFrontVisibility();
    kj::TKJProject* Project() const;
    kj::TKJVars* Vars() const;

    // One analysis window the main window knows: what it declares, its header button, its factory and,
    // while open, the window.
    struct TChildSlot {
        const TKJVChildTraits* FTraits = nullptr;
        QToolButton* FButton = nullptr;
        TKJVChildFactory FFactory;
        QPointer<TKJVAnalysisForm> FForm;
        QPointer<QMdiSubWindow> FWindow;
    };
    TChildSlot& Slot(TKJVChildKind AKind);
    const TChildSlot& Slot(TKJVChildKind AKind) const;

    kj::TKJVUser& FUser;
    TKJVProjectHooks FHooks;
    xr::TXRAppVersion FAppVersion;
    std::string FProgramFolder;
    std::string FProjectFolder;
    std::string FProjectName;
    QString FReportFileName; // the report's file name without its folder; empty while there is none
    bool FLoaded = false;
    bool FDestroyed = false;
    bool FClosing = false;
    bool FShowingChild = false;
    bool FFirstIdleDone = false;
    TKJVNLevel FNLevel = TKJVNLevel::Normal;
    std::vector<TChildSlot> FChildren; // in the order of their buttons
    TKJVReportActions FReportActions;
    std::vector<TKJVChildKind> FFormZOrder;
    QPixmap FLogo;

    QGroupBox* KJV_Group = nullptr;
    QWidget* KJV1_Panel = nullptr;
    QToolButton* ConjRepOpen_Button = nullptr;
    QToolButton* ConjRepSave_Button = nullptr;
    QAction* ConjRepSaveAs_MenuItem = nullptr;
    QLabel* ConjRep_Label = nullptr;
    QGroupBox* MainWeight_Group = nullptr;
    QComboBox* Weight_ComboBox = nullptr;
    QGroupBox* MainFilter_Group = nullptr;
    QLabel* N_Label = nullptr;
    QLabel* EffN_Label = nullptr; // the effective sample size (Kish) of the filtered records, weighted
    QProgressBar* N_Progress = nullptr;
    QToolButton* Filter_Button = nullptr;
    QToolButton* UserProfile_Button = nullptr;
    QRadioButton* LangEN_Radio = nullptr;
    QRadioButton* LangPL_Radio = nullptr;
    QLabel* Logo_Image = nullptr;
    TKJVFilterPanel* FilterMain_Panel = nullptr;
    QLabel* Info_Label = nullptr;
    QLabel* WebLink_Label = nullptr;
    QMdiArea* Client_Area = nullptr;
};

} // namespace kjv
