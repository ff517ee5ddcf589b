#pragma once

// Result tables out to files: a workbook (XLSX, one sheet per table and an "About" sheet saying where
// the figures came from) and CSV (one table per file). Both read only TKJResultTable, and both write
// through the atomic save (a temporary file renamed over the target), so a failed export leaves no
// partial file and an older file intact.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/results/KJResultTable.h"

namespace kj {

// The provenance of an export, one line a fact: a label in both languages ("[PL]...[EN]...") and its
// value in the current language. Facts that do not exist yet are simply not added.
struct TKJProvenance {
    std::vector<std::pair<std::string, std::string>> FItems;
    void Add(std::string ABilingualLabel, std::string AValue) {
        FItems.emplace_back(std::move(ABilingualLabel), std::move(AValue));
    }
    // The value of the fact labelled ABilingualLabel; empty when absent.
    std::string Value(std::string_view ABilingualLabel) const;
};

// A workbook: its sheets in order (each a table under a wished name, made legal and unique when
// written) and the provenance written on the "About" sheet.
struct TKJWorkbook {
    struct TSheet {
        std::string FName;
        TKJResultTable FTable;
    };
    std::vector<TSheet> FSheets;
    TKJProvenance FAbout;
    void Add(std::string AName, TKJResultTable ATable) { FSheets.push_back({std::move(AName), std::move(ATable)}); }
};

// How a CSV file writes its fields: the separator and the decimal mark of its numbers.
struct TKJCsvFormat {
    char FSeparator = ',';
    char FDecimalMark = '.';
};
// The convention of language ALang (yac::LangPL: ";" and ","; otherwise "," and "."), unless ASetting
// (the user settings' CsvSeparator: "comma", "semicolon", "tab" or empty for the language's) names
// another separator; a comma separator always takes "." decimals and any other ",", unless the
// language's own convention already applies.
TKJCsvFormat CsvFormatFor(std::uint8_t ALang, std::string_view ASetting = {});
// Whether ASetting is a value CsvFormatFor knows.
bool IsCsvSeparatorSetting(std::string_view ASetting);

// The table as CSV (RFC 4180: fields holding the separator, a quote or a line break are quoted, quotes
// doubled, lines ended by CRLF), UTF-8 without a byte order mark: the title line, the header line, the
// rows, then the notes (weight, filter, N). Numbers are written plainly (shares as percents, without
// "%", with the table's decimals), so that a spreadsheet reads them as numbers.
std::string CsvText(const TKJResultTable& ATable, const TKJCsvFormat& AFormat);

// A sheet name Excel accepts, unique among ATaken (compared in any letter case), which it joins: the
// characters []:*?/\ become "_", no apostrophe at either end, at most 31 characters ("Sheet" when
// nothing is left); a name taken already gets " (2)", " (3)"... within the 31.
std::string LegalSheetName(std::string_view AWanted, std::vector<std::string>& ATaken);

// Writes the workbook to APath. Numbers are numeric cells with number formats (shares as percentages
// with two decimals, utilities with three), the title and the headers in the current language and
// frozen, the columns as wide as their texts. Returns false with a bilingual message naming the file
// in AError when it cannot be written; nothing is left at APath then (an older file stays as it was).
bool WriteXlsx(const std::filesystem::path& APath, const TKJWorkbook& ABook, std::string* AError = nullptr);

// Writes the table as CSV to APath (see CsvText), the same way.
bool WriteCsv(const std::filesystem::path& APath, const TKJResultTable& ATable, const TKJCsvFormat& AFormat,
              std::string* AError = nullptr);

// The file names WriteCsvFolder gives the sheets of ABook ("<legal sheet name>.csv"), About last.
std::vector<std::string> CsvFileNames(const TKJWorkbook& ABook);

// Writes one CSV file per sheet into the folder AFolder (made when missing): "<legal sheet name>.csv",
// and "About.csv" with the provenance. Returns the files written; on failure false and AError.
bool WriteCsvFolder(const std::filesystem::path& AFolder, const TKJWorkbook& ABook, const TKJCsvFormat& AFormat,
                    std::vector<std::filesystem::path>* AWritten = nullptr, std::string* AError = nullptr);

// The "About" sheet as a table: label and value columns, one row a fact.
TKJResultTable ProvenanceTable(const TKJProvenance& AAbout);

} // namespace kj
