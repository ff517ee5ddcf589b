// The market data window on a small hand-made study: the current market's rows and buttons, which
// cells can be edited, the brand marker, the share total, the forecasts, attribute edits with the price
// range; the product groups with their commands and the brand assignment; the user report's inputs and
// preview; the captions in both languages and the bilingual name dialog.
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "model/data/KJStudyBuilder.h"
#include "model/engine/KJSimulate.h"
#include "model/files/KJProject.h"
#include "support/GridEditing.h"
#include "support/ModalDialogs.h"
#include "windows/common/KJVGroupInput_Form.h"
#include "windows/grid/KJVGrid.h"
#include "windows/market/KJVMarket_Form.h"
#include "xr/XRDialogs.h"
#include "xr/XRLocale.h"
#include "yac/YACLang.h"
#include "yac/YACLangStr.h"

using guitest::OpenEditor;
using guitest::PickEntry;
using guitest::TypeNumber;
using kjv::TGroupInputKind;
using kjv::TKJVGrid;
using kjv::TKJVMarketMain_Form;

namespace {

// Rows of the three offers in the market grid, and its columns with three attributes.
constexpr int kAlfaRow = 2;
// Rows 0 and 1 are the two header rows; row 1 also holds the share total in the share column and
// the quarter labels above the forecasts, so offers start at row 2 in the order of the market's
// offers.
constexpr int kBetaRow = 3;
// Gamma's row is the offer with FActive false, so its share is locked and its forecasts can be
// edited.
constexpr int kGammaRow = 4;
// Column 0 numbers the offers from 1, columns 1 and 2 hold the "-" and "+" buttons, and column 3
// holds the on-market check box; the brand follows them.
constexpr int kBrandCol = 4;
constexpr int kFlavourCol = 5;
// The price is a numeric attribute, so its cell shows a number with the " PLN" suffix rather than
// a level name.
constexpr int kPriceCol = 6;
// The share is FBaseParams[0]; the column before it is a spacer that is never edited and is left
// out of the colour check.
constexpr int kShareCol = 8;
// The four distribution quarters are FBaseParams[1] to [4]; like every column after the share,
// they stay at width 0 until ShowForecasts_Check is ticked.
constexpr int kDistQ1Col = 10;
// The four awareness quarters are FBaseParams[5] to [8] and take up the grid's last four columns,
// 15 to 18 of 3 + 16.
constexpr int kAwareQ1Col = 15;

// Three brands; Beta has one flavour only, Gamma two; a price from 2 to 4 whose acceptable range comes
// from the level costs; the user report allowed. Alfa and Beta are on the market with shares 60 and
// 40, Gamma is not (forecasts 10 to 80). Four respondents who prefer Alfa, Alfa, Beta and Gamma.
std::unique_ptr<kj::TKJProject> MakeProject(const std::string& AFolder, bool ACostRep = true) {
    // The argument is the respondent count, which matches the four values in each LevelUtils call
    // below.
    kj::TKJStudyBuilder builder(4);
    builder.SurveyID("MARKET-TEST")
        .CatAttr("BRAND", {"Alfa", "Beta", "Gamma"}, {1, 1, 1}, {"A", "B", "G"})
        .CatAttr("FLAVOUR", {"[PL]Jabłko[EN]Apple", "[PL]Wiśnia[EN]Cherry", "Mango"}, {0, 0, 2.5})
        .NumAttr("PRICE", {2, 3, 4}, {0, 0, 0}, 2, "", "[PL] zł[EN] PLN")
        .Allowed(1, 1, {0})
        .Allowed(1, 2, {1, 2})
        .Flags(false, false, true)
        .LevelUtils(0, 0, {3, 3, 0, 0})
        .LevelUtils(0, 1, {0, 0, 3, 0})
        .LevelUtils(0, 2, {0, 0, 0, 3});
    // Without this call the window hides BaseInfo_Grid, the cost column, as checked through
    // Open(false).
    if (ACostRep) {
        builder.CostRep(10, 20, 2);
    }
    // The names are set on the built study afterwards so that the grids, captions and messages
    // have bilingual text to pick a language part from.
    kj::TKJStudy study = builder.Build();
    study.FConj.At(0)->FName = "[PL]Marka[EN]Brand";
    study.FConj.At(1)->FName = "[PL]Smak[EN]Flavour";
    study.FConj.At(2)->FName = "[PL]Cena[EN]Price";

    // The project owns everything the window reads, so the window must be destroyed before the
    // project is replaced or reset.
    auto project = std::make_unique<kj::TKJProject>();
    project->FProjectFolder = AFolder + "/";
    project->FProjectName = "study";
    project->FSurveyID = study.FSurveyID;
    project->FVars = std::make_unique<kj::TKJVars>(std::move(study.FVars));
    project->FConj = std::make_unique<kj::TKJConj>(std::move(study.FConj));
    // The current market is a scenario over the project's own conjoint data and takes its
    // attributes and allowed levels from it.
    project->FMarket = std::make_unique<kj::TKJConjScenario>(*project->FConj, kj::kKJCurrentMarketName);
    // The tests expect three offers, one per brand in the order Alfa, Beta, Gamma, which is why
    // the offer rows are fixed at 2 to 4.
    project->FMarket->AddBaseAttrLevelsOffer();
    // The two shares add up to exactly 100, so the share total starts without the warning colour.
    project->FMarket->Offer(0)->FBaseParams[0] = 60;
    project->FMarket->Offer(1)->FBaseParams[0] = 40;
    // The reference is taken before the loop so that the forecasts are written into the scenario's
    // own offer, not into a copy.
    kj::TKJConjOffer& gamma = *project->FMarket->Offer(2);
    gamma.FActive = false;
    // Index 0, the share, stays 0; indices 1 to 8 get 10 to 80, so the grid shows 10 to 40 under
    // distribution and 50 to 80 under awareness.
    for (int p = 1; p <= 8; ++p) {
        gamma.FBaseParams[static_cast<std::size_t>(p)] = 10.0 * p;
    }

    // F0 to F4 are the fixed fields of the three attributes; F5 a section; F6 a global input; F7 an
    // input per brand; F8 to F10 equations, the last one naming a field that does not exist.
    kj::TKJUserRep& rep = *(project->FUserRep = std::make_unique<kj::TKJUserRep>());
    // These fields are numbered F0 onward in the order they are added, and the later equations
    // refer to them by those numbers.
    rep.AddFixedFields({"[PL]Marka[EN]Brand", "[PL]Smak[EN]Flavour", "[PL]Cena[EN]Price"});
    // This section row is shown bold and spans the value column in the report editor.
    rep.AddField_Section("[PL]Założenia[EN]Inputs", true);
    auto market = std::make_unique<kj::TKJUserRepField_InputG>();
    market->FName = "[PL]Rynek[EN]Market size";
    // F6 starts at 10, so the preview shows 10 * 2 = 20.00 for "Double market".
    market->FValue = 10;
    rep.Add(std::move(market));
    auto cost = std::make_unique<kj::TKJUserRepField_InputA>();
    cost->FName = "[PL]Koszt[EN]Cost";
    // Attribute 0 is the brand, so the field becomes a node with one child row per brand, carrying
    // the values 1, 2 and 3.
    cost->FAttrIdx = 0;
    cost->FValueArr = {1, 2, 3};
    rep.Add(std::move(cost));
    // F8 and F9 evaluate normally; F10 names F99, which the report does not have, so its row
    // carries an error mark whose hint names F99.
    for (const auto& [name, equation] :
         {std::pair{"[PL]Podwójny rynek[EN]Double market", "F6*2"},
          std::pair{"[PL]Rynek i koszt[EN]Market and cost", "F7+F6"}, std::pair{"[PL]Błędne[EN]Broken", "F99+1"}}) {
        // Each equation is a separate field object; the report takes ownership of it through
        // std::move in Add.
        auto field = std::make_unique<kj::TKJUserRepField_Equation>();
        field->FName = name;
        field->FEquation = equation;
        rep.Add(std::move(field));
    }
    return project;
}

// Returns the grid's displayed text, including the leading space that marks a brand not on the
// market.
QString CellText(const TKJVGrid& AGrid, int ARow, int ACol) {
    return AGrid.Text(ARow, ACol);
}

// The row buttons and the check box react to real mouse clicks, so the click goes to the viewport
// at the centre of the cell's visible rectangle, which needs the window to be shown and sized.
void ClickCell(TKJVGrid& AGrid, int ARow, int ACol) {
    const QPoint centre = AGrid.visualRect(AGrid.model()->index(ARow, ACol)).center();
    QTest::mouseClick(AGrid.viewport(), Qt::LeftButton, {}, centre);
}

// Reads a role straight from the model, such as the accessible text of a button cell.
QVariant Role(const TKJVGrid& AGrid, int ARow, int ACol, int ARole) {
    return AGrid.model()->index(ARow, ACol).data(ARole);
}

// Compares trimmed text so that labels with leading spaces still match; returns -1 when no row in
// the column has the text, and callers must check for that before using the row.
int RowWithText(const TKJVGrid& AGrid, int ACol, const QString& AText) {
    for (int r = 0; r < AGrid.RowCount(); ++r) {
        if (AGrid.Text(r, ACol).trimmed() == AText) {
            return r;
        }
    }
    return -1;
}

// Reads the whole file in binary mode so the text is searched exactly as written.
std::string ReadFile(const std::filesystem::path& APath) {
    std::ifstream in(APath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Each test gets a fresh temporary folder, decimal mark and window from init, and cleanup tears
// them down in dependency order.
class KJVMarketFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<kj::TKJProject> FProject;
    // Kept as a member because FShownScenario hands out pointers to it, so it must live as long as
    // the window.
    kj::TKJSimResult FMarketResult;
    // Declared after FProject, so on destruction the window also goes before the project it refers
    // to; Open and cleanup still reset it first on purpose.
    std::unique_ptr<TKJVMarketMain_Form> FForm;
    // Holds '.' as the decimal mark for the whole test; a test can nest its own scope for ',' on
    // top.
    std::unique_ptr<xr::TXRDecimalMarkScope> FMark;
    // Names the group commands ask for, in order, and what they were asked with.
    std::deque<std::string> FNames;
    // Every call of the name callback is logged with its kind and the current name, so the tests
    // can check what a rename offered as a starting point.
    std::vector<std::pair<TGroupInputKind, std::string>> FAsked;

    kj::TKJConjScenario& Market() const { return *FProject->FMarket; }
    kj::TKJAttrGroupList& Groups() const { return FProject->FGroups; }
    TKJVGrid& MarketGrid() const { return *FForm->BaseScen_Grid; }
    TKJVGrid& Tree() const { return *FForm->AttrGroup_Grid; }
    TKJVGrid& Assign() const { return *FForm->AttrGroupBy_Grid; }

    // Rebuilds the project and the window from scratch; the old window is dropped first because it
    // refers to the old project.
    void Open(bool ACostRep = true) {
        FForm.reset();
        FProject = MakeProject(FDir->path().toStdString(), ACostRep);
        FForm = std::make_unique<TKJVMarketMain_Form>(*FProject);
        // Stands in for the name dialog by handing out queued names in order; with an empty queue
        // it returns an empty string, which the window treats as a cancelled dialog.
        FForm->FAskName = [this](TGroupInputKind AKind, const std::string& ACurrent) {
            FAsked.emplace_back(AKind, ACurrent);
            std::string name;
            if (!FNames.empty()) {
                name = FNames.front();
                FNames.pop_front();
            }
            return name;
        };
        // The conjoint window shows the current market, simulated.
        FMarketResult = kj::Simulate(FProject->SimInput(*FProject->FMarket, {}));
        FForm->FShownScenario = [this] {
            return kjv::TKJVShownResults{FProject->FMarket.get(), &FMarketResult, &FMarketResult};
        };
        // A fixed size gives the columns real widths, so visualRect yields clickable centres and
        // width checks mean something.
        FForm->resize(1200, 700);
        FForm->show();
        // Waits until the window is on screen before any test clicks it or reads its geometry.
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    }

    // Adds a group named AName with the items AItems through the window's commands.
    void AddGroup(const std::string& AName, const std::vector<std::string>& AItems) {
        // The name must be queued before the click, because the click calls FAskName at once.
        FNames.push_back(AName);
        FForm->AddGroup_Button->click();
        // A new group is appended, so its index is the last one.
        const int group = Groups().Count() - 1;
        for (const std::string& item : AItems) {
            // Adding an item leaves the new item's row selected, so the group's own row is
            // selected again before each further item.
            Tree().SelectCell(FForm->GroupTreeRowOf(group), 1);
            FNames.push_back(item);
            FForm->AddGroupItem_Button->click();
        }
    }

private slots:
    // The language and decimal mark are set before Open, because the window formats its text as it
    // is built.
    void init() {
        FDir = std::make_unique<QTemporaryDir>();
        FMark = std::make_unique<xr::TXRDecimalMarkScope>('.');
        yac::SetCurrentLang(yac::LangEN);
        FNames.clear();
        FAsked.clear();
        Open();
    }
    // The window goes before the project it shows, and English is restored so that a test that
    // switched language does not affect the next one.
    void cleanup() {
        FForm.reset();
        FProject.reset();
        FMark.reset();
        yac::SetCurrentLang(yac::LangEN);
    }

    // ---- Market page -----------------------------------------------------------------------------

    void PlusCopiesAnOfferAndBothRowsOfTheBrandGetMinus() {
        TKJVGrid& grid = MarketGrid();
        // Two header rows and three offer rows.
        QCOMPARE(grid.RowCount(), 5);
        // With forecasts hidden the column count still includes all sixteen data columns, since
        // hidden columns have width 0 rather than being removed.
        QCOMPARE(grid.ColCount(), 3 + 16);
        for (int row = kAlfaRow; row <= kGammaRow; ++row) {
            QVERIFY(!grid.HasButton(row, 1));
            // Each brand has one offer, so each row has a "+" and none has a "-".
            QVERIFY(grid.HasButton(row, 2));
        }
        // The "-" column is hidden while no row needs it.
        QCOMPARE(grid.ColWidth(1), 0);
        // "+" on Alfa inserts a copy directly below it, so Beta and Gamma move down one row.
        ClickCell(grid, kAlfaRow, 2);
        QCOMPARE(Market().Count(), 4);
        QCOMPARE(grid.RowCount(), 6);
        // Both of Alfa's rows now get "-", while Beta, which still has one offer, does not.
        QVERIFY(grid.HasButton(kAlfaRow, 1));
        QVERIFY(grid.HasButton(kAlfaRow + 1, 1));
        QVERIFY(!grid.HasButton(kAlfaRow + 2, 1));
        // The "-" column becomes visible at width 25 as soon as one row has the button.
        QCOMPARE(grid.ColWidth(1), 25);
        // The copy of Alfa starts without market data.
        QCOMPARE(CellText(grid, kAlfaRow + 1, kBrandCol), QString("Alfa"));
        QCOMPARE(CellText(grid, kAlfaRow + 1, kShareCol), QString("0.00"));
        for (int q = 0; q < 4; ++q) {
            QCOMPARE(CellText(grid, kAlfaRow + 1, kDistQ1Col + q), QString("0"));
            QCOMPARE(CellText(grid, kAlfaRow + 1, kAwareQ1Col + q), QString("0"));
        }
        // All nine base parameters of the copy are zero: share, four distribution and four
        // awareness values.
        QCOMPARE(Market().Offer(1)->FBaseParams, (std::array<double, 9>{}));
        // The copy adds 0, so the total stays 60 + 40 = 100.00.
        QCOMPARE(CellText(grid, 1, kShareCol), QString("100.00"));
        // The copy is offer index 1, and column 0 counts from 1, so it shows 2.
        QCOMPARE(CellText(grid, kAlfaRow + 1, 0), QString("2"));
        // "-" removes the copy again; the brand's last offer has no "-".
        ClickCell(grid, kAlfaRow + 1, 1);
        QCOMPARE(Market().Count(), 3);
        QVERIFY(!grid.HasButton(kAlfaRow, 1));
        QCOMPARE(grid.ColWidth(1), 0);
    }

    // On the market only the share is editable; off the market only the forecasts are. The brand
    // is never editable, a flavour only where more than one level is allowed, and the price
    // always.
    void EditableCellsFollowTheActiveState_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("editable");
        // Alfa is on the market, so its share can be edited.
        QTest::newRow("share on the market") << kAlfaRow << kShareCol << true;
        QTest::newRow("forecast on the market") << kAlfaRow << kDistQ1Col << false;
        QTest::newRow("awareness on the market") << kBetaRow << kAwareQ1Col + 3 << false;
        QTest::newRow("share off the market") << kGammaRow << kShareCol << false;
        // Gamma is off the market, so its distribution forecasts can be edited.
        QTest::newRow("distribution off the market") << kGammaRow << kDistQ1Col + 2 << true;
        QTest::newRow("awareness off the market") << kGammaRow << kAwareQ1Col << true;
        QTest::newRow("brand") << kAlfaRow << kBrandCol << false;
        QTest::newRow("inactive brand") << kGammaRow << kBrandCol << false;
        QTest::newRow("three flavours") << kAlfaRow << kFlavourCol << true;
        // Beta allows only Apple, so there is nothing to choose.
        QTest::newRow("one flavour") << kBetaRow << kFlavourCol << false;
        // Gamma allows Cherry and Mango; being off the market does not lock its attributes.
        QTest::newRow("two flavours, inactive") << kGammaRow << kFlavourCol << true;
        QTest::newRow("price") << kBetaRow << kPriceCol << true;
        QTest::newRow("spacer") << kAlfaRow << kShareCol - 1 << false;
        // Row 1 holds the share total, which is computed and not typed.
        QTest::newRow("header") << 1 << kShareCol << false;
    }
    void EditableCellsFollowTheActiveState() {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(bool, editable);
        // Forecast columns have width 0 until shown, so they are shown here to let the editor open
        // on them.
        FForm->ShowForecasts_Check->setChecked(true);
        QCOMPARE(FForm->CanEditMarketCell(row, col), editable);
        // Where a cell cannot be edited, no editor opens; header rows are also excluded.
        QCOMPARE(OpenEditor(MarketGrid(), row, col), editable && row >= 2);
        MarketGrid().CloseEditor();
        // The spacer column is left out, because it carries no text colour worth checking.
        if (row >= 2 && col != kShareCol - 1) {
            // Black text where the cell can be edited and in the brand column, grey elsewhere.
            const QColor colour = MarketGrid().FontColor(row, col);
            // The brand column stays black even though it is never editable.
            QCOMPARE(colour, editable || col == kBrandCol ? QColor(Qt::black) : QColor(80, 80, 80));
        }
    }

    void UncheckingAnOfferMarksItsBrand() {
        TKJVGrid& grid = MarketGrid();
        // Gamma starts off the market, so its brand cell carries the image and a leading space.
        QVERIFY(grid.HasImage(kGammaRow, kBrandCol));
        QCOMPARE(CellText(grid, kGammaRow, kBrandCol), QString(" Gamma"));
        QVERIFY(!grid.HasImage(kAlfaRow, kBrandCol));
        // Column 3 is the on-market check box; the click switches the offer's FActive.
        ClickCell(grid, kAlfaRow, 3);
        QVERIFY(!Market().Offer(0)->FActive);
        QVERIFY(!grid.IsChecked(kAlfaRow, 3));
        QCOMPARE(CellText(grid, kAlfaRow, kBrandCol), QString(" Alfa"));
        QVERIFY(grid.HasImage(kAlfaRow, kBrandCol));
        // Toggling keeps the clicked row as the current row.
        QCOMPARE(grid.CurrentRow(), kAlfaRow);
        // Off the market its forecasts are entered, not its share.
        QVERIFY(!FForm->CanEditMarketCell(kAlfaRow, kShareCol));
        QVERIFY(FForm->CanEditMarketCell(kAlfaRow, kDistQ1Col));
        // The share cell turns grey as soon as it stops being editable.
        QCOMPARE(grid.FontColor(kAlfaRow, kShareCol), QColor(80, 80, 80));
        // A second click puts Alfa back on the market and removes the marker.
        ClickCell(grid, kAlfaRow, 3);
        QVERIFY(Market().Offer(0)->FActive);
        QCOMPARE(CellText(grid, kAlfaRow, kBrandCol), QString("Alfa"));
        QVERIFY(!grid.HasImage(kAlfaRow, kBrandCol));
        QVERIFY(FForm->CanEditMarketCell(kAlfaRow, kShareCol));
    }

    void ShareTotalIsTheSumOfTheShares() {
        TKJVGrid& grid = MarketGrid();
        QCOMPARE(CellText(grid, 1, kShareCol), QString("100.00"));
        // Either decimal mark is read.
        TypeNumber(grid, kAlfaRow, kShareCol, "59,5");
        QCOMPARE(Market().Offer(0)->FBaseParams[0], 59.5);
        QCOMPARE(CellText(grid, kAlfaRow, kShareCol), QString("59.50"));
        // 59.5 + 40 = 99.50.
        QCOMPARE(CellText(grid, 1, kShareCol), QString("99.50"));
        // A forecast edit leaves the share total alone.
        FForm->ShowForecasts_Check->setChecked(true);
        // Gamma's first distribution quarter is FBaseParams[1]; forecasts are shown without
        // decimals.
        TypeNumber(grid, kGammaRow, kDistQ1Col, "45");
        QCOMPARE(Market().Offer(2)->FBaseParams[1], 45.0);
        QCOMPARE(CellText(grid, kGammaRow, kDistQ1Col), QString("45"));
        QCOMPARE(CellText(grid, 1, kShareCol), QString("99.50"));
        // Text that is not a number and a share outside 0 to 100 change nothing.
        for (const QString& typed : {QString("abc"), QString("150"), QString("-1")}) {
            TypeNumber(grid, kBetaRow, kShareCol, typed);
            QCOMPARE(Market().Offer(1)->FBaseParams[0], 40.0);
            QCOMPARE(CellText(grid, kBetaRow, kShareCol), QString("40.00"));
            QCOMPARE(CellText(grid, 1, kShareCol), QString("99.50"));
        }
    }

    // A total other than 100 % is shown in the warning colour and its tooltip says what it means.
    void ShareTotalOtherThan100IsWarned_data() {
        // The language to type in, the new share for Beta, the expected total, whether the total
        // cell gets a colour, and a piece of the tooltip.
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("hint");
        QTest::newRow("104, en") << int(yac::LangEN) << "44"
                                 << "104.00" << true << "add up to 104.00%, not 100%";
        QTest::newRow("99.5, en") << int(yac::LangEN) << "39.5"
                                  << "99.50" << true << "add up to 99.50%, not 100%";
        // A total of exactly 100 sets no colour (an invalid QColor), but the tooltip still
        // mentions 100%.
        QTest::newRow("100, en") << int(yac::LangEN) << "40"
                                 << "100.00" << false << "100%";
        QTest::newRow("104, pl") << int(yac::LangPL) << "44"
                                 << "104.00" << true << "wynosi 104.00%, a nie 100%";
    }
    void ShareTotalOtherThan100IsWarned() {
        QFETCH(int, lang);
        QFETCH(QString, typed);
        QFETCH(QString, total);
        QFETCH(bool, warned);
        QFETCH(QString, hint);
        // The language is switched before the edit and back to English before reading, so the
        // Polish tooltip shows that it is built when the total is recalculated, not when it is
        // read.
        yac::SetCurrentLang(static_cast<std::uint8_t>(lang));
        TKJVGrid& grid = MarketGrid();
        TypeNumber(grid, kBetaRow, kShareCol, typed);
        yac::SetCurrentLang(yac::LangEN);
        QCOMPARE(CellText(grid, 1, kShareCol), total);
        // A valid cell colour is the warning; no colour means the total is fine.
        QCOMPARE(grid.CellColor(1, kShareCol).isValid(), warned);
        QVERIFY2(grid.Hint(1, kShareCol).contains(hint), qPrintable(grid.Hint(1, kShareCol)));
    }

    void ShareTotalUsesTheLocaleDecimalMark() {
        // A nested ',' scope is set first, and Open then rebuilds the window so that it formats
        // with the comma.
        const xr::TXRDecimalMarkScope comma(',');
        Open();
        // A '.' typed while ',' is the mark is still read as a decimal point.
        TypeNumber(MarketGrid(), kBetaRow, kShareCol, "39.5");
        QCOMPARE(Market().Offer(1)->FBaseParams[0], 39.5);
        QCOMPARE(CellText(MarketGrid(), kBetaRow, kShareCol), QString("39,50"));
        // 60 + 39.5 = 99.50, written with the comma.
        QCOMPARE(CellText(MarketGrid(), 1, kShareCol), QString("99,50"));
    }

    void ForecastsAreShownOnlyWhenAsked() {
        TKJVGrid& grid = MarketGrid();
        QVERIFY(!FForm->ShowForecasts_Check->isChecked());
        // Everything after the share is hidden, including the spacers between the forecast blocks.
        for (int col = kShareCol + 1; col < grid.ColCount(); ++col) {
            QCOMPARE(grid.ColWidth(col), 0);
        }
        FForm->ShowForecasts_Check->setChecked(true);
        QCOMPARE(CellText(grid, 0, kDistQ1Col), QString("Distribution forecast (%)"));
        QCOMPARE(CellText(grid, 0, kAwareQ1Col), QString("Awareness forecast (%)"));
        // Each forecast header in row 0 is merged over its four quarter columns.
        QCOMPARE(grid.columnSpan(0, kDistQ1Col), 4);
        QCOMPARE(grid.columnSpan(0, kAwareQ1Col), 4);
        for (int q = 0; q < 4; ++q) {
            QCOMPARE(CellText(grid, 1, kDistQ1Col + q), QString("Q%1").arg(q + 1));
            QVERIFY(grid.ColWidth(kDistQ1Col + q) > 0);
            QVERIFY(grid.ColWidth(kAwareQ1Col + q) > 0);
            // Gamma's forecasts come from MakeProject: 10 to 40 for distribution and 50 to 80 for
            // awareness.
            QCOMPARE(CellText(grid, kGammaRow, kDistQ1Col + q), QString::number(10 * (q + 1)));
            QCOMPARE(CellText(grid, kGammaRow, kAwareQ1Col + q), QString::number(10 * (q + 5)));
        }
        // The merged header is not cut.
        QVERIFY(4 * grid.ColWidth(kDistQ1Col) >= grid.TextWidth(CellText(grid, 0, kDistQ1Col)));
        // Unticking hides the forecast columns again by setting their width back to 0.
        FForm->ShowForecasts_Check->setChecked(false);
        QCOMPARE(grid.ColWidth(kDistQ1Col), 0);
        QCOMPARE(grid.ColWidth(kAwareQ1Col + 3), 0);
    }

    void AttributeEditsRealignThePrice() {
        // The scripted scope records every message instead of showing it, so the one notice about
        // the price can be counted.
        xr::TXRScriptedDialogsScope dialogs;
        TKJVGrid& grid = MarketGrid();
        TKJVGrid& cost = *FForm->BaseInfo_Grid;
        QVERIFY(cost.isVisible());
        // The cost grid has its own header in row 1 and shares its row numbers with the market
        // grid.
        QCOMPARE(CellText(cost, 1, 0), QString("Min - Max"));
        QCOMPARE(CellText(cost, kAlfaRow, 0), QString("0-2"));
        // Gamma's drop-down offers its two flavours.
        QVERIFY(OpenEditor(grid, kGammaRow, kFlavourCol));
        // The drop-down is the widget placed on the edited cell's index.
        auto* combo = qobject_cast<QComboBox*>(grid.indexWidget(grid.model()->index(kGammaRow, kFlavourCol)));
        QVERIFY(combo != nullptr);
        QCOMPARE(combo->count(), 2);
        // Gamma allows levels 1 and 2 only, so Cherry comes first and Apple is left out.
        QCOMPARE(combo->itemText(0), QString("Cherry"));
        grid.CloseEditor();
        // Mango costs more: the price is raised into the new range 3-5 and the user is told once.
        PickEntry(grid, kAlfaRow, kFlavourCol, "Mango");
        QCOMPARE(Market().Offer(0)->FAttrLvl[1], 2.0);
        QCOMPARE(Market().Offer(0)->FAttrLvl[2], 3.0);
        QCOMPARE(CellText(grid, kAlfaRow, kPriceCol), QString("3.00 PLN"));
        QCOMPARE(CellText(cost, kAlfaRow, 0), QString("3-5"));
        // The change triggers exactly one message, and it names the price.
        QCOMPARE(dialogs->Calls().size(), std::size_t(1));
        QVERIFY(dialogs->Calls()[0].FText.find("Price") != std::string::npos);
        // A price typed by the user is kept as typed; one outside the allowed levels is refused.
        TypeNumber(grid, kAlfaRow, kPriceCol, "3,75");
        QCOMPARE(Market().Offer(0)->FAttrLvl[2], 3.75);
        QCOMPARE(CellText(grid, kAlfaRow, kPriceCol), QString("3.75 PLN"));
        // 4.5 is above the top level 4, so the previous price stays.
        TypeNumber(grid, kAlfaRow, kPriceCol, "4.5");
        QCOMPARE(Market().Offer(0)->FAttrLvl[2], 3.75);
        QCOMPARE(CellText(grid, kAlfaRow, kPriceCol), QString("3.75 PLN"));
    }

    void CostColumnFollowsTheMarketGrid() {
        TKJVGrid& grid = MarketGrid();
        TKJVGrid& cost = *FForm->BaseInfo_Grid;
        // The cost grid has one row per market grid row, headers included.
        QCOMPARE(cost.RowCount(), grid.RowCount());
        // Selection is kept in step both ways: choosing a row in either grid moves the other one.
        grid.SelectCell(kGammaRow, kShareCol);
        QCOMPARE(cost.CurrentRow(), kGammaRow);
        cost.SelectCell(kBetaRow, 0);
        QCOMPARE(grid.CurrentRow(), kBetaRow);
        // A copy added with "+" gets a cost row of its own, which shows the same range as Alfa
        // because it has the same attributes.
        ClickCell(grid, kAlfaRow, 2);
        QCOMPARE(cost.RowCount(), grid.RowCount());
        QCOMPARE(CellText(cost, kAlfaRow + 1, 0), QString("0-2"));
        // Rewriting the column keeps the row.
        guitest::PickEntry(grid, kAlfaRow, kFlavourCol, "Cherry");
        QCOMPARE(cost.CurrentRow(), kAlfaRow);
        // Without cost reporting there is no cost column.
        Open(false);
        QVERIFY(!FForm->BaseInfo_Grid->isVisible());
    }

    // ---- Product groups --------------------------------------------------------------------------

    void GroupButtonsFollowTheSelectedRow() {
        // Before any group exists only "Add group" is enabled.
        QCOMPARE(Tree().RowCount(), 2); // the header and one empty row
        QVERIFY(FForm->AddGroup_Button->isEnabled());
        for (QToolButton* button : {FForm->DelGroup_Button, FForm->AddGroupItem_Button, FForm->DelGroupItem_Button,
                                    FForm->RenGroup_Button, FForm->MoveU_Button, FForm->MoveD_Button}) {
            QVERIFY(!button->isEnabled());
        }
        // Segment gets three items and Origin none, so first, middle and last positions can all be
        // checked.
        AddGroup("[PL]Segment[EN]Segment", {"Premium", "Economy", "Other"});
        AddGroup("Origin", {});
        // The first ask adds a group and the second adds Segment's first item.
        QCOMPARE(FAsked.front().first, TGroupInputKind::gikAddGroup);
        QCOMPARE(FAsked[1].first, TGroupInputKind::gikAddGroupItem);
        // FItem -1 stands for the group's own row; the flags say which buttons should be enabled
        // there.
        struct TCase {
            int FGroup;
            int FItem;
            bool FDelGroup, FDelItem, FUp, FDown;
        };
        // The first group cannot move up and the last cannot move down; the same holds for items
        // within a group. Deleting a group needs a group row, and deleting an item needs an item
        // row.
        for (const TCase& c : {TCase{0, -1, true, false, false, true}, TCase{1, -1, true, false, true, false},
                               TCase{0, 0, false, true, false, true}, TCase{0, 1, false, true, true, true},
                               TCase{0, 2, false, true, true, false}}) {
            // GroupTreeRowOf maps a group index and, optionally, an item index to the tree row
            // that shows them.
            Tree().SelectCell(FForm->GroupTreeRowOf(c.FGroup, c.FItem), 1);
            const QString where = QString("group %1 item %2").arg(c.FGroup).arg(c.FItem);
            QVERIFY2(FForm->AddGroup_Button->isEnabled(), qPrintable(where));
            QVERIFY2(FForm->AddGroupItem_Button->isEnabled(), qPrintable(where));
            QVERIFY2(FForm->RenGroup_Button->isEnabled(), qPrintable(where));
            QVERIFY2(FForm->DelGroup_Button->isEnabled() == c.FDelGroup, qPrintable(where));
            QVERIFY2(FForm->DelGroupItem_Button->isEnabled() == c.FDelItem, qPrintable(where));
            QVERIFY2(FForm->MoveU_Button->isEnabled() == c.FUp, qPrintable(where));
            QVERIFY2(FForm->MoveD_Button->isEnabled() == c.FDown, qPrintable(where));
        }
    }

    void GroupsAreAddedRenamedMovedAndDeleted() {
        xr::TXRScriptedDialogsScope dialogs;
        AddGroup("[PL]Segment[EN]Segment", {"[PL]Drogie[EN]Premium", "[PL]Tanie[EN]Economy"});
        AddGroup("[PL]Pochodzenie[EN]Origin", {"[PL]Polskie[EN]Polish"});
        QCOMPARE(Groups().Count(), 2);
        // A header row, then Segment with two items and Origin with one.
        QCOMPARE(Tree().RowCount(), 1 + 3 + 2);
        QCOMPARE(CellText(Tree(), 1, 1), QString("Segment"));
        QVERIFY(Tree().IsNode(1));
        // The group's node covers its own row and its two item rows.
        QCOMPARE(Tree().NodeSpan(1), 3);
        QCOMPARE(CellText(Tree(), 2, 1).trimmed(), QString("Premium"));
        // The count column shows how many brands are assigned to an item; none are yet.
        QCOMPARE(CellText(Tree(), 2, 2), QString("0"));
        // The assignment grid has two fixed columns and then one column per group.
        QCOMPARE(Assign().ColCount(), 4);
        QCOMPARE(CellText(Assign(), 0, 2), QString("Segment"));
        QCOMPARE(CellText(Assign(), 0, 3), QString("Origin"));
        // The new item's row is selected.
        QCOMPARE(FForm->GroupTreeRow(Tree().CurrentRow()).FItem, 0);
        QCOMPARE(FForm->GroupTreeRow(Tree().CurrentRow()).FGroup, 1);

        // Rename: the dialog gets the current name; the tree and the column header show the new one.
        PickEntry(Assign(), 1, 2, "Premium");
        Tree().SelectCell(FForm->GroupTreeRowOf(0), 1);
        // The new name is queued before the click that asks for it.
        FNames.push_back("[PL]Cena[EN]Price band");
        FForm->RenGroup_Button->click();
        // The dialog is given the stored name with both language parts, not the displayed English
        // part.
        QCOMPARE(FAsked.back(), std::make_pair(TGroupInputKind::gikRenGroup, std::string("[PL]Segment[EN]Segment")));
        QCOMPARE(Groups().At(0)->FName, std::string("[PL]Cena[EN]Price band"));
        QCOMPARE(CellText(Tree(), FForm->GroupTreeRowOf(0), 1), QString("Price band"));
        QCOMPARE(CellText(Assign(), 0, 2), QString("Price band"));
        // Renaming an item row asks with a different kind than renaming a group row.
        Tree().SelectCell(FForm->GroupTreeRowOf(0, 0), 1);
        FNames.push_back("[PL]Luksusowe[EN]Luxury");
        FForm->RenGroup_Button->click();
        QCOMPARE(FAsked.back().first, TGroupInputKind::gikRenGroupItem);
        QCOMPARE(CellText(Assign(), 1, 2), QString("Luxury"));
        QCOMPARE(CellText(Tree(), FForm->GroupTreeRowOf(0, 0), 1).trimmed(), QString("Luxury"));
        // Both language parts.
        yac::SetCurrentLang(yac::LangPL);
        FForm->SetLangSet();
        QCOMPARE(CellText(Tree(), FForm->GroupTreeRowOf(0), 1), QString("Cena"));
        QCOMPARE(CellText(Assign(), 0, 2), QString("Cena"));
        QCOMPARE(CellText(Assign(), 1, 2), QString("Luksusowe"));
        QCOMPARE(CellText(Tree(), 0, 1), QString("Grupa"));
        QCOMPARE(CellText(Tree(), 0, 2), QString("Liczba"));
        yac::SetCurrentLang(yac::LangEN);
        FForm->SetLangSet();
        // A cancelled dialog changes nothing.
        FForm->RenGroup_Button->click();
        QCOMPARE(Groups().At(0)->At(0)->FName, std::string("[PL]Luksusowe[EN]Luxury"));

        // Move the second group up: its column and its rows move along and stay selected.
        Tree().SelectCell(FForm->GroupTreeRowOf(1), 1);
        FForm->MoveU_Button->click();
        QCOMPARE(Groups().At(0)->GetName(), std::string("Origin"));
        QCOMPARE(CellText(Tree(), 1, 1), QString("Origin"));
        QCOMPARE(CellText(Assign(), 0, 2), QString("Origin"));
        QCOMPARE(CellText(Assign(), 0, 3), QString("Price band"));
        QCOMPARE(CellText(Assign(), 1, 3), QString("Luxury"));
        // The moved group's row stays selected, now as the first group, so it can move down but
        // not up.
        QCOMPARE(Tree().CurrentRow(), 1);
        QVERIFY(!FForm->MoveU_Button->isEnabled());
        QVERIFY(FForm->MoveD_Button->isEnabled());
        // Items move within their group.
        Tree().SelectCell(FForm->GroupTreeRowOf(1, 1), 1);
        FForm->MoveU_Button->click();
        QCOMPARE(Groups().At(1)->At(0)->GetName(), std::string("Economy"));
        QCOMPARE(FForm->GroupTreeRow(Tree().CurrentRow()).FItem, 0);
        // Reordering items leaves the brand's assignment alone.
        QCOMPARE(CellText(Assign(), 1, 3), QString("Luxury"));

        // Delete: No keeps the group, Yes removes it with its column.
        Tree().SelectCell(FForm->GroupTreeRowOf(1), 1);
        // The answer is queued before the click that shows the confirmation.
        dialogs->PushAnswer(xr::TXRModalResult::No);
        FForm->DelGroup_Button->click();
        QCOMPARE(Groups().Count(), 2);
        QCOMPARE(dialogs->Calls().back().FText, std::string("Remove group - Price band... Are you sure?"));
        dialogs->PushAnswer(xr::TXRModalResult::Yes);
        FForm->DelGroup_Button->click();
        QCOMPARE(Groups().Count(), 1);
        // Deleting the group also removes its column from the assignment grid.
        QCOMPARE(Assign().ColCount(), 3);
        QCOMPARE(CellText(Assign(), 0, 2), QString("Origin"));
        // Only Origin and its one item remain.
        QCOMPARE(Tree().RowCount(), 1 + 2);
    }

    void AssignmentSetsItemsAndCounts() {
        xr::TXRScriptedDialogsScope dialogs;
        AddGroup("Segment", {"Premium", "Economy"});
        AddGroup("Origin", {"Polish", "Foreign"});
        // Reads the count column of an item's tree row.
        const auto count = [this](int AGroup, int AItem) {
            return CellText(Tree(), FForm->GroupTreeRowOf(AGroup, AItem), 2);
        };
        // The drop-down offers an empty entry and the group's items.
        QVERIFY(OpenEditor(Assign(), 1, 2));
        auto* combo = qobject_cast<QComboBox*>(Assign().indexWidget(Assign().model()->index(1, 2)));
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QString());
        QCOMPARE(combo->itemText(2), QString("Economy"));
        Assign().CloseEditor();
        // An item of another group is selected first, to show later that assignment edits leave
        // the tree's selection alone.
        Tree().SelectCell(FForm->GroupTreeRowOf(1, 1), 1);
        // Alfa and Beta go to Premium and Gamma to Economy; FAttrArr lists brand indices, so
        // Premium becomes {0, 1}.
        PickEntry(Assign(), 1, 2, "Premium");
        PickEntry(Assign(), 2, 2, "Premium");
        PickEntry(Assign(), 3, 2, "Economy");
        // Alfa also goes to Origin's "Foreign", which is independent of its Segment choice.
        PickEntry(Assign(), 1, 3, "Foreign");
        QCOMPARE(Groups().At(0)->At(0)->FAttrArr, (std::vector<int>{0, 1}));
        QCOMPARE(Groups().At(0)->At(1)->FAttrArr, (std::vector<int>{2}));
        QCOMPARE(Groups().At(1)->At(1)->FAttrArr, (std::vector<int>{0}));
        QCOMPARE(count(0, 0), QString("2"));
        QCOMPARE(count(0, 1), QString("1"));
        QCOMPARE(count(1, 1), QString("1"));
        // The tree kept its selected row.
        QCOMPARE(Tree().CurrentRow(), FForm->GroupTreeRowOf(1, 1));
        // Another group's choice leaves this one alone; the empty entry takes the brand out of the group.
        QCOMPARE(CellText(Assign(), 1, 2), QString("Premium"));
        // Choosing the empty entry takes Beta out of Segment altogether, so no item of that group
        // lists brand 1.
        PickEntry(Assign(), 2, 2, "");
        QCOMPARE(Groups().At(0)->At(0)->FAttrArr, (std::vector<int>{0}));
        QCOMPARE(Groups().At(0)->LastItemWith(1), -1);
        QCOMPARE(count(0, 0), QString("1"));
        QCOMPARE(Groups().At(1)->At(1)->FAttrArr, (std::vector<int>{0}));
        // Deleting an item empties its cells; those brands belong to no item of that group.
        Tree().SelectCell(FForm->GroupTreeRowOf(0, 0), 1);
        dialogs->PushAnswer(xr::TXRModalResult::Yes);
        FForm->DelGroupItem_Button->click();
        QCOMPARE(dialogs->Calls().back().FText, std::string("Remove group item - Premium... Are you sure?"));
        QCOMPARE(Groups().At(0)->Count(), 1);
        // Alfa's Segment cell is emptied because its item is gone, while its Origin choice stays.
        QCOMPARE(CellText(Assign(), 1, 2), QString());
        QCOMPARE(CellText(Assign(), 3, 2), QString("Economy"));
        QCOMPARE(Groups().At(0)->At(0)->FAttrArr, (std::vector<int>{2}));
        QCOMPARE(Groups().At(0)->LastItemWith(0), -1);
        QCOMPARE(CellText(Assign(), 1, 3), QString("Foreign"));
        // The header, Segment with Economy, and Origin with Polish and Foreign.
        QCOMPARE(Tree().RowCount(), 1 + 2 + 3);
        // A click on a brand's label selects its row.
        ClickCell(Assign(), 3, 1);
        QCOMPARE(Assign().CurrentRow(), 3);
    }

