#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/files/KJProjectWriter.h"

// `quantello build`: a project container from a JSON build description and a CSV table of
// respondents (the format is described in README.md, "Command line"). The description is read by
// CliBuildSpec, the table by CliCsv; the model's project writer lays out and writes the container.
namespace cli {

// Reads and checks the description ASpecPath and the files it names (relative to its folder), and
// checks the result with the project loader itself: the project ready to be written (block 0, the
// definition text, and block 1, the record table, both Windows-1250 bytes; then the optional logo and
// survey descriptions). Throws ECli with a one-line message in ALang (1 Polish, 2 English) naming the
// file and, where known, the line or the JSON element.
kj::TKJProjectWriter BuildProjectBlocks(const std::filesystem::path& ASpecPath, std::uint8_t ALang);

// The same from texts (for tests and fuzzing): the description's "records" entry names the table
// in messages only, ACsv is the table; logo and description files are read relative to AFolder.
kj::TKJProjectWriter BuildProjectBlocksFromText(std::string_view AJson, const std::string& ACsv,
                                                const std::filesystem::path& AFolder, std::uint8_t ALang);

// BuildProjectBlocks, then writes the container to AOutPath atomically (an old file stays intact on
// failure).
void BuildProject(const std::filesystem::path& ASpecPath, const std::filesystem::path& AOutPath, std::uint8_t ALang);

} // namespace cli
