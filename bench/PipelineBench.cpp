// The whole pipeline on a generated large project: opening a 1,000,000-respondent container
// (decryption, definitions, record table, current market, market weight) and simulating it. The load
// is timed end to end (with its peak memory) and step by step, on one thread and on every core.
// Counters: ns per record for loading; ns per term (record x active offer x
// attribute) for the simulation and per (record x offer x level) for flexibility, the terms the simulation's own
// benchmarks report their targets in.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/data/KJVars.h"
#include "model/engine/KJSimulate.h"
#include "model/files/KJBinFile.h"
#include "model/files/KJFileKinds.h"
#include "model/files/KJProject.h"
#include "xr/XRAppVersion.h"

namespace {

constexpr int kRecords = 1'000'000;
// The demo study's shape: 5 brands, then 4, 3, 2 and 2 levels, and a numeric price of 4 levels.
constexpr int kLevels[] = {5, 4, 3, 2, 2, 4};
constexpr int kAttrs = 6;

// "0, 1, 2" or, quoted with a prefix, "\"L0\", \"L1\"".
std::string Join(int ACount, const std::string& APrefix = {}, bool AQuoted = false) {
    std::string out;
    for (int i = 0; i < ACount; ++i) {
        const std::string item = APrefix + std::to_string(i);
        out += (i ? ", " : "") + (AQuoted ? "\"" + item + "\"" : item);
    }
    return out;
}

// The definitions text and record table of the generated study, packed into a container file.
std::filesystem::path MakeProject() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quantello-pipeline-bench";
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "big.ztw";
    constexpr int kVarLen = 3;
    constexpr int kWeightLen = 8;
    constexpr int kUtilLen = 8;
    std::string defs =
        "Set ZTWProject\r\n  SurveyID = \"BENCH-1M\";\r\n  Set VarsDef\r\n    RecCount = " + std::to_string(kRecords) +
        ";\r\n";
    int pos = 1;
    for (int v = 0; v < 3; ++v) {
        defs += "    Set VarsCATDef\r\n      Id = \"V" + std::to_string(v) + "\";\r\n      Name = \"Variable " +
                std::to_string(v) + "\";\r\n      Len = " + std::to_string(kVarLen) +
                ";\r\n      Pos = " + std::to_string(pos) +
                ";\r\n      ValCount = 4;\r\n      ValValue = 1, 2, 3, 4;\r\n" +
                "      ValLabel = \"a\", \"b\", \"c\", \"d\";\r\n    End;\r\n";
        pos += kVarLen;
    }
    defs += "    Set RecWeight\r\n      Name = \"Data\";\r\n      Len = " + std::to_string(kWeightLen) +
            ";\r\n      Pos = " + std::to_string(pos) + ";\r\n    End;\r\n";
    pos += kWeightLen;
    defs +=
        "    Set RecWeight\r\n      Name = \"Market\";\r\n      Len = 0;\r\n      Pos = 0;\r\n    End;\r\n  End;\r\n";
    defs += "  Set ConjDef\r\n    AllowAvgUtils = 1;\r\n    AllowNegUtils = 1;\r\n    AllowUserRep = 0;\r\n"
            "    AllowCostRep = 0;\r\n";
    for (int a = 0; a < kAttrs; ++a) {
        const bool numeric = a == kAttrs - 1;
        defs += std::string("    Set ") + (numeric ? "ConjNUMDef" : "ConjCATDef") + "\r\n      ID = \"A" +
                std::to_string(a) + "\";\r\n      Label = \"Attribute " + std::to_string(a) +
                "\";\r\n      LvlCount = " + std::to_string(kLevels[a]) +
                ";\r\n      LvlLen = " + std::to_string(kUtilLen) + ";\r\n      LvlPos = ";
        for (int l = 0; l < kLevels[a]; ++l) {
            defs += (l ? ", " : "") + std::to_string(pos);
            pos += kUtilLen;
        }
        defs += ";\r\n";
        if (a > 0) {
            for (int b = 0; b < kLevels[0]; ++b) {
                defs += "      Allowed" + std::to_string(b) + " = " + Join(kLevels[a]) + ";\r\n";
            }
        }
        defs += "      LvlIDs = " + Join(kLevels[a], "L", true) + ";\r\n";
        if (numeric) {
            defs += "      LvlValue = 10.00, 20.00, 30.00, 40.00;\r\n      IncValue = 1.00;\r\n      Decimals = 2;\r\n"
                    "      Prefix = \"\";\r\n      Postfix = \"\";\r\n";
        } else {
            defs += "      LvlLabel = " + Join(kLevels[a], "Level ", true) + ";\r\n";
        }
        defs += "    End;\r\n";
    }
    defs += "  End;\r\nEnd;\r\n";

