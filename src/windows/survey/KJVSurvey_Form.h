#pragma once

// The survey information window: the study description (rich text in the user's language) beside a
// table with the conjoint attributes (importances, mean utilities, bars) on one tab and the survey
// variables (weighted value shares) on the other. It lives docked in the main window's client area
// and is refreshed when the language, the filter or the weight changes.

#include <functional>
#include <optional>
#include <string>

#include "model/settings/KJUser.h"
#include "windows/common/KJVExport.h"
#include "windows/main/KJVAnalysis_Form.h"

class QAction;
class QComboBox;
class QMenu;
class QLabel;
class QTabBar;
class QTextBrowser;
class QToolButton;

namespace kj {
class TKJConj;
class TKJVars;
} // namespace kj

namespace kjv {

class TKJVGrid;

// Reads one block of the project container (the block identifiers are kj::kBlockInfo and its siblings
// in model/files/KJBinFile.h); nothing when the container has no such block. The main window gives one that
// opens the container; tests give one over fixed texts.
using TKJVBlockReader = std::function<std::optional<std::string>(int ABlockID)>;

class TKJVSurveyMain_Form final : public TKJVAnalysisForm {
    Q_OBJECT

public:
    // The window reads the survey and the conjoint model (both stay owned by the caller and must
    // outlive the window), asks AReadBlock for its description blocks and styles its table after AUser.
    TKJVSurveyMain_Form(kj::TKJVars& AVars, kj::TKJConj& AConj, TKJVBlockReader AReadBlock,
                        const kj::TKJVUser& AUser = kj::ViewerUser(), QWidget* AParent = nullptr);
    ~TKJVSurveyMain_Form() override;

    // How the main window shows this window (its kind, header button, title and behaviour).
    static const TKJVChildTraits& ChildTraits();

    // First showing: captions, the utility scale choice (raw utilities when the model allows
    // negative utilities, otherwise only the constant-added scale) and the tabs. Runs once; showing
    // the window calls it.
    void FormShow();
    // Captions and description for the current language; rebuilds the table when AOnCreate, else
    // only rewrites its texts (collapsed nodes, numbers and bars stay).
    void SetLangSet(bool AOnCreate);
    // Rebuilds the table from the model (ARebuild) or only rewrites its texts.
    void FillGrid(bool ARebuild);

    // TKJVAnalysisForm: relabels as above; the filter or the weight changed: the numbers and bars are
    // rewritten in the rows there are, so collapsed nodes, the scroll position and the current cell
    // stay; the user's table look; the window shows nothing of the market.
    void SetLangSet() override { SetLangSet(false); }
    void RefreshN() override;
    void RefreshGrids() override;
    void OnMarketChanged() override {}

    // The table as tab-separated text followed by the weight and filter descriptions.
    QString TableText() const;
    // Puts TableText on the clipboard.
    void ConjVarsCopy_ButtonClick();
    // The shown table (attributes or variables) as the model builds it, with its sheet name.
    TKJVExportTables ExportTables() const;
    // Asks for a file and writes the shown table there (XLSX or CSV by the extension).
    void ExportTable_MenuItemClick();

    // The window's controls, each with its object name (tests find them by it).
    QLabel* SurveyMain_Title = nullptr;
    QToolButton* SurveyMain_Close = nullptr;
    QWidget* SurveyInfo_Panel = nullptr;
    QTextBrowser* SurveyInfo_RichEdit = nullptr;
    QLabel* SurveyInfo_Label = nullptr;
    QTabBar* SurveyVars_TabControl = nullptr;
    QLabel* ConjUtilShow_Label = nullptr;
    QComboBox* ConjUtilShow_Combo = nullptr;
    QToolButton* ConjVarsCopy_Button = nullptr;
    QMenu* ConjVarsCopy_Menu = nullptr; // the copy button's menu: copy as TXT, export to a file
    QAction* CopyTable_MenuItem = nullptr;
    QAction* ExportTable_MenuItem = nullptr;
    TKJVGrid* SurveyVars_Grid = nullptr;

    // Index of the tab whose content the table shows (0 conjoint, 1 variables).
    int ShownTab() const { return FShownTab; }
    bool RawView() const;

    // Round to the nearest integer, halves to the even neighbour; clamped to +-1e9.
    static long long RoundHalfEven(double AValue);

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void LoadDescription();
    // The grid's accessible name: what the shown tab lists.
    void NameVarsGrid();
    // How much of the table a fill writes: only the texts that follow the language; the numbers and
    // bars too, in the rows there are; or everything, rows and their look included.
    enum class TFill { Texts, Numbers, Rebuild };
    void Fill(TFill AFill);
    void FillConjRows(TFill AFill);
    void FillVarsRows(TFill AFill);
    void SurveyVars_TabControlChange(int AIndex);
    void ConjUtilShow_ComboChange(int AIndex);

    kj::TKJVars& FVars;
    kj::TKJConj& FConj;
    const kj::TKJVUser& FUser;
    TKJVBlockReader FReadBlock;
    bool FShown = false;
    bool FFilling = false;
    bool FBuilt = false;
    int FShownTab = 0;
    // The variables' value header was relabelled without numbers ("Frequencies" rather than "Frequency").
    bool FFrequenciesHeader = false;
};

} // namespace kjv
