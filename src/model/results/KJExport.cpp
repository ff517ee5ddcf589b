/*
 * Turns result tables into CSV text and XLSX workbooks and saves both through
 * xr::WriteFileAtomically. CSV goes CsvText → CsvCell/CsvField → AppendCsvLine. XLSX goes
 * WriteXlsx → a libxlsxwriter workbook built in a mkstemp temporary file → WriteSheet for each
 * table → ReadWhole → the atomic write to the target. LegalSheetName serves both paths with a
 * fresh taken list walked in FSheets order and About last, so CsvFileNames gives the same names
 * the sheets get. Shares are stored as proportions in cells but written as percent numbers in CSV.
 */
#include "model/results/KJExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <xlsxwriter.h>

#include "xr/XRAtomicFile.h"
#include "yac/YACLangStr.h"

namespace kj {
namespace {

// The sheet-name cap is counted in code points from Characters, not in bytes.
constexpr std::size_t kMaxSheetName = 31;
// Column widths are in character units: the widest text plus 2, clamped to this range, so a widest
// text of 2 gives 6 and one of 80 gives 60.
constexpr double kMinColWidth = 6;
constexpr double kMaxColWidth = 60;
// With this format a stored proportion of 0.1234 displays as 12.34%.
constexpr const char* kShareFormat = "0.00%";
constexpr const char* kUtilityFormat = "0.000";

// u8string yields char8_t, which std::string cannot take directly, so its UTF-8 bytes are copied
// across one by one.
std::string PathText(const std::filesystem::path& APath) {
    const std::u8string text = APath.u8string();
    return std::string(text.begin(), text.end());
}

// The path and the cause appear in both language parts, so the message reads fully whichever
// language is shown.
std::string FailedWrite(const std::filesystem::path& APath, const std::string& ACause) {
    return "[PL]Nie można zapisać pliku " + PathText(APath) + ": " + ACause + "[EN]Cannot write the file " +
           PathText(APath) + ": " + ACause;
}

// The UTF-8 text split into its characters (each one code point's bytes).
std::vector<std::string> Characters(std::string_view AText) {
    // The length comes from the lead byte: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four. A stray continuation byte or an invalid lead byte counts as a one-byte
    // character.
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < AText.size();) {
        const auto lead = static_cast<unsigned char>(AText[i]);
        std::size_t len = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 1;
        // A sequence cut short by the end of the text is clamped, so substr never reads past it; a
        // lone 0xE2 at the end becomes a one-byte character.
        len = std::min(len, AText.size() - i);
        chars.emplace_back(AText.substr(i, len));
        i += len;
    }
    return chars;
}

// The widest line of AText, in characters.
std::size_t WidestLine(std::string_view AText) {
    // Counts characters per line and resets at each "\n", so "ab\ncde" gives 3. A "\r" counts as a
    // character, and empty text gives 0.
    std::size_t widest = 0;
    std::size_t current = 0;
    for (const std::string& c : Characters(AText)) {
        if (c == "\n") {
            current = 0;
            continue;
        }
        widest = std::max(widest, ++current);
    }
    return widest;
}

// Only A–Z are lowered; bytes of multibyte characters are left as they are, so "Ä" and "ä" stay
// distinct when sheet names are compared.
std::string AsciiLower(std::string_view AText) {
    std::string lower(AText);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char AC) { return AC >= 'A' && AC <= 'Z' ? static_cast<char>(AC - 'A' + 'a') : AC; });
    return lower;
}

// A number with ADecimals decimals and the decimal mark AMark ("" when not finite; no "-0.00").
std::string PlainNumber(double AValue, int ADecimals, char AMark) {
    if (!std::isfinite(AValue)) {
        return {};
    }
    // Fixed notation of the largest double with up to 15 decimals still fits here. If to_chars
    // fails, the range is buffer..buffer and the text is empty.
    char buffer[400];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), AValue, std::chars_format::fixed,
                                      std::clamp(ADecimals, 0, 15));
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    // A value that rounds to zero loses its sign: -0.001 with 2 decimals gives "0.00", not
    // "-0.00".
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) {
        text.erase(0, 1);
    }
    // to_chars always writes '.', and fixed notation has no grouping marks, so the only character
    // replaced is the decimal point.
    std::replace(text.begin(), text.end(), '.', AMark);
    return text;
}

