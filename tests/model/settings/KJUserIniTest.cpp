// The settings file's text: how much of a damaged file is read, and values that survive the trip
// through the file whatever they hold.
#include "model/settings/KJUserIni.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using kj::TKJVUser;

// One row of the read table: the text given to ReadUserIniText and what must hold afterwards. Line
// numbers count from 1, and 0 in FStop or FRefused means reading met no such line, as the
// undamaged cases show.
struct TReadCase {
    const char* FName;
    std::string FText;
    int FFontSize; // expected after reading
    int FRowSize;  // expected after reading
    int FStop;     // expected FStopLine
    int FRefused;  // expected FRefusedLine
    int FRecent;   // expected number of recent files
};

// gtest finds this overload through argument-dependent lookup, so a failing case is printed by its
// name instead of as raw struct bytes.
void PrintTo(const TReadCase& ACase, std::ostream* AOut) {
    *AOut << ACase.FName;
}

class UserIniRead : public ::testing::TestWithParam<TReadCase> {};

// Values read before the damage stay in the profile. A value that is only refused records its line
// and lets reading go on, while damage records FStopLine and ends the read.
TEST_P(UserIniRead, ReadsAsFarAsValid) {
    const TReadCase& c = GetParam();
    TKJVUser user;
    const kj::TKJUserIniRead read = kj::ReadUserIniText(c.FText, user);
    EXPECT_EQ(user.FFontSize, c.FFontSize);
    EXPECT_EQ(user.FRowSize, c.FRowSize);
    EXPECT_EQ(read.FStopLine, c.FStop);
    EXPECT_EQ(read.FRefusedLine, c.FRefused);
    EXPECT_EQ(static_cast<int>(user.FRecentFiles.size()), c.FRecent);
}

const std::string kWhole = "[User]\nFontSize=12\nRowSize=30\n[RecentFiles]\nFile0=/a.ztw\nFile1=/b.ztw\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, UserIniRead,
    ::testing::Values(
        TReadCase{"Whole", kWhole, 12, 30, 0, 0, 2},
        TReadCase{"WindowsLineEnds", "[User]\r\nFontSize=12\r\nRowSize=30\r\n", 12, 30, 0, 0, 0},
        TReadCase{"NoLastLineEnd", "[User]\nFontSize=12\nRowSize=30", 12, 30, 0, 0, 0},
        TReadCase{"CommentsAndBlanks", "; made by hand\n\n[User] ; main\n# old\nFontSize=12 ; big\n", 12, 18, 0, 0, 0},
        TReadCase{"CutInTheMiddleOfALine", kWhole.substr(0, 28), 12, 18, 0, 3, 0},
        TReadCase{"GarbageAfterAValue", "[User]\nFontSize=12\n\x01\x02\x03\nRowSize=30\n", 12, 18, 3, 0, 0},
        TReadCase{"NulBytes", std::string("[User]\nFontSize=12\nRow\0Size=30\n", 31), 12, 18, 3, 0, 0},
        TReadCase{"NotUtf8", "[User]\nFontSize=12\n[RecentFiles]\nFile0=/\xe9t\xe9.ztw\nFile1=/b.ztw\n", 12, 18, 4, 0,
                  0},
        TReadCase{"UnclosedSection", "[User\nFontSize=12\n", 8, 18, 1, 0, 0},
        TReadCase{"UnclosedQuote", "[User]\nFontSize=\"12\nRowSize=30\n", 8, 18, 2, 0, 0},
        TReadCase{"LineWithoutEquals", "[User]\nFontSize=12\nRowSize\n", 12, 18, 3, 0, 0},
        TReadCase{"RefusedValueReadingGoesOn", "[User]\nFontSize=99\nRowSize=30\n", 8, 30, 0, 2, 0},
        TReadCase{"RefusedValueThenDamage", "[User]\nFontSize=x\nRowSize=30\n[\n", 8, 30, 4, 2, 0},
        TReadCase{"LastOfARepeatedKeyWins", "[User]\nFontSize=10\nFontSize=11\n", 11, 18, 0, 0, 0},
        TReadCase{"UnknownKeysAndSectionsAreNoDamage", "[Other]\nx y z=\"\n[User]\nColour=red\nFontSize=9\n", 9, 18, 0,
                  0, 0},
        TReadCase{"RecentFilesUpToTheCount",
                  "[RecentFiles]\nFile0=/0\nFile1=/1\nFile2=/2\nFile3=/3\nFile4=/4\nFile5=/5\nFile6=/6\nFile7=/7\n"
                  "File8=/8\nFile9=/9\nFile10=/10\n",
                  8, 18, 0, 0, 10},
        TReadCase{"Empty", "", 8, 18, 0, 0, 0}),
    [](const auto& AInfo) { return std::string(AInfo.param.FName); });

