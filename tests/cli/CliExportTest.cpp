// `quantello export` on the demo study: the workbook read back holds the shares of `quantello
// simulate` as numeric percentage cells and the provenance on its About sheet; CSV files in the
// language's convention; existing files replaced only with --force; an unwritable path leaves nothing.

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/XlsxReader.h"
#include "support/CliTestSupport.h"

namespace {

using clitest::RunTool;
using json = nlohmann::ordered_json;

// Suite-level fixture: the demo project and its report are built once for every test below and
// shared through static members. Tests therefore reuse FDir, and they either pick distinct file
// names or overwrite with --force.
class CliExport : public testing::Test {
protected:
    // Runs once, before the first test of the suite. BuildDemo returns the project path, and the
    // report is expected as demo.zwp in the same folder, which every run receives.
    static void SetUpTestSuite() {
        FDir = new clitest::TTempDir();
        FProject = clitest::BuildDemo(FDir->Path());
        FReport = (FDir->Path() / "demo.zwp").string();
    }
    // Deletes the temporary-folder object after the last test and clears the pointer so that it
    // cannot be used again.
    static void TearDownTestSuite() {
        delete FDir;
        FDir = nullptr;
    }
    // Prepends simulate, the project and the report, so the options follow them. On a non-zero
    // exit it records a failure and returns a null json instead of parsing error output. Callers
    // then stop at their contains("scenarios") assertion.
    static json Simulate(std::vector<std::string> AArgs) {
        AArgs.insert(AArgs.begin(), {"simulate", FProject, "--report", FReport});
        const clitest::TRun run = RunTool(AArgs);
        EXPECT_EQ(run.FCode, 0) << run.FErr;
        return run.FCode == 0 ? json::parse(run.FOut) : json();
    }
    // Same argument order as Simulate. The run is returned unchecked so that tests can assert on
    // failures.
    static clitest::TRun Export(std::vector<std::string> AArgs) {
        AArgs.insert(AArgs.begin(), {"export", FProject, "--report", FReport});
        return RunTool(AArgs);
    }
    // The export with AOptions to the workbook APath, replacing it.
    static clitest::TRun ExportXlsx(std::vector<std::string> AOptions, const std::string& APath) {
        // --force lets repeated exports to the same path replace the earlier workbook.
        AOptions.insert(AOptions.end(), {"--xlsx", APath, "--force"});
        return Export(std::move(AOptions));
    }

