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
// With "Show ranges" on, the same edit goes on (window -> session -> bootstrap -> session -> tab):
//   tab      TKJVConjPrefView::ResultsIn -> session.RequestRanges(compared, nullptr, tab), then FillView with
//            LastRanges (nullptr while they run: the range columns keep their room, empty)
//   session  RequestRanges -> AskRanges: RangesKeyOf (the shown and compared scenarios' keys, the segments'
//            variable or swept attribute, replicates, level, seed); ranges held under it are given at once;
//            few records: TRangesJob::Run here; else MakeRangesJob -> TakeSnapshot (copies of the market,
//            the shown and the compared scenario and their held results, the groups, an owned sample view) and
//            StartRangesRun: QtConcurrent::run watched by FRangesWatcher, RunStarted for the status line
//            ("Calculating confidence ranges…", progress, Cancel); a ranges run already going is
//            cancelled first (this request waits for its end); an edit (ScenarioEdited, Invalidate,
//            SetShown, SetCompared, RequestResults) cancels a run whose key no longer holds
//   model    kj::ScenarioRanges(request, options, &progress) -> kj::Bootstrap: the replicates over the
//            shown and compared share rows side by side, the progress looked at before every chunk of
//            kBootChunk records
//   session  RangesDone on the GUI thread: the ranges held under their key (HoldRanges); RunFinished;
//            when the key still holds SetLastRanges (RangesChanged: the effective N) and RangesReady(tab)
//   tab      RangesIn -> FillView(false) with LastRanges
// The Segments tab asks the same with its variable, the Sensitivity tab runs its sweeps through RunShownWork.
// The Flexibility tab's sweep (window -> session -> sweep -> session -> tab):
//   window   an edit as above, another attribute chosen, a tab shown: RefreshActiveView -> activeTab.RefreshView
//   tab      TKJVConjFlexView::RefreshView -> session.RequestFlex(attribute, tab); a sweep held under the shown
//            scenario's key and the attribute comes back at once (FillView); else the chart says it is
//            calculating
//   session  RequestFlex: SimulateMarketNow (the sweep reads the market's choices); FlexResult held: given;
//            the same sweep running: its answer goes to this tab; else RunShownWork ("Calculating
//            flexibility…", the terms of a simulation per level): small work here, else TakeSnapshot and
//            StartWork on the worker, RunStarted for the status line; a running sweep of another attribute or
//            of an outdated scenario is cancelled first (CancelOutdatedWork on an edit) and this one follows it
//   model    kj::SimulateFlex(input, attribute) on the snapshot, the walk advancing the job's progress and
//            looking at it between record chunks
//   session  WorkDone on the GUI thread: RunFinished; the sweep's done: held (FFlex) under its key and attribute;
//            FlexReady(tab) when it is the newest request's (cancelled too, so the tab says so)
//   tab      FlexIn -> RequestFlexRanges (with "Show ranges") and FillView with FlexResult
// Nothing in it calls back into the window.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include "model/analysis/KJBootstrap.h"
#include "model/analysis/KJScenarioRanges.h"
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
} // namespace kj

namespace kjv {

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
    // The flexibility sweep of the shown scenario over attribute AAttrIdx as things stand, after
    // SimulateMarketNow. A sweep held for them, or small work done here, is given at once; otherwise the
    // sweep runs on the worker as shown work (RunShownWork: the status line's progress and Cancel),
    // nullptr is returned and FlexReady(ARequester) follows when it ends (FlexResult). A request for the
    // same sweep while it runs takes its answer; another attribute, an edit of the shown scenario, the
    // current market, the sample or the rule, another scenario shown or Cancel cancel it. nullptr also
    // without a shown scenario or an attribute to sweep.
    const kj::TKJSimResult* RequestFlex(int AAttrIdx, const QObject* ARequester);
    // A sweep asked for by RequestFlex runs on the worker.
    bool FlexPending() const;
    // The last result of AScenario (the figures stay while a newer run goes); an empty result when it has
    // none.
    const kj::TKJSimResult& Result(const kj::TKJConjScenario* AScenario) const;
    // The flexibility sweep held for attribute AAttrIdx of the shown scenario as it stands (its revision,
    // the current market's, the sample's version and the rule); nullptr when the one held is of another
    // attribute, scenario or state, or none is.
    const kj::TKJSimResult* FlexResult(int AAttrIdx) const;
    // The input of a simulation of AScenario as things stand: the project's rule and sample, and the current
    // market's held choices (none for the current market itself).
    kj::TKJSimInput InputFor(const kj::TKJConjScenario& AScenario) const;
    // Work below this many utility terms (records × offers × attributes) runs on the calling thread.
    void SetBackgroundFrom(double ATerms) { FBackgroundTerms = ATerms; }
    // A run is going on the worker: a simulation or ranges.
    bool Running() const { return FRunning || FRangesRunning || FWorking; }
    // A simulation is going on the worker.
    bool Simulating() const { return FRunning; }
    // What runs, for the status line ("Simulating…", "Calculating confidence ranges…").
    QString RunLabel() const;
    // The running work's done part, 0 .. 1 (the simulation's while one runs, else the ranges').
    double RunFraction() const;
    // Stops the running work (simulation and ranges) at its next chunk; its results are thrown away.
    void CancelRun();
    // Simulations run so far (on either thread; a cancelled one included): for tests and benchmarks.
    std::int64_t SimulationCount() const { return FSimulations; }
    // The progress of the running work (nullptr without one).
    const kj::TKJProgress* RunProgress() const;

