// Decoding the record table of a large study: 1,000,000 respondents with 40 utility columns of 10
// characters (about 400 MB of record text, generated in memory), half of the records written with a
// decimal comma. Reports the decoding speed (bytes of record text per second) and the memory the
// loaded utilities take at their peak, against the size of their numbers as doubles.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/data/KJConj.h"
#include "model/data/KJVars.h"

namespace {

constexpr int kRecords = 1'000'000;
constexpr int kAttrs = 4;
constexpr int kLevels = 10; // per attribute: 40 utility columns
constexpr int kFieldWidth = 10;
constexpr int kVarWidth = 4;
// A record: a variable code, a weight, the utilities, CR LF.
constexpr int kUtilPos = 1 + kVarWidth + kFieldWidth;
constexpr int kRecordWidth = kVarWidth + kFieldWidth + kAttrs * kLevels * kFieldWidth + 2;

// Writes AValue / 10000 right-aligned in kFieldWidth characters with 4 decimals and the given mark.
void PutFixed4(char* AOut, std::int32_t AValue, char AMark) {
    char buf[16];
    int n = 0;
    const bool negative = AValue < 0;
    std::uint32_t v = negative ? static_cast<std::uint32_t>(-AValue) : static_cast<std::uint32_t>(AValue);
    for (int d = 0; d < 4; ++d) {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    buf[n++] = AMark;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) {
        buf[n++] = '-';
    }
    std::memset(AOut, ' ', kFieldWidth);
    for (int i = 0; i < n; ++i) {
        AOut[kFieldWidth - 1 - i] = buf[i];
    }
}

const std::string& RecordText() {
    static const std::string text = [] {
        std::string out(static_cast<std::size_t>(kRecords) * kRecordWidth, ' ');
        std::uint64_t state = 0x9E3779B97F4A7C15ULL;
        const auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        for (int r = 0; r < kRecords; ++r) {
            char* rec = out.data() + static_cast<std::size_t>(r) * kRecordWidth;
            const char mark = (r % 2 == 0) ? '.' : ',';
            rec[kVarWidth - 1] = static_cast<char>('1' + r % 3);
            PutFixed4(rec + kVarWidth, 5000 + static_cast<std::int32_t>(next() % 10000), mark);
            for (int c = 0; c < kAttrs * kLevels; ++c) {
                const auto u = static_cast<std::int32_t>(next() % 60001) - 30000; // -3.0000 … 3.0000
                PutFixed4(rec + kUtilPos - 1 + c * kFieldWidth, u, mark);
            }
            rec[kRecordWidth - 2] = '\r';
            rec[kRecordWidth - 1] = '\n';
        }
        return out;
    }();
    return text;
}

kj::TKJConj MakeModel() {
    kj::TKJConj conj;
    for (int a = 0; a < kAttrs; ++a) {
        std::unique_ptr<kj::TKJConjAttr> attr;
        if (a == kAttrs - 1) {
            auto num = std::make_unique<kj::TKJConjAttrNUM>();
            for (int l = 0; l < kLevels; ++l) {
                num->FLvlValue.push_back(10.0 * (l + 1));
            }
            attr = std::move(num);
        } else {
            auto cat = std::make_unique<kj::TKJConjAttrCAT>();
            cat->FLvlLabel.assign(kLevels, "L");
            attr = std::move(cat);
        }
        // Built by appending: GCC 12 at -O3 misreports assignments of short literals (-Wrestrict).
        attr->FID.push_back('A');
        attr->FID += std::to_string(a);
        attr->FLvlCount = kLevels;
        attr->FLvlLen = kFieldWidth;
        for (int l = 0; l < kLevels; ++l) {
            attr->FLvlPos.push_back(kUtilPos + (a * kLevels + l) * kFieldWidth);
        }
        attr->FLvlIDs.assign(kLevels, "");
        attr->FLvlCost.assign(kLevels, 0.0);
        conj.Add(std::move(attr));
    }
    return conj;
}

// Resident memory of the process in bytes ("VmRSS" or "VmHWM"), 0 when unknown.
std::int64_t ProcStatusBytes(const char* AKey) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t keyLen = std::strlen(AKey);
    while (std::getline(in, line)) {
        if (line.compare(0, keyLen, AKey) == 0 && line.size() > keyLen && line[keyLen] == ':') {
            return std::stoll(line.substr(keyLen + 1)) * 1024;
        }
    }
    return 0;
}

// Resets the peak resident size to the current one (Linux: "5" into clear_refs).
bool ResetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return static_cast<bool>(out);
}

void BM_DecodeUtilities(benchmark::State& AState) {
    const std::string& text = RecordText();
    const double doublesBytes = static_cast<double>(kRecords) * kAttrs * kLevels * sizeof(double);
    double peakRatio = 0;
    double heldRatio = 0;
    for (auto _ : AState) {
        AState.PauseTiming();
        auto conj = std::make_unique<kj::TKJConj>(MakeModel());
        const std::int64_t before = ProcStatusBytes("VmRSS");
        const bool peakKnown = ResetPeak();
        AState.ResumeTiming();

        conj->GetDataStream(text, kRecords, "bench");

        AState.PauseTiming();
        const std::int64_t peak = ProcStatusBytes("VmHWM");
        if (peakKnown && peak > before) {
            peakRatio = static_cast<double>(peak - before) / doublesBytes;
        }
        double held = 0;
        for (int a = 0; a < conj->Count(); ++a) {
            for (const auto& lvl : conj->At(a)->FLvlData) {
                held += static_cast<double>(lvl.capacity() * sizeof(double));
            }
        }
        heldRatio = held / doublesBytes;
        benchmark::DoNotOptimize(conj->FMinUtil);
        conj.reset();
        AState.ResumeTiming();
    }
    AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * static_cast<std::int64_t>(text.size()));
    AState.counters["records"] = kRecords;
    AState.counters["columns"] = kAttrs * kLevels;
    AState.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
    AState.counters["doubles_MB"] = doublesBytes / 1e6;
    // Peak resident growth while loading / size of the numbers as doubles (target <= 1.5).
    AState.counters["peak_mem_ratio"] = peakRatio;
    // Memory the loaded utilities hold / size of the numbers as doubles.
    AState.counters["held_mem_ratio"] = heldRatio;
}
BENCHMARK(BM_DecodeUtilities)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecodeSurvey(benchmark::State& AState) {
    const std::string& text = RecordText();
    for (auto _ : AState) {
        AState.PauseTiming();
        kj::TKJVars vars;
        vars.FRecCount = kRecords;
        auto var = std::make_unique<kj::TKJVarCAT>();
        var->FID.push_back('V');
        var->FLen = kVarWidth;
        var->FPos = 1;
        var->SetValCount(3);
        var->FValValue = {1, 2, 3};
        vars.Add(std::move(var));
        vars.FRecWeightList = std::make_unique<kj::TKJRecWeightList>();
        auto weight = std::make_unique<kj::TKJRecWeight>();
        weight->FLen = kFieldWidth;
        weight->FPos = kVarWidth + 1;
        vars.FRecWeightList->Add(std::move(weight));
        AState.ResumeTiming();

        vars.GetDataStream(text, "bench");
        benchmark::DoNotOptimize(vars.FRecCountWF);
    }
    AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DecodeSurvey)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
