// The conjoint window's Flexibility, SOB and Comparison tabs on a small hand-made study: the chart's
// curves, gaps and axis, the selection column and its ticks, the source-of-business grid with its N
// icons and display modes, the switching table with its tie rule, every copy text, the rows kept level
// with the scenario grid, the captions in both languages, and the projects without a second attribute
// or without survey variables.

#include <memory>

#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/files/KJProject.h"
#include "support/ConjWindow.h"
#include "windows/conjoint/KJVConjCompare.h"
#include "windows/conjoint/KJVConjFlex.h"
#include "windows/conjoint/KJVConjSob.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/grid/KJVGrid.h"
#include "xr/XRLocale.h"
#include "yac/YACLangStr.h"

using kjv::TKJVConjCompView;
using kjv::TKJVConjFlexView;
using kjv::TKJVConjMain_Form;
using kjv::TKJVConjSofBView;
using kjv::TKJVGrid;

namespace {

constexpr int kA = 1, kB = 2, kC = 3; // scenario-grid rows of the current market's offers
const QColor kSilver(0xC0, 0xC0, 0xC0);

// Five records, weights 1, 1, 1, 1.5, 0.5 (shares are of the record count, 5). Brands A, B, C; sizes S,
// M, L, B only in M; every record likes L by 10 more than S and M. At the current market's levels (A S,
// B M, C S): records 0-1 prefer A, record 2 B, record 3 C, and record 4 ties A and B; shares 45, 25 and
// 30 %. Variables AGE (3 categories) and REGION (2).
kj::TKJStudy TabsStudy(bool AVariables = true, bool ASizes = true) {
    kj::TKJStudyBuilder builder(5);
    builder.SurveyID("T1").CatAttr("BRAND", {"A", "B", "C"});
    if (ASizes) {
        builder.CatAttr("SIZE", {"S", "M", "L"}).Allowed(1, 1, {1}).LevelUtils(1, 2, {10, 10, 10, 10, 10});
    }
    builder.LevelUtils(0, 0, {3, 3, 0, 0, 2}).LevelUtils(0, 1, {1, 1, 3, 1, 2}).LevelUtils(0, 2, {0, 0, 1, 3, 0});
    if (AVariables) {
        builder.CatVar("AGE", {1, 2, 3}, {"18-29", "30-49", "50+"})
            .VarData(0, {1, 2, 1, 3, 2})
            .CatVar("REGION", {1, 2}, {"[PL]Północ[EN]North", "[PL]Południe[EN]South"})
            .VarData(1, {1, 1, 2, 2, 1});
    }
    builder.Weight("[PL]Waga W[EN]Weight W", {1, 1, 1, 1.5, 0.5});
    kj::TKJStudy study = builder.Build();
    study.FConj.At(0)->FName = "[PL]Marka[EN]Brand";
    if (ASizes) {
        study.FConj.At(1)->FName = "[PL]Rozmiar[EN]Size";
    }
    return study;
}

// The window over the study, shown, on the current market.
struct TFixture : guitest::TConjWindow {
    explicit TFixture(kj::TKJStudy AStudy = TabsStudy())
        : guitest::TConjWindow(kj::TKJProject::FromStudy(std::move(AStudy))) {}

    TKJVConjFlexView& Flex() const { return *FForm->findChild<TKJVConjFlexView*>(); }
    TKJVConjSofBView& SofB() const { return *FForm->findChild<TKJVConjSofBView*>(); }
    TKJVConjCompView& Comp() const { return *FForm->findChild<TKJVConjCompView*>(); }
    void ShowTab(QWidget* APage) const { FForm->ConjR_PageControl->setCurrentWidget(APage); }
    void Tick(int ARow, bool ATicked = true) const { Flex().ConjFlex_Grid->SetChecked(ARow, 0, ATicked, true); }
    // The shown scenario's offer in row ARow switched on or off.
    void SetActive(int ARow, bool AActive) { Scen().SetChecked(ARow, 3, AActive, true); }
    // "NoTie": the current market without B (record 2 goes to C, record 4 to A alone); entry 1 of the
    // scenario selector, entry 2 of the compare selector.
    void AddNoTie() {
        AddScenario("NoTie");
        SetActive(kB, false);
    }
};

QStringList Row(const TKJVGrid& AGrid, int ARow) {
    QStringList texts;
    for (int c = 0; c < AGrid.ColCount(); ++c) {
        texts << AGrid.Text(ARow, c);
    }
    return texts;
}

const QString kWeightLine = QStringLiteral("\nWeight: Weight W. ");

} // namespace

class KJVConjTabsTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        yac::SetCurrentLang(yac::LangEN);
        xr::SetDecimalMark('.');
    }
    void cleanup() { yac::SetCurrentLang(yac::LangEN); }

    // ---- Flexibility ----

    void FlexCurvesHaveGapsWhereTheBrandDoesNotAllowALevel() {
        TFixture f;
        f.ShowTab(f.Flex().ConjFlex_Page);
        QCOMPARE(f.FForm->ConjScen_Group->title(), QStringLiteral("Scenarios: Flexibility"));
        QCOMPARE(f.Flex().ConjFlexAttr_ComboBox->count(), 1); // every attribute but the brand
        QCOMPARE(f.Flex().ConjFlexAttr_ComboBox->currentText(), QStringLiteral("Size"));
        QCOMPARE(f.Flex().ConjFlex_Grid->RowCount(), f.Scen().RowCount());
        QVERIFY(!f.Flex().ChartShown());
        QCOMPARE(f.Flex().ConjFlex_Label->text(), QStringLiteral("Select product(s)!"));

        // B alone: only M is allowed; S and L (where B would take everybody) are gaps and leave the
        // axis just above B's 25 %.
        f.Tick(kB);
        QVERIFY(f.Flex().ChartShown());
        QCOMPARE(f.Flex().CurveTitles(), QStringList{"B"});
        const auto b = f.Flex().CurvePoints(0);
        QCOMPARE(b.size(), std::size_t(3));
        QVERIFY(!b[0].has_value() && !b[2].has_value());
        QCOMPARE(*b[1], 25.0);
        QCOMPARE(f.Flex().AxisMax(), 27.0);
        // Resting on the point shows its tip: the brand, the value and "%".
        auto* series = qobject_cast<QLineSeries*>(f.Flex().ConjFlex_Chart->chart()->series().constFirst());
        QVERIFY(series != nullptr);
        emit series->hovered(QPointF(1.05, 25.2), true);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("B 25%"));
        emit series->hovered(QPointF(1.05, 25.2), false);
        QTRY_VERIFY(!QToolTip::isVisible());

        // With A the axis reaches just above A's 100 % at L.
        f.Tick(kA);
        QCOMPARE(f.Flex().CurveTitles(), (QStringList{"A", "B"}));
        const auto a = f.Flex().CurvePoints(0);
        QVERIFY(a[0].has_value() && a[1].has_value() && a[2].has_value());
        QCOMPARE(QString::number(*a[0], 'f', 2), QStringLiteral("45.00"));
        QCOMPARE(*a[2], 100.0);
        QCOMPARE(f.Flex().AxisMax(), 105.0);
        // The title names the scenario and counts the offers; the axes say what they measure.
        QChart& chart = *f.Flex().ConjFlex_Chart->chart();
        QVERIFY2(chart.title().startsWith(QStringLiteral("Flexibility: ")), qPrintable(chart.title()));
        QVERIFY2(chart.title().endsWith(QStringLiteral(" (2 offers)")), qPrintable(chart.title()));
        QCOMPARE(chart.axes(Qt::Vertical).constFirst()->titleText(), QStringLiteral("Preference share [%]"));
        QVERIFY(!chart.axes(Qt::Horizontal).constFirst()->titleText().isEmpty());
        yac::SetCurrentLang(yac::LangPL);
        f.FForm->SetLangSet();
        QVERIFY2(chart.title().endsWith(QStringLiteral(" (2 oferty)")), qPrintable(chart.title()));
        yac::SetCurrentLang(yac::LangEN);
        f.FForm->SetLangSet();
        QVERIFY(f.Flex().ConjFlexChartCopy_Button->isEnabled());

        f.Tick(kA, false);
        f.Tick(kB, false);
        QVERIFY(!f.Flex().ChartShown());
        QCOMPARE(f.Flex().ConjFlex_Label->text(), QStringLiteral("Select product(s)!"));
        QVERIFY(!f.Flex().ConjFlexChartCopy_Button->isEnabled());
    }

    // The axis leaves room above the highest point: the next whole number at least 5 % above it.
    void FlexAxisMaximumLeavesHeadroom_data() {
        QTest::addColumn<double>("largest");
        QTest::addColumn<double>("axis");
        QTest::newRow("37.2") << 37.2 << 40.0;       // 39.06
        QTest::newRow("exactly 40") << 40.0 << 42.0; // 42 itself
        QTest::newRow("40 from a fraction") << 0.4 * 100 << 42.0;
        QTest::newRow("20") << 20.0 << 21.0;
        QTest::newRow("20.01") << 20.01 << 22.0;
        QTest::newRow("nothing above 0") << 0.0 << 1.0;
    }
    void FlexAxisMaximumLeavesHeadroom() {
        QFETCH(double, largest);
        QFETCH(double, axis);
        QCOMPARE(TKJVConjFlexView::AxisMaxFor(largest), axis);
    }

    void FlexTipShowsTitleValueAndPercent_data() {
        QTest::addColumn<char>("mark");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("tip");
        QTest::newRow("two decimals") << '.' << 41.666666 << QStringLiteral("A 41.67%");
        QTest::newRow("one decimal") << '.' << 37.2 << QStringLiteral("A 37.2%");
        QTest::newRow("whole") << '.' << 25.0 << QStringLiteral("A 25%");
        QTest::newRow("comma") << ',' << 37.25 << QStringLiteral("A 37,25%");
        QTest::newRow("thousands") << '.' << 1234.5 << QStringLiteral("A 1,234.5%");
    }
    void FlexTipShowsTitleValueAndPercent() {
        QFETCH(char, mark);
        QFETCH(double, value);
        QFETCH(QString, tip);
        const xr::TXRDecimalMarkScope scope(mark);
        QCOMPARE(TKJVConjFlexView::PointTip(QStringLiteral("A"), value), tip);
    }

    void FlexThreeTickedOffersGiveThreeCurvesTitledByBrand() {
        TFixture f;
        f.AddScenario("S1");
        emit f.Scen().ButtonClicked(kA, 2); // a second A right below the first: A, A, B, C
        f.ShowTab(f.Flex().ConjFlex_Page);
        f.Tick(1);
        f.Tick(2);
        f.Tick(4);
        QCOMPARE(f.Flex().CurveTitles(), (QStringList{"A", "A", "C"}));
        // A ticked inactive offer is drawn at 0.
        f.SetActive(4, false);
        QCOMPARE(f.Flex().CurveTitles(), (QStringList{"A", "A", "C"}));
        const auto c = f.Flex().CurvePoints(2);
        QVERIFY(c[0] == 0.0 && c[1] == 0.0 && c[2] == 0.0);
    }

    void FlexNeedsTwoActiveOffers() {
        TFixture f;
        f.AddScenario("S1");
        f.ShowTab(f.Flex().ConjFlex_Page);
        f.Tick(kA);
        QVERIFY(f.Flex().ChartShown());
        f.SetActive(kB, false);
        f.SetActive(kC, false);
        QVERIFY(!f.Flex().ChartShown());
        QCOMPARE(f.Flex().ConjFlex_Label->text(),
                 QStringLiteral("At least two products should be set active in scenario to calculate a flexibility!"));
        yac::SetCurrentLang(yac::LangPL);
        f.FForm->SetLangSet();
        QCOMPARE(f.Flex().ConjFlex_Label->text(),
                 QStringLiteral("Aby policzyć elastyczność, w scenariuszu muszą być aktywne co najmniej dwie oferty!"));
        f.SetActive(kC, true);
        QVERIFY(f.Flex().ChartShown());
    }

    void FlexTicksLiveInTheOffers() {
        TFixture f;
        f.AddScenario("S1");
        f.ShowTab(f.Flex().ConjFlex_Page);
        f.Tick(kB);
        QVERIFY(f.FForm->ScenMain()->Offer(1)->FFlexSel);
        // Another scenario has its own ticks; coming back finds B still ticked and drawn.
        f.FForm->ConjScen_ComboBox->setCurrentIndex(0);
        QVERIFY(!f.Flex().ConjFlex_Grid->IsChecked(kB, 0));
        QVERIFY(!f.Flex().ChartShown());
        f.FForm->ConjScen_ComboBox->setCurrentIndex(1);
        QVERIFY(f.Flex().ConjFlex_Grid->IsChecked(kB, 0));
        QCOMPARE(f.Flex().CurveTitles(), QStringList{"B"});
        // A refresh (the filter or the weight changed) keeps them; a copy of the scenario takes them.
        f.FForm->RefreshN();
        QVERIFY(f.Flex().ConjFlex_Grid->IsChecked(kB, 0));
        f.FForm->CopyScenario(1);
        QCOMPARE(f.FForm->ConjScen_ComboBox->currentIndex(), 2);
        QVERIFY(f.Flex().ConjFlex_Grid->IsChecked(kB, 0));
        QVERIFY(!f.Flex().ConjFlex_Grid->IsChecked(kA, 0));
    }

    void FlexCopyTexts() {
        TFixture f;
        f.ShowTab(f.Flex().ConjFlex_Page);
        const QString header = QStringLiteral("Brand\tSize\tS\tM\tL");
        // Nothing ticked: the selected copy is the header and the weight line.
        QCOMPARE(f.Flex().FlexCopyText(true), header + kWeightLine);
        f.Tick(kB);
        // Every level, the ones B does not allow included.
        QCOMPARE(f.Flex().FlexCopyText(true), header + QStringLiteral("\nB\tM\t25.00%\t25.00%\t100.00%") + kWeightLine);
        QCOMPARE(f.Flex().FlexCopyText(false), header +
                                                   QStringLiteral("\nA\tS\t45.00%\t45.00%\t100.00%"
                                                                  "\nB\tM\t25.00%\t25.00%\t100.00%"
                                                                  "\nC\tS\t30.00%\t30.00%\t100.00%") +
                                                   kWeightLine);
        // The copy menu of the tab holds both copies; the whole scenario goes to the clipboard.
        QCOMPARE(f.FForm->ConjTableCopy_Menu->actions().size(), 5);
        QCOMPARE(f.FForm->ConjTableCopy_Menu->actions()[3]->text(), QStringLiteral("Export to file..."));
        f.FForm->ConjTableCopy_Menu->actions().constFirst()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), f.Flex().FlexCopyText(false));
        // An inactive offer's values are "-".
        f.AddScenario("S1");
        f.SetActive(kC, false);
        QCOMPARE(f.Flex().FlexCopyText(false).split(QLatin1Char('\n'))[3], QStringLiteral("C\tS\t-\t-\t-"));
    }

    // The chart's menu saves it as PNG at the chosen size (twice the screen by default) and as SVG.
    void FlexChartSavesAsPngAndSvg() {
        TFixture f;
        f.ShowTab(f.Flex().ConjFlex_Page);
        f.Tick(kA);
        QCOMPARE(f.Flex().ConjFlexChart_Menu->actions().size(), 3);
        QCOMPARE(f.Flex().SaveChartPng_MenuItem->text(), QStringLiteral("Save chart as PNG..."));
        QCOMPARE(f.Flex().DefaultPictureSize(), f.Flex().ConjFlex_Chart->size() * 2);
        QTemporaryDir folder;
        const std::string png = folder.filePath(QStringLiteral("chart.png")).toStdString();
        std::string error;
        QVERIFY2(f.Flex().SaveChartTo(png, QSize(640, 360), &error), error.c_str());
        const QImage image(QString::fromStdString(png));
        QCOMPARE(image.size(), QSize(640, 360));
        QCOMPARE(QColor(image.pixel(1, 1)), QColor(Qt::white));
        const std::string svg = folder.filePath(QStringLiteral("chart.svg")).toStdString();
        QVERIFY2(f.Flex().SaveChartTo(svg, QSize(), &error), error.c_str());
        QFile file(QString::fromStdString(svg));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("<svg"));
        QVERIFY(text.contains("</svg>"));
        // A folder that cannot be made: refused, named, nothing left.
        QVERIFY(!f.Flex().SaveChartTo(png + "/x.png", QSize(10, 10), &error));
        QVERIFY2(error.find(png + "/x.png") != std::string::npos, error.c_str());
    }

    void FlexChartCopiesAsAPictureOnWhite() {
        TFixture f;
        f.ShowTab(f.Flex().ConjFlex_Page);
        f.Tick(kA);
        QGuiApplication::clipboard()->clear();
        f.Flex().ConjFlexChartCopy_Button->click();
        const QImage image = QGuiApplication::clipboard()->image();
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), f.Flex().ConjFlex_Chart->size() * f.Flex().ConjFlex_Chart->devicePixelRatio());
        QCOMPARE(QColor(image.pixel(1, 1)), QColor(Qt::white));
    }

    void FlexWithOnlyTheBrandShowsAMessage() {
        TFixture f(TabsStudy(true, false));
        f.ShowTab(f.Flex().ConjFlex_Page);
        QVERIFY(!f.Flex().ConjFlexAttr_ComboBox->isVisibleTo(f.FForm.get()));
        QVERIFY(!f.Flex().ConjFlex_Grid->isVisibleTo(f.FForm.get()));
        QVERIFY(!f.Flex().ChartShown());
        QVERIFY(f.Flex().ConjFlex_Label->text().startsWith(QStringLiteral("The project has only one attribute")));
        QCOMPARE(f.Flex().FlexCopyText(false), QStringLiteral("Brand\nA\nB\nC") + kWeightLine);
    }

    // ---- Source of business ----

    void SofBGridHeadersValuesAndCopy() {
        TFixture f;
        f.ShowTab(f.SofB().ConjSofB_Page);
        QCOMPARE(f.FForm->ConjScen_Group->title(), QStringLiteral("Scenarios: Source of Business"));
        const TKJVGrid& grid = *f.SofB().ConjSofB_Grid;
        // N, three AGE categories, a separator, two REGION categories.
        QCOMPARE(grid.ColCount(), 7);
        QCOMPARE(grid.RowCount(), f.Scen().RowCount() + 1);
        QCOMPARE(Row(grid, 0), (QStringList{"N", "AGE", "", "", "", "REGION", ""}));
        QVERIFY(grid.IsMergedBase(0, 1) && grid.IsMerged(0, 3) && !grid.IsMerged(0, 4));
        QVERIFY(grid.IsBold(0, 1) && grid.IsBold(1, 2));
        QCOMPARE(Row(grid, 1), (QStringList{"", "18-29", "30-49", "50+", "", "North", "South"}));
        QCOMPARE(grid.ColWidth(4), 5);
        QCOMPARE(grid.CellBorders(3, 4), Qt::Edges(Qt::RightEdge));
        QCOMPARE(grid.ColWidth(0), 20);
        // A: records 0, 1 and (tied) 4; B: 2 and 4; C: 3.
        QCOMPARE(Row(grid, kA + 1), (QStringList{"", "40%", "60%", "0%", "", "100%", "0%"}));
        QCOMPARE(Row(grid, kB + 1), (QStringList{"", "67%", "33%", "0%", "", "33%", "67%"}));
        QCOMPARE(Row(grid, kC + 1), (QStringList{"", "0%", "0%", "100%", "", "0%", "100%"}));
        QCOMPARE(grid.Hint(kA + 1, 0), QStringLiteral("N = 3"));
        QCOMPARE(grid.Hint(kC + 1, 0), QStringLiteral("N = 1"));
        // The scenario's header spans the SOB grid's two header rows.
        QCOMPARE(f.Scen().RowHeight(0), 40);
        QCOMPARE(grid.RowHeight(0) + grid.RowHeight(1), 40);
        QCOMPARE(f.SofB().SofBCopyText(), QStringLiteral("Brand\tSize\tN\tAGE\t\t\t\tREGION\t\n"
                                                         "\t\t\t18-29\t30-49\t50+\t\tNorth\tSouth\n"
                                                         "A\tS\t3\t40%\t60%\t0%\t\t100%\t0%\n"
                                                         "B\tM\t2\t67%\t33%\t0%\t\t33%\t67%\n"
                                                         "C\tS\t1\t0%\t0%\t100%\t\t0%\t100%") +
                                              kWeightLine);
        f.FForm->ConjTableCopy_Menu->actions().constFirst()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), f.SofB().SofBCopyText());
    }

    void SofBIconsFollowTheOfferThresholds_data() {
        QTest::addColumn<int>("warn");
        QTest::addColumn<int>("alert");
        QTest::addColumn<QList<int>>("icons"); // of A (N = 3), B (N = 2), C (N = 1)
        QTest::newRow("all above") << 0 << 0 << QList<int>{0, 0, 0};
        QTest::newRow("2 / 1") << 2 << 1 << QList<int>{0, 1, 2};
        QTest::newRow("3 / 1") << 3 << 1 << QList<int>{1, 1, 2};
        QTest::newRow("3 / 2") << 3 << 2 << QList<int>{1, 2, 2};
        QTest::newRow("defaults 50 / 20") << 50 << 20 << QList<int>{2, 2, 2};
    }
    void SofBIconsFollowTheOfferThresholds() {
        QFETCH(int, warn);
        QFETCH(int, alert);
        QFETCH(QList<int>, icons);
        TFixture f;
        f.FUser.FOfferNW = warn;
        f.FUser.FOfferNA = alert;
        f.ShowTab(f.SofB().ConjSofB_Page);
        const TKJVGrid& grid = *f.SofB().ConjSofB_Grid;
        for (int i = 0; i < 3; ++i) {
            QVERIFY(grid.HasImage(i + 2, 0));
            QCOMPARE(grid.CellData(i + 2, 0).toInt(), icons[i]);
        }
    }

    void SofBInactiveOfferRow() {
        TFixture f;
        f.AddScenario("S1");
        f.SetActive(kC, false);
        f.ShowTab(f.SofB().ConjSofB_Page);
        const TKJVGrid& grid = *f.SofB().ConjSofB_Grid;
        QCOMPARE(Row(grid, kC + 1), (QStringList{"", "-", "-", "-", "", "-", "-"}));
        QVERIFY(!grid.HasImage(kC + 1, 0));
        QCOMPARE(grid.Hint(kC + 1, 0), QString());
        QCOMPARE(grid.FontColor(kC + 1, 1), kSilver);
        QCOMPARE(grid.FontColor(kC + 1, 6), kSilver);
        QCOMPARE(f.SofB().SofBCopyText().split(QLatin1Char('\n'))[4], QStringLiteral("C\tS\t-\t-\t-\t-\t\t-\t-"));
    }

    void SofBDisplayModes() {
        TFixture f;
        f.ShowTab(f.SofB().ConjSofB_Page);
        const TKJVGrid& grid = *f.SofB().ConjSofB_Grid;
        QCOMPARE(f.SofB().ConjSofBShow_Combo->currentIndex(), 0);
        QVERIFY(!grid.Bar(kA + 1, 2).has_value());
        f.SofB().ConjSofBShow_Combo->setCurrentIndex(1);
        QCOMPARE(grid.Text(kA + 1, 2), QStringLiteral("60"));
        std::optional<kjv::TKJVGridBar> bar = grid.Bar(kA + 1, 2);
        QVERIFY(bar.has_value());
        QCOMPARE(bar->FPos, 60);
        QCOMPARE(bar->FMax, 100);
        QCOMPARE(bar->FFillColor, QColor(0xB4, 0x8C, 0xAA));
        QCOMPARE(bar->FTextOnFill, bar->FFillColor); // the number does not show
        QCOMPARE(bar->FTextOnBack, QColor(Qt::white));
        f.SofB().ConjSofBShow_Combo->setCurrentIndex(2);
        bar = grid.Bar(kA + 1, 2);
        QCOMPARE(bar->FFillColor, QColor(0xDA, 0xC8, 0xDA));
        QCOMPARE(bar->Label(), QStringLiteral("60%"));
        QCOMPARE(bar->FTextOnFill, QColor(Qt::black));
        QCOMPARE(bar->FTextOnBack, QColor(Qt::black));
        QCOMPARE(f.SofB().SofBCopyText().split(QLatin1Char('\n'))[2], QStringLiteral("A\tS\t3\t40\t60\t0\t\t100\t0"));
        f.SofB().ConjSofBShow_Combo->setCurrentIndex(0);
        QVERIFY(!grid.Bar(kA + 1, 2).has_value());
        QCOMPARE(grid.Text(kA + 1, 2), QStringLiteral("60%"));
    }

    void SofBTabOnlyWithVariables() {
        TFixture f(TabsStudy(false));
        QVERIFY(f.FForm->findChild<TKJVConjSofBView*>() == nullptr);
        QCOMPARE(f.FForm->ConjR_PageControl->count(), 4);
        QCOMPARE(f.FForm->ConjR_PageControl->tabText(2), QStringLiteral("Comparison"));
        QCOMPARE(f.FForm->ConjR_PageControl->tabText(3), QStringLiteral("Sensitivity"));
    }

    // ---- Comparison ----

    void CompPromptWhileNothingIsCompared() {
        TFixture f;
        f.ShowTab(f.Comp().ConjComp_Page);
        QVERIFY(!f.Comp().TableShown());
        QCOMPARE(f.Comp().ConjComp_Label->text(), QStringLiteral("Select scenario to compare to!"));
        QCOMPARE(f.Scen().RowHeight(0), 20);
        f.FForm->ConjScenComp_ComboBox->setCurrentIndex(1);
        QVERIFY(f.Comp().TableShown());
        f.FForm->ConjScenComp_ComboBox->setCurrentIndex(0);
        QVERIFY(!f.Comp().TableShown());
    }

    void CompWithItselfFillsOnlyTheDiagonalWithoutTies() {
        TFixture f;
        f.AddNoTie();
        f.FForm->ConjScenComp_ComboBox->setCurrentIndex(2); // NoTie with itself
        f.ShowTab(f.Comp().ConjComp_Page);
        const TKJVGrid& grid = *f.Comp().ConjComp_Grid;
        QCOMPARE(grid.RowCount(), 5);
        QCOMPARE(grid.ColCount(), 4);
        QCOMPARE(Row(grid, 1), (QStringList{"%", "50.00", "0.00", "50.00"}));
        QCOMPARE(Row(grid, 2), (QStringList{"50.00", "50.00", "", ""}));
        QCOMPARE(Row(grid, 3), (QStringList{"0.00", "", "", ""}));
        QCOMPARE(Row(grid, 4), (QStringList{"50.00", "", "", "50.00"}));
        QCOMPARE(grid.FontColor(3, 0), kSilver); // B is inactive
    }

    void CompTieRules_data() {
        QTest::addColumn<int>("shownEntry");
        QTest::addColumn<int>("comparedEntry");
        QTest::addColumn<QStringList>("rowA");
        QTest::addColumn<QStringList>("rowB");
        QTest::addColumn<QStringList>("rowC");
        // Record 4 ties A and B in the current market: half its weight to each row...
        QTest::newRow("tie in the shown")
            << 0 << 2 << QStringList{"45.00", "45.00", "", ""} << QStringList{"25.00", "5.00", "", "20.00"}
            << QStringList{"30.00", "", "", "30.00"};
        // ...but all of it to each tied column, so row A sums to more than A's share.
        QTest::newRow("tie in the compared")
            << 1 << 1 << QStringList{"50.00", "50.00", "10.00", ""} << QStringList{"0.00", "", "", ""}
            << QStringList{"50.00", "", "20.00", "30.00"};
    }
    void CompTieRules() {
        QFETCH(int, shownEntry);
        QFETCH(int, comparedEntry);
        QFETCH(QStringList, rowA);
        QFETCH(QStringList, rowB);
        QFETCH(QStringList, rowC);
        TFixture f;
        f.AddNoTie();
        f.ShowTab(f.Comp().ConjComp_Page);
        f.FForm->ConjScen_ComboBox->setCurrentIndex(shownEntry);
        f.FForm->ConjScenComp_ComboBox->setCurrentIndex(comparedEntry);
        const TKJVGrid& grid = *f.Comp().ConjComp_Grid;
        QCOMPARE(Row(grid, 2), rowA);
        QCOMPARE(Row(grid, 3), rowB);
        QCOMPARE(Row(grid, 4), rowC);
    }

    void CompHeadersColoursAndCopy() {
        TFixture f;
        f.AddNoTie();
        f.FForm->ConjScen_ComboBox->setCurrentIndex(0);
        f.FForm->ConjScenComp_ComboBox->setCurrentIndex(2);
        f.ShowTab(f.Comp().ConjComp_Page);
        QCOMPARE(f.FForm->ConjScen_Group->title(), QStringLiteral("Scenarios: Comparison"));
        const TKJVGrid& grid = *f.Comp().ConjComp_Grid;
        // Every attribute's label of a compared offer on its own line, written upwards.
        QCOMPARE(grid.Text(0, 2), QStringLiteral("B\nM"));
        QVERIFY(grid.IsRotated(0, 2));
        QVERIFY(!grid.IsRotated(1, 2));
        QCOMPARE(grid.ColWidth(2), 50);
        // The scenario's header is as high as the table's two header rows.
        QCOMPARE(f.Scen().RowHeight(0), grid.RowHeight(0) + grid.RowHeight(1));
        // Cells of two offers of one brand are tinted.
        for (int k = 0; k < 3; ++k) {
            for (int l = 0; l < 3; ++l) {
                QCOMPARE(grid.CellColor(k + 2, l + 1), k == l ? QColor(0xF1, 0xF4, 0xC4) : QColor());
            }
        }
        QCOMPARE(f.Comp().CompCopyText(), QStringLiteral("Brand\tSize\t\tA / S\tB / M\tC / S\n"
                                                         "\t\t%\t50.00\t0.00\t50.00\n"
                                                         "A\tS\t45.00\t45.00\t\t\n"
                                                         "B\tM\t25.00\t5.00\t\t20.00\n"
                                                         "C\tS\t30.00\t\t\t30.00") +
                                              kWeightLine);
        f.FForm->ConjTableCopy_Menu->actions().constFirst()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), f.Comp().CompCopyText());
        // An inactive shown offer's row is "-" throughout.
        f.FForm->ConjScen_ComboBox->setCurrentIndex(1);
        QCOMPARE(f.Comp().CompCopyText().split(QLatin1Char('\n'))[3], QStringLiteral("B\tM\t-\t-\t-\t-"));
    }

    void CompLongDescriptionWrapsAndWidensItsColumn() {
        TFixture f;
        f.FProject->FConj->At(1)->AsCAT()->FLvlLabel[0] = "Small bottle for the whole family";
        f.FForm->RefreshN(); // the scenario grid measures the new label
        f.FForm->ConjScenComp_ComboBox->setCurrentIndex(1);
        f.ShowTab(f.Comp().ConjComp_Page);
        const TKJVGrid& grid = *f.Comp().ConjComp_Grid;
        // The header is as high as the widest attribute column: every label fits on one upward line.
        const int widest = std::max(f.Scen().ColWidth(4), f.Scen().ColWidth(5));
        QCOMPARE(grid.RowHeight(0), widest);
        QCOMPARE(grid.ColWidth(1), 50);
        // A lower header wraps the long label onto further lines to the right; the column grows so that
        // none of them is cut.
        f.Scen().SetColWidth(5, 40);
        f.Comp().FillCompGrid();
        QVERIFY(grid.RowHeight(0) < widest);
        QVERIFY(grid.ColWidth(1) > 50);
        QCOMPARE(grid.ColWidth(2), 50);
    }

    // ---- all three ----

    void RowsAndScrollingFollowTheScenarioGrid_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("offset");
        QTest::newRow("flexibility") << 1 << 0;
        QTest::newRow("SOB") << 2 << 1;
        QTest::newRow("comparison") << 3 << 1;
    }
    void RowsAndScrollingFollowTheScenarioGrid() {
        QFETCH(int, tab);
        QFETCH(int, offset);
        TFixture f;
        f.AddScenario("S1");
        for (int i = 0; i < 40; ++i) {
            emit f.Scen().ButtonClicked(kA, 2);
        }
        f.FForm->ConjScenComp_ComboBox->setCurrentIndex(1);
        f.FForm->ConjR_PageControl->setCurrentIndex(tab);
        QWidget* page = f.FForm->ConjR_PageControl->currentWidget();
        TKJVGrid* grid = nullptr;
        for (TKJVGrid* g : page->findChildren<TKJVGrid*>()) {
            grid = g;
        }
        QVERIFY(grid != nullptr);
        QCOMPARE(grid->RowCount(), f.Scen().RowCount() + offset);
        f.Scen().SelectRow(7);
        QCOMPARE(grid->CurrentRow(), 7 + offset);
        grid->SelectRow(9 + offset);
        QCOMPARE(f.Scen().CurrentRow(), 9);
        QApplication::processEvents();
        f.Scen().SetTopRow(12);
        QVERIFY(f.Scen().TopRow() > 1);
        QCOMPARE(grid->TopRow(), f.Scen().TopRow() + offset);
        // A refill keeps the place.
        f.FForm->RefreshActiveView(false);
        QCOMPARE(grid->TopRow(), f.Scen().TopRow() + offset);
        QCOMPARE(grid->CurrentRow(), 9 + offset);
        // Row heights follow the scenario grid's.
        QCOMPARE(grid->RowHeight(5 + offset), f.Scen().RowHeight(5));
    }

    void CaptionsInBothLanguages() {
        TFixture f;
        QTabWidget& tabs = *f.FForm->ConjR_PageControl;
        yac::SetCurrentLang(yac::LangPL);
        f.FForm->SetLangSet();
        QCOMPARE(tabs.tabText(1), QStringLiteral("Elastyczność"));
        QCOMPARE(tabs.tabText(2), QStringLiteral("Źródło biznesu"));
        QCOMPARE(tabs.tabText(3), QStringLiteral("Porównanie"));
        QCOMPARE(f.Flex().ConjFlexAttr_Label->text(), QStringLiteral("Wybierz atrybut: "));
        QCOMPARE(f.Flex().ConjFlexAttr_ComboBox->currentText(), QStringLiteral("Rozmiar"));
        QCOMPARE(f.Flex().ConjFlexChartCopy_Button->toolTip(), QStringLiteral("Kopiuj wykres do schowka jako BMP"));
        QCOMPARE(f.Flex().CopyAll_MenuItem->text(), QStringLiteral("Kopiuj cały scenariusz do schowka jako TXT"));
        QCOMPARE(f.Flex().CopySelected_MenuItem->text(), QStringLiteral("Kopiuj wybrane oferty do schowka jako TXT"));
        QCOMPARE(f.SofB().ConjSofBShow_Label->text(), QStringLiteral("Pokaż:"));
        QCOMPARE(f.SofB().ConjSofBShow_Combo->itemText(0), QStringLiteral("tylko wartość"));
        QCOMPARE(f.SofB().ConjSofBShow_Combo->itemText(1), QStringLiteral("tylko wykres"));
        QCOMPARE(f.SofB().ConjSofBShow_Combo->itemText(2), QStringLiteral("wartość i wykres"));
        QCOMPARE(f.SofB().CopySofB_MenuItem->text(),
                 QStringLiteral("Kopiuj tabelę źródła biznesu do schowka jako TXT"));
        QCOMPARE(f.Comp().ConjComp_Label->text(), QStringLiteral("Wybierz scenariusz do porównania!"));
        QCOMPARE(f.Comp().CopyComp_MenuItem->text(), QStringLiteral("Kopiuj tabelę porównania do schowka jako TXT"));
        f.ShowTab(f.Flex().ConjFlex_Page);
        QCOMPARE(f.FForm->ConjScen_Group->title(), QStringLiteral("Scenariusze: Elastyczność"));
        QCOMPARE(f.Flex().ConjFlex_Label->text(), QStringLiteral("Zaznacz ofertę lub oferty!"));
        f.ShowTab(f.SofB().ConjSofB_Page);
        QCOMPARE(f.FForm->ConjScen_Group->title(), QStringLiteral("Scenariusze: Źródło biznesu"));
        QCOMPARE(f.SofB().ConjSofB_Grid->Text(1, 5), QStringLiteral("Północ"));
        f.ShowTab(f.Comp().ConjComp_Page);
        QCOMPARE(f.FForm->ConjScen_Group->title(), QStringLiteral("Scenariusze: Porównanie"));
        // The SOB display mode stays as chosen through a language switch.
        f.SofB().ConjSofBShow_Combo->setCurrentIndex(2);
        yac::SetCurrentLang(yac::LangEN);
        f.FForm->SetLangSet();
        QCOMPARE(f.SofB().ConjSofBShow_Combo->currentIndex(), 2);
        QCOMPARE(f.SofB().ConjSofBShow_Combo->currentText(), QStringLiteral("value and chart"));
        QCOMPARE(tabs.tabText(1), QStringLiteral("Flexibility"));
    }

    void ControlsHaveNamesAndTips() {
        TFixture f;
        for (QWidget* page :
             {static_cast<QWidget*>(f.Flex().ConjFlex_Page), static_cast<QWidget*>(f.SofB().ConjSofB_Page),
              static_cast<QWidget*>(f.Comp().ConjComp_Page)}) {
            f.ShowTab(page);
            for (QWidget* control : f.FForm->findChildren<QWidget*>()) {
                const bool named = qobject_cast<QToolButton*>(control) != nullptr ||
                                   qobject_cast<QComboBox*>(control) != nullptr ||
                                   qobject_cast<TKJVGrid*>(control) != nullptr;
                if (!named || !control->isVisibleTo(f.FForm.get()) ||
                    control->objectName().startsWith(QStringLiteral("qt_"))) {
                    continue;
                }
                QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
                QVERIFY2(!control->toolTip().isEmpty() || qobject_cast<TKJVGrid*>(control) != nullptr,
                         qPrintable(control->objectName()));
            }
        }
        // The check boxes of the selection column say what they do.
        const QAbstractItemModel& model = *f.Flex().ConjFlex_Grid->model();
        QCOMPARE(model.data(model.index(kB, 0), Qt::ToolTipRole).toString(),
                 QStringLiteral("Show offer 2 in the chart"));
    }
};

QTEST_MAIN(KJVConjTabsTest)
#include "KJVConjTabsTest.moc"
