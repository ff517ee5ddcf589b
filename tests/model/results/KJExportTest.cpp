// Exports: sheet names Excel accepts, CSV that reads back field for field in both conventions, a
// workbook whose numbers are numeric cells with their formats, and failed writes that leave nothing.

#include "model/results/KJExport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/XlsxReader.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/data/KJVars.h"
#include "model/engine/KJSimulate.h"
#include "model/files/KJProject.h"
#include "model/results/KJExportBook.h"
#include "xr/XRLocale.h"
#include "yac/YACLangStr.h"

namespace kj {
namespace {

// A folder of its own under the system's temporary folder, removed with the object.
class TFolder {
public:
    // The folder name joins the run's random seed and the current test's name, so each test gets
    // its own folder and two tests cannot share one.
    TFolder() {
        FPath = std::filesystem::temp_directory_path() /
                ("kj-export-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run with the same seed and test name may have left this folder behind;
        // clearing it first keeps old files out of what Files() reports.
        std::filesystem::remove_all(FPath);
        std::filesystem::create_directories(FPath);
    }
    ~TFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    // Copying is deleted so that two objects can never remove the same folder.
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;
    const std::filesystem::path& Path() const { return FPath; }
    // Returns only the names directly inside the folder, in directory iteration order, which is
    // unspecified; tests that expect more than one name sort the list before comparing.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FPath)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    std::filesystem::path FPath;
};

// An RFC 4180 reader, written here from the rules, independent of the writer.
std::vector<std::vector<std::string>> ParseCsv(const std::string& AText, char ASeparator) {
    // Starts with one empty row so the first field always has a row to go into.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    // Records that the current field began with a quote. After the closing quote, a further quote
    // in the same field is then kept as text instead of opening quoting again.
    bool wasQuoted = false;
    for (std::size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (quoted) {
            // Inside quotes, a doubled quote stands for one literal quote and the second is
            // skipped: "a""b" reads as a"b.
            if (c == '"' && i + 1 < AText.size() && AText[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ASeparator) {
            rows.back().push_back(field);
            field.clear();
            wasQuoted = false;
        } else if (c == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') {
            rows.back().push_back(field);
            field.clear();
            wasQuoted = false;
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    // Closes the last field when the text does not end with CR LF. When it does, the empty row
    // opened for the next record is dropped. Empty text therefore gives no rows at all.
    if (!field.empty() || !rows.back().empty()) {
        rows.back().push_back(field);
    } else {
        rows.pop_back();
    }
    return rows;
}

// Builds one table that exercises every quoting case: a comma and a quote in a header, a
// separator, quotes and a newline in a label, Polish letters, a share without a value, a negative
// emphasised share and a plain "-" label.
TKJResultTable SampleTable() {
    TKJResultTable table;
    // Texts tagged with [PL] and [EN] are resolved by language: the CSV test expects the header
    // "Share" in English and "Udział" in Polish.
    table.FTitle = "[PL]Preferencje[EN]Preferences";
    table.FColumns = {{"[PL]Oferta[EN]Offer", true},
                      {"[PL]Udział[EN]Share", true},
                      {"Util, \"AU\"", false},
                      {"[PL]Liczba[EN]Count", true},
                      {"[PL]Różnica[EN]Diff.", true}};
    TKJCell strong = TKJCell::Number(TKJCellKind::Share, -0.125, 2, true);
    strong.FStrong = true;
    table.FRows = {
        {TKJCell::Label("Zażółć gęślą jaźń"), TKJCell::Number(TKJCellKind::Share, 0.25, 2, true),
         TKJCell::Number(TKJCellKind::Utility, 1.23456, 3), TKJCell::Number(TKJCellKind::Count, 1234, 0), strong},
        {TKJCell::Label("a;b,c \"quoted\"\nsecond line"), TKJCell::Number(TKJCellKind::Share, std::nullopt, 2),
         TKJCell::Number(TKJCellKind::Utility, -0.5, 3), TKJCell::Number(TKJCellKind::Count, 0, 0),
         TKJCell::Label("-")},
    };
    // The notes and the filtered count go to the end of the export; the CSV test expects the last
    // row to be exactly N, 321.
    table.FWeightNote = "Weight: w1. ";
    table.FFilterNote = "Filter: sex=1. ";
    table.FFilteredN = 321;
    return table;
}

// FTaken lists names already in the workbook. LegalSheetName appends its result to that list,
// which the test checks through taken.back().
struct TSheetNameCase {
    const char* FWanted;
    std::vector<std::string> FTaken;
    const char* FExpected;
};

TEST(KJExportTest, SheetNamesAreLegalAndUnique) {
    const TSheetNameCase kCases[] = {
        {"Preferences", {}, "Preferences"},
        {"a[b]c:d*e?f/g\\h", {}, "a_b_c_d_e_f_g_h"},
        {"", {}, "Sheet"},
        {"'quoted'", {}, "quoted"},
        {"Preferences", {"preferences"}, "Preferences (2)"},
        {"Preferences", {"Preferences", "Preferences (2)"}, "Preferences (3)"},
        // 31 characters at most, counted in characters (Polish letters are two bytes each).
        {"ŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻż", {}, "ŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻ"},
        {"Pref 12 A scenario with a very long name", {}, "Pref 12 A scenario with a very"},
        {"Pref 12 A scenario with a very long name",
         {"Pref 12 A scenario with a very"},
         "Pref 12 A scenario with a v (2)"},
    };
    for (const TSheetNameCase& c : kCases) {
        // Each case works on its own copy of the taken list, so earlier cases cannot affect later
        // ones.
        std::vector<std::string> taken = c.FTaken;
        EXPECT_EQ(LegalSheetName(c.FWanted, taken), c.FExpected) << c.FWanted;
        EXPECT_EQ(taken.back(), c.FExpected);
    }
}

TEST(KJExportTest, CsvFormatFollowsLanguageUnlessSet) {
    struct TCase {
        std::uint8_t FLang;
        const char* FSetting;
        char FSeparator;
        char FMark;
    };
    // Without a setting, English gives a comma and a point and Polish a semicolon and a comma. In
    // these cases an explicit comma separator always comes with a point, while a semicolon or tab
    // keeps the language's decimal mark.
    const TCase kCases[] = {
        {yac::LangEN, "", ',', '.'},          {yac::LangPL, "", ';', ','},          {yac::LangPL, "comma", ',', '.'},
        {yac::LangEN, "semicolon", ';', '.'}, {yac::LangPL, "semicolon", ';', ','}, {yac::LangPL, "tab", '\t', ','},
    };
    for (const TCase& c : kCases) {
        const TKJCsvFormat format = CsvFormatFor(c.FLang, c.FSetting);
        EXPECT_EQ(format.FSeparator, c.FSeparator) << c.FSetting;
        EXPECT_EQ(format.FDecimalMark, c.FMark) << c.FSetting;
    }
    // Only recognised setting words are accepted; "pipe" is not one of them.
    EXPECT_TRUE(IsCsvSeparatorSetting("tab"));
    EXPECT_FALSE(IsCsvSeparatorSetting("pipe"));
}

TEST(KJExportTest, CsvRoundTripsQuotingPolishLettersAndBothSeparators) {
    // The language is process-wide state, so it is saved here and restored at the end for the
    // tests that follow.
    const std::uint8_t lang = yac::CurrentLang();
    struct TCase {
        std::uint8_t FLang;
        const char* FHeader;
        const char* FShare;
        const char* FUtility;
        const char* FDiff;
    };
    const TCase kCases[] = {{yac::LangEN, "Share", "25.00", "1.235", "-12.50"},
                            {yac::LangPL, "Udział", "25,00", "1,235", "-12,50"}};
    for (const TCase& c : kCases) {
        yac::SetCurrentLang(c.FLang);
        // Leaves out the setting, so the format follows the language alone.
        const TKJCsvFormat format = CsvFormatFor(c.FLang);
        const std::string text = CsvText(SampleTable(), format);
        EXPECT_EQ(text.find('\xEF'), std::string::npos) << "no byte order mark";
        const auto rows = ParseCsv(text, format.FSeparator);
        // Row 0 is the title, row 1 the header, and rows 2 and 3 the two data rows.
        ASSERT_GE(rows.size(), 4u);
        EXPECT_EQ(rows[1][1], c.FHeader);
        EXPECT_EQ(rows[1][2], "Util, \"AU\"");
        // Shares are written times 100 and utilities rounded to the cell's decimals: 0.25 gives
        // 25.00, 1.23456 gives 1.235, and the emphasised -0.125 gives -12.50.
        EXPECT_EQ(rows[2], (std::vector<std::string>{"Zażółć gęślą jaźń", c.FShare, c.FUtility, "1234", c.FDiff}));
        EXPECT_EQ(rows[3][0], "a;b,c \"quoted\"\nsecond line");
        EXPECT_EQ(rows[3][1], "") << "a share without a value is an empty field";
        EXPECT_EQ(rows.back(), (std::vector<std::string>{"N", "321"}));
        // Every line holds the same number of fields as its kind: the data rows as many as the header.
        EXPECT_EQ(rows[2].size(), rows[1].size());
        EXPECT_EQ(rows[3].size(), rows[1].size());
    }
    yac::SetCurrentLang(lang);
}

TEST(KJExportTest, WorkbookHoldsNumbersWithFormatsFrozenHeadersAndAbout) {
    const std::uint8_t lang = yac::CurrentLang();
    yac::SetCurrentLang(yac::LangEN);
    TFolder folder;
    TKJWorkbook book;
    // Adding the same wished name twice makes the second sheet take the " (2)" suffix.
    book.Add("Pref: 1 [current]", SampleTable());
    book.Add("Pref: 1 [current]", SampleTable()); // the same wish twice
    book.FAbout.Add("[PL]Plik projektu[EN]Project file", "/data/tea.ztw");
    book.FAbout.Add("N", "321");
    const std::filesystem::path path = folder.Path() / "book.xlsx";
    std::string error;
    ASSERT_TRUE(WriteXlsx(path, book, &error)) << error;
    const std::optional<test::TXlsxBook> read = test::ReadXlsx(path);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->FSheets.size(), 3u);
    // The ':', '[' and ']' in the wished name are each replaced by '_'.
    EXPECT_EQ(read->FSheets[0].FName, "Pref_ 1 _current_");
    EXPECT_EQ(read->FSheets[1].FName, "Pref_ 1 _current_ (2)");
    // The About sheet comes after all the table sheets.
    EXPECT_EQ(read->FSheets[2].FName, "About");
    const test::TXlsxSheet& sheet = read->FSheets[0];
    // Cell takes a zero-based row and column: row 0 holds the title and row 1 the header.
    ASSERT_TRUE(sheet.Cell(0, 0));
    EXPECT_EQ(sheet.Cell(0, 0)->FText, "Preferences");
    EXPECT_EQ(sheet.Cell(1, 1)->FText, "Share");
    const test::TXlsxCell* share = sheet.Cell(2, 1);
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->FNumber);
    EXPECT_DOUBLE_EQ(share->FValue, 0.25);
    // In the workbook a share is stored as the fraction 0.25 with a percent format, whereas the
    // CSV writes the text 25.00.
    EXPECT_EQ(read->NumberFormat(share->FStyle), "0.00%");
    const test::TXlsxCell* utility = sheet.Cell(2, 2);
    ASSERT_TRUE(utility);
    EXPECT_TRUE(utility->FNumber);
    EXPECT_DOUBLE_EQ(utility->FValue, 1.23456) << "the whole number is kept; the format shows three decimals";
    EXPECT_EQ(read->NumberFormat(utility->FStyle), "0.000");
    EXPECT_TRUE(sheet.Cell(2, 3)->FNumber);
    EXPECT_EQ(sheet.Cell(3, 0)->FText, "a;b,c \"quoted\"\nsecond line");
    // A missing value produces no cell at all, not an empty string.
    EXPECT_EQ(sheet.Cell(3, 1), nullptr) << "no value, no cell";
    EXPECT_EQ(sheet.Cell(3, 4)->FText, "-");
    // A vertical split of 2 keeps the title and header rows frozen.
    EXPECT_NE(sheet.FXml.find("ySplit=\"2\""), std::string::npos) << "title and header rows frozen";
    EXPECT_NE(sheet.FXml.find("<col "), std::string::npos) << "column widths set";
    const test::TXlsxSheet& about = read->FSheets[2];
    // The About items begin at row 2 and keep their order, so "N" is on row 3.
    EXPECT_EQ(about.Cell(2, 0)->FText, "Project file");
    EXPECT_EQ(about.Cell(2, 1)->FText, "/data/tea.ztw");
    EXPECT_EQ(about.Cell(3, 1)->FText, "321");
    yac::SetCurrentLang(lang);
}

TEST(KJExportTest, UnwritablePathLeavesNothingAndNamesTheFile) {
    TFolder folder;
    // A folder that cannot exist: its parent is a file (a refusal even for the superuser).
    const std::filesystem::path blocker = folder.Path() / "plain-file";
    // Creates a plain file so that any path beneath it cannot be created.
    std::ofstream(blocker) << "x";
    TKJWorkbook book;
    book.Add("T", SampleTable());
    const std::filesystem::path xlsx = blocker / "book.xlsx";
    std::string error;
    EXPECT_FALSE(WriteXlsx(xlsx, book, &error));
    // The error is returned as tagged text in both languages, not resolved to the current one.
    EXPECT_NE(error.find("[PL]"), std::string::npos);
    EXPECT_NE(error.find("[EN]"), std::string::npos);
    EXPECT_NE(error.find(xlsx.string()), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(WriteCsv(blocker / "t.csv", SampleTable(), CsvFormatFor(yac::LangEN), &error));
    EXPECT_NE(error.find((blocker / "t.csv").string()), std::string::npos) << error;
    error.clear();
    // A null list of written paths is accepted here, since nothing is expected to be written.
    EXPECT_FALSE(WriteCsvFolder(blocker / "sub", book, CsvFormatFor(yac::LangEN), nullptr, &error));
    EXPECT_NE(error.find("sub"), std::string::npos) << error;
    // Only the blocker remains after the three failures, so no write left a partial or temporary
    // file behind.
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"plain-file"}) << "no partial or temporary file";

    // An existing file that cannot be replaced (a folder of that name) stays as it was.
    const std::filesystem::path taken = folder.Path() / "taken.xlsx";
    // A directory standing where the workbook should go makes the final replacement fail.
    std::filesystem::create_directory(taken);
    std::ofstream(taken / "inside") << "kept";
    EXPECT_FALSE(WriteXlsx(taken, book, &error));
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    // The file still holds its four bytes ("kept"), so the failed write did not touch the existing
    // folder.
    EXPECT_EQ(std::filesystem::file_size(taken / "inside"), 4u);
    auto files = folder.Files();
    std::sort(files.begin(), files.end());
    // Sorted because directory order is unspecified; no temporary file from the failed write is
    // left.
    EXPECT_EQ(files, (std::vector<std::string>{"plain-file", "taken.xlsx"}));
}

TEST(KJExportTest, CsvFolderWritesOneFilePerSheetAndAbout) {
    TFolder folder;
    TKJWorkbook book;
    book.Add("Pref 0 Market", SampleTable());
    // The '/' in this sheet name becomes '_' in the file name, as in sheet names.
    book.Add("SOB/0", SampleTable());
    book.FAbout.Add("N", "321");
    std::vector<std::filesystem::path> written;
    std::string error;
    ASSERT_TRUE(WriteCsvFolder(folder.Path() / "out", book, CsvFormatFor(yac::LangEN), &written, &error)) << error;
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].filename(), "Pref 0 Market.csv");
    EXPECT_EQ(written[1].filename(), "SOB_0.csv");
    // The About file takes its name in the current language.
    EXPECT_EQ(written[2].filename().string(), yac::LangStr("[PL]O eksporcie[EN]About") + ".csv");
    for (const auto& path : written) {
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
    }
}

} // namespace
} // namespace kj

