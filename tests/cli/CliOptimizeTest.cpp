// `quantello sensitivity` and `quantello optimize` on the demo study, checked against independent
// computations: the flexibility sweeps of `quantello simulate --flex`, and a brute force over every
// candidate, each simulated in full.

#include <algorithm>
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/CliProject.h"
#include "model/data/KJConjScenario.h"
#include "model/engine/KJSimulate.h"
#include "support/CliTestSupport.h"

namespace {

using clitest::RunTool;
using json = nlohmann::ordered_json;

// Shared fixture: the demo study is built once for the whole suite in one temporary directory, and
// every test reads the same project and report paths from the static members.
class CliOptimize : public testing::Test {
protected:
    // Runs once before the suite's first test; BuildDemo writes the demo study into the directory
    // and returns the project path, and the report path is taken from that same directory.
    static void SetUpTestSuite() {
        FDir = new clitest::TTempDir();
        FProject = clitest::BuildDemo(FDir->Path());
        FReport = FDir->File("demo.zwp");
    }
    // Runs once after the suite's last test and frees the directory object made in SetUpTestSuite;
    // resetting the pointer keeps a later setup from seeing a stale value.
    static void TearDownTestSuite() {
        delete FDir;
        FDir = nullptr;
    }
    // Runs the tool and parses its standard output; a nonzero exit is recorded as a failure
    // showing standard error, and a null json is returned so the caller's lookups yield nulls
    // instead of a parse exception.
    static json RunJson(const std::vector<std::string>& AArgs) {
        const clitest::TRun run = RunTool(AArgs);
        EXPECT_EQ(run.FCode, 0) << run.FErr;
        return run.FCode == 0 ? json::parse(run.FOut) : json();
    }

