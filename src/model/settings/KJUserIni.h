#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/settings/KJUser.h"

// The text of the settings file 'ZTW.ini' (Windows INI syntax, UTF-8): reading it into a TKJVUser and
// writing one out. Values are quoted and escaped as the toolkit's INI settings write them (quotes
// around a value holding ',', ';', '=' or outer blanks; '\' escapes, "\xHHHH" for a code unit), so a
// file written by earlier versions reads the same. Sections other than "User", "RecentFiles" and
// "Window" (where the main window and the conjoint divider were left) are kept as they are.
namespace kj {

struct TKJUserIniRead {
    // The 1-based line where reading stopped, 0 when it read to the end: a line that is not a section,
    // a "key=value" line, a comment or blank (not UTF-8, a NUL byte, an unclosed quote or bracket).
    // Everything from there on keeps its default.
    int FStopLine = 0;
    // The first line whose "User" value was refused (that field keeps its default), 0 when none.
    int FRefusedLine = 0;
    // The lines of the other sections read before any stop, header lines included.
    std::vector<std::string> FOtherSections;

    bool Damaged() const { return FStopLine != 0 || FRefusedLine != 0; }
};

// Reads AText into AUser: the "User" values through TKJVUser::SetIniValue, then "File0" up to
// "File<FRecentFilesCount-1>" of "RecentFiles" that exist, appended in that order. Never throws.
TKJUserIniRead ReadUserIniText(std::string_view AText, TKJVUser& AUser);

// The file's text: "User" with "Lang" first and the other values in their order, "RecentFiles" and
// "Window" when there is something to keep, then AOtherSections.
std::string UserIniText(const TKJVUser& AUser, const std::vector<std::string>& AOtherSections = {});

// The bilingual "[PL]…[EN]…" note for a damaged read of AFileName: where and what was used instead.
std::string UserIniDamageMessage(const std::string& AFileName, const TKJUserIniRead& ARead);

// One value as the file holds it, and back (exposed for tests).
std::string IniEscapedValue(std::string_view AValue);
// False when the value is malformed (an unterminated quote, an escape past the last code point).
bool IniUnescapedValue(std::string_view ARaw, std::string& AValue);

} // namespace kj
