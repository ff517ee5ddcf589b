/*
 * Checks the string helpers from yac/YACStrings.h against tables of inputs and expected results,
 * with one test per helper or small group of helpers. The tables cover empty texts, negative
 * counts, overflowing numbers and characters around the digit ranges. Contract violations are
 * observed through a counting handler installed with SetContractHandler and restored afterwards.
 */
#include "yac/YACStrings.h"

#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "yac/YACClasses.h"

namespace {

// Counts reported violations; the test resets it after installing CountViolation.
int gViolations = 0;
void CountViolation(const char*) {
    ++gViolations;
}

// The replacement is never searched again, so "a" to "aa" in "aa" gives "aaaa". In "aaa" the
// pattern "aa" matches only at the start, and the remaining "a" gives "ba".
TEST(YACStrings, ReplaceAllStrReplacesLeftToRightWithoutRescanning) {
    struct Case {
        const char* FText;
        const char* FPattern;
        const char* FReplacement;
        const char* FExpected;
    };
    const Case cases[] = {
        {"a,b,c", ",", ", ", "a, b, c"}, {"aaa", "aa", "b", "ba"},     {"abc", "x", "y", "abc"},
        {"aa", "a", "aa", "aaaa"},       {"", "a", "b", ""},           {"xaxa", "xa", "", ""},
        {"\r\n\r\n", "\r\n", " ", "  "}, {"abab", "ab", "ba", "baba"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(yac::ReplaceAllStr(c.FText, c.FPattern, c.FReplacement), c.FExpected) << c.FText;
    }
}

// An empty pattern is reported exactly once and the text comes back unchanged.
TEST(YACStrings, ReplaceAllStrWithEmptyPatternIsAContractViolationAndKeepsTheText) {
    const auto previous = yac::SetContractHandler(&CountViolation);
    gViolations = 0;
    EXPECT_EQ(yac::ReplaceAllStr("abc", "", "x"), "abc");
    EXPECT_EQ(gViolations, 1);
    yac::SetContractHandler(previous);
}

// CommonPrefix compares case-sensitively. HeadStr and TailStr clamp the count to between 0 and the
// length, and Spaces of a non-positive count is empty.
TEST(YACStrings, PrefixHeadTailAndSpaces) {
    EXPECT_EQ(yac::CommonPrefix("abcd", "abxd"), "ab");
    EXPECT_EQ(yac::CommonPrefix("abc", "abc"), "abc");
    EXPECT_EQ(yac::CommonPrefix("ab", "abc"), "ab");
    EXPECT_EQ(yac::CommonPrefix("Abc", "abc"), "");
    EXPECT_EQ(yac::CommonPrefix("", "abc"), "");

    EXPECT_EQ(yac::HeadStr("abcdef", 2), "ab");
    EXPECT_EQ(yac::HeadStr("ab", 5), "ab");
    EXPECT_EQ(yac::HeadStr("ab", 0), "");
    EXPECT_EQ(yac::HeadStr("ab", -3), "");
    EXPECT_EQ(yac::TailStr("abcdef", 2), "ef");
    EXPECT_EQ(yac::TailStr("ab", 5), "ab");
    EXPECT_EQ(yac::TailStr("ab", 0), "");
    EXPECT_EQ(yac::TailStr("ab", -1), "");

    EXPECT_EQ(yac::Spaces(3), "   ");
    EXPECT_EQ(yac::Spaces(0), "");
    EXPECT_EQ(yac::Spaces(-2), "");
}

// Only the first separator splits. A missing or empty separator leaves the whole text before and
// nothing after.
TEST(YACStrings, SplitAtFirst) {
    struct Case {
        const char* FText;
        const char* FSeparator;
        const char* FBefore;
        const char* FAfter;
    };
    const Case cases[] = {
        {"key=value=x", "=", "key", "value=x"},
        {"novalue", "=", "novalue", ""},
        {"=x", "=", "", "x"},
        {"a::b::c", "::", "a", "b::c"},
        {"", "=", "", ""},
        {"abc", "", "abc", ""},
    };
    for (const Case& c : cases) {
        const auto [before, after] = yac::SplitAtFirst(c.FText, c.FSeparator);
        EXPECT_EQ(before, c.FBefore) << c.FText;
        EXPECT_EQ(after, c.FAfter) << c.FText;
    }
}

// PosStr gives the 1-based position of the first match, or 0 when there is none or the part is
// empty. CountOccurrences counts overlapping matches: "aa" in "xaaaa" starts at positions 2, 3 and
// 4, so 3.
TEST(YACStrings, PosStrAndCountOccurrences) {
    struct Case {
        const char* FText;
        const char* FPart;
        int FPos;
        int FCount;
    };
    const Case cases[] = {
        {"aaa", "aa", 1, 2}, {"abcabc", "bc", 2, 2}, {"abc", "x", 0, 0},   {"abc", "", 0, 0},
        {"", "a", 0, 0},     {"xaaaa", "aa", 2, 3},  {"abc", "abc", 1, 1}, {"ab", "abc", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(yac::PosStr(c.FText, c.FPart), c.FPos) << c.FText << " / " << c.FPart;
        EXPECT_EQ(yac::CountOccurrences(c.FText, c.FPart), c.FCount) << c.FText << " / " << c.FPart;
    }
}

// Each pair of delimiters becomes one, read from the left; an unpaired delimiter stays, so three
// quotes become two.
TEST(YACStrings, UndoubleStr) {
    struct Case {
        const char* FText;
        char FDelimiter;
        const char* FExpected;
    };
    const Case cases[] = {
        {"a\"\"b\"\"\"\"", '"', "a\"b\"\""},
        {"a\"\"\"b", '"', "a\"\"b"},
        {"abc", '"', "abc"},
        {"''", '\'', "'"},
        {"\"", '"', "\""},
        {"", '"', ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(yac::UndoubleStr(c.FText, c.FDelimiter), c.FExpected) << c.FText;
    }
}

} // namespace

namespace {

// -2.5 with no decimals gives "-3", rounded away from zero, and 1e15 is written out in full
// without an exponent.
TEST(YACStrings, FloatToFixedStrWithUsesTheGivenMark) {
    EXPECT_EQ(yac::FloatToFixedStrWith(1234.5, 2, ','), "1234,50");
    EXPECT_EQ(yac::FloatToFixedStrWith(1234.5, 2, '.'), "1234.50");
    EXPECT_EQ(yac::FloatToFixedStrWith(-2.5, 0, ','), "-3");
    EXPECT_EQ(yac::FloatToFixedStrWith(1e15, 1, '.'), "1000000000000000.0");
}

} // namespace

namespace {

// Only ASCII letters are lowered, so "Ł" stays as it is.
TEST(YACStrings, TrimAndLowerCase) {
    EXPECT_EQ(yac::TrimStr(" \t a b \r\n"), "a b");
    EXPECT_EQ(yac::TrimStr("   "), "");
    EXPECT_EQ(yac::TrimStr(""), "");
    EXPECT_EQ(yac::LowerAsciiStr("PL-Łódź Ab"), "pl-Łódź ab");
}

TEST(YACStrings, TrimStrOfControlsAlsoRemovesOtherControlCharacters) {
    // Zero, DEL and the other control bytes are mixed in; the terminating '\0' is appended
    // separately so it stays part of the string.
    const std::string text = std::string("\x01\x1F 12\t\x7F") + '\0';
    EXPECT_EQ(yac::TrimStr(text, yac::TTrim::Controls), "12\t\x7F"); // DEL is above ' '
    EXPECT_EQ(yac::TrimStr(text), text);                             // blanks only: nothing to remove
    EXPECT_EQ(yac::TrimStr("\x02\x03", yac::TTrim::Controls), "");
}

TEST(YACStrings, ParseInt32TakesOneSignAndIgnoresBlanksAround) {
    struct Case {
        const char* FText;
        bool FOk;
        std::int32_t FValue;
    };
    // Out-of-range input fails instead of wrapping, so 2147483648 is rejected while the two int32
    // limits pass.
    const Case cases[] = {
        {"17", true, 17},
        {"+17", true, 17},
        {" -5\t", true, -5},
        {"-2147483648", true, INT32_MIN},
        {"2147483647", true, INT32_MAX},
        {"2147483648", false, 0},
        {"+-1", false, 0},
        {"-+1", false, 0},
        {"++1", false, 0},
        {"+", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"1.0", false, 0},
        {"1 2", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        // The 99 sentinel shows that a failed parse leaves the output unchanged.
        std::int32_t value = 99;
        EXPECT_EQ(yac::ParseInt32(c.FText, value), c.FOk) << "'" << c.FText << "'";
        EXPECT_EQ(value, c.FOk ? c.FValue : 99) << "'" << c.FText << "'";
    }
}

TEST(YACStrings, ParseFloatAnySepReadsLongTextsAndLeavesTheValueOnFailure) {
    // Longer than the reader's buffer, with a decimal comma: converted on the heap, same result.
    const std::string longText = "0," + std::string(80, '0') + "5";
    // The -1 sentinel shows that both failures leave the value untouched: "1,5," has two
    // separators and "- 1" has a blank after the sign.
    double value = -1;
    EXPECT_TRUE(yac::ParseFloatAnySep(longText, value));
    EXPECT_DOUBLE_EQ(value, 5e-81);
    value = -1;
    EXPECT_FALSE(yac::ParseFloatAnySep("1,5,", value));
    EXPECT_FALSE(yac::ParseFloatAnySep("- 1", value));
    EXPECT_EQ(value, -1);
}

// The neighbours of each digit range, zero and bytes at or above 0x80 all give -1; the failure
// message prints the byte as an unsigned number.
TEST(YACStrings, HexValueOfDigitsAndOfTheirNeighbours) {
    const std::pair<char, int> cases[] = {
        {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},  {'/', -1},    {':', -1},
        {'@', -1}, {'G', -1}, {'`', -1}, {'g', -1}, {' ', -1}, {'\0', -1}, {'\x80', -1}, {'\xB0', -1},
    };
    for (const auto& [c, value] : cases) {
        EXPECT_EQ(yac::HexValue(c), value) << static_cast<int>(static_cast<unsigned char>(c));
    }
}

} // namespace