// The value a cell stores in a file: shares as proportions (a percentage becomes one).
std::optional<double> StoredValue(const TKJCell& ACell) {
    // Text cells, numbers without a value and non-finite values give nothing, and WriteSheet then
    // leaves the cell blank.
    if (!ACell.IsNumber() || !ACell.FValue || !std::isfinite(*ACell.FValue)) {
        return std::nullopt;
    }
    // A Percentage is held on a 0–100 scale and is divided here; a Share is already a proportion.
    // Either way the "0.00%" format shows 0.25 as 25.00%.
    return ACell.FKind == TKJCellKind::Percentage ? *ACell.FValue / 100.0 : *ACell.FValue;
}

// A CSV field: quoted when it holds the separator, a quote, a line break or leading/trailing spaces.
std::string CsvField(std::string_view AText, char ASeparator) {
    // Leading or trailing spaces also cause quoting. A quote inside is doubled, so 5"x becomes
    // "5""x" in quotes.
    const bool quote = AText.find_first_of(std::string{ASeparator, '"', '\n', '\r'}) != std::string_view::npos ||
                       (!AText.empty() && (AText.front() == ' ' || AText.back() == ' '));
    if (!quote) {
        return std::string(AText);
    }
    std::string field = "\"";
    for (const char c : AText) {
        field += c;
        if (c == '"') {
            field += '"';
        }
    }
    return field + "\"";
}

// A Share is multiplied by 100 so the CSV carries percents: 0.1234 with 2 decimals and the mark
// ',' gives 12,34, which CsvField quotes only if the separator is also ','. A Percentage is
// written as it stands.
std::string CsvCell(const TKJCell& ACell, const TKJCsvFormat& AFormat) {
    if (!ACell.IsNumber()) {
        return CsvField(ACell.FText, AFormat.FSeparator);
    }
    if (!ACell.FValue) {
        return {};
    }
    const double value = ACell.FKind == TKJCellKind::Share ? *ACell.FValue * 100.0 : *ACell.FValue;
    return CsvField(PlainNumber(value, ACell.FDecimals, AFormat.FDecimalMark), AFormat.FSeparator);
}

// The fields must already be escaped. An empty vector still writes a bare CRLF.
void AppendCsvLine(std::string& AOut, const std::vector<std::string>& AFields, char ASeparator) {
    for (std::size_t i = 0; i < AFields.size(); ++i) {
        if (i > 0) {
            AOut += ASeparator;
        }
        AOut += AFields[i];
    }
    AOut += "\r\n";
}