    void GroupNameComesFromTheNameDialog() {
        // The window's own name dialog: English typed, "= EN" ticked, OK.
        FForm->FAskName = [this](TGroupInputKind AKind, const std::string& ACurrent) {
            return kjv::GroupInputQuery(AKind, ACurrent, FForm.get());
        };
        // The handler fills in the dialog and accepts it once it opens modally inside the button's
        // click.
        guitest::WhenModalOpens([](QWidget* AModal) {
            auto* dialog = qobject_cast<kjv::TKJVGroupInputMain_Form*>(AModal);
            QVERIFY(dialog != nullptr);
            dialog->NameEN_Edit->setText("Juices");
            dialog->EqualEN_Check->setChecked(true);
            dialog->OK_Button->click();
        });
        FForm->AddGroup_Button->click();
        QCOMPARE(Groups().Count(), 1);
        // With "= EN" ticked the Polish part copies the English one.
        QCOMPARE(Groups().At(0)->FName, std::string("[PL]Juices[EN]Juices"));
        // The new group is stored with FAttrIdx 0, the brand attribute's index in MakeProject.
        QCOMPARE(Groups().At(0)->FAttrIdx, 0);
    }

    // ---- User report -----------------------------------------------------------------------------

    void UserReportInputEditUpdatesPreviewAndPlainCopy() {
        xr::TXRScriptedDialogsScope dialogs;
        // The report grids are on their own page, which is brought to the front before they are
        // used.
        FForm->Market_PageControl->setCurrentWidget(FForm->UserRep_Page);
        TKJVGrid& edit = *FForm->UserRepEdit_Grid;
        TKJVGrid& preview = *FForm->UserRepPreview_Grid;
        const auto previewValue = [&preview](const QString& ALabel) {
            const int row = RowWithText(preview, 0, ALabel);
            return row < 0 ? QString("(missing)") : preview.Text(row, 1);
        };
        // The header row, the eleven fields and the three brand rows under F7.
        QCOMPARE(edit.RowCount(), 1 + 11 + 3);
        // F6 * 2 = 20; "Market and cost" shows 11.00, that is 10 plus Alfa's per-brand value of 1.
        QCOMPARE(previewValue("Double market"), QString("20.00"));
        QCOMPARE(previewValue("Market and cost"), QString("11.00"));
        const std::filesystem::path plain = std::filesystem::path(FProject->PlainUserReportPath());
        // The plain copy of the report is written only once an input has been edited.
        QVERIFY(!std::filesystem::exists(plain));

        // Sections are bold and span the value column; the InputA field is a node with blue values.
        const int section = RowWithText(edit, 0, "F5");
        QCOMPARE(CellText(edit, section, 1), QString("Inputs"));
        QVERIFY(edit.IsBold(section, 1));
        QCOMPARE(edit.columnSpan(section, 1), 2);
        const int perBrand = RowWithText(edit, 0, "F7");
        QVERIFY(edit.IsNode(perBrand));
        QCOMPARE(edit.NodeSpan(perBrand), 4);
        QCOMPARE(CellText(edit, perBrand, 2), QString("per Brand"));
        // The node's first child is Alfa, so the second one is Beta with value 2.
        QCOMPARE(CellText(edit, perBrand + 2, 1), QString("Beta"));
        QCOMPARE(CellText(edit, perBrand + 2, 2), QString("2.00"));
        QCOMPARE(edit.FontColor(perBrand + 2, 2), QColor(0, 0, 0xCC));
        // Collapsing the node hides its brand rows; it is expanded again before the rows are
        // edited.
        edit.SetCollapsed(perBrand, true);
        QVERIFY(!edit.IsRowVisible(perBrand + 1));
        edit.SetCollapsed(perBrand, false);
        // The equation naming a missing field carries an error mark whose hint says why.
        const int broken = RowWithText(edit, 0, "F10");
        QVERIFY(edit.HasImage(broken, 3));
        QVERIFY(edit.Hint(broken, 3).contains("F99"));
        QVERIFY(!edit.HasImage(RowWithText(edit, 0, "F8"), 3));
        // Only input values are edited.
        QVERIFY(!OpenEditor(edit, RowWithText(edit, 0, "F8"), 2));
        QVERIFY(!OpenEditor(edit, perBrand, 2));
        QVERIFY(!OpenEditor(edit, RowWithText(edit, 0, "F6"), 1));

        // A comma is read as the decimal mark here as well; At(6) is F6, the global input.
        TypeNumber(edit, RowWithText(edit, 0, "F6"), 2, "12,5");
        QCOMPARE(static_cast<kj::TKJUserRepField_InputG*>(FProject->FUserRep->At(6))->FValue, 12.5);
        QCOMPARE(CellText(edit, RowWithText(edit, 0, "F6"), 2), QString("12.50"));
        // The preview is recomputed at once: 12.5 * 2 = 25.00.
        QCOMPARE(previewValue("Double market"), QString("25.00"));
        // The edit also writes the plain copy, with the value at two decimals.
        QVERIFY(std::filesystem::exists(plain));
        QVERIFY(ReadFile(plain).find("Value = 12.50;") != std::string::npos);

        // Alfa's per-brand value becomes 4, so the preview gives 4 + 12.5 = 16.50 and the file
        // lists 4, 2 and 3.
        TypeNumber(edit, perBrand + 1, 2, "4");
        QCOMPARE(previewValue("Market and cost"), QString("16.50"));
        QVERIFY(ReadFile(plain).find("Values = 4.00, 2.00, 3.00;") != std::string::npos);
        // Text that is not a number changes nothing and writes nothing.
        std::filesystem::remove(plain);
        TypeNumber(edit, RowWithText(edit, 0, "F6"), 2, "many");
        QCOMPARE(CellText(edit, RowWithText(edit, 0, "F6"), 2), QString("12.50"));
        QVERIFY(!std::filesystem::exists(plain));
        // Refusing the text does not show any message.
        QVERIFY(dialogs->Calls().empty());
    }

