// The optimiser's exhaustive search and the sensitivity of an offer, against their floors measured in the
// same run: a candidate step of the Gray-code walk against reading the two utility arrays it changes
// (records x 2 doubles) at the read bandwidth of a large array; the sensitivity of an 8-attribute offer
// against one flexibility sweep per attribute.

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/analysis/KJOptimizer.h"
#include "model/analysis/KJSensitivity.h"
#include "model/data/KJConjScenario.h"
#include "model/engine/KJSimulate.h"
#include "support/GeneratedStudy.h"

namespace {

constexpr int kStepRecords = 100'000;
constexpr int kSensRecords = 1'000'000;

struct TWorld {
    std::unique_ptr<kj::TKJStudy> FStudy;
    std::unique_ptr<kj::TKJConjScenario> FMarket;
    kj::TKJSimInput Input(int AThreads) const {
        kj::TKJSimInput input;
        input.FSample = kj::TKJSampleView::Of(FStudy->FVars);
        input.FScenario = FMarket.get();
        input.FCurrentMarket = FMarket.get();
        input.FThreads = AThreads;
        return input;
    }
};

TWorld MakeWorld(int ARecords, int AAttrs, int ALevels) {
    TWorld w;
    w.FStudy = std::make_unique<kj::TKJStudy>(bench::GeneratedStudy(ARecords, AAttrs, ALevels).Build());
    w.FMarket = std::make_unique<kj::TKJConjScenario>(w.FStudy->FConj, "M");
    w.FMarket->AddBaseAttrLevelsOffer();
    return w;
}

// Bytes per second of a plain sum over a 256 MB array (the best of a few runs).
double ReadBandwidth() {
    static const double bandwidth = [] {
        std::vector<double> big(32u << 20, 1.0);
        double best = 1e300;
        for (int run = 0; run < 4; ++run) {
            const auto start = std::chrono::steady_clock::now();
            double s[8] = {};
            for (std::size_t i = 0; i + 8 <= big.size(); i += 8) {
                for (int q = 0; q < 8; ++q) {
                    s[q] += big[i + static_cast<std::size_t>(q)];
                }
            }
            benchmark::DoNotOptimize(s);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return static_cast<double>(big.size() * sizeof(double)) / best;
    }();
    return bandwidth;
}

// Exhaustive search over 8 x 8 x 8 levels and 15 prices (7,680 candidates) at 100,000 respondents; arg
// threads (0: every core).
void BM_ExhaustiveSearch(benchmark::State& AState) {
    static const TWorld w = MakeWorld(kStepRecords, 5, 8);
    kj::TKJOptimizeSpec spec;
    spec.FOffer = 0;
    spec.FVary = {1, 2, 3, 4};
    spec.FPriceStep = 5.0;
    const kj::TKJSimInput input = w.Input(static_cast<int>(AState.range(0)));
    std::int64_t candidates = 0;
    double seconds = 1e300;
    for (auto _ : AState) {
        const auto start = std::chrono::steady_clock::now();
        const kj::TKJOptimizeResult result = kj::Optimize(input, spec);
        seconds = std::min(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        candidates = result.FSpace;
        benchmark::DoNotOptimize(result.FBest.data());
    }
    // Plain figures of the fastest run (preparation included): the time of one candidate step over every
    // record against the time of reading its two utility arrays once.
    const double stepUs = seconds / static_cast<double>(candidates) * 1e6;
    const double floorUs = 2.0 * kStepRecords * sizeof(double) / ReadBandwidth() * 1e6;
    AState.counters["candidates"] = static_cast<double>(candidates);
    AState.counters["cand_per_s"] = static_cast<double>(candidates) / seconds;
    AState.counters["step_us"] = stepUs;
    AState.counters["floor_us"] = floorUs;
    AState.counters["x_floor"] = stepUs / floorUs;
    AState.counters["read_GBps"] = ReadBandwidth() * 1e-9;
}

const TWorld& SensWorld() {
    static const TWorld w = MakeWorld(kSensRecords, 8, 3);
    return w;
}

// The sensitivity of an 8-attribute offer at 1,000,000 respondents, every core.
void BM_Sensitivity(benchmark::State& AState) {
    const kj::TKJSimInput input = SensWorld().Input(0);
    for (auto _ : AState) {
        const kj::TKJSensitivity sens = kj::CalcSensitivity(input, 0);
        benchmark::DoNotOptimize(sens.FAttrs.data());
    }
}

// Its floor: one flexibility sweep per attribute.
void BM_FlexSweepPerAttribute(benchmark::State& AState) {
    const kj::TKJSimInput input = SensWorld().Input(0);
    for (auto _ : AState) {
        for (int a = 1; a < SensWorld().FStudy->FConj.Count(); ++a) {
            const kj::TKJSimResult flex = kj::SimulateFlex(input, a);
            benchmark::DoNotOptimize(flex.FPrefArr.data());
        }
    }
}

BENCHMARK(BM_ExhaustiveSearch)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_FlexSweepPerAttribute)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sensitivity)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
