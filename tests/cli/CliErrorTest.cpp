// Bad input of every kind: one line "quantello: …" on standard error, a non-zero exit code, nothing on
// standard output, and no file written where a subcommand writes one.

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "model/files/KJFileKinds.h"
#include "support/CliTestSupport.h"
#include "xr/XRAppVersion.h"
#include "xr/XRCrypt.h"
#include "yac/YACCodePage.h"

namespace {

using clitest::RunTool;

// The shared fixture: the demo project and a few bad files beside it.
class CliErrorEnv {
public:
    // Function-local static: the first call builds the whole fixture folder, and every later test
    // in the process that calls Get receives the same instance, so the bad files are written once.
    // Tests that expect success write into their own TTempDir instead, so the shared folder holds
    // only the fixture files.
    static CliErrorEnv& Get() {
        static CliErrorEnv env;
        return env;
    }
    // Joins AName to the fixture folder. The FolderAsProject case reaches it with an empty name
    // through the bare "@" argument.
    std::string File(const std::string& AName) const { return FDir.File(AName); }
    // Used after a failing run to check that no output file appeared in the fixture folder.
    const std::filesystem::path& Dir() const { return FDir.Path(); }

private:
    // Order matters: BuildDemo must run first, because the steps below copy demo.zwa and demo.zwn
    // and cut demo.ztw from that folder. An exception thrown here escapes from Get during the
    // first test that calls it.
    CliErrorEnv() {
        clitest::BuildDemo(FDir.Path());
        const auto write = [&](const std::string& AName, const std::string& AText) {
            clitest::WriteText(FDir.Path() / AName, AText);
        };
        // The viewer's password, used to encrypt malformed.zwp the way packed files are, so that
        // only its text is wrong.
        const std::string pass = xr::TXRAppVersion::Viewer().FAppPass;
        // Another survey's side files.
        for (const char* ext : {"zwn", "zwp"}) {
            // Each demo side-file text gets a different survey identifier: "DEMO-SOKI-2026" is
            // exactly 14 characters and is replaced as a whole by "OTHER-SURVEY". If the text
            // lacked it, find would return npos and replace would throw std::out_of_range,
            // stopping the fixture.
            std::string text = clitest::ReadText(clitest::DemoSourceDir() / (std::string("demo.") + ext + ".txt"));
            text.replace(text.find("DEMO-SOKI-2026"), 14, "OTHER-SURVEY");
            write(std::string("other.") + ext + ".txt", text);
            // Packs other.zwn.txt into other.zwn and other.zwp.txt into other.zwp. The text files
            // stay beside them for the pack error cases. Pack's exit code is not checked here, so
            // a failed pack shows up only as the dependent cases failing.
            RunTool({"pack", File(std::string("other.") + ext + ".txt"), File(std::string("other.") + ext)});
        }
        // A user report file under a base scenario name, a side file under a project name.
        std::filesystem::copy_file(FDir.Path() / "demo.zwa", FDir.Path() / "wrongkind.zwn");
        // wrongkind.zwn backs the BaseWithWrongIdentifier and UnpackWrongIdentifier cases, and
        // wrongkind.ztw the WrongIdentifier case. All three expect the file identifier to be
        // rejected.
        std::filesystem::copy_file(FDir.Path() / "demo.zwn", FDir.Path() / "wrongkind.ztw");
        // A report whose text does not read (encrypted directly, as pack would refuse it).
        const std::string bad =
            yac::Utf8ToAnsi("SurveyID = \"DEMO-SOKI-2026\";\r\nSet ConjReport\r\n  Set ConjScenario\r\n"
                            "    Name = ;\r\n  End;\r\nEnd;\r\n");
        write("malformed.zwp", xr::MakeEncryptedFileBytes(bad, kj::FileID(kj::TFileKind::Report), pass));
        write("malformed.txt", "SurveyID = \"X\";\nSet ConjReport\n  Set ConjScenario\n    Name = ;\nEnd;\n");
        // A container cut short inside its directory.
        write("truncated.ztw", clitest::ReadText(FDir.Path() / "demo.ztw").substr(0, 20));
        // Build descriptions with one fault each, over a small valid table.
        write("t.csv", "id,a,B.X,B.Y,P.P1,P.P2\n1,1,0.5,-0.5,1,-1\n2,2,-0.2,0.2,0.3,-0.3\n");
        // A spec that builds: t.csv supplies column a for variable A and one utility column per
        // attribute level (B.X, B.Y, P.P1, P.P2), six fields per line. CliBuildAtomic builds it
        // unchanged, and each variant below alters one substring.
        const std::string good = R"({"survey_id": "T", "records": "t.csv",
            "variables": [{"id": "A", "name": "A", "column": "a", "values": [{"code": 1, "label": "one"}]}],
            "attributes": [{"id": "B", "name": "Brand", "kind": "categorical",
                            "levels": [{"id": "X", "label": "x"}, {"id": "Y", "label": "y"}]},
                           {"id": "P", "name": "Price", "kind": "numeric",
                            "levels": [{"id": "P1", "value": 1}, {"id": "P2", "value": 2}]}]})";
        write("good.json", good);
        // Replaces only the first occurrence of AFrom. A pattern missing from good makes find
        // return npos and replace throw, so every pattern used here must occur in the spec.
        const auto variant = [&](const std::string& AName, const std::string& AFrom, const std::string& ATo) {
            std::string text = good;
            text.replace(text.find(AFrom), AFrom.size(), ATo);
            write(AName, text);
        };
        // An extra top-level key "colour" placed before records, expected back as unknown entry
        // 'colour'.
        variant("unknownkey.json", "\"records\"", "\"colour\": 1, \"records\"");
        // B, the only categorical attribute, becomes numeric, which the build rejects with must be
        // categorical.
        variant("numericbrand.json", "\"kind\": \"categorical\"", "\"kind\": \"numeric\"");
        // Adds an allowed map after P's levels. The first level listed for Y is P9, which P lacks,
        // giving the path allowed.Y[0] in the message.
        variant("allowedlevel.json", R"("value": 2}])", R"("value": 2}], "allowed": {"X": ["P1"], "Y": ["P9"]})");
        // P's level values become 1 then 0.5, so they no longer rise.
        variant("descending.json", R"("value": 2})", R"("value": 0.5})");
        // Points variable A at a column that t.csv's header lacks.
        variant("nocolumn.json", R"("column": "a")", R"("column": "age")");
        // The same spec, read against the three bad CSV files written below.
        variant("badcsv.json", "t.csv", "bad.csv");
        variant("badutil.json", "t.csv", "badutil.csv");
        variant("badcode.json", "t.csv", "badcode.csv");
        // A label character that, according to the expected message, Windows-1250 cannot hold.
        variant("polish.json", R"("label": "one")", R"("label": "Ω")");
        write("bad.csv", "id,a,B.X,B.Y,P.P1,P.P2\n1,1,0.5,-0.5,1,-1\n2,2,-0.2,0.2\n");
        write("badutil.csv", "id,a,B.X,B.Y,P.P1,P.P2\n1,1,0.5,-0.5,1,-1\n2,2,-0.2,high,0.3,-0.3\n");
        // Column a gets 1.5 where a whole code is expected.
        write("badcode.csv", "id,a,B.X,B.Y,P.P1,P.P2\n1,1.5,0.5,-0.5,1,-1\n");
        write("syntax.json", "{\"survey_id\": \"T\",\n \"records\" \"t.csv\"}");
    }

    // Lives as long as the static instance, that is, until the test program exits.
    clitest::TTempDir FDir;
};

