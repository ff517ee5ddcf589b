#pragma once

// The market data window: where the analyst describes the current market and defines the product
// groups. Its first page edits the current market scenario (which offers exist, their levels, whether
// each is on the market, and its market data: the current share of an offer on the market, the
// distribution and awareness forecasts of one that is not); the second page edits the product groups
// (named groups of named items, and for every brand its item in every group); the third page, only
// when the project allows a user report, edits the report's input values beside a calculated preview.
// The window computes nothing: the changed market is simulated when the conjoint window comes to the
// front again.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/data/KJIdxObject.h"
#include "model/settings/KJUser.h"
#include "windows/common/KJVGroupInput_Form.h"
#include "windows/common/KJVShownScenario.h"
#include "windows/grid/KJVGrid.h"
#include "windows/main/KJVAnalysis_Form.h"

class QCheckBox;
class QGroupBox;
class QTabWidget;
class QToolButton;

namespace kj {
class TKJConjOffer;
class TKJConjScenario;
class TKJProject;
} // namespace kj

namespace kjv {

class TKJVProjectSession;

// Asks the user for a bilingual name ("[PL]…[EN]…"); ACurrentName is the name being changed (empty for
// a new one). An empty result means the user cancelled.
using TKJVAskName = std::function<std::string(TGroupInputKind AKind, const std::string& ACurrentName)>;

class TKJVMarketMain_Form final : public TKJVAnalysisForm {
    Q_OBJECT

public:
    // How the main window shows this window (its kind, header button, title and behaviour).
    static const TKJVChildTraits& ChildTraits();

    // The window edits the project's current market, product groups and user report (the project
    // must outlive the window) and styles its tables after AUser.
    TKJVMarketMain_Form(kj::TKJProject& AProject, const kj::TKJVUser& AUser = kj::ViewerUser(),
                        QWidget* AParent = nullptr);
    ~TKJVMarketMain_Form() override;

    // TKJVAnalysisForm. SetLangSet sets every caption and rebuilds the tables; the filter and the
    // weight change nothing here; RefreshGrids gives every table the user's look; OnMarketChanged
    // rebuilds the market table.
    void SetLangSet() override;
    void RefreshN() override {}
    void RefreshGrids() override;
    void OnMarketChanged() override;

    // First showing: the look, the captions and tables, the buttons, which pages and columns exist.
    // Runs once; showing the window calls it.
    void FormShow();

    // ---- Market page ----------------------------------------------------------------------------
    void FillMarketGrid();
    void FillMarketCostColumn();
    // Whether the market grid's cell may be edited: the share of an offer on the market, the forecasts
    // of one that is not, and an attribute other than the brand whose allowed list for the offer's
    // brand has at least two levels.
    bool CanEditMarketCell(int ARow, int ACol) const;
    // The offer of a market grid row; nullptr for other rows.
    kj::TKJConjOffer* MarketRowOffer(int ARow) const;
    // What a market grid column edits; nothing for the columns that edit nothing.
    std::optional<kj::TKJIdxObject> MarketColObject(int ACol) const;
    int BaseScenShareCol() const { return FBaseScenShareCol; }
    // The first market grid column of the distribution forecasts (the awareness forecasts start 5
    // columns further).
    int ForecastCol() const { return FBaseScenShareCol + 2; }

    // ---- Product groups page --------------------------------------------------------------------
    void FillGroupTree();
    void FillGroupAssignGrid();
    // Enables the group commands for the tree's row ARow (-1: its selected row).
    void UpdateGroupButtons(int ARow = -1);
    // What a group tree row shows: a group (FItem -1), an item of a group, or nothing (FGroup -1).
    struct TGroupTreeRow {
        int FGroup = -1;
        int FItem = -1;
    };
    TGroupTreeRow GroupTreeRow(int ARow) const;
    // The tree row of a group (AItem -1) or of one of its items; -1 when there is none.
    int GroupTreeRowOf(int AGroup, int AItem = -1) const;

    void AddGroup_ButtonClick();
    void DelGroup_ButtonClick();
    void AddGroupItem_ButtonClick();
    void DelGroupItem_ButtonClick();
    void RenGroup_ButtonClick();
    void MoveU_ButtonClick() { MoveGroupOrItem(-1); }
    void MoveD_ButtonClick() { MoveGroupOrItem(1); }

