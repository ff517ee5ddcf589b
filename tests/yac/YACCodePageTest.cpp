/*
 * Tests the conversion between the single-byte code page and UTF-8 in both directions, the code
 * page's case rules, IsAscii, and the UTF-8 encoder and validator. Table-driven cases pin single
 * bytes, random and exhaustive round-trips check that no byte is lost, and malformed or unmappable
 * UTF-8 checks how replacement characters are placed. Several cases build code page strings by
 * passing UTF-8 through Utf8ToAnsi first, so the case tests rely on the conversion being right.
 */
#include "yac/YACCodePage.h"

#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace yac;

// One Windows-1250 byte and the UTF-8 text it stands for.
struct ByteCase {
    unsigned char FByte;
    const char* FUtf8;
};

// An empty fixture; it exists only so each ByteCase runs as its own named test.
class AnsiByte : public ::testing::TestWithParam<ByteCase> {};

// Checking both directions means each table entry is a one-to-one pairing for that byte, not just
// a decode.
TEST_P(AnsiByte, ConvertsBothWays) {
    const ByteCase& c = GetParam();
    // The cast to char keeps the byte value unchanged when FByte is 0x80 or above.
    const std::string ansi(1, static_cast<char>(c.FByte));
    EXPECT_EQ(AnsiToUtf8(ansi), c.FUtf8);
    EXPECT_EQ(Utf8ToAnsi(c.FUtf8), ansi);
}

// Besides letters and punctuation, bytes 0x81 and 0x98 are expected to map to the code points of
// the same value, so these bytes still survive a round trip.
INSTANTIATE_TEST_SUITE_P(Table, AnsiByte,
                         ::testing::Values(ByteCase{'A', "A"}, ByteCase{0xA5, "Ą"}, ByteCase{0xB9, "ą"},
                                           ByteCase{0xC6, "Ć"}, ByteCase{0xE6, "ć"}, ByteCase{0xCA, "Ę"},
                                           ByteCase{0xEA, "ę"}, ByteCase{0xA3, "Ł"}, ByteCase{0xB3, "ł"},
                                           ByteCase{0xD1, "Ń"}, ByteCase{0xF1, "ń"}, ByteCase{0xD3, "Ó"},
                                           ByteCase{0xF3, "ó"}, ByteCase{0x8C, "Ś"}, ByteCase{0x9C, "ś"},
                                           ByteCase{0x8F, "Ź"}, ByteCase{0x9F, "ź"}, ByteCase{0xAF, "Ż"},
                                           ByteCase{0xBF, "ż"}, ByteCase{0x80, "€"}, ByteCase{0x84, "„"},
                                           ByteCase{0x94, "”"}, ByteCase{0x96, "–"}, ByteCase{0xA0, "\u00A0"},
                                           ByteCase{0xFF, "˙"}, ByteCase{0x81, "\u0081"}, ByteCase{0x98, "\u0098"}));

// All 256 byte values in order; the round trip must give back every one of them, so no byte may
// turn into the replacement character.
TEST(AnsiCodePage, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    // If all 128 high bytes became two UTF-8 bytes, the total would be 128 + 256 = 384, exactly
    // the bound below; passing needs at least one three-byte sequence, such as the euro sign at
    // 0x80.
    const std::string utf8 = AnsiToUtf8(all);
    EXPECT_EQ(Utf8ToAnsi(utf8), all);
    // Every high byte becomes a multi-byte sequence.
    EXPECT_GT(utf8.size(), all.size() + 128);
}

TEST(AnsiCodePage, RandomBytesRoundTrip) {
    // A fixed seed makes every run draw the same 200 strings, so a failing round can be reproduced
    // by its number.
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 0 to 63, so empty strings are covered too.
        std::string bytes(static_cast<std::size_t>(rng() % 64), '\0');
        for (char& c : bytes) {
            c = static_cast<char>(rng() % 256);
        }
        // ASSERT ends the test at the first bad round instead of reporting up to 200 failures.
        ASSERT_EQ(Utf8ToAnsi(AnsiToUtf8(bytes)), bytes) << "round " << round;
    }
}

// FName becomes the test name through the lambda at the end of the instantiation, so it must stay
// a valid test name of letters, digits and underscores.
struct Utf8Case {
    const char* FName;
    std::string FUtf8;
    std::string FAnsi;
};

