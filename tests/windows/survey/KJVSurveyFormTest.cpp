// The survey information window on small in-memory studies: bar ranges of both utility views, the
// variables tab, the clipboard text, relabelling on a language change, the description fallback.
#include <map>

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include "model/data/KJStudyBuilder.h"
#include "model/files/KJBinFile.h"
#include "model/files/KJProject.h"
#include "windows/grid/KJVGrid.h"
#include "windows/survey/KJVSurvey_Form.h"
#include "xr/XRLocale.h"
#include "yac/YACLangStr.h"

using kjv::TKJVGrid;
using kjv::TKJVSurveyMain_Form;

namespace {

// Four respondents; brand means 1.0 / 2.5 / 3.0 (level 0 is 0.5 for region 1 and 1.5 for region 2),
// size means 0.5 / 1.5; region codes 1 1 2 2; weights 1 1 2 2.
kj::TKJStudy CoffeeStudy(bool AWithVars = true, bool AAllowNeg = false) {
    // Per-record utilities: brand level 0 is 0.5 for the first two records and 1.5 for the last
    // two, giving a mean of 1.0. The brand's range of 3.0 - 1.0 = 2.0 against the size's 1.0 gives
    // the 66.67 % and 33.33 % importances the tests expect.
    kj::TKJStudyBuilder builder(4);
    builder.CatAttr("BRAND", {"[PL]Alfa[EN]Alpha", "Beta", "Gamma"})
        .CatAttr("SIZE", {"[PL]Mały[EN]Small", "[PL]Duży[EN]Large"})
        .LevelUtils(0, 0, {0.5, 0.5, 1.5, 1.5})
        .LevelUtils(0, 1, {2.5, 2.5, 2.5, 2.5})
        .LevelUtils(0, 2, {3, 3, 3, 3})
        .LevelUtils(1, 0, {0.5, 0.5, 0.5, 0.5})
        .LevelUtils(1, 1, {1.5, 1.5, 1.5, 1.5})
        .Flags(false, AAllowNeg, false);
    // Without variables there is no region and no weight, which ProjectWithoutVariablesKeepsOneTab
    // relies on to get a single tab.
    if (AWithVars) {
        builder.CatVar("REGION", {1, 2}, {"[PL]Północ[EN]North", "[PL]Południe[EN]South"})
            .VarData(0, {1, 1, 2, 2})
            .Weight("[PL]Demograficzna[EN]Demographic", {1, 1, 2, 2});
    }
    kj::TKJStudy study = builder.Build();
    // Names carry both languages in the [PL]..[EN].. form, and the grid shows the current
    // language's part: Brand in English, Marka in Polish.
    study.FConj.At(0)->FName = "[PL]Marka[EN]Brand";
    study.FConj.At(1)->FName = "[PL]Rozmiar[EN]Size";
    if (AWithVars) {
        study.FVars.At(0)->FName = "[PL]Region[EN]Region";
    }
    return study;
}

// A study whose stored (shifted) means are 0.5 / 2.0 / 3.25 and 1.0 / 2.6, read with FMinUtil.
kj::TKJStudy RawStudy(double AMinUtil) {
    kj::TKJStudyBuilder builder(2);
    builder.CatAttr("BRAND", {"A", "B", "C"})
        .CatAttr("SIZE", {"S", "L"})
        .LevelUtils(0, 0, {0.5, 0.5})
        .LevelUtils(0, 1, {2, 2})
        .LevelUtils(0, 2, {3.25, 3.25})
        .LevelUtils(1, 0, {1, 1})
        .LevelUtils(1, 1, {2.6, 2.6})
        .Flags(false, true, false);
    kj::TKJStudy study = builder.Build();
    // FMinUtil decides what the raw view shows. At -2.0 it shows each stored mean less 2 (0.5
    // becomes -1.5); at 0.5 it shows the stored means unchanged, as the two raw-view tests expect.
    study.FConj.FMinUtil = AMinUtil;
    return study;
}

// The study opened as a project: the window reads its survey and conjoint model, and the filter
// changes through it.
std::unique_ptr<kj::TKJProject> Opened(kj::TKJStudy AStudy) {
    return kj::TKJProject::FromStudy(std::move(AStudy));
}

kjv::TKJVBlockReader Blocks(std::map<int, std::string> ABlocks) {
    // The map is copied into the reader, so it outlives the argument; an ID not in it reads as no
    // block.
    return [ABlocks](int AID) -> std::optional<std::string> {
        const auto it = ABlocks.find(AID);
        if (it == ABlocks.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

void Show(TKJVSurveyMain_Form& AForm) {
    AForm.resize(900, 600);
    AForm.show();
    // QVERIFY here returns only from Show, so the calling test carries on with a window that may
    // not be exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&AForm));
}

// Row, column, minimum, maximum and position of one expected bar.
struct TBarCase {
    int FRow;
    int FCol;
    int FMin;
    int FMax;
    int FPos;
};

// Checks every case in order and stops at the first wrong bar, reporting what it found, for
// example "bar 3,4: -200..0 at -150".
void CheckBars(const TKJVGrid& AGrid, std::initializer_list<TBarCase> ACases) {
    for (const TBarCase& c : ACases) {
        const auto bar = AGrid.Bar(c.FRow, c.FCol);
        QVERIFY2(bar.has_value(), qPrintable(QString("no bar at %1,%2").arg(c.FRow).arg(c.FCol)));
        const QString where =
            QString("bar %1,%2: %3..%4 at %5").arg(c.FRow).arg(c.FCol).arg(bar->FMin).arg(bar->FMax).arg(bar->FPos);
        QVERIFY2(bar->FMin == c.FMin && bar->FMax == c.FMax && bar->FPos == c.FPos, qPrintable(where));
    }
}

} // namespace

// Each private slot is one test. QtTest runs init before each one and feeds a slot from its _data
// twin, row by row.
class KJVSurveyFormTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void RoundHalfEven_data();
    void RoundHalfEven();
    void ConstantViewBarsAndTexts();
    void ConstantOnlyProjectHasOneDisabledScale();
    void RawViewBarsSplitAtZero();
    void RawViewOfNonNegativeStudyEqualsStoredMeans();
    void SwitchingScaleRebuildsTable();
    void NarrowingFilterChangesMeansAndShares();
    void VariablesTabSharesAndCopy();
    void ConjointCopyKeepsNamesAndHeaders();
    void CopyButtonPutsTextOnClipboard();
    void NumbersUseLocaleDecimalMark();
    void LanguageChangeRelabelsKeepingCollapsedNodes();
    void ProjectWithoutVariablesKeepsOneTab();
    void ZeroWeightShowsUndefinedShares();
    void DescriptionFallback_data();
    void DescriptionFallback();
    void CloseCallsCloseCallback();
    void FormMadeWhileParentPaintingIsSuspendedPaintsAfterwards();
    void FilterChangeKeepsCollapsedNodesAndScrollPosition();
    void GoldenProjectOpensInRawView();
};

// Language and decimal mark are global, and several tests change them, so each test starts from
// English and a point.
void KJVSurveyFormTest::init() {
    yac::SetCurrentLang(yac::LangEN);
    xr::SetDecimalMark('.');
}

void KJVSurveyFormTest::RoundHalfEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<long long>("rounded");
    // Halves go to the even neighbour for both signs, while 0.49 and 2.51 round as usual.
    QTest::newRow("half down to even") << 0.5 << 0LL;
    QTest::newRow("half up to even") << 1.5 << 2LL;
    QTest::newRow("two and a half") << 2.5 << 2LL;
    QTest::newRow("negative half") << -1.5 << -2LL;
    QTest::newRow("negative two and a half") << -2.5 << -2LL;
    QTest::newRow("below half") << 0.49 << 0LL;
    QTest::newRow("above half") << 2.51 << 3LL;
    // Values beyond the range are clamped, so 1e300 gives 1000000000, and NaN gives 0.
    QTest::newRow("huge clamped") << 1e300 << 1000000000LL;
    QTest::newRow("not a number") << std::nan("") << 0LL;
}

void KJVSurveyFormTest::RoundHalfEven() {
    QFETCH(double, value);
    QFETCH(long long, rounded);
    QCOMPARE(TKJVSurveyMain_Form::RoundHalfEven(value), rounded);
}

void KJVSurveyFormTest::ConstantViewBarsAndTexts() {
    const auto study = Opened(CoffeeStudy());
    TKJVSurveyMain_Form form(*study->FVars, *study->FConj, Blocks({}));
    Show(form);
    const TKJVGrid& grid = *form.SurveyVars_Grid;
    QVERIFY(!form.RawView());
    // Ten rows: header, a spacer, the brand node and its three levels, a blank row, then the size
    // node and its two levels.
    QCOMPARE(grid.RowCount(), 10);
    QVERIFY(grid.ColWidth(3) >= 50);
    QVERIFY(grid.ColWidth(3) >= grid.TextWidth("66.67%", true));
    QCOMPARE(grid.ColWidth(4), 100);
    // The constant view has no negative half, so column 5 is hidden at width zero.
    QCOMPARE(grid.ColWidth(5), 0);
    QCOMPARE(grid.Text(0, 0), QString("Conjoint Attributes"));
    QCOMPARE(grid.columnSpan(0, 0), 3);
    QCOMPARE(grid.Text(0, 3), QString("Importance / Utility"));
    QCOMPARE(grid.columnSpan(0, 3), 2);
    QCOMPARE(grid.Text(2, 1), QString("Brand"));
    QCOMPARE(grid.columnSpan(2, 1), 2);
    QCOMPARE(grid.Text(2, 3), QString("66.67%"));
    QCOMPARE(grid.Text(7, 3), QString("33.33%"));
    QVERIFY(grid.IsNode(2));
    // A node's span counts the node itself and its level rows: 1 + 3 for the brand, 1 + 2 for the
    // size.
    QCOMPARE(grid.NodeSpan(2), 4);
    QCOMPARE(grid.NodeSpan(7), 3);
    QVERIFY(!grid.IsNode(6));
    QCOMPARE(grid.Text(4, 1), QString("2"));
    QCOMPARE(grid.Text(4, 2), QString("Beta"));
    QCOMPARE(grid.Text(4, 3), QString("2.500"));
    // minU 0.5, maxU 3.0: range max(0, Round(0.125)) x 100 = 0 .. Round(3.75) x 100 = 400, positions
    // Round(u) x 100 with halves to even.
    CheckBars(grid, {{2, 4, 0, 100, 67},
                     {7, 4, 0, 100, 33},
                     {3, 4, 0, 400, 100},
                     {4, 4, 0, 400, 200},
                     {5, 4, 0, 400, 300},
                     {8, 4, 0, 400, 0},
                     {9, 4, 0, 400, 200}});
    // The blank row between attributes has no bar.
    QVERIFY(!grid.Bar(6, 4).has_value());
}

void KJVSurveyFormTest::ConstantOnlyProjectHasOneDisabledScale() {
    const auto study = Opened(CoffeeStudy());
    TKJVSurveyMain_Form form(*study->FVars, *study->FConj, Blocks({}));
    Show(form);
    // CoffeeStudy passes false as the second flag, so only the constant scale is offered, and both
    // the choice and its label are disabled.
    QCOMPARE(form.ConjUtilShow_Combo->count(), 1);
    QVERIFY(!form.ConjUtilShow_Combo->isEnabled());
    QVERIFY(!form.ConjUtilShow_Label->isEnabled());
    QCOMPARE(form.ConjUtilShow_Combo->itemText(0), QString("constant added utilities (values range: 0+)"));
}

void KJVSurveyFormTest::RawViewBarsSplitAtZero() {
    // Raw means: -1.5, 0, 1.25 and -1.0, 0.6; M = Round(1.5) = 2.
    const auto study = Opened(RawStudy(-2.0));
    TKJVSurveyMain_Form form(*study->FVars, *study->FConj, Blocks({}));
    Show(form);
    const TKJVGrid& grid = *form.SurveyVars_Grid;
    QVERIFY(form.RawView());
    // Both scales are offered, and the raw one (index 1) is chosen at start.
    QCOMPARE(form.ConjUtilShow_Combo->count(), 2);
    QCOMPARE(form.ConjUtilShow_Combo->currentIndex(), 1);
    QVERIFY(form.ConjUtilShow_Combo->isEnabled());
    // The raw view splits the bar area: column 4 holds negative bars and column 5 positive ones,
    // 50 pixels each.
    QCOMPARE(grid.ColWidth(4), 50);
    QCOMPARE(grid.ColWidth(5), 50);
    QCOMPARE(grid.columnSpan(0, 3), 3);
    // Header and attribute nodes span both halves, so an importance bar covers them as one.
    QCOMPARE(grid.columnSpan(2, 4), 2);
    QCOMPARE(grid.Text(3, 3), QString("-1.500"));
    QCOMPARE(grid.Text(4, 3), QString("0.000"));
    QCOMPARE(grid.Text(9, 3), QString("0.600"));
    // Bounds are ±M x 100 = ±200, and a position is the mean x 100. So -1.5 gives -150 in the left
    // half, 1.25 gives 125 in the right, and the other half stays at 0.
    CheckBars(grid, {{3, 4, -200, 0, -150},
                     {3, 5, 0, 200, 0},
                     {4, 4, -200, 0, 0},
                     {4, 5, 0, 200, 0},
                     {5, 5, 0, 200, 125},
                     {5, 4, -200, 0, 0},
                     {8, 4, -200, 0, -100},
                     {9, 5, 0, 200, 60}});
    // The negative bar fills from the right: its colours are the other way round.
    QCOMPARE(grid.Bar(3, 4)->FFillColor, QColor(Qt::white));
    QCOMPARE(grid.Bar(3, 5)->FBackColor, QColor(Qt::white));
    QCOMPARE(grid.Bar(3, 4)->FBackColor, grid.Bar(3, 5)->FFillColor);
}

void KJVSurveyFormTest::RawViewOfNonNegativeStudyEqualsStoredMeans() {
    // With FMinUtil at 0.5 there is no shift, so the stored means are read as they are.
    const auto study = Opened(RawStudy(0.5));
    TKJVSurveyMain_Form form(*study->FVars, *study->FConj, Blocks({}));
    Show(form);
    const TKJVGrid& grid = *form.SurveyVars_Grid;
    QVERIFY(form.RawView());
    QCOMPARE(grid.Text(3, 3), QString("0.500"));
    QCOMPARE(grid.Text(5, 3), QString("3.250"));
    QCOMPARE(grid.Text(9, 3), QString("2.600"));
    // M = Round(3.25) = 3.
    CheckBars(grid, {{3, 5, 0, 300, 50}, {5, 5, 0, 300, 325}, {3, 4, -300, 0, 0}});
}

void KJVSurveyFormTest::SwitchingScaleRebuildsTable() {
    const auto study = Opened(RawStudy(-2.0));
    TKJVSurveyMain_Form form(*study->FVars, *study->FConj, Blocks({}));
    Show(form);
    // Picking the constant scale rebuilds the table at once, without any further call.
    form.ConjUtilShow_Combo->setCurrentIndex(0);
    const TKJVGrid& grid = *form.SurveyVars_Grid;
    QVERIFY(!form.RawView());
    QCOMPARE(grid.Text(3, 3), QString("0.500"));
    // Back to the constant layout: the negative half is hidden, the header spans two columns, and
    // column 5 has no bar.
    QCOMPARE(grid.ColWidth(5), 0);
    QCOMPARE(grid.columnSpan(0, 3), 2);
    QVERIFY(!grid.Bar(3, 5).has_value());
    // Constant view of 0.5 .. 3.25: 0 .. Round(4.0625) x 100.
    CheckBars(grid, {{3, 4, 0, 400, 0}, {5, 4, 0, 400, 300}, {9, 4, 0, 400, 300}});
}

void KJVSurveyFormTest::NarrowingFilterChangesMeansAndShares() {
    const auto study = Opened(CoffeeStudy());
    TKJVSurveyMain_Form form(*study->FVars, *study->FConj, Blocks({}));
    Show(form);
    // The filter belongs to the project, not to the form.
    study->ChooseValue(0, 1, false); // North only
    // RefreshN recomputes the shown numbers for the filtered records; row 3 now holds the north's
    // brand level 0 mean, 0.5.
    form.RefreshN();
    const TKJVGrid& grid = *form.SurveyVars_Grid;
    QCOMPARE(grid.Text(3, 3), QString("0.500"));
    // Ranges 2.5 and 1.0: 71.43 % and 28.57 %, still 100 % together.
    QCOMPARE(grid.Text(2, 3), QString("71.43%"));
    QCOMPARE(grid.Text(7, 3), QString("28.57%"));
    form.SurveyVars_TabControl->setCurrentIndex(1);
    QCOMPARE(form.ShownTab(), 1);
    // On the variables tab the north holds every filtered respondent and the south none.
    QCOMPARE(grid.Text(3, 3), QString("100.0%"));
    QCOMPARE(grid.Text(4, 3), QString("0.0%"));
    CheckBars(grid, {{3, 4, 0, 100, 100}, {4, 4, 0, 100, 0}});
}

void KJVSurveyFormTest::VariablesTabSharesAndCopy() {
    const auto study = Opened(CoffeeStudy());
    TKJVSurveyMain_Form form(*study->FVars, *study->FConj, Blocks({}));
    Show(form);
    form.SurveyVars_TabControl->setCurrentIndex(1);
    const TKJVGrid& grid = *form.SurveyVars_Grid;
    // The scale choice applies only to conjoint utilities, so it is disabled on the variables tab.
    QVERIFY(!form.ConjUtilShow_Combo->isEnabled());
    // Five rows: header, spacer, region node, north, south.
    QCOMPARE(grid.RowCount(), 5);
    QCOMPARE(grid.Text(0, 0), QString("Variables"));
    QCOMPARE(grid.Text(0, 3), QString("Frequency"));
    QCOMPARE(grid.NodeSpan(2), 3);
    // Shares are weighted: the north's weights 1 + 1 = 2 out of 6 give 33 %, and the south's 4 out
    // of 6 give 67 %.
    CheckBars(grid, {{3, 4, 0, 100, 33}, {4, 4, 0, 100, 67}});
    // The copied text is tab separated, with the code in the first column and shares to one
    // decimal. Its last line names the weight and ends in a space, with no newline.
    QCOMPARE(form.TableText(), QString("\tVariables\tFrequency\n"
                                       "\t\t\n"
                                       "\tRegion\t\n"
                                       "1\tNorth\t33.3%\n"
                                       "2\tSouth\t66.7%\n"
                                       "Weight: Demographic. "));
}

void KJVSurveyFormTest::ConjointCopyKeepsNamesAndHeaders() {
    const auto study = Opened(CoffeeStudy());
    TKJVSurveyMain_Form form(*study->FVars, *study->FConj, Blocks({}));
    Show(form);
    // Utilities have three decimals and importances two, and a blank row separates the attributes.
    QCOMPARE(form.TableText(), QString("\tConjoint Attributes\tImportance / Utility\n"
                                       "\t\t\n"
                                       "\tBrand\t66.67%\n"
                                       "1\tAlpha\t1.000\n"
                                       "2\tBeta\t2.500\n"
                                       "3\tGamma\t3.000\n"
                                       "\t\t\n"
                                       "\tSize\t33.33%\n"
                                       "1\tSmall\t0.500\n"
                                       "2\tLarge\t1.500\n"
                                       "Weight: Demographic. "));
}

void KJVSurveyFormTest::CopyButtonPutsTextOnClipboard() {
    const auto study = Opened(CoffeeStudy());
    // The filter is set before the form is made, so the form starts with the south's records, and
    // Alpha's mean becomes (1.5 + 1.5) / 2 = 1.5.
    study->ChooseValue(0, 0, false); // South only
    TKJVSurveyMain_Form form(*study->FVars, *study->FConj, Blocks({}));
    Show(form);
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(form.ConjVarsCopy_Button, Qt::LeftButton);
    const QString text = QGuiApplication::clipboard()->text();
    QVERIFY(text.startsWith("\tConjoint Attributes\tImportance / Utility\n"));
    QVERIFY(text.contains("\n1\tAlpha\t1.500\n"));
    // The filter appears after the weight as "Region: South; " on the last line.
    QVERIFY2(text.endsWith("\nWeight: Demographic. Region: South; "), qPrintable(text));
}

void KJVSurveyFormTest::NumbersUseLocaleDecimalMark() {
    xr::SetDecimalMark(',');
    yac::SetCurrentLang(yac::LangPL);
    const auto study = Opened(CoffeeStudy());
    TKJVSurveyMain_Form form(*study->FVars, *study->FConj, Blocks({}));
    Show(form);
    const QString text = form.TableText();
    // The mark is reset before checking, so a failed check doesn't leave the comma in place; init
    // resets it again for the next test.
    xr::SetDecimalMark('.');
    QVERIFY2(text.startsWith(QString::fromUtf8("\tAtrybuty conjoint\tWażność / Użyteczność\n\t\t\n\tMarka\t66,67%\n"
                                               "1\tAlfa\t1,000\n")),
             qPrintable(text));
    QVERIFY2(text.endsWith("\nWaga: Demograficzna. "), qPrintable(text));
}

void KJVSurveyFormTest::LanguageChangeRelabelsKeepingCollapsedNodes() {
    const auto study = Opened(CoffeeStudy());
    TKJVSurveyMain_Form form(*study->FVars, *study->FConj, Blocks({}));
    Show(form);
    TKJVGrid& grid = *form.SurveyVars_Grid;
    grid.SetCollapsed(7, true);
    grid.SetRowHeight(4, 33);
    yac::SetCurrentLang(yac::LangPL);
    // SetLangSet relabels the existing rows in place: the collapsed node and the hand-set row
    // height survive, and the numbers and bars stay the same.
    form.SetLangSet(false);
    QCOMPARE(form.SurveyMain_Title->text(), QString::fromUtf8("Informacje o badaniu"));
    QCOMPARE(grid.Text(0, 0), QString("Atrybuty conjoint"));
    QCOMPARE(grid.Text(0, 3), QString::fromUtf8("Ważność / Użyteczność"));
    QCOMPARE(grid.Text(2, 1), QString("Marka"));
    QCOMPARE(grid.Text(3, 2), QString("Alfa"));
    QCOMPARE(grid.Text(9, 2), QString::fromUtf8("Duży"));
    QVERIFY(grid.IsCollapsed(7));
    QVERIFY(!grid.IsRowVisible(8));
    QCOMPARE(grid.RowHeight(4), 33); // not rebuilt
    QCOMPARE(grid.Text(4, 3), QString("2.500"));
    QCOMPARE(grid.Bar(4, 4)->FPos, 200);
    QCOMPARE(form.SurveyVars_TabControl->tabText(1), QString("Zmienne"));
    QCOMPARE(form.SurveyVars_TabControl->tabText(0), QString("Conjoint"));

    form.SurveyVars_TabControl->setCurrentIndex(1);
    // The variables tab also keeps its own collapsed node across a language change.
    grid.SetCollapsed(2, true);
    yac::SetCurrentLang(yac::LangEN);
    form.SetLangSet(false);
    QCOMPARE(grid.Text(0, 0), QString("Variables"));
    QCOMPARE(grid.Text(0, 3), QString("Frequencies"));
    QCOMPARE(grid.Text(3, 2), QString("North"));
    QVERIFY(grid.IsCollapsed(2));
}

void KJVSurveyFormTest::ProjectWithoutVariablesKeepsOneTab() {
    const auto study = Opened(CoffeeStudy(false));
    TKJVSurveyMain_Form form(*study->FVars, *study->FConj, Blocks({}));
    Show(form);
    QCOMPARE(form.SurveyVars_TabControl->count(), 1);
    yac::SetCurrentLang(yac::LangPL);
    form.SetLangSet(false);
    QCOMPARE(form.SurveyVars_TabControl->count(), 1);
    QCOMPARE(form.SurveyVars_TabControl->tabText(0), QString("Conjoint"));
    // The last line of the copied text is empty, so no weight line follows the table.
    QCOMPARE(form.TableText().section('\n', -1), QString());
}

void KJVSurveyFormTest::ZeroWeightShowsUndefinedShares() {
    kj::TKJStudyBuilder builder(2);
    builder.CatAttr("BRAND", {"A", "B"}).CatVar("REGION", {1, 2}, {"N", "S"}).VarData(0, {1, 2}).Weight("W", {0, 0});
    const auto study = Opened(builder.Build());
    // All weights are zero, so the weighted record count is zero and no share can be computed from
    // it.
    QCOMPARE(study->FVars->FRecCountWF, 0.0);
    TKJVSurveyMain_Form form(*study->FVars, *study->FConj, Blocks({}));
    Show(form);
    form.SurveyVars_TabControl->setCurrentIndex(1);
    // An undefined share reads as "-", with an empty bar at 0.
    QCOMPARE(form.SurveyVars_Grid->Text(3, 3), QString("-"));
    CheckBars(*form.SurveyVars_Grid, {{3, 4, 0, 100, 0}});
}

void KJVSurveyFormTest::DescriptionFallback_data() {
    QTest::addColumn<int>("lang");
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<QString>("shown"); // "" = description hidden
    const QList<int> all{100, 101, 102};
    // lang 1 is Polish and 2 is English (see the label check below); IDs 100, 101 and 102 hold the
    // any, pl and en texts.
    QTest::newRow("Polish block") << 1 << all << "pl";
    QTest::newRow("English block") << 2 << all << "en";
    // Each language reads its own block first and falls back to block 100. A block of the other
    // language is never shown in its place.
    QTest::newRow("Polish falls back to any") << 1 << QList<int>{100} << "any";
    QTest::newRow("English falls back to any") << 2 << QList<int>{101, 100} << "any";
    QTest::newRow("English without fallback") << 2 << QList<int>{102} << "en";
    QTest::newRow("nothing") << 1 << QList<int>{102} << "";
    QTest::newRow("no blocks") << 2 << QList<int>{} << "";
}

void KJVSurveyFormTest::DescriptionFallback() {
    QFETCH(int, lang);
    QFETCH(QList<int>, present);
    QFETCH(QString, shown);
    const std::map<int, std::string> texts{
        {100, "{\\rtf1 any\\par}"}, {101, "{\\rtf1 pl\\par}"}, {102, "{\\rtf1 en\\par}"}};
    std::map<int, std::string> blocks;
    for (int id : present) {
        // at throws on an unknown ID, so present may only list 100, 101 and 102.
        blocks[id] = texts.at(id);
    }
    yac::SetCurrentLang(static_cast<std::uint8_t>(lang));
    const auto study = Opened(CoffeeStudy());
    TKJVSurveyMain_Form form(*study->FVars, *study->FConj, Blocks(blocks));
    Show(form);
    // The description panel is shown, and its placeholder label hidden, exactly when some block
    // was found.
    QCOMPARE(!form.SurveyInfo_Panel->isHidden(), !shown.isEmpty());
    QCOMPARE(form.SurveyInfo_Label->isHidden(), !shown.isEmpty());
    // The RTF block is rendered, so the plain text is just the word inside it.
    QCOMPARE(form.SurveyInfo_RichEdit->toPlainText().trimmed(), shown);
    if (shown.isEmpty()) {
        QCOMPARE(form.SurveyInfo_Label->text(), lang == 1 ? QString("Brak pliku informacji o badaniu (RTF)")
                                                          : QString("No survey information (RTF) file"));
    }
}

void KJVSurveyFormTest::CloseCallsCloseCallback() {
    const auto study = Opened(CoffeeStudy());
    // The form is made with new and never deleted here, so the close button itself must destroy
    // it.
    auto* form = new TKJVSurveyMain_Form(*study->FVars, *study->FConj, Blocks({}));
    bool closed = false;
    QObject::connect(form, &QObject::destroyed, [&closed] { closed = true; });
    QPointer<TKJVSurveyMain_Form> guard(form);
    Show(*form);
    QTest::mouseClick(form->SurveyMain_Close, Qt::LeftButton);
    // QTRY_VERIFY runs the event loop until the guard clears, since the deletion may come after
    // the click returns.
    QTRY_VERIFY(guard.isNull());
    QVERIFY(closed);
}

void KJVSurveyFormTest::GoldenProjectOpensInRawView() {
    // QUANTELLO_SHARED_DIR is a path prefix given by the build; without the file the test is
    // skipped, not failed.
    const std::string path = QUANTELLO_SHARED_DIR "/samples/golden.ztw";
    if (!QFile::exists(QString::fromStdString(path))) {
        QSKIP("the shared golden samples are not on this machine");
    }
    std::unique_ptr<kj::TKJProject> project = kj::TKJProject::LoadProject(path);
    QVERIFY(project != nullptr);
    const kj::TKJBinFile container(path);
    // Reads description blocks from the sample's own container, with the ID narrowed to 8 bits for
    // ExtractBlock.
    auto reader = [&container](int AID) { return container.ExtractBlock(static_cast<std::uint8_t>(AID)); };
    yac::SetCurrentLang(yac::LangPL);
    TKJVSurveyMain_Form form(*project->FVars, *project->FConj, reader);
    Show(form);
    QCOMPARE(form.SurveyInfo_RichEdit->toPlainText(),
             QString::fromUtf8("Badanie kawy świeżo palonej: 24 respondentów.\nKawa żółta."));
    yac::SetCurrentLang(yac::LangEN);
    // The language change swaps the description to the English block.
    form.SetLangSet(false);
    QCOMPARE(form.SurveyInfo_RichEdit->toPlainText(), QString("Coffee study: 24 respondents, fresh roast."));
    // Utilities were shifted by 2.75 when read: the raw view shows the means minus 2.75.
    const TKJVGrid& grid = *form.SurveyVars_Grid;
    QVERIFY(form.RawView());
    QCOMPARE(grid.Text(2, 1), QString("Brand"));
    QCOMPARE(grid.Text(2, 3), QString("16.77%"));
    QCOMPARE(grid.Text(3, 2), QString("Kawa Zorza"));
    QCOMPARE(grid.Text(3, 3), QString("0.220"));
    // The raw bar position is the raw mean x 100, so 0.220 gives 22.
    QCOMPARE(grid.Bar(3, 5)->FPos, 22);
    form.ConjUtilShow_Combo->setCurrentIndex(0);
    // The constant view adds the shift back: 0.220 + 2.75 = 2.970.
    QCOMPARE(grid.Text(3, 3), QString("2.970"));
    form.SurveyVars_TabControl->setCurrentIndex(1);
    QCOMPARE(grid.RowCount(), 10);
    QCOMPARE(grid.Text(7, 1), QString("Age"));
    QCOMPARE(grid.Text(8, 2), QString("18-34 years"));
}

// The main window suspends its painting while it creates a child window; the child's own fills must
// not leave it switched off once the main window resumes.
void KJVSurveyFormTest::FormMadeWhileParentPaintingIsSuspendedPaintsAfterwards() {
    const auto study = Opened(CoffeeStudy());
    QWidget parent;
    // With updates off on the parent, the form and its grid are created, filled and refreshed
    // while painting is off.
    parent.setUpdatesEnabled(false);
    auto* form = new TKJVSurveyMain_Form(*study->FVars, *study->FConj, Blocks({}), kj::ViewerUser(), &parent);
    form->RefreshN();
    // In Qt, re-enabling a parent re-enables its children unless a child switched its own updates
    // off. These checks catch a fill that leaves them off explicitly.
    parent.setUpdatesEnabled(true);
    QVERIFY(form->updatesEnabled());
    QVERIFY(form->SurveyVars_Grid->updatesEnabled());
}

// Four respondents in two regions and of four ages (of ten defined), three attributes of eight levels:
// the brand's first level means 2 overall and 1 in the north, the size's second level 1, the taste's
// third level 2. Importances 40 / 20 / 40 %, in the north 25 / 25 / 50 %. Tall enough to scroll.
kj::TKJStudy TallStudy() {
    kj::TKJStudyBuilder builder(4);
    const std::vector<std::string> levels{"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"};
    builder.CatAttr("BRAND", levels).CatAttr("SIZE", levels).CatAttr("TASTE", levels);
    // Only these three levels get values; the other levels stay as the builder makes them.
    builder.LevelUtils(0, 0, {1, 1, 3, 3}).LevelUtils(1, 1, {1, 1, 1, 1}).LevelUtils(2, 2, {2, 2, 2, 2});
    builder.CatVar("REGION", {1, 2}, {"North", "South"}).VarData(0, {1, 1, 2, 2});
    // Ten ages are defined but only four are used, which makes the variables tab tall as well.
    builder
        .CatVar("AGE", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10"})
        .VarData(1, {1, 2, 3, 4});
    return builder.Build();
}

// A filter change refreshes the numbers in the rows there are: a collapsed node stays collapsed, the
// table stays scrolled where it was, and the numbers are those of the new filter.
void KJVSurveyFormTest::FilterChangeKeepsCollapsedNodesAndScrollPosition() {
    struct TCell {
        int FRow;
        int FCol;
        const char* FBefore;
        const char* FAfter;
    };
    struct TCase {
        const char* FName;
        int FTab;
        int FCollapsed; // node row collapsed before the change
        int FTop;       // row scrolled to the top
        std::vector<TCell> FCells;
    };
    // Conjoint rows: brand node 2 with its levels 3 to 10, size node 12 (the collapsed one), taste
    // node 22. Variables rows: region node 2, north 3, and age node 6 with A1 at 7 and A3 at 9.
    const std::vector<TCase> cases = {
        {"conjoint tab",
         0,
         12,
         22,
         {{2, 3, "40.00%", "25.00%"}, {3, 3, "2.000", "1.000"}, {22, 3, "40.00%", "50.00%"}}},
        {"variables tab", 1, 2, 8, {{3, 3, "50.0%", "100.0%"}, {7, 3, "25.0%", "50.0%"}, {9, 3, "25.0%", "0.0%"}}},
    };
    for (const TCase& c : cases) {
        // Each case starts from a fresh study and form, because the filter change stays on the
        // project.
        const auto study = Opened(TallStudy());
        TKJVSurveyMain_Form form(*study->FVars, *study->FConj, Blocks({}));
        Show(form);
        // A window 260 pixels high can't show all rows, so the grid scrolls; processing events
        // lets the new size take effect before scrolling.
        form.resize(700, 260);
        QCoreApplication::processEvents();
        form.SurveyVars_TabControl->setCurrentIndex(c.FTab);
        TKJVGrid& grid = *form.SurveyVars_Grid;
        grid.SetCollapsed(c.FCollapsed, true);
        grid.SetTopRow(c.FTop);
        // The current cell, just below the top, is checked again after the refresh.
        grid.SelectCell(c.FTop + 1, 3);
        const int top = grid.TopRow();
        const int scroll = grid.verticalScrollBar()->value();
        // Guards the premise: the view really is scrolled past the collapsed node.
        QVERIFY2(top > c.FCollapsed && scroll > 0, c.FName);
        for (const TCell& cell : c.FCells) {
            QVERIFY2(grid.Text(cell.FRow, cell.FCol) == QString::fromLatin1(cell.FBefore),
                     qPrintable(QString("%1: %2").arg(c.FName, grid.Text(cell.FRow, cell.FCol))));
        }
        // The bar of the first checked cell's row is kept to show that the refresh moved it.
        const std::optional<kjv::TKJVGridBar> bar = grid.Bar(c.FCells[0].FRow, 4);
        QVERIFY(bar.has_value());

        // ChooseValue reports whether it succeeded, and the test requires that it did.
        QVERIFY(study->ChooseValue(0, 1, false)); // north only
        form.RefreshN();
        QVERIFY2(grid.IsCollapsed(c.FCollapsed), c.FName);
        QVERIFY2(!grid.IsRowVisible(c.FCollapsed + 1), c.FName);
        // The same top row and scroll value mean the refresh neither rebuilt nor re-scrolled the
        // grid.
        QCOMPARE(grid.TopRow(), top);
        QCOMPARE(grid.verticalScrollBar()->value(), scroll);
        QCOMPARE(grid.CurrentRow(), c.FTop + 1);
        for (const TCell& cell : c.FCells) {
            QVERIFY2(grid.Text(cell.FRow, cell.FCol) == QString::fromLatin1(cell.FAfter),
                     qPrintable(QString("%1: %2").arg(c.FName, grid.Text(cell.FRow, cell.FCol))));
        }
        QVERIFY2(grid.Bar(c.FCells[0].FRow, 4)->FPos != bar->FPos, c.FName);
    }
}

// Creates the application object QtTest needs for widgets and runs every test slot. The moc
// include supplies the Q_OBJECT code for this class, which is defined in this .cpp file.
QTEST_MAIN(KJVSurveyFormTest)
#include "KJVSurveyFormTest.moc"
