// End to end on a copy of the demo project: the viewer's main window opens it, the market data window
// changes a share, the forecasts of the brand that is not on the market and a group assignment, the
// conjoint window hears of the new market only when it comes to the front again, the main window closes
// (saving beside the project), and the command-line tool reads the saved base scenario back: unpack
// shows the new values, simulate the reach the new forecasts imply.
#include <nlohmann/json.hpp>
#include <sstream>

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "../cli/support/CliTestSupport.h"
#include "model/files/KJProject.h"
#include "model/settings/KJUser.h"
#include "support/GridEditing.h"
#include "windows/grid/KJVGrid.h"
#include "windows/main/KJV_Form.h"
#include "windows/main/KJV_FormProject.h"
#include "windows/market/KJVMarket_Form.h"
#include "xr/XRDialogs.h"
#include "xr/XRLocale.h"
#include "yac/YACLangStr.h"

using guitest::PickEntry;
using guitest::TypeNumber;
using kjv::TKJVGrid;
using nlohmann::json;

namespace {

QString DemoFile(const char* AExt) {
    return QStringLiteral(QUANTELLO_BINARY_DIR "/projects/demo/demo.") + QLatin1String(AExt);
}

using clitest::RunTool;
using clitest::TRun;

// Stands in for the conjoint window: counts the main window's calls that the market changed and notes
// the first offer's share it would simulate with.
class TMarketWatcher final : public kjv::TKJVAnalysisForm {
public:
    explicit TMarketWatcher(kjv::TKJVProjectSession& ASession)
        : TKJVAnalysisForm(QStringLiteral("TMarketWatcher"), QStringLiteral("Watcher"), nullptr), FSession(ASession) {}
    void SetLangSet() override {}
    void RefreshN() override {}
    void RefreshGrids() override {}
    void OnMarketChanged() override {
        ++FCalls;
        FShare = FSession.Project()->FMarket->Offer(0)->FBaseParams[0];
    }
    int FCalls = 0;
    double FShare = 0;

private:
    kjv::TKJVProjectSession& FSession;
};

} // namespace

