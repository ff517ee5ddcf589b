// Export speed: the full workbook of the demo project (its current market and report scenarios: survey
// tables, preferences, groups, flexibility of every offer over every attribute, SOB, comparison, About)
// and of a generated study of 1,000,000 respondents with 20 scenarios of 20 offers. The simulations
// (every scenario, then the flexibility passes the workbook holds) are timed apart from the writing of
// the workbook, so that the export's own cost shows: "Simulate" builds the book, "WriteXlsx" writes it.

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "model/data/KJConjRep.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/engine/KJSimulate.h"
#include "model/files/KJProject.h"
#include "model/results/KJExport.h"
#include "model/results/KJExportBook.h"
#include "support/GeneratedStudy.h"
#include "xr/XRAppVersion.h"

namespace {

constexpr int kRecords = 1'000'000;
constexpr int kAttrs = 8;
constexpr int kLevels = 5;
// The generated study ends up with 21 scenarios: the current market plus 20 of 20 offers each.
constexpr int kScenarios = 20;
constexpr int kOffers = 20;

struct TSource {
    std::unique_ptr<kj::TKJProject> FProject;
    std::unique_ptr<kj::TKJConjRep> FReport;
    // FScenarios only points; the generated scenarios are owned here, the demo's by the project
    // and the report.
    std::vector<std::unique_ptr<kj::TKJConjScenario>> FOwned;
    std::vector<kj::TKJConjScenario*> FScenarios; // the current market first
};

TSource& Demo() {
    static TSource source = [] {
        TSource s;
        const std::string folder = std::string(QUANTELLO_BINARY_DIR) + "/projects/demo/";
        s.FProject = kj::TKJProject::LoadProject(folder + "demo.ztw");
        // If the report does not load, FReport stays empty and the guard below leaves the market
        // as the only scenario.
        s.FReport = kj::TKJConjRep::LoadReportFile(folder + "demo.zwp", s.FProject->FSurveyID,
                                                   xr::TXRAppVersion::Viewer().FAppPass, *s.FProject->FConj, nullptr);
        // The market must come first: BuildBook takes front() as the market and the first result
        // as its choices.
        s.FScenarios.push_back(s.FProject->FMarket.get());
        for (int i = 0; s.FReport && i < s.FReport->FScenarioList.Count(); ++i) {
            s.FScenarios.push_back(s.FReport->FScenarioList.At(i));
        }
        return s;
    }();
    return source;
}

TSource& Large() {
    static TSource source = [] {
        TSource s;
        kj::TKJStudyBuilder builder = bench::GeneratedStudy(kRecords, kAttrs, kLevels);
        builder.CatVar("REGION", {1, 2, 3}, {"North", "Centre", "South"});
        std::vector<std::int32_t> region(kRecords);
        for (int r = 0; r < kRecords; ++r) {
            // Regions cycle 1, 2, 3 by record: record 0 is 1, record 1 is 2, record 3 is 1 again.
            region[static_cast<std::size_t>(r)] = 1 + r % 3;
        }
        builder.VarData(0, region);
        s.FProject = kj::TKJProject::FromStudy(builder.Build());
        s.FScenarios.push_back(s.FProject->FMarket.get());
        for (int n = 0; n < kScenarios; ++n) {
            auto scenario = std::make_unique<kj::TKJConjScenario>(*s.FProject->FConj, "S" + std::to_string(n + 1));
            for (int k = 0; k < kOffers; ++k) {
                kj::TKJConjOffer& o = scenario->AddNew();
                // The argument cycles 0 to 4, so each of the 5 values goes to 4 of the 20 offers.
                o.AddBaseAttrLevels(k % kLevels, true);
                for (int a = 1; a + 1 < kAttrs; ++a) {
                    // Shifted by the scenario number so scenarios differ: scenario 0, offer 1,
                    // attribute 1 gives (7 + 1 + 0) % 5 = 3.
                    o.FAttrLvl[static_cast<std::size_t>(a)] = (k * 7 + a + n) % kLevels;
                }
                // Price rises by 1.75 per offer, from 12.5 for offer 0 to 45.75 for offer 19.
                o.FAttrLvl[kAttrs - 1] = 12.5 + 1.75 * k;
            }
            s.FScenarios.push_back(scenario.get());
            s.FOwned.push_back(std::move(scenario));
        }
        return s;
    }();
    return source;
}

// Simulates every scenario and builds the workbook (the flexibility passes included).
kj::TKJWorkbook BuildBook(TSource& ASource) {
    kj::TKJProject& project = *ASource.FProject;
    kj::TKJExportRun run;
    run.FProject = &project;
    run.FScenarios = ASource.FScenarios;
    run.FSample = kj::TKJSampleView::Of(*project.FVars);
    run.FRule.FCalcEpsilon = project.FCalcEpsilon;
    const kj::TKJConjScenario* market = ASource.FScenarios.front();
    // The market is simulated without choice rows; every later scenario gets the market's choices
    // from the first result, which exists because the market is simulated first.
    run.FInputFor = [&](const kj::TKJConjScenario& AScenario) {
        kj::TKJSimInput input =
            project.SimInput(AScenario, &AScenario == market || run.FResults.empty() ? kj::TKJChoiceRows{}
                                                                                     : run.FResults.front().Choices());
        // Every scenario is simulated over the same sample view of the whole project.
        input.FSample = run.FSample;
        return input;
    };
    for (kj::TKJConjScenario* scenario : run.FScenarios) {
        run.FResults.push_back(kj::Simulate(run.FInputFor(*scenario)));
    }
    return kj::ExportBook(run);
}

std::filesystem::path OutPath() {
    // The process id in the name keeps concurrent runs from writing the same file.
    return std::filesystem::temp_directory_path() / ("quantello-export-bench-" + std::to_string(getpid()) + ".xlsx");
}

void Simulate(benchmark::State& AState, TSource& (*ASource)()) {
    TSource& source = ASource();
    std::size_t sheets = 0;
    for (auto _ : AState) {
        // Each iteration builds a new run, so every scenario is simulated again rather than
        // reused.
        const kj::TKJWorkbook book = BuildBook(source);
        sheets = book.FSheets.size();
        benchmark::DoNotOptimize(sheets);
    }
    AState.counters["sheets"] = static_cast<double>(sheets);
}

void WriteXlsx(benchmark::State& AState, TSource& (*ASource)()) {
    // The workbook is built once before the loop, so only writing the file is timed.
    const kj::TKJWorkbook book = BuildBook(ASource());
    const std::filesystem::path path = OutPath();
    for (auto _ : AState) {
        std::string error;
        // On a failed write the message becomes the benchmark's error and the loop stops.
        if (!kj::WriteXlsx(path, book, &error)) {
            AState.SkipWithError(error.c_str());
            break;
        }
    }
    std::error_code ec;
    AState.counters["sheets"] = static_cast<double>(book.FSheets.size() + 1);
    AState.counters["MB"] = static_cast<double>(std::filesystem::file_size(path, ec)) / 1e6;
    std::filesystem::remove(path, ec);
}

BENCHMARK_CAPTURE(Simulate, Demo, Demo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WriteXlsx, Demo, Demo)->Unit(benchmark::kMillisecond);
// Fixed counts: the million-record book is built once and written three times, however long each
// takes.
BENCHMARK_CAPTURE(Simulate, Large20x1M, Large)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(WriteXlsx, Large20x1M, Large)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