    void UserReportPageOnlyWhenAllowed() {
        const int tab = FForm->Market_PageControl->indexOf(FForm->UserRep_Page);
        QVERIFY(FForm->Market_PageControl->isTabVisible(tab));
        // The window is dropped before the project changes, because it refers to the project.
        FForm.reset();
        // With user reports not allowed, a newly built window hides the report tab instead of
        // removing it.
        FProject->FConj->FAllowUserRep = false;
        FForm = std::make_unique<TKJVMarketMain_Form>(*FProject);
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        QVERIFY(!FForm->Market_PageControl->isTabVisible(FForm->Market_PageControl->indexOf(FForm->UserRep_Page)));
    }

    // ---- Captions ----------------------------------------------------------------------------------

    void CaptionsFollowTheLanguage_data() {
        // The captions expected in the given language, in the same order as the list collected in
        // the test.
        QTest::addColumn<int>("lang");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("PL") << int(yac::LangPL)
                            << QStringList{"Dane rynkowe i grupy produktów",
                                           "Dane rynkowe",
                                           "Grupy produktów",
                                           "Aktualny scenariusz rynkowy",
                                           "Edycja grup produktów",
                                           "Pokaż prognozy",
                                           "Dodaj grupę",
                                           "Przesuń grupę / element grupy w dół",
                                           "Udział (%)",
                                           "Kw. 1",
                                           "Raport użytkownika"};
        QTest::newRow("EN") << int(yac::LangEN)
                            << QStringList{"Market input and product groups",
                                           "Market input",
                                           "Product groups",
                                           "Current market scenario",
                                           "Edit product groups",
                                           "Show forecasts",
                                           "Add group",
                                           "Move group / group item down",
                                           "Share (%)",
                                           "Q1",
                                           "User report"};
    }
    void CaptionsFollowTheLanguage() {
        QFETCH(int, lang);
        QFETCH(QStringList, texts);
        // The language is set and SetLangSet redraws the window that init already built in
        // English.
        yac::SetCurrentLang(static_cast<std::uint8_t>(lang));
        FForm->SetLangSet();
        QTabWidget& pages = *FForm->Market_PageControl;
        const QStringList shown{FForm->TitleLabel()->text(),
                                pages.tabText(pages.indexOf(FForm->Market_Page)),
                                pages.tabText(pages.indexOf(FForm->User_Page)),
                                FForm->Market_Group->title(),
                                FForm->GroupBy_Group->title(),
                                FForm->ShowForecasts_Check->text(),
                                FForm->AddGroup_Button->toolTip(),
                                FForm->MoveD_Button->toolTip(),
                                MarketGrid().Text(0, kShareCol),
                                MarketGrid().Text(1, kDistQ1Col),
                                pages.tabText(pages.indexOf(FForm->UserRep_Page))};
        QCOMPARE(shown, texts);
        // Every button, icon-only ones too, has a name and a tooltip in this language.
        for (QAbstractButton* button : FForm->findChildren<QAbstractButton*>()) {
            // (The tab bar's own scroll arrows are Qt's.)
            if (qobject_cast<QToolButton*>(button) != nullptr && qobject_cast<QTabBar*>(button->parent()) == nullptr) {
                // Icon-only buttons must still have a tooltip and either an accessible name or a
                // text.
                QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
                QVERIFY2(!button->accessibleName().isEmpty() || !button->text().isEmpty(),
                         qPrintable(button->objectName()));
            }
        }
        // The accessible name of the delete button is its tooltip text.
        QCOMPARE(FForm->DelGroup_Button->accessibleName(), FForm->DelGroup_Button->toolTip());
        // The grid cells with buttons name what they do.
        QCOMPARE(Role(MarketGrid(), kAlfaRow, 2, Qt::AccessibleTextRole).toString(),
                 lang == yac::LangPL ? QString("Dodaj kopię oferty") : QString("Add offer copy"));
    }

