// info and simulate on the golden project and side files give the reference outputs.

#include <gtest/gtest.h>

#include "support/CliTestSupport.h"

namespace {

using clitest::RunTool;

struct TGoldenCase {
    const char* FName;
    std::vector<std::string> FArgs; // "golden.*" names are taken from the temporary copy
    const char* FExpected;
};

class CliGolden : public testing::TestWithParam<TGoldenCase> {};

TEST_P(CliGolden, MatchesReferenceOutput) {
    if (clitest::GoldenDir().empty()) {
        GTEST_SKIP() << "the shared golden samples (" QUANTELLO_SHARED_DIR "/samples) are not on this machine";
    }
    const clitest::TTempDir dir;
    clitest::CopyGolden(dir.Path());
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().FArgs) {
        args.push_back(arg.rfind("golden.", 0) == 0 ? dir.File(arg) : arg);
    }
    // The reference shares are proportions of the whole sample's record count.
    if (args.front() == "simulate") {
        args.insert(args.end(), {"--share-base", "sample"});
    }
    const clitest::TRun run = RunTool(args);
    ASSERT_EQ(run.FCode, 0) << run.FErr;
    EXPECT_EQ(run.FErr, "");
    const auto expected = nlohmann::ordered_json::parse(clitest::ReadText(clitest::GoldenDir() / GetParam().FExpected));
    clitest::ExpectJsonNear(nlohmann::ordered_json::parse(run.FOut), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Golden, CliGolden,
    testing::Values(
        TGoldenCase{"InfoEnglish", {"info", "golden.ztw"}, "golden.info.en.json"},
        TGoldenCase{"InfoPolish", {"info", "golden.ztw", "--lang", "pl"}, "golden.info.pl.json"},
        TGoldenCase{"SimulateReportFlexCompare",
                    {"simulate", "golden.ztw", "--report", "golden.zwp", "--flex", "PRICE", "--compare", "0,1"},
                    "golden.simulate.json"},
        TGoldenCase{"SimulateFilterNoWeightEpsilon",
                    {"simulate", "golden.ztw", "--report", "golden.zwp", "--filter", "REGION=1,3", "--weight", "none",
                     "--epsilon", "0.05"},
                    "golden.simulate.filter.json"},
        TGoldenCase{
            "SimulateMarketWeight", {"simulate", "golden.ztw", "--weight", "1"}, "golden.simulate.marketweight.json"},
        // One thread and several give the same results.
        TGoldenCase{"SimulateOneThread",
                    {"simulate", "golden.ztw", "--report", "golden.zwp", "--flex", "PRICE", "--compare", "0,1",
                     "--threads", "1"},
                    "golden.simulate.json"},
        TGoldenCase{"SimulateThreeThreads",
                    {"simulate", "golden.ztw", "--report", "golden.zwp", "--flex", "PRICE", "--compare", "0,1",
                     "--threads", "3"},
                    "golden.simulate.json"},
        // The same base scenario named explicitly gives the same current market.
        TGoldenCase{"SimulateExplicitBase",
                    {"simulate", "golden.ztw", "--base", "golden.zwn", "--weight", "1"},
                    "golden.simulate.marketweight.json"}),
    [](const testing::TestParamInfo<TGoldenCase>& AInfo) { return std::string(AInfo.param.FName); });

// The info output is also identical byte for byte (names, labels with '.' and number forms).
TEST(CliGoldenText, InfoIsByteIdentical) {
    if (clitest::GoldenDir().empty()) {
        GTEST_SKIP() << "the shared golden samples are not on this machine";
    }
    const clitest::TTempDir dir;
    clitest::CopyGolden(dir.Path());
    const clitest::TRun run = RunTool({"info", dir.File("golden.ztw")});
    ASSERT_EQ(run.FCode, 0) << run.FErr;
    EXPECT_EQ(run.FOut, clitest::ReadText(clitest::GoldenDir() / "golden.info.en.json"));
}

} // namespace
