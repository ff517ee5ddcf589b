// Confidence ranges and segments against the simulation they read, on a generated study of 1,000,000
// respondents, 8 attributes and 20 active offers, every core:
//   BM_Simulate        one first-choice simulation of the scenario (the reference)
//   BM_Bootstrap       1,000 replicates of its shares from the result's share rows
//   BM_Segments        the shares per value of a 5-valued variable, one pass over the records
// The ratios to the reference (x_sim) are what the targets are stated in: at most 10 for the
// replicates, at most 1.2 for the segments. Run briefly: --benchmark_min_time=0.5 is enough.
#include <algorithm>
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "model/analysis/KJBootstrap.h"
#include "model/analysis/KJSegments.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/data/KJVars.h"
#include "model/engine/KJShareRows.h"
#include "model/engine/KJSimulate.h"
#include "support/GeneratedStudy.h"

namespace {

constexpr int kRecords = 1'000'000;
constexpr int kAttrs = 8;
constexpr int kLevels = 5;
constexpr int kOffers = 20;

struct TFixture {
    std::unique_ptr<kj::TKJStudy> FStudy;
    std::unique_ptr<kj::TKJConjScenario> FScenario;
    kj::TKJSimInput FInput;
    kj::TKJSimResult FResult;
};

TFixture& Shared() {
    static TFixture f = [] {
        TFixture x;
        kj::TKJStudyBuilder builder = bench::GeneratedStudy(kRecords, kAttrs, kLevels);
        builder.CatVar("REGION", {1, 2, 3, 4, 5}, {"a", "b", "c", "d", "e"});
        std::vector<std::int32_t> region(kRecords);
        for (int r = 0; r < kRecords; ++r) {
            region[static_cast<std::size_t>(r)] = 1 + (r * 7) % 5;
        }
        builder.VarData(0, region);
        x.FStudy = std::make_unique<kj::TKJStudy>(builder.Build());
        x.FScenario = std::make_unique<kj::TKJConjScenario>(x.FStudy->FConj, "S");
        bench::AddGeneratedOffers(*x.FScenario, kOffers, kAttrs, kLevels);
        kj::TKJSimContext c;
        c.FVars = &x.FStudy->FVars;
        c.FThreads = 0;
        x.FInput = x.FScenario->SimInput(c);
        x.FResult = kj::Simulate(x.FInput);
        return x;
    }();
    return f;
}

void BM_Simulate(benchmark::State& AState) {
    TFixture& f = Shared();
    kj::TKJSimResult reuse = kj::Simulate(f.FInput);
    for (auto _ : AState) {
        reuse = kj::Simulate(f.FInput, std::move(reuse));
        benchmark::DoNotOptimize(reuse.FOffers.data());
    }
}

// Seconds per iteration of one more simulation, measured beside the benchmark that reports a ratio.
double SimulateSeconds(const TFixture& AF) {
    double best = 1e9;
    kj::TKJSimResult reuse;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        reuse = kj::Simulate(AF.FInput, std::move(reuse));
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void BM_Bootstrap(benchmark::State& AState) {
    TFixture& f = Shared();
    const kj::TKJSimShareRows rows(f.FInput, f.FResult);
    kj::TKJBootInput input;
    input.FRecCount = f.FInput.FSample.RecCount();
    input.FFilter = f.FInput.FSample.Filter();
    input.FWeight = f.FInput.FSample.Weights();
    input.FSources = {&rows};
    kj::TKJBootOptions options;
    options.FReplicates = 1000;
    options.FThreads = 0;
    double seconds = 0;
    for (auto _ : AState) {
        const auto t0 = std::chrono::steady_clock::now();
        const kj::TKJBootResult boot = kj::Bootstrap(input, options);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(boot.FShares.data());
    }
    AState.counters["x_sim"] = seconds / static_cast<double>(AState.iterations()) / SimulateSeconds(f);
}

void BM_Segments(benchmark::State& AState) {
    TFixture& f = Shared();
    const kj::TKJSimShareRows rows(f.FInput, f.FResult);
    const kj::TKJVarCAT& region = *f.FStudy->FVars.AtCAT(0);
    double seconds = 0;
    for (auto _ : AState) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::vector<kj::TKJSegment> segments =
            kj::SegmentShares(f.FInput.FSample, rows, region, kj::TKJShareBase::Filtered);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(segments.data());
    }
    AState.counters["x_sim"] = seconds / static_cast<double>(AState.iterations()) / SimulateSeconds(f);
}

} // namespace

BENCHMARK(BM_Simulate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bootstrap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Segments)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
