// Confidence ranges and segments in the conjoint window over the demo project, against the command-line
// tool run in process on the same project: the Preferences tab's ranges and effective N are the tool's
// `--ci 0.95` figures, and the Segments tab's shares per region are the tool's `--by REGION`, both to the
// decimals shown; the switch is kept for the next window; "Export all" writes both as numbers.

#include <cmath>
#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "cli/Cli.h"
#include "common/XlsxReader.h"
#include "model/data/KJConj.h"
#include "model/files/KJProject.h"
#include "support/ConjWindow.h"
#include "windows/conjoint/KJVConjFlex.h"
#include "windows/conjoint/KJVConjPref.h"
#include "windows/conjoint/KJVConjSegments.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/grid/KJVGrid.h"
#include "xr/XRLocale.h"
#include "xr/XRStrings.h"
#include "yac/YACLangStr.h"

using kjv::TKJVConjMain_Form;

namespace {

// The demo project's path is fixed at build time under the binary directory; init skips every test
// when that file has not been produced.
const QString kDemo = QStringLiteral(QUANTELLO_BINARY_DIR "/projects/demo/demo.ztw");

// Each test builds its own TDemo, so the project is loaded from disk afresh and no window state
// carries over between tests.
struct TDemo : guitest::TConjWindow {
    TDemo() : guitest::TConjWindow(kj::TKJProject::LoadProject(kDemo.toStdString())) {}
};

// Runs the command-line entry point in this process as "simulate <demo path>" followed by the
// given flags. For example, {"--ci", "0.95"} becomes {"simulate", path, "--ci", "0.95"}. On a
// nonzero exit it logs the tool's stderr and returns an empty object, so the callers'
// QVERIFY(!offers.isEmpty()) checks fail cleanly instead of indexing missing data.
QJsonObject Simulate(const std::vector<std::string>& AArgs) {
    std::vector<std::string> args{"simulate", kDemo.toStdString()};
    args.insert(args.end(), AArgs.begin(), AArgs.end());
    std::ostringstream out;
    std::ostringstream err;
    if (cli::RunCli(args, out, err) != 0) {
        qWarning("simulate failed: %s", err.str().c_str());
        return {};
    }
    // If stdout is not a JSON object, object() yields an empty object, and the caller's isEmpty
    // checks fail in the same way.
    return QJsonDocument::fromJson(QByteArray::fromStdString(out.str())).object();
}

// Builds the expected cell text with two decimals, so the grid is compared to the tool by exact
// string equality. It depends on the decimal mark that init sets.
QString Percent(double AValue) {
    return QString::fromStdString(xr::PercentStr(AValue, 2));
}

} // namespace

class KJVConjRangesDemoTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, fixing the language and decimal mark so that labels such as "Region",
    // "Segments" and "Low" and the percent strings are predictable.
    void init() {
        if (!QFile::exists(kDemo)) {
            QSKIP("the demo project is not built (target demo_project)");
        }
        yac::SetCurrentLang(yac::LangEN);
        xr::SetDecimalMark('.');
        TKJVConjMain_Form::KeptShowRanges() = false;
    }
    // Resets the switch again so that a test which clicked it cannot leave it on for the next one.
    void cleanup() { TKJVConjMain_Form::KeptShowRanges() = false; }

    void PreferenceRangesAreTheCommandLines() {
        TDemo demo;
        TKJVConjMain_Form& form = *demo.FForm;
        const kjv::TKJVGrid& pref = *form.PrefView()->ConjPref_Grid;
        QVERIFY(!form.ShowRanges_CheckBox->isChecked()); // off by default
        // Column 9 is the range column; a width of 0 is how it stays hidden while the switch is
        // off.
        QCOMPARE(pref.ColWidth(9), 0);
        // isVisibleTo checks visibility relative to the form, so it works whether or not the form
        // is on screen.
        QVERIFY(!form.EffN_Label->isVisibleTo(&form));
        form.ShowRanges_CheckBox->click();
        QVERIFY(form.ShowRanges());
        QVERIFY(pref.ColWidth(9) > 0);
        // Clicking the switch also stores it for the next window opened.
        QCOMPARE(TKJVConjMain_Form::KeptShowRanges(), std::optional<bool>(true));

        const QJsonObject cli = Simulate({"--ci", "0.95", "--threads", "1"});
        // Only the first scenario's offers are read; grid row 0 is the header, so offer i sits on
        // row i+1 (offer 0 on row 1).
        const QJsonArray offers = cli["scenarios"].toArray()[0].toObject()["offers"].toArray();
        QVERIFY(!offers.isEmpty());
        for (int i = 0; i < offers.size(); ++i) {
            const QJsonObject offer = offers[i].toObject();
            // Active offers show "low – high" with an en dash between two percents; inactive
            // offers show a single "-".
            const QString expected =
                offer["active"].toBool()
                    ? Percent(offer["low"].toDouble()) + QStringLiteral(" – ") + Percent(offer["high"].toDouble())
                    : QStringLiteral("-");
            QCOMPARE(pref.Text(i + 1, 9), expected);
        }
        // The label shows effective N cut down to an integer: 812.7 from the tool must appear as
        // "= 812".
        const int effective = static_cast<int>(std::floor(cli["effective_n"].toDouble()));
        QVERIFY(form.EffN_Label->isVisibleTo(&form));
        QVERIFY(form.EffN_Label->text().endsWith(QStringLiteral("= %1").arg(effective)));

        // Compared with itself, every change's range is 0 and none is marked.
        form.ConjScenComp_ComboBox->setCurrentIndex(1);
        // The change column appears only once a comparison scenario is picked.
        QVERIFY(pref.ColWidth(10) > 0);
        for (int i = 0; i < offers.size(); ++i) {
            // With zero-width ranges nothing differs, so no cell may carry a '*' or be bold.
            QVERIFY(!pref.Text(i + 1, 10).contains(QLatin1Char('*')));
            QVERIFY(!pref.IsBold(i + 1, 10));
        }
    }

    // "Export all" with the switch on and the Segments tab showing Region: the current market's preferences
    // sheet holds the ranges of `--ci 0.95` as numbers, its segments sheet the shares of `--by REGION`, and
    // the About sheet says so.
    void ExportAllHoldsTheRangesAndSegmentsShown() {
        TDemo demo;
        TKJVConjMain_Form& form = *demo.FForm;
        form.ShowRanges_CheckBox->click();
        // Dereferences the first segments view among the form's children; the test assumes the
        // form always has one.
        auto& seg = *form.findChild<kjv::TKJVConjSegView*>();
        form.ConjR_PageControl->setCurrentWidget(&seg);
        // If "Region" were missing, findText would give -1 and clear the choice, and the Table()
        // check below would fail.
        seg.SegVar_ComboBox->setCurrentIndex(seg.SegVar_ComboBox->findText(QStringLiteral("Region")));
        QVERIFY(seg.Table().has_value());
        // The temporary folder and the workbook are removed when the test returns.
        QTemporaryDir folder;
        const std::string path = folder.path().toStdString() + "/all.xlsx";
        std::string error;
        QVERIFY2(form.ExportAllTo(path, &error), error.c_str());
        const std::optional<test::TXlsxBook> book = test::ReadXlsx(path);
        QVERIFY(book.has_value());
        const test::TXlsxSheet* pref = book->Sheet("Pref 0 Current market");
        const test::TXlsxSheet* segments = book->Sheet("Segm 0 Current market");
        const test::TXlsxSheet* about = book->Sheet("About");
        QVERIFY(pref != nullptr && segments != nullptr && about != nullptr);

        // One tool run yields both the ranges and the per-region shares that the two sheets must
        // hold.
        const QJsonObject cli = Simulate({"--ci", "0.95", "--by", "REGION", "--threads", "1"});
        const QJsonObject market = cli["scenarios"].toArray()[0].toObject();
        const QJsonArray offers = market["offers"].toArray();
        QVERIFY(!offers.isEmpty());
        int low = -1;
        // Searches header row 1, columns 0 to 31, for "Low" and stops at the first match; low
        // stays -1 if it is absent.
        for (int c = 0; c < 32 && low < 0; ++c) {
            if (const test::TXlsxCell* cell = pref->Cell(1, c); cell != nullptr && cell->FText == "Low") {
                low = c;
            }
        }
        // Requiring low > 0 ensures a column exists on its left, and that column must be the
        // share.
        QVERIFY(low > 0);
        QCOMPARE(pref->Cell(1, low - 1)->FText, std::string("Share"));
        for (int i = 0; i < offers.size(); ++i) {
            const QJsonObject offer = offers[i].toObject();
            // Sheet data starts on row 2, so offer i is on row i+2, with High just right of Low.
            const test::TXlsxCell* lowCell = pref->Cell(i + 2, low);
            const test::TXlsxCell* highCell = pref->Cell(i + 2, low + 1);
            QVERIFY(lowCell != nullptr && highCell != nullptr);
            // For an inactive offer only the Low cell is checked, and it must hold the text "-".
            if (!offer["active"].toBool()) {
                QCOMPARE(lowCell->FText, std::string("-"));
                continue;
            }
            // The values are compared exactly as doubles, so the export must store full numbers,
            // not rounded text.
            QVERIFY(lowCell->FNumber && highCell->FNumber);
            QCOMPARE(lowCell->FValue, offer["low"].toDouble());
            QCOMPARE(highCell->FValue, offer["high"].toDouble());
        }
        const QJsonArray values = market["segments"].toArray();
        QVERIFY(!values.isEmpty());
        for (int v = 0; v < values.size(); ++v) {
            // Region v is in column v+2 and offer i on row i+5; for example, the first region's
            // first offer is cell (5, 2). A null share must appear as "-".
            const QJsonArray shares = values[v].toObject()["shares"].toArray();
            for (int i = 0; i < shares.size(); ++i) {
                const test::TXlsxCell* cell = segments->Cell(i + 5, v + 2);
                QVERIFY(cell != nullptr);
                if (shares[i].isNull()) {
                    QCOMPARE(cell->FText, std::string("-"));
                } else {
                    QVERIFY(cell->FNumber);
                    QCOMPARE(cell->FValue, shares[i].toDouble());
                }
            }
        }
        // Scans column 0, rows 2 to 63, for the label and returns column 1's text, or an empty
        // string if that cell is missing. "<absent>" marks a label not found, so a failure message
        // shows which row is missing.
        const auto aboutValue = [about](const std::string& ALabel) {
            for (int r = 2; r < 64; ++r) {
                if (const test::TXlsxCell* cell = about->Cell(r, 0); cell != nullptr && cell->FText == ALabel) {
                    return about->Cell(r, 1) != nullptr ? about->Cell(r, 1)->FText : std::string();
                }
            }
            return std::string("<absent>");
        };
        QCOMPARE(aboutValue("Confidence ranges"), std::string("shown"));
        QCOMPARE(aboutValue("Range level"), std::string("0.95"));
        // The tool ran without replicate or seed flags, and the About sheet must record 1000 and 0
        // for the figures it matched.
        QCOMPARE(aboutValue("Bootstrap replicates"), std::string("1000"));
        QCOMPARE(aboutValue("Bootstrap seed"), std::string("0"));
        QCOMPARE(aboutValue("Segments variable"), std::string("REGION Region"));
    }

    void FlexibilityBandsFollowTheSwitch() {
        TDemo demo;
        TKJVConjMain_Form& form = *demo.FForm;
        auto& flex = *form.findChild<kjv::TKJVConjFlexView*>();
        form.ConjR_PageControl->setCurrentWidget(&flex);
        // Combo positions are one less than the model's attribute index for PRICE.
        flex.ConjFlexAttr_ComboBox->setCurrentIndex(demo.FProject->FConj->GetAttrIdxByID("PRICE") - 1);
        kjv::TKJVGrid& grid = *flex.ConjFlex_Grid;
        int ticked = 0;
        // Ticks checkbox cells row by row, starting below the fixed rows, until at least two are
        // ticked; the next line expects exactly two curves.
        for (int r = grid.FixedRows(); r < grid.RowCount() && ticked < 2; ++r) {
            for (int c = 0; c < grid.ColCount(); ++c) {
                if (grid.HasCheckBox(r, c)) {
                    grid.SetChecked(r, c, true, true);
                    ++ticked;
                }
            }
        }
        QCOMPARE(flex.CurveTitles().size(), 2);
        QCOMPARE(flex.BandCount(), 0); // no ranges until switched on
        form.ShowRanges_CheckBox->click();
        // Turning the switch on gives one band per curve, and turning it off again removes them
        // all.
        QCOMPARE(flex.BandCount(), 2); // a band per curve (every price allowed)
        form.ShowRanges_CheckBox->click();
        QCOMPARE(flex.BandCount(), 0);
    }

    void SegmentsAreTheCommandLines() {
        TDemo demo;
        TKJVConjMain_Form& form = *demo.FForm;
        auto& seg = *form.findChild<kjv::TKJVConjSegView*>();
        form.ConjR_PageControl->setCurrentWidget(&seg);
        // The tab title is compared in English, which relies on the language set in init.
        QCOMPARE(form.ConjR_PageControl->tabText(form.ConjR_PageControl->currentIndex()), QStringLiteral("Segments"));
        seg.SegVar_ComboBox->setCurrentIndex(seg.SegVar_ComboBox->findText(QStringLiteral("Region")));
        QVERIFY(seg.Table().has_value());
        const kjv::TKJVGrid& grid = *seg.ConjSeg_Grid;
        // Without --ci the tool gives shares only, which is all this grid shows.
        const QJsonObject cli = Simulate({"--by", "REGION", "--threads", "1"});
        const QJsonObject market = cli["scenarios"].toArray()[0].toObject();
        const QJsonArray segments = market["segments"].toArray();
        const QJsonArray offers = market["offers"].toArray();
        // Columns are offer, total, then one per region: three regions give five columns.
        QCOMPARE(grid.ColCount(), 2 + segments.size()); // offer, total, one per value
        for (int s = 0; s < segments.size(); ++s) {
            const QJsonObject segment = segments[s].toObject();
            // Row 0 holds each region's label, row 1 its respondent count, and offers start at row
            // 4, so offer 0 of region 0 is cell (4, 2).
            QVERIFY(grid.Text(0, s + 2).startsWith(segment["label"].toString()));
            QCOMPARE(grid.Text(1, s + 2), QString::number(segment["n"].toInt()));
            const QJsonArray shares = segment["shares"].toArray();
            for (int i = 0; i < shares.size(); ++i) {
                QCOMPARE(grid.Text(i + 4, s + 2),
                         shares[i].isNull() ? QStringLiteral("-") : Percent(shares[i].toDouble()));
            }
        }
        for (int i = 0; i < offers.size(); ++i) {
            const QJsonObject offer = offers[i].toObject();
            // Column 1 must match the tool's overall share for each offer.
            QCOMPARE(grid.Text(i + 4, 1),
                     offer["active"].toBool() ? Percent(offer["share"].toDouble()) : QStringLiteral("-"));
        }
        // The copy holds the table and the notes.
        const QString copy = seg.SegCopyText();
        // The copy starts with the tab-separated header row.
        QVERIFY(copy.startsWith(QStringLiteral("Offer\tTotal")));
        // Having at least as many line breaks as grid rows means every table row is present in the
        // copy.
        QCOMPARE(copy.count(QLatin1Char('\n')) >= grid.RowCount(), true);
    }
};

// Q_OBJECT is declared in this .cpp, so its moc output must be included here for the slots to
// link.
QTEST_MAIN(KJVConjRangesDemoTest)
#include "KJVConjRangesDemoTest.moc"
