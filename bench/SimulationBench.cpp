// Simulation speed on a generated study: 1,000,000 respondents, 8 attributes (the last numeric),
// 20 active offers, utilities without ties. Reported per term: nanoseconds per (record x active offer
// x attribute) for CalcPrefAndUtil and per (record x offer x level) for CalcPrefFlex, for the fast
// engine and for the literal per-record engine kept as the baseline.
#include <memory>

#include <benchmark/benchmark.h>

#include "model/KJConj.h"
#include "model/KJConjScenario.h"
#include "model/KJSimLiteral.h"
#include "model/KJSimPass.h"
#include "model/KJStudyBuilder.h"
#include "model/KJVars.h"
#include "support/GeneratedStudy.h"

namespace {

constexpr int kRecords = 1'000'000;
constexpr int kAttrs = 8;
constexpr int kLevels = 5;
constexpr int kOffers = 20;

// The scenario's own (fast) simulation, or the literal one of KJSimLiteral as the baseline.
enum class Engine { Fast, Literal };

struct Fixture {
    std::unique_ptr<kj::TKJStudy> study;
    std::unique_ptr<kj::TKJConjScenario> market;
    std::unique_ptr<kj::TKJConjScenario> scenario;
};

Fixture& Shared() {
    static Fixture f = [] {
        Fixture x;
        kj::TKJStudyBuilder builder = bench::GeneratedStudy(kRecords, kAttrs, kLevels);
        builder.CatVar("REGION", {1, 2, 3}, {"a", "b", "c"});
        std::vector<std::int32_t> region(kRecords);
        for (int r = 0; r < kRecords; ++r) {
            region[static_cast<std::size_t>(r)] = 1 + r % 3;
        }
        builder.VarData(0, region);
        x.study = std::make_unique<kj::TKJStudy>(builder.Build());
        x.market = std::make_unique<kj::TKJConjScenario>(x.study->FConj, "M");
        x.market->AddBaseAttrLevelsOffer();
        x.scenario = std::make_unique<kj::TKJConjScenario>(x.study->FConj, "S");
        for (int k = 0; k < kOffers; ++k) {
            kj::TKJConjOffer& o = x.scenario->AddNew();
            o.AddBaseAttrLevels(k % kLevels, true);
            for (int a = 1; a + 1 < kAttrs; ++a) {
                o.FAttrLvl[static_cast<std::size_t>(a)] = (k * 7 + a) % kLevels;
            }
            o.FAttrLvl[kAttrs - 1] = 12.5 + 1.75 * k; // between levels: interpolated
        }
        return x;
    }();
    return f;
}

kj::TKJSimContext Context(const Fixture& f) {
    kj::TKJSimContext c;
    c.FVars = &f.study->FVars;
    c.FCurrentMarket = f.market.get();
    return c;
}

void Simulate(benchmark::State& state, Engine engine) {
    Fixture& f = Shared();
    const auto ctx = Context(f);
    f.market->CalcPrefAndUtil(ctx);
    for (auto _ : state) {
        if (engine == Engine::Fast) {
            f.scenario->CalcPrefAndUtil(ctx);
        } else {
            kj::sim::LiteralCalcPrefAndUtil(*f.scenario, ctx);
        }
        benchmark::DoNotOptimize(f.scenario->FMaxPref);
    }
    const double terms = static_cast<double>(kRecords) * kOffers * kAttrs;
    state.counters["ns_per_term"] = benchmark::Counter(terms * static_cast<double>(state.iterations()) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The choices alone (first and second choice of every record), the pass the flexibility sweep rides on.
void Choices(benchmark::State& state, Engine engine) {
    Fixture& f = Shared();
    const auto ctx = Context(f);
    for (auto _ : state) {
        if (engine == Engine::Fast) {
            f.scenario->CalcPrefAndUtilFlex(ctx);
        } else {
            kj::sim::LiteralCalcPrefAndUtilFlex(*f.scenario, ctx);
        }
        benchmark::DoNotOptimize(f.scenario->FUtilMaxArr.data());
    }
    const double terms = static_cast<double>(kRecords) * kOffers * kAttrs;
    state.counters["ns_per_term"] = benchmark::Counter(terms * static_cast<double>(state.iterations()) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Flex(benchmark::State& state, Engine engine) {
    Fixture& f = Shared();
    const auto ctx = Context(f);
    f.market->CalcPrefAndUtil(ctx);
    for (auto _ : state) {
        if (engine == Engine::Fast) {
            f.scenario->CalcPrefFlex(3, ctx);
        } else {
            kj::sim::LiteralCalcPrefFlex(*f.scenario, 3, ctx);
        }
        benchmark::DoNotOptimize(f.scenario->FPrefArr.data());
    }
    const double terms = static_cast<double>(kRecords) * kOffers * kLevels;
    state.counters["ns_per_term"] = benchmark::Counter(terms * static_cast<double>(state.iterations()) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CalcPrefAndUtil_Fast(benchmark::State& state) {
    Simulate(state, Engine::Fast);
}
// The same with the portable code, as on a processor without AVX-512.
struct PortableCode {
    PortableCode() : FSaved(kj::sim::SimIsa()) { kj::sim::SetSimIsa(kj::sim::TKJSimIsa::Portable); }
    ~PortableCode() { kj::sim::SetSimIsa(FSaved); }
    PortableCode(const PortableCode&) = delete;
    PortableCode& operator=(const PortableCode&) = delete;
    kj::sim::TKJSimIsa FSaved;
};
void BM_CalcPrefAndUtil_Portable(benchmark::State& state) {
    const PortableCode portable;
    Simulate(state, Engine::Fast);
}
void BM_CalcPrefFlex_Portable(benchmark::State& state) {
    const PortableCode portable;
    Flex(state, Engine::Fast);
}
void BM_CalcPrefAndUtil_Literal(benchmark::State& state) {
    Simulate(state, Engine::Literal);
}
void BM_CalcPrefAndUtilFlex_Fast(benchmark::State& state) {
    Choices(state, Engine::Fast);
}
void BM_CalcPrefFlex_Fast(benchmark::State& state) {
    Flex(state, Engine::Fast);
}
void BM_CalcPrefFlex_Literal(benchmark::State& state) {
    Flex(state, Engine::Literal);
}

BENCHMARK(BM_CalcPrefAndUtil_Fast)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CalcPrefAndUtil_Portable)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CalcPrefFlex_Portable)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CalcPrefAndUtil_Literal)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CalcPrefAndUtilFlex_Fast)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CalcPrefFlex_Fast)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CalcPrefFlex_Literal)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
