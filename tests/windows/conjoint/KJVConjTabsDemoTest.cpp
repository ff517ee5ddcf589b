// The Flexibility and Comparison tabs over the demo project against the command-line tool run in
// process on the same project: the flexibility copy text of the current market holds the tool's curves
// for that attribute, and the current market compared with a copy of itself holds the tool's
// switching table of the current market with itself, both to the decimals shown.

#include <sstream>

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTabWidget>
#include <QtTest>

#include "cli/Cli.h"
#include "model/data/KJConj.h"
#include "model/files/KJProject.h"
#include "support/ConjWindow.h"
#include "windows/conjoint/KJVConjCompare.h"
#include "windows/conjoint/KJVConjFlex.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/grid/KJVGrid.h"
#include "xr/XRLocale.h"
#include "xr/XRStrings.h"
#include "yac/YACLangStr.h"

using kjv::TKJVConjMain_Form;

namespace {

// The path comes from the build directory, and init skips every test when the file is missing, so
// the tests below load it without checking.
const QString kDemo = QStringLiteral(QUANTELLO_BINARY_DIR "/projects/demo/demo.ztw");

// The conjoint window over the demo project as the viewer opens it (base scenario and all).
struct TDemo : guitest::TConjWindow {
    // Each test builds its own TDemo, so the project is read from disk afresh and no scenario or
    // tick carries over from one test to the next.
    TDemo() : guitest::TConjWindow(kj::TKJProject::LoadProject(kDemo.toStdString())) {}
};

// `quantello simulate <demo> AArgs...`, run in process: its JSON answer.
QJsonObject Simulate(const std::vector<std::string>& AArgs) {
    // The subcommand and the project come first, then the caller's options: {"--flex", "PRICE"}
    // runs simulate <demo> --flex PRICE.
    std::vector<std::string> args{"simulate", kDemo.toStdString()};
    args.insert(args.end(), AArgs.begin(), AArgs.end());
    std::ostringstream out;
    std::ostringstream err;
    // Output and errors go to string streams rather than the console; a nonzero code logs the
    // error text and yields an empty object.
    const int code = cli::RunCli(args, out, err);
    if (code != 0) {
        qWarning("simulate failed: %s", err.str().c_str());
        return {};
    }
    return QJsonDocument::fromJson(QByteArray::fromStdString(out.str())).object();
}

// A null entry becomes empty text, as the grid leaves that cell blank; any other value gets two
// decimals, so 45.0 becomes "45.00".
QString Cell(const QJsonValue& AValue) {
    return AValue.isNull() ? QString() : QString::fromStdString(xr::FloatToFixedStr(AValue.toDouble(), 2));
}

} // namespace

class KJVConjTabsDemoTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (!QFile::exists(kDemo)) {
            QSKIP("the demo project is not built (target demo_project)");
        }
        // English and the point mark are set before each test because the window's texts are
        // compared with strings formatted here by the same helpers.
        yac::SetCurrentLang(yac::LangEN);
        xr::SetDecimalMark('.');
    }

    void FlexCopyEqualsTheCommandLine_data() {
        QTest::addColumn<QString>("attr");
        QTest::newRow("categorical, not every flavour for every brand") << QStringLiteral("FLAVOUR");
        QTest::newRow("numeric") << QStringLiteral("PRICE");
        QTest::newRow("two levels") << QStringLiteral("SUGAR");
    }
    void FlexCopyEqualsTheCommandLine() {
        QFETCH(QString, attr);
        TDemo demo;
        auto& flex = *demo.FForm->findChild<kjv::TKJVConjFlexView*>();
        demo.FForm->ConjR_PageControl->setCurrentWidget(&flex);
        // The attribute selector has no entry for attribute 0, so entry a - 1 selects attribute a,
        // which FlexAttrIdx then confirms.
        const int a = demo.FProject->FConj->GetAttrIdxByID(attr.toStdString());
        QVERIFY(a > 0);
        flex.ConjFlexAttr_ComboBox->setCurrentIndex(a - 1);
        QCOMPARE(flex.FlexAttrIdx(), a);

        // Only the tool's first scenario is used, the current market the window opens on.
        const QJsonObject market = Simulate({"--flex", attr.toStdString()})["scenarios"].toArray()[0].toObject();
        const QJsonArray offers = market["offers"].toArray();
        const QJsonArray curves = market["flex"].toArray();
        const int levels = demo.FProject->FConj->At(a)->FLvlCount;
        const QStringList lines = flex.FlexCopyText(false).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), offers.size() + 2); // header, offers, weight and filter
        int inactive = 0;
        for (int i = 0; i < offers.size(); ++i) {
            const QStringList cells = lines[i + 1].split(QLatin1Char('\t'));
            const QJsonArray curve = curves[i].toArray();
            QCOMPARE(curve.size(), levels);
            const bool active = offers[i].toObject()["active"].toBool();
            inactive += active ? 0 : 1;
            for (int f = 0; f < levels; ++f) {
                const QString expected =
                    active ? QString::fromStdString(xr::PercentStr(curve[f].toDouble(), 2)) : QStringLiteral("-");
                // The level values are the last cells of a line, after the offer's labels: with 3
                // levels and 5 cells they are cells 2, 3 and 4.
                QCOMPARE(cells[cells.size() - levels + f], expected);
            }
        }
        // At least one offer must be active, or no number would have been compared.
        QVERIFY(inactive < offers.size());
    }

    void ComparisonWithACopyEqualsTheCommandLine() {
        TDemo demo;
        auto& comp = *demo.FForm->findChild<kjv::TKJVConjCompView*>();
        // Entry 0 of the compare selector compares nothing, so entry 2 is the copy added here.
        demo.AddScenario("Copy");
        demo.FForm->ConjScen_ComboBox->setCurrentIndex(0);     // the current market...
        demo.FForm->ConjScenComp_ComboBox->setCurrentIndex(2); // ...against its copy
        demo.FForm->ConjR_PageControl->setCurrentWidget(&comp);
        QVERIFY(comp.TableShown());

        // "0,0" asks the tool for scenario 0 against itself, the same pairing as the market
        // against its copy.
        const QJsonObject answer = Simulate({"--compare", "0,0"});
        const QJsonArray offers = answer["scenarios"].toArray()[0].toObject()["offers"].toArray();
        const QJsonArray table = answer["comparison"].toArray();
        const kjv::TKJVGrid& grid = *comp.ConjComp_Grid;
        // Two header rows (labels, then shares) and one label column put offer k in row k + 2 and
        // column k + 1.
        QCOMPARE(grid.RowCount(), offers.size() + 2);
        QCOMPARE(grid.ColCount(), offers.size() + 1);
        int filled = 0;
        for (int k = 0; k < offers.size(); ++k) {
            const QString share =
                QString::fromStdString(xr::PercentNumStr(offers[k].toObject()["share"].toDouble(), 2));
            QCOMPARE(grid.Text(k + 2, 0), share);
            QCOMPARE(grid.Text(1, k + 1), share);
            const QJsonArray row = table[k].toArray();
            for (int l = 0; l < offers.size(); ++l) {
                QCOMPARE(grid.Text(k + 2, l + 1), Cell(row[l]));
                // Counting the filled cells makes the final check fail if the tool's table is all
                // blank.
                filled += row[l].isNull() ? 0 : 1;
            }
        }
        QVERIFY(filled > 0);
    }
};

QTEST_MAIN(KJVConjTabsDemoTest)
#include "KJVConjTabsDemoTest.moc"
