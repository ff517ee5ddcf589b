// Every subcommand on the demo study: build -> info reproduces the description, simulate gives
// sound results, pack -> unpack gives back the text, and --help works everywhere.

#include <algorithm>
#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

#include "model/engine/rules/KJShareRule.h"
#include "model/files/KJBinFile.h"
#include "model/files/KJProject.h"
#include "support/CliDemoSuite.h"
#include "support/CliTestSupport.h"
#include "xr/XRLocale.h"
#include "yac/YACLangStr.h"

namespace {

using clitest::RunTool;
using json = nlohmann::ordered_json;

class CliDemo : public clitest::TDemoSuite {
protected:
    static json Spec() { return json::parse(clitest::ReadText(clitest::DemoSourceDir() / "demo.json")); }
};

// A name in the description: one text, or {"pl", "en"}.
std::string NameFor(const json& AName, const char* ALang) {
    return AName.is_object() ? AName[ALang].get<std::string>() : AName.get<std::string>();
}

TEST_F(CliDemo, BuildThenInfoReproducesTheDescription) {
    const json spec = Spec();
    for (const char* lang : {"en", "pl"}) {
        SCOPED_TRACE(lang);
        const json info = RunJson({"info", Project(), "--lang", lang});
        EXPECT_EQ(info["survey_id"], spec["survey_id"]);
        EXPECT_EQ(info["record_count"], 600);
        EXPECT_EQ(info["allow"]["cost_report"], true);
        EXPECT_EQ(info["allow"]["user_report"], true);
        ASSERT_EQ(info["variables"].size(), spec["variables"].size());
        for (std::size_t v = 0; v < spec["variables"].size(); ++v) {
            const json& sv = spec["variables"][v];
            const json& iv = info["variables"][v];
            EXPECT_EQ(iv["id"], sv["id"]);
            EXPECT_EQ(iv["name"], NameFor(sv["name"], lang));
            ASSERT_EQ(iv["values"].size(), sv["values"].size());
            double total = 0;
            for (std::size_t i = 0; i < sv["values"].size(); ++i) {
                EXPECT_EQ(iv["values"][i]["code"], sv["values"][i]["code"]);
                EXPECT_EQ(iv["values"][i]["label"], NameFor(sv["values"][i]["label"], lang));
                total += iv["values"][i]["count"].get<double>();
            }
            EXPECT_LE(total, 600.0);
            EXPECT_GT(total, 550.0);
        }
        ASSERT_EQ(info["weights"].size(), 2u);
        EXPECT_EQ(info["weights"][0]["name"], NameFor(spec["weights"][0]["name"], lang));
        EXPECT_EQ(info["weights"][0]["in_data"], true);
        EXPECT_EQ(info["weights"][1]["in_data"], false);
        ASSERT_EQ(info["attributes"].size(), spec["attributes"].size());
        double importance = 0;
        for (std::size_t a = 0; a < spec["attributes"].size(); ++a) {
            const json& sa = spec["attributes"][a];
            const json& ia = info["attributes"][a];
            EXPECT_EQ(ia["id"], sa["id"]);
            EXPECT_EQ(ia["name"], NameFor(sa["name"], lang));
            EXPECT_EQ(ia["kind"], sa["kind"]);
            ASSERT_EQ(ia["levels"].size(), sa["levels"].size());
            for (std::size_t l = 0; l < sa["levels"].size(); ++l) {
                const json& sl = sa["levels"][l];
                const json& il = ia["levels"][l];
                EXPECT_EQ(il["id"], sl["id"]);
                EXPECT_DOUBLE_EQ(il["cost"].get<double>(), sl.value("cost", 0.0));
                if (sa["kind"] == "numeric") {
                    EXPECT_DOUBLE_EQ(il["value"].get<double>(), sl["value"].get<double>());
                    char label[32];
                    std::snprintf(label, sizeof label, "%.2f zł", sl["value"].get<double>());
                    EXPECT_EQ(il["label"], label);
                } else {
                    EXPECT_EQ(il["label"], NameFor(sl["label"], lang));
                }
            }
            importance += ia["importance"].get<double>();
        }
        EXPECT_NEAR(importance, 1.0, 1e-12);
    }
}

TEST_F(CliDemo, BuildWritesLogoAndDescriptions) {
    const kj::TKJBinFile bin(Project());
    const std::pair<std::uint8_t, const char*> blocks[] = {{kj::kBlockLogo, "logo.jpg"},
                                                           {kj::kBlockInfoPL, "description.pl.rtf"},
                                                           {kj::kBlockInfoEN, "description.en.rtf"}};
    for (const auto& [id, file] : blocks) {
        const std::optional<std::string> block = bin.ExtractBlock(id);
        ASSERT_TRUE(block.has_value()) << file;
        EXPECT_EQ(*block, clitest::ReadText(clitest::DemoSourceDir() / file)) << file;
    }
    EXPECT_FALSE(bin.ExtractBlock(kj::kBlockInfo).has_value()); // no "any language" description given
}

TEST_F(CliDemo, SimulateTheCurrentMarketAndTheReport) {
    const json sim =
        RunJson({"simulate", Project(), "--report", Dir()->File("demo.zwp"), "--flex", "PRICE", "--compare", "0,1"});
    EXPECT_EQ(sim["records"], 600);
    EXPECT_EQ(sim["filtered_records"], 600);
    ASSERT_EQ(sim["scenarios"].size(), 4u); // the current market and the three report scenarios
    const json& market = sim["scenarios"][0];
    EXPECT_EQ(market["name"], "Current market");
    ASSERT_EQ(market["offers"].size(), 5u);
    EXPECT_EQ(market["offers"][4]["active"], false); // Nordic Juice is not on the market yet
    EXPECT_EQ(market["offers"][4]["levels"][0], "Nordic Juice");
    EXPECT_NEAR(market["offers"][4]["reach"].get<double>(),
                (0.15 + 0.30 + 0.45 + 0.55) / 4 * (0.20 + 0.35 + 0.45 + 0.50) / 4, 1e-12);
    double total = 0;
    for (const json& offer : market["offers"]) {
        total += offer["share"].get<double>();
    }
    // Shares of the filtered sample (the default base): they add up to 1.
    EXPECT_NEAR(total, 1.0, 1e-12);
    ASSERT_EQ(market["groups"].size(), 2u);
    EXPECT_EQ(market["groups"][0]["name"], "Price segment");
    EXPECT_EQ(market["groups"][0]["items"].size(), 3u);
    EXPECT_EQ(market["flex"].size(), 5u);
    EXPECT_EQ(market["flex"][0].size(), 4u);
    const json& launch = sim["scenarios"][1];
    EXPECT_EQ(launch["name"], "Nordic Juice launch");
    EXPECT_EQ(launch["offers"][4]["active"], true);
    EXPECT_GT(launch["offers"][4]["share"].get<double>(), 0.0);
    // The new brand's share is scaled by its reach.
    EXPECT_LT(launch["offers"][4]["share"].get<double>(),
              launch["offers"][4]["first_choice_weight"].get<double>() / sim["filtered_weight"].get<double>());
    ASSERT_EQ(sim["comparison"].size(), 5u);
    EXPECT_EQ(sim["comparison"][0].size(), 5u);
}

TEST_F(CliDemo, MarketWeightReproducesTheSavedShares) {
    const json sim = RunJson({"simulate", Project(), "--weight", "1"});
    const double shares[] = {0.31, 0.14, 0.28, 0.27, 0.0};
    const json& offers = sim["scenarios"][0]["offers"];
    ASSERT_EQ(offers.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(offers[i]["share"].get<double>(), shares[i], 1e-9) << i;
    }
}

TEST_F(CliDemo, PolishNamesInSimulate) {
    const json sim = RunJson({"simulate", Project(), "--lang", "pl", "--filter", "AGE=1,2", "--weight", "none"});
    EXPECT_EQ(sim["scenarios"][0]["name"], "Aktualny rynek");
    EXPECT_EQ(sim["scenarios"][0]["offers"][0]["levels"][1], "Jabłko");
    EXPECT_EQ(sim["scenarios"][0]["offers"][0]["levels"][5], "4.29 zł");
    EXPECT_LT(sim["filtered_records"].get<int>(), 600);
    EXPECT_DOUBLE_EQ(sim["filtered_weight"].get<double>(), sim["filtered_records"].get<double>());
}

TEST_F(CliDemo, PackThenUnpackGivesBackTheText) {
    for (const char* ext : {"zwn", "zwa", "zwp"}) {
        SCOPED_TRACE(ext);
        const std::string source = clitest::ReadText(clitest::DemoSourceDir() / (std::string("demo.") + ext + ".txt"));
        const clitest::TRun toStdout = RunTool({"unpack", Dir()->File(std::string("demo.") + ext)});
        ASSERT_EQ(toStdout.FCode, 0) << toStdout.FErr;
        EXPECT_EQ(toStdout.FOut, source);
        // Through a file, and the Windows-1250 form back and forth.
        const std::string cp = Dir()->File(std::string("cp.") + ext + ".txt");
        ASSERT_EQ(RunTool({"unpack", Dir()->File(std::string("demo.") + ext), cp, "--encoding", "cp1250"}).FCode, 0);
        EXPECT_NE(clitest::ReadText(cp), source); // CR LF and Windows-1250 letters
        const std::string again = Dir()->File(std::string("again.") + ext);
        ASSERT_EQ(RunTool({"pack", cp, again, "--encoding", "cp1250"}).FCode, 0);
        const clitest::TRun back = RunTool({"unpack", again});
        ASSERT_EQ(back.FCode, 0) << back.FErr;
        EXPECT_EQ(back.FOut, source);
    }
}

TEST_F(CliDemo, OwnBaseScenarioOfAnotherSurveyIsSkippedWithAWarning) {
    const clitest::TTempDir dir;
    std::filesystem::copy_file(Project(), dir.Path() / "demo.ztw");
    std::string text = clitest::ReadText(clitest::DemoSourceDir() / "demo.zwn.txt");
    text.replace(text.find("DEMO-SOKI-2026"), 14, "OTHER-SURVEY");
    clitest::WriteText(dir.Path() / "other.txt", text);
    ASSERT_EQ(RunTool({"pack", dir.File("other.txt"), dir.File("demo.zwn")}).FCode, 0);
    const clitest::TRun run = RunTool({"simulate", dir.File("demo.ztw")});
    ASSERT_EQ(run.FCode, 0) << run.FErr;
    EXPECT_EQ(clitest::LineCount(run.FErr), 1);
    EXPECT_NE(run.FErr.find("warning: Invalid survey identifier!"), std::string::npos) << run.FErr;
    const json sim = json::parse(run.FOut);
    // The market built from the brands: every brand active, no groups.
    for (const json& offer : sim["scenarios"][0]["offers"]) {
        EXPECT_EQ(offer["active"], true);
    }
    EXPECT_TRUE(sim["scenarios"][0]["groups"].empty());
}

// Labels use '.' whatever decimal mark the process has; the tool leaves the process's mark and
// language as they were.
TEST_F(CliDemo, LabelsUseADotUnderACommaLocale) {
    xr::SetDecimalMark(',');
    yac::SetCurrentLang(yac::LangPL);
    const clitest::TRun run = RunTool({"info", Project()});
    EXPECT_EQ(xr::DecimalMark(), ',');
    EXPECT_EQ(yac::CurrentLang(), yac::LangPL);
    xr::SetDecimalMark('.');
    yac::SetCurrentLang(yac::LangEN);
    ASSERT_EQ(run.FCode, 0) << run.FErr;
    const json info = json::parse(run.FOut);
    EXPECT_EQ(info["attributes"][5]["levels"][0]["label"], "3.49 zł");
    EXPECT_EQ(info["attributes"][0]["name"], "Brand"); // --lang en is the default, whatever the process had
}

TEST(CliHelp, EverySubcommandHasHelp) {
    for (const char* sub : {"info", "simulate", "build", "unpack", "pack"}) {
        const clitest::TRun run = RunTool({sub, "--help"});
        EXPECT_EQ(run.FCode, 0) << sub;
        EXPECT_NE(run.FOut.find(std::string("quantello ") + sub), std::string::npos) << sub << run.FOut;
        EXPECT_EQ(run.FErr, "") << sub;
    }
    const clitest::TRun top = RunTool({"--help"});
    EXPECT_EQ(top.FCode, 0);
    EXPECT_NE(top.FOut.find("simulate"), std::string::npos);
}

} // namespace