// One row of the parameterized suite: the command line to run and what its failure must look like.
struct TErrorCase {
    const char* FName;
    // A bare "@" becomes the fixture folder itself.
    std::vector<std::string> FArgs; // "@name" is a file of the fixture folder
    int FCode;
    const char* FMessage;    // a part of the one-line message
    // Checked only when non-empty. An empty string skips the existence check.
    const char* FNotCreated; // a file of the fixture folder that must not exist afterwards, or ""
};

class CliErrors : public testing::TestWithParam<TErrorCase> {};

// The shared fixture is built by whichever case runs first.
TEST_P(CliErrors, OneLineMessageAndExitCode) {
    const CliErrorEnv& env = CliErrorEnv::Get();
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().FArgs) {
        // Only a leading @ is rewritten. The emptiness check keeps arg[0] in range for an empty
        // argument.
        args.push_back(!arg.empty() && arg[0] == '@' ? env.File(arg.substr(1)) : arg);
    }
    const clitest::TRun run = RunTool(args);
    // Each check streams the captured stderr, so a failure shows what the tool actually printed.
    EXPECT_EQ(run.FCode, GetParam().FCode) << run.FErr;
    EXPECT_EQ(run.FOut, "");
    // Exactly one line: a message followed by usage text or a second line fails here.
    EXPECT_EQ(clitest::LineCount(run.FErr), 1) << run.FErr;
    // rfind with position 0 only looks at the start of the string, so this is a starts-with test.
    EXPECT_EQ(run.FErr.rfind("quantello: ", 0), 0u) << run.FErr;
    EXPECT_NE(run.FErr.find(GetParam().FMessage), std::string::npos) << run.FErr;
    // Runs after the tool has exited, so a file that a failing run wrote and left behind is
    // caught.
    if (*GetParam().FNotCreated != '\0') {
        EXPECT_FALSE(std::filesystem::exists(env.Dir() / GetParam().FNotCreated));
    }
}

