// The conjoint session off the window's thread: on a study of a million respondents (fewer under the
// sanitizers, whose instrumentation makes every record slower) a simulation runs on the worker while the
// window's event loop goes on (a timer fires, the status line shows the progress), a newer edit cancels
// the outdated run, Cancel ends a run within one chunk of records, and a run that ends puts exactly the
// figures of a simulation on the calling thread into the scenarios. The Flexibility tab's sweep goes the
// same way, and the session holds it under the swept attribute and the scenario's key.
#include "windows/conjoint/KJVConjSession.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "model/data/KJConjOffer.h"
#include "model/data/KJConjRep.h"
#include "model/data/KJConjScenario.h"
#include "model/engine/KJProgress.h"
#include "model/engine/KJSimWalk.h"
#include "model/engine/KJSimulate.h"
#include "model/files/KJProject.h"
#include "support/BigConjStudy.h"
#include "support/ConjWindow.h"
#include "windows/common/KJVDialogs.h"
#include "windows/conjoint/KJVConjFlex.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/grid/KJVGrid.h"
#include "yac/YACLangStr.h"

namespace {

#if defined(QUANTELLO_TEST_SANITIZED)
constexpr int kRecords = 200'000;
// The smaller study goes to the worker as the million does by default.
constexpr double kBackgroundFrom = 1e7;
#else
constexpr int kRecords = 1'000'000;
constexpr double kBackgroundFrom = 1e8; // the session's own
#endif
constexpr int kThreads = 2; // the study's
constexpr int kOffers = 40; // per saved scenario

// The share of preference (logit) rule: its exponential per record and offer keeps a run long enough for the
// status line to show (200 ms) on a fast machine too.
std::unique_ptr<kj::TKJProject> BigProject() {
    return guitest::BigConjProject(kRecords, kj::TKJShareRuleKind::Logit);
}

void Spread(kj::TKJConjScenario& AScenario, int ASalt) {
    guitest::SpreadOffers(AScenario, kOffers, ASalt);
}

// The records of one chunk of the simulation's walk over kRecords records.
std::int64_t ChunkRecords() {
    return kj::sim::TChunks(kRecords).FSize;
}

// Offers of the swept scenario: a logit sweep takes every offer's share per offer and level, so eight offers
// keep it going for seconds (well past the status line's 200 ms on a fast machine).
constexpr int kFlexOffers = 8;
// The attributes the Flexibility tab sweeps below (the price, then the first attribute after the brand).
constexpr int kPriceAttr = 3;
constexpr int kFirstAttr = 1;

// The sweep of AScenario over AAttrIdx computed by the model on this thread, as the command line does.
kj::TKJSimResult DirectFlex(const kjv::TKJVConjSession& ASession, const kj::TKJProject& AProject,
                            const kj::TKJConjScenario& AScenario, int AAttrIdx) {
    return kj::SimulateFlex(AProject.SimInput(AScenario, ASession.Result(AProject.FMarket.get()).Choices()), AAttrIdx);
}

// Every figure of the sweep, to the bit: the shares per offer and level and the unchanged scenario's choices.
bool SameSweep(const kj::TKJSimResult& AA, const kj::TKJSimResult& AB) {
    const auto sameMax = [](const kj::TKJUtilMax& AX, const kj::TKJUtilMax& AY) {
        return AX.FMax1 == AY.FMax1 && AX.FMax2 == AY.FMax2 && AX.FMax1Cnt == AY.FMax1Cnt && AX.FMax2Cnt == AY.FMax2Cnt;
    };
    return AA.FPrefArr == AB.FPrefArr &&
           std::equal(AA.FUtilMaxArr.begin(), AA.FUtilMaxArr.end(), AB.FUtilMaxArr.begin(), AB.FUtilMaxArr.end(),
                      sameMax) &&
           AA.FUtilIsMaxArr == AB.FUtilIsMaxArr && AA.FUtilIsMaxStride == AB.FUtilIsMaxStride &&
           AA.FShareArr == AB.FShareArr;
}

} // namespace

class KJVConjSessionTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        yac::SetCurrentLang(qEnvironmentVariable("QUANTELLO_SHOTS_LANG") == QStringLiteral("pl") ? yac::LangPL
                                                                                                 : yac::LangEN);
    }

    void RunsOffTheWindowThreadCancelsAndApplies() {
        guitest::TConjWindow w(BigProject());
        kjv::TKJVConjMain_Form& form = *w.FForm;
        kjv::TKJVConjSession& session = form.Session();
        kj::TKJProject& project = *w.FProject;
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
        guitest::TRunWatch watch(session, [&] { return session.Running(); });
        QSignalSpy ready(&session, &kjv::TKJVConjSession::ResultsReady);

        // Comparing with S1 asks for S2 and S1: too much for the window's thread, a run starts.
        form.ConjScenComp_ComboBox->setCurrentIndex(2);
        QVERIFY(session.Running());
        QCOMPARE(ready.count(), 0);
        // A newer edit (an offer of S2 taken off the market in the grid) outdates it: it is cancelled
        // and the edit's run follows.
        emit w.Scen().CheckToggled(1, 3, false);
        QVERIFY(!s2.Offer(0)->FActive);
        QTRY_VERIFY_WITH_TIMEOUT(!watch.FFinished.empty(), 20000);
        QCOMPARE(watch.FFinished.front(), false);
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
        QCOMPARE(watch.FFinished.size(), std::size_t(2));
        QCOMPARE(watch.FFinished.back(), false);
        QCOMPARE(ready.count(), 0);
        const double total = 2.0 * kRecords; // S2 and S1
        const double after = (watch.FFractionAtEnd - fractionAtCancel) * total;
        QVERIFY2(after <= static_cast<double>((kThreads + 1) * ChunkRecords()),
                 qPrintable(QStringLiteral("%1 records summed after Cancel").arg(after)));
        QVERIFY(watch.FFractionAtEnd < 1);
        QVERIFY2(watch.FTicks > 0, "the timer never fired during the run");
        QTRY_VERIFY(!form.ConjStatus_Panel->isVisible());

        // Asked again, the run ends and its figures are those of a simulation on this thread.
        const int ticksBefore = watch.FTicks;
        QElapsedTimer clock;
        clock.start();
        form.RefreshActiveView(false);
        QVERIFY(session.Running());
        QTRY_VERIFY_WITH_TIMEOUT(!session.Running(), 60000);
        qInfo("a whole run took %lld ms", static_cast<long long>(clock.elapsed()));
        QCOMPARE(watch.FFinished.back(), true);
        QCOMPARE(ready.count(), 1);
        QVERIFY(watch.FTicks > ticksBefore);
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

    // The Flexibility tab's sweep on the worker: the chart says it is being calculated while the timer fires
    // and the status line shows the progress, Cancel ends it within a chunk of records per thread with no
    // sweep held (the chart then says it was cancelled), a newer edit or another attribute cancels the outdated sweep,
    // and the one that ends is exactly the model's; a sweep held for an outdated scenario is never given.
    void FlexibilitySweepRunsOffTheWindowThread() {
        guitest::TConjWindow w(BigProject());
        kjv::TKJVConjMain_Form& form = *w.FForm;
        kjv::TKJVConjSession& session = form.Session();
        kj::TKJProject& project = *w.FProject;
        session.SetBackgroundFrom(kBackgroundFrom);
        form.CopyScenario(0);
        kj::TKJConjScenario& s1 = *session.ConjRep().FScenarioList.At(0);
        guitest::SpreadOffers(s1, kFlexOffers, 1);
        for (int k = 0; k < kFlexOffers; ++k) {
            s1.Offer(k)->FFlexSel = true; // every offer's curve in the chart
        }
        session.ScenarioEdited(&s1);
        QCOMPARE(form.ScenMain(), &s1);
        form.FillScenarioGrid();
        form.RefreshActiveView(false);
        QTRY_VERIFY_WITH_TIMEOUT(!session.Running(), 300000);
        auto& flex = *form.findChild<kjv::TKJVConjFlexView*>();
        {
            const QSignalBlocker block(flex.ConjFlexAttr_ComboBox);
            flex.ConjFlexAttr_ComboBox->setCurrentIndex(kPriceAttr - 1);
        }
        QCOMPARE(flex.FlexAttrIdx(), kPriceAttr);

        guitest::TRunWatch watch(session, [&] { return session.FlexPending(); });
        QSignalSpy ready(&session, &kjv::TKJVConjSession::FlexReady);
        const std::int64_t simulations = session.SimulationCount();

        // Showing the tab asks for the sweep: too much for the window's thread, it goes to the worker; the
        // chart says so meanwhile.
        form.ConjR_PageControl->setCurrentWidget(&flex);
        QVERIFY(session.FlexPending());
        QVERIFY(session.Running());
        QCOMPARE(session.SimulationCount(), simulations + 1); // the sweep alone: the market's result is held
        QVERIFY(session.FlexResult(kPriceAttr) == nullptr);
        QVERIFY(!flex.ChartShown());
        QCOMPARE(flex.ConjFlex_Label->text(), kjv::LangText("Liczenie elastyczności…", "Calculating flexibility…"));

        QTRY_VERIFY_WITH_TIMEOUT(form.ConjStatus_Panel->isVisible(), 20000);
        QVERIFY(session.FlexPending());
        QCOMPARE(form.ConjStatus_Label->text(), kjv::LangText("Liczenie elastyczności…", "Calculating flexibility…"));
        QVERIFY(form.ConjRunCancel_Button->isVisible());
        guitest::Shoot(form, "conj-flex-running");
        const double fractionAtCancel = session.RunFraction();
        form.ConjRunCancel_Button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!session.Running(), 20000);
        QCOMPARE(watch.FFinished, std::vector<bool>{false});
        const double after = (watch.FFractionAtEnd - fractionAtCancel) * kRecords;
        QVERIFY2(after <= static_cast<double>((kThreads + 1) * ChunkRecords()),
                 qPrintable(QStringLiteral("%1 records swept after Cancel").arg(after)));
        QVERIFY(watch.FFractionAtEnd < 1);
        QVERIFY2(watch.FTicks > 0, "the timer never fired during the sweep");
        QCOMPARE(ready.count(), 1); // its end is told, with nothing held
        QVERIFY(!session.FlexPending());
        QVERIFY(session.FlexResult(kPriceAttr) == nullptr);
        QVERIFY(!flex.ChartShown());
        QCOMPARE(flex.ConjFlex_Label->text(), kjv::LangText("Elastyczność nie została policzona (anulowano).",
                                                            "The flexibility was not calculated (cancelled)."));
        QTRY_VERIFY(!form.ConjStatus_Panel->isVisible());

        // Asked again, the sweep starts; an edit of the shown scenario (an offer taken off the market in the
        // grid) cancels it and asks for its own, and another attribute chosen then replaces that one before it
        // starts: one sweep ends, the newest, exactly the model's on this thread.
        flex.RefreshView(false);
        QVERIFY(session.FlexPending());
        emit w.Scen().CheckToggled(1, 3, false);
        QVERIFY(!s1.Offer(0)->FActive);
        QVERIFY(session.FlexPending());
        flex.ConjFlexAttr_ComboBox->setCurrentIndex(kFirstAttr - 1);
        QCOMPARE(flex.FlexAttrIdx(), kFirstAttr);
        QTRY_VERIFY_WITH_TIMEOUT(!session.Running(), 300000);
        QCOMPARE(watch.FFinished, (std::vector<bool>{false, false, true}));
        QCOMPARE(ready.count(), 2); // the replaced sweeps' ends are not told
        QVERIFY(session.FlexResult(kPriceAttr) == nullptr);
        const kj::TKJSimResult* held = session.FlexResult(kFirstAttr);
        QVERIFY(held != nullptr);
        const kj::TKJSimResult expected = DirectFlex(session, project, s1, kFirstAttr);
        QCOMPARE(held->FPrefArr.size(), static_cast<std::size_t>(kFlexOffers));
        QVERIFY(SameSweep(*held, expected));
        QVERIFY(flex.ChartShown());
        QCOMPARE(flex.CurveTitles().size(), kFlexOffers);
        guitest::Shoot(form, "conj-flex-done");

        // Held: asked again, given at once without a sweep.
        const std::int64_t before = session.SimulationCount();
        QVERIFY(session.RequestFlex(kFirstAttr, &flex) == held);
        QVERIFY(!session.Running());
        QCOMPARE(session.SimulationCount(), before);

        // An edit outdates the held sweep: it is never given for the scenario as it now stands.
        s1.Offer(1)->FActive = false;
        session.ScenarioEdited(&s1);
        QVERIFY(session.FlexResult(kFirstAttr) == nullptr);
    }
};

QTEST_MAIN(KJVConjSessionTest)
#include "KJVConjSessionTest.moc"
