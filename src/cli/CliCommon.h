#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "yac/YACLangStr.h"

namespace yac {
class EYAC;
}

// Shared pieces of the command-line tool: its error type, file reading and the bilingual message of
// a library error as one line.
namespace cli {

// A failure of a subcommand: the message is one line, already in the chosen language.
class ECli : public std::runtime_error {
public:
    explicit ECli(const std::string& AMessage) : std::runtime_error(AMessage) {}
};

// The text in single quotes, for messages: 'text'.
std::string Quoted(std::string_view AText);

// Bilingual(APolish, AEnglish, ALang): the message in the tool's language (1 Polish, 2 English).
using yac::Bilingual;

// The library error in ALang with its file and position, on one line (line breaks become blanks).
std::string OneLine(const yac::EYAC& AError, std::uint8_t ALang);
// Line breaks and runs of blanks of any text collapsed to single blanks.
std::string OneLine(std::string_view AText);

// The whole file as bytes; ECli naming the file when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& APath, std::uint8_t ALang);

// Text of a path for messages (UTF-8).
std::string PathText(const std::filesystem::path& APath);

} // namespace cli
