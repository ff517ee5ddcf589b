// Project loading, the market-calibrated weight and exit saving (kj::TKJProject), on small projects
// built with the command line's builder and on the demo study.

#include "model/files/KJProject.h"

#include <gtest/gtest.h>

#include "cli/CliBuild.h"
#include "support/CliTestSupport.h"
#include "xr/XRDialogs.h"

namespace {

using clitest::RunTool;

// Three respondents, two brands at one price; utilities make respondent 0 and 1 choose brand X and
// respondent 2 brand Y. Weights: one from the data, two without a column.
const char* const kCsv = "id,g,w,B.X,B.Y,S.A,S.B\n"
                         "1,1,0.5,1.0,0.0,0.2,0.1\n"
                         "2,2,1.5,2.0,0.0,0.0,0.3\n"
                         "3,1,1.0,0.0,3.0,0.1,0.0\n";

// Splices the caller's weight entries into the weights array; an empty string gives a project with
// no weights.
std::string Spec(const std::string& AWeights) {
    return R"({"survey_id": "SMALL", "records": "s.csv",
        "variables": [{"id": "G", "name": "G", "column": "g", "values": [{"code": 1, "label": "a"}, {"code": 2, "label": "b"}]}],
        "weights": [)" +
           AWeights + R"(],
        "attributes": [{"id": "B", "name": "Brand", "kind": "categorical",
                        "levels": [{"id": "X", "label": "x"}, {"id": "Y", "label": "y"}]},
                       {"id": "S", "name": "Size", "kind": "categorical",
                        "levels": [{"id": "A", "label": "a"}, {"id": "B", "label": "b"}]}]})";
}

// Builds s.ztw in ADir from the build description text.
std::string BuildSmall(const clitest::TTempDir& ADir, const std::string& ASpec, const std::string& ACsv = kCsv) {
    // The CSV and the description are written first because BuildProject reads both from the
    // directory.
    clitest::WriteText(ADir.Path() / "s.csv", ACsv);
    clitest::WriteText(ADir.Path() / "s.json", ASpec);
    cli::BuildProject(ADir.Path() / "s.json", ADir.Path() / "s.ztw", 2);
    return ADir.File("s.ztw");
}

// A base scenario text for the small project with the given market shares of X and Y.
void PackBase(const clitest::TTempDir& ADir, const std::string& AName, double AShareX, double AShareY,
              const std::string& ASurvey = "SMALL") {
    // The shares are printed with %.2f into the first BaseParams entry of each offer, X with level
    // A and Y with level B, so 60 becomes 60.00.
    char text[1024];
    std::snprintf(text, sizeof text,
                  "SurveyID = \"%s\";\nSet ConjBaseDef\n  Set ConjScenario\n    Name = \"M\";\n"
                  "    AttrIDs = \"B\", \"S\";\n"
                  "    Set ConjOffer\n      Active = 1;\n      AttrLvlIDs = \"X\", \"A\";\n"
                  "      BaseParams = %.2f, 0, 0, 0, 0, 0, 0, 0, 0;\n    End;\n"
                  "    Set ConjOffer\n      Active = 1;\n      AttrLvlIDs = \"Y\", \"B\";\n"
                  "      BaseParams = %.2f, 0, 0, 0, 0, 0, 0, 0, 0;\n    End;\n  End;\nEnd;\n",
                  ASurvey.c_str(), AShareX, AShareY);
    clitest::WriteText(ADir.Path() / "base.txt", text);
    // The pack command turns the text into the named scenario file; a failed ASSERT here only
    // leaves this helper, and the calling test goes on.
    const clitest::TRun run = RunTool({"pack", ADir.File("base.txt"), ADir.File(AName)});
    ASSERT_EQ(run.FCode, 0) << run.FErr;
}

