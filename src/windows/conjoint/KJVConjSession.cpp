#include "windows/conjoint/KJVConjSession.h"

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

// One run on the worker: snapshots of what it simulates, so that the user may go on editing the
// scenarios, the groups and the filter meanwhile; the results are held for the originals when it ends.
struct TKJVConjSession::TJob {
    std::vector<kj::TKJConjScenario*> FTargets; // the originals, the current market first when outdated
    std::vector<TKey> FKeys;                    // what each result will be held under
    // Snapshots of the targets ([i] nullptr for the current market: FMarket stands for it).
    std::vector<std::unique_ptr<kj::TKJConjScenario>> FCopies;
    // The current market as it stands and its result; simulated first when outdated.
    std::unique_ptr<kj::TKJConjScenario> FMarket;
    kj::TKJSimResult FMarketResult;
    kj::TKJAttrGroupList FGroups;
    kj::TKJSimInput FInput; // the sample (owned), the rule, the base and the threads
    std::vector<kj::TKJSimResult> FResults;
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
                input.FCurrentMarketChoices = isMarket ? kj::TKJChoiceRows{} : FMarketResult.Choices();
                input.FProgress = &FProgress;
                kj::TKJSimResult result = kj::Simulate(input);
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

bool TKJVConjSession::TKey::operator==(const TKey& AOther) const {
    return FRevision == AOther.FRevision && FMarketRevision == AOther.FMarketRevision && FSample == AOther.FSample &&
           FEpoch == AOther.FEpoch && FRule.FKind == AOther.FRule.FKind &&
           FRule.FCalcEpsilon == AOther.FRule.FCalcEpsilon && FRule.FScale == AOther.FRule.FScale &&
           FRule.FRfc == AOther.FRule.FRfc && FShareBase == AOther.FShareBase && FThreads == AOther.FThreads;
}

TKJVConjSession::TKJVConjSession(kj::TKJProject& AProject, kj::TKJVUser& AUser, QObject* AParent)
    : QObject(AParent), FProject(AProject), FUser(AUser), FConjRep(std::make_unique<kj::TKJConjRep>(*AProject.FConj)) {
    connect(&FWatcher, &QFutureWatcher<void>::finished, this, &TKJVConjSession::RunDone);
}

TKJVConjSession::~TKJVConjSession() {
    FPending.reset();
    if (FJob) {
        FJob->FProgress.Cancel();
    }
    FWatcher.waitForFinished();
}

// ---- the report and its scenarios ---------------------------------------------------------------------

void TKJVConjSession::SetConjRep(std::unique_ptr<kj::TKJConjRep> AConjRep) {
    CancelRun();
    WaitForRun();
    FConjRep = std::move(AConjRep);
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
}

void TKJVConjSession::SetCompared(kj::TKJConjScenario* AScenario) {
    FConjRep->FScenDiff = AScenario;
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
}

void TKJVConjSession::Invalidate() {
    ++FEpoch;
}

void TKJVConjSession::Forget(const kj::TKJConjScenario* AScenario) {
    FHeld.erase(AScenario);
    FResults.erase(AScenario);
    FRevisions.erase(AScenario);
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

void TKJVConjSession::SimulateFlexNow(int AAttrIdx) {
    SimulateMarketNow();
    kj::TKJConjScenario* shown = ScenMain();
    if (shown == nullptr || AAttrIdx <= 0) {
        return;
    }
    ++FSimulations;
    FFlex = kj::SimulateFlex(InputFor(*shown), AAttrIdx);
}

void TKJVConjSession::RequestResults(bool ACompared, const QObject* ARequester) {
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
    job->FMarketResult = Result(market);
    for (kj::TKJConjScenario* target : job->FTargets) {
        job->FKeys.push_back(KeyOf(*target));
        job->FCopies.push_back(target == market ? nullptr : std::make_unique<kj::TKJConjScenario>(*target));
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
            FResults[target] = std::move(job->FResults[i]);
            FHeld[target] = job->FKeys[i];
        }
    }
    // The run's progress stays readable (RunFraction) while its end is told.
    emit RunFinished(complete);
    const std::unique_ptr<TJob> ended = std::move(FJob);
    if (job->FError && !FPending) {
        try {
            std::rethrow_exception(job->FError);
        } catch (const yac::EYAC& e) {
            xr::ShowErrorBox(e.Text());
        } catch (const std::exception& e) {
            xr::ShowErrorBox(e.what());
        }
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
    return FJob ? FJob->FProgress.Fraction() : 0.0;
}

const kj::TKJProgress* TKJVConjSession::RunProgress() const {
    return FJob ? &FJob->FProgress : nullptr;
}

void TKJVConjSession::CancelRun() {
    FPending.reset();
    if (FJob) {
        FJob->FProgress.Cancel();
    }
}

// ---- confidence ranges ------------------------------------------------------------------------------------

const kj::TKJScenarioRanges* TKJVConjSession::Ranges(bool ACompared, const kj::TKJVarCAT* ASegmentVar,
                                                     const TKJVWorkRunner& ARunner) {
    const bool had = FRanges != nullptr;
    FRanges.reset();
    kj::TKJConjScenario* shown = ScenMain();
    if (!FShowRanges || shown == nullptr) {
        if (had) {
            emit RangesChanged(nullptr); // told only when they go: nothing to tell while none are shown
        }
        return nullptr;
    }
    SimulateNow(ACompared);
    // The worker reads its own copy of the filter and the weights.
    const kj::TKJSampleView sample = kj::TKJSampleView::Of(*FProject.FVars).Own();
    const auto inputFor = [&](const kj::TKJConjScenario& AScenario) {
        kj::TKJSimInput input = InputFor(AScenario);
        input.FSample = sample;
        return input;
    };
    const kj::TKJSimInput shownInput = inputFor(*shown);
    kj::TKJRangeRequest request;
    request.FShownInput = &shownInput;
    request.FShownChoices = Result(shown).Choices();
    request.FRule = FProject.FShareRule;
    request.FSegmentVar = ASegmentVar;
    std::optional<kj::TKJSimInput> comparedInput;
    if (ACompared && ScenDiff() != nullptr) {
        comparedInput = inputFor(*ScenDiff());
        request.FComparedInput = &*comparedInput;
        request.FComparedChoices = Result(ScenDiff()).Choices();
    }
    kj::TKJBootOptions options;
    options.FThreads = FProject.FThreads;
    kj::TKJScenarioRanges ranges;
    const bool done =
        ARunner(LangText("Liczenie przedziałów ufności…", "Calculating confidence ranges…"),
                [&](kj::TKJProgress& AProgress) { ranges = kj::ScenarioRanges(request, options, &AProgress); });
    if (done && ranges.FComplete) {
        FRanges = std::make_unique<kj::TKJScenarioRanges>(std::move(ranges));
    }
    emit RangesChanged(FRanges.get());
    return FRanges.get();
}

std::vector<std::vector<kj::TKJRange>> TKJVConjSession::FlexRanges(int AAttrIdx, const TKJVWorkRunner& ARunner) {
    kj::TKJConjScenario* shown = ScenMain();
    if (!FShowRanges || shown == nullptr || AAttrIdx <= 0) {
        return {};
    }
    kj::TKJSimInput input = InputFor(*shown);
    input.FSample = kj::TKJSampleView::Of(*FProject.FVars).Own();
    kj::TKJBootOptions options;
    options.FThreads = FProject.FThreads;
    std::vector<std::vector<kj::TKJRange>> ranges;
    const bool done = ARunner(LangText("Liczenie przedziałów ufności…", "Calculating confidence ranges…"),
                              [&](kj::TKJProgress& AProgress) {
                                  ranges = kj::FlexRanges(input, FFlex.Choices(), AAttrIdx, options, &AProgress);
                              });
    return done ? ranges : std::vector<std::vector<kj::TKJRange>>{};
}

} // namespace kjv