    // ---- confidence ranges ----
    bool ShowRanges() const { return FShowRanges; }
    // Off: a ranges run still going is cancelled and the ranges given last go away (RangesChanged).
    void SetShowRanges(bool AShow);
    // The bootstrap ranges of the shown scenario, paired with the compared one (with ACompared) and per
    // value of ASegmentVar (when given), asked for once the requester's results are in (ResultsReady).
    // Ranges held for the scenarios as they stand are given at once, small work is done here; otherwise
    // the replicates run on the worker (on copies of the scenarios, their results and the sample),
    // nullptr is returned and RangesReady(ARequester) follows when they are in (LastRanges). nullptr
    // also while ranges are not shown, or while a result asked for is outdated. A request while a ranges
    // run goes takes that run's answer when it computes the same ranges, else cancels it and follows it.
    const kj::TKJScenarioRanges* RequestRanges(bool ACompared, const kj::TKJVarCAT* ASegmentVar,
                                               const QObject* ARequester);
    // The ranges of the shown scenario's flexibility curves over attribute AAttrIdx ([offer][level]),
    // asked for once the sweep is in (FlexResult), as RequestRanges: nullptr while they are computed on the worker
    // (RangesReady(ARequester) follows, FlexRangesFor gives them), while ranges are not shown or when
    // the rule has none (then an empty list).
    const std::vector<std::vector<kj::TKJRange>>* RequestFlexRanges(int AAttrIdx, const QObject* ARequester);
    // The flexibility ranges held for attribute AAttrIdx of the shown scenario as it stands (nullptr: none).
    const std::vector<std::vector<kj::TKJRange>>* FlexRangesFor(int AAttrIdx) const;
    // What RequestRanges gave last, or the ranges run it started gave (nullptr: none, or not yet).
    const kj::TKJScenarioRanges* LastRanges() const;
    // A ranges run for the last request is going (a tab keeps the room of its ranges meanwhile).
    bool RangesPending() const;
    // The replicates, level and seed of every range the window shows (the threads from the project).
    kj::TKJBootOptions RangeOptions() const;
    // Ranges computed so far (on either thread; cancelled ones included): for tests.
    std::int64_t RangesCount() const { return FRangesRuns; }