class KJVMarketDemoTest : public QObject {
    Q_OBJECT

private slots:
    void MarketEditsReachTheSavedBaseScenarioAndTheSimulation() {
        if (!QFile::exists(DemoFile("ztw"))) {
            QSKIP("the demo project is not built (target demo_project)");
        }
        QTemporaryDir config;
        QTemporaryDir dir;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        const xr::TXRDecimalMarkScope mark('.');
        yac::SetCurrentLang(yac::LangEN);
        for (const char* ext : {"ztw", "zwn", "zwa", "zwp"}) {
            const QString target = dir.filePath(QStringLiteral("demo.") + QLatin1String(ext));
            QVERIFY(QFile::copy(DemoFile(ext), target));
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
        }
        const std::string ztw = dir.filePath("demo.ztw").toStdString();
        const std::string zwn = dir.filePath("demo.zwn").toStdString();

        xr::TXRScriptedDialogsScope dialogs;
        kj::TKJVUser user;
        {
            kjv::TKJVProjectSession session(user);
            kjv::TKJVMain_Form form(dir.path().toStdString() + "/", session.Hooks(), user);
            session.InstallChildFactories(form);
            form.SetChildFactory(kjv::TKJVChildKind::Market, kjv::MarketFormFactory(session, user));
            QPointer<TMarketWatcher> watcher;
            form.SetChildFactory(kjv::TKJVChildKind::Conj, [&session, &watcher]() -> kjv::TKJVAnalysisForm* {
                watcher = new TMarketWatcher(session);
                return watcher;
            });
            form.show();
            QVERIFY(form.OpenProject(ztw));
            form.ShowConjForm();
            QVERIFY(watcher != nullptr);
            QCOMPARE(watcher->FCalls, 1);
            auto* marketButton = form.findChild<QWidget*>(QStringLiteral("Market_Button"));
            QVERIFY(marketButton != nullptr && marketButton->isVisible());
            QVERIFY(form.findChild<QGroupBox*>(QStringLiteral("MainFilter_Group"))->isVisible());
            form.ShowMarketForm();
            auto* market = qobject_cast<kjv::TKJVMarketMain_Form*>(form.ChildForm(kjv::TKJVChildKind::Market));
            QVERIFY(market != nullptr);
            QCOMPARE(form.FormZOrder().front(), kjv::TKJVChildKind::Market);
            // The filter and weight belong to the other windows.
            QVERIFY(!form.findChild<QGroupBox*>(QStringLiteral("MainFilter_Group"))->isVisible());
            QVERIFY(!form.findChild<QGroupBox*>(QStringLiteral("MainWeight_Group"))->isVisible());

            TKJVGrid& grid = *market->BaseScen_Grid;
            QCOMPARE(grid.Text(2, 4), QString("Złoty Sad"));
            QCOMPARE(grid.Text(6, 4), QString(" Nordic Juice"));
            TypeNumber(grid, 2, market->BaseScenShareCol(), "30.5");
            QCOMPARE(grid.Text(1, market->BaseScenShareCol()), QString("99.50"));
            market->ShowForecasts_Check->setChecked(true);
            TypeNumber(grid, 6, market->ForecastCol(), "40");
            TypeNumber(grid, 6, market->ForecastCol() + 5, "60");
            // Nordic Juice moves from the premium to the economy segment.
            TKJVGrid& assign = *market->AttrGroupBy_Grid;
            QCOMPARE(assign.Text(0, 2), QString("Price segment"));
            QCOMPARE(assign.Text(5, 1), QString("Nordic Juice"));
            QCOMPARE(assign.Text(5, 2), QString("Premium"));
            PickEntry(assign, 5, 2, "Economy");
            QCOMPARE(assign.Text(5, 2), QString("Economy"));
            // Nothing was recalculated while the market window was in front; the conjoint window sees the
            // new market when it comes to the front again.
            QCOMPARE(watcher->FCalls, 1);
            form.ShowConjForm();
            QCOMPARE(watcher->FCalls, 2);
            QCOMPARE(watcher->FShare, 30.5);
            form.close();
        }
        QVERIFY2(dialogs->Calls().empty(), dialogs->Calls().empty() ? "" : dialogs->Calls()[0].FText.c_str());

        const TRun unpack = RunTool({"unpack", zwn});
        QCOMPARE(unpack.FCode, 0);
        const std::string& text = unpack.FOut;
        QVERIFY2(text.find("BaseParams = 30.50, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00;") != std::string::npos,
                 text.c_str());
        QVERIFY2(text.find("BaseParams = 0.00, 40.00, 30.00, 45.00, 55.00, 60.00, 35.00, 45.00, 50.00;") !=
                     std::string::npos,
                 text.c_str());
        QVERIFY2(text.find("Name = \"[PL]Premium[EN]Premium\";\n      AttrLvlIDs = \"HORT\";") != std::string::npos,
                 text.c_str());
        QVERIFY2(text.find("Name = \"[PL]Ekonomiczne[EN]Economy\";\n      AttrLvlIDs = \"BABEL\", \"NORD\";") !=
                     std::string::npos,
                 text.c_str());

        const TRun simulate = RunTool({"simulate", ztw, "--report", dir.filePath("demo.zwp").toStdString()});
        QCOMPARE(simulate.FCode, 0);
        const json sim = json::parse(simulate.FOut);
        const double reach = (0.40 + 0.30 + 0.45 + 0.55) / 4 * (0.60 + 0.35 + 0.45 + 0.50) / 4;
        const json& current = sim["scenarios"][0]["offers"][4];
        QCOMPARE(current["levels"][0].get<std::string>(), std::string("Nordic Juice"));
        QVERIFY(qAbs(current["reach"].get<double>() - reach) < 1e-12);
        // In the launch scenario the new brand keeps at most that part of its first choices' weight (ties
        // split a respondent's weight further).
        const json& launch = sim["scenarios"][1]["offers"][4];
        QCOMPARE(launch["active"].get<bool>(), true);
        QVERIFY(qAbs(launch["reach"].get<double>() - reach) < 1e-12);
        const double share = launch["share"].get<double>();
        const double bound = launch["first_choice_weight"].get<double>() * reach / sim["filtered_weight"].get<double>();
        QVERIFY2(share > 0.9 * bound && share <= bound + 1e-12, qPrintable(QString("%1 of %2").arg(share).arg(bound)));
        // The market weight follows the new share (a proportion of the whole sample, as the weight is
        // derived; the market's shares need not add up to 100 %).
        const TRun weighted = RunTool({"simulate", ztw, "--weight", "1", "--share-base", "sample"});
        QCOMPARE(weighted.FCode, 0);
        QVERIFY(qAbs(json::parse(weighted.FOut)["scenarios"][0]["offers"][0]["share"].get<double>() - 0.305) < 1e-9);
    }
};

QTEST_MAIN(KJVMarketDemoTest)
#include "KJVMarketDemoTest.moc"
