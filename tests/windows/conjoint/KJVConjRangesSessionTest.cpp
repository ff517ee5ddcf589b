// Confidence ranges (and the sensitivity) through the conjoint session: on a study of a million respondents (fewer
// under the sanitizers) the bootstrap replicates of the shown and the compared scenario run on the worker while the
// window's event loop goes on (a timer fires, the status line shows the progress), Cancel ends them within
// one chunk of records per thread and no ranges arrive, a newer edit cancels the outdated run, and a run
// that ends gives exactly the ranges of the model computed on the test thread; held ranges are given again
// without a run.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "model/analysis/KJBootstrap.h"
#include "model/analysis/KJScenarioRanges.h"
#include "model/analysis/KJSensitivity.h"
#include "model/data/KJConjRep.h"
#include "model/data/KJConjScenario.h"
#include "model/files/KJProject.h"
#include "support/BigConjStudy.h"
#include "support/ConjWindow.h"
#include "windows/conjoint/KJVConjPref.h"
#include "windows/conjoint/KJVConjSens.h"
#include "windows/conjoint/KJVConjSession.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/grid/KJVGrid.h"
#include "yac/YACLangStr.h"

namespace {

#if defined(QUANTELLO_TEST_SANITIZED)
constexpr int kRecords = 200'000;
constexpr double kBackgroundFrom = 1e7; // the smaller study's replicates go to the worker as the million's do
#else
constexpr int kRecords = 1'000'000;
constexpr double kBackgroundFrom = 1e8; // the session's own
#endif
constexpr int kThreads = 1; // the window's runs: one thread, so they outlast the status line's delay on a quiet machine
constexpr int kOffers = 12; // per saved scenario: its simulation stays on the window's thread
constexpr int kRangeCol = 9; // the Preferences grid's range column

// The chunks of records the bootstrap's progress counts.
double Chunks() {
    return std::ceil(static_cast<double>(kRecords) / kj::kBootChunk);
}

// The ranges of the shown scenario paired with the compared one, computed by the model on this thread from
// the results the session holds, as the command line does.
kj::TKJScenarioRanges DirectRanges(const kjv::TKJVConjSession& ASession, const kj::TKJProject& AProject,
                                   const kj::TKJConjScenario& AShown, const kj::TKJConjScenario& ACompared) {
    const kj::TKJSampleView sample = kj::TKJSampleView::Of(*AProject.FVars);
    const kj::TKJSimResult& market = ASession.Result(AProject.FMarket.get());
    const auto inputFor = [&](const kj::TKJConjScenario& AScenario) {
        kj::TKJSimInput input = AProject.SimInput(AScenario, market.Choices());
        input.FSample = sample;
        return input;
    };
    const kj::TKJSimInput shown = inputFor(AShown);
    const kj::TKJSimInput compared = inputFor(ACompared);
    kj::TKJRangeRequest request;
    request.FShownInput = &shown;
    request.FShownChoices = ASession.Result(&AShown).Choices();
    request.FComparedInput = &compared;
    request.FComparedChoices = ASession.Result(&ACompared).Choices();
    request.FRule = AProject.FShareRule;
    kj::TKJBootOptions options;
    options.FThreads = AProject.FThreads;
    return kj::ScenarioRanges(request, options);
}

bool Same(const kj::TKJRange& ALeft, const kj::TKJRange& ARight) {
    const auto same = [](double AX, double AY) { return (std::isnan(AX) && std::isnan(AY)) || AX == AY; };
    return same(ALeft.FLow, ARight.FLow) && same(ALeft.FHigh, ARight.FHigh);
}

// Element by element, for a list of ranges and a list of such lists.
template <typename TItem>
bool Same(const std::vector<TItem>& ALeft, const std::vector<TItem>& ARight) {
    if (ALeft.size() != ARight.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ALeft.size(); ++i) {
        if (!Same(ALeft[i], ARight[i])) {
            return false;
        }
    }
    return true;
}

// Every figure of the two ranges, to the bit.
bool Same(const kj::TKJScenarioRanges& ALeft, const kj::TKJScenarioRanges& ARight) {
    return ALeft.FComplete && ARight.FComplete && ALeft.FKishN == ARight.FKishN &&
           Same(ALeft.FOffers, ARight.FOffers) && Same(ALeft.FBrandChange, ARight.FBrandChange) &&
           Same(ALeft.FGroups, ARight.FGroups) && Same(ALeft.FGroupChange, ARight.FGroupChange) &&
           Same(ALeft.FSegmentOffers, ARight.FSegmentOffers);
}

// The saved scenarios S1 and S2 of kOffers offers each, S2 shown and compared with S1, simulated.
struct TBigWindow : guitest::TConjWindow {
    TBigWindow() : guitest::TConjWindow(guitest::BigConjProject(kRecords, kj::TKJShareRuleKind::FirstChoice)) {
        kjv::TKJVConjSession& session = FForm->Session();
        session.SetBackgroundFrom(kBackgroundFrom);
        FProject->FThreads = kThreads;
        FForm->CopyScenario(0);
        FForm->CopyScenario(0);
        FS1 = session.ConjRep().FScenarioList.At(0);
        FS2 = session.ConjRep().FScenarioList.At(1);
        guitest::SpreadOffers(*FS1, kOffers, 1);
        session.ScenarioEdited(FS1);
        guitest::SpreadOffers(*FS2, kOffers, 2);
        session.ScenarioEdited(FS2);
        FForm->FillScenarioGrid();
        FForm->ConjScenComp_ComboBox->setCurrentIndex(2);
    }
    kj::TKJConjScenario* FS1 = nullptr;
    kj::TKJConjScenario* FS2 = nullptr;
};

// A text in the language of the run.
QString Text(const char* APolish, const char* AEnglish) {
    return QString::fromUtf8(yac::CurrentLang() == yac::LangPL ? APolish : AEnglish);
}

// The sensitivity's figures, to the bit.
bool Same(const kj::TKJSensitivity& ALeft, const kj::TKJSensitivity& ARight) {
    if (ALeft.FOffer != ARight.FOffer || ALeft.FShare != ARight.FShare || ALeft.FAttrs.size() != ARight.FAttrs.size()) {
        return false;
    }
    for (std::size_t a = 0; a < ALeft.FAttrs.size(); ++a) {
        const kj::TKJSensAttr& x = ALeft.FAttrs[a];
        const kj::TKJSensAttr& y = ARight.FAttrs[a];
        if (x.FLevels.size() != y.FLevels.size() || x.FMinShare != y.FMinShare || x.FMaxShare != y.FMaxShare) {
            return false;
        }
        for (std::size_t l = 0; l < x.FLevels.size(); ++l) {
            if (x.FLevels[l].FShare != y.FLevels[l].FShare || x.FLevels[l].FWtp != y.FLevels[l].FWtp ||
                !Same(x.FLevels[l].FRange, y.FLevels[l].FRange)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

class KJVConjRangesSessionTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        yac::SetCurrentLang(qEnvironmentVariable("QUANTELLO_SHOTS_LANG") == QStringLiteral("pl") ? yac::LangPL
                                                                                                 : yac::LangEN);
        kjv::TKJVConjMain_Form::KeptShowRanges() = false;
    }
    void cleanup() { kjv::TKJVConjMain_Form::KeptShowRanges() = false; }

    void RangesRunOffTheWindowThreadCancelAndEdits() {
        TBigWindow w;
        kjv::TKJVConjMain_Form& form = *w.FForm;
        kjv::TKJVConjSession& session = form.Session();
        kj::TKJProject& project = *w.FProject;
        const kjv::TKJVGrid& pref = *form.PrefView()->ConjPref_Grid;
        kj::TKJConjScenario& s1 = *w.FS1;
        kj::TKJConjScenario& s2 = *w.FS2;
        QCOMPARE(form.ScenMain(), &s2);
        QCOMPARE(form.ScenDiff(), &s1);
        QTRY_VERIFY_WITH_TIMEOUT(!session.Running(), 60000);

        guitest::TRunWatch watch(session, [&] { return session.RangesPending(); });
        QSignalSpy ready(&session, &kjv::TKJVConjSession::RangesReady);

        // "Show ranges": the shares are there at once, the replicates go to the worker; the range column
        // keeps its room, empty, meanwhile.
        form.ShowRanges_CheckBox->click();
        QVERIFY(session.RangesPending());
        QVERIFY(session.LastRanges() == nullptr);
        QVERIFY(pref.ColWidth(kRangeCol) > 0);
        QCOMPARE(pref.Text(1, kRangeCol), QString());
        QVERIFY(!pref.Text(1, 0).isEmpty()); // the share

        // The status line says what runs, with its progress, after a moment; Cancel ends the run within a
        // chunk of records per thread, and no ranges come.
        QTRY_VERIFY_WITH_TIMEOUT(form.ConjStatus_Panel->isVisible(), 30000);
        QVERIFY(session.RangesPending());
        QCOMPARE(form.ConjStatus_Label->text(),
                 Text("Liczenie przedziałów ufności…", "Calculating confidence ranges…"));
        QVERIFY(form.ConjRunCancel_Button->isVisible());
        guitest::Shoot(form, "conj-ranges-running");
        const double fractionAtCancel = session.RunFraction();
        form.ConjRunCancel_Button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!session.Running(), 30000);
        QCOMPARE(watch.FFinished, std::vector<bool>{false});
        const double chunksAfter = (watch.FFractionAtEnd - fractionAtCancel) * Chunks();
        QVERIFY2(chunksAfter <= kThreads + 1, qPrintable(QStringLiteral("%1 chunks after Cancel").arg(chunksAfter)));
        QVERIFY(watch.FFractionAtEnd < 1);
        QVERIFY2(watch.FTicks > 0, "the timer never fired during the run");
        QCOMPARE(ready.count(), 0);
        QVERIFY(session.LastRanges() == nullptr);
        QCOMPARE(pref.Text(1, kRangeCol), QString()); // nothing came to fill it
        QTRY_VERIFY(!form.ConjStatus_Panel->isVisible());

        // Asked again, the run ends with exactly the model's ranges, and the tab shows them.
        const int ticksBefore = watch.FTicks;
        form.RefreshActiveView(false);
        QVERIFY(session.RangesPending());
        QTRY_VERIFY_WITH_TIMEOUT(!session.Running(), 120000);
        QCOMPARE(watch.FFinished.back(), true);
        QCOMPARE(ready.count(), 1);
        QVERIFY(watch.FTicks > ticksBefore);
        QVERIFY(session.LastRanges() != nullptr);
        const kj::TKJScenarioRanges before = *session.LastRanges();
        QVERIFY(Same(before, DirectRanges(session, project, s2, s1)));
        QVERIFY(pref.ColWidth(kRangeCol) > 0);
        QVERIFY(pref.Text(1, kRangeCol).contains(QStringLiteral(" – ")));
        QTRY_VERIFY(!form.ConjStatus_Panel->isVisible());
        guitest::Shoot(form, "conj-ranges-done");

        // Held ranges are given again without a run.
        const std::int64_t runs = session.RangesCount();
        form.RefreshActiveView(false);
        QVERIFY(!session.Running());
        QCOMPARE(session.RangesCount(), runs);
        QCOMPARE(ready.count(), 1);
        QVERIFY(session.LastRanges() != nullptr);

        // An edit starts the ranges of the edited scenario; a newer edit while they run cancels them and
        // its own follow: one answer, the newest scenario's.
        emit w.Scen().CheckToggled(1, 3, false);
        QVERIFY(!s2.Offer(0)->FActive);
        QVERIFY(session.RangesPending());
        QTRY_VERIFY_WITH_TIMEOUT(session.RunFraction() > 0, 30000);
        const std::size_t finishedBefore = watch.FFinished.size();
        emit w.Scen().CheckToggled(2, 3, false);
        QVERIFY(!s2.Offer(1)->FActive);
        QTRY_VERIFY_WITH_TIMEOUT(!session.Running(), 120000);
        QCOMPARE(watch.FFinished.size(), finishedBefore + 2);
        QCOMPARE(watch.FFinished[finishedBefore], false);
        QCOMPARE(watch.FFinished.back(), true);
        QCOMPARE(ready.count(), 2);
        QVERIFY(session.LastRanges() != nullptr);
        const kj::TKJScenarioRanges after = DirectRanges(session, project, s2, s1);
        QVERIFY(Same(*session.LastRanges(), after));
        QVERIFY(!Same(before, after));
        QVERIFY(!session.LastRanges()->FOffers[0].Valid()); // off the market: no range
        QCOMPARE(pref.Text(1, kRangeCol), QStringLiteral("-"));
    }

    // The Sensitivity tab's sweeps go to the worker the same way: the status line names them, Cancel
    // leaves no figures, and a run that ends gives exactly the model's sensitivity.
    void SensitivityRunsOffTheWindowThread() {
        TBigWindow w;
        kjv::TKJVConjMain_Form& form = *w.FForm;
        kjv::TKJVConjSession& session = form.Session();
        QTRY_VERIFY_WITH_TIMEOUT(!session.Running(), 60000);
        auto& sens = *form.findChild<kjv::TKJVConjSensView*>();
        guitest::TRunWatch watch(session, [&] { return session.Running(); });

        // With ranges the sweeps take seconds, so the status line (shown once work has lasted 200 ms) comes
        // on any machine; without them a quiet machine may finish the sweeps before it.
        session.SetShowRanges(true);
        const kj::TKJBootOptions ranges = session.RangeOptions();
        form.ConjR_PageControl->setCurrentWidget(&sens);
        QVERIFY(session.Running());
        QCOMPARE(sens.Sensitivity().FOffer, -1);
        QTRY_VERIFY_WITH_TIMEOUT(form.ConjStatus_Panel->isVisible(), 30000);
        QCOMPARE(form.ConjStatus_Label->text(), Text("Liczenie wrażliwości…", "Calculating sensitivity…"));
        guitest::Shoot(form, "conj-sensitivity-running");
        form.ConjRunCancel_Button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!session.Running(), 30000);
        QCOMPARE(watch.FFinished, std::vector<bool>{false});
        QCOMPARE(sens.Sensitivity().FOffer, -1);
        QVERIFY2(watch.FTicks > 0, "the timer never fired during the run");

        sens.RefreshView(false);
        QVERIFY(session.Running());
        QTRY_VERIFY_WITH_TIMEOUT(!session.Running(), 120000);
        QCOMPARE(watch.FFinished.back(), true);
        const kj::TKJSimInput input = w.FProject->SimInput(*w.FS2, session.Result(w.FProject->FMarket.get()).Choices());
        const kj::TKJSensitivity expected = kj::CalcSensitivity(input, 0, nullptr, &ranges);
        QCOMPARE(sens.Sensitivity().FOffer, 0);
        QVERIFY(Same(sens.Sensitivity(), expected));
    }
};

QTEST_MAIN(KJVConjRangesSessionTest)
#include "KJVConjRangesSessionTest.moc"
