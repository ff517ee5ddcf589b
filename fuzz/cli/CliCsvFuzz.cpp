// Hostile bytes as the respondent table of `quantello build`: the table is read (every row as long
// as the header, row lines ascending) or refused with a message naming the file and a line; a table
// that reads, written back with every field quoted, reads again to the same table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/CliCommon.h"
#include "cli/CliCsv.h"

namespace {

std::string CsvField(const std::string& AField) {
    std::string out = "\"";
    for (const char c : AField) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

std::string Written(const cli::TCsv& ATable) {
    std::string text;
    const auto row = [&](const std::vector<std::string>& AFields) {
        for (std::size_t i = 0; i < AFields.size(); ++i) {
            text += (i == 0 ? "" : ",") + CsvField(AFields[i]);
        }
        text += "\r\n";
    };
    row(ATable.FHeader);
    for (const auto& fields : ATable.FRows) {
        row(fields);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    const std::string_view text(AData == nullptr ? "" : reinterpret_cast<const char*>(AData), ASize);
    cli::TCsv table;
    try {
        table = cli::ReadCsv(text, "fuzz.csv", ASize % 2 == 0 ? 2 : 1);
    } catch (const cli::ECli& e) {
        if (std::string_view(e.what()).find("fuzz.csv") == std::string_view::npos) {
            std::abort();
        }
        return 0;
    }
    if (table.FHeader.empty() || table.FRows.empty() || table.FRows.size() != table.FLines.size()) {
        std::abort();
    }
    for (std::size_t r = 0; r < table.FRows.size(); ++r) {
        if (table.FRows[r].size() != table.FHeader.size() || table.FLines[r] < 2 ||
            (r > 0 && table.FLines[r] <= table.FLines[r - 1])) {
            std::abort();
        }
    }
    const cli::TCsv again = cli::ReadCsv(Written(table), "again.csv", 2);
    if (again.FHeader != table.FHeader || again.FRows != table.FRows) {
        std::abort();
    }
    return 0;
}