namespace {

// A project whose data hold no valid utility: min_util and every importance are null.
TEST(CliInfoNulls, NoValidUtilityAndFlatAttributes) {
    const clitest::TTempDir dir;
    clitest::WriteText(dir.Path() / "n.csv", "B.X,B.Y\n,\n,\n");
    clitest::WriteText(dir.Path() / "n.json", R"({"survey_id": "N", "records": "n.csv", "attributes": [
        {"id": "B", "name": "Brand", "kind": "categorical", "levels": [{"id": "X", "label": "x"}, {"id": "Y", "label": "y"}]}]})");
    ASSERT_EQ(clitest::RunTool({"build", dir.File("n.json"), dir.File("n.ztw")}).FCode, 0);
    const clitest::TRun run = clitest::RunTool({"info", dir.File("n.ztw")});
    ASSERT_EQ(run.FCode, 0) << run.FErr;
    const auto info = nlohmann::ordered_json::parse(run.FOut);
    EXPECT_TRUE(info["min_util"].is_null());
    EXPECT_TRUE(info["attributes"][0]["importance"].is_null());
    EXPECT_TRUE(info["variables"].empty());
    EXPECT_TRUE(info["weights"].empty());
    const clitest::TRun sim = clitest::RunTool({"simulate", dir.File("n.ztw"), "--weight", "none"});
    ASSERT_EQ(sim.FCode, 0) << sim.FErr;
    EXPECT_EQ(nlohmann::ordered_json::parse(sim.FOut)["scenarios"][0]["offers"].size(), 2u);
}

} // namespace

