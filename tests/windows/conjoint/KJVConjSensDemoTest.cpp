// The Sensitivity tab and the optimiser over the demo project against the command-line tool run in
// process on the same project: the tab's table and tornado hold the tool's shares and willingness to pay
// of the chosen offer, the optimiser's best candidates are the tool's, a refused entry is shown and not
// taken, "Apply" puts the candidate into the scenario, with ranges on the intervals are the tool's, and
// every control is named in both languages.

#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include "cli/Cli.h"
#include "model/data/KJConj.h"
#include "model/data/KJConjRep.h"
#include "model/data/KJConjScenario.h"
#include "model/files/KJProject.h"
#include "support/ConjWindow.h"
#include "windows/common/KJVTornado.h"
#include "windows/conjoint/KJVConjSens.h"
#include "windows/conjoint/KJVConjSession.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/conjoint/KJVOptimizer_Form.h"
#include "windows/grid/KJVGrid.h"
#include "xr/XRLocale.h"
#include "xr/XRStrings.h"
#include "yac/YACLangStr.h"

using kjv::TKJVConjSensView;

namespace {

const QString kDemo = QStringLiteral(QUANTELLO_BINARY_DIR "/projects/demo/demo.ztw");

// Every TDemo loads this same built demo project, and Tool hands the command-line entry point the
// same path, so the window's figures and the tool's come from one project file.
struct TDemo : guitest::TConjWindow {
    // Sens finds the sensitivity view by type and dereferences it, so a window without that view
    // ends the test. ShowSens turns the right-hand page control to its page, which each test does
    // before reading the tab.
    TDemo() : guitest::TConjWindow(kj::TKJProject::LoadProject(kDemo.toStdString())) {}
    TKJVConjSensView& Sens() const { return *FForm->findChild<TKJVConjSensView*>(); }
    void ShowSens() const { FForm->ConjR_PageControl->setCurrentWidget(Sens().ConjSens_Page); }
};

// Runs the command-line entry point in process and captures its standard output and error as
// strings. A non-zero exit logs the error text and returns an empty object, so the lookups that
// follow give undefined values and the comparisons fail instead of crashing.
QJsonObject Tool(const std::vector<std::string>& AArgs) {
    std::ostringstream out;
    std::ostringstream err;
    if (cli::RunCli(AArgs, out, err) != 0) {
        qWarning("quantello failed: %s", err.str().c_str());
        return {};
    }
    return QJsonDocument::fromJson(QByteArray::fromStdString(out.str())).object();
}

// Formats a fraction the way the grid shows a share: 0.25 becomes 25 with two decimals and a
// percent sign, "25.00%". It relies on the decimal mark that init sets to '.'.
QString Percent(double AShare) {
    return QString::fromStdString(xr::FloatToFixedStr(AShare * 100, 2)) + QStringLiteral("%");
}

} // namespace

class KJVConjSensDemoTest : public QObject {
    Q_OBJECT

private slots:
    // English texts and the '.' decimal mark make the label captions and Percent's strings match
    // what the grid prints.
    void init() {
        yac::SetCurrentLang(yac::LangEN);
        xr::SetDecimalMark('.');
    }
    // A check that fails inside the two-language loop leaves Polish set; this puts English back
    // before the next test.
    void cleanup() { yac::SetCurrentLang(yac::LangEN); }