    // Owned through a raw pointer so its lifetime spans the whole suite rather than one test.
    static clitest::TTempDir* FDir;
    static std::string FProject;
    static std::string FReport;
};

// Static members need one definition outside the class; all start empty until SetUpTestSuite fills
// them.
clitest::TTempDir* CliOptimize::FDir = nullptr;
std::string CliOptimize::FProject;
std::string CliOptimize::FReport;

// The sensitivity of an offer is the flexibility row of that offer, attribute by attribute, with no share
// where the brand does not allow the level (there simulate still gives one).
TEST_F(CliOptimize, SensitivityEqualsTheFlexibilitySweepsOfSimulate) {
    // Read only to learn how many attributes the project has.
    const json info = RunJson({"info", FProject});
    struct TCase {
        int FScenario;
        int FOffer;
        std::vector<std::string> FExtra;
    };
    // Each case is a scenario, an offer and extra options; the extras go to both sensitivity and
    // simulate so the two runs use the same rule, scale and weight.
    const TCase cases[] = {
        {0, 0, {}}, {1, 4, {}}, {2, 1, {"--rule", "logit", "--scale", "0.8"}}, {3, 3, {"--weight", "none"}}};
    for (const TCase& c : cases) {
        std::vector<std::string> args{"sensitivity", FProject,
                                      "--report",    FReport,
                                      "--scenario",  std::to_string(c.FScenario),
                                      "--offer",     std::to_string(c.FOffer)};
        args.insert(args.end(), c.FExtra.begin(), c.FExtra.end());
        const json sens = RunJson(args);
        ASSERT_EQ(sens["offer"], c.FOffer);
        // Sensitivity lists one attribute fewer than the project holds.
        ASSERT_EQ(sens["attributes"].size(), info["attributes"].size() - 1);
        for (const json& attr : sens["attributes"]) {
            // The reference is a separate simulate run that sweeps this one attribute across its
            // levels.
            std::vector<std::string> flexArgs{"simulate", FProject, "--report", FReport, "--flex", attr["id"]};
            flexArgs.insert(flexArgs.end(), c.FExtra.begin(), c.FExtra.end());
            const json flex = RunJson(flexArgs);
            // One share per level: the flexibility curve of the chosen offer in the chosen
            // scenario.
            const json& row =
                flex["scenarios"][static_cast<std::size_t>(c.FScenario)]["flex"][static_cast<std::size_t>(c.FOffer)];
            ASSERT_EQ(row.size(), attr["levels"].size());
            int shown = 0;
            for (std::size_t l = 0; l < row.size(); ++l) {
                const json& level = attr["levels"][l];
                // A null share marks a level the brand does not allow; its wtp must then be null
                // too, and the simulate value at that level is not compared.
                if (level["share"].is_null()) {
                    EXPECT_TRUE(level["wtp"].is_null());
                    continue;
                }
                ++shown;
                EXPECT_NEAR(level["share"].get<double>(), row[l].get<double>(), 1e-12) << attr["id"] << " " << l;
            }
            // Ensures each attribute has at least one level that is actually compared, so an
            // all-null row cannot pass.
            EXPECT_GT(shown, 0);
        }
    }
}

// Under --ci the interval beside each level's share is the flexibility range `simulate --flex ATTR --ci`
// gives the offer at that level with the same bootstrap options; null where the share is null; under a
// rule without flexibility ranges there are none.
TEST_F(CliOptimize, SensitivityIntervalsAreTheFlexRangesOfSimulate) {
    struct TCase {
        int FScenario;
        int FOffer;
        // Passed unchanged to both sensitivity and simulate, so both draw the same bootstrap.
        std::vector<std::string> FOptions; // the ranges' and the simulation's
        // Whether intervals are expected; false for the logit case, which has no flexibility
        // ranges.
        bool FIntervals;
    };
    // The third case uses the largest 64-bit unsigned seed, 18446744073709551615, which must be
    // accepted.
    const TCase cases[] = {
        {0, 0, {"--ci", "0.95", "--replicates", "200"}, true},
        {1, 4, {"--ci", "0.8", "--replicates", "150", "--seed", "7"}, true},
        {2, 1, {"--ci", "0.9", "--replicates", "100", "--seed", "18446744073709551615", "--weight", "none"}, true},
        {3, 3, {"--ci", "0.99", "--replicates", "120", "--share-base", "sample", "--threads", "1"}, true},
        {0, 2, {"--ci", "0.9", "--replicates", "100", "--rule", "logit"}, false},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args{"sensitivity", FProject,
                                      "--report",    FReport,
                                      "--scenario",  std::to_string(c.FScenario),
                                      "--offer",     std::to_string(c.FOffer)};
        args.insert(args.end(), c.FOptions.begin(), c.FOptions.end());
        const json sens = RunJson(args);
        int compared = 0;
        for (const json& attr : sens["attributes"]) {
            std::vector<std::string> flexArgs{"simulate", FProject, "--report", FReport, "--flex", attr["id"]};
            flexArgs.insert(flexArgs.end(), c.FOptions.begin(), c.FOptions.end());
            const json scen = RunJson(flexArgs)["scenarios"][static_cast<std::size_t>(c.FScenario)];
            for (std::size_t l = 0; l < attr["levels"].size(); ++l) {
                const json& level = attr["levels"][l];
                // Without ranges, neither the sensitivity levels nor the simulate scenario may
                // carry range keys.
                if (!c.FIntervals) {
                    EXPECT_FALSE(level.contains("low") || level.contains("high"));
                    EXPECT_FALSE(scen.contains("flex_low"));
                    continue;
                }
                if (level["share"].is_null()) {
                    EXPECT_TRUE(level["low"].is_null() && level["high"].is_null());
                    continue;
                }
                const auto o = static_cast<std::size_t>(c.FOffer);
                // Exact equality, not a tolerance: the two commands must produce the very same
                // bounds from the same seed and replicates.
                EXPECT_EQ(level["low"].get<double>(), scen["flex_low"][o][l].get<double>()) << attr["id"] << l;
                EXPECT_EQ(level["high"].get<double>(), scen["flex_high"][o][l].get<double>()) << attr["id"] << l;
                // The bounds must bracket the share, with a 1e-15 slack for rounding.
                EXPECT_LE(level["low"].get<double>(), level["share"].get<double>() + 1e-15);
                EXPECT_GE(level["high"].get<double>(), level["share"].get<double>() - 1e-15);
                ++compared;
            }
        }
        // Fails both when intervals are missing and when intervals appear under a rule that has
        // none.
        EXPECT_EQ(compared > 0, c.FIntervals) << c.FOffer;
    }
}

// Every candidate of the space simulated in full, ranked by the objective.
struct TBrute {
    // Values are stored as doubles so the two level indices and the price fit one vector; the
    // indices are cast back to look up level IDs.
    std::vector<double> FValues; // FLAVOUR level, PACK level, price
    // The simulated preference share of the varied offer.
    double FShare;
    // Share, revenue or profit, depending on the objective being ranked.
    double FObjective;
};

// Enumerates every allowed FLAVOUR and PACK level paired with every grid price, simulates each,
// and checks optimize's reported count and top five against that list.
TEST_F(CliOptimize, OptimizeListsTheBestCandidatesOfABruteForce) {
    std::ostringstream err;
    const std::unique_ptr<kj::TKJProject> project = cli::OpenProject(FProject, {}, 2, err);
    kj::TKJConjScenario& market = *project->FMarket;
    const kj::TKJConj& conj = *project->FConj;
    const int offer = 2; // VitaFresh
    const int flavour = conj.GetAttrIdxByID("FLAVOUR");
    const int pack = conj.GetAttrIdxByID("PACK");
    const int price = conj.GetAttrIdxByID("PRICE");
    // The offer's brand level decides which levels of each attribute are allowed and where the
    // price range starts and ends.
    const int brand = market.Offer(offer)->GetBrandLvl();
    const auto* prices = conj.At(price)->AsNUM();
    std::vector<double> grid;
    // lo and hi are the price values at the brand's lowest and highest allowed price levels.
    const double lo = prices->FLvlValue[static_cast<std::size_t>(conj.At(price)->GetMinAllowed(brand))];
    const double hi = prices->FLvlValue[static_cast<std::size_t>(conj.At(price)->GetMaxAllowed(brand))];
    // Steps of 0.25 from lo up to hi, each rounded to cents; the 1e-9 slack lets hi itself be
    // reached despite floating error. With lo 2.0 and hi 3.0 the grid is 2.00, 2.25, 2.50, 2.75,
    // 3.00.
    for (int k = 0; lo + k * 0.25 <= hi + 1e-9; ++k) {
        grid.push_back(std::round((lo + k * 0.25) * 100) / 100);
    }
    // Price levels inside the range that the 0.25 steps miss are added as well, so they also
    // become candidates.
    for (const double v : prices->FLvlValue) {
        if (v >= lo && v <= hi && std::find(grid.begin(), grid.end(), v) == grid.end()) {
            grid.push_back(v);
        }
    }
    // The same candidate list is rebuilt and ranked for each objective.
    for (const char* objective : {"share", "revenue", "profit"}) {
        SCOPED_TRACE(objective);
        std::vector<TBrute> all;
        for (const int f : conj.At(flavour)->FAllowed[static_cast<std::size_t>(brand)]) {
            for (const int p : conj.At(pack)->FAllowed[static_cast<std::size_t>(brand)]) {
                for (const double v : grid) {
                    // A fresh copy for each candidate, so no change leaks from one candidate into
                    // the next.
                    kj::TKJConjScenario changed = market;
                    kj::TKJConjOffer& o = *changed.Offer(offer);
                    o.FAttrLvl[static_cast<std::size_t>(flavour)] = f;
                    o.FAttrLvl[static_cast<std::size_t>(pack)] = p;
                    // The price attribute holds the price value itself rather than a level index.
                    o.FAttrLvl[static_cast<std::size_t>(price)] = v;
                    // Called before FCostMinInt and FCostMaxInt are read by the range check below.
                    o.GetOfferCost();
                    if (v < o.FCostMinInt || v > o.FCostMaxInt) {
                        continue; // outside the acceptable price range
                    }
                    kj::TKJSimInput input = project->SimInput(changed, {});
                    // The current market is pointed at the changed copy as well, so the simulation
                    // runs on the candidate.
                    input.FCurrentMarket = &changed;
                    const double share = kj::Simulate(input).FOffers[static_cast<std::size_t>(offer)].FPref;
                    // The cost 3.2 matches --unit-cost below. With a share of 0.3 at price 4.0,
                    // revenue is 1.2 and profit is 0.3 × 0.8 = 0.24.
                    const double value = std::string(objective) == "share"     ? share
                                         : std::string(objective) == "revenue" ? share * v
                                                                               : share * (v - 3.2);
                    all.push_back({{static_cast<double>(f), static_cast<double>(p), v}, share, value});
                }
            }
        }
        // Sorted descending by objective; stable, so equal objectives keep their generation order
        // of flavour, pack, price.
        std::stable_sort(all.begin(), all.end(), [](const TBrute& ALeft, const TBrute& ARight) {
            return ALeft.FObjective > ARight.FObjective;
        });
        // Same offer, same varied attributes, unit cost and price step as the brute force, with
        // the top five requested.
        const json result =
            RunJson({"optimize", FProject, "--offer", std::to_string(offer), "--vary", "FLAVOUR,PACK,PRICE",
                     "--objective", objective, "--unit-cost", "3.2", "--price-step", "0.25", "--top", "5"});
        EXPECT_EQ(result["exhaustive"], true);
        // An equal count shows optimize visited the same candidate set, including dropping prices
        // outside the acceptable range.
        EXPECT_EQ(result["evaluated"].get<std::size_t>(), all.size());
        ASSERT_EQ(result["candidates"].size(), 5U);
        for (std::size_t i = 0; i < 5; ++i) {
            const json& c = result["candidates"][i];
            // Only objective values are compared over the top five, because tied candidates below
            // the top may come out in a different order.
            EXPECT_NEAR(c["objective"].get<double>(), all[i].FObjective, 1e-12) << i;
        }
        // The best candidate's levels are the brute force's best (no tie at the top on the demo).
        ASSERT_GT(all[0].FObjective, all[1].FObjective);
        const json& best = result["candidates"][0];
        EXPECT_EQ(best["levels"]["FLAVOUR"], conj.At(flavour)->FLvlIDs[static_cast<std::size_t>(all[0].FValues[0])]);
        EXPECT_EQ(best["levels"]["PACK"], conj.At(pack)->FLvlIDs[static_cast<std::size_t>(all[0].FValues[1])]);
        EXPECT_NEAR(best["levels"]["PRICE"].get<double>(), all[0].FValues[2], 1e-9);
        EXPECT_NEAR(best["share"].get<double>(), all[0].FShare, 1e-12);
        // The brand is not varied, so the best candidate keeps the offer's brand.
        EXPECT_EQ(best["levels"]["BRAND"], "VITA");
    }
}

// Refusals name the option and the reason, in the chosen language; nothing is printed on standard output.
TEST_F(CliOptimize, RefusesBadInput) {
    struct TCase {
        std::vector<std::string> FArgs;
        const char* FSays;
    };
    // Each case's arguments follow "optimize <project>", and its text must appear in standard
    // error; the last case checks the Polish wording.
    const TCase cases[] = {
        {{"--offer", "9", "--vary", "PACK"}, "offers 0-4"},
        {{"--offer", "4", "--vary", "PACK"}, "off the market"},
        {{"--offer", "0", "--vary", "COLOUR"}, "no attribute 'COLOUR'"},
        {{"--offer", "0", "--vary", "BRAND"}, "brand cannot be varied"},
        {{"--offer", "1", "--vary", "SUGAR"}, "allows one level of attribute SUGAR"},
        {{"--offer", "0", "--vary", "PRICE", "--price-step", "0"}, "price step"},
        {{"--offer", "0", "--vary", "PRICE", "--price-step", "-0.5"}, "price step"},
        {{"--offer", "0", "--vary", "PRICE", "--scenario", "7"}, "numbered 0-0"},
        {{"--offer", "0", "--vary", "PRICE", "--lang", "pl", "--price-step", "0"}, "Krok ceny"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args{"optimize", FProject};
        args.insert(args.end(), c.FArgs.begin(), c.FArgs.end());
        const clitest::TRun run = RunTool(args);
        // Exit code 1 with empty standard output is the refusal contract.
        EXPECT_EQ(run.FCode, 1) << c.FSays;
        EXPECT_NE(run.FErr.find(c.FSays), std::string::npos) << run.FErr;
        EXPECT_EQ(run.FOut, "");
    }
    // Sensitivity applies the same offer-number check as optimize.
    const clitest::TRun sens = RunTool({"sensitivity", FProject, "--offer", "5"});
    EXPECT_EQ(sens.FCode, 1);
    EXPECT_NE(sens.FErr.find("offers 0-4"), std::string::npos) << sens.FErr;
    // The ranges' options are checked as simulate checks them.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--ci", "1.5"}, std::vector<std::string>{"--replicates", "100"}}) {
        // --ci 1.5 lies outside the level's range, and --replicates without --ci is refused;
        // either way the message must quote the option.
        std::vector<std::string> args{"sensitivity", FProject, "--offer", "0"};
        args.insert(args.end(), bad.begin(), bad.end());
        const clitest::TRun run = RunTool(args);
        EXPECT_EQ(run.FCode, 1) << bad.front();
        EXPECT_NE(run.FErr.find(bad.front()), std::string::npos) << run.FErr;
        EXPECT_EQ(run.FOut, "");
    }
}

} // namespace
