#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/files/KJProjectWriter.h"

// The build description of `quantello build`, read from its JSON (the format is described in
// README.md, "Command line"): the project without its records, and where the records and the optional
// files are.
namespace cli {

// Numbers beyond this magnitude have no fixed form the definition reader takes.
inline constexpr double kMaxMagnitude = 1e12;

struct TBuildSpec {
    kj::TKJProjectContent FProject;                      // no records yet: every per-record list is empty
    std::filesystem::path FRecords;                      // the CSV table of respondents
    std::vector<std::string> FVarColumns;                // per variable: its column in the table
    std::vector<std::string> FWeightColumns;             // per weight: its column; empty when not in the data
    std::vector<std::vector<std::string>> FLevelColumns; // per attribute, per level: its utilities' column
    std::filesystem::path FLogo;                         // the optional files; empty when not given
    std::filesystem::path FRtfAny;
    std::filesystem::path FRtfPL;
    std::filesystem::path FRtfEN;
};

// Reads and checks the description AJson; file names in it are taken relative to AFolder. Throws ECli
// with a one-line message in ALang (1 Polish, 2 English) naming ASpecName and the JSON element.
TBuildSpec ReadBuildSpec(std::string_view AJson, const std::string& ASpecName, const std::filesystem::path& AFolder,
                         std::uint8_t ALang);

} // namespace cli
