#include "windows/conjoint/KJVConjSession.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QtConcurrent/QtConcurrentRun>

#include "model/analysis/KJOptimizer.h"
#include "model/analysis/KJScenarioRanges.h"
#include "model/data/KJConj.h"
#include "model/data/KJConjRep.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJGroup.h"
#include "model/data/KJVars.h"
#include "model/engine/KJProgress.h"
#include "model/engine/KJSimulate.h"
#include "model/files/KJProject.h"
#include "windows/common/KJVDialogs.h"
#include "windows/conjoint/KJVConjRule.h"
#include "xr/XRDialogs.h"
#include "yac/YACClasses.h"

namespace kjv {

namespace {

// Replaced results kept for their memory: a run simulates at most the market, the shown and the compared
// scenario.
constexpr std::size_t kSpares = 3;

// The message of work that failed on the worker, told on the window's thread.
void ShowRunError(const std::exception_ptr& AError) {
    try {
        std::rethrow_exception(AError);
    } catch (const yac::EYAC& e) {
        xr::ShowErrorBox(e.Text());
    } catch (const std::exception& e) {
        xr::ShowErrorBox(e.what());
    }
}

} // namespace

// One run on the worker: snapshots of what it simulates, so that the user may go on editing the
// scenarios, the groups and the filter meanwhile; the results are held for the originals when it ends.
struct TKJVConjSession::TJob {
    std::vector<kj::TKJConjScenario*> FTargets; // the originals, the current market first when outdated
    std::vector<TKey> FKeys;                    // what each result will be held under
    // Snapshots of the targets ([i] nullptr for the current market: FMarket stands for it).
    std::vector<std::unique_ptr<kj::TKJConjScenario>> FCopies;
    // The current market as it stands and its result: simulated first when outdated, else the one held,
    // read in place (nothing writes a held result while a run goes: every writer waits for the run first).
    std::unique_ptr<kj::TKJConjScenario> FMarket;
    kj::TKJSimResult FMarketResult;
    const kj::TKJSimResult* FMarketHeld = nullptr;
    kj::TKJAttrGroupList FGroups;
    kj::TKJSimInput FInput; // the sample (owned), the rule, the base and the threads
    std::vector<kj::TKJSimResult> FResults;
    // Results the run's ones may take the memory of ([i] for target i), so that a run allocates nothing.
    std::vector<kj::TKJSimResult> FReuse;
    kj::TKJProgress FProgress;
    std::exception_ptr FError;
    const QObject* FRequester = nullptr;

    // On the worker: each snapshot in turn, as SimulateHere does with the originals.
    void Run() {
        try {
            for (std::size_t i = 0; i < FCopies.size() && !FProgress.Cancelled(); ++i) {
                const bool isMarket = FCopies[i] == nullptr;
                kj::TKJConjScenario& scenario = isMarket ? *FMarket : *FCopies[i];
                kj::TKJSimInput input = FInput;
                input.FScenario = &scenario;
                input.FCurrentMarket = FMarket.get();
                input.FCurrentMarketChoices =
                    isMarket ? kj::TKJChoiceRows{} : (FMarketHeld ? *FMarketHeld : FMarketResult).Choices();
                input.FProgress = &FProgress;
                kj::TKJSimResult result =
                    kj::Simulate(input, i < FReuse.size() ? std::move(FReuse[i]) : kj::TKJSimResult{});
                if (isMarket) {
                    FMarketResult = result; // the others read its choices
                }
                FResults.push_back(std::move(result));
            }
        } catch (...) {
            FError = std::current_exception();
        }
    }
};

// What analysis work off the window's thread reads: copies of the current market, the shown and the
// compared scenario and of their held results (whose choices the work reads), the groups and the sample,
// so that the user may go on editing meanwhile.
struct TKJVConjSession::TSnapshot {
    std::unique_ptr<kj::TKJConjScenario> FMarket;
    std::unique_ptr<kj::TKJConjScenario> FShown;    // nullptr: the current market is shown
    std::unique_ptr<kj::TKJConjScenario> FCompared; // nullptr: none, or the market or the shown one
    const kj::TKJConjScenario* FComparedCopy = nullptr;
    kj::TKJSimResult FMarketResult;
    kj::TKJSimResult FShownResult; // after a flexibility sweep: the sweep's (its choices)
    kj::TKJSimResult FComparedResult;
    kj::TKJAttrGroupList FGroups;
    kj::TKJSimInput FInput; // the sample (owned), the rule, the base and the threads
    kj::TKJProgress FProgress;
    std::exception_ptr FError;

    const kj::TKJConjScenario& Shown() const { return FShown ? *FShown : *FMarket; }
    // AScenario's input, as TKJProject::SimInput gives it for the originals.
    kj::TKJSimInput InputFor(const kj::TKJConjScenario& AScenario) const {
        kj::TKJSimInput input = FInput;
        input.FScenario = &AScenario;
        input.FCurrentMarket = FMarket.get();
        input.FCurrentMarketChoices = &AScenario == FMarket.get() ? kj::TKJChoiceRows{} : FMarketResult.Choices();
        input.FGroups = &FGroups;
        return input;
    }
};

// A tab's work on the shown scenario.
struct TKJVConjSession::TWorkJob : TSnapshot {
    QString FLabel;
    const kj::TKJConjScenario* FShownOriginal = nullptr;
    TKey FShownKey;
    TShownWork FWork;
    std::function<void(bool)> FDone;