    static clitest::TTempDir* FDir;
    static std::string FProject;
    static std::string FReport;
};

clitest::TTempDir* CliExport::FDir = nullptr;
std::string CliExport::FProject;
std::string CliExport::FReport;

// The column of the header AHeader in row 1 of ASheet; -1 when absent.
int HeaderCol(const test::TXlsxSheet& ASheet, const std::string& AHeader) {
    // Row 1 is the header row, and columns 0 to 63 are searched. The first match wins, and a
    // header beyond column 63 reads as absent.
    for (int c = 0; c < 64; ++c) {
        if (const test::TXlsxCell* cell = ASheet.Cell(1, c); cell != nullptr && cell->FText == AHeader) {
            return c;
        }
    }
    return -1;
}

// The value beside the label ALabel on the About sheet.
std::string AboutValue(const test::TXlsxSheet& AAbout, const std::string& ALabel) {
    // Starts at row 2 in column 0. A matching label without a value cell yields an empty string
    // and a missing label yields "<absent>", so tests can tell the two apart.
    for (int r = 2; r < 64; ++r) {
        if (const test::TXlsxCell* cell = AAbout.Cell(r, 0); cell != nullptr && cell->FText == ALabel) {
            const test::TXlsxCell* value = AAbout.Cell(r, 1);
            return value != nullptr ? value->FText : std::string();
        }
    }
    return "<absent>";
}

TEST_F(CliExport, WorkbookSharesAreTheSimulatedNumbersAndAboutHoldsProvenance) {
    struct TCase {
        std::vector<std::string> FOptions;
        const char* FFilter; // the About sheet's filter line, a part of it
    };
    // Three option sets. The second member is the text expected inside the About sheet's Filter
    // value.
    const TCase kCases[] = {
        {{}, "none"},
        {{"--rule", "logit", "--scale", "0.5", "--weight", "none"}, "none"},
        {{"--filter", "REGION=1,2"}, "Region"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.FOptions));
        // Simulate and export run with the same options, so their shares can be compared within a
        // few ULPs with EXPECT_DOUBLE_EQ.
        const json sim = Simulate(c.FOptions);
        ASSERT_TRUE(sim.contains("scenarios"));
        // Every case writes the same path, and ExportXlsx's --force lets each case replace the
        // previous workbook.
        const std::string path = FDir->File("book.xlsx");
        const clitest::TRun run = ExportXlsx(c.FOptions, path);
        ASSERT_EQ(run.FCode, 0) << run.FErr;
        const json out = json::parse(run.FOut);
        EXPECT_EQ(out["xlsx"], path);
        const std::optional<test::TXlsxBook> book = test::ReadXlsx(path);
        ASSERT_TRUE(book);
        // stdout lists the sheet names in the workbook's order.
        ASSERT_EQ(out["sheets"].size(), book->FSheets.size());
        for (std::size_t s = 0; s < book->FSheets.size(); ++s) {
            EXPECT_EQ(out["sheets"][s], book->FSheets[s].FName);
        }
        for (std::size_t s = 0; s < sim["scenarios"].size(); ++s) {
            // The trailing space keeps "Pref 1 " from matching a sheet for scenario 10 or later.
            const std::string prefix = "Pref " + std::to_string(s) + " ";
            const auto sheet = std::find_if(book->FSheets.begin(), book->FSheets.end(),
                                            [&](const auto& ASheet) { return ASheet.FName.rfind(prefix, 0) == 0; });
            ASSERT_NE(sheet, book->FSheets.end()) << prefix;
            const int shareCol = HeaderCol(*sheet, "Share");
            ASSERT_GE(shareCol, 0);
            const json& offers = sim["scenarios"][s]["offers"];
            for (std::size_t k = 0; k < offers.size(); ++k) {
                // Offer k sits on row k + 2, below the header row.
                const test::TXlsxCell* cell = sheet->Cell(static_cast<int>(k) + 2, shareCol);
                ASSERT_NE(cell, nullptr);
                // An inactive offer shows "-" as text instead of a share.
                if (!offers[k]["active"].get<bool>()) {
                    EXPECT_EQ(cell->FText, "-");
                    continue;
                }
                EXPECT_TRUE(cell->FNumber);
                EXPECT_DOUBLE_EQ(cell->FValue, offers[k]["share"].get<double>());
                // Shares are stored as fractions and shown by the format, so 0.2345 displays as
                // 23.45%.
                EXPECT_EQ(book->NumberFormat(cell->FStyle), "0.00%");
            }
        }
        // The comparison sheets (after the flexibility passes) hold the same shares in their first column,
        // under the compared offers' shares.
        for (std::size_t s = 1; s < sim["scenarios"].size(); ++s) {
            // Comparison sheets start at scenario 1, because scenario 0 is the current market. Row
            // 2, from column 1 on, holds the current market's shares, and column 0, from row 3
            // down, holds scenario s's shares. Inactive offers get no special case here.
            const std::string prefix = "Comp " + std::to_string(s) + " ";
            const auto sheet = std::find_if(book->FSheets.begin(), book->FSheets.end(),
                                            [&](const auto& ASheet) { return ASheet.FName.rfind(prefix, 0) == 0; });
            ASSERT_NE(sheet, book->FSheets.end()) << prefix;
            const json& market = sim["scenarios"][0]["offers"];
            for (std::size_t l = 0; l < market.size(); ++l) {
                const test::TXlsxCell* cell = sheet->Cell(2, static_cast<int>(l) + 1);
                ASSERT_NE(cell, nullptr);
                EXPECT_DOUBLE_EQ(cell->FValue, market[l]["share"].get<double>());
            }
            const json& offers = sim["scenarios"][s]["offers"];
            for (std::size_t k = 0; k < offers.size(); ++k) {
                const test::TXlsxCell* cell = sheet->Cell(static_cast<int>(k) + 3, 0);
                ASSERT_NE(cell, nullptr);
                EXPECT_DOUBLE_EQ(cell->FValue, offers[k]["share"].get<double>()) << prefix << k;
            }
        }
        // The current market beside its simulated shares (the last column).
        const test::TXlsxSheet* market = book->Sheet("Current market");
        ASSERT_NE(market, nullptr);
        const int marketShare = HeaderCol(*market, "Share");
        // Share must lie to the right of Current share. A missing Share column (-1) also fails
        // this check.
        ASSERT_GT(marketShare, HeaderCol(*market, "Current share"));
        for (std::size_t k = 0; k < sim["scenarios"][0]["offers"].size(); ++k) {
            const json& offer = sim["scenarios"][0]["offers"][k];
            const test::TXlsxCell* cell = market->Cell(static_cast<int>(k) + 2, marketShare);
            ASSERT_NE(cell, nullptr);
            // Only active offers are compared. What an inactive offer shows on this sheet is not
            // checked.
            if (offer["active"].get<bool>()) {
                EXPECT_DOUBLE_EQ(cell->FValue, offer["share"].get<double>());
            }
        }
        // The user report of every scenario, a column per offer.
        for (std::size_t s = 0; s < sim["scenarios"].size(); ++s) {
            const std::string prefix = "Report " + std::to_string(s) + " ";
            const auto sheet = std::find_if(book->FSheets.begin(), book->FSheets.end(),
                                            [&](const auto& ASheet) { return ASheet.FName.rfind(prefix, 0) == 0; });
            ASSERT_NE(sheet, book->FSheets.end()) << prefix;
            for (std::size_t k = 0; k < sim["scenarios"][s]["offers"].size(); ++k) {
                // Only the header row is checked: one cell per offer, starting at column 1.
                EXPECT_NE(sheet->Cell(1, static_cast<int>(k) + 1), nullptr) << prefix << k;
            }
        }
        const test::TXlsxSheet* about = book->Sheet("About");
        ASSERT_NE(about, nullptr);
        // The About sheet records the paths exactly as they were passed on the command line.
        EXPECT_EQ(AboutValue(*about, "Project file"), FProject);
        EXPECT_EQ(AboutValue(*about, "Survey identifier"),
                  json::parse(clitest::ReadText(clitest::DemoSourceDir() / "demo.json"))["survey_id"]);
        EXPECT_EQ(AboutValue(*about, "Report file"), FReport);
        // N is the record count left after the filter, compared as text, e.g. 300 against "300".
        EXPECT_EQ(AboutValue(*about, "N"), std::to_string(sim["filtered_records"].get<int>()));
        EXPECT_NE(AboutValue(*about, "Filter").find(c.FFilter), std::string::npos) << AboutValue(*about, "Filter");
        // Kish's effective N, (Σw)²/Σw², never exceeds N. The 0.05 margin allows for rounding of
        // the written value.
        const double effective = std::stod(AboutValue(*about, "Effective N (Kish)"));
        EXPECT_GT(effective, 0);
        EXPECT_LE(effective, sim["filtered_records"].get<double>() + 0.05);
        const std::string rule = AboutValue(*about, "Share rule");
        // In these cases, simulate's JSON carries a rule only for the logit run. Otherwise "first
        // choice" is expected.
        EXPECT_NE(rule.find(sim.contains("rule") ? "logit" : "first choice"), std::string::npos) << rule;
        // Program and date values vary between builds and runs, so only the presence of their rows
        // is checked.
        EXPECT_NE(AboutValue(*about, "Program"), "<absent>");
        EXPECT_NE(AboutValue(*about, "Date and time"), "<absent>");
    }
}

