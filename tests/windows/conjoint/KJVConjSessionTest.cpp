// The conjoint session off the window's thread: on a study of a million respondents (fewer under the
// sanitizers, whose instrumentation makes every record slower) a simulation runs on the worker while the
// window's event loop goes on (a timer fires, the status line shows the progress), a newer edit cancels
// the outdated run, Cancel ends a run within one chunk of records, and a run that ends puts exactly the
// figures of a simulation on the calling thread into the scenarios.
#include "windows/conjoint/KJVConjSession.h"

#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "model/data/KJConjRep.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/engine/KJProgress.h"
#include "model/engine/KJSimWalk.h"
#include "model/engine/KJSimulate.h"
#include "model/files/KJProject.h"
#include "support/ConjWindow.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/grid/KJVGrid.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUANTELLO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUANTELLO_TEST_SANITIZED 1
#endif
#endif

namespace {

#if defined(QUANTELLO_TEST_SANITIZED)
constexpr int kRecords = 200'000;
// The smaller study goes to the worker as the million does by default.
constexpr double kBackgroundFrom = 1e7;
#else
constexpr int kRecords = 1'000'000;
constexpr double kBackgroundFrom = 1e8; // the session's own
#endif
constexpr int kThreads = 2;
constexpr int kOffers = 40; // per saved scenario

// Four attributes, under the logit rule: a brand of four levels, two of three levels and a price of 10, 20 and 30; the
// utilities drawn uniformly with a fixed seed.
std::unique_ptr<kj::TKJProject> BigProject() {
    kj::TKJStudyBuilder builder(kRecords);
    builder.SurveyID("BIG");
    builder.CatAttr("BRAND", {"B0", "B1", "B2", "B3"});
    builder.CatAttr("A1", {"L0", "L1", "L2"});
    builder.CatAttr("A2", {"L0", "L1", "L2"});
    builder.NumAttr("PRICE", {10, 20, 30});
    std::uint64_t state = 12345;
    std::vector<double> values(static_cast<std::size_t>(kRecords));
    const int levels[] = {4, 3, 3, 3};
    for (int a = 0; a < 4; ++a) {
        for (int l = 0; l < levels[a]; ++l) {
            for (double& v : values) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                v = static_cast<double>(state >> 11) * (10.0 / 9007199254740992.0);
            }
            builder.LevelUtils(a, l, values);
        }
    }
    std::unique_ptr<kj::TKJProject> project = kj::MakeStudyProject(builder.Build());
    project->FThreads = kThreads;
    // The share of preference (logit) rule: its exponential per record and offer keeps a run long enough
    // for the status line to show (200 ms) on a fast machine too.
    project->FShareRule = kj::TKJShareRuleKind::Logit;
    project->FShareScale = 0.5;
    return project;
}

// Offer k of a saved scenario: its brand, levels and price spread over the levels.
void Spread(kj::TKJConjScenario& AScenario, int ASalt) {
    while (AScenario.Count() < kOffers) {
        AScenario.AddOffer(AScenario.Count() - 1);
    }
    for (int k = 0; k < kOffers; ++k) {
        kj::TKJConjOffer& o = *AScenario.Offer(k);
        o.FAttrLvl[0] = (k + ASalt) % 4;
        o.FAttrLvl[1] = (k / 4 + ASalt) % 3;
        o.FAttrLvl[2] = (k / 12) % 3;
        o.FAttrLvl[3] = 10.0 + (k * 7 + ASalt) % 21;
    }
}

// The records of one chunk of the simulation's walk over kRecords records.
std::int64_t ChunkRecords() {
    return kj::sim::TChunks(kRecords).FSize;
}

} // namespace