// Texts that need quoting or escaping come back unchanged from the file, recent files included.
TEST(UserIni, ValuesRoundTrip) {
    // Separators, spaces at both ends, quotes, backslashes, non-ASCII UTF-8, control bytes, a
    // leading "@", the empty text, a literal "\x41" that must not be read as an escape, and NULs
    // given by length. The literal "...\x01" "1" is split so the greedy hex escape stops after 01.
    const std::vector<std::string> values = {
        "/home/ana/studies/tea.ztw",
        "/a, b; c = d.ztw",
        " leading and trailing ",
        "\"quoted\" \\ back\\",
        "żółć/łódź.ztw",
        "tab\there\nline\x01"
        "1",
        "@at the start",
        "",
        "x\\x41",
        std::string("\0\0\0\t", 4),
        "\ttab first",
        "tab last\t",
    };
    // The escape pair alone first. ASSERT stops the test when unescaping fails, so back is never
    // compared while half-filled, and the message shows the escaped form.
    for (const std::string& value : values) {
        std::string back;
        ASSERT_TRUE(kj::IniUnescapedValue(kj::IniEscapedValue(value), back)) << value;
        EXPECT_EQ(back, value) << kj::IniEscapedValue(value);
    }
    TKJVUser user;
    // AddRecentFile puts each name in front, so adding in reverse leaves FRecentFiles in the order
    // of values.
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        user.AddRecentFile(*it);
    }
    // The twelve values exceed the default count of 10, and both writing and reading cut to the
    // count. That is why the reading profile gets the same count on the next lines.
    user.FRecentFilesCount = static_cast<int>(values.size());
    user.FFontSize = 14;
    TKJVUser read;
    read.FRecentFilesCount = user.FRecentFilesCount;
    // The whole file is written and read back. No damage may be reported, and every recent name
    // must come back byte for byte next to an ordinary setting.
    const kj::TKJUserIniRead result = kj::ReadUserIniText(kj::UserIniText(user), read);
    EXPECT_FALSE(result.Damaged());
    EXPECT_EQ(read.FRecentFiles, user.FRecentFiles);
    EXPECT_EQ(read.FFontSize, 14);
}

// Escapes of files written by earlier versions: "\xHHHH" code units (pairs of them for characters
// beyond the first plane), octal, the C escapes, an escaped "@@".
TEST(UserIni, ReadsTheEscapesOfEarlierFiles) {
    // Raw text as an older file holds it, paired with the value it must give. Unquoted surrounding
    // spaces are trimmed, quotes keep them, and a ";" after the value starts a comment.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\\x17c\\xf3\\x142\\x107", "żółć"},
        {"\\xd83d\\xde00", "\xF0\x9F\x98\x80"},
        {"a\\101b", "aAb"},
        {"\\t\\\"\\;", "\t\";"},
        {"@@x", "@x"},
        {"  spaced  ", "spaced"},
        {"\"  kept  \"", "  kept  "},
        {"a ; comment", "a"},
    };
    for (const auto& [raw, expected] : cases) {
        std::string value;
        ASSERT_TRUE(kj::IniUnescapedValue(raw, value)) << raw;
        EXPECT_EQ(value, expected) << raw;
    }
    // Each malformed text must make unescaping fail and leave the output as it was: an open quote,
    // a trailing backslash, "\x" with no digits, either half of a pair standing alone, and a code
    // past the Unicode maximum of 10FFFF.
    for (const std::string raw : {"\"open", "end\\", "\\x", "\\xd83d", "\\xde00", "\\x110000"}) {
        std::string value = "kept";
        EXPECT_FALSE(kj::IniUnescapedValue(raw, value)) << raw;
        EXPECT_EQ(value, "kept");
    }
}

// A project path that is not UTF-8 (a folder named in another encoding) is left out of the written
// list instead of damaging the file; the names after it keep their order.
TEST(UserIni, RecentNameThatIsNotUtf8IsLeftOut) {
    // After the three additions the list is a, the non-UTF-8 name, then c. Writing drops the
    // middle name, and a and c keep their relative order.
    TKJVUser user;
    for (const char* name : {"/c.ztw", "/\x92\x8d/b.ztw", "/a.ztw"}) {
        user.AddRecentFile(name);
    }
    TKJVUser read;
    const kj::TKJUserIniRead result = kj::ReadUserIniText(kj::UserIniText(user), read);
    EXPECT_FALSE(result.Damaged());
    EXPECT_EQ(read.FRecentFiles, (std::vector<std::string>{"/a.ztw", "/c.ztw"}));
}

// Sections the profile does not know are written back as they were read.
TEST(UserIni, KeepsOtherSections) {
    TKJVUser user;
    // The stray "\r\r" before the line end is stripped from "Key=1". Comment lines and spacing
    // inside other sections are kept as they were, while the [User] section is parsed and not
    // stored among them.
    const auto read =
        kj::ReadUserIniText("[Other]\nKey=1\r\r\n[User]\nFontSize=9\n[More]\n; note\nA = \"b,c\"\n", user);
    EXPECT_EQ(read.FOtherSections, (std::vector<std::string>{"[Other]", "Key=1", "[More]", "; note", "A = \"b,c\""}));
    // The kept lines are written back together with "\n" line ends, alongside the profile's own
    // values.
    const std::string text = kj::UserIniText(user, read.FOtherSections);
    EXPECT_NE(text.find("[Other]\nKey=1\n[More]\n; note\nA = \"b,c\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("FontSize=9\n"), std::string::npos) << text;
}

TEST(UserIni, DamageMessageNamesTheFileAndLine) {
    const std::string stopped = kj::UserIniDamageMessage("/home/a/ZTW.ini", {7, 3, {}});
    EXPECT_NE(stopped.find("[PL]Plik ustawień /home/a/ZTW.ini jest uszkodzony od wiersza 7"), std::string::npos);
    EXPECT_NE(stopped.find("[EN]The settings file /home/a/ZTW.ini is damaged from line 7"), std::string::npos);
    const std::string value = kj::UserIniDamageMessage("/home/a/ZTW.ini", {0, 3, {}});
    EXPECT_NE(value.find("at line 3"), std::string::npos);
}

} // namespace
