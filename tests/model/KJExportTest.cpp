// Exports: sheet names Excel accepts, CSV that reads back field for field in both conventions, a
// workbook whose numbers are numeric cells with their formats, and failed writes that leave nothing.

#include "model/KJExport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/XlsxReader.h"
#include "yac/YACLangStr.h"

namespace kj {
namespace {

// A folder of its own under the system's temporary folder, removed with the object.
class TFolder {
public:
    // The gtest random seed and the current test's name make the folder unique per test, so it
    // must be built inside a running test. A folder left by an earlier run is removed first, so
    // Files() sees only this test's output.
    TFolder() {
        FPath = std::filesystem::temp_directory_path() /
                ("kj-export-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(FPath);
        std::filesystem::create_directories(FPath);
    }
    ~TFolder() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;
    const std::filesystem::path& Path() const { return FPath; }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // Directory iteration order is unspecified, so callers that expect more than one name sort
        // the result first.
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
    // Starts with one open row so the first field has a row to join.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    bool wasQuoted = false;
    for (std::size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote and a single quote closes the
            // field. Any other character is kept, separators and line breaks included.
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
    // A pending field or partly filled row is closed. Otherwise the empty row opened by a final
    // CRLF is dropped, so "a\r\n" gives one row, ["a"].
    if (!field.empty() || !rows.back().empty()) {
        rows.back().push_back(field);
    } else {
        rows.pop_back();
    }
    return rows;
}

// Mixes [PL]/[EN] labels, a header needing quotes, Polish letters, a label holding both
// separators, quotes and a line feed, a share with no value, and a strong negative difference.
TKJResultTable SampleTable() {
    TKJResultTable table;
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
    table.FWeightNote = "Weight: w1. ";
    table.FFilterNote = "Filter: sex=1. ";
    table.FFilteredN = 321;
    return table;
}

struct TSheetNameCase {
    const char* Wanted;
    std::vector<std::string> Taken;
    const char* Expected;
};

TEST(KJExportTest, SheetNamesAreLegalAndUnique) {
    // Names keep at most 31 characters, and a suffix is fitted within that length. "Pref 12 A
    // scenario with a very long name" cut to 31 ends in a space and gives the 30 characters "Pref
    // 12 A scenario with a very". With " (2)" taking 4, the base keeps 27. Clashes are matched
    // without regard to case. Forbidden characters become '_', an empty wish becomes "Sheet", and
    // enclosing apostrophes are dropped.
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
        // A copy is passed because LegalSheetName appends its result to the list, as the next line
        // checks.
        std::vector<std::string> taken = c.Taken;
        EXPECT_EQ(LegalSheetName(c.Wanted, taken), c.Expected) << c.Wanted;
        EXPECT_EQ(taken.back(), c.Expected);
    }
}

TEST(KJExportTest, CsvFormatFollowsLanguageUnlessSet) {
    struct TCase {
        std::uint8_t Lang;
        const char* Setting;
        char Separator;
        char Mark;
    };
    // With no setting, EN gives ',' with '.', and PL gives ';' with ','. Under PL the "comma"
    // setting also switches the mark to '.', while "semicolon" and "tab" keep the language's mark.
    const TCase kCases[] = {
        {yac::LangEN, "", ',', '.'},          {yac::LangPL, "", ';', ','},          {yac::LangPL, "comma", ',', '.'},
        {yac::LangEN, "semicolon", ';', '.'}, {yac::LangPL, "semicolon", ';', ','}, {yac::LangPL, "tab", '\t', ','},
    };
    for (const TCase& c : kCases) {
        const TKJCsvFormat format = CsvFormatFor(c.Lang, c.Setting);
        EXPECT_EQ(format.FSeparator, c.Separator) << c.Setting;
        EXPECT_EQ(format.FDecimalMark, c.Mark) << c.Setting;
    }
    EXPECT_TRUE(IsCsvSeparatorSetting("tab"));
    EXPECT_FALSE(IsCsvSeparatorSetting("pipe"));
}

TEST(KJExportTest, CsvRoundTripsQuotingPolishLettersAndBothSeparators) {
    // The process-wide language is saved and set back after the loop because the exported labels
    // follow it.
    const std::uint8_t lang = yac::CurrentLang();
    struct TCase {
        std::uint8_t Lang;
        const char* Header;
        const char* Share;
        const char* Utility;
        const char* Diff;
    };
    // Share 0.25 is written as a percentage with two decimals, "25.00"; utility 1.23456 rounds to
    // three decimals, "1.235"; the difference -0.125 becomes "-12.50".
    const TCase kCases[] = {{yac::LangEN, "Share", "25.00", "1.235", "-12.50"},
                            {yac::LangPL, "Udział", "25,00", "1,235", "-12,50"}};
    for (const TCase& c : kCases) {
        yac::SetCurrentLang(c.Lang);
        const TKJCsvFormat format = CsvFormatFor(c.Lang);
        const std::string text = CsvText(SampleTable(), format);
        // No UTF-8 encoding of the sample's Polish letters contains byte 0xEF, so any 0xEF would
        // come from a byte order mark.
        EXPECT_EQ(text.find('\xEF'), std::string::npos) << "no byte order mark";
        const auto rows = ParseCsv(text, format.FSeparator);
        // Row 1 is the header, rows 2 and 3 are the data, and the last row carries FFilteredN.
        ASSERT_GE(rows.size(), 4u);
        EXPECT_EQ(rows[1][1], c.Header);
        EXPECT_EQ(rows[1][2], "Util, \"AU\"");
        EXPECT_EQ(rows[2], (std::vector<std::string>{"Zażółć gęślą jaźń", c.Share, c.Utility, "1234", c.Diff}));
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
    // Adding the same name twice yields a "(2)" suffix, and ':', '[' and ']' become '_'. The About
    // sheet follows the table sheets.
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
    EXPECT_EQ(read->FSheets[0].FName, "Pref_ 1 _current_");
    EXPECT_EQ(read->FSheets[1].FName, "Pref_ 1 _current_ (2)");
    EXPECT_EQ(read->FSheets[2].FName, "About");
    const test::TXlsxSheet& sheet = read->FSheets[0];
    ASSERT_TRUE(sheet.Cell(0, 0));
    // Cells are addressed as (row, column) from 0: row 0 holds the title, row 1 the header, and
    // row 2 the first data row.
    EXPECT_EQ(sheet.Cell(0, 0)->FText, "Preferences");
    EXPECT_EQ(sheet.Cell(1, 1)->FText, "Share");
    const test::TXlsxCell* share = sheet.Cell(2, 1);
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->FNumber);
    EXPECT_DOUBLE_EQ(share->FValue, 0.25);
    // The share is stored as the fraction 0.25 and shown as a percentage through its style.
    EXPECT_EQ(read->NumberFormat(share->FStyle), "0.00%");
    const test::TXlsxCell* utility = sheet.Cell(2, 2);
    ASSERT_TRUE(utility);
    EXPECT_TRUE(utility->FNumber);
    EXPECT_DOUBLE_EQ(utility->FValue, 1.23456) << "the whole number is kept; the format shows three decimals";
    EXPECT_EQ(read->NumberFormat(utility->FStyle), "0.000");
    EXPECT_TRUE(sheet.Cell(2, 3)->FNumber);
    EXPECT_EQ(sheet.Cell(3, 0)->FText, "a;b,c \"quoted\"\nsecond line");
    // A share without a value writes no cell element, so Cell returns nullptr.
    EXPECT_EQ(sheet.Cell(3, 1), nullptr) << "no value, no cell";
    EXPECT_EQ(sheet.Cell(3, 4)->FText, "-");
    // ySplit="2" freezes the two top rows.
    EXPECT_NE(sheet.FXml.find("ySplit=\"2\""), std::string::npos) << "title and header rows frozen";
    EXPECT_NE(sheet.FXml.find("<col "), std::string::npos) << "column widths set";
    const test::TXlsxSheet& about = read->FSheets[2];
    // The EN part of the label is shown because the language was set to EN above.
    EXPECT_EQ(about.Cell(2, 0)->FText, "Project file");
    EXPECT_EQ(about.Cell(2, 1)->FText, "/data/tea.ztw");
    EXPECT_EQ(about.Cell(3, 1)->FText, "321");
    yac::SetCurrentLang(lang);
}

TEST(KJExportTest, UnwritablePathLeavesNothingAndNamesTheFile) {
    TFolder folder;
    // A folder that cannot exist: its parent is a file (a refusal even for the superuser).
    const std::filesystem::path blocker = folder.Path() / "plain-file";
    std::ofstream(blocker) << "x";
    TKJWorkbook book;
    book.Add("T", SampleTable());
    const std::filesystem::path xlsx = blocker / "book.xlsx";
    std::string error;
    EXPECT_FALSE(WriteXlsx(xlsx, book, &error));
    // The message holds both language parts, as [PL] and [EN] tags.
    EXPECT_NE(error.find("[PL]"), std::string::npos);
    EXPECT_NE(error.find("[EN]"), std::string::npos);
    EXPECT_NE(error.find(xlsx.string()), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(WriteCsv(blocker / "t.csv", SampleTable(), CsvFormatFor(yac::LangEN), &error));
    EXPECT_NE(error.find((blocker / "t.csv").string()), std::string::npos) << error;
    error.clear();
    // A null list of written paths is accepted.
    EXPECT_FALSE(WriteCsvFolder(blocker / "sub", book, CsvFormatFor(yac::LangEN), nullptr, &error));
    EXPECT_NE(error.find("sub"), std::string::npos) << error;
    // After all three failed writes, only the blocker remains in the folder.
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"plain-file"}) << "no partial or temporary file";