namespace {

// The example of README.md builds and opens, so the documentation stays true.
std::string CodeBlockAfter(const std::string& AText, const std::string& AMarker) {
    const std::size_t marker = AText.find(AMarker);
    const std::size_t open = AText.find("```", marker);
    const std::size_t body = AText.find('\n', open) + 1;
    const std::size_t close = AText.find("```", body);
    if (marker == std::string::npos || open == std::string::npos || close == std::string::npos) {
        return {};
    }
    return AText.substr(body, close - body);
}

TEST(CliReadme, BuildExampleBuildsAndOpens) {
    const std::string readme = clitest::ReadText(std::filesystem::path(QUANTELLO_SOURCE_DIR) / "README.md");
    const std::string spec = CodeBlockAfter(readme, "`tea.json`:");
    const std::string csv = CodeBlockAfter(readme, "`tea.csv`:");
    ASSERT_FALSE(spec.empty());
    ASSERT_FALSE(csv.empty());
    const clitest::TTempDir dir;
    clitest::WriteText(dir.Path() / "tea.json", spec);
    clitest::WriteText(dir.Path() / "tea.csv", csv);
    const clitest::TRun build = clitest::RunTool({"build", dir.File("tea.json"), dir.File("tea.ztw")});
    ASSERT_EQ(build.FCode, 0) << build.FErr;
    const clitest::TRun info = clitest::RunTool({"info", dir.File("tea.ztw"), "--lang", "pl"});
    ASSERT_EQ(info.FCode, 0) << info.FErr;
    const json parsed = json::parse(info.FOut);
    EXPECT_EQ(parsed["survey_id"], "TEA-2026");
    EXPECT_EQ(parsed["record_count"], 3);
    EXPECT_EQ(parsed["variables"][0]["values"][1]["label"], "Mężczyzna");
    EXPECT_EQ(parsed["attributes"][1]["levels"][0]["label"], "3.99 zł");
}

// The share base of simulate: under "filtered" (the default) the shares of the current market add up
// to 1 whatever the filter and the weight; under "sample" every figure divided by N is the one of the
// whole sample's record count, as first defined, and the two differ exactly by the ratio of the counts.
// The demo's report simulated with flexibility of PRICE and the comparison ACompare, and AArgs.
json ShareBaseRun(const std::string& AProject, const std::string& AReport, const std::vector<std::string>& AArgs,
                  const std::string& ACompare = "0,1") {
    std::vector<std::string> args{"simulate", AProject, "--report", AReport, "--flex", "PRICE", "--compare", ACompare};
    args.insert(args.end(), AArgs.begin(), AArgs.end());
    const clitest::TRun run = clitest::RunTool(args);
    EXPECT_EQ(run.FCode, 0) << run.FErr;
    return run.FCode == 0 ? json::parse(run.FOut) : json();
}

double MarketShareSum(const json& AResult) {
    double sum = 0;
    for (const json& offer : AResult["scenarios"][0]["offers"]) {
        sum += offer["share"].get<double>();
    }
    return sum;
}

// Every share-like figure of AResult, in a fixed order: offer shares, group shares, flexibility and
// the comparison table (in percent).
std::vector<double> ShareFigures(const json& AResult) {
    std::vector<double> figures;
    for (const json& scenario : AResult["scenarios"]) {
        for (const json& offer : scenario["offers"]) {
            figures.push_back(offer["share"].get<double>());
        }
        for (const json& group : scenario["groups"]) {
            for (const json& item : group["items"]) {
                figures.push_back(item["share"].get<double>());
            }
        }
        for (const json& row : scenario["flex"]) {
            for (const json& value : row) {
                figures.push_back(value.get<double>());
            }
        }
    }
    for (const json& row : AResult["comparison"]) {
        for (const json& value : row) {
            figures.push_back(value.is_null() ? 0.0 : value.get<double>());
        }
    }
    return figures;
}

TEST_F(CliDemo, FilteredSharesAddUpToOneAndSampleSharesKeepTheWholeSampleBase) {
    struct TCase {
        const char* FName;
        std::vector<std::string> FArgs;
        // The current market's share sum under "sample", as the tool gave it before the share base
        // could be chosen (the filtered weight over the 600 records).
        double FSampleSum;
    };
    const TCase cases[] = {
        {"East and 60+, market weight (mean not 1)",
         {"--filter", "REGION=4", "--filter", "AGE=4", "--weight", "1"},
         0.011010496779727548},
        {"East and 60+, demographic weight", {"--filter", "REGION=4", "--filter", "AGE=4"}, 0.0305515},
        {"North left out, demographic weight", {"--filter", "REGION=2,3,4,5", "--weight", "0"}, 0.7922610000000001},
        {"no filter, no weight", {"--weight", "none"}, 1.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.FName);
        std::vector<std::string> sampleArgs = c.FArgs;
        sampleArgs.insert(sampleArgs.end(), {"--share-base", "sample"});
        std::vector<std::string> filteredArgs = c.FArgs;
        filteredArgs.insert(filteredArgs.end(), {"--share-base", "filtered"});
        const json byDefault = ShareBaseRun(Project(), Dir()->File("demo.zwp"), c.FArgs);
        const json filtered = ShareBaseRun(Project(), Dir()->File("demo.zwp"), filteredArgs);
        const json sample = ShareBaseRun(Project(), Dir()->File("demo.zwp"), sampleArgs);
        ASSERT_FALSE(byDefault.is_null());
        ASSERT_FALSE(sample.is_null());
        EXPECT_EQ(byDefault, filtered) << "filtered is the default";
        EXPECT_NEAR(MarketShareSum(filtered), 1.0, 1e-12);
        EXPECT_NEAR(MarketShareSum(sample), c.FSampleSum, 1e-15);
        // The same figures, scaled by the ratio of the bases.
        const double weight = filtered["filtered_weight"].get<double>();
        const double records = filtered["records"].get<double>();
        const std::vector<double> f = ShareFigures(filtered);
        const std::vector<double> s = ShareFigures(sample);
        ASSERT_EQ(f.size(), s.size());
        for (std::size_t i = 0; i < f.size(); ++i) {
            EXPECT_NEAR(f[i] * weight, s[i] * records, 1e-12 * std::max(1.0, std::fabs(s[i] * records)))
                << "figure " << i;
        }
        // The current market against itself: each respondent's weight is split among its first choices,
        // so the diagonal holds every respondent once, 100 % of the filtered sample.
        const json self = ShareBaseRun(Project(), Dir()->File("demo.zwp"), filteredArgs, "0,0")["comparison"];
        double diagonal = 0;
        for (std::size_t k = 0; k < self.size(); ++k) {
            diagonal += self[k][k].is_null() ? 0.0 : self[k][k].get<double>();
        }
        EXPECT_NEAR(diagonal, 100.0, 1e-10);
        // Means and counts do not depend on the base.
        EXPECT_EQ(filtered["scenarios"][0]["offers"][0]["mean_util"], sample["scenarios"][0]["offers"][0]["mean_util"]);
        EXPECT_EQ(filtered["scenarios"][0]["offers"][0]["first_choice_n"],
                  sample["scenarios"][0]["offers"][0]["first_choice_n"]);
    }
}

// The entered current shares of the demo's market (percent), as the market weight reproduces them.
constexpr double kEnteredShares[] = {31, 14, 28, 27, 0};

// Squared and mean absolute differences (percentage points) of the current market's shares in ASim from
// the entered shares, over its active offers.
std::pair<double, double> MarketMisfit(const json& ASim) {
    double squares = 0;
    double absolute = 0;
    int n = 0;
    const json& offers = ASim["scenarios"][0]["offers"];
    for (std::size_t i = 0; i < offers.size() && i < std::size(kEnteredShares); ++i) {
        if (offers[i]["active"].get<bool>()) {
            const double diff = offers[i]["share"].get<double>() * 100 - kEnteredShares[i];
            squares += diff * diff;
            absolute += std::fabs(diff);
            ++n;
        }
    }
    return {squares, n > 0 ? absolute / n : 0.0};
}

TEST_F(CliDemo, LogitSharesAddUpAndItsFittedScaleMinimisesTheMisfit) {
    const json fitted = RunJson({"simulate", Project(), "--rule", "logit", "--fit-scale"});
    ASSERT_TRUE(fitted.contains("fit"));
    const double scale = fitted["fit"]["scale"].get<double>();
    EXPECT_EQ(fitted["rule"], json({{"name", "logit"}, {"scale", scale}}));
    EXPECT_EQ(fitted["fit"]["offers"].get<int>(), 4);
    // The scale given back by hand gives the same figures, and the misfit the fit reported.
    const std::string exact = fitted["fit"]["scale"].dump();
    const json again = RunJson({"simulate", Project(), "--rule", "logit", "--scale", exact, "--compare", "0,0"});
    EXPECT_EQ(again["scenarios"], fitted["scenarios"]);
    const auto [squares, meanAbs] = MarketMisfit(again);
    EXPECT_NEAR(fitted["fit"]["mean_abs_diff_pp"].get<double>(), meanAbs, 1e-9);
    // A minimum: a little more or less scale fits no better.
    for (const double factor : {0.97, 1.03}) {
        const json near =
            RunJson({"simulate", Project(), "--rule", "logit", "--scale", std::to_string(scale * factor)});
        EXPECT_GE(MarketMisfit(near).first, squares) << factor;
    }
    // Every respondent's weight is spread over the offers: the shares add up to 1, and the current market
    // against itself holds every respondent once (100 % over all cells).
    double shares = 0;
    for (const json& offer : again["scenarios"][0]["offers"]) {
        shares += offer["share"].get<double>();
    }
    EXPECT_NEAR(shares, 1.0, 1e-12);
    double cells = 0;
    for (const json& row : again["comparison"]) {
        for (const json& cell : row) {
            cells += cell.is_null() ? 0.0 : cell.get<double>();
        }
    }
    EXPECT_NEAR(cells, 100.0, 1e-9);
    // First choice named on the command line gives today's output, key for key.
    EXPECT_EQ(RunJson({"simulate", Project(), "--rule", "first-choice"}), RunJson({"simulate", Project()}));
    EXPECT_FALSE(RunJson({"simulate", Project()}).contains("rule"));
}

TEST_F(CliDemo, RandomizedFirstChoiceIsItsLiteralTwinsAndItsFittedFactorScalesBothErrors) {
    const std::vector<std::string> rfc = {"simulate",          Project(), "--rule",          "rfc",  "--draws", "40",
                                          "--attribute-error", "0.5",     "--product-error", "0.25", "--seed",  "99"};
    auto with = [&rfc](std::vector<std::string> AMore) {
        AMore.insert(AMore.begin(), rfc.begin(), rfc.end());
        return AMore;
    };
    const json one = RunJson(with({"--threads", "1"}));
    EXPECT_EQ(one["rule"],
              json({{"name", "rfc"}, {"draws", 40}, {"attribute_error", 0.5}, {"product_error", 0.25}, {"seed", 99}}));
    // The literal twin on the same project, weight and market: the same bits.
    const auto project = kj::TKJProject::LoadProject(Project());
    kj::TKJSimInput input = project->SimInput(*project->FMarket, {});
    input.FRule.FKind = kj::TKJShareRuleKind::Rfc;
    input.FRule.FRfc = {40, 0.5, 0.25, 99};
    const kj::TKJSimResult literal = kj::sim::ShareRuleUnit(kj::TKJShareRuleKind::Rfc).FLiteralSimulate(input, {});
    const json& offers = one["scenarios"][0]["offers"];
    ASSERT_EQ(offers.size(), literal.FOffers.size());
    double sum = 0;
    for (std::size_t i = 0; i < offers.size(); ++i) {
        EXPECT_EQ(offers[i]["share"].get<double>(), literal.FOffers[i].FPref) << i;
        sum += literal.FOffers[i].FPref;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // Any number of threads above one gives the same numbers; another seed gives others.
    EXPECT_EQ(RunJson(with({"--threads", "2"}))["scenarios"], RunJson(with({"--threads", "3"}))["scenarios"]);
    std::vector<std::string> otherSeed = with({"--threads", "1"});
    otherSeed[std::find(otherSeed.begin(), otherSeed.end(), "--seed") - otherSeed.begin() + 1] = "100";
    EXPECT_NE(RunJson(otherSeed)["scenarios"], one["scenarios"]);

    // The fitted factor multiplies both magnitudes; given back by hand it reproduces the figures and the
    // misfit it reported, which no factor of a coarse grid around it beats.
    const json fitted = RunJson(with({"--fit-scale"}));
    const double factor = fitted["fit"]["scale"].get<double>();
    EXPECT_EQ(fitted["rule"]["attribute_error"].get<double>(), 0.5 * factor);
    EXPECT_EQ(fitted["rule"]["product_error"].get<double>(), 0.25 * factor);
    const json again =
        RunJson({"simulate", Project(), "--rule", "rfc", "--draws", "40", "--seed", "99", "--attribute-error",
                 fitted["rule"]["attribute_error"].dump(), "--product-error", fitted["rule"]["product_error"].dump()});
    EXPECT_EQ(again["scenarios"], fitted["scenarios"]);
    const auto [squares, meanAbs] = MarketMisfit(again);
    EXPECT_NEAR(fitted["fit"]["mean_abs_diff_pp"].get<double>(), meanAbs, 1e-9);
    for (const double other : {0.25, 0.5, 2.0, 4.0}) {
        const json near =
            RunJson({"simulate", Project(), "--rule", "rfc", "--draws", "40", "--seed", "99", "--attribute-error",
                     std::to_string(0.5 * factor * other), "--product-error", std::to_string(0.25 * factor * other)});
        EXPECT_GE(MarketMisfit(near).first, squares) << other;
    }
}

TEST_F(CliDemo, AnotherWordIsRefused) {
    const clitest::TRun run = clitest::RunTool({"simulate", Project(), "--share-base", "weighted"});
    EXPECT_EQ(run.FCode, 2);
    EXPECT_NE(run.FErr.find("--share-base"), std::string::npos) << run.FErr;
}

} // namespace