namespace {

// A project of ARecords records: three brands with seeded utilities, a region variable (three values) and a
// weight; the current market and a scenario without brand C, both simulated, in a run of the export.
struct TExportWorld {
    // The project is declared before FScenario, so it is built first; FScenario's initializer
    // depends on that order.
    std::unique_ptr<kj::TKJProject> FProject;
    kj::TKJConjScenario FScenario;
    kj::TKJExportRun FRun;

    // A fixed seed of 17 gives the same utilities on every run.
    static std::unique_ptr<kj::TKJProject> MakeProject(int ARecords) {
        kj::TKJStudyBuilder builder(ARecords);
        builder.SurveyID("EXP").CatAttr("BRAND", {"A", "B", "C"});
        builder.CatVar("REGION", {1, 2, 3}, {"North", "South", "East"});
        std::mt19937_64 gen(17);
        std::normal_distribution<double> util(0, 1);
        std::vector<std::int32_t> region;
        std::vector<double> weight;
        for (int r = 0; r < ARecords; ++r) {
            // Region cycles 1, 2, 3 and weight cycles 0.5, 1.0, 1.5, 2.0 over the records.
            region.push_back(1 + r % 3);
            weight.push_back(0.5 + (r % 4) * 0.5);
            for (int b = 0; b < 3; ++b) {
                // Brand b gains 0.2·b·(r % 3), so B and C shift with the region: for r = 5 and
                // brand C the shift is 0.2·2·2 = 0.8.
                builder.Util(0, b, r, util(gen) + 0.2 * b * (r % 3));
            }
        }
        // Region is variable 0, which the tests later fetch with AtCAT(0).
        builder.VarData(0, region).Weight("W", weight);
        return kj::MakeStudyProject(builder.Build());
    }