    void TableAndTornadoHoldTheToolsSensitivity() {
        // A fresh window for each offer. The scenario grid's row 0 is its header, so offer k is on
        // row k + 1.
        for (const int offer : {0, 3}) {
            TDemo d;
            d.Scen().SelectRow(offer + 1);
            d.ShowSens();
            QCOMPARE(d.Sens().ChosenOffer(), offer);
            QCOMPARE(d.Sens().Sensitivity().FOffer, offer);
            const QJsonObject tool = Tool({"sensitivity", kDemo.toStdString(), "--offer", std::to_string(offer)});
            const kjv::TKJVGrid& grid = *d.Sens().ConjSens_Grid;
            QCOMPARE(grid.ColCount(), 4); // attribute, level, share, willingness to pay (the demo has a price)
            int row = 1;
            // The grid lists levels in the tool's order, attribute after attribute, from row 1 on.
            for (const QJsonValue attr : tool["attributes"].toArray()) {
                // The start values lie outside the share range 0 to 1, so the first non-null share
                // replaces both.
                double low = 2;
                double high = -1;
                for (const QJsonValue level : attr.toObject()["levels"].toArray()) {
                    const QJsonValue share = level.toObject()["share"];
                    // A level whose share the tool gives as null shows an empty cell.
                    QCOMPARE(grid.Text(row, 2), share.isNull() ? QString() : Percent(share.toDouble()));
                    if (!share.isNull()) {
                        low = std::min(low, share.toDouble());
                        high = std::max(high, share.toDouble());
                    }
                    const QJsonValue wtp = level.toObject()["wtp"];
                    if (!wtp.isNull()) {
                        // Only the absolute value with two decimals is looked for inside the cell,
                        // so the cell's sign and currency text don't affect the match.
                        QVERIFY(grid.Text(row, 3).contains(QString::number(std::fabs(wtp.toDouble()), 'f', 2)));
                    }
                    ++row;
                }
                // The attribute's bar spans its lowest to its highest share.
                bool found = false;
                for (const auto& bar : d.Sens().ConjSens_Chart->Bars()) {
                    if (std::fabs(bar.FLow - low) < 1e-12 && std::fabs(bar.FHigh - high) < 1e-12) {
                        found = true;
                    }
                }
                QVERIFY(found);
            }
            // One row per level plus the header: a row beyond the tool's levels would fail here.
            QCOMPARE(row, grid.RowCount());
            // The tornado's centre line is the chosen offer's own share.
            QCOMPARE(d.Sens().ConjSens_Chart->Center(), tool["share"].toDouble());
            // Widest first.
            const auto& bars = d.Sens().ConjSens_Chart->Bars();
            // Bars are sorted by the width of their span, each no wider than the one before.
            for (std::size_t i = 1; i < bars.size(); ++i) {
                QVERIFY(bars[i - 1].FHigh - bars[i - 1].FLow >= bars[i].FHigh - bars[i].FLow);
            }
            QVERIFY(d.Sens().TableCopyText().contains(QStringLiteral("Willingness to pay")));
        }
    }

