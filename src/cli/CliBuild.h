#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// `quantello build`: a project container from a JSON build description and a CSV table of
// respondents (the format is described in README.md, "Command line").
namespace cli {

// One block of a container: its identifier and its plaintext.
struct TBuildBlock {
    std::uint8_t FID = 0;
    std::string FPlain;
};

// What a build description yields before encryption: block 0 (definition text), block 1 (record
// table), both Windows-1250 bytes, then the optional logo (99) and survey descriptions (100-102).
struct TBuiltProject {
    std::string FSurveyID;
    std::vector<TBuildBlock> FBlocks;
};

// Reads and checks the description ASpecPath and the files it names (relative to its folder), and
// checks the result with the project loader itself. Throws ECli with a one-line message in ALang
// (1 Polish, 2 English) naming the file and, where known, the line or the JSON element.
TBuiltProject BuildProjectBlocks(const std::filesystem::path& ASpecPath, std::uint8_t ALang);

// The same from texts (for tests and fuzzing): the description's "records" entry names the table
// in messages only, ACsv is the table; logo and description files are read relative to AFolder.
TBuiltProject BuildProjectBlocksFromText(std::string_view AJson, const std::string& ACsv,
                                         const std::filesystem::path& AFolder, std::uint8_t ALang);

// BuildProjectBlocks, then writes the container to AOutPath atomically (an old file stays intact on
// failure).
void BuildProject(const std::filesystem::path& ASpecPath, const std::filesystem::path& AOutPath, std::uint8_t ALang);

} // namespace cli