// The market weight is derived as an offer's saved market share over the fraction of records
// choosing that offer.
TEST(KJProject, MarketWeightFromTheSavedShares) {
    const clitest::TTempDir dir;
    const std::string ztw =
        BuildSmall(dir, Spec(R"({"name": "data", "column": "w"}, {"name": "market"}, {"name": "second market"})"));
    PackBase(dir, "s.zwn", 60, 40);
    const auto project = kj::TKJProject::LoadProject(ztw);
    const kj::TKJRecWeightList& weights = *project->FVars->FRecWeightList;
    // Records 0 and 1 choose X (60 % of the market, 2/3 of the records): 0.6 / (2/3) = 0.9 each;
    // record 2 chooses Y: 0.4 / (1/3) = 1.2.
    const std::vector<double> expected{60 / (2.0 / 3 * 100), 60 / (2.0 / 3 * 100), 40 / (1.0 / 3 * 100)};
    EXPECT_EQ(weights.At(1)->FData, expected);
    EXPECT_EQ(weights.At(0)->FData, (std::vector<double>{0.5, 1.5, 1.0})); // read from the data, unchanged
    EXPECT_EQ(weights.At(2)->FData, (std::vector<double>{0, 0, 0}));       // only the first is derived
    // Loading leaves the filter and weight switches off, with the data weight, index 0, active.
    EXPECT_FALSE(project->FVars->FSkipRecFilter);
    EXPECT_FALSE(project->FVars->FSkipRecWeight);
    EXPECT_EQ(project->FVars->ActiveWeightIdx(), 0);
}

// A record tied between two offers takes the later offer's weight; an offer nobody prefers gives none.
TEST(KJProject, MarketWeightTiesGoToTheLaterOffer) {
    const clitest::TTempDir dir;
    const std::string csv = std::string(kCsv) + "4,1,1.0,1.0,1.0,0.0,0.0\n"; // X+A = Y+B = 1.0
    const std::string ztw = BuildSmall(dir, Spec(R"({"name": "market"})"), csv);
    PackBase(dir, "s.zwn", 60, 40);
    const auto project = kj::TKJProject::LoadProject(ztw);
    // X is first choice of records 0, 1 and 3 (n = 3 of 4), Y of records 2 and 3 (n = 2 of 4).
    const double wx = 60 / (3.0 / 4 * 100);
    const double wy = 40 / (2.0 / 4 * 100);
    // wx = 60 / 75 = 0.8 and wy = 40 / 50 = 0.8; record 3 takes wy.
    EXPECT_EQ(project->FVars->FRecWeightList->At(0)->FData, (std::vector<double>{wx, wx, wy, wy}));
}

// Both records choose X, so each gets 0.7 / (2/2) = 0.7; no record receives Y's 30 %.
TEST(KJProject, MarketWeightOfAnOfferNobodyPrefers) {
    const clitest::TTempDir dir;
    const std::string csv = "id,g,w,B.X,B.Y,S.A,S.B\n1,1,1,1.0,0.0,0.0,0.0\n2,1,1,2.0,0.0,0.0,0.0\n";
    const std::string ztw = BuildSmall(dir, Spec(R"({"name": "market"})"), csv);
    PackBase(dir, "s.zwn", 70, 30);
    const auto project = kj::TKJProject::LoadProject(ztw);
    EXPECT_EQ(project->FVars->FRecWeightList->At(0)->FData, (std::vector<double>{0.7, 0.7}));
}