    void Run() {
        try {
            kj::TKJSimInput input = InputFor(Shown());
            input.FCurrentMarketChoices = FMarketResult.Choices(); // as TKJConjScenario::SimInput gives it
            FWork(input, FProgress);
        } catch (...) {
            FError = std::current_exception();
        }
    }
};

// One ranges run on the worker.
struct TKJVConjSession::TRangesJob : TSnapshot {
    TRangesAsk FAsk;
    TRangesKey FKey;
    kj::TKJBootOptions FOptions;
    std::shared_ptr<TRanges> FRanges;
    // On the worker (or, for small work, on the calling thread): the replicates, looking at FProgress
    // before every chunk of records.
    void Run() {
        try {
            auto ranges = std::make_shared<TRanges>();
            const kj::TKJSimInput shownInput = InputFor(Shown());
            if (FAsk.FFlexAttr > 0) {
                ranges->FFlex =
                    kj::FlexRanges(shownInput, FShownResult.Choices(), FAsk.FFlexAttr, FOptions, &FProgress);
            } else {
                kj::TKJRangeRequest request;
                request.FShownInput = &shownInput;
                request.FShownChoices = FShownResult.Choices();
                request.FRule = FInput.FRule.FKind;
                request.FSegmentVar = FAsk.FSegmentVar;
                kj::TKJSimInput comparedInput;
                if (FComparedCopy != nullptr) {
                    comparedInput = InputFor(*FComparedCopy);
                    request.FComparedInput = &comparedInput;
                    request.FComparedChoices = FComparedResult.Choices();
                }
                ranges->FScenario = kj::ScenarioRanges(request, FOptions, &FProgress);
            }
            if (!FProgress.Cancelled() && (FAsk.FFlexAttr > 0 || ranges->FScenario.FComplete)) {
                FRanges = std::move(ranges);
            }
        } catch (...) {
            FError = std::current_exception();
        }
    }
};

bool TKJVConjSession::TKey::operator==(const TKey& AOther) const {
    return FRevision == AOther.FRevision && FMarketRevision == AOther.FMarketRevision && FSample == AOther.FSample &&
           FEpoch == AOther.FEpoch && FRule.FKind == AOther.FRule.FKind &&
           FRule.FCalcEpsilon == AOther.FRule.FCalcEpsilon && FRule.FScale == AOther.FRule.FScale &&
           FRule.FRfc == AOther.FRule.FRfc && FShareBase == AOther.FShareBase && FThreads == AOther.FThreads;
}

TKJVConjSession::TKJVConjSession(kj::TKJProject& AProject, kj::TKJVUser& AUser, QObject* AParent)
    : QObject(AParent), FProject(AProject), FUser(AUser), FConjRep(std::make_unique<kj::TKJConjRep>(*AProject.FConj)) {
    connect(&FWatcher, &QFutureWatcher<void>::finished, this, &TKJVConjSession::RunDone);
    connect(&FRangesWatcher, &QFutureWatcher<void>::finished, this, &TKJVConjSession::RangesDone);
    connect(&FWorkWatcher, &QFutureWatcher<void>::finished, this, &TKJVConjSession::WorkDone);
}

TKJVConjSession::~TKJVConjSession() {
    FPending.reset();
    if (FJob) {
        FJob->FProgress.Cancel();
    }
    FWatcher.waitForFinished();
    CancelRanges();
    FRangesWatcher.waitForFinished();
    FWorkNext.reset();
    if (FWorkJob) {
        FWorkJob->FProgress.Cancel();
    }
    FWorkWatcher.waitForFinished();
}

// ---- the report and its scenarios ---------------------------------------------------------------------

void TKJVConjSession::SetConjRep(std::unique_ptr<kj::TKJConjRep> AConjRep) {
    CancelRun();
    WaitForRun();
    FConjRep = std::move(AConjRep);
    FHeldRanges.clear();
    FFlex.reset();
    SetLastRanges(nullptr);
    // The market's result stays; the report's scenarios are new.
    std::erase_if(FHeld, [this](const auto& AEntry) { return AEntry.first != FProject.FMarket.get(); });
    std::erase_if(FResults, [this](const auto& AEntry) { return AEntry.first != FProject.FMarket.get(); });
    std::erase_if(FRevisions, [this](const auto& AEntry) { return AEntry.first != FProject.FMarket.get(); });
}

kj::TKJConjScenario* TKJVConjSession::ScenMain() const {
    return FConjRep ? FConjRep->FScenMain : nullptr;
}

kj::TKJConjScenario* TKJVConjSession::ScenDiff() const {
    return FConjRep ? FConjRep->FScenDiff : nullptr;
}

void TKJVConjSession::SetShown(kj::TKJConjScenario* AScenario) {
    FConjRep->FScenMain = AScenario;
    CancelOutdatedWork();
}

void TKJVConjSession::SetCompared(kj::TKJConjScenario* AScenario) {
    FConjRep->FScenDiff = AScenario;
    CancelOutdatedWork();
}

bool TKJVConjSession::ShowsCurrentMarket() const {
    return ScenMain() != nullptr && ScenMain() == FProject.FMarket.get();
}

kj::TKJConjScenario& TKJVConjSession::AppendScenario(std::unique_ptr<kj::TKJConjScenario> AScenario) {
    kj::TKJConjScenario& added = FConjRep->FScenarioList.Add(std::move(AScenario));
    Forget(&added); // a new scenario may live where a deleted one did
    MarkModified();
    return added;
}

void TKJVConjSession::DeleteScenario(int AIdx) {
    kj::TKJConjScenario* scenario = FConjRep->FScenarioList.At(AIdx);
    if (scenario == nullptr) {
        return;
    }
    // A run reading a snapshot of it may end; its result then finds no scenario to go to.
    CancelRun();
    WaitForRun();
    CancelRanges();
    if (FConjRep->FScenMain == scenario) {
        FConjRep->FScenMain = nullptr;
    }
    if (FConjRep->FScenDiff == scenario) {
        FConjRep->FScenDiff = nullptr;
    }
    Forget(scenario);
    FConjRep->FScenarioList.Delete(AIdx);
    MarkModified();
}

void TKJVConjSession::MarkModified() {
    FConjRep->FModified = true;
}

// ---- what the results depend on ------------------------------------------------------------------------

void TKJVConjSession::ScenarioEdited(const kj::TKJConjScenario* AScenario) {
    FRevisions[AScenario] = ++FNextRevision;
    MarkModified();
    CancelOutdatedWork();
}

void TKJVConjSession::Invalidate() {
    ++FEpoch;
    CancelOutdatedWork();
}

void TKJVConjSession::Forget(const kj::TKJConjScenario* AScenario) {
    FHeld.erase(AScenario);
    FResults.erase(AScenario);
    FRevisions.erase(AScenario);
    if (FFlex && FFlex->FShown == AScenario) {
        FFlex.reset();
    }
    // A new scenario may take the place (and the first revision) of a deleted one.
    bool lastGone = false;
    std::erase_if(FHeldRanges, [&](const auto& AEntry) {
        const bool gone = AEntry.first.FShown == AScenario || AEntry.first.FCompared == AScenario;
        lastGone = lastGone || (gone && AEntry.second == FLastRanges);
        return gone;
    });
    if (lastGone) {
        SetLastRanges(nullptr);
    }
}

kj::TKJShareRule TKJVConjSession::Rule() const {
    return ProjectRule(FProject);
}

std::uint64_t TKJVConjSession::Revision(const kj::TKJConjScenario* AScenario) const {
    const auto found = FRevisions.find(AScenario);
    return found != FRevisions.end() ? found->second : 0;
}

TKJVConjSession::TKey TKJVConjSession::KeyOf(const kj::TKJConjScenario& AScenario) const {
    TKey key;
    key.FRevision = Revision(&AScenario);
    key.FMarketRevision = Revision(FProject.FMarket.get());
    key.FSample = FProject.FVars->ChoiceVersion();
    key.FEpoch = FEpoch;
    key.FRule = Rule();
    key.FShareBase = FProject.FShareBase;
    key.FThreads = FProject.FThreads;
    return key;
}

bool TKJVConjSession::ApplyOfferCandidate(int AOffer, const std::vector<int>& AVary,
                                          const kj::TKJCandidate& ACandidate) {
    kj::TKJConjScenario* shown = ScenMain();
    kj::TKJConjOffer* offer = shown != nullptr && !ShowsCurrentMarket() ? shown->Offer(AOffer) : nullptr;
    if (offer == nullptr) {
        return false;
    }
    WaitForRun(); // the worker's snapshot was taken before; the offer is the GUI thread's
    kj::ApplyCandidate(*offer, AVary, ACandidate);
    ScenarioEdited(shown);
    emit ScenarioChanged();
    return true;
}

// ---- results ------------------------------------------------------------------------------------------------

std::vector<kj::TKJConjScenario*> TKJVConjSession::Needed(bool ACompared) const {
    std::vector<kj::TKJConjScenario*> needed;
    kj::TKJConjScenario* market = FProject.FMarket.get();
    kj::TKJConjScenario* shown = ScenMain();
    if (shown == nullptr || market == nullptr) {
        return needed; // nothing is shown before the window's first showing
    }
    needed.push_back(market);
    if (shown != market) {
        needed.push_back(shown);
    }
    kj::TKJConjScenario* compared = ScenDiff();
    if (ACompared && compared != nullptr && compared != market && compared != shown) {
        needed.push_back(compared);
    }
    return needed;
}

std::vector<kj::TKJConjScenario*> TKJVConjSession::Outdated(bool ACompared) const {
    std::vector<kj::TKJConjScenario*> needed = Needed(ACompared);
    const auto held = [this](const kj::TKJConjScenario* AScenario) {
        const auto found = FHeld.find(AScenario);
        return found != FHeld.end() && found->second == KeyOf(*AScenario);
    };
    if (needed.empty() || !held(needed.front())) {
        return needed; // the others' reach reads the current market's choices
    }
    std::erase_if(needed, held);
    return needed;
}

double TKJVConjSession::Terms(const std::vector<kj::TKJConjScenario*>& AScenarios) const {
    double terms = 0;
    for (const kj::TKJConjScenario* s : AScenarios) {
        terms += static_cast<double>(FProject.FVars->FRecCount) * s->Count() * FProject.FConj->Count();
    }
    // Randomized first choice sums every record once per draw.
    if (FProject.FShareRule == kj::TKJShareRuleKind::Rfc) {
        terms *= FProject.FShareRfc.FDraws;
    }
    return terms;
}

const kj::TKJSimResult& TKJVConjSession::Result(const kj::TKJConjScenario* AScenario) const {
    static const kj::TKJSimResult kNone;
    const auto found = FResults.find(AScenario);
    return found != FResults.end() ? found->second : kNone;
}

kj::TKJSimInput TKJVConjSession::InputFor(const kj::TKJConjScenario& AScenario) const {
    const kj::TKJConjScenario* market = FProject.FMarket.get();
    return FProject.SimInput(AScenario, &AScenario == market ? kj::TKJChoiceRows{} : Result(market).Choices());
}

void TKJVConjSession::SimulateHere(const std::vector<kj::TKJConjScenario*>& AScenarios) {
    // One view of the sample for all; each result is held for the tabs.
    const kj::TKJSampleView sample = kj::TKJSampleView::Of(*FProject.FVars);
    for (kj::TKJConjScenario* scenario : AScenarios) {
        kj::TKJSimInput input = InputFor(*scenario);
        input.FSample = sample;
        ++FSimulations;
        FHeld.erase(scenario); // until the result is in
        // The result's arrays are reused (the market's choices, which the input reads, are not this one's).
        kj::TKJSimResult& held = FResults[scenario];
        held = kj::Simulate(input, std::move(held));
        FHeld[scenario] = KeyOf(*scenario);
    }
}

void TKJVConjSession::SimulateNow(bool ACompared) {
    WaitForRun();
    SimulateHere(Outdated(ACompared));
}

void TKJVConjSession::SimulateMarketNow() {
    WaitForRun();
    std::vector<kj::TKJConjScenario*> outdated = Outdated(false);
    if (!outdated.empty() && outdated.front() == FProject.FMarket.get()) {
        outdated.resize(1);
        SimulateHere(outdated);
    }
}

const kj::TKJSimResult* TKJVConjSession::FlexResult(int AAttrIdx) const {
    const kj::TKJConjScenario* shown = ScenMain();
    if (!FFlex || shown == nullptr || FFlex->FShown != shown || FFlex->FAttrIdx != AAttrIdx ||
        !(FFlex->FKey == KeyOf(*shown))) {
        return nullptr;
    }
    return &FFlex->FResult;
}

bool TKJVConjSession::FlexPending() const {
    return FFlexRun != nullptr;
}

const kj::TKJSimResult* TKJVConjSession::RequestFlex(int AAttrIdx, const QObject* ARequester) {
    kj::TKJConjScenario* shown = ScenMain();
    if (shown == nullptr || AAttrIdx <= 0 || AAttrIdx >= FProject.FConj->Count()) {
        return nullptr;
    }
    SimulateMarketNow(); // the sweep's key holds the market's revision; a new brand's reach reads its choices
    if (const kj::TKJSimResult* held = FlexResult(AAttrIdx)) {
        return held;
    }
    const TKey key = KeyOf(*shown);
    if (FFlexRun && FFlexRun->FShown == shown && FFlexRun->FAttrIdx == AAttrIdx && FFlexRun->FKey == key &&
        FFlexRun->FProgress != nullptr && !FFlexRun->FProgress->Cancelled()) {
        FFlexRequester = ARequester; // the running sweep is the one asked for: its answer goes here
        return nullptr;
    }
    auto sweep = std::make_shared<TFlexSweep>();
    sweep->FShown = shown;
    sweep->FKey = key;
    sweep->FAttrIdx = AAttrIdx;
    FFlexRun = sweep;
    FFlexRequester = ARequester;
    ++FSimulations;
    // A sweep sums every record once, each offer's utility and its gain at every level of the attribute; a
    // share rule with shares (logit, rfc) takes every offer's share again for every offer and level.
    const double levels = FProject.FConj->At(AAttrIdx)->FLvlCount;
    const double offers = shown->Count();
    const bool shares = FProject.FShareRule != kj::TKJShareRuleKind::FirstChoice;
    double terms = static_cast<double>(FProject.FVars->FRecCount) * offers *
                   (FProject.FConj->Count() + levels * (shares ? offers : 1.0));
    if (FProject.FShareRule == kj::TKJShareRuleKind::Rfc) {
        terms *= FProject.FShareRfc.FDraws;
    }
    const std::int64_t records = FProject.FVars->FRecCount;
    FFlexHere = true; // while set, the sweep's end is given by the return, not told
    sweep->FProgress = RunShownWork(
        LangText("Liczenie elastyczności…", "Calculating flexibility…"), terms,
        [sweep, records](const kj::TKJSimInput& AShown, kj::TKJProgress& AProgress) {
            AProgress.SetTotal(records);
            kj::TKJSimInput input = AShown;
            input.FProgress = &AProgress;
            sweep->FResult = kj::SimulateFlex(input, sweep->FAttrIdx);
        },
        [this, sweep](bool ACompleted) {
            if (ACompleted) {
                FFlex = sweep; // under its own key: an outdated one is never given (FlexResult)
            }
            if (FFlexRun != sweep) {
                return; // a newer request replaced this one
            }
            FFlexRun.reset();
            if (!FFlexHere) {
                emit FlexReady(FFlexRequester); // a cancelled one too: the tab stops saying it calculates
            }
        });
    FFlexHere = false;
    return FlexResult(AAttrIdx);
}

void TKJVConjSession::RequestResults(bool ACompared, const QObject* ARequester) {
    CancelOutdatedWork(); // an edit, the filter or the rule changed what they are the ranges of
    if (FRunning) {
        if (!FPending && RunCovers(ACompared)) {
            FJob->FRequester = ARequester; // the run gives what is asked: its answer goes here
            return;
        }
        // The running work is outdated by this request: it stops at its next chunk, this one follows.
        FJob->FProgress.Cancel();
        FPending = TPending{ACompared, ARequester};
        return;
    }
    const std::vector<kj::TKJConjScenario*> outdated = Outdated(ACompared);
    if (outdated.empty() || Terms(outdated) < FBackgroundTerms) {
        SimulateHere(outdated);
        emit ResultsReady(ARequester);
        return;
    }
    StartRun(ACompared, ARequester);
}

bool TKJVConjSession::RunCovers(bool ACompared) const {
    for (const kj::TKJConjScenario* scenario : Outdated(ACompared)) {
        bool covered = false;
        for (std::size_t i = 0; i < FJob->FTargets.size() && !covered; ++i) {
            covered = FJob->FTargets[i] == scenario && FJob->FKeys[i] == KeyOf(*scenario);
        }
        if (!covered) {
            return false;
        }
    }
    return !FJob->FProgress.Cancelled();
}

void TKJVConjSession::StartRun(bool ACompared, const QObject* ARequester) {
    auto job = std::make_unique<TJob>();
    job->FRequester = ARequester;
    kj::TKJConjScenario* market = FProject.FMarket.get();
    job->FTargets = Outdated(ACompared);
    job->FMarket = std::make_unique<kj::TKJConjScenario>(*market);
    if (job->FTargets.empty() || job->FTargets.front() != market) {
        job->FMarketHeld = &Result(market);
    }
    for (kj::TKJConjScenario* target : job->FTargets) {
        job->FKeys.push_back(KeyOf(*target));
        job->FCopies.push_back(target == market ? nullptr : std::make_unique<kj::TKJConjScenario>(*target));
        job->FReuse.push_back(FSpares.empty() ? kj::TKJSimResult{} : std::move(FSpares.back()));
        if (!FSpares.empty()) {
            FSpares.pop_back();
        }
    }
    job->FGroups = FProject.FGroups;
    job->FInput = FProject.SimInput(*market, kj::TKJChoiceRows{});
    job->FInput.FSample = kj::TKJSampleView::Of(*FProject.FVars).Own();
    job->FInput.FGroups = &job->FGroups;
    job->FProgress.SetTotal(static_cast<std::int64_t>(job->FTargets.size()) * FProject.FVars->FRecCount);
    FSimulations += static_cast<std::int64_t>(job->FTargets.size());
    FJob = std::move(job);
    FRunning = true;
    TJob* running = FJob.get();
    FWatcher.setFuture(QtConcurrent::run([running] { running->Run(); }));
    emit RunStarted();
}

void TKJVConjSession::RunDone() {
    // A finished signal of a run WaitForRun has ended already (the next one may be going) tells nothing.
    if (!FJob || !FRunning || !FWatcher.isFinished()) {
        return;
    }
    FRunning = false;
    TJob* const job = FJob.get();
    const bool complete = !job->FError && !job->FProgress.Cancelled() && job->FResults.size() == job->FTargets.size();
    if (complete) {
        // A scenario edited meanwhile holds the result under the key of its snapshot: outdated, simulated
        // again at the next request.
        for (std::size_t i = 0; i < job->FTargets.size(); ++i) {
            kj::TKJConjScenario* target = job->FTargets[i];
            std::swap(FResults[target], job->FResults[i]);
            FHeld[target] = job->FKeys[i];
            // The result it replaces lends its memory to the next run.
            if (FSpares.size() < kSpares) {
                FSpares.push_back(std::move(job->FResults[i]));
            }
        }
    }
    // The run's progress stays readable (RunFraction) while its end is told.
    emit RunFinished(complete);
    const std::unique_ptr<TJob> ended = std::move(FJob);
    if (job->FError && !FPending) {
        ShowRunError(job->FError);
    }
    if (FPending) {
        const TPending pending = *FPending;
        FPending.reset();
        RequestResults(pending.FCompared, pending.FRequester);
        return;
    }
    if (complete) {
        emit ResultsReady(job->FRequester);
    }
}

void TKJVConjSession::WaitForRun() {
    if (!FRunning) {
        return;
    }
    FWatcher.waitForFinished();
    // The finished signal is queued: what it would do is done here, the pending request dropped (the
    // caller goes on with the current state itself).
    FPending.reset();
    RunDone();
}

double TKJVConjSession::RunFraction() const {
    const kj::TKJProgress* progress = RunProgress();
    return progress != nullptr ? progress->Fraction() : 0.0;
}

const kj::TKJProgress* TKJVConjSession::RunProgress() const {
    if (FJob) {
        return &FJob->FProgress;
    }
    if (FRangesJob) {
        return &FRangesJob->FProgress;
    }
    return FWorkJob ? &FWorkJob->FProgress : nullptr;
}

QString TKJVConjSession::RunLabel() const {
    if (!FJob && FRangesJob) {
        return LangText("Liczenie przedziałów ufności…", "Calculating confidence ranges…");
    }
    if (!FJob && FWorkJob) {
        return FWorkJob->FLabel;
    }
    return LangText("Symulacja…", "Simulating…");
}

void TKJVConjSession::CancelRun() {
    FPending.reset();
    if (FJob) {
        FJob->FProgress.Cancel();
    }
    CancelRanges();
    if (FWorkNext) {
        const std::unique_ptr<TWorkJob> dropped = std::move(FWorkNext);
        dropped->FDone(false);
    }
    if (FWorkJob) {
        FWorkJob->FProgress.Cancel();
    }
}

// ---- confidence ranges ------------------------------------------------------------------------------------

namespace {

// Ranges kept at once: the shown scenario's with and without the compared one, its segments and sweeps.
constexpr std::size_t kHeldRanges = 16;

} // namespace

bool TKJVConjSession::TRangesKey::operator==(const TRangesKey& AOther) const {
    return FShown == AOther.FShown && FShownKey == AOther.FShownKey && FCompared == AOther.FCompared &&
           (FCompared == nullptr || FComparedKey == AOther.FComparedKey) && FSegmentVar == AOther.FSegmentVar &&
           FFlexAttr == AOther.FFlexAttr && FReplicates == AOther.FReplicates && FLevel == AOther.FLevel &&
           FSeed == AOther.FSeed;
}

kj::TKJBootOptions TKJVConjSession::RangeOptions() const {
    kj::TKJBootOptions options;
    options.FThreads = FProject.FThreads;
    return options;
}

void TKJVConjSession::SetShowRanges(bool AShow) {
    FShowRanges = AShow;
    if (!AShow) {
        CancelRanges();
        SetLastRanges(nullptr);
    }
}

TKJVConjSession::TRangesKey TKJVConjSession::RangesKeyOf(const TRangesAsk& AAsk) const {
    TRangesKey key;
    key.FShown = ScenMain();
    if (key.FShown != nullptr) {
        key.FShownKey = KeyOf(*key.FShown);
    }
    if (AAsk.FFlexAttr <= 0 && AAsk.FCompared && ScenDiff() != nullptr) {
        key.FCompared = ScenDiff();
        key.FComparedKey = KeyOf(*key.FCompared);
    }
    key.FSegmentVar = AAsk.FFlexAttr > 0 ? nullptr : AAsk.FSegmentVar;
    key.FFlexAttr = std::max(AAsk.FFlexAttr, 0);
    const kj::TKJBootOptions options = RangeOptions();
    key.FReplicates = options.FReplicates;
    key.FLevel = options.FLevel;
    key.FSeed = options.FSeed;
    return key;
}

std::shared_ptr<const TKJVConjSession::TRanges> TKJVConjSession::HeldRanges(const TRangesKey& AKey) const {
    for (const auto& [key, ranges] : FHeldRanges) {
        if (key == AKey) {
            return ranges;
        }
    }
    return nullptr;
}

void TKJVConjSession::HoldRanges(const TRangesKey& AKey, std::shared_ptr<const TRanges> ARanges) {
    std::erase_if(FHeldRanges, [&AKey](const auto& AEntry) { return AEntry.first == AKey; });
    if (FHeldRanges.size() >= kHeldRanges) {
        FHeldRanges.erase(FHeldRanges.begin());
    }
    FHeldRanges.emplace_back(AKey, std::move(ARanges));
}

void TKJVConjSession::SetLastRanges(std::shared_ptr<const TRanges> ARanges) {
    const kj::TKJScenarioRanges* before = LastRanges();
    FLastRanges = std::move(ARanges);
    // Told only when they change: a level change with ranges off reaches no window code.
    if (LastRanges() != before) {
        emit RangesChanged(LastRanges());
    }
}

const kj::TKJScenarioRanges* TKJVConjSession::LastRanges() const {
    return FLastRanges ? &FLastRanges->FScenario : nullptr;
}

bool TKJVConjSession::RangesPending() const {
    return FRangesRunning && FRangesJob && !FRangesJob->FProgress.Cancelled();
}

const kj::TKJScenarioRanges* TKJVConjSession::RequestRanges(bool ACompared, const kj::TKJVarCAT* ASegmentVar,
                                                            const QObject* ARequester) {
    // While they run none are given: those given last belong to the scenarios as they were.
    SetLastRanges(AskRanges(TRangesAsk{ACompared, ASegmentVar, 0, ARequester}));
    return LastRanges();
}

const std::vector<std::vector<kj::TKJRange>>* TKJVConjSession::RequestFlexRanges(int AAttrIdx,
                                                                                 const QObject* ARequester) {
    if (AAttrIdx <= 0) {
        return nullptr;
    }
    const std::shared_ptr<const TRanges> ranges = AskRanges(TRangesAsk{false, nullptr, AAttrIdx, ARequester});
    return ranges ? &ranges->FFlex : nullptr; // held in FHeldRanges
}

const std::vector<std::vector<kj::TKJRange>>* TKJVConjSession::FlexRangesFor(int AAttrIdx) const {
    if (!FShowRanges || AAttrIdx <= 0 || ScenMain() == nullptr) {
        return nullptr;
    }
    const std::shared_ptr<const TRanges> ranges = HeldRanges(RangesKeyOf(TRangesAsk{false, nullptr, AAttrIdx}));
    return ranges ? &ranges->FFlex : nullptr;
}

std::shared_ptr<const TKJVConjSession::TRanges> TKJVConjSession::AskRanges(const TRangesAsk& AAsk) {
    kj::TKJConjScenario* shown = ScenMain();
    if (!FShowRanges || shown == nullptr) {
        return nullptr;
    }
    // The replicates re-weight the shown scenario's choices (after a sweep: the sweep's), which must be
    // those of the scenario as it stands.
    if (AAsk.FFlexAttr <= 0 && !Outdated(AAsk.FCompared).empty()) {
        return nullptr;
    }
    if (AAsk.FFlexAttr > 0 && FlexResult(AAsk.FFlexAttr) == nullptr) {
        return nullptr; // asked again once the sweep is in
    }
    const TRangesKey key = RangesKeyOf(AAsk);
    if (std::shared_ptr<const TRanges> held = HeldRanges(key)) {
        return held;
    }
    if (FRangesRunning) {
        if (!FRangesPending && FRangesJob->FKey == key && !FRangesJob->FProgress.Cancelled()) {
            FRangesJob->FAsk.FRequester = AAsk.FRequester; // the run computes what is asked: its answer goes here
            return nullptr;
        }
        // The running ranges are not those asked for: they stop at their next chunk, these follow.
        FRangesJob->FProgress.Cancel();
        FRangesPending = AAsk;
        return nullptr;
    }
    std::unique_ptr<TRangesJob> job = MakeRangesJob(AAsk);
    ++FRangesRuns;
    // A replicate costs about a utility term per record (1,000 replicates take about four first-choice
    // simulations of 40 offers of 4 attributes).
    const double terms = static_cast<double>(FProject.FVars->FRecCount) * job->FOptions.FReplicates;
    if (terms < FBackgroundTerms) {
        job->Run();
        if (job->FError) {
            std::rethrow_exception(job->FError);
        }
        if (job->FRanges) {
            HoldRanges(job->FKey, job->FRanges);
        }
        return job->FRanges;
    }
    StartRangesRun(std::move(job));
    return nullptr;
}

std::unique_ptr<TKJVConjSession::TRangesJob> TKJVConjSession::MakeRangesJob(const TRangesAsk& AAsk) const {
    auto job = std::make_unique<TRangesJob>();
    job->FAsk = AAsk;
    job->FKey = RangesKeyOf(AAsk);
    TakeSnapshot(*job, job->FKey.FShown, job->FKey.FCompared);
    if (AAsk.FFlexAttr > 0) {
        job->FShownResult = *FlexResult(AAsk.FFlexAttr); // the sweep's choices (AskRanges made sure of it)
    }
    job->FOptions = RangeOptions();
    return job;
}

void TKJVConjSession::TakeSnapshot(TSnapshot& AInto, const kj::TKJConjScenario* AShown,
                                   const kj::TKJConjScenario* ACompared) const {
    const kj::TKJConjScenario* market = FProject.FMarket.get();
    AInto.FMarket = std::make_unique<kj::TKJConjScenario>(*market);
    if (AShown != market) {
        AInto.FShown = std::make_unique<kj::TKJConjScenario>(*AShown);
    }
    if (ACompared == market) {
        AInto.FComparedCopy = AInto.FMarket.get();
    } else if (ACompared == AShown) {
        AInto.FComparedCopy = &AInto.Shown();
    } else if (ACompared != nullptr) {
        AInto.FCompared = std::make_unique<kj::TKJConjScenario>(*ACompared);
        AInto.FComparedCopy = AInto.FCompared.get();
    }
    AInto.FMarketResult = Result(market);
    AInto.FShownResult = Result(AShown);
    if (ACompared != nullptr) {
        AInto.FComparedResult = Result(ACompared);
    }
    AInto.FGroups = FProject.FGroups;
    AInto.FInput = FProject.SimInput(*market, kj::TKJChoiceRows{});
    AInto.FInput.FSample = kj::TKJSampleView::Of(*FProject.FVars).Own();
}

void TKJVConjSession::StartRangesRun(std::unique_ptr<TRangesJob> AJob) {
    FRangesJob = std::move(AJob);
    FRangesRunning = true;
    TRangesJob* running = FRangesJob.get();
    FRangesWatcher.setFuture(QtConcurrent::run([running] { running->Run(); }));
    emit RunStarted();
}

void TKJVConjSession::RangesDone() {
    if (!FRangesJob || !FRangesRunning || !FRangesWatcher.isFinished()) {
        return;
    }
    FRangesRunning = false;
    const std::unique_ptr<TRangesJob> job = std::move(FRangesJob);
    const bool complete = !job->FError && !job->FProgress.Cancelled() && job->FRanges != nullptr;
    if (complete) {
        HoldRanges(job->FKey, job->FRanges);
    }
    emit RunFinished(complete);
    if (job->FError && !FRangesPending) {
        ShowRunError(job->FError);
    }
    if (FRangesPending) {
        const TRangesAsk pending = *FRangesPending;
        FRangesPending.reset();
        if (std::shared_ptr<const TRanges> ranges = AskRanges(pending)) {
            // Held or computed at once: the asker hears of it as of a run's end.
            if (pending.FFlexAttr <= 0) {
                SetLastRanges(std::move(ranges));
            }
            emit RangesReady(pending.FRequester);
        }
        return;
    }
    // Ranges of scenarios edited meanwhile are held under their old keys and given to no one.
    if (complete && job->FKey == RangesKeyOf(job->FAsk)) {
        if (job->FAsk.FFlexAttr <= 0) {
            SetLastRanges(job->FRanges);
        }
        emit RangesReady(job->FAsk.FRequester);
    }
}

void TKJVConjSession::CancelOutdatedWork() {
    if (FRangesRunning && !(FRangesJob->FKey == RangesKeyOf(FRangesJob->FAsk))) {
        FRangesJob->FProgress.Cancel();
    }
    const auto outdated = [this](const std::unique_ptr<TWorkJob>& AJob) {
        return AJob && (AJob->FShownOriginal != ScenMain() || !(AJob->FShownKey == KeyOf(*AJob->FShownOriginal)));
    };
    if (FWorking && outdated(FWorkJob)) {
        FWorkJob->FProgress.Cancel();
    }
    if (outdated(FWorkNext)) {
        const std::unique_ptr<TWorkJob> dropped = std::move(FWorkNext);
        dropped->FDone(false);
    }
}

// ---- a tab's long analysis of the shown scenario ---------------------------------------------------------------

const kj::TKJProgress* TKJVConjSession::RunShownWork(const QString& ALabel, double ATerms, TShownWork AWork,
                                                     std::function<void(bool)> ADone) {
    kj::TKJConjScenario* shown = ScenMain();
    if (shown == nullptr) {
        ADone(false);
        return nullptr;
    }
    SimulateMarketNow();
    auto job = std::make_unique<TWorkJob>();
    job->FLabel = ALabel;
    job->FShownOriginal = shown;
    job->FShownKey = KeyOf(*shown);
    job->FWork = std::move(AWork);
    job->FDone = std::move(ADone);
    if (ATerms < FBackgroundTerms && !FWorking) {
        // Small: on this thread, on the originals as they stand (no copies to take).
        kj::TKJSimInput input = FProject.SimInput(*shown, Result(FProject.FMarket.get()).Choices());
        job->FWork(input, job->FProgress);
        job->FDone(true);
        return nullptr;
    }
    TakeSnapshot(*job, shown, nullptr);
    if (FWorking) {
        // The running work is outdated by this request: it stops at its next chunk, this one follows.
        FWorkJob->FProgress.Cancel();
        if (FWorkNext) {
            const std::unique_ptr<TWorkJob> dropped = std::move(FWorkNext);
            dropped->FDone(false);
        }
        FWorkNext = std::move(job);
        return &FWorkNext->FProgress;
    }
    StartWork(std::move(job));
    return &FWorkJob->FProgress;
}

void TKJVConjSession::StartWork(std::unique_ptr<TWorkJob> AJob) {
    FWorkJob = std::move(AJob);
    FWorking = true;
    TWorkJob* running = FWorkJob.get();
    FWorkWatcher.setFuture(QtConcurrent::run([running] { running->Run(); }));
    emit RunStarted();
}

void TKJVConjSession::WorkDone() {
    if (!FWorkJob || !FWorking || !FWorkWatcher.isFinished()) {
        return;
    }
    FWorking = false;
    const std::unique_ptr<TWorkJob> job = std::move(FWorkJob);
    const bool complete = !job->FError && !job->FProgress.Cancelled();
    emit RunFinished(complete);
    if (job->FError && !FWorkNext) {
        ShowRunError(job->FError);
    }
    if (FWorkNext) {
        job->FDone(false);
        StartWork(std::move(FWorkNext));
        return;
    }
    job->FDone(complete);
}

void TKJVConjSession::CancelRanges() {
    FRangesPending.reset();
    if (FRangesJob) {
        FRangesJob->FProgress.Cancel();
    }
}

} // namespace kjv
