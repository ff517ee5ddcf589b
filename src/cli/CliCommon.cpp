/*
 * Small helpers shared by the command-line tool's messages: quoting a text, collapsing any text to
 * one line, turning a path into UTF-8 text, and reading a whole file. ReadFileBytes checks for a
 * missing path first, then a folder, then a failed open, then a failed read, so the message it
 * throws names the first of these that applies.
 */
#include "cli/CliCommon.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"

namespace cli {

std::string Quoted(std::string_view AText) {
    return "'" + std::string(AText) + "'";
}

// Each run of CR, LF, tab or space becomes a single blank, leading blanks are dropped because out
// is still empty, and a trailing blank is trimmed at the end. For example, "a\r\n  b " becomes "a
// b".
std::string OneLine(std::string_view AText) {
    std::string out;
    out.reserve(AText.size());
    for (const char ch : AText) {
        const bool blank = ch == '\r' || ch == '\n' || ch == '\t' || ch == ' ';
        if (blank) {
            if (!out.empty() && out.back() != ' ') {
                out.push_back(' ');
            }
        } else {
            out.push_back(ch);
        }
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

std::string OneLine(const yac::EYAC& AError, std::uint8_t ALang) {
    return OneLine(AError.TextFor(ALang));
}

std::string PathText(const std::filesystem::path& APath) {
    // u8string gives std::u8string, and its chars are copied one by one into a std::string, so the
    // bytes stay UTF-8.
    const auto text = APath.u8string();
    return std::string(text.begin(), text.end());
}

std::string ReadFileBytes(const std::filesystem::path& APath, std::uint8_t ALang) {
    std::error_code ec;
    // With the error_code overload, a failed check returns false instead of throwing, so it is
    // reported as "file not found".
    if (!std::filesystem::exists(APath, ec)) {
        throw ECli(PathText(APath) + ": " + Bilingual("plik nie istnieje", "file not found", ALang));
    }
    if (std::filesystem::is_directory(APath, ec)) {
        throw ECli(PathText(APath) + ": " + Bilingual("to jest folder, nie plik", "is a folder, not a file", ALang));
    }
    std::ifstream in(APath, std::ios::binary);
    if (!in) {
        throw ECli(PathText(APath) + ": " + Bilingual("nie można otworzyć pliku", "cannot open the file", ALang));
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Only bad() counts as a read error, so an empty file gives an empty string.
    if (in.bad()) {
        throw ECli(PathText(APath) + ": " + Bilingual("błąd odczytu pliku", "cannot read the file", ALang));
    }
    return std::move(buffer).str();
}

} // namespace cli