    // ---- User report page -----------------------------------------------------------------------
    // Tests every equation, then fills the editor and, after calculating the report, the preview.
    void FillUserRepGrids();
    void FillUserRepPreview();
    // What an editor grid row shows: a field (FLevel -1) or one level value of an InputA field.
    struct TUserRepRow {
        int FField = -1;
        int FLevel = -1;
    };
    TUserRepRow UserRepRow(int ARow) const;

    // Asks for names (the bilingual name dialog unless a caller puts another here).
    TKJVAskName FAskName;
    // The scenario the report preview is calculated for (none unless a caller puts a source here).
    TKJVShownScenario FShownScenario;

    // Controls, named as in the window's design (read by tests).
    QTabWidget* Market_PageControl = nullptr;
    QWidget* Market_Page = nullptr;
    QGroupBox* Market_Group = nullptr;
    QCheckBox* ShowForecasts_Check = nullptr;
    TKJVGrid* BaseInfo_Grid = nullptr;
    TKJVGrid* BaseScen_Grid = nullptr;
    QWidget* User_Page = nullptr;
    QGroupBox* GroupBy_Group = nullptr;
    QToolButton* AddGroup_Button = nullptr;
    QToolButton* DelGroup_Button = nullptr;
    QToolButton* AddGroupItem_Button = nullptr;
    QToolButton* DelGroupItem_Button = nullptr;
    QToolButton* RenGroup_Button = nullptr;
    QToolButton* MoveU_Button = nullptr;
    QToolButton* MoveD_Button = nullptr;
    TKJVGrid* AttrGroup_Grid = nullptr;
    TKJVGrid* AttrGroupBy_Grid = nullptr;
    QWidget* UserRep_Page = nullptr;
    QGroupBox* UserRepEdit_Group = nullptr;
    TKJVGrid* UserRepEdit_Grid = nullptr;
    QGroupBox* UserRepPreview_Group = nullptr;
    TKJVGrid* UserRepPreview_Grid = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void BuildMarketPage();
    void BuildGroupPage();
    void BuildUserRepPage();
    void SetGroupCaptions();

    // Market page.
    void PaintMarketRow(int ARow);
    void ShowShareTotal();
    void ApplyForecastWidths();
    std::optional<TKJVGridEditor> BaseScen_GridGetEditorType(int ARow, int ACol);
    void BaseScen_GridButtonClick(int ARow, int ACol);
    void BaseScen_GridCheckBoxClick(int ARow, int ACol, bool AChecked);
    void BaseScen_GridValueEdited(int ARow, int ACol, double AValue);
    void BaseScen_GridEditCellDone(int ARow, int ACol);
    // After the user changed attribute AAttrIdx of the row's offer: the price is realigned (shown when
    // it moved) and the cost column rewritten.
    void OfferAttrChanged(int ARow, int AAttrIdx);

    // Product groups page.
    void SelectGroupTreeRow(int ARow);
    void MoveGroupOrItem(int ADelta);
    std::string AskName(TGroupInputKind AKind, const std::string& ACurrentName);
    std::optional<TKJVGridEditor> AttrGroupBy_GridGetEditorType(int ARow, int ACol);
    void AttrGroupBy_GridEditCellDone(int ARow, int ACol);
    // The item index each brand level has in group AGroup's assignment column (-1: none).
    std::vector<int> AssignColumnItems(int AGroup) const;

    // User report page.
    std::optional<TKJVGridEditor> UserRepEdit_GridGetEditorType(int ARow, int ACol);
    void UserRepEdit_GridValueEdited(int ARow, int ACol, double AValue);

    kj::TKJProject& FProject;
    const kj::TKJVUser& FUser;
    bool FShown = false;

    int FBaseScenShareCol = -1;
    // What each market grid column edits (one entry per column, rebuilt with the grid).
    std::vector<std::optional<kj::TKJIdxObject>> FBaseScenGridObjList;
    // The market grid cell whose editor was prepared last, and the levels its drop-down offers.
    int FEditorRow = -1;
    int FEditorCol = -1;
    std::vector<int> FEditorLevels;

    std::vector<TGroupTreeRow> FGroupTreeRows;
    // Per group: its tree node is collapsed (kept across rebuilds of the tree).
    std::vector<bool> FGroupCollapsed;

    std::vector<TUserRepRow> FUserRepRows;
};

// The factory the main window opens the market data window with, over the session's project.
// AShownScenario tells the report preview which scenario the conjoint window shows.
TKJVChildFactory MarketFormFactory(TKJVProjectSession& ASession, const kj::TKJVUser& AUser = kj::ViewerUser(),
                                   TKJVShownScenario AShownScenario = {});

} // namespace kjv