// The sheet whose name starts with APrefix; nullptr when none does.
const test::TXlsxSheet* SheetStarting(const test::TXlsxBook& ABook, const std::string& APrefix) {
    // Same prefix search as the loops above. The returned pointer points into ABook and stays
    // valid only while ABook lives.
    const auto sheet = std::find_if(ABook.FSheets.begin(), ABook.FSheets.end(),
                                    [&](const auto& ASheet) { return ASheet.FName.rfind(APrefix, 0) == 0; });
    return sheet == ABook.FSheets.end() ? nullptr : &*sheet;
}

// Under --ci the preferences sheets hold every offer's range as numeric percentage cells equal to simulate
// --ci's low and high; under --by a segments sheet per scenario holds simulate --by's shares; the About sheet
// names the rule's parameters and the range settings. Without them the workbook has neither.
TEST_F(CliExport, RangesAndSegmentsSheetsMatchSimulateAndAboutHoldsTheirSettings) {
    struct TCase {
        std::vector<std::string> FOptions;
        std::vector<std::pair<std::string, std::string>> FAbout; // label, value
    };
    // The rfc case gives no separate bootstrap seed, and its Bootstrap seed is expected to equal
    // --seed. Without --ci, the Range level row is expected to be absent.
    const TCase kCases[] = {
        {{"--ci", "0.9", "--replicates", "200", "--seed", "7", "--by", "REGION"},
         {{"Confidence ranges", "shown"},
          {"Range level", "0.9"},
          {"Bootstrap replicates", "200"},
          {"Bootstrap seed", "7"},
          {"Segments variable", "REGION"}}},
        {{"--rule", "rfc", "--draws", "3", "--attribute-error", "0.5", "--product-error", "2", "--seed", "11", "--ci",
          "0.95", "--replicates", "100"},
         {{"RFC draws", "3"},
          {"RFC attribute error", "0.5"},
          {"RFC product error", "2"},
          {"RFC seed", "11"},
          {"Confidence ranges", "shown"},
          {"Range level", "0.95"},
          {"Bootstrap replicates", "100"},
          {"Bootstrap seed", "11"},
          {"Segments variable", "none"}}},
        {{"--rule", "logit", "--scale", "0.25"},
         {{"Logit scale", "0.25"}, {"Confidence ranges", "not shown"}, {"Range level", "<absent>"}}},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.FOptions));
        const json sim = Simulate(c.FOptions);
        ASSERT_TRUE(sim.contains("scenarios"));
        const std::string path = FDir->File("ranges.xlsx");
        const clitest::TRun run = ExportXlsx(c.FOptions, path);
        ASSERT_EQ(run.FCode, 0) << run.FErr;
        const std::optional<test::TXlsxBook> book = test::ReadXlsx(path);
        ASSERT_TRUE(book);
        const test::TXlsxSheet* about = book->Sheet("About");
        ASSERT_NE(about, nullptr);
        for (const auto& [label, value] : c.FAbout) {
            // Compares only the first value.size() characters, so "0.9" also accepts "0.90", while
            // "shown" does not accept "not shown".
            EXPECT_EQ(AboutValue(*about, label).substr(0, value.size()), value) << label;
        }
        // The note under the About table gives the same N as its row (the last cell of column 0 is "N").
        const auto note = std::find_if(about->FCells.rbegin(), about->FCells.rend(),
                                       [](const auto& ACell) { return ACell.first.second == 0; });
        ASSERT_NE(note, about->FCells.rend());
        EXPECT_EQ(note->second.FText, "N");
        const test::TXlsxCell* noteN = about->Cell(note->first.first, 1);
        ASSERT_NE(noteN, nullptr);
        // The note's N is a numeric cell compared as a number, unlike the About row, which is
        // compared as text.
        EXPECT_EQ(noteN->FValue, sim["filtered_records"].get<double>());
        // Which extra columns and sheets to expect is read off the options themselves.
        const bool ranges = std::find(c.FOptions.begin(), c.FOptions.end(), "--ci") != c.FOptions.end();
        const bool segments = std::find(c.FOptions.begin(), c.FOptions.end(), "--by") != c.FOptions.end();
        for (std::size_t s = 0; s < sim["scenarios"].size(); ++s) {
            const json& scenario = sim["scenarios"][s];
            const test::TXlsxSheet* pref = SheetStarting(*book, "Pref " + std::to_string(s) + " ");
            ASSERT_NE(pref, nullptr);
            const int low = HeaderCol(*pref, "Low");
            const int high = HeaderCol(*pref, "High");
            // Low must exist exactly when --ci was given.
            EXPECT_EQ(low >= 0, ranges);
            if (ranges) {
                // Low and High follow Share directly, in that order.
                EXPECT_EQ(low, HeaderCol(*pref, "Share") + 1);
                EXPECT_EQ(high, low + 1);
                for (std::size_t k = 0; k < scenario["offers"].size(); ++k) {
                    const json& offer = scenario["offers"][k];
                    for (const auto& [col, key] : {std::pair{low, "low"}, std::pair{high, "high"}}) {
                        const test::TXlsxCell* cell = pref->Cell(static_cast<int>(k) + 2, col);
                        ASSERT_NE(cell, nullptr) << s << " " << k << key;
                        // A null low or high from simulate is written as "-".
                        if (offer[key].is_null()) {
                            EXPECT_EQ(cell->FText, "-");
                            continue;
                        }
                        EXPECT_TRUE(cell->FNumber) << s << " " << k << key;
                        EXPECT_DOUBLE_EQ(cell->FValue, offer[key].get<double>()) << s << " " << k << key;
                        EXPECT_EQ(book->NumberFormat(cell->FStyle), "0.00%");
                    }
                }
            }
            const test::TXlsxSheet* seg = SheetStarting(*book, "Segm " + std::to_string(s) + " ");
            // A segments sheet exists for each scenario exactly when --by was given.
            EXPECT_EQ(seg != nullptr, segments);
            if (seg == nullptr || !segments) {
                continue;
            }
            // Column 0 the offer, 1 the total, then a column per value; three rows of counts first.
            ASSERT_TRUE(scenario.contains("segments"));
            const json& values = scenario["segments"];
            for (std::size_t v = 0; v < values.size(); ++v) {
                // Rows 2 to 4 hold counts, with n on row 2. Value columns start at 2, after the
                // offer and total columns, and offer k's share for value v sits on row k + 5.
                EXPECT_DOUBLE_EQ(seg->Cell(2, static_cast<int>(v) + 2)->FValue, values[v]["n"].get<double>());
                for (std::size_t k = 0; k < values[v]["shares"].size(); ++k) {
                    const test::TXlsxCell* cell = seg->Cell(static_cast<int>(k) + 5, static_cast<int>(v) + 2);
                    ASSERT_NE(cell, nullptr) << s << " " << v << " " << k;
                    if (values[v]["shares"][k].is_null()) {
                        EXPECT_EQ(cell->FText, "-");
                        continue;
                    }
                    EXPECT_TRUE(cell->FNumber);
                    EXPECT_DOUBLE_EQ(cell->FValue, values[v]["shares"][k].get<double>()) << s << " " << v << " " << k;
                }
            }
        }
    }
}

