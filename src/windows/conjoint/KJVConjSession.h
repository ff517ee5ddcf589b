#pragma once

// The conjoint session: what the conjoint window and its result tabs work on, without any widget. It
// owns the report of scenarios, knows the shown and the compared scenario and the share rule in force,
// and keeps every scenario's last result together with the key it was simulated under (the scenario's
// revision, the current market's revision, the sample's version and the rule), so that a result whose key
// still holds is never simulated again. Simulations too long for a blink run on a worker thread, one run
// at a time; a newer request cancels the older run between record chunks and runs after it.
//
// The flow of a level changed in the scenario grid (window -> session -> simulation -> session -> tab):
//   window   TKJVConjMain_Form::ScenGrid_EditorIndexChanged -> ApplyOfferValue: the offer takes the
//            level, the cell is rewritten; session.ScenarioEdited(shown) gives the scenario a new
//            revision; RefreshActiveView(false) -> activeTab.RefreshView(false)
//   tab      TKJVConjResultView::RequestResults -> session.RequestResults(compared, tab)
//   session  Outdated(): which of the current market, the shown and the compared scenario hold a result
//            under an outdated key; none: ResultsReady(tab) at once; below SetBackgroundFrom's terms:
//            SimulateHere on this thread; else StartRun: snapshots (scenarios, groups, an owned sample
//            view) to a worker (QtConcurrent::run, watched by a QFutureWatcher; a run already going is
//            cancelled first, this request waiting for its end), RunStarted for the status line
//   model    kj::Simulate(input) -> kj::TKJSimResult per scenario, the walk advancing the run's
//            kj::TKJProgress and looking at it between record chunks
//   session  RunDone on the GUI thread: each result held beside its scenario under its key (Result);
//            RunFinished; ResultsReady(tab)
//   tab      ResultsIn -> FillView (its grids from the session's results) and ApplyHeaderHeights
// Nothing in it calls back into the window.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include "model/analysis/KJBootstrap.h"
#include "model/engine/KJSimInput.h"
#include "model/engine/KJSimResult.h"
#include "model/settings/KJUser.h"

namespace kj {
struct TKJCandidate;
class TKJConjRep;
class TKJConjScenario;
class TKJProgress;
class TKJProject;
class TKJVarCAT;
struct TKJScenarioRanges;
} // namespace kj

namespace kjv {

// Runs long work with its progress and Cancel where the caller shows them (for a tab: RunInBackground
// over the tab); false when the work was cancelled.
using TKJVWorkRunner = std::function<bool(const QString& ALabel, const std::function<void(kj::TKJProgress&)>& AWork)>;

class TKJVConjSession final : public QObject {
    Q_OBJECT

public:
    // The session works on the project's model, current market, groups and user settings (all must
    // outlive it). It starts with an empty report.
    TKJVConjSession(kj::TKJProject& AProject, kj::TKJVUser& AUser, QObject* AParent = nullptr);
    // Cancels a run still going and waits for it.
    ~TKJVConjSession() override;
    TKJVConjSession(const TKJVConjSession&) = delete;
    TKJVConjSession& operator=(const TKJVConjSession&) = delete;

    kj::TKJProject& Project() const { return FProject; }
    const kj::TKJVUser& User() const { return FUser; }

    // ---- the report and its scenarios ----
    kj::TKJConjRep& ConjRep() const { return *FConjRep; }
    // Takes AConjRep in place of the report (nothing shown or compared until chosen again); a run still
    // going is cancelled.
    void SetConjRep(std::unique_ptr<kj::TKJConjRep> AConjRep);
    kj::TKJConjScenario* ScenMain() const;
    kj::TKJConjScenario* ScenDiff() const;
    void SetShown(kj::TKJConjScenario* AScenario);
    void SetCompared(kj::TKJConjScenario* AScenario);
    bool ShowsCurrentMarket() const;
    // Appends AScenario to the report's list; marks the report modified.
    kj::TKJConjScenario& AppendScenario(std::unique_ptr<kj::TKJConjScenario> AScenario);
    // Removes scenario AIdx of the report's list (neither shown nor compared afterwards if it was); marks
    // the report modified.
    void DeleteScenario(int AIdx);
    void MarkModified();

    // ---- what the results depend on ----
    // AScenario's offers changed (a level, an offer added, removed, switched on or off): a new revision,
    // so that its result is simulated again; marks the report modified.
    void ScenarioEdited(const kj::TKJConjScenario* AScenario);
    // The current market, the product groups or the settings changed in ways no key sees: every result
    // is simulated again.
    void Invalidate();
    // The share rule every tab simulates with, from the project's settings.
    kj::TKJShareRule Rule() const;
    // Puts the optimiser's candidate into offer AOffer of the shown scenario (never the current market)
    // as an edit; ScenarioChanged follows. False when nothing changed.
    bool ApplyOfferCandidate(int AOffer, const std::vector<int>& AVary, const kj::TKJCandidate& ACandidate);