// The notes under a table: the weight and filter descriptions as the program writes them, and N.
std::vector<std::string> NoteLines(const TKJResultTable& ATable) {
    // Gives the weight note, then the filter note, each trimmed of trailing spaces and newlines
    // and dropped when nothing is left. The N line is not included here; CsvText and WriteSheet
    // add it after these lines.
    std::vector<std::string> lines;
    for (const std::string& note : {ATable.FWeightNote, ATable.FFilterNote}) {
        std::string line = note;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// ---- XLSX ---------------------------------------------------------------------------------------------------

// A temporary file that is removed when the object goes.
class TTempFile {
public:
    // mkstemp replaces the XXXXXX in place and creates the file, which reserves the name. The
    // descriptor is closed at once because libxlsxwriter opens the file by its path. On failure
    // FPath stays empty, and WriteXlsx checks for that.
    TTempFile() {
        std::error_code ec;
        std::string pattern = PathText(std::filesystem::temp_directory_path(ec) / "quantello-export-XXXXXX");
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            close(fd);
            FPath = pattern;
        }
    }
    // The file is removed only when the object goes, after WriteXlsx has read the bytes back.
    // Copying is deleted so that two objects never remove the same file.
    ~TTempFile() {
        if (!FPath.empty()) {
            std::remove(FPath.c_str());
        }
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// These handles belong to the workbook that made them. They stay valid until workbook_close and
// are not meant for another workbook.
struct TFormats {
    lxw_format* FTitle = nullptr;
    lxw_format* FHeader = nullptr;
    lxw_format* FStrong = nullptr;
    lxw_format* FShare = nullptr;
    lxw_format* FShareStrong = nullptr;
    lxw_format* FUtility = nullptr;
    lxw_format* FWhole = nullptr;
    lxw_format* FFixed2 = nullptr;
};

// The formats are made once per workbook and shared by every sheet. The header gets two align
// calls because horizontal centring and top alignment are separate settings.
TFormats MakeFormats(lxw_workbook* ABook) {
    TFormats formats;
    formats.FTitle = workbook_add_format(ABook);
    format_set_bold(formats.FTitle);
    format_set_font_size(formats.FTitle, 12);
    formats.FHeader = workbook_add_format(ABook);
    format_set_bold(formats.FHeader);
    format_set_text_wrap(formats.FHeader);
    format_set_align(formats.FHeader, LXW_ALIGN_CENTER);
    format_set_align(formats.FHeader, LXW_ALIGN_VERTICAL_TOP);
    format_set_bottom(formats.FHeader, LXW_BORDER_THIN);
    formats.FStrong = workbook_add_format(ABook);
    format_set_bold(formats.FStrong);
    formats.FShare = workbook_add_format(ABook);
    format_set_num_format(formats.FShare, kShareFormat);
    formats.FShareStrong = workbook_add_format(ABook);
    format_set_num_format(formats.FShareStrong, kShareFormat);
    format_set_bold(formats.FShareStrong);
    formats.FUtility = workbook_add_format(ABook);
    format_set_num_format(formats.FUtility, kUtilityFormat);
    formats.FWhole = workbook_add_format(ABook);
    format_set_num_format(formats.FWhole, "0");
    formats.FFixed2 = workbook_add_format(ABook);
    format_set_num_format(formats.FFixed2, "0.00");
    return formats;
}

// Share and Percentage both get the percentage format, because StoredValue has turned both into
// proportions. Count and Money get "0" for 0 decimals and "0.00" for any other count, so 3
// decimals still show as 2. Text returns nullptr, the default format.
lxw_format* NumberFormat(const TKJCell& ACell, const TFormats& AFormats) {
    switch (ACell.FKind) {
    case TKJCellKind::Share:
    case TKJCellKind::Percentage:
        return ACell.FStrong ? AFormats.FShareStrong : AFormats.FShare;
    case TKJCellKind::Utility:
        return AFormats.FUtility;
    case TKJCellKind::Count:
    case TKJCellKind::Money:
        return ACell.FDecimals == 0 ? AFormats.FWhole : AFormats.FFixed2;
    case TKJCellKind::Text:
        break;
    }
    return nullptr;
}

// The width a cell's text needs, in characters.
std::size_t CellWidth(const TKJCell& ACell) {
    return ACell.IsNumber() ? ACell.Text().size() + (ACell.FKind == TKJCellKind::Share ? 1 : 0)
                            : WidestLine(ACell.FText);
}

// Layout: the title in row 0, the headers in row 1, the rows from row 2, one blank row, the notes,
// then "N" with the filtered count in column B. The column count is the larger of the header count
// and the longest row, so data past the headers still gets a width.
void WriteSheet(lxw_worksheet* ASheet, const TKJResultTable& ATable, const TFormats& AFormats) {
    constexpr lxw_row_t kHeaderRow = 1;
    worksheet_write_string(ASheet, 0, 0, yac::LangStr(ATable.FTitle).c_str(), AFormats.FTitle);
    std::size_t cols = static_cast<std::size_t>(ATable.ColCount());
    for (const std::vector<TKJCell>& row : ATable.FRows) {
        cols = std::max(cols, row.size());
    }
    std::vector<std::size_t> widths(cols, 0);
    std::size_t headerLines = 1;
    for (int c = 0; c < ATable.ColCount(); ++c) {
        const std::string header = ATable.Header(c);
        worksheet_write_string(ASheet, kHeaderRow, static_cast<lxw_col_t>(c), header.c_str(), AFormats.FHeader);
        widths[static_cast<std::size_t>(c)] = WidestLine(header);
        headerLines =
            std::max(headerLines, static_cast<std::size_t>(std::count(header.begin(), header.end(), '\n')) + 1);
    }
    // Each header line gets 15 points of height, so a header with two line breaks makes the row 45
    // high. A header row of single lines keeps the default height.
    if (headerLines > 1) {
        worksheet_set_row(ASheet, kHeaderRow, 15.0 * static_cast<double>(headerLines), nullptr);
    }
    lxw_row_t r = kHeaderRow + 1;
    for (const std::vector<TKJCell>& row : ATable.FRows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            const TKJCell& cell = row[c];
            const auto col = static_cast<lxw_col_t>(c);
            if (cell.IsNumber()) {
                // A number cell without a stored value stays empty but still counts toward its
                // column's width.
                if (const std::optional<double> value = StoredValue(cell)) {
                    worksheet_write_number(ASheet, r, col, *value, NumberFormat(cell, AFormats));
                }
            } else if (!cell.FText.empty()) {
                worksheet_write_string(ASheet, r, col, cell.FText.c_str(), cell.FStrong ? AFormats.FStrong : nullptr);
            }
            // c is always below cols, because cols was raised to at least every row's size.
            widths[c] = std::max(widths[c], CellWidth(cell));
        }
        ++r;
    }
    // Leaves one blank row between the data and the notes.
    ++r;
    for (const std::string& line : NoteLines(ATable)) {
        worksheet_write_string(ASheet, r++, 0, line.c_str(), nullptr);
    }
    worksheet_write_string(ASheet, r, 0, "N", nullptr);
    worksheet_write_number(ASheet, r, 1, ATable.FFilteredN, AFormats.FWhole);
    for (std::size_t c = 0; c < cols; ++c) {
        const double width = std::clamp(static_cast<double>(widths[c]) + 2, kMinColWidth, kMaxColWidth);
        worksheet_set_column(ASheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
    }
    // Freezes the first two rows, so the title and the headers stay in view while scrolling.
    worksheet_freeze_panes(ASheet, kHeaderRow + 1, 0);
}

// Reads the temporary file back whole in binary. A failed open or a stream error gives nullopt,
// and WriteXlsx reports that it cannot read the file.
std::optional<std::string> ReadWhole(const std::string& APath) {
    std::ifstream in(APath, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return in.bad() ? std::nullopt : std::optional<std::string>(bytes.str());
}

} // namespace

// A linear search by exact label; when a label repeats, the first match wins.
std::string TKJProvenance::Value(std::string_view ABilingualLabel) const {
    for (const auto& [label, value] : FItems) {
        if (label == ABilingualLabel) {
            return value;
        }
    }
    return {};
}

// An empty setting means the language's own convention.
bool IsCsvSeparatorSetting(std::string_view ASetting) {
    return ASetting.empty() || ASetting == "comma" || ASetting == "semicolon" || ASetting == "tab";
}

// Polish defaults to ';' with ',' decimals and other languages to ',' with '.'. "comma" sets both
// the separator and '.', so a comma is never both separator and decimal mark. "semicolon" and
// "tab" change only the separator: English with "semicolon" gives ';' and '.'. An unknown setting
// keeps the default.
TKJCsvFormat CsvFormatFor(std::uint8_t ALang, std::string_view ASetting) {
    TKJCsvFormat format = ALang == yac::LangPL ? TKJCsvFormat{';', ','} : TKJCsvFormat{',', '.'};
    if (ASetting == "comma") {
        format = {',', '.'};
    } else if (ASetting == "semicolon") {
        format.FSeparator = ';';
    } else if (ASetting == "tab") {
        format.FSeparator = '\t';
    }
    return format;
}

// Each row is written with as many fields as it holds, not padded to the header count.
std::string CsvText(const TKJResultTable& ATable, const TKJCsvFormat& AFormat) {
    const char sep = AFormat.FSeparator;
    std::string out;
    AppendCsvLine(out, {CsvField(yac::LangStr(ATable.FTitle), sep)}, sep);
    std::vector<std::string> header;
    for (int c = 0; c < ATable.ColCount(); ++c) {
        header.push_back(CsvField(ATable.Header(c), sep));
    }
    AppendCsvLine(out, header, sep);
    for (const std::vector<TKJCell>& row : ATable.FRows) {
        std::vector<std::string> fields;
        for (const TKJCell& cell : row) {
            fields.push_back(CsvCell(cell, AFormat));
        }
        AppendCsvLine(out, fields, sep);
    }
    // An empty line separates the rows from the notes, as the blank row does in WriteSheet.
    out += "\r\n";
    for (const std::string& line : NoteLines(ATable)) {
        AppendCsvLine(out, {CsvField(line, sep)}, sep);
    }
    AppendCsvLine(out, {"N", std::to_string(ATable.FFilteredN)}, sep);
    return out;
}

// Works on code points, so the 31-character cut never splits a multibyte character. The listed
// ASCII characters and control characters become "_". Leading apostrophes and spaces go first.
// Trailing ones are removed inside build, after the cut, since the cut can expose new ones.
std::string LegalSheetName(std::string_view AWanted, std::vector<std::string>& ATaken) {
    std::vector<std::string> chars;
    for (std::string c : Characters(AWanted)) {
        if (c.size() == 1 && (std::string_view("[]:*?/\\").find(c[0]) != std::string_view::npos ||
                              static_cast<unsigned char>(c[0]) < 0x20)) {
            c = "_";
        }
        chars.push_back(std::move(c));
    }
    while (!chars.empty() && (chars.front() == "'" || chars.front() == " ")) {
        chars.erase(chars.begin());
    }
    const auto build = [&](const std::string& ASuffix) {
        std::vector<std::string> kept = chars;
        // The suffix's room is taken first: with " (2)", 4 characters, at most 27 characters of
        // the name are kept.
        kept.resize(std::min(kept.size(), kMaxSheetName - ASuffix.size()));
        while (!kept.empty() && (kept.back() == "'" || kept.back() == " ")) {
            kept.pop_back();
        }
        std::string name;
        for (const std::string& c : kept) {
            name += c;
        }
        // "Sheet" is used when nothing is left, as for the wish "'''".
        return (name.empty() ? std::string("Sheet") : name) + ASuffix;
    };
    // The comparison ignores case for ASCII letters only.
    const auto taken = [&](const std::string& AName) {
        return std::any_of(ATaken.begin(), ATaken.end(),
                           [&](const std::string& AOther) { return AsciiLower(AOther) == AsciiLower(AName); });
    };
    std::string name = build({});
    // Tries " (2)", " (3)" and so on until a name is free, so "Data" with "data" taken becomes
    // "Data (2)". The name chosen joins ATaken, so later calls avoid it.
    for (int n = 2; taken(name); ++n) {
        name = build(" (" + std::to_string(n) + ")");
    }
    ATaken.push_back(name);
    return name;
}

// Labels are put into the current language; values are used as given, both as text cells.
TKJResultTable ProvenanceTable(const TKJProvenance& AAbout) {
    TKJResultTable table;
    table.FTitle = "[PL]O eksporcie[EN]About this export";
    table.FColumns = {{"[PL]Pozycja[EN]Item", true}, {"[PL]Wartość[EN]Value", true}};
    for (const auto& [label, value] : AAbout.FItems) {
        table.FRows.push_back({TKJCell::Label(yac::LangStr(label)), TKJCell::Label(value)});
    }
    // The note under every table gives N: here the provenance's own, not 0.
    const std::string n = AAbout.Value("N");
    // When the "N" item is missing or not a number, from_chars leaves FFilteredN as the new table
    // had it.
    std::from_chars(n.data(), n.data() + n.size(), table.FFilteredN);
    return table;
}

// libxlsxwriter writes only to a named path, at workbook_close, so the workbook is built in a
// temporary file. Its bytes are then read and passed to the atomic writer, so the target is
// replaced only by a complete file.
bool WriteXlsx(const std::filesystem::path& APath, const TKJWorkbook& ABook, std::string* AError) {
    const auto fail = [&](const std::string& ACause) {
        if (AError != nullptr) {
            *AError = FailedWrite(APath, ACause);
        }
        return false;
    };
    TTempFile temp;
    if (temp.Path().empty()) {
        return fail("[PL]brak pliku tymczasowego[EN]no temporary file");
    }
    lxw_workbook* book = workbook_new(temp.Path().c_str());
    if (book == nullptr) {
        return fail("[PL]nie można utworzyć skoroszytu[EN]cannot create the workbook");
    }
    const TFormats formats = MakeFormats(book);
    std::vector<std::string> taken;
    const auto addSheet = [&](std::string_view AName, const TKJResultTable& ATable) {
        const std::string name = LegalSheetName(AName, taken);
        if (lxw_worksheet* sheet = workbook_add_worksheet(book, name.c_str())) {
            WriteSheet(sheet, ATable, formats);
            return true;
        }
        return false;
    };
    bool added = true;
    for (const TKJWorkbook::TSheet& sheet : ABook.FSheets) {
        // addSheet comes before && so that every sheet is still tried after one fails, while added
        // keeps the failure.
        added = addSheet(sheet.FName, sheet.FTable) && added;
    }
    if (!ABook.FAbout.FItems.empty()) {
        added = addSheet(yac::LangStr("[PL]O eksporcie[EN]About"), ProvenanceTable(ABook.FAbout)) && added;
    }
    // The close runs even after a failed sheet: it writes the file and frees the workbook, and the
    // file is complete only after it.
    const lxw_error closed = workbook_close(book);
    if (!added || closed != LXW_NO_ERROR) {
        return fail(std::string("[PL]błąd zapisu skoroszytu: [EN]workbook error: ") + lxw_strerror(closed));
    }
    const std::optional<std::string> bytes = ReadWhole(temp.Path());
    if (!bytes) {
        return fail("[PL]nie można odczytać pliku tymczasowego[EN]cannot read the temporary file");
    }
    // The temporary file is removed by temp's destructor when this returns.
    return xr::WriteFileAtomically(APath, *bytes, AError);
}

bool WriteCsv(const std::filesystem::path& APath, const TKJResultTable& ATable, const TKJCsvFormat& AFormat,
              std::string* AError) {
    return xr::WriteFileAtomically(APath, CsvText(ATable, AFormat), AError);
}

// The is_directory check rejects a path that exists but is not a folder.
bool WriteCsvFolder(const std::filesystem::path& AFolder, const TKJWorkbook& ABook, const TKJCsvFormat& AFormat,
                    std::vector<std::filesystem::path>* AWritten, std::string* AError) {
    std::error_code ec;
    std::filesystem::create_directories(AFolder, ec);
    if (ec || !std::filesystem::is_directory(AFolder, ec)) {
        if (AError != nullptr) {
            *AError = FailedWrite(AFolder, "[PL]nie można utworzyć folderu[EN]cannot create the folder");
        }
        return false;
    }
    const std::vector<std::string> names = CsvFileNames(ABook);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::filesystem::path path =
            AFolder / std::filesystem::path(std::u8string(names[i].begin(), names[i].end()));
        // Index i maps to FSheets[i] because CsvFileNames lists the sheets first, in order; the
        // only name past them is the provenance's. The first failed file stops the loop, and files
        // already written stay and are listed in AWritten.
        const TKJResultTable table = i < ABook.FSheets.size() ? ABook.FSheets[i].FTable : ProvenanceTable(ABook.FAbout);
        if (!WriteCsv(path, table, AFormat, AError)) {
            return false;
        }
        if (AWritten != nullptr) {
            AWritten->push_back(path);
        }
    }
    return true;
}

// The names are unique without regard to ASCII case. ".csv" is added afterwards, so the
// 31-character limit applies to the name without the extension.
std::vector<std::string> CsvFileNames(const TKJWorkbook& ABook) {
    std::vector<std::string> taken;
    std::vector<std::string> names;
    for (const TKJWorkbook::TSheet& sheet : ABook.FSheets) {
        names.push_back(LegalSheetName(sheet.FName, taken) + ".csv");
    }
    if (!ABook.FAbout.FItems.empty()) {
        names.push_back(LegalSheetName(yac::LangStr("[PL]O eksporcie[EN]About"), taken) + ".csv");
    }
    return names;
}

} // namespace kj