TEST_F(CliExport, AnExistingFileIsReplacedOnlyWithForce) {
    const std::string path = FDir->File("kept.xlsx");
    // A non-workbook placeholder whose content shows whether the refused export touched it.
    clitest::WriteText(path, "previous");
    const clitest::TRun refused = Export({"--xlsx", path});
    EXPECT_EQ(refused.FCode, 1);
    EXPECT_NE(refused.FErr.find(path), std::string::npos) << refused.FErr;
    EXPECT_NE(refused.FErr.find("--force"), std::string::npos) << refused.FErr;
    EXPECT_EQ(clitest::ReadText(path), "previous");
    // With --force, the placeholder is replaced by a workbook that can be read back.
    const clitest::TRun forced = Export({"--xlsx", path, "--force"});
    EXPECT_EQ(forced.FCode, 0) << forced.FErr;
    EXPECT_TRUE(test::ReadXlsx(path));
}

TEST_F(CliExport, UnwritablePathIsNamedAndLeavesNothing) {
    // Targets are placed beneath a regular file, so their parent can never be created, whatever
    // the process's permissions.
    const std::filesystem::path folder = FDir->Path() / "unwritable";
    std::filesystem::create_directories(folder);
    clitest::WriteText(folder / "file", "x");
    for (const std::vector<std::string>& target :
         {std::vector<std::string>{"--xlsx", (folder / "file" / "b.xlsx").string()},
          std::vector<std::string>{"--csv", (folder / "file" / "csv").string()}}) {
        // The path must be named in both languages, and stdout must stay empty.
        for (const char* lang : {"en", "pl"}) {
            std::vector<std::string> args = target;
            args.insert(args.end(), {"--lang", lang});
            const clitest::TRun run = Export(args);
            EXPECT_EQ(run.FCode, 1);
            EXPECT_NE(run.FErr.find(target[1]), std::string::npos) << run.FErr;
            EXPECT_EQ(run.FOut, "");
        }
    }
    // Only the placeholder may remain: no partial workbook, CSV folder or temporary file beside
    // it.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"file"});
}

