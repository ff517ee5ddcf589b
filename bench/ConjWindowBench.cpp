// The conjoint window's edit path, offscreen: a level chosen in the scenario grid's open editor until
// the preferences, group and cost grids are refilled, on generated studies of 100,000 and 1,000,000
// respondents with 8 attributes (the last numeric) and a scenario of 20 offers compared with the current
// market. The simulation of that refresh (the edited scenario: the session holds the current market's
// result) is timed alone too, so the share of the window's own work can be read off: edit / simulation.
// The edit runs where the session puts it (100,000 respondents on the window's thread, 1,000,000 on the
// worker, the loop then waiting for the grids); "OnWorker" puts the 100,000 on the worker too;
// "RefillFromHeldResults" is the window's part alone (the results held, nothing simulated).
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

#include "model/data/KJConj.h"
#include "model/data/KJConjRep.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJGroup.h"
#include "model/data/KJStudyBuilder.h"
#include "model/files/KJProject.h"
#include "support/GeneratedStudy.h"
#include "support/WindowBenchMain.h"
#include "windows/conjoint/KJVConjSession.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/grid/KJVGrid.h"
#include "xr/XRAppVersion.h"

namespace {

constexpr int kAttrs = 8;
constexpr int kLevels = 5;
constexpr int kOffers = 20;
constexpr int kEditedCol = 4 + 3; // the scenario grid's column of attribute 3

struct TFixture {
    int FRecords = 0;
    std::unique_ptr<kj::TKJProject> FProject;
    std::unique_ptr<QTemporaryDir> FFolder;
    std::unique_ptr<kjv::TKJVConjMain_Form> FForm;
    QComboBox* FEditor = nullptr;
};

std::unique_ptr<kj::TKJProject> MakeProject(int ARecords) {
    std::unique_ptr<kj::TKJProject> project =
        kj::MakeStudyProject(bench::GeneratedStudy(ARecords, kAttrs, kLevels).Build());
    kj::TKJAttrGroup group("[PL]Grupa[EN]Group");
    group.Add(kj::TKJAttrGroupItem("Low", {0, 1}));
    group.Add(kj::TKJAttrGroupItem("High", {2, 3, 4}));
    project->FGroups.Add(group);
    return project;
}

// The window over a study of ARecords respondents, showing the 20-offer scenario (opened from a report
// file, as a user would) compared with the current market, with the editor of one cell open.
TFixture& Fixture() {
    static TFixture f;
    return f;
}

TFixture& Shared(int ARecords) {
    TFixture& f = Fixture();
    if (f.FRecords == ARecords) {
        return f;
    }
    f.FForm.reset();
    f.FProject.reset();
    f.FRecords = ARecords;
    f.FProject = MakeProject(ARecords);
    f.FFolder = std::make_unique<QTemporaryDir>();

    kj::TKJConjRep report(*f.FProject->FConj);
    auto scenario = std::make_unique<kj::TKJConjScenario>(*f.FProject->FConj, "S");
    for (int k = 0; k < kOffers; ++k) {
        kj::TKJConjOffer& o = scenario->AddNew();
        o.AddBaseAttrLevels(k / (kOffers / kLevels), true); // four offers per brand, brands together
        for (int a = 1; a + 1 < kAttrs; ++a) {
            o.FAttrLvl[static_cast<std::size_t>(a)] = (k * 7 + a) % kLevels;
        }
        o.FAttrLvl[kAttrs - 1] = 12.5 + 1.75 * k;
    }
    report.FScenarioList.Add(std::move(scenario));
    const std::filesystem::path path = f.FFolder->filePath(QStringLiteral("bench.zwp")).toStdString();
    report.SaveReport(false, "BENCH", xr::TXRAppVersion::Viewer().FAppPass, [&] { return path; });

    f.FForm = std::make_unique<kjv::TKJVConjMain_Form>(*f.FProject, f.FFolder->path().toStdString() + "/");
    f.FForm->resize(1400, 900);
    f.FForm->show();
    QApplication::processEvents();
    f.FForm->ConjRepLoad(path.string());
    f.FForm->ConjScen_ComboBox->setCurrentIndex(1);
    f.FForm->ConjScenComp_ComboBox->setCurrentIndex(1);
    kjv::TKJVGrid& grid = *f.FForm->ConjScen_Grid;
    grid.SelectCell(1, kEditedCol);
    grid.edit(grid.model()->index(1, kEditedCol));
    f.FEditor = nullptr;
    for (QWidget* w : grid.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* combo = qobject_cast<QComboBox*>(w); combo != nullptr && !combo->isHidden()) {
            f.FEditor = combo;
        }
    }
    return f;
}

// Edits until the grids are refilled: at once on the window's thread, or once the session's run has
// ended and the tab has filled (the event loop waiting meanwhile).
void EditLevels(benchmark::State& AState, double ABackgroundFrom) {
    TFixture& f = Shared(static_cast<int>(AState.range(0)));
    if (f.FEditor == nullptr) {
        AState.SkipWithError("the level editor did not open");
        return;
    }
    kjv::TKJVConjSession& session = f.FForm->Session();
    session.SetBackgroundFrom(ABackgroundFrom);
    const std::int64_t before = session.SimulationCount();
    int entry = 0;
    for (auto _ : AState) {
        entry = (entry + 1) % f.FEditor->count();
        f.FEditor->setCurrentIndex(entry); // the offer changes, the tab asks the session for its results
        while (session.Running()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    session.SetBackgroundFrom(1e8);
    AState.counters["sims/edit"] =
        static_cast<double>(session.SimulationCount() - before) / static_cast<double>(AState.iterations());
    benchmark::DoNotOptimize(session.Result(f.FForm->ScenMain()).FMaxPref);
}

void BM_LevelEditToGridsRefilled(benchmark::State& AState) {
    EditLevels(AState, 1e8);
}

void BM_LevelEditToGridsRefilledOnWorker(benchmark::State& AState) {
    EditLevels(AState, 0);
}

// The window's own part of an edit: the active tab asks for results the session holds already and
// refills its grids (with the cost column and the header heights), nothing simulated.
void BM_RefillFromHeldResults(benchmark::State& AState) {
    TFixture& f = Shared(static_cast<int>(AState.range(0)));
    kjv::TKJVConjSession& session = f.FForm->Session();
    session.SimulateNow(true);
    const std::int64_t before = session.SimulationCount();
    for (auto _ : AState) {
        f.FForm->RefreshActiveView(false);
    }
    if (session.SimulationCount() != before) {
        AState.SkipWithError("a held result was simulated again");
    }
}

// What an edit simulates: the edited scenario (its revision changed), the current market's result held.
void BM_SimulationOfThatRefresh(benchmark::State& AState) {
    TFixture& f = Shared(static_cast<int>(AState.range(0)));
    kjv::TKJVConjSession& session = f.FForm->Session();
    for (auto _ : AState) {
        session.ScenarioEdited(f.FForm->ScenMain());
        session.SimulateNow(true);
    }
    benchmark::DoNotOptimize(session.Result(f.FForm->ScenMain()).FMaxPref);
}

// One study at a time: each size is generated once for both measurements.
BENCHMARK(BM_LevelEditToGridsRefilled)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SimulationOfThatRefresh)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_RefillFromHeldResults)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_LevelEditToGridsRefilledOnWorker)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(BM_LevelEditToGridsRefilled)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SimulationOfThatRefresh)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    return bench::RunWindowBenchmarks(argc, argv, [] { Fixture().FForm.reset(); });
}