class Utf8ToAnsiCase : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToAnsiCase, Converts) {
    EXPECT_EQ(Utf8ToAnsi(GetParam().FUtf8), GetParam().FAnsi);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8ToAnsiCase,
                         ::testing::Values(Utf8Case{"Polish", "Zażółć gęślą jaźń",
                                                    "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"},
                                           Utf8Case{"NotInCodePage", "a\u4E2Db", "a?b"}, // CJK
                                           Utf8Case{"Emoji", "x\U0001F600y", "x?y"},     // 4-byte sequence
                                           Utf8Case{"LoneContinuation",
                                                    "a\x80"
                                                    "b",
                                                    "a?b"},                           // malformed
                                           Utf8Case{"TruncatedAtEnd", "a\xC5", "a?"}, // cut sequence
                                           Utf8Case{"TruncatedInside",
                                                    "\xE2\x82"
                                                    "A",
                                                    "??A"},                                       // cut 3-byte sequence
                                           Utf8Case{"Overlong", "\xC0\xAF", "??"},                // overlong '/'
                                           Utf8Case{"Surrogate", "\xED\xA0\x80", "???"},          // UTF-16 surrogate
                                           Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", "????"}, // > U+10FFFF
                                           Utf8Case{"InvalidLead", "\xFF\xFE", "??"}, Utf8Case{"Empty", "", ""},
                                           Utf8Case{"Ascii", "Set VarsDef\r\n", "Set VarsDef\r\n"}),
                         [](const auto& p) { return std::string(p.param.FName); });

// The second argument takes the place of the default '?' wherever a character cannot be converted.
TEST(AnsiCodePage, ReplacementCharacterIsConfigurable) {
    EXPECT_EQ(Utf8ToAnsi("a\u4E2Db", '_'), "a_b");
}

struct CaseCase {
    const char* FLower;
    const char* FUpper;
};

class AnsiCaseRule : public ::testing::TestWithParam<CaseCase> {};

// Both texts go through Utf8ToAnsi first because the case functions work on code page bytes, not
// on UTF-8.
TEST_P(AnsiCaseRule, UpperAndLower) {
    const std::string lower = Utf8ToAnsi(GetParam().FLower);
    const std::string upper = Utf8ToAnsi(GetParam().FUpper);
    EXPECT_EQ(AnsiUpperCase(lower), upper);
    EXPECT_EQ(AnsiLowerCase(upper), lower);
    EXPECT_TRUE(AnsiSameText(lower, upper));
}

// The last case checks that digits, dots and underscores pass through both case mappings
// unchanged.
INSTANTIATE_TEST_SUITE_P(Table, AnsiCaseRule,
                         ::testing::Values(CaseCase{"set", "SET"}, CaseCase{"ąćęłńóśźż", "ĄĆĘŁŃÓŚŹŻ"},
                                           CaseCase{"šťžľŕčďě", "ŠŤŽĽŔČĎĚ"}, CaseCase{"a.b_1", "A.B_1"}));

// "Set" and "Sets" differ only in length, so a prefix match must not count as equal text.
TEST(AnsiCodePage, CharactersWithoutCaseStayAndDifferentTextsDiffer) {
    EXPECT_EQ(AnsiUpperChar(0xD7), 0xD7); // ×
    EXPECT_EQ(AnsiUpperChar(0xF7), 0xF7); // ÷
    EXPECT_EQ(AnsiUpperChar(0xDF), 0xDF); // ß
    EXPECT_FALSE(AnsiSameText("Set", "Sets"));
    EXPECT_FALSE(AnsiSameText(Utf8ToAnsi("ą"), Utf8ToAnsi("ę")));
}

TEST(AnsiCodePage, IsAscii) {
    EXPECT_TRUE(IsAscii("plain text"));
    // A single byte at 0x80 or above is enough to make the text non-ASCII.
    EXPECT_FALSE(IsAscii("za\xBF"));
}

} // namespace

// Every code point, encoded, is well-formed UTF-8 and decodes back through the code page's reader;
// the malformed forms are refused.
TEST(Utf8, AppendedCodePointsAreWellFormed) {
    // The code points sit on each side of the UTF-8 length limits (0x7F/0x80, 0x7FF/0x800,
    // 0xFFFF/0x10000) and at U+10FFFF. The expected size follows from the ternary, so 0x800 must
    // take 3 bytes and 0x10000 must take 4.
    for (const char32_t cp : {U'\0', U'A', U'\x7F', U'\x80', U'ż', U'\x7FF', U'\x800', U'\xFFFD', U'\xFFFF', U'\x10000',
                              U'\x1F600', U'\x10FFFF'}) {
        std::string text;
        yac::AppendUtf8(text, cp);
        EXPECT_TRUE(yac::IsUtf8(text)) << static_cast<std::uint32_t>(cp);
        EXPECT_EQ(text.size(), cp < 0x80 ? 1U : cp < 0x800 ? 2U : cp < 0x10000 ? 3U : 4U);
    }
    // The rejected forms are a lone continuation byte, overlong encodings, truncated sequences, a
    // surrogate, a value above U+10FFFF and an invalid lead byte. The last string checks that a
    // truncated sequence followed by ASCII is still refused.
    for (const char* bad :
         {"\x80", "\xC0\x80", "\xC3", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "ok\xC3("}) {
        EXPECT_FALSE(yac::IsUtf8(bad)) << bad;
    }
    // Empty text counts as valid UTF-8.
    EXPECT_TRUE(yac::IsUtf8(""));
    EXPECT_TRUE(yac::IsUtf8("Łódź \xF0\x9F\x98\x80"));
}