    explicit TExportWorld(int ARecords) : FProject(MakeProject(ARecords)), FScenario(*FProject->FMarket) {
        // Offer 2, brand C, is switched off in the compared scenario.
        FScenario.Offer(2)->FActive = false;
        FRun.FProject = FProject.get();
        FRun.FScenarios = {FProject->FMarket.get(), &FScenario};
        FRun.FSample = kj::TKJSampleView::Of(*FProject->FVars);
        // The lambda captures this, so the world must stay in place once built. The market, and
        // any scenario simulated before a result exists, gets no choice rows. Every other scenario
        // gets the market's choices, because the market is first in FScenarios and is simulated
        // first.
        FRun.FInputFor = [this](const kj::TKJConjScenario& AScenario) {
            kj::TKJSimInput input =
                FProject->SimInput(AScenario, &AScenario == FProject->FMarket.get() || FRun.FResults.empty()
                                                  ? kj::TKJChoiceRows{}
                                                  : FRun.FResults.front().Choices());
            input.FSample = FRun.FSample;
            return input;
        };
        for (kj::TKJConjScenario* scenario : FRun.FScenarios) {
            FRun.FResults.push_back(kj::Simulate(FRun.FInputFor(*scenario)));
        }
    }
};

} // namespace

// The About sheet names every parameter of the share rule and the range settings, in both languages, and
// only those of the rule in use.
TEST(KJExportTest, AboutHoldsTheRuleParametersAndRangeSettings) {
    const std::uint8_t lang = yac::CurrentLang();
    TExportWorld world(60);
    struct TCase {
        std::uint8_t FLang;
        kj::TKJShareRuleKind FRule;
        bool FRanges;
        // Labels are compared by prefix of the found value, so a found "0.80" still matches "0.8".
        std::vector<std::pair<const char*, const char*>> FPresent; // label (in the case's language), value
        std::vector<const char*> FAbsent;
    };
    const TCase kCases[] = {
        {yac::LangEN,
         kj::TKJShareRuleKind::Rfc,
         true,
         {{"RFC draws", "40"},
          {"RFC attribute error", "0.25"},
          {"RFC product error", "1.5"},
          {"RFC seed", "18446744073709551615"},
          {"Confidence ranges", "shown"},
          {"Range level", "0.8"},
          {"Bootstrap replicates", "250"},
          {"Bootstrap seed", "42"},
          {"Segments variable", "REGION"}},
         {"Logit scale"}},
        {yac::LangPL,
         kj::TKJShareRuleKind::Rfc,
         true,
         {{"RFC: losowania", "40"},
          {"RFC: błąd atrybutów", "0.25"},
          {"RFC: błąd produktów", "1.5"},
          {"RFC: ziarno", "18446744073709551615"},
          {"Przedziały ufności", "pokazane"},
          {"Poziom przedziałów", "0.8"},
          {"Replikacje bootstrapu", "250"},
          {"Ziarno bootstrapu", "42"},
          {"Zmienna segmentów", "REGION"}},
         {"Skala logitu"}},
        {yac::LangEN,
         kj::TKJShareRuleKind::Logit,
         false,
         {{"Share rule", "logit"},
          {"Logit scale", "0.3"},
          {"Confidence ranges", "not shown"},
          {"Segments variable", "none"}},
         {"RFC draws", "Range level", "Bootstrap replicates", "Bootstrap seed"}},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.FLang));
        yac::SetCurrentLang(c.FLang);
        kj::TKJExportRun& run = world.FRun;
        run.FRule.FKind = c.FRule;
        run.FRule.FScale = 0.3;
        // In the fields' order: 40 draws, attribute error 0.25, product error 1.5, and the largest
        // 64-bit value as the seed, which must be printed in full.
        run.FRule.FRfc = {40, 0.25, 1.5, 18446744073709551615ULL};
        run.FRanges = c.FRanges;
        run.FBoot.FLevel = 0.8;
        run.FBoot.FReplicates = 250;
        run.FBoot.FSeed = 42;
        // A segments variable is set only when ranges are shown; otherwise the About sheet must
        // report "none".
        run.FSegmentVar = c.FRanges ? world.FProject->FVars->AtCAT(0) : nullptr;
        const kj::TKJProvenance about = kj::ExportProvenance(run);
        // Finds a value by its label resolved in the case's language, not in the current one.
        const auto valueOf = [&about, &c](const std::string& ALabel) -> std::optional<std::string> {
            for (const auto& [label, value] : about.FItems) {
                if (yac::LangStrFor(label, c.FLang) == ALabel) {
                    return value;
                }
            }
            return std::nullopt;
        };
        for (const auto& [label, value] : c.FPresent) {
            const std::optional<std::string> found = valueOf(label);
            ASSERT_TRUE(found) << label;
            // Numbers carry the program's decimal mark (a setting, not the language's); "." here.
            std::string text = *found;
            // Replacing the program's decimal mark with '.' keeps the expected values independent
            // of that setting.
            std::replace(text.begin(), text.end(), xr::DecimalMark(), '.');
            // Compares only as many characters as the expected value has.
            EXPECT_EQ(text.substr(0, std::string_view(value).size()), value) << label;
        }
        // Labels of the rule not in use, and range labels when ranges are off, must not appear at
        // all.
        for (const char* label : c.FAbsent) {
            EXPECT_FALSE(valueOf(label)) << label;
        }
    }
    yac::SetCurrentLang(lang);
}

