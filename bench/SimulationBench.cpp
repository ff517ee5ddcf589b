// Simulation speed on a generated study: 1,000,000 respondents, 8 attributes (the last numeric),
// 20 active offers, utilities without ties. Reported per term: nanoseconds per (record x active offer
// x attribute) for Simulate and per (record x offer x level) for SimulateFlex, for the fast
// engine on each instruction set and number of threads, and for the literal per-record engine kept as
// the baseline.
//
// Every figure is also given as a ratio to the memory floor measured in the same run (x_floor): a plain
// sum over the utility arrays the simulation reads, each array once, gives the read bandwidth; the floor
// per term is the bytes of utilities read per term divided by that bandwidth, which is the time of the
// plain sum divided by the number of terms. The floor is measured again before each benchmark (the best
// of a few sums), so that a busy machine weighs on both alike.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/data/KJVars.h"
#include "model/engine/KJSimKernel.h"
#include "model/engine/KJSimLiteral.h"
#include "model/engine/KJSimPass.h"
#include "model/engine/KJSimulate.h"
#include "support/GeneratedStudy.h"

namespace {

constexpr int kRecords = 1'000'000;
constexpr int kAttrs = 8;
constexpr int kLevels = 5;
constexpr int kOffers = 20;
constexpr int kFlexAttr = 3;

struct TFixture {
    std::unique_ptr<kj::TKJStudy> FStudy;
    std::unique_ptr<kj::TKJConjScenario> FMarket;
    std::unique_ptr<kj::TKJConjScenario> FScenario;
};

TFixture& Shared() {
    static TFixture f = [] {
        TFixture x;
        kj::TKJStudyBuilder builder = bench::GeneratedStudy(kRecords, kAttrs, kLevels);
        builder.CatVar("REGION", {1, 2, 3}, {"a", "b", "c"});
        std::vector<std::int32_t> region(kRecords);
        for (int r = 0; r < kRecords; ++r) {
            region[static_cast<std::size_t>(r)] = 1 + r % 3;
        }
        builder.VarData(0, region);
        x.FStudy = std::make_unique<kj::TKJStudy>(builder.Build());
        x.FMarket = std::make_unique<kj::TKJConjScenario>(x.FStudy->FConj, "M");
        x.FMarket->AddBaseAttrLevelsOffer();
        x.FScenario = std::make_unique<kj::TKJConjScenario>(x.FStudy->FConj, "S");
        bench::AddGeneratedOffers(*x.FScenario, kOffers, kAttrs, kLevels);
        return x;
    }();
    return f;
}

kj::TKJSimContext Context(const TFixture& AF, int AThreads = 1) {
    kj::TKJSimContext c;
    c.FVars = &AF.FStudy->FVars;
    c.FCurrentMarket = AF.FMarket.get();
    c.FThreads = AThreads;
    return c;
}

// ---------------------------------------------------------------------------------------------------
// The memory floor

// The utility arrays a simulation of the scenario reads (with AFlexAttr >= 0 also the levels of the
// swept attribute), each once.
std::vector<const double*> UtilityArrays(const TFixture& AF, int AFlexAttr) {
    std::vector<const kj::TKJConjOffer*> offers;
    for (int i = 0; i < AF.FScenario->Count(); ++i) {
        offers.push_back(AF.FScenario->Offer(i));
    }
    kj::sim::TKJUtilPlan plan;
    plan.Build(AF.FStudy->FConj, offers, kRecords);
    std::set<const double*> arrays;
    for (int k = 0; k < plan.OfferCount(); ++k) {
        for (int a = 0; a < plan.AttrCount(); ++a) {
            for (const double* p : {plan.Source(k, a).FLo, plan.Source(k, a).FHi}) {
                if (p != nullptr) {
                    arrays.insert(p);
                }
            }
        }
    }
    if (AFlexAttr >= 0) {
        for (const auto& level : AF.FStudy->FConj.At(AFlexAttr)->FLvlData) {
            arrays.insert(level.data());
        }
    }
    return {arrays.begin(), arrays.end()};
}

// A plain sum over every array, eight sums side by side so that the additions keep up with memory.
double PlainSum(const std::vector<const double*>& AArrays) {
    double s[8] = {};
    for (const double* p : AArrays) {
        for (int r = 0; r + 8 <= kRecords; r += 8) {
            for (int q = 0; q < 8; ++q) {
                s[q] += p[r + q];
            }
        }
    }
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

// Seconds of the fastest of a few plain sums over AArrays.
double PlainSumSeconds(const std::vector<const double*>& AArrays) {
    double best = 1e300;
    benchmark::DoNotOptimize(PlainSum(AArrays));
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PlainSum(AArrays));
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Nanoseconds per term of the floor for ATerms terms that read AArrays.
double FloorNsPerTerm(const std::vector<const double*>& AArrays, double ATerms) {
    return PlainSumSeconds(AArrays) * 1e9 / ATerms;
}

void BM_ReadFloor(benchmark::State& AState) {
    const auto arrays = UtilityArrays(Shared(), -1);
    double seconds = 0;
    for (auto _ : AState) {
        seconds = PlainSumSeconds(arrays);
    }
    const double bytes = static_cast<double>(arrays.size()) * kRecords * sizeof(double);
    AState.counters["GB_per_s"] = bytes / seconds * 1e-9;
    AState.counters["bytes_per_term"] = bytes / (static_cast<double>(kRecords) * kOffers * kAttrs);
    AState.counters["floor_ns_per_term"] = seconds * 1e9 / (static_cast<double>(kRecords) * kOffers * kAttrs);
}

// ns_per_term and x_floor of ATerms terms per iteration against a floor of AFloorNs per term.
void ReportTerms(benchmark::State& AState, double ATerms, double AFloorNs) {
    const double iterations = static_cast<double>(AState.iterations());
    AState.counters["ns_per_term"] =
        benchmark::Counter(ATerms * iterations * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    AState.counters["floor_ns"] = AFloorNs;
    AState.counters["x_floor"] = benchmark::Counter(ATerms * iterations * AFloorNs * 1e-9,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---------------------------------------------------------------------------------------------------
// The simulations

// Chooses the instruction set of the benchmark (0 portable, 1 AVX2, 2 AVX-512) and the code of the
// passes (state.range(2) when given: 0 the instruction set's own choice, 1 Highway's best target of the
// instruction set forced, 2 Highway's fallback target, scalar), and restores the simulation's own choice
// afterwards.
struct TIsaChoice {
    explicit TIsaChoice(benchmark::State& AState) : FSaved(kj::sim::SimIsa()) {
        const auto isa = static_cast<kj::sim::TKJSimIsa>(AState.range(0));
        if (!kj::sim::SimIsaSupported(isa)) {
            AState.SkipWithError("the processor lacks this instruction set");
        }
        kj::sim::SetSimIsa(isa);
        const std::int64_t code = AState.range(2);
        const std::vector<std::int64_t> targets = kj::sim::SimPassTargets();
        std::int64_t target = 0;
        for (std::size_t t = 0; code == 1 && t < targets.size(); ++t) {
            // The targets are listed best first: the first one of the instruction set.
            const bool avx512 = kj::sim::SimPassTargetName(targets[t]).rfind("AVX3", 0) == 0;
            const bool avx2 = kj::sim::SimPassTargetName(targets[t]) == "AVX2";
            if ((isa == kj::sim::TKJSimIsa::Avx512 && avx512) || (isa == kj::sim::TKJSimIsa::Avx2 && avx2) ||
                (isa == kj::sim::TKJSimIsa::Portable && !avx512 && !avx2)) {
                target = targets[t];
                break;
            }
        }
        if (code == 2 && !targets.empty()) {
            target = targets.back();
        }
        kj::sim::SetSimPassTarget(target);
    }
    ~TIsaChoice() {
        kj::sim::SetSimIsa(FSaved);
        kj::sim::SetSimPassTarget(0);
    }
    TIsaChoice(const TIsaChoice&) = delete;
    TIsaChoice& operator=(const TIsaChoice&) = delete;
    kj::sim::TKJSimIsa FSaved;
};

// The largest relative difference of the results A and B.
double LargestDifference(const kj::TKJSimResult& AFirst, const kj::TKJSimResult& ASecond) {
    double largest = 0;
    auto compare = [&largest](double AX, double AY) {
        if (AX != AY) {
            largest = std::max(largest, std::fabs(AX - AY) / std::max(std::fabs(AX), std::fabs(AY)));
        }
    };
    for (std::size_t i = 0; i < AFirst.FOffers.size(); ++i) {
        compare(AFirst.FOffers[i].FPref, ASecond.FOffers[i].FPref);
        for (std::size_t m = 1; m <= 3; ++m) {
            compare(AFirst.FOffers[i].FMeanUtil[m], ASecond.FOffers[i].FMeanUtil[m]);
            compare(AFirst.FOffers[i].FMeanUtilBase[m], ASecond.FOffers[i].FMeanUtilBase[m]);
        }
    }
    for (std::size_t i = 0; i < AFirst.FSOBArr.size(); ++i) {
        for (std::size_t t = 0; t < AFirst.FSOBArr[i].size(); ++t) {
            compare(AFirst.FSOBArr[i][t], ASecond.FSOBArr[i][t]);
        }
    }
    for (std::size_t i = 0; i < AFirst.FPrefArr.size(); ++i) {
        for (std::size_t l = 0; l < AFirst.FPrefArr[i].size(); ++l) {
            compare(AFirst.FPrefArr[i][l], ASecond.FPrefArr[i][l]);
        }
    }
    return largest;
}

// One simulation ASimulate(scenario, context, reuse) of ATerms terms per run, timed against the floor of the
// arrays it reads (with AFlexAttr >= 0 also that attribute's levels). With AArgs the benchmark's
// arguments choose the instruction set and the threads; with several threads the largest relative
// difference from one thread's results is reported too.
template <typename Simulate>
void TimeSimulation(benchmark::State& AState, bool AArgs, double ATerms, int AFlexAttr, Simulate&& ASimulate) {
    std::optional<TIsaChoice> isa;
    if (AArgs) {
        isa.emplace(AState);
    }
    TFixture& f = Shared();
    const kj::TKJSimResult market = kj::Simulate(f.FMarket->SimInput(Context(f)));
    auto ctx = Context(f, AArgs ? static_cast<int>(AState.range(1)) : 1);
    ctx.FCurrentMarketChoices = market.Choices();
    const double floor = FloorNsPerTerm(UtilityArrays(f, AFlexAttr), ATerms);
    // Once untimed: the result arrays are then in place, as when the window simulates again.
    kj::TKJSimResult result = ASimulate(*f.FScenario, ctx, kj::TKJSimResult{});
    for (auto _ : AState) {
        result = ASimulate(*f.FScenario, ctx, std::move(result));
        benchmark::ClobberMemory();
    }
    ReportTerms(AState, ATerms, floor);
    if (ctx.FThreads != 1) {
        auto one = ctx;
        one.FThreads = 1;
        AState.counters["max_rel_diff"] = LargestDifference(result, ASimulate(*f.FScenario, one, kj::TKJSimResult{}));
    }
}

constexpr double kShareTerms = static_cast<double>(kRecords) * kOffers * kAttrs;
constexpr double kFlexTerms = static_cast<double>(kRecords) * kOffers * kLevels;

// Args: instruction set, threads, code of the passes.
void BM_CalcPrefAndUtil(benchmark::State& AState) {
    TimeSimulation(AState, true, kShareTerms, -1,
                   [](const kj::TKJConjScenario& AS, const kj::TKJSimContext& AC, kj::TKJSimResult AR) {
                       return kj::Simulate(AS.SimInput(AC), std::move(AR));
                   });
}

// The same simulation under the logit share rule (scale 1): against BM_CalcPrefAndUtil of the same
// arguments, the cost of the exponentials and of spreading every record over every offer.
void BM_CalcPrefAndUtil_Logit(benchmark::State& AState) {
    TimeSimulation(AState, true, kShareTerms, -1,
                   [](const kj::TKJConjScenario& AS, kj::TKJSimContext AC, kj::TKJSimResult AR) {
                       AC.FRule = kj::TKJShareRuleKind::Logit;
                       return kj::Simulate(AS.SimInput(AC), std::move(AR));
                   });
}

// The logit simulation for a caller that reads the figures alone (the fit of the scale, the optimiser): no
// record's share row is kept (TKJSimInput::FShareRows).
void BM_CalcPrefAndUtil_LogitFigures(benchmark::State& AState) {
    TimeSimulation(AState, true, kShareTerms, -1,
                   [](const kj::TKJConjScenario& AS, kj::TKJSimContext AC, kj::TKJSimResult AR) {
                       AC.FRule = kj::TKJShareRuleKind::Logit;
                       kj::TKJSimInput input = AS.SimInput(AC);
                       input.FShareRows = false;
                       return kj::Simulate(input, std::move(AR));
                   });
}

// The same simulation under randomized first choice with state.range(3) draws (attribute and product
// errors of magnitude 1): against BM_CalcPrefAndUtil of the same arguments, and against itself with
// another number of draws, the cost of one draw (the errors drawn and the choices decided while the
// record's utilities stay at hand).
void BM_CalcPrefAndUtil_Rfc(benchmark::State& AState) {
    const int draws = static_cast<int>(AState.range(3));
    TimeSimulation(AState, true, kShareTerms, -1,
                   [draws](const kj::TKJConjScenario& AS, kj::TKJSimContext AC, kj::TKJSimResult AR) {
                       AC.FRule = kj::TKJShareRuleKind::Rfc;
                       AC.FRfc.FDraws = draws;
                       return kj::Simulate(AS.SimInput(AC), std::move(AR));
                   });
    AState.counters["draws"] = draws;
}

void BM_CalcPrefFlex(benchmark::State& AState) {
    TimeSimulation(AState, true, kFlexTerms, kFlexAttr,
                   [](const kj::TKJConjScenario& AS, const kj::TKJSimContext& AC, kj::TKJSimResult AR) {
                       return kj::SimulateFlex(AS.SimInput(AC), kFlexAttr, std::move(AR));
                   });
}

// The choices alone (first and second choice of every record), the pass the flexibility sweep rides on.
void BM_CalcPrefAndUtilFlex(benchmark::State& AState) {
    TimeSimulation(AState, true, kShareTerms, -1,
                   [](const kj::TKJConjScenario& AS, const kj::TKJSimContext& AC, kj::TKJSimResult AR) {
                       return kj::SimulateChoices(AS.SimInput(AC), std::move(AR));
                   });
}

void BM_CalcPrefAndUtil_Literal(benchmark::State& AState) {
    TimeSimulation(AState, false, kShareTerms, -1,
                   [](const kj::TKJConjScenario& AS, const kj::TKJSimContext& AC, kj::TKJSimResult AR) {
                       return kj::sim::LiteralSimulate(AS.SimInput(AC), std::move(AR));
                   });
}

void BM_CalcPrefFlex_Literal(benchmark::State& AState) {
    TimeSimulation(AState, false, kFlexTerms, kFlexAttr,
                   [](const kj::TKJConjScenario& AS, const kj::TKJSimContext& AC, kj::TKJSimResult AR) {
                       return kj::sim::LiteralSimulateFlex(AS.SimInput(AC), kFlexAttr, std::move(AR));
                   });
}

// Instruction sets 0 portable, 1 AVX2, 2 AVX-512; one thread and two threads each; each instruction
// set's own choice, and for the portable code also Highway's scalar fallback.
void IsaAndThreads(benchmark::internal::Benchmark* AB) {
    AB->ArgNames({"isa", "threads", "code"});
    for (const auto& [isa, code] : {std::pair{0, 0}, std::pair{0, 2}, std::pair{1, 0}, std::pair{2, 0}}) {
        AB->Args({isa, 1, code});
        AB->Args({isa, 2, code});
    }
}

BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CalcPrefAndUtil)->Apply(IsaAndThreads)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_CalcPrefAndUtil_Logit)->Apply(IsaAndThreads)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_CalcPrefAndUtil_LogitFigures)
    ->Apply(IsaAndThreads)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
// Randomized first choice: AVX2 (its block passes give the utilities), one and two threads, 1 and 4 draws.
BENCHMARK(BM_CalcPrefAndUtil_Rfc)
    ->ArgNames({"isa", "threads", "code", "draws"})
    ->Args({1, 1, 0, 1})
    ->Args({1, 1, 0, 4})
    ->Args({1, 2, 0, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_CalcPrefFlex)->Apply(IsaAndThreads)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_CalcPrefAndUtilFlex)
    ->Args({2, 1, 0})
    ->ArgNames({"isa", "threads", "code"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
BENCHMARK(BM_CalcPrefAndUtil_Literal)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CalcPrefFlex_Literal)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
