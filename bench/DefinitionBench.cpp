// Speed of the definition language: scanning, model-driven reading and generic tree reading of a
// generated definition text of about 24 MB, and writing it.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "yac/YACMsgList.h"
#include "yac/YDSScanner.h"
#include "yac/YDSTree.h"
#include "yac/YDSWriter.h"

namespace {

using namespace yac;

// The text holds 120,000 offers in scenarios of 100, so 1,200 scenarios; the scan and both readers
// take the full text, while the write benchmark makes a tenth of it (12,000 offers).
constexpr int kOfferCount = 120000;

// A report-like text: scenarios of offers, each with an active flag, a level-identifier list, a
// number list and a Polish name, plus comments.
std::string MakeText(int AOffers) {
    TYDSWriter w;
    w.WriteStringValue("SurveyID", "BENCH-2026");
    w.WriteDefStart("ConjReport");
    for (int i = 0; i < AOffers; ++i) {
        // A scenario opens at every hundredth offer, and the previous one is closed first except
        // at offer 0, so offers 0 to 99 land in the first scenario, 100 to 199 in the second, and
        // so on.
        if (i % 100 == 0) {
            if (i > 0) {
                w.WriteDefEnd();
            }
            w.WriteDefStart("ConjScenario");
            w.WriteStringValue("Name", "[PL]Scenariusz żółty " + std::to_string(i) + "[EN]Yellow scenario");
            w.WriteStringListValue("AttrIDs", {"BRAND", "SIZE", "ROAST", "PRICE"});
        }
        // Offers whose index divides by 7 pass a non-empty second argument and the rest an empty
        // one, so both forms of the definition start occur in the text.
        w.WriteDefStart("ConjOffer", i % 7 == 0 ? "offer" : "");
        // Every third offer (index divisible by 3) is written inactive, so both boolean values are
        // scanned.
        w.WriteBooleanValue("Active", i % 3 != 0);
        w.WriteStringListValue("AttrLvlIDs", {"ZORZA", "G500", "MEDIUM", std::to_string(19 + i % 30) + ".99"});
        w.WriteNumberListValue("BaseParams", {45.0, 0.0, 12.5, 0.0, 80.0, 10.0, 20.0, 30.0, 40.0 + i % 10});
        w.WriteIntegerValue("Index", i);
        w.WriteDefEnd();
    }
    // Closes the scenario still open from the loop's last offer, since the loop closes a scenario
    // only when the next one starts; the next line closes the report.
    w.WriteDefEnd();
    w.WriteDefEnd();
    return w.TakeBytes();
}

const std::string& Text() {
    // Generated once, on first use, before any timed loop begins, and shared by the scanning and
    // reading benchmarks.
    static const std::string text = MakeText(kOfferCount);
    return text;
}

void BM_Scan(benchmark::State& AState) {
    const std::string& text = Text();
    for (auto _ : AState) {
        // A new message list for each pass keeps messages from piling up across iterations.
        TYACMsgList messages(0, 1);
        TYDSScanner s(messages, text);
        std::size_t tokens = 0;
        // Counts tokens up to end of text; passing the count to DoNotOptimize keeps the loop from
        // being dropped.
        while (s.NextToken().FKind != TYACTokenEOF) {
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);

// The way a report loader reads the text: entry by entry with the typed operations.
void BM_ReadModelDriven(benchmark::State& AState) {
    const std::string& text = Text();
    for (auto _ : AState) {
        TYACMsgList messages(0, 1);
        TYDSScanner s(messages, text);
        // Reads the first token, so that the Accept calls below can test it.
        s.NextToken();
        std::string surveyID;
        s.AcceptValueString("SurveyID", surveyID, false);
        std::size_t offers = 0;
        if (s.AcceptDef("ConjReport")) {
            while (!s.AcceptDefEnd()) {
                // Anything but a scenario inside the report is reported and ends the loop, as it
                // does for offers below.
                if (!s.AcceptDef("ConjScenario")) {
                    s.UnexpectedInDef();
                    break;
                }
                std::string name;
                TYDSStringList attrIDs;
                s.AcceptValueString("Name", name);
                s.AcceptValueStringList("AttrIDs", attrIDs);
                while (!s.AcceptDefEnd()) {
                    if (!s.AcceptDef("ConjOffer")) {
                        s.UnexpectedInDef();
                        break;
                    }
                    bool active = false;
                    TYDSStringList ids;
                    TYDSNumberList params;
                    std::int32_t index = 0;
                    s.AcceptValueBoolean("Active", active);
                    s.AcceptValueStringList("AttrLvlIDs", ids);
                    s.AcceptValueNumberList("BaseParams", params);
                    s.AcceptValueInteger("Index", index);
                    // Closes the offer together with its separator; the scenario and the report
                    // take their separators after their own loops.
                    s.AcceptDefEndInstrSep();
                    ++offers;
                }
                s.ExpectInstrSep();
            }
            s.ExpectInstrSep();
        }
        s.Finish();
        // A pass that stops early still takes time, so the count must come to all 120,000 offers
        // or the benchmark is marked as failed.
        if (offers != kOfferCount) {
            AState.SkipWithError("wrong offer count");
        }
    }
    AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadModelDriven)->Unit(benchmark::kMillisecond);

void BM_ReadTree(benchmark::State& AState) {
    const std::string& text = Text();
    for (auto _ : AState) {
        TYDSNode tree = ReadYDSTree(text);
        benchmark::DoNotOptimize(tree.FItems.size());
    }
    AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadTree)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& AState) {
    std::size_t size = 0;
    for (auto _ : AState) {
        // Each iteration writes the 12,000-offer text anew; the generation is deterministic, so
        // the last size holds for every iteration.
        const std::string text = MakeText(kOfferCount / 10);
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