    // ---- Name dialog -----------------------------------------------------------------------------

    void NameDialogFollowsEnglishWhileEqualIsTicked() {
        // The dialog starts with no current name, so both fields are empty and OK is disabled.
        kjv::TKJVGroupInputMain_Form dialog(TGroupInputKind::gikAddGroup, {});
        QCOMPARE(dialog.Prompt_Label->text(), QString("Input group name"));
        QVERIFY(!dialog.EqualEN_Check->isChecked());
        QVERIFY(!dialog.OK_Button->isEnabled());
        QTest::keyClicks(dialog.NameEN_Edit, "Juice");
        // The English name alone is not enough while the Polish field is empty.
        QVERIFY(!dialog.OK_Button->isEnabled());
        QCOMPARE(dialog.NamePL_Edit->text(), QString());
        // Ticking "= EN" copies the English name into the Polish field and makes that field
        // read-only, which in turn enables OK.
        dialog.EqualEN_Check->setChecked(true);
        QCOMPARE(dialog.NamePL_Edit->text(), QString("Juice"));
        QVERIFY(dialog.NamePL_Edit->isReadOnly());
        QVERIFY(dialog.OK_Button->isEnabled());
        // Keys typed while the box is ticked keep the Polish field in step.
        QTest::keyClicks(dialog.NameEN_Edit, "s");
        QCOMPARE(dialog.NamePL_Edit->text(), QString("Juices"));
        // The result joins both parts with their language tags.
        QCOMPARE(dialog.ResultName(), std::string("[PL]Juices[EN]Juices"));
        dialog.EqualEN_Check->setChecked(false);
        // Unticking makes the Polish field editable again, and it can then differ from the English
        // one.
        QVERIFY(!dialog.NamePL_Edit->isReadOnly());
        dialog.NamePL_Edit->setText("Soki");
        QCOMPARE(dialog.ResultName(), std::string("[PL]Soki[EN]Juices"));
    }