// With no base scenario file, the market is built from the brands and the derived weight stays
// zero.
TEST(KJProject, MarketWeightWithoutSavedSharesIsZero) {
    const clitest::TTempDir dir;
    const std::string ztw = BuildSmall(dir, Spec(R"({"name": "market"})"));
    const auto project = kj::TKJProject::LoadProject(ztw);
    EXPECT_EQ(project->FVars->FRecWeightList->At(0)->FData, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(project->FMarket->Count(), 2); // built from the brands
    EXPECT_EQ(project->FMarket->FName, kj::kKJCurrentMarketName);
}

// With no weights the list is absent and the weighted record count is the plain count of 3.
TEST(KJProject, NoWeightsNothingToDerive) {
    const clitest::TTempDir dir;
    const std::string ztw = BuildSmall(dir, Spec(""));
    const auto project = kj::TKJProject::LoadProject(ztw);
    EXPECT_EQ(project->FVars->WeightCount(), 0);
    EXPECT_EQ(project->FVars->FRecWeightList, nullptr);
    EXPECT_DOUBLE_EQ(project->FVars->FRecCountWF, 3.0);
}

// The project is renamed to an upper-case extension; the base scenario Study.zwn is still found
// beside it, and the container path is reported with a lower-case extension.
TEST(KJProject, NamesAndPathsWithAnUpperCaseExtension) {
    const clitest::TTempDir dir;
    const std::string ztw = BuildSmall(dir, Spec(R"({"name": "market"})"));
    std::filesystem::rename(ztw, dir.Path() / "Study.ZTW");
    PackBase(dir, "Study.zwn", 100, 0);
    const auto project = kj::TKJProject::LoadProject(dir.File("Study.ZTW"));
    EXPECT_EQ(project->FProjectName, "Study");
    EXPECT_EQ(project->BaseScenarioPath(), dir.File("Study.zwn"));
    EXPECT_EQ(project->ContainerPath(), dir.File("Study.ztw"));
    EXPECT_EQ(project->FMarket->FName, "M"); // the saved market was read
}

// A base scenario with another survey ID produces one dialog and is refused; the market falls back
// to the current-market default, and saving on exit leaves the refused file's bytes as they were.
TEST(KJProject, RefusedOwnBaseScenarioIsSkippedAndNotOverwritten) {
    const clitest::TTempDir dir;
    const std::string ztw = BuildSmall(dir, Spec(R"({"name": "market"})"));
    PackBase(dir, "s.zwn", 50, 50, "ANOTHER");
    const std::string before = clitest::ReadText(dir.Path() / "s.zwn");
    // Collects the texts of dialogs raised during loading so the test can read them.
    xr::TXRScriptedDialogsScope dialogs;
    const auto project = kj::TKJProject::LoadProject(ztw);
    ASSERT_EQ(dialogs->Texts().size(), 1u);
    EXPECT_NE(dialogs->Texts()[0].find("Invalid survey identifier!"), std::string::npos);
    EXPECT_TRUE(project->FBaseScenarioRefused);
    EXPECT_EQ(project->FMarket->FName, kj::kKJCurrentMarketName);
    std::string error;
    EXPECT_TRUE(project->SaveOnExit(&error)) << error;
    EXPECT_EQ(clitest::ReadText(dir.Path() / "s.zwn"), before);
}

// A base scenario named explicitly must load: a wrong survey ID or a missing file throws EYAC
// rather than falling back.
TEST(KJProject, ExplicitBaseScenarioMustLoad) {
    const clitest::TTempDir dir;
    const std::string ztw = BuildSmall(dir, Spec(R"({"name": "market"})"));
    PackBase(dir, "other.zwn", 50, 50, "ANOTHER");
    kj::TKJProjectLoadOptions options;
    options.FBaseScenarioFile = dir.File("other.zwn");
    const xr::TXRScriptedDialogsScope dialogs;
    EXPECT_THROW(kj::TKJProject::LoadProject(ztw, options), yac::EYAC);
    options.FBaseScenarioFile = dir.File("missing.zwn");
    EXPECT_THROW(kj::TKJProject::LoadProject(ztw, options), yac::EYAC);
    PackBase(dir, "good.zwn", 70, 30);
    options.FBaseScenarioFile = dir.File("good.zwn");
    const auto project = kj::TKJProject::LoadProject(ztw, options);
    EXPECT_DOUBLE_EQ(project->FMarket->Offer(0)->FBaseParams[0], 70.0);
}

// Truncated containers, cut at 0, 10 and 20 bytes and at half their size, and a missing file all
// make the load throw.
TEST(KJProject, ContainerFaultsRefuseTheWholeLoad) {
    const clitest::TTempDir dir;
    const std::string ztw = BuildSmall(dir, Spec(""));
    const std::string bytes = clitest::ReadText(ztw);
    const xr::TXRScriptedDialogsScope dialogs;
    for (const std::size_t cut : {std::size_t{0}, std::size_t{10}, std::size_t{20}, bytes.size() / 2}) {
        clitest::WriteText(dir.Path() / "cut.ztw", bytes.substr(0, cut));
        EXPECT_THROW(kj::TKJProject::LoadProject(dir.File("cut.ztw")), yac::EYAC) << cut;
    }
    EXPECT_THROW(kj::TKJProject::LoadProject(dir.File("none.ztw")), yac::EYAC);
}

TEST(KJProject, RefusedOwnUserReportIsSkippedAndNotOverwritten) {
    const clitest::TTempDir dir;
    const std::string ztw = clitest::BuildDemo(dir.Path());
    std::string text = clitest::ReadText(clitest::DemoSourceDir() / "demo.zwa.txt");
    // 14 is the length of "DEMO-SOKI-2026", so the survey ID is replaced whole.
    text.replace(text.find("DEMO-SOKI-2026"), 14, "ANOTHER");
    clitest::WriteText(dir.Path() / "other.txt", text);
    ASSERT_EQ(RunTool({"pack", dir.File("other.txt"), dir.File("demo.zwa")}).FCode, 0);
    const std::string before = clitest::ReadText(dir.Path() / "demo.zwa");
    xr::TXRScriptedDialogsScope dialogs;
    const auto project = kj::TKJProject::LoadProject(ztw);
    ASSERT_EQ(dialogs->Texts().size(), 1u);
    EXPECT_TRUE(project->FUserReportRefused);
    EXPECT_FALSE(project->FBaseScenarioRefused);
    // The refused report is left empty, while the groups from the base scenario are still read.
    EXPECT_EQ(project->FUserRep->Count(), 0);
    EXPECT_EQ(project->FGroups.Count(), 2); // the base scenario file was read
    std::string error;
    EXPECT_TRUE(project->SaveOnExit(&error)) << error;
    EXPECT_EQ(clitest::ReadText(dir.Path() / "demo.zwa"), before);
    // Saving on exit writes no report file while the user report stands refused.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "demo.rep"));
}

// The demo's user report, as committed, holds only equations its own test accepts.
TEST(KJProject, DemoUserReportEquationsAreSound) {
    const clitest::TTempDir dir;
    const auto project = kj::TKJProject::LoadProject(clitest::BuildDemo(dir.Path()));
    int equations = 0;
    for (int i = 0; i < project->FUserRep->Count(); ++i) {
        if (project->FUserRep->At(i)->Kind() == kj::TKJUserRepFieldKind::Equation) {
            ++equations;
            EXPECT_EQ(project->FUserRep->TestEquation(i), "") << "F" << i;
        }
    }
    EXPECT_EQ(equations, 4);
}

// Changes made in memory — the first offer's base share and the deletion of group 1 — must survive
// SaveOnExit and a fresh load.
TEST(KJProject, ExitSavingWritesWhatIsReadBack) {
    const clitest::TTempDir dir;
    const std::string ztw = clitest::BuildDemo(dir.Path());
    auto project = kj::TKJProject::LoadProject(ztw);
    ASSERT_EQ(project->FGroups.Count(), 2);
    const int fields = project->FUserRep->Count();
    EXPECT_EQ(fields, 8 + 13); // six attributes: F0-F7 fixed, then the thirteen stored fields
    project->FMarket->Offer(0)->FBaseParams[0] = 33.5;
    project->FGroups.Delete(1);
    std::string error;
    ASSERT_TRUE(project->SaveOnExit(&error)) << error;
    // Saving writes demo.rep next to the project.
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "demo.rep"));
    // The first project is released before the reload, so the second load reads only what was
    // saved.
    project.reset();
    const auto again = kj::TKJProject::LoadProject(ztw);
    EXPECT_DOUBLE_EQ(again->FMarket->Offer(0)->FBaseParams[0], 33.5);
    EXPECT_EQ(again->FGroups.Count(), 1);
    EXPECT_EQ(again->FUserRep->Count(), fields);
    EXPECT_EQ(again->FSurveyID, "DEMO-SOKI-2026");
}

} // namespace