// The name generator turns each FName into the test's name. The names must therefore be unique and
// made only of letters, digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(
    Bad, CliErrors,
    testing::Values(
        // The command line itself.
        TErrorCase{"NoSubcommand", {}, 2, "subcommand", ""},
        TErrorCase{"UnknownSubcommand", {"frobnicate"}, 2, "frobnicate", ""},
        TErrorCase{"InfoWithoutProject", {"info"}, 2, "PROJECT", ""},
        TErrorCase{"UnknownLanguage", {"info", "@demo.ztw", "--lang", "de"}, 2, "de", ""},
        TErrorCase{"NegativeEpsilon", {"simulate", "@demo.ztw", "--epsilon", "-1"}, 2, "epsilon", ""},
        TErrorCase{"NegativeThreads", {"simulate", "@demo.ztw", "--threads", "-1"}, 2, "threads", ""},
        // Projects.
        TErrorCase{"MissingProject", {"info", "@missing.ztw"}, 1, "file not found", ""},
        TErrorCase{"FolderAsProject", {"info", "@"}, 1, "not a file", ""},
        TErrorCase{"WrongIdentifier", {"info", "@wrongkind.ztw"}, 1, "Invalid file identifier", ""},
        TErrorCase{"TruncatedContainer", {"simulate", "@truncated.ztw"}, 1, "truncated.ztw", ""},
        TErrorCase{"PolishMessage", {"info", "@missing.ztw", "--lang", "pl"}, 1, "plik nie istnieje", ""},
        // Side files given on the command line.
        TErrorCase{"BaseOfAnotherSurvey",
                   {"simulate", "@demo.ztw", "--base", "@other.zwn"},
                   1,
                   "Invalid survey identifier",
                   ""},
        TErrorCase{"ReportOfAnotherSurvey",
                   {"simulate", "@demo.ztw", "--report", "@other.zwp"},
                   1,
                   "Invalid survey identifier",
                   ""},
        TErrorCase{"BaseWithWrongIdentifier",
                   {"simulate", "@demo.ztw", "--base", "@wrongkind.zwn"},
                   1,
                   "Invalid file identifier",
                   ""},
        TErrorCase{"MalformedReport", {"simulate", "@demo.ztw", "--report", "@malformed.zwp"}, 1, "line 4", ""},
        TErrorCase{"MissingBase", {"simulate", "@demo.ztw", "--base", "@missing.zwn"}, 1, "File not found", ""},
        TErrorCase{"MissingReport", {"simulate", "@demo.ztw", "--report", "@missing.zwp"}, 1, "file not found", ""},
        // Options of simulate.
        TErrorCase{"UnknownFilterVariable",
                   {"simulate", "@demo.ztw", "--filter", "INCOME=1"},
                   1,
                   "unknown variable 'INCOME'",
                   ""},
        TErrorCase{"UnknownFilterCode", {"simulate", "@demo.ztw", "--filter", "REGION=1,9"}, 1, "has no code 9", ""},
        TErrorCase{"FilterCodeNotANumber", {"simulate", "@demo.ztw", "--filter", "REGION=north"}, 1, "not a code", ""},
        TErrorCase{"FilterWithoutCodes", {"simulate", "@demo.ztw", "--filter", "REGION"}, 1, "VARID=CODE", ""},
        TErrorCase{"WeightOutOfRange", {"simulate", "@demo.ztw", "--weight", "2"}, 1, "weights 0-1", ""},
        TErrorCase{"NegativeWeight", {"simulate", "@demo.ztw", "--weight", "-1"}, 1, "weights 0-1", ""},
        TErrorCase{"WeightNotANumber", {"simulate", "@demo.ztw", "--weight", "heavy"}, 1, "weight index", ""},
        TErrorCase{"FlexOfTheBrand", {"simulate", "@demo.ztw", "--flex", "BRAND"}, 1, "brand", ""},
        TErrorCase{"FlexUnknownAttribute", {"simulate", "@demo.ztw", "--flex", "COLOUR"}, 1, "unknown attribute", ""},
        TErrorCase{"CompareOutOfRange", {"simulate", "@demo.ztw", "--compare", "0,1"}, 1, "numbered 0-0", ""},
        TErrorCase{"CompareMalformed", {"simulate", "@demo.ztw", "--compare", "01"}, 1, "K,L", ""},
        // The share rule and its scale.
        TErrorCase{"UnknownRule", {"simulate", "@demo.ztw", "--rule", "random"}, 2, "--rule", ""},
        TErrorCase{"ScaleZero", {"simulate", "@demo.ztw", "--rule", "logit", "--scale", "0"}, 1, "above 0", ""},
        TErrorCase{"ScaleNegative", {"simulate", "@demo.ztw", "--rule", "logit", "--scale", "-2"}, 1, "above 0", ""},
        TErrorCase{"ScaleNaN", {"simulate", "@demo.ztw", "--rule", "logit", "--scale", "nan"}, 1, "above 0", ""},
        TErrorCase{"ScaleInfinite", {"simulate", "@demo.ztw", "--rule", "logit", "--scale", "inf"}, 1, "above 0", ""},
        TErrorCase{"ScaleNotANumber", {"simulate", "@demo.ztw", "--rule", "logit", "--scale", "big"}, 2, "--scale", ""},
        TErrorCase{"ScaleWithoutLogit", {"simulate", "@demo.ztw", "--scale", "2"}, 1, "--rule logit", ""},
        TErrorCase{"FitWithoutLogit", {"simulate", "@demo.ztw", "--fit-scale"}, 1, "--rule logit", ""},
        // Randomized first choice and its parameters.
        TErrorCase{"DrawsZero", {"simulate", "@demo.ztw", "--rule", "rfc", "--draws", "0"}, 1, "from 1 to 100000", ""},
        TErrorCase{"DrawsNegative", {"simulate", "@demo.ztw", "--rule", "rfc", "--draws", "-5"}, 1, "from 1", ""},
        TErrorCase{"DrawsTooMany", {"simulate", "@demo.ztw", "--rule", "rfc", "--draws", "100001"}, 1, "100000", ""},
        TErrorCase{"DrawsNotANumber", {"simulate", "@demo.ztw", "--rule", "rfc", "--draws", "many"}, 2, "--draws", ""},
        TErrorCase{"AttributeErrorNegative",
                   {"simulate", "@demo.ztw", "--rule", "rfc", "--attribute-error", "-0.5"},
                   1,
                   "at least 0",
                   ""},
        TErrorCase{"ProductErrorNaN",
                   {"simulate", "@demo.ztw", "--rule", "rfc", "--product-error", "nan"},
                   1,
                   "at least 0",
                   ""},
        TErrorCase{"ProductErrorInfinite",
                   {"simulate", "@demo.ztw", "--rule", "rfc", "--product-error", "inf"},
                   1,
                   "at least 0",
                   ""},
        TErrorCase{"DrawsWithoutRfc", {"simulate", "@demo.ztw", "--draws", "10"}, 1, "--rule rfc", ""},
        TErrorCase{"ErrorWithLogit",
                   {"simulate", "@demo.ztw", "--rule", "logit", "--attribute-error", "1"},
                   1,
                   "--rule rfc",
                   ""},
        TErrorCase{"ScaleWithRfc", {"simulate", "@demo.ztw", "--rule", "rfc", "--scale", "2"}, 1, "--rule logit", ""},
        TErrorCase{
            "FitWithoutErrors",
            {"simulate", "@demo.ztw", "--rule", "rfc", "--attribute-error", "0", "--product-error", "0", "--fit-scale"},
            1,
            "nothing to scale",
            ""},
        TErrorCase{"SeedNotANumber", {"simulate", "@demo.ztw", "--rule", "rfc", "--seed", "x"}, 1, "--seed x", ""},
        // pack and unpack.
        TErrorCase{"PackMalformedText", {"pack", "@malformed.txt", "@new.zwp"}, 1, "line 4, column", "new.zwp"},
        TErrorCase{"PackUnknownKind", {"pack", "@other.zwn.txt", "@new.txt"}, 1, ".zwp, .zwn or .zwa", "new.txt"},
        TErrorCase{"PackWrongShape", {"pack", "@other.zwn.txt", "@new.zwa"}, 1, "Set ConjUserRep", "new.zwa"},
        TErrorCase{"PackMissingInput", {"pack", "@missing.txt", "@new.zwn"}, 1, "file not found", "new.zwn"},
        TErrorCase{"UnpackWrongIdentifier", {"unpack", "@wrongkind.zwn"}, 1, "invalid file identifier", ""},
        TErrorCase{"UnpackMissing", {"unpack", "@missing.zwa"}, 1, "file not found", ""},
        // build.
        TErrorCase{"BuildMissingSpec", {"build", "@missing.json", "@new.ztw"}, 1, "file not found", "new.ztw"},
        TErrorCase{"BuildMalformedJson", {"build", "@syntax.json", "@new.ztw"}, 1, "line 2", "new.ztw"},
        TErrorCase{
            "BuildUnknownEntry", {"build", "@unknownkey.json", "@new.ztw"}, 1, "unknown entry 'colour'", "new.ztw"},
        TErrorCase{
            "BuildNumericBrand", {"build", "@numericbrand.json", "@new.ztw"}, 1, "must be categorical", "new.ztw"},
        TErrorCase{"BuildUnknownAllowedLevel",
                   {"build", "@allowedlevel.json", "@new.ztw"},
                   1,
                   "allowed.Y[0]: unknown level 'P9'",
                   "new.ztw"},
        TErrorCase{
            "BuildDescendingValues", {"build", "@descending.json", "@new.ztw"}, 1, "strictly ascending", "new.ztw"},
        TErrorCase{"BuildMissingColumn", {"build", "@nocolumn.json", "@new.ztw"}, 1, "no column 'age'", "new.ztw"},
        TErrorCase{
            "BuildShortCsvLine", {"build", "@badcsv.json", "@new.ztw"}, 1, "line 3: expected 6 fields", "new.ztw"},
        TErrorCase{"BuildUtilityNotANumber",
                   {"build", "@badutil.json", "@new.ztw"},
                   1,
                   "line 3, column 'B.Y': the utility 'high' is not a number",
                   "new.ztw"},
        TErrorCase{
            "BuildCodeNotWhole", {"build", "@badcode.json", "@new.ztw"}, 1, "'1.5' is not a whole number", "new.ztw"},
        TErrorCase{"BuildTextOutsideCodePage", {"build", "@polish.json", "@new.ztw"}, 1, "Windows-1250", "new.ztw"}),
    [](const testing::TestParamInfo<TErrorCase>& AInfo) { return std::string(AInfo.param.FName); });