    // ---- a tab's long analysis of the shown scenario ----
    // Work on the shown scenario's input (copies of it and of the current market with their results, the
    // groups and the sample), advancing AProgress and looking at it between chunks of its work.
    using TShownWork = std::function<void(const kj::TKJSimInput& AShown, kj::TKJProgress& AProgress)>;
    // Runs AWork after the current market is simulated: here when ATerms (utility terms, as
    // SetBackgroundFrom counts them) are few, else on the worker with the status line's progress (ALabel)
    // and Cancel. ADone(completed) follows on this thread (at once for work done here). A newer request,
    // an edit of the shown scenario, another scenario shown or Cancel cancel running work (ADone(false)).
    // Gives the progress of the work while it waits or runs on the worker (valid until ADone), else nullptr.
    const kj::TKJProgress* RunShownWork(const QString& ALabel, double ATerms, TShownWork AWork,
                                        std::function<void(bool)> ADone);

signals:
    // The results asked for by ARequester are in the scenarios.
    void ResultsReady(const QObject* ARequester);
    // A run on the worker started, or ended (ACompleted false: cancelled, superseded or failed).
    void RunStarted();
    void RunFinished(bool ACompleted);
    // A scenario changed through the session (the optimiser's candidate): the scenario grid and the
    // active tab are to be refreshed.
    void ScenarioChanged();
    // The ranges given last changed to ARanges (nullptr: none, or not yet).
    void RangesChanged(const kj::TKJScenarioRanges* ARanges);
    // The ranges asked for by ARequester are in (LastRanges, FlexRangesFor).
    void RangesReady(const QObject* ARequester);
    // The flexibility sweep asked for last, by ARequester, ended: FlexResult gives it, unless it was cancelled
    // (Cancel, an edit that outdated it). Not told for a sweep a newer request replaced.
    void FlexReady(const QObject* ARequester);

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
    // What held ranges were computed from: the shown and the compared scenario under their keys, the
    // segments' variable or the swept attribute, and the replicates.
    struct TRangesKey {
        const kj::TKJConjScenario* FShown = nullptr;
        TKey FShownKey;
        const kj::TKJConjScenario* FCompared = nullptr;
        TKey FComparedKey;
        const kj::TKJVarCAT* FSegmentVar = nullptr;
        int FFlexAttr = 0; // > 0: the flexibility ranges of this attribute
        int FReplicates = 0;
        double FLevel = 0;
        std::uint64_t FSeed = 0;
        bool operator==(const TRangesKey& AOther) const;
    };
    // Held ranges: a scenario's, or a sweep's.
    struct TRanges {
        kj::TKJScenarioRanges FScenario;
        std::vector<std::vector<kj::TKJRange>> FFlex;
    };
    // A ranges request: what RequestRanges or RequestFlexRanges was asked.
    struct TRangesAsk {
        bool FCompared = false;
        const kj::TKJVarCAT* FSegmentVar = nullptr;
        int FFlexAttr = 0;
        const QObject* FRequester = nullptr;
    };
    struct TSnapshot;
    struct TRangesJob;
    struct TWorkJob;
    // A flexibility sweep and what it was computed from.
    struct TFlexSweep {
        const kj::TKJConjScenario* FShown = nullptr;
        TKey FKey;
        int FAttrIdx = 0;
        kj::TKJSimResult FResult;
        const kj::TKJProgress* FProgress = nullptr; // its work's, while it waits or runs on the worker
    };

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
    TRangesKey RangesKeyOf(const TRangesAsk& AAsk) const;
    std::shared_ptr<const TRanges> HeldRanges(const TRangesKey& AKey) const;
    void HoldRanges(const TRangesKey& AKey, std::shared_ptr<const TRanges> ARanges);
    // RequestRanges and RequestFlexRanges: the held or computed ranges, nullptr while they run.
    std::shared_ptr<const TRanges> AskRanges(const TRangesAsk& AAsk);
    // Copies AShown and ACompared (either may be the current market, ACompared nullptr), the current market,
    // the groups and the sample into AInto.
    void TakeSnapshot(TSnapshot& AInto, const kj::TKJConjScenario* AShown, const kj::TKJConjScenario* ACompared) const;
    // The job computing AAsk's ranges, its inputs copied.
    std::unique_ptr<TRangesJob> MakeRangesJob(const TRangesAsk& AAsk) const;
    void StartRangesRun(std::unique_ptr<TRangesJob> AJob);
    void RangesDone();
    // Cancels a ranges run whose ranges, or the shown work whose scenario, no longer fit the scenarios as
    // they stand.
    void CancelOutdatedWork();
    void StartWork(std::unique_ptr<TWorkJob> AJob);
    void WorkDone();
    void CancelRanges();
    // The scenario ranges given last (a tab reads them through LastRanges) changed.
    void SetLastRanges(std::shared_ptr<const TRanges> ARanges);

    kj::TKJProject& FProject;
    kj::TKJVUser& FUser;
    std::unique_ptr<kj::TKJConjRep> FConjRep;
    std::unordered_map<const kj::TKJConjScenario*, std::uint64_t> FRevisions;
    std::unordered_map<const kj::TKJConjScenario*, TKey> FHeld;
    std::unordered_map<const kj::TKJConjScenario*, kj::TKJSimResult> FResults;
    // Results replaced by a run's, whose memory the next run's results take (no allocation per run).
    std::vector<kj::TKJSimResult> FSpares;
    // The last sweep held, and the one on the worker (nullptr: none) with its requester.
    std::shared_ptr<const TFlexSweep> FFlex;
    std::shared_ptr<TFlexSweep> FFlexRun;
    const QObject* FFlexRequester = nullptr;
    bool FFlexHere = false;
    std::uint64_t FNextRevision = 0;
    std::uint64_t FEpoch = 0;
    double FBackgroundTerms = 1e8;
    std::int64_t FSimulations = 0;
    bool FShowRanges = false;
    // The ranges held, the most recently computed last (a few: each a few numbers per offer).
    std::vector<std::pair<TRangesKey, std::shared_ptr<const TRanges>>> FHeldRanges;
    std::shared_ptr<const TRanges> FLastRanges;
    std::int64_t FRangesRuns = 0;
    // The ranges run on the worker and the request waiting for it to end.
    std::unique_ptr<TRangesJob> FRangesJob;
    QFutureWatcher<void> FRangesWatcher;
    bool FRangesRunning = false;
    std::optional<TRangesAsk> FRangesPending;
    // The shown work on the worker and the one waiting for it to end.
    std::unique_ptr<TWorkJob> FWorkJob;
    std::unique_ptr<TWorkJob> FWorkNext;
    QFutureWatcher<void> FWorkWatcher;
    bool FWorking = false;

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