    const int width = pos - 1 + 2;
    std::string records;
    records.reserve(static_cast<std::size_t>(width) * kRecords);
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> code(1, 4);
    std::uniform_real_distribution<double> weight(0.5, 1.5);
    std::uniform_real_distribution<double> util(-3.0, 3.0);
    char field[32];
    for (int r = 0; r < kRecords; ++r) {
        for (int v = 0; v < 3; ++v) {
            std::snprintf(field, sizeof field, "%*d", kVarLen, code(rng));
            records += field;
        }
        std::snprintf(field, sizeof field, "%*.4f", kWeightLen, weight(rng));
        records += field;
        for (int a = 0; a < kAttrs; ++a) {
            for (int l = 0; l < kLevels[a]; ++l) {
                std::snprintf(field, sizeof field, "%*.4f", kUtilLen, util(rng));
                records += field;
            }
        }
        records += "\r\n";
    }
    const std::string bytes =
        kj::TKJBinFile::MakeContainerBytes({{kj::kBlockDefinitions, defs}, {kj::kBlockData, std::move(records)}},
                                           xr::TXRAppVersion::Viewer().FAppPass, kj::FileID(kj::TFileKind::Project));
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The generated container, removed when the program ends.
struct TGenerated {
    std::filesystem::path FPath = MakeProject();
    ~TGenerated() {
        std::error_code ec;
        std::filesystem::remove_all(FPath.parent_path(), ec);
    }
};

const std::filesystem::path& ProjectPath() {
    static const TGenerated generated;
    return generated.FPath;
}

kj::TKJProject& Loaded() {
    static const std::unique_ptr<kj::TKJProject> project = kj::TKJProject::LoadProject(ProjectPath().string());
    return *project;
}

// A /proc/self/status value in MiB (VmRSS, VmHWM); 0 where the file is not there.
double StatusMiB(const char* AKey) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(AKey) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stod(line.substr(key.size())) / 1024.0;
        }
    }
    return 0;
}

// Starts the peak resident size anew from the present size (Linux). Memory freed by earlier loads is
// first handed back to the system (the allocator keeps it per thread otherwise), so that the present
// size is what the process holds.
void ResetPeak() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    std::ofstream("/proc/self/clear_refs") << "5";
}

// MiB of the arrays decoded from the record table: utilities, codes with their value indices and filter
// flags, weights, and the record filter.
double DecodedMiB(const kj::TKJProject& AProject) {
    double bytes = 0;
    for (int a = 0; a < AProject.FConj->Count(); ++a) {
        for (const auto& level : AProject.FConj->At(a)->FLvlData) {
            bytes += static_cast<double>(level.size() * sizeof(double));
        }
    }
    const double records = AProject.FVars->FRecCount;
    bytes += records * AProject.FVars->Count() * (sizeof(std::int32_t) * 2 + 1);
    bytes += records * AProject.FVars->WeightCount() * sizeof(double) + records;
    return bytes / (1024.0 * 1024.0);
}