// A report saved when the project still had an attribute opens without it: one warning on standard
// error naming the file, line and column of the skipped attribute, exit 0, and the same figures as the
// report without that attribute.
TEST(CliReportNotes, SkippedAttributeIsWarnedAndTheRunSucceeds) {
    // Only demo.ztw comes from the shared fixture. The two report files go into a private folder.
    const CliErrorEnv& env = CliErrorEnv::Get();
    const clitest::TTempDir dir;
    const std::string plain = clitest::ReadText(clitest::DemoSourceDir() / "demo.zwp.txt");
    std::string extra = plain;
    // Every attribute list ending in PROCESS, PRICE gains COLOUR. The search resumes after the
    // match, and the rewritten text no longer contains the pattern, so the loop ends.
    const std::string ids = "\"PROCESS\", \"PRICE\";";
    for (auto at = extra.find(ids); at != std::string::npos; at = extra.find(ids, at + 1)) {
        extra.replace(at, ids.size(), "\"PROCESS\", \"PRICE\", \"COLOUR\";");
    }
    // In each level list, RED is inserted just before the semicolon, adding one level for the new
    // attribute. Resuming at at + 1 keeps the same list from being found twice.
    const std::string lvl = "AttrLvlIDs = ";
    for (auto at = extra.find(lvl); at != std::string::npos; at = extra.find(lvl, at + 1)) {
        const auto end = extra.find(';', at);
        extra.insert(end, ", \"RED\"");
    }
    const auto line = 1 + std::count(extra.begin(), extra.begin() + static_cast<long>(extra.find("\"COLOUR\"")), '\n');
    clitest::WriteText(dir.Path() / "plain.zwp.txt", plain);
    clitest::WriteText(dir.Path() / "extra.zwp.txt", extra);
    // ASSERT rather than EXPECT, because the simulate runs below need both packed reports.
    ASSERT_EQ(RunTool({"pack", dir.File("plain.zwp.txt"), dir.File("plain.zwp")}).FCode, 0);
    ASSERT_EQ(RunTool({"pack", dir.File("extra.zwp.txt"), dir.File("extra.zwp")}).FCode, 0);
    // The baseline uses the report without COLOUR. Its stderr must be empty, so any text on the
    // later runs' stderr comes from the extra attribute.
    const clitest::TRun want = RunTool({"simulate", env.File("demo.ztw"), "--report", dir.File("plain.zwp")});
    ASSERT_EQ(want.FCode, 0) << want.FErr;
    EXPECT_EQ(want.FErr, "");
    for (const char* lang : {"en", "pl"}) {
        const clitest::TRun got =
            RunTool({"simulate", env.File("demo.ztw"), "--report", dir.File("extra.zwp"), "--lang", lang});
        EXPECT_EQ(got.FCode, 0) << got.FErr;
        const bool pl = std::string(lang) == "pl";
        EXPECT_EQ(got.FErr.rfind(pl ? "quantello: ostrzeżenie: " : "quantello: warning: ", 0), 0u) << got.FErr;
        EXPECT_NE(got.FErr.find(pl ? "Pominięto atrybut \"COLOUR\"" : "Skipped the attribute \"COLOUR\""),
                  std::string::npos)
            << got.FErr;
        // The warning must name the packed file, not its text source.
        EXPECT_NE(got.FErr.find(dir.File("extra.zwp")), std::string::npos) << got.FErr;
        EXPECT_NE(got.FErr.find((pl ? "wiersz " : "line ") + std::to_string(line)), std::string::npos) << got.FErr;
        // One warning: the attribute is told once, not once per offer; the figures are the plain report's.
        EXPECT_EQ(got.FErr.find("RED"), std::string::npos) << got.FErr;
        // The baseline ran without --lang, so its stdout is compared only with the en run.
        if (!pl) {
            EXPECT_EQ(got.FOut, want.FOut);
        }
    }
}

// A failed build leaves an existing container exactly as it was.
TEST(CliBuildAtomic, FailedBuildKeepsTheOldContainer) {
    const CliErrorEnv& env = CliErrorEnv::Get();
    const clitest::TTempDir dir;
    const std::string out = dir.File("keep.ztw");
    // A good build first, so that a container exists to be overwritten.
    ASSERT_EQ(RunTool({"build", env.File("good.json"), out}).FCode, 0);
    const std::string before = clitest::ReadText(out);
    // badutil.json parses and its spec is accepted. The build fails only on the third line of
    // badutil.csv.
    EXPECT_EQ(RunTool({"build", env.File("badutil.json"), out}).FCode, 1);
    // Byte-for-byte equal: the failed build neither truncated nor replaced the container.
    EXPECT_EQ(clitest::ReadText(out), before);
    const clitest::TRun info = RunTool({"info", out});
    // The untouched container still opens.
    EXPECT_EQ(info.FCode, 0) << info.FErr;
}

} // namespace
