/*
 * Builds and runs the market tab of a tabbed form: a grid of the offers in the project's market
 * scenario, showing their attribute levels, current share and quarterly distribution and awareness
 * forecasts, beside a narrow grid of each offer's price range. FillMarketGrid lays out the columns
 * and records in FBaseScenGridObjList which attribute or market parameter each column holds.
 * CanEditMarketCell, the editor provider and the edit handlers all find a cell's data through that
 * list and the row-to-offer mapping. Edits are written straight into the offers, and then the
 * share total, the price label and the price-range column are refreshed. Nothing is filled until
 * the form is first shown, after which SetLangSet sets the texts and refills every grid.
 */
#include "windows/market/KJVMarket_Form.h"

#include <algorithm>

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/files/KJProject.h"
#include "windows/common/KJVDialogs.h"
#include "windows/common/KJVOfferGrid.h"
#include "windows/grid/KJVGrid.h"
#include "windows/main/KJVUser_Form.h"
#include "windows/main/KJV_Form.h"
#include "windows/main/KJV_FormProject.h"
#include "xr/XRStrings.h"
#include "yac/YACLangStr.h"

namespace kjv {

namespace {

// Market grid layout: two header rows; the number, "-", "+" and active columns; then one column per
// attribute, a spacer, the share, a spacer, four distribution forecasts, a spacer and four awareness
// forecasts.
constexpr int kMarketFixedRows = 2;
// Column of the "-" (delete) button; the "+" (add) button is at kDelCol + 1 and the active check
// box at kDelCol + 2, which leaves column 0 for the row number.
constexpr int kDelCol = 1;
constexpr int kFirstAttrCol = 4;
// Spacer, share, spacer, four distribution quarters, spacer, four awareness quarters: 1 + 1 + 1 +
// 4 + 1 + 4 = 12.
constexpr int kColsAfterAttrs = 12;
// Four quarters for each of the two forecasts; they are market parameters 1 to 8, and the share is
// parameter 0.
constexpr int kForecastCount = 8;
const QColor kGreyText(80, 80, 80);
const QColor kEditBorder(0xA0, 0xA0, 0xA0);

// ShowShareTotal compares texts made here, so the rounding to ADecimals decides whether a total
// reads as 100.
QString NumberText(double AValue, int ADecimals) {
    return QString::fromStdString(xr::FloatToFixedStr(AValue, ADecimals));
}

// Decimals of a market-data value: the share with two, the forecasts as whole numbers.
int ParamDecimals(int AParamIdx) {
    return AParamIdx == 0 ? 2 : 0;
}

} // namespace

const TKJVChildTraits& TKJVMarketMain_Form::ChildTraits() {
    // Built once, on the first call; each text is a Polish/English pair with the Polish first.
    static const TKJVChildTraits kTraits{TKJVChildKind::Market,
                                         "Market_Button",
                                         {"Rynek...", "Market..."},
                                         {"Rynek", "Market"},
                                         {"Wprowadź dane rynkowe", "Market data input"},
                                         {"Dane rynkowe i grupy produktów", "Market input and product groups"},
                                         false,
                                         false,
                                         false};
    return kTraits;
}

TKJVMarketMain_Form::TKJVMarketMain_Form(kj::TKJProject& AProject, const kj::TKJVUser& AUser, QWidget* AParent)
    : TKJVAnalysisForm(QStringLiteral("TKJVMarketMain_Form"), QStringLiteral("MarketMain"), AParent),
      FProject(AProject), FUser(AUser) {
    // The market page is added first, then the group and user report pages; their tab captions
    // stay empty until SetLangSet.
    Market_PageControl = new QTabWidget(this);
    Market_PageControl->setObjectName(QStringLiteral("Market_PageControl"));
    BodyLayout()->addWidget(Market_PageControl, 1);
    BuildMarketPage();
    BuildGroupPage();
    BuildUserRepPage();
    // Group name prompts go through FAskName, so they open with this form as their parent.
    FAskName = [this](TGroupInputKind AKind, const std::string& ACurrentName) {
        return GroupInputQuery(AKind, ACurrentName, this);
    };
    // Tab changes before the form is first shown are ignored, because FormShow fills every page at
    // that point.
    connect(Market_PageControl, &QTabWidget::currentChanged, this, [this](int AIndex) {
        // The report is tested and calculated again each time its page is shown.
        if (FShown && Market_PageControl->widget(AIndex) == UserRep_Page) {
            FillUserRepGrids();
        }
    });
}

TKJVMarketMain_Form::~TKJVMarketMain_Form() = default;

// A forecasts check box sits above the price-range grid and the scenario grid, which stand side by
// side; the scenario grid takes the spare width.
void TKJVMarketMain_Form::BuildMarketPage() {
    Market_Page = new QWidget(Market_PageControl);
    Market_Page->setObjectName(QStringLiteral("Market_Page"));
    Market_PageControl->addTab(Market_Page, QString());
    auto* pageLayout = new QVBoxLayout(Market_Page);
    Market_Group = new QGroupBox(Market_Page);
    Market_Group->setObjectName(QStringLiteral("Market_Group"));
    pageLayout->addWidget(Market_Group);
    auto* groupLayout = new QVBoxLayout(Market_Group);
    ShowForecasts_Check = new QCheckBox(Market_Group);
    ShowForecasts_Check->setObjectName(QStringLiteral("ShowForecasts_Check"));
    groupLayout->addWidget(ShowForecasts_Check);
    auto* grids = new QHBoxLayout();
    grids->setSpacing(0);
    // The price-range grid has no scroll bars of its own; FillMarketCostColumn copies the scenario
    // grid's row heights and top row so the two grids' rows line up.
    BaseInfo_Grid = new TKJVGrid(Market_Group);
    BaseInfo_Grid->setObjectName(QStringLiteral("BaseInfo_Grid"));
    BaseInfo_Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    BaseInfo_Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    BaseScen_Grid = new TKJVGrid(Market_Group);
    BaseScen_Grid->setObjectName(QStringLiteral("BaseScen_Grid"));
    grids->addWidget(BaseInfo_Grid);
    grids->addWidget(BaseScen_Grid, 1);
    groupLayout->addLayout(grids, 1);

    BaseScen_Grid->SyncRowsWith(BaseInfo_Grid);
    // The editor for each scenario cell is chosen per cell by BaseScen_GridGetEditorType, which
    // returns nothing for cells that may not be edited.
    BaseScen_Grid->SetEditorProvider([this](int ARow, int ACol) { return BaseScen_GridGetEditorType(ARow, ACol); });
    connect(BaseScen_Grid, &TKJVGrid::ButtonClicked, this, &TKJVMarketMain_Form::BaseScen_GridButtonClick);
    connect(BaseScen_Grid, &TKJVGrid::CheckToggled, this, &TKJVMarketMain_Form::BaseScen_GridCheckBoxClick);
    connect(BaseScen_Grid, &TKJVGrid::ValueEdited, this, &TKJVMarketMain_Form::BaseScen_GridValueEdited);
    connect(BaseScen_Grid, &TKJVGrid::EditDone, this, &TKJVMarketMain_Form::BaseScen_GridEditCellDone);
    // Toggling the forecasts only changes column widths; the grid is not refilled.
    connect(ShowForecasts_Check, &QCheckBox::toggled, this, [this] { ApplyForecastWidths(); });
}

// Every show calls FormShow, but FormShow acts only the first time.
void TKJVMarketMain_Form::showEvent(QShowEvent* AEvent) {
    TKJVAnalysisForm::showEvent(AEvent);
    FormShow();
}

void TKJVMarketMain_Form::FormShow() {
    if (FShown) {
        return;
    }
    // Set before RefreshGrids, so that RefreshGrids also fills the price-range column.
    FShown = true;
    RefreshGrids();
    SetLangSet();
    UpdateGroupButtons(-1);
    // The user report tab and the price-range grid are shown only when the conjoint allows them;
    // without a conjoint both stay hidden.
    const bool userRep = FProject.FConj && FProject.FConj->FAllowUserRep;
    Market_PageControl->setTabVisible(Market_PageControl->indexOf(UserRep_Page), userRep);
    BaseInfo_Grid->setVisible(FProject.FConj && FProject.FConj->FAllowCostRep);
}

void TKJVMarketMain_Form::SetLangSet() {
    // The texts depend on the language, so every grid is refilled after its captions are set; this
    // is also where the pages are first filled.
    SetTitle(ChildTraits().FTitle.Text());
    Market_PageControl->setTabText(Market_PageControl->indexOf(Market_Page), LangText("Dane rynkowe", "Market input"));
    Market_Group->setTitle(LangText("Aktualny scenariusz rynkowy", "Current market scenario"));
    ShowForecasts_Check->setText(LangText("Pokaż prognozy", "Show forecasts"));
    ShowForecasts_Check->setToolTip(LangText("Pokaż prognozy dystrybucji i znajomości marek spoza rynku",
                                             "Show the distribution and awareness forecasts of brands not on "
                                             "the market"));
    // The grid's accessible name copies the group title, so it has to be set after the title.
    BaseScen_Grid->setAccessibleName(Market_Group->title());
    BaseInfo_Grid->setAccessibleName(LangText("Zakres ceny oferty", "Offer price range"));
    SetGroupCaptions();
    FillMarketGrid();
    FillGroupTree();
    FillGroupAssignGrid();
    FillUserRepGrids();
}

void TKJVMarketMain_Form::RefreshGrids() {
    for (TKJVGrid* grid :
         {BaseInfo_Grid, BaseScen_Grid, AttrGroup_Grid, AttrGroupBy_Grid, UserRepEdit_Grid, UserRepPreview_Grid}) {
        ApplyGridLook(*grid, FUser);
    }
    // The price-range column is sized from its text width, so it is rebuilt when the look changes,
    // but only once the form has been shown.
    if (FShown) {
        FillMarketCostColumn();
    }
}

void TKJVMarketMain_Form::OnMarketChanged() {
    // Before the first show, FormShow does the filling, so market changes made then are not drawn
    // here.
    if (FShown) {
        FillMarketGrid();
    }
}

// ---- Market grid --------------------------------------------------------------------------------------

kj::TKJConjOffer* TKJVMarketMain_Form::MarketRowOffer(int ARow) const {
    // Row 2 holds offer 0, row 3 holds offer 1, and so on; with no market scenario every row gives
    // nullptr.
    return FProject.FMarket ? FProject.FMarket->Offer(ARow - kMarketFixedRows) : nullptr;
}

std::optional<kj::TKJIdxObject> TKJVMarketMain_Form::MarketColObject(int ACol) const {
    // A column outside the list gives no object; inside it, the spacers and the four leading
    // columns also hold nullopt.
    if (ACol < 0 || static_cast<std::size_t>(ACol) >= FBaseScenGridObjList.size()) {
        return std::nullopt;
    }
    return FBaseScenGridObjList[static_cast<std::size_t>(ACol)];
}

bool TKJVMarketMain_Form::CanEditMarketCell(int ARow, int ACol) const {
    const kj::TKJConjOffer* offer = MarketRowOffer(ARow);
    const std::optional<kj::TKJIdxObject> object = MarketColObject(ACol);
    if (offer == nullptr || !object) {
        return false;
    }
    if (object->FKind == kj::TKJIdxObjectKind::okParam) {
        // The current share is entered for offers on the market, the forecasts for offers not yet on it.
        return offer->FActive ? object->FIdx == 0 : object->FIdx > 0;
    }
    // Attribute 0 is the brand and is never edited here. Any other attribute is editable when the
    // offer's brand level allows at least two of its levels. Example: brand level 2 with
    // FAllowed[2] = {1, 3} makes the cell editable.
    const kj::TKJConjAttr* attr = FProject.FConj->At(object->FIdx);
    if (object->FIdx == 0 || attr == nullptr) {
        return false;
    }
    const auto brand = static_cast<std::size_t>(offer->GetBrandLvl());
    return brand < attr->FAllowed.size() && attr->FAllowed[brand].size() >= 2;
}

void TKJVMarketMain_Form::FillMarketGrid() {
    if (!FProject.FMarket || !FProject.FConj) {
        return;
    }
    TKJVGrid& grid = *BaseScen_Grid;
    const kj::TKJConj& conj = *FProject.FConj;
    const kj::TKJConjScenario& market = *FProject.FMarket;
    // The scroll position and selected row are saved before Reset and restored at the end; the top
    // row is kept no higher than the first offer row.
    const int top = std::max(kMarketFixedRows, grid.TopRow());
    const int current = grid.CurrentRow();
    TKJVPaintLock paintLock(this);
    {
        TKJVGridUpdate lock(grid);
        const int n = conj.Count();
        const int cols = kFirstAttrCol + n + kColsAfterAttrs;
        // One row per offer plus the two header rows; the header rows and the first four columns
        // are fixed.
        grid.Reset(market.Count() + kMarketFixedRows, cols, kMarketFixedRows, kFirstAttrCol);
        // Every column starts without an object. Only the attribute, share and forecast columns
        // get one below, which keeps the number, button and spacer columns out of editing and
        // painting.
        FBaseScenGridObjList.assign(static_cast<std::size_t>(cols), std::nullopt);
        grid.SetColWidth(0, 25);
        grid.SetColWidth(kDelCol + 1, 20);
        grid.SetColWidth(kDelCol + 2, 20);
        SetOfferButtonHeaders(grid, 1, kDelCol);

        for (int a = 0; a < n; ++a) {
            const int col = kFirstAttrCol + a;
            FBaseScenGridObjList[static_cast<std::size_t>(col)] =
                kj::TKJIdxObject::CreateWith(a, kj::TKJIdxObjectKind::okAttr);
            grid.SetText(1, col, QString::fromStdString(conj.At(a)->GetName()));
            grid.SetAlign(1, col, Qt::AlignCenter);
            grid.SetColWidth(col, OfferAttrColWidth(grid, *conj.At(a)));
        }
        // The spacer after the attributes, with the share column next to it. Example: with 5
        // attributes, the attributes fill columns 4 to 8, the spacer is column 9 and the share is
        // column 10.
        grid.SetColWidth(kFirstAttrCol + n, 5);
        FBaseScenShareCol = kFirstAttrCol + n + 1;
        FBaseScenGridObjList[static_cast<std::size_t>(FBaseScenShareCol)] =
            kj::TKJIdxObject::CreateWith(0, kj::TKJIdxObjectKind::okParam);
        grid.SetText(0, FBaseScenShareCol, LangQStr("[PL]Udział[EN]Share") + QStringLiteral(" (%)"));
        grid.SetAlign(0, FBaseScenShareCol, Qt::AlignCenter);
        grid.SetAlign(1, FBaseScenShareCol, Qt::AlignCenter);
        grid.SetColWidth(FBaseScenShareCol, 65);
        // Each forecast block has a header merged over four quarter columns. Block 0 maps to
        // parameters 1 to 4 and block 1 to parameters 5 to 8, so block 1, quarter 3 (q = 2) is
        // parameter 7.
        const char* forecastNames[] = {"[PL]Prognoza dystrybucji (%)[EN]Distribution forecast (%)",
                                       "[PL]Prognoza znajomości (%)[EN]Awareness forecast (%)"};
        for (int block = 0; block < 2; ++block) {
            // The blocks start 5 columns apart, which leaves a spacer column between them.
            const int first = ForecastCol() + block * 5;
            grid.SetText(0, first, LangQStr(forecastNames[block]));
            grid.SetAlign(0, first, Qt::AlignCenter);
            grid.Merge(0, first, 1, 4);
            for (int q = 0; q < 4; ++q) {
                const int col = first + q;
                FBaseScenGridObjList[static_cast<std::size_t>(col)] =
                    kj::TKJIdxObject::CreateWith(1 + block * 4 + q, kj::TKJIdxObjectKind::okParam);
                grid.SetText(1, col, LangQStr("[PL]Kw. [EN]Q") + QString::number(q + 1));
                grid.SetAlign(1, col, Qt::AlignCenter);
            }
        }

        // The delete column stays visible only while at least one offer can be deleted; otherwise
        // its width is set to 0.
        bool anyDel = false;
        for (int i = 0; i < market.Count(); ++i) {
            const int row = i + kMarketFixedRows;
            const kj::TKJConjOffer& offer = *market.Offer(i);
            grid.SetText(row, 0, QString::number(i + 1));
            grid.SetAlign(row, 0, Qt::AlignRight | Qt::AlignVCenter);
            // The row number cell also stores the offer index as its data.
            grid.SetCellData(row, 0, i);
            const bool canDel = CanDelOffer(market, i);
            anyDel = anyDel || canDel;
            SetOfferRowControls(grid, row, kDelCol, canDel, offer.FActive);
            for (int a = 0; a < n; ++a) {
                grid.SetText(row, kFirstAttrCol + a, OfferValueLabel(offer, a));
            }
            SetOfferBrandCell(grid, row, kFirstAttrCol, offer);
            // Walks from the share column to the last column and skips the spacers, which have no
            // object; the share is shown with 2 decimals and the forecasts with 0.
            for (int col = FBaseScenShareCol; col < cols; ++col) {
                if (const std::optional<kj::TKJIdxObject> object = MarketColObject(col)) {
                    const auto p = static_cast<std::size_t>(object->FIdx);
                    grid.SetText(row, col, NumberText(offer.FBaseParams[p], ParamDecimals(object->FIdx)));
                    grid.SetAlign(row, col, Qt::AlignCenter);
                }
            }
            PaintMarketRow(row);
        }
        grid.SetColWidth(kDelCol, anyDel ? 25 : 0);
        // The forecast widths are measured from the header texts, so they are set only after those
        // texts are in place.
        ApplyForecastWidths();
        ShowShareTotal();
    }
    // The price-range grid takes its row count and row heights from the scenario grid, so it is
    // rebuilt after the scenario grid's update has ended.
    FillMarketCostColumn();
    grid.SetTopRow(top);
    // The old selection comes back only if its row still exists; for example, it does not after
    // the last offer has been deleted.
    if (current >= kMarketFixedRows && current < grid.RowCount()) {
        grid.SelectRow(current);
    }
}

// Black text where the cell can be edited (with a border that shows it) and in the brand column, grey
// elsewhere.
void TKJVMarketMain_Form::PaintMarketRow(int ARow) {
    TKJVGrid& grid = *BaseScen_Grid;
    for (int col = kFirstAttrCol; col < grid.ColCount(); ++col) {
        const std::optional<kj::TKJIdxObject> object = MarketColObject(col);
        if (!object) {
            continue;
        }
        const bool editable = CanEditMarketCell(ARow, col);
        // The brand cell is never editable but is still drawn black; editable cells get a left and
        // bottom border in kEditBorder, and all other cells get none.
        const bool brand = object->FKind == kj::TKJIdxObjectKind::okAttr && object->FIdx == 0;
        grid.SetFontColor(ARow, col, editable || brand ? QColor(Qt::black) : kGreyText);
        grid.SetCellBorders(ARow, col, editable ? Qt::LeftEdge | Qt::BottomEdge : Qt::Edges(), kEditBorder);
    }
}

void TKJVMarketMain_Form::ShowShareTotal() {
    double total = 0;
    // Sums the share of every offer in the scenario, active or not, and writes the total into the
    // second header row of the share column.
    for (int i = 0; FProject.FMarket && i < FProject.FMarket->Count(); ++i) {
        total += FProject.FMarket->Offer(i)->FBaseParams[0];
    }
    TKJVGrid& grid = *BaseScen_Grid;
    const QString text = NumberText(total, 2);
    grid.SetText(1, FBaseScenShareCol, text);
    // The shares are parts of one market: a sum other than 100 % (as shown) is a sign of a typing slip.
    const bool whole = text == NumberText(100, 2);
    // Because the 2-decimal texts are compared, a sum of 99.996 counts as whole, while 33.33 × 3 =
    // 99.99 gets warning colours and a hint.
    grid.SetCellColor(1, FBaseScenShareCol, whole ? QColor() : TKJVMain_Form::NLightColor(TKJVNLevel::Warning));
    grid.SetFontColor(1, FBaseScenShareCol, whole ? QColor() : TKJVMain_Form::NDarkColor(TKJVNLevel::Alert));
    grid.SetHint(1, FBaseScenShareCol,
                 whole ? LangText("Suma obecnych udziałów ofert na rynku: 100%.",
                                  "The sum of the current shares of the offers on the market: 100%.")
                       : LangText("Suma obecnych udziałów wynosi %1%, a nie 100%: udziały ofert na rynku powinny "
                                  "sumować się do 100%. Popraw udziały, zanim posłużą za podstawę (np. wagi rynkowej).",
                                  "The current shares add up to %1%, not 100%: the shares of the offers on the market "
                                  "should add up to 100%. Correct them before they are used (e.g. for the market "
                                  "weight).")
                             .arg(text));
}

// The forecasts (and the spacers around them) take room only while they are shown.
void TKJVMarketMain_Form::ApplyForecastWidths() {
    TKJVGrid& grid = *BaseScen_Grid;
    // A negative share column means no grid has been laid out yet, so there is nothing to size.
    if (FBaseScenShareCol < 0) {
        return;
    }
    const bool shown = ShowForecasts_Check->isChecked();
    // Wide enough for the quarter, the number and a quarter of the header above the four columns.
    int width = std::max(grid.TextWidth(grid.Text(1, ForecastCol() + 3)), grid.TextWidth(QStringLiteral("100"))) + 16;
    for (const int first : {ForecastCol(), ForecastCol() + 5}) {
        // Each block header spans four columns, so each column needs a quarter of the header width
        // plus 12 of padding, rounded up by the + 3. Example: a header 201 wide gives (201 + 12 +
        // 3) / 4 = 54.
        width = std::max(width, (grid.TextWidth(grid.Text(0, first)) + 12 + 3) / 4);
    }
    // Hidden forecasts and spacers get width 0 instead of being removed, so the column indexes
    // stay the same.
    grid.SetColWidth(FBaseScenShareCol + 1, shown ? 5 : 0);
    grid.SetColWidth(ForecastCol() + 4, shown ? 5 : 0);
    // k + k / 4 skips the spacer after the fourth column: k = 0..3 give ForecastCol() + 0..3, and
    // k = 4..7 give ForecastCol() + 5..8.
    for (int k = 0; k < kForecastCount; ++k) {
        grid.SetColWidth(ForecastCol() + k + k / 4, shown ? width : 0);
    }
}

void TKJVMarketMain_Form::FillMarketCostColumn() {
    TKJVGrid& info = *BaseInfo_Grid;
    const TKJVGrid& grid = *BaseScen_Grid;
    if (!FProject.FMarket) {
        return;
    }
    TKJVGridUpdate lock(info);
    // One column with the same row count and header rows as the scenario grid, so row r of both
    // grids belongs to the same offer.
    info.Reset(grid.RowCount(), 1, kMarketFixedRows, 0);
    info.SetText(1, 0, LangText("Min – maks.", "Min - Max"));
    info.SetHint(1, 0, OfferCostHeaderHint(false));
    info.SetAlign(1, 0, Qt::AlignCenter);
    for (int i = 0; i < FProject.FMarket->Count(); ++i) {
        SetOfferCostCell(info, i + kMarketFixedRows, 0, *FProject.FMarket->Offer(i), false);
        info.SetAlign(i + kMarketFixedRows, 0, Qt::AlignCenter);
    }
    for (int row = 0; row < grid.RowCount(); ++row) {
        info.SetRowHeight(row, grid.RowHeight(row));
    }
    // The column and the grid's fixed width follow the widest text, plus 10 of padding and the
    // frame on both sides.
    const int width = info.ColTextWidth(0) + 10;
    info.SetColWidth(0, width);
    info.setFixedWidth(width + 2 * info.frameWidth());
    // The scroll position and selection follow the scenario grid; no cell is selected while its
    // current row is a header row.
    info.SetTopRow(grid.TopRow());
    if (grid.CurrentRow() >= kMarketFixedRows) {
        info.SelectCell(grid.CurrentRow(), 0);
    }
}

std::optional<TKJVGridEditor> TKJVMarketMain_Form::BaseScen_GridGetEditorType(int ARow, int ACol) {
    // No new editor opens while one is already open, or for a cell that may not be edited.
    if (BaseScen_Grid->IsEditing() || !CanEditMarketCell(ARow, ACol)) {
        return std::nullopt;
    }
    // The cell and, for combo editors, the offered levels are remembered so that
    // BaseScen_GridEditCellDone can map the chosen text back to a level; spin editors leave
    // FEditorLevels empty.
    FEditorRow = ARow;
    FEditorCol = ACol;
    FEditorLevels.clear();
    const kj::TKJConjOffer& offer = *MarketRowOffer(ARow);
    const kj::TKJIdxObject object = *MarketColObject(ACol);
    TKJVGridEditor editor;
    if (object.FKind == kj::TKJIdxObjectKind::okParam) {
        // Shares and forecasts are percentages from 0 to 100.
        editor.FEditKind = TKJVGridEditor::TKind::Spin;
        editor.FMin = 0;
        editor.FMax = 100;
        editor.FStep = 1;
        editor.FDecimals = ParamDecimals(object.FIdx);
        editor.FValue = offer.FBaseParams[static_cast<std::size_t>(object.FIdx)];
        return editor;
    }
    const kj::TKJConjAttr& attr = *FProject.FConj->At(object.FIdx);
    const int brand = offer.GetBrandLvl();
    if (const kj::TKJConjAttrNUM* num = attr.AsNUM()) {
        // A numeric attribute is edited as a number between the values of its lowest and highest
        // level allowed for the offer's brand. If those levels fall outside FLvlValue or are
        // reversed, no editor opens.
        const auto lo = static_cast<std::size_t>(attr.GetMinAllowed(brand));
        const auto hi = static_cast<std::size_t>(attr.GetMaxAllowed(brand));
        if (hi >= num->FLvlValue.size() || lo > hi) {
            return std::nullopt;
        }
        editor.FEditKind = TKJVGridEditor::TKind::Spin;
        editor.FMin = num->FLvlValue[lo];
        editor.FMax = num->FLvlValue[hi];
        editor.FDecimals = std::clamp(num->FDecimals, 0, 10);
        // A step that is not positive falls back to 1. The starting value is what FAttrLvl holds,
        // which BaseScen_GridValueEdited writes as the number itself.
        editor.FStep = num->FIncValue > 0 ? num->FIncValue : 1;
        editor.FValue = offer.FAttrLvl[static_cast<std::size_t>(object.FIdx)];
        return editor;
    }
    // Other attributes get a list of the labels of the levels allowed for the brand, in FAllowed
    // order and kept parallel to FEditorLevels.
    editor.FEditKind = TKJVGridEditor::TKind::Combo;
    editor.FMaxVisibleItems = 16;
    for (const int lvl : attr.FAllowed[static_cast<std::size_t>(brand)]) {
        FEditorLevels.push_back(lvl);
        editor.FItems << QString::fromStdString(attr.GetLvlLabelEx(lvl));
    }
    return editor;
}

void TKJVMarketMain_Form::BaseScen_GridButtonClick(int ARow, int ACol) {
    kj::TKJConjScenario& market = *FProject.FMarket;
    // Column kDelCol + 1 adds an offer at this row's index; column kDelCol deletes it if
    // CanDelOffer agrees. Clicks anywhere else change nothing.
    const int idx = ARow - kMarketFixedRows;
    if (market.Offer(idx) == nullptr) {
        return;
    }
    if (ACol == kDelCol + 1) {
        market.AddOffer(idx);
    } else if (ACol == kDelCol && CanDelOffer(market, idx)) {
        market.DelOffer(idx);
    } else {
        return;
    }
    // A full refill renumbers the rows and decides again which offers may be deleted.
    FillMarketGrid();
}

void TKJVMarketMain_Form::BaseScen_GridCheckBoxClick(int ARow, int ACol, bool AChecked) {
    kj::TKJConjOffer* offer = MarketRowOffer(ARow);
    if (offer == nullptr || ACol != kDelCol + 2) {
        return;
    }
    // Being active decides whether the share or the forecasts can be edited, so the brand cell is
    // redrawn and the row repainted.
    offer->FActive = AChecked;
    SetOfferBrandCell(*BaseScen_Grid, ARow, kFirstAttrCol, *offer);
    PaintMarketRow(ARow);
    BaseScen_Grid->SelectRow(ARow);
}

void TKJVMarketMain_Form::BaseScen_GridValueEdited(int ARow, int ACol, double AValue) {
    kj::TKJConjOffer* offer = MarketRowOffer(ARow);
    const std::optional<kj::TKJIdxObject> object = MarketColObject(ACol);
    if (offer == nullptr || !object) {
        return;
    }
    const auto idx = static_cast<std::size_t>(object->FIdx);
    // Spin edits arrive here: a parameter is stored and the share total is recomputed, even when a
    // forecast was edited.
    if (object->FKind == kj::TKJIdxObjectKind::okParam) {
        offer->FBaseParams[idx] = AValue;
        ShowShareTotal();
        return;
    }
    // A numeric attribute stores the number itself in FAttrLvl; then its label and the
    // price-related cells are refreshed.
    if (idx < offer->FAttrLvl.size()) {
        offer->FAttrLvl[idx] = AValue;
        BaseScen_Grid->SetText(ARow, ACol, OfferValueLabel(*offer, object->FIdx));
        OfferAttrChanged(ARow, object->FIdx);
    }
}

void TKJVMarketMain_Form::BaseScen_GridEditCellDone(int ARow, int ACol) {
    kj::TKJConjOffer* offer = MarketRowOffer(ARow);
    const std::optional<kj::TKJIdxObject> object = MarketColObject(ACol);
    // Only combo edits are handled here: the cell must be an attribute cell, the same one the
    // editor was opened for, with levels recorded.
    if (offer == nullptr || !object || object->FKind != kj::TKJIdxObjectKind::okAttr || ARow != FEditorRow ||
        ACol != FEditorCol || FEditorLevels.empty()) {
        return; // numbers arrive as ValueEdited
    }
    const kj::TKJConjAttr& attr = *FProject.FConj->At(object->FIdx);
    const QString chosen = BaseScen_Grid->Text(ARow, ACol);
    // The grid text now holds the chosen label, and it is matched back to its level. If two levels
    // share a label, the first one wins; if nothing matches, the offer is left unchanged.
    for (const int lvl : FEditorLevels) {
        if (QString::fromStdString(attr.GetLvlLabelEx(lvl)) == chosen) {
            offer->FAttrLvl[static_cast<std::size_t>(object->FIdx)] = lvl;
            OfferAttrChanged(ARow, object->FIdx);
            return;
        }
    }
}

void TKJVMarketMain_Form::OfferAttrChanged(int ARow, int AAttrIdx) {
    kj::TKJConjOffer& offer = *MarketRowOffer(ARow);
    // When AlignOfferCost reports a change, the cell of attribute FCostRepAttrIdx is relabelled;
    // the price-range column is rebuilt in either case.
    if (offer.AlignOfferCost(AAttrIdx)) {
        const int priceCol = kFirstAttrCol + FProject.FConj->FCostRepAttrIdx;
        BaseScen_Grid->SetText(ARow, priceCol, OfferValueLabel(offer, FProject.FConj->FCostRepAttrIdx));
    }
    FillMarketCostColumn();
}

// ---- Installation -----------------------------------------------------------------------------------

TKJVChildFactory MarketFormFactory(TKJVProjectSession& ASession, const kj::TKJVUser& AUser,
                                   TKJVShownScenario AShownScenario) {
    // The session and user are captured by reference, so both must outlive the returned factory;
    // the project is read at each call, not when the factory is made.
    return [&ASession, &AUser, AShownScenario]() -> TKJVAnalysisForm* {
        kj::TKJProject* project = ASession.Project();
        // No form is made unless the project has a conjoint, a market scenario and a user report;
        // otherwise the caller gets nullptr.
        if (project == nullptr || !project->FConj || !project->FMarket || !project->FUserRep) {
            return nullptr;
        }
        auto* form = new TKJVMarketMain_Form(*project, AUser);
        form->FShownScenario = AShownScenario;
        return form;
    };
}

} // namespace kjv