// End to end, on every core: time per record and per load, and the peak memory the load adds against
// the decrypted record table and against the arrays decoded from it.
void BM_LoadProject(benchmark::State& AState) {
    const std::string path = ProjectPath().string();
    kj::TKJProjectLoadOptions options;
    options.FThreads = static_cast<int>(AState.range(0));
    double peak = 0;
    double decoded = 0;
    for (auto _ : AState) {
        AState.PauseTiming();
        ResetPeak();
        const double before = StatusMiB("VmRSS");
        AState.ResumeTiming();
        auto project = kj::TKJProject::LoadProject(path, options);
        AState.PauseTiming();
        peak = std::max(peak, StatusMiB("VmHWM") - before);
        decoded = DecodedMiB(*project);
        project.reset();
        AState.ResumeTiming();
    }
    AState.counters["ns_per_record"] =
        benchmark::Counter(static_cast<double>(kRecords) * static_cast<double>(AState.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const double table = static_cast<double>(kj::TKJBinFile(path).ReadDirectory()->at(1).FSize) / (1024.0 * 1024.0);
    AState.counters["peak_MiB"] = peak;
    AState.counters["table_MiB"] = table;
    AState.counters["decoded_MiB"] = decoded;
    AState.counters["peak_x_table"] = peak / table;
    AState.counters["peak_x_decoded"] = peak / decoded;
}
// One thread, and every core; three loads each, timed by the clock.
void LoadArgs(benchmark::internal::Benchmark* AB) {
    AB->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}
BENCHMARK(BM_LoadProject)->Apply(LoadArgs);

// The steps of LoadProject one by one (what it does, through the same public operations): the
// definitions block, the record table decrypted and decoded in pieces, the current market, the market
// weight (the side files are absent here). Milliseconds per step.
void BM_LoadProjectSteps(benchmark::State& AState) {
    const std::string path = ProjectPath().string();
    const int threads = static_cast<int>(AState.range(0));
    double steps[4] = {};
    using TClock = std::chrono::steady_clock;
    for (auto _ : AState) {
        AState.PauseTiming();
        ResetPeak(); // a load into memory the process does not hold yet, as the first load of a session
        AState.ResumeTiming();
        auto t0 = TClock::now();
        const kj::TKJBinFile bin(path);
        const std::string defs = *bin.ExtractBlock(kj::kBlockDefinitions);
        auto t1 = TClock::now();
        std::unique_ptr<kj::TKJStudyReader> reader;
        bin.ExtractBlockPieces(
            kj::kBlockData,
            [&](std::uint64_t ASize) { reader = std::make_unique<kj::TKJStudyReader>(defs, ASize, path, threads); },
            [&reader](std::string_view APiece) { reader->Add(APiece); });
        kj::TKJStudy study = reader->Finish();
        reader.reset();
        auto t2 = TClock::now();
        auto project = std::make_unique<kj::TKJProject>();
        project->FThreads = threads;
        project->FVars = std::make_unique<kj::TKJVars>(std::move(study.FVars));
        project->FConj = std::make_unique<kj::TKJConj>(std::move(study.FConj));
        project->FMarket = std::make_unique<kj::TKJConjScenario>(*project->FConj, kj::kKJCurrentMarketName);
        project->FMarket->AddBaseAttrLevelsOffer();
        auto t3 = TClock::now();
        project->CalcMarketWeight();
        auto t4 = TClock::now();
        const auto ms = [](auto AA, auto AB) { return std::chrono::duration<double, std::milli>(AB - AA).count(); };
        steps[0] += ms(t0, t1);
        steps[1] += ms(t1, t2);
        steps[2] += ms(t2, t3);
        steps[3] += ms(t3, t4);
        benchmark::DoNotOptimize(project.get());
    }
    const auto n = static_cast<double>(AState.iterations());
    AState.counters["definitions_ms"] = steps[0] / n;
    AState.counters["record_table_ms"] = steps[1] / n;
    AState.counters["current_market_ms"] = steps[2] / n;
    AState.counters["market_weight_ms"] = steps[3] / n;
}
BENCHMARK(BM_LoadProjectSteps)->Apply(LoadArgs);

void BM_SimulateCurrentMarket(benchmark::State& AState) {
    kj::TKJProject& project = Loaded();
    const kj::TKJSimInput input = project.SimInput(*project.FMarket, {});
    const double terms = static_cast<double>(kRecords) * project.FMarket->GetActiveCount() * kAttrs;
    kj::TKJSimResult result; // each run reuses the arrays of the one before, as the window's do
    for (auto _ : AState) {
        result = kj::Simulate(input, std::move(result));
        benchmark::DoNotOptimize(result.FMaxPref);
    }
    AState.counters["ns_per_term"] = benchmark::Counter(terms * static_cast<double>(AState.iterations()) * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SimulateCurrentMarket)->Unit(benchmark::kMillisecond);

void BM_FlexibilityOfPrice(benchmark::State& AState) {
    kj::TKJProject& project = Loaded();
    const kj::TKJSimInput input = project.SimInput(*project.FMarket, {});
    const double terms = static_cast<double>(kRecords) * project.FMarket->GetActiveCount() * kLevels[kAttrs - 1];
    kj::TKJSimResult result = kj::Simulate(input);
    for (auto _ : AState) {
        result = kj::SimulateFlex(input, kAttrs - 1, std::move(result));
        benchmark::DoNotOptimize(result.FPrefArr.data());
    }
    AState.counters["ns_per_term"] = benchmark::Counter(terms * static_cast<double>(AState.iterations()) * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FlexibilityOfPrice)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