class KJVConjSessionTest : public QObject {
    Q_OBJECT

private slots:
    void RunsOffTheWindowThreadCancelsAndApplies() {
        guitest::TConjWindow w(BigProject());
        kjv::TKJVConjMain_Form& form = *w.Form;
        kjv::TKJVConjSession& session = form.Session();
        kj::TKJProject& project = *w.Project;
        session.SetBackgroundFrom(kBackgroundFrom);
        // Two saved scenarios of 40 offers each (copies of the current market, then widened).
        form.CopyScenario(0);
        form.CopyScenario(0);
        QCOMPARE(session.ConjRep().FScenarioList.Count(), 2);
        kj::TKJConjScenario& s1 = *session.ConjRep().FScenarioList.At(0);
        kj::TKJConjScenario& s2 = *session.ConjRep().FScenarioList.At(1);
        QTRY_VERIFY(!session.Running());
        Spread(s1, 1);
        session.ScenarioEdited(&s1);
        Spread(s2, 2);
        session.ScenarioEdited(&s2);
        QCOMPARE(form.ScenMain(), &s2);
        form.FillScenarioGrid(); // the grid shows S2's offers; the results follow below
        QCOMPARE(w.Scen().RowCount(), kOffers + 1);

        // The event loop's own timer: how often it fires while the worker simulates.
        int ticksWhileRunning = 0;
        QTimer ticker;
        ticker.setInterval(5);
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (session.Running()) {
                ++ticksWhileRunning;
            }
        });
        ticker.start();
        std::vector<bool> finished;
        double fractionAtEnd = -1;
        connect(&session, &kjv::TKJVConjSession::RunFinished, this, [&](bool ACompleted) {
            finished.push_back(ACompleted);
            fractionAtEnd = session.RunFraction();
        });
        QSignalSpy ready(&session, &kjv::TKJVConjSession::ResultsReady);

        // Comparing with S1 asks for S2 and S1: too much for the window's thread, a run starts.
        form.ConjScenComp_ComboBox->setCurrentIndex(2);
        QVERIFY(session.Running());
        QCOMPARE(ready.count(), 0);
        // A newer edit (an offer of S2 taken off the market in the grid) outdates it: it is cancelled
        // and the edit's run follows.
        emit w.Scen().CheckToggled(1, 3, false);
        QVERIFY(!s2.Offer(0)->FActive);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.empty(), 20000);
        QCOMPARE(finished.front(), false);
        QVERIFY(session.Running());

        // The status line shows the run's progress after a moment; its Cancel ends the run within a
        // chunk of records per thread (the chunk each thread is summing when asked).
        QTRY_VERIFY_WITH_TIMEOUT(form.ConjStatus_Panel->isVisible(), 20000);
        QVERIFY(form.ConjRunCancel_Button->isVisible());
        QVERIFY(form.ConjRun_ProgressBar->isVisible());
        QVERIFY(session.Running());
        // For a look at the status line: QUANTELLO_SHOTS_DIR names a folder for a picture of the window.
        if (const QString shots = qEnvironmentVariable("QUANTELLO_SHOTS_DIR"); !shots.isEmpty()) {
            form.grab().save(shots + QStringLiteral("/conj-session-running.png"));
        }
        const double fractionAtCancel = session.RunFraction();
        form.ConjRunCancel_Button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!session.Running(), 20000);
        QCOMPARE(finished.size(), std::size_t(2));
        QCOMPARE(finished.back(), false);
        QCOMPARE(ready.count(), 0);
        const double total = 2.0 * kRecords; // S2 and S1
        const double after = (fractionAtEnd - fractionAtCancel) * total;
        QVERIFY2(after <= static_cast<double>((kThreads + 1) * ChunkRecords()),
                 qPrintable(QStringLiteral("%1 records summed after Cancel").arg(after)));
        QVERIFY(fractionAtEnd < 1);
        QVERIFY2(ticksWhileRunning > 0, "the timer never fired during the run");
        QTRY_VERIFY(!form.ConjStatus_Panel->isVisible());

        // Asked again, the run ends and its figures are those of a simulation on this thread.
        const int ticksBefore = ticksWhileRunning;
        QElapsedTimer clock;
        clock.start();
        form.RefreshActiveView(false);
        QVERIFY(session.Running());
        QTRY_VERIFY_WITH_TIMEOUT(!session.Running(), 60000);
        qInfo("a whole run took %lld ms", static_cast<long long>(clock.elapsed()));
        QCOMPARE(finished.back(), true);
        QCOMPARE(ready.count(), 1);
        QVERIFY(ticksWhileRunning > ticksBefore);
        for (kj::TKJConjScenario* scenario : {&s2, &s1}) {
            const kj::TKJSimResult expected =
                kj::Simulate(project.SimInput(*scenario, session.Result(project.FMarket.get()).Choices()));
            const kj::TKJSimResult& held = session.Result(scenario);
            QCOMPARE(held.FOffers.size(), static_cast<std::size_t>(scenario->Count()));
            for (int k = 0; k < scenario->Count(); ++k) {
                QCOMPARE(held.Offer(k).FPref, expected.FOffers[static_cast<std::size_t>(k)].FPref);
                QCOMPARE(held.Offer(k).FMeanUtil, expected.FOffers[static_cast<std::size_t>(k)].FMeanUtil);
            }
        }
        // Held results are not simulated again.
        const std::int64_t simulations = session.SimulationCount();
        form.RefreshActiveView(false);
        QVERIFY(!session.Running());
        QCOMPARE(session.SimulationCount(), simulations);
    }
};

QTEST_MAIN(KJVConjSessionTest)
#include "KJVConjSessionTest.moc"