TEST_F(CliExport, CsvFilesFollowTheLanguageConvention) {
    const json sim = Simulate({});
    struct TCase {
        const char* FLang;
        char FSeparator;
        char FMark;
    };
    // en separates fields with commas and writes a decimal point. pl uses semicolons and a decimal
    // comma.
    for (const TCase& c : {TCase{"en", ',', '.'}, TCase{"pl", ';', ','}}) {
        SCOPED_TRACE(c.FLang);
        const std::filesystem::path folder = FDir->Path() / (std::string("csv-") + c.FLang);
        const clitest::TRun run = Export({"--csv", folder.string(), "--lang", c.FLang, "--force"});
        ASSERT_EQ(run.FCode, 0) << run.FErr;
        const json out = json::parse(run.FOut);
        ASSERT_FALSE(out["files"].empty());
        // Every name reported on stdout must be a regular file in the target folder.
        for (const json& name : out["files"]) {
            EXPECT_TRUE(std::filesystem::is_regular_file(folder / name.get<std::string>())) << name;
        }
        // The current market's preferences.
        std::string first;
        // Picks the first listed file whose name starts with "Pref 0 ", the preferences of
        // scenario 0.
        for (const json& name : out["files"]) {
            if (first.empty() && name.get<std::string>().rfind("Pref 0 ", 0) == 0) {
                first = name.get<std::string>();
            }
        }
        ASSERT_FALSE(first.empty());
        const std::string text = clitest::ReadText(folder / first);
        // The first offer's share, as a percentage with two decimals and the language's mark.
        char expected[32];
        // The share fraction times 100 with two decimals: 0.2345 gives 23.45, which becomes 23,45
        // for pl once the point is swapped for the mark.
        std::snprintf(expected, sizeof expected, "%.2f", sim["scenarios"][0]["offers"][0]["share"].get<double>() * 100);
        std::string share = expected;
        std::replace(share.begin(), share.end(), '.', c.FMark);
        // The first offer's row is taken as the line that follows a CRLF and starts with 1 and the
        // separator.
        const std::size_t row = text.find("\r\n1" + std::string(1, c.FSeparator));
        ASSERT_NE(row, std::string::npos) << text.substr(0, 300);
        // On the last line, find returns npos, and substr clips the length to the end of the text.
        const std::string line = text.substr(row + 2, text.find("\r\n", row + 2) - row - 2);
        // The share must be a whole field: a separator before it, and after it either a separator
        // or the line's end. So 23.45 matches neither 123.45 nor 23.456.
        const std::size_t at = line.find(std::string(1, c.FSeparator) + share);
        ASSERT_NE(at, std::string::npos) << line << " / " << share;
        const std::size_t after = at + 1 + share.size();
        EXPECT_TRUE(after == line.size() || line[after] == c.FSeparator) << line << " / " << share;
    }
}

} // namespace