    // With ranges on, the table's low and high and the tornado's whiskers are the tool's --ci intervals at
    // the window's bootstrap options (1000 replicates, seed 0, 95 %); under logit there are none, and the
    // tab says so.
    void RangesAreTheToolsIntervals() {
        // Offer 1 is on scenario row 2. Clicking the check box turns ranges on. Under the demo's
        // rule the intervals exist, so the explanatory label stays hidden.
        const int offer = 1;
        TDemo d;
        d.Scen().SelectRow(offer + 1);
        d.ShowSens();
        d.FForm->ShowRanges_CheckBox->click();
        QVERIFY(d.Sens().Sensitivity().FRanges);
        // isVisibleTo checks visibility relative to the form, whether or not the window itself is
        // on screen.
        QVERIFY(!d.Sens().ConjSensRanges_Label->isVisibleTo(d.FForm.get()));
        const QJsonObject tool =
            Tool({"sensitivity", kDemo.toStdString(), "--offer", std::to_string(offer), "--ci", "0.95"});
        const kjv::TKJVGrid& grid = *d.Sens().ConjSens_Grid;
        QCOMPARE(grid.ColCount(), 6); // attribute, level, share, low, high, willingness to pay
        QCOMPARE(grid.Text(0, 3), QStringLiteral("Low"));
        QCOMPARE(grid.Text(0, 4), QStringLiteral("High"));
        int row = 1;
        int whiskers = 0;
        for (const QJsonValue attr : tool["attributes"].toArray()) {
            for (const QJsonValue value : attr.toObject()["levels"].toArray()) {
                const QJsonObject level = value.toObject();
                // The tool gives an interval exactly where it gives a share.
                QCOMPARE(level["low"].isNull(), level["share"].isNull());
                // Grid columns 3 and 4 hold the interval's low and high ends.
                for (const auto& [col, key] : {std::pair(3, "low"), std::pair(4, "high")}) {
                    QCOMPARE(grid.Text(row, col), level[key].isNull() ? QString() : Percent(level[key].toDouble()));
                }
                // An end of a bar at this level carries this interval.
                for (const auto& bar : d.Sens().ConjSens_Chart->Bars()) {
                    // A bar end is matched to this level by exact equality of its share and its
                    // interval's low end, so the window's figures must equal the tool's to the
                    // bit.
                    if (!level["share"].isNull() && bar.FLow == level["share"].toDouble() &&
                        bar.FLowFrom == level["low"].toDouble()) {
                        QVERIFY(std::fabs(bar.FLowTo - level["high"].toDouble()) < 1e-15);
                        ++whiskers;
                    }
                }
                ++row;
            }
        }
        QCOMPARE(row, grid.RowCount());
        // Each bar must have been matched at least once.
        QVERIFY(whiskers >= static_cast<int>(d.Sens().ConjSens_Chart->Bars().size()));
        // The first bar's tooltip shows a range written with an en dash.
        QVERIFY(d.Sens().ConjSens_Chart->BarTip(0).contains(QStringLiteral(" – ")));
        // Off: as before.
        d.FForm->ShowRanges_CheckBox->click();
        QCOMPARE(grid.ColCount(), 4);
        QVERIFY(!d.Sens().ConjSens_Chart->Bars().front().HasIntervals());
        // Another rule: no intervals, said in the tab.
        d.FForm->ShowRanges_CheckBox->click();
        d.FProject->FShareRule = kj::TKJShareRuleKind::Logit;
        d.Sens().RefreshView(false);
        QVERIFY(!d.Sens().Sensitivity().FRanges);
        QCOMPARE(grid.ColCount(), 4);
        QVERIFY(d.Sens().ConjSensRanges_Label->isVisibleTo(d.FForm.get()));
        QVERIFY(d.Sens().ConjSensRanges_Label->text().contains(QStringLiteral("first-choice")));
    }

    void OptimiserListsTheToolsBestAndAppliesOne() {
        TDemo d;
        // The market is simulated at once so that InputFor has the market's result for the shown
        // scenario.
        d.AddScenario("Opt");
        d.ShowSens();
        const int offer = 2;
        kj::TKJProject& project = *d.FProject;
        d.FForm->Session().SimulateMarketNow();
        kj::TKJConjScenario& shown = *d.FForm->ScenMain();
        kjv::TKJVOptimizer_Form dialog(d.FForm->Session().InputFor(shown), offer, true, d.FForm.get());
        // Tick FLAVOUR, PACK and PRICE only.
        const kj::TKJConj& conj = *project.FConj;
        // List row r stands for the study's attribute r + 1. Only the three attributes the tool is
        // told to vary stay ticked.
        for (int row = 0; row < dialog.OptAttrs_List->count(); ++row) {
            const std::string id = conj.At(row + 1)->FID;
            dialog.OptAttrs_List->item(row)->setCheckState(
                id == "FLAVOUR" || id == "PACK" || id == "PRICE" ? Qt::Checked : Qt::Unchecked);
        }
        // Index 1 is paired below with the tool's revenue objective.
        dialog.OptObjective_ComboBox->setCurrentIndex(1);
        // A price step of 0 is refused: Run returns false, the status label names the price step
        // and the edit gets a border style.
        dialog.OptPriceStep_Edit->setText(QStringLiteral("0"));
        QVERIFY(!dialog.Run());
        QVERIFY(dialog.OptStatus_Label->text().contains(QStringLiteral("price step")));
        QVERIFY(dialog.OptPriceStep_Edit->styleSheet().contains(QStringLiteral("border")));
        dialog.OptPriceStep_Edit->setText(QStringLiteral("0.2"));
        QVERIFY(dialog.Run());
        const QJsonObject tool = Tool({"optimize", kDemo.toStdString(), "--offer", std::to_string(offer), "--vary",
                                       "FLAVOUR,PACK,PRICE", "--objective", "revenue", "--price-step", "0.2"});
        const QJsonArray best = tool["candidates"].toArray();
        // The same number of candidates in the same order, each objective within 1e-12 of the
        // tool's.
        QCOMPARE(static_cast<int>(dialog.Result().FBest.size()), best.size());
        QCOMPARE(dialog.OptResult_Table->rowCount(), best.size());
        for (int i = 0; i < best.size(); ++i) {
            QVERIFY(std::fabs(dialog.Result().FBest[static_cast<std::size_t>(i)].FObjective -
                              best[i].toObject()["objective"].toDouble()) < 1e-12);
        }
        // The count of evaluated candidates is the tool's exactly.
        QCOMPARE(dialog.Result().FEvaluated, tool["evaluated"].toInteger());
        QVERIFY(dialog.OptApply_Button->isEnabled());
        // Choosing the best row and pressing Apply sets Chosen; the form then writes that
        // candidate into the offer.
        dialog.OptResult_Table->selectRow(0);
        dialog.OptApply_Button->click();
        QVERIFY(dialog.Chosen() != nullptr);
        d.FForm->ApplyOfferCandidate(offer, dialog.Vary(), *dialog.Chosen());
        const QJsonObject levels = best[0].toObject()["levels"].toObject();
        const kj::TKJConjOffer& changed = *d.FForm->ScenMain()->Offer(offer);
        // The price level is compared as a value. The pack level is stored as an index into the
        // attribute's level IDs, so it is compared through that ID string.
        QCOMPARE(changed.FAttrLvl[static_cast<std::size_t>(conj.GetAttrIdxByID("PRICE"))], levels["PRICE"].toDouble());
        QCOMPARE(QString::fromStdString(conj.GetAttrByID("PACK")->FLvlIDs[static_cast<std::size_t>(
                     changed.FAttrLvl[static_cast<std::size_t>(conj.GetAttrIdxByID("PACK"))])]),
                 levels["PACK"].toString());
        // Applying a candidate marks the report as changed.
        QVERIFY(d.FForm->ConjRep().FModified);
    }