    // An existing file that cannot be replaced (a folder of that name) stays as it was.
    const std::filesystem::path taken = folder.Path() / "taken.xlsx";
    std::filesystem::create_directory(taken);
    std::ofstream(taken / "inside") << "kept";
    // The target is an existing folder; the write must fail and leave the folder and its 4-byte
    // file as they were.
    EXPECT_FALSE(WriteXlsx(taken, book, &error));
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    EXPECT_EQ(std::filesystem::file_size(taken / "inside"), 4u);
    auto files = folder.Files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"plain-file", "taken.xlsx"}));
}

TEST(KJExportTest, CsvFolderWritesOneFilePerSheetAndAbout) {
    TFolder folder;
    TKJWorkbook book;
    book.Add("Pref 0 Market", SampleTable());
    book.Add("SOB/0", SampleTable());
    book.FAbout.Add("N", "321");
    std::vector<std::filesystem::path> written;
    std::string error;
    // The "out" folder does not exist yet; its parent does.
    ASSERT_TRUE(WriteCsvFolder(folder.Path() / "out", book, CsvFormatFor(yac::LangEN), &written, &error)) << error;
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].filename(), "Pref 0 Market.csv");
    // '/' in a sheet name becomes '_' in the file name.
    EXPECT_EQ(written[1].filename(), "SOB_0.csv");
    // The About file's name follows the current language through LangStr.
    EXPECT_EQ(written[2].filename().string(), yac::LangStr("[PL]O eksporcie[EN]About") + ".csv");
    for (const auto& path : written) {
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
    }
}

} // namespace
} // namespace kj
