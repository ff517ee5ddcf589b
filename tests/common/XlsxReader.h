#pragma once

// Reading written workbooks back in tests: the zip entries (stored or deflated, inflated with zlib)
// and, of an XLSX workbook, its sheets' names and cells (shared strings resolved, numbers as numbers).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test {

// The entries of the zip archive APath, by name; nothing when it is not a readable zip archive.
std::optional<std::map<std::string, std::string>> ReadZipEntries(const std::filesystem::path& APath);

struct TXlsxCell {
    bool FNumber = false;
    double FValue = 0;
    std::string FText;
    int FStyle = 0; // the cell's style index (its number format lives there)
};

struct TXlsxSheet {
    std::string FName;
    std::map<std::pair<int, int>, TXlsxCell> FCells; // by (row, column), both from 0
    std::string FXml;                                // the sheet's own XML (panes, columns)
    const TXlsxCell* Cell(int ARow, int ACol) const {
        const auto it = FCells.find({ARow, ACol});
        return it == FCells.end() ? nullptr : &it->second;
    }
};

struct TXlsxBook {
    std::vector<TXlsxSheet> FSheets;
    std::string FStylesXml;
    const TXlsxSheet* Sheet(const std::string& AName) const;
    // The number format code of style AStyle ("0.00%"); empty for the general format.
    std::string NumberFormat(int AStyle) const;
};

std::optional<TXlsxBook> ReadXlsx(const std::filesystem::path& APath);

} // namespace test