    void EveryControlIsNamedInBothLanguages() {
        // The language is set before the window is built, and SetLangSet applies its texts. Polish
        // runs first, so cleanup is what restores English if a check fails.
        for (const std::uint8_t lang : {yac::LangPL, yac::LangEN}) {
            yac::SetCurrentLang(lang);
            TDemo d;
            d.FForm->SetLangSet();
            d.ShowSens();
            QCOMPARE(d.FForm->ConjR_PageControl->tabText(d.FForm->ConjR_PageControl->currentIndex()),
                     lang == yac::LangPL ? QStringLiteral("Wrażliwość") : QStringLiteral("Sensitivity"));
            const QList<QWidget*> sens{d.Sens().ConjSens_Chart, d.Sens().ConjSens_Grid,
                                       d.Sens().ConjSensOptimize_Button, d.Sens().ConjSensOffer_Label,
                                       d.Sens().ConjSensRanges_Label};
            kj::TKJProject& project = *d.FProject;
            const kj::TKJSimContext context = project.SimContext();
            // A dialog built from the shown scenario's input, with no run yet, has Apply disabled.
            kjv::TKJVOptimizer_Form dialog(d.FForm->ScenMain()->SimInput(context), 0, false, d.FForm.get());
            QVERIFY(!dialog.OptApply_Button->isEnabled());
            QList<QWidget*> all = sens;
            all << dialog.OptAttrs_List << dialog.OptObjective_ComboBox << dialog.OptUnitCost_Edit
                << dialog.OptPriceStep_Edit << dialog.OptRun_Button << dialog.OptResult_Table << dialog.OptApply_Button
                << dialog.OptClose_Button;
            for (QWidget* w : all) {
                // Each failure message carries the widget's object name, so the one that lacks a
                // name or a tooltip can be told.
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
                QVERIFY2(!w->toolTip().isEmpty(), qPrintable(w->objectName()));
            }
            QCOMPARE(dialog.OptRun_Button->text(),
                     lang == yac::LangPL ? QStringLiteral("Szukaj") : QStringLiteral("Run"));
        }
    }
};

QTEST_MAIN(KJVConjSensDemoTest)
#include "KJVConjSensDemoTest.moc"
