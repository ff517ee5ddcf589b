#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The CSV table of respondents that `quantello build` reads: comma-separated, the first line the
// column names, fields in double quotes with "" for a quote (line breaks allowed inside), blank lines
// skipped, UTF-8 with or without a byte-order mark.
namespace cli {

struct TCsv {
    std::vector<std::string> FHeader;
    std::vector<std::vector<std::string>> FRows; // as many fields as FHeader
    std::vector<int> FLines;                     // 1-based line of each row
};

// Reads the table AText. Throws ECli with a one-line message in ALang (1 Polish, 2 English) naming
// AFile and the line: an unterminated quote, a row of another length, no header line, no data lines,
// a repeated column name.
TCsv ReadCsv(std::string_view AText, const std::string& AFile, std::uint8_t ALang);

} // namespace cli