    // ---- results ----
    // Asks for the results of the current market, the shown scenario and, with ACompared, the compared
    // one. ResultsReady(ARequester) follows: at once when every result is held already or the work is
    // small, else when the worker is done. A request while a run goes takes that run's answer when the
    // run simulates what it needs as things stand; otherwise (an edit outdated the run) the run is
    // cancelled and this request runs after it. Either way the older requester gets no answer.
    void RequestResults(bool ACompared, const QObject* ARequester);
    // The same on the calling thread, waiting for a run still going first; ResultsReady is not emitted.
    void SimulateNow(bool ACompared);
    // The current market alone, on the calling thread (what the sweeps and the optimiser read).
    void SimulateMarketNow();
    // The flexibility sweep of the shown scenario over attribute AAttrIdx, after SimulateMarketNow; its
    // result is FlexResult().
    void SimulateFlexNow(int AAttrIdx);
    // The last result of AScenario (the figures stay while a newer run goes); an empty result when it has
    // none.
    const kj::TKJSimResult& Result(const kj::TKJConjScenario* AScenario) const;
    // The last flexibility sweep (SimulateFlexNow).
    const kj::TKJSimResult& FlexResult() const { return FFlex; }
    // The input of a simulation of AScenario as things stand: the project's rule and sample, and the current
    // market's held choices (none for the current market itself).
    kj::TKJSimInput InputFor(const kj::TKJConjScenario& AScenario) const;
    // Work below this many utility terms (records × offers × attributes) runs on the calling thread.
    void SetBackgroundFrom(double ATerms) { FBackgroundTerms = ATerms; }
    // A run is going on the worker.
    bool Running() const { return FRunning; }
    // The running work's done part, 0 .. 1.
    double RunFraction() const;
    // Stops the running work at its next chunk; its results are thrown away.
    void CancelRun();
    // Simulations run so far (on either thread; a cancelled one included): for tests and benchmarks.
    std::int64_t SimulationCount() const { return FSimulations; }
    // The progress of the running work (nullptr without one).
    const kj::TKJProgress* RunProgress() const;

    // ---- confidence ranges ----
    bool ShowRanges() const { return FShowRanges; }
    void SetShowRanges(bool AShow) { FShowRanges = AShow; }
    // The bootstrap ranges of the shown scenario, paired with the compared one (with ACompared) and per
    // value of ASegmentVar (when given), computed through ARunner after SimulateNow. nullptr while ranges
    // are not shown, or when cancelled. RangesChanged follows when ranges were computed or went away.
    const kj::TKJScenarioRanges* Ranges(bool ACompared, const kj::TKJVarCAT* ASegmentVar,
                                        const TKJVWorkRunner& ARunner);
    // The ranges of the shown scenario's flexibility curves over attribute AAttrIdx ([offer][level]);
    // empty while ranges are not shown, or when cancelled.
    std::vector<std::vector<kj::TKJRange>> FlexRanges(int AAttrIdx, const TKJVWorkRunner& ARunner);
    // What Ranges() gave last (nullptr: none).
    const kj::TKJScenarioRanges* LastRanges() const { return FRanges.get(); }

signals:
    // The results asked for by ARequester are in the scenarios.
    void ResultsReady(const QObject* ARequester);
    // A run on the worker started, or ended (ACompleted false: cancelled, superseded or failed).
    void RunStarted();
    void RunFinished(bool ACompleted);
    // A scenario changed through the session (the optimiser's candidate): the scenario grid and the
    // active tab are to be refreshed.
    void ScenarioChanged();
    // Ranges() gave ARanges (nullptr: none).
    void RangesChanged(const kj::TKJScenarioRanges* ARanges);

private:
    // What a held result was simulated under.
    struct TKey {
        std::uint64_t FRevision = 0;
        std::uint64_t FMarketRevision = 0;
        std::uint64_t FSample = 0;
        std::uint64_t FEpoch = 0;
        kj::TKJShareRule FRule;
        kj::TKJShareBase FShareBase = kj::TKJShareBase::Filtered;
        int FThreads = 0;
        bool operator==(const TKey& AOther) const;
    };
    struct TJob;

    std::uint64_t Revision(const kj::TKJConjScenario* AScenario) const;
    TKey KeyOf(const kj::TKJConjScenario& AScenario) const;
    // The scenarios a request needs, the current market first, each once.
    std::vector<kj::TKJConjScenario*> Needed(bool ACompared) const;
    // Those of Needed whose held result is outdated (all of them once the market's is).
    std::vector<kj::TKJConjScenario*> Outdated(bool ACompared) const;
    double Terms(const std::vector<kj::TKJConjScenario*>& AScenarios) const;
    void SimulateHere(const std::vector<kj::TKJConjScenario*>& AScenarios);
    // The running work simulates everything a request would, under the keys that hold now.
    bool RunCovers(bool ACompared) const;
    void StartRun(bool ACompared, const QObject* ARequester);
    void RunDone();
    void WaitForRun();
    void Forget(const kj::TKJConjScenario* AScenario);

    kj::TKJProject& FProject;
    kj::TKJVUser& FUser;
    std::unique_ptr<kj::TKJConjRep> FConjRep;
    std::unordered_map<const kj::TKJConjScenario*, std::uint64_t> FRevisions;
    std::unordered_map<const kj::TKJConjScenario*, TKey> FHeld;
    std::unordered_map<const kj::TKJConjScenario*, kj::TKJSimResult> FResults;
    kj::TKJSimResult FFlex;
    std::uint64_t FNextRevision = 0;
    std::uint64_t FEpoch = 0;
    double FBackgroundTerms = 1e8;
    std::int64_t FSimulations = 0;
    bool FShowRanges = false;
    std::unique_ptr<kj::TKJScenarioRanges> FRanges;

    // The run on the worker and the request waiting for it to end.
    std::unique_ptr<TJob> FJob;
    QFutureWatcher<void> FWatcher;
    bool FRunning = false;
    struct TPending {
        bool FCompared = false;
        const QObject* FRequester = nullptr;
    };
    std::optional<TPending> FPending;
};

} // namespace kjv