    // OK needs both names to be non-blank after trimming and to contain only characters that fit
    // the code page the files are written in.
    void NameDialogOKNeedsBothNames_data() {
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("pl");
        QTest::addColumn<bool>("ok");
        QTest::newRow("both") << "Juice"
                              << "Sok" << true;
        QTest::newRow("no Polish") << "Juice"
                                   << "" << false;
        QTest::newRow("no English") << ""
                                    << "Sok" << false;
        QTest::newRow("blank Polish") << "Juice"
                                      << "   " << false;
        // A tab and a space count as blank.
        QTest::newRow("blank English") << " \t"
                                       << "Sok" << false;
        // Surrounding spaces do not block OK.
        QTest::newRow("padded") << " Juice "
                                << " Sok" << true;
        // Polish letters fit the code page, so they are accepted.
        QTest::newRow("Polish letters") << "Zolc"
                                        << "Żółć" << true;
        QTest::newRow("check mark") << "Juice ✓"
                                    << "Sok" << false;
        // Japanese characters do not fit the code page, so OK is blocked.
        QTest::newRow("japanese Polish") << "Juice"
                                         << "日本" << false;
    }
    void NameDialogOKNeedsBothNames() {
        QFETCH(QString, en);
        QFETCH(QString, pl);
        QFETCH(bool, ok);
        kjv::TKJVGroupInputMain_Form dialog(TGroupInputKind::gikAddGroupItem, {});
        dialog.NameEN_Edit->setText(en);
        dialog.NamePL_Edit->setText(pl);
        QCOMPARE(dialog.OK_Button->isEnabled(), ok);
        // What keeps OK back is said at once: a blank name, or the code page the files are written in.
        QCOMPARE(dialog.Problem_Label->isHidden(), ok);
        // The check mark and the Japanese sample are the only inputs in the table that do not fit;
        // they decide which message the label should show.
        const bool fits = !(en + pl).contains(QChar(0x2713)) && !pl.contains(QStringLiteral("日本"));
        if (!ok) {
            QVERIFY2(dialog.Problem_Label->text().contains(fits ? "both names" : "Windows-1250"),
                     qPrintable(dialog.Problem_Label->text()));
        }
    }