// Ranges and segments add to the workbook and change nothing else: the preferences sheets gain exactly
// a Low and a High column beside the share (numbers around it), a segments sheet per scenario follows whose
// total column is the scenario's shares, and every other sheet is the same as without them.
TEST(KJExportTest, RangesAndSegmentsOnlyAddColumnsAndSheets) {
    TExportWorld world(400);
    kj::TKJExportRun& run = world.FRun;
    // Taken before ranges and segments are switched on, as the reference for every other sheet.
    const kj::TKJWorkbook plain = kj::ExportBook(run);
    run.FRanges = true;
    run.FBoot.FReplicates = 300;
    run.FBoot.FSeed = 5;
    run.FSegmentVar = world.FProject->FVars->AtCAT(0);
    const kj::TKJWorkbook full = kj::ExportBook(run);
    // p walks the plain workbook's sheets in step with the full one, skipping the segments sheets,
    // which have no counterpart there.
    std::size_t p = 0;
    int segments = 0;
    for (const kj::TKJWorkbook::TSheet& sheet : full.FSheets) {
        SCOPED_TRACE(sheet.FName);
        if (sheet.FName.rfind("Segm ", 0) == 0) {
            // The s-th segments sheet belongs to the s-th scenario in the run.
            const std::size_t s = static_cast<std::size_t>(segments++);
            ASSERT_LT(s, run.FScenarios.size());
            const kj::TKJConjScenario& scenario = *run.FScenarios[s];
            // Three rows precede the offers, one row per offer follows, and column 1 holds the
            // total.
            ASSERT_EQ(sheet.FTable.FRows.size(), 3 + static_cast<std::size_t>(scenario.Count()));
            for (int k = 0; k < scenario.Count(); ++k) {
                const kj::TKJCell& total = sheet.FTable.FRows[3 + static_cast<std::size_t>(k)][1];
                if (scenario.Offer(k)->FActive) {
                    EXPECT_DOUBLE_EQ(total.FValue.value_or(-1),
                                     run.FResults[s].FOffers[static_cast<std::size_t>(k)].FPref)
                        << k;
                } else {
                    EXPECT_EQ(total.FText, "-");
                }
            }
            continue;
        }
        ASSERT_LT(p, plain.FSheets.size());
        const kj::TKJWorkbook::TSheet& before = plain.FSheets[p++];
        ASSERT_EQ(sheet.FName, before.FName);
        kj::TKJResultTable table = sheet.FTable;
        // Preferences sheets have the number and the brand first, so the share is column 2 and Low
        // and High are columns 3 and 4.
        if (sheet.FName.rfind("Pref ", 0) == 0) {
            const std::size_t share = 2; // the number and the brand first
            ASSERT_EQ(table.FColumns.size(), before.FTable.FColumns.size() + 2);
            EXPECT_EQ(yac::LangStr(table.FColumns[share + 1].FName), "Low");
            EXPECT_EQ(yac::LangStr(table.FColumns[share + 2].FName), "High");
            for (std::vector<kj::TKJCell>& row : table.FRows) {
                if (row[share].IsNumber()) {
                    ASSERT_TRUE(row[share + 1].IsNumber() && row[share + 2].IsNumber());
                    // Low must be strictly below the share and High strictly above it.
                    EXPECT_LT(*row[share + 1].FValue, *row[share].FValue);
                    EXPECT_GT(*row[share + 2].FValue, *row[share].FValue);
                    EXPECT_EQ(row[share + 1].FKind, kj::TKJCellKind::Share);
                } else {
                    EXPECT_EQ(row[share + 1].FText, "-");
                }
                // Removing Low and High must leave the row exactly as it was without ranges.
                row.erase(row.begin() + share + 1, row.begin() + share + 3);
            }
            table.FColumns.erase(table.FColumns.begin() + share + 1, table.FColumns.begin() + share + 3);
        }
        // Comparing the CSV text of both tables checks every cell's text at once, using the
        // default format.
        EXPECT_EQ(kj::CsvText(table, {}), kj::CsvText(before.FTable, {}));
    }
    EXPECT_EQ(p, plain.FSheets.size());
    // Exactly one segments sheet per scenario.
    EXPECT_EQ(static_cast<std::size_t>(segments), run.FScenarios.size());
}