    void NameDialogStartsFromTheCurrentName() {
        yac::SetCurrentLang(yac::LangPL);
        // The current name's two parts differ, so the fields are filled separately and "= EN"
        // starts unticked, while OK is enabled because both names are present.
        kjv::TKJVGroupInputMain_Form differ(TGroupInputKind::gikRenGroup, "[PL]Cena[EN]Price");
        QCOMPARE(differ.Prompt_Label->text(), QString("Wpisz nową nazwę grupy"));
        QCOMPARE(differ.Cancel_Button->text(), QString("Anuluj"));
        QCOMPARE(differ.NameEN_Edit->text(), QString("Price"));
        QCOMPARE(differ.NamePL_Edit->text(), QString("Cena"));
        QVERIFY(!differ.EqualEN_Check->isChecked());
        QVERIFY(differ.OK_Button->isEnabled());
        // Both parts are equal here, so the dialog starts with "= EN" ticked and the Polish field
        // read-only.
        kj::TKJAttrGroupItem item("[PL]Premium[EN]Premium");
        kjv::TKJVGroupInputMain_Form same(TGroupInputKind::gikRenGroupItem, item.FName);
        QCOMPARE(same.Prompt_Label->text(), QString("Wpisz nową nazwę elementu grupy"));
        QVERIFY(same.EqualEN_Check->isChecked());
        QVERIFY(same.NamePL_Edit->isReadOnly());
        yac::SetCurrentLang(yac::LangEN);
        // The prompt and the buttons follow the language that is current when the dialog is
        // created.
        kjv::TKJVGroupInputMain_Form field(TGroupInputKind::gikRenReportField, {});
        QCOMPARE(field.Prompt_Label->text(), QString("Input report field new name"));
        QCOMPARE(field.Cancel_Button->text(), QString("Cancel"));
    }

    void CancelledNameDialogGivesNothing() {
        // The handler fills in both names and then cancels, so the typed names are discarded.
        guitest::WhenModalOpens([](QWidget* AModal) {
            auto* dialog = qobject_cast<kjv::TKJVGroupInputMain_Form*>(AModal);
            QVERIFY(dialog != nullptr);
            dialog->NameEN_Edit->setText("Juice");
            dialog->NamePL_Edit->setText("Sok");
            dialog->Cancel_Button->click();
        });
        // A cancelled query returns an empty string, the same value the group commands treat as
        // "no name".
        QCOMPARE(kjv::GroupInputQuery(TGroupInputKind::gikAddGroup, {}), std::string());
    }
};

QTEST_MAIN(KJVMarketFormTest)
#include "KJVMarketFormTest.moc"
