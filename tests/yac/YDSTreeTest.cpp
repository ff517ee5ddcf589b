/*
 * Tests the YDS tree reader and writer in three ways. Random trees from a seeded generator are
 * written, read back and written again, and must come back equal and give identical text. A table
 * of malformed texts must each raise one fatal error with a given text key, line, column and file
 * name. Sample files in the shared samples directory must read, round-trip and hold known values,
 * and their tests are skipped when a file is absent. The generator recurses through Root, Item and
 * Scalar and draws every choice from one mt19937, so a failing seed can be replayed.
 */
#include "yac/YDSTree.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "yac/YACCodePage.h"
#include "yac/YACMsgList.h"
#include "yac/YDSWriter.h"

namespace {

using namespace yac;

// ---------------------------------------------------------------------------------------------------
// Random trees: written and read back equal.

class TreeGenerator {
public:
    // A fixed seed makes the generated tree depend only on ASeed, which is why failures report the
    // seed.
    explicit TreeGenerator(unsigned ASeed) : FRng(ASeed) {}

    // The root is an unnamed definition holding 0 to 6 items built at depth 0.
    TYDSNode Root() {
        TYDSNode root = TYDSNode::MakeDef("");
        const int count = Int(0, 6);
        for (int i = 0; i < count; ++i) {
            root.FItems.push_back(Item(0));
        }
        return root;
    }

private:
    // Both bounds are inclusive, so Int(0, 3) == 0 is a one-in-four chance.
    int Int(int ALo, int AHi) { return std::uniform_int_distribution<int>(ALo, AHi)(FRng); }

    std::string Name() {
        static const char first[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
        static const char next[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_0123456789.";
        for (;;) {
            // sizeof counts the terminating null, so subtracting 2 gives the last real character:
            // first has 53 letters, sizeof 54, top index 52, which is '_'. A name has 1 to 11
            // characters.
            std::string name(1, first[Int(0, sizeof first - 2)]);
            const int len = Int(0, 10);
            for (int i = 0; i < len; ++i) {
                name += next[Int(0, sizeof next - 2)];
            }
            // Drawn names that IsYDSName rejects are discarded and the loop draws again.
            if (IsYDSName(name)) {
                return name;
            }
        }
    }

    std::string Text() {
        // Pieces that stress the string forms: quotes, delimiters of long strings, line breaks of every
        // kind, comment markers, separators, Polish letters, the backslash-n sequence.
        static const std::vector<std::string> pieces = {
            "a",   "Z",    " ",    "  ", "\"", "\"\"", ">", ">>",  ">>>", "<<", "<",   "\r\n", "\n", "\r",
            "\t",  "//",   "/*",   "*/", ";",  ",",    "=", "Set", "End", "ą",  "Ż",   "ółć",  "ę",  "Ś",
            "\\n", "[PL]", "[EN]", "%s", "€",  "„",    "”", "–",   "0",   "-5", "$0A", "@",    "#"};
        std::string text;
        const int count = Int(0, 8);
        for (int i = 0; i < count; ++i) {
            // Up to 8 pieces are joined, so a text can also be empty.
            text += pieces[static_cast<std::size_t>(Int(0, static_cast<int>(pieces.size()) - 1))];
        }
        return text;
    }

    double Float() {
        switch (Int(0, 6)) {
        case 0:
            return Int(-1000, 1000) / 100.0;
        case 1:
            return static_cast<double>(Int(-100000, 100000)); // integral: must still read as a float
        case 2:
            return std::uniform_real_distribution<double>(-1.0, 1.0)(FRng);
        case 3:
            // The mantissa lies in (-1, 1) and is scaled by 2^-60 up to 2^1000, which covers tiny
            // and huge magnitudes while staying below the double maximum near 2^1024.
            return std::ldexp(std::uniform_real_distribution<double>(-1.0, 1.0)(FRng), Int(-60, 1000));
        case 4:
            return -1.7e308;
        case 5:
            return Int(0, 1) == 0 ? 1e12 : -3.0e15;
        default:
            // Multiples of 0.1 are not exact in binary: 0.1 * 3 is 0.30000000000000004, which
            // tests that written floats keep enough digits.
            return 0.1 * Int(-9, 9);
        }
    }

    TYDSScalar Scalar() {
        switch (Int(0, 4)) {
        case 0: {
            static const std::int32_t special[] = {0, -1, 1, std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::max()};
            // Half the integers come from the int32 extremes and small specials, which test sign
            // and width handling.
            return TYDSScalar::MakeInteger(Int(0, 1) == 0 ? special[Int(0, 4)] : Int(-1000000, 1000000));
        }
        case 1:
            return TYDSScalar::MakeFloat(Float());
        case 2:
            return TYDSScalar::MakeString(Text());
        case 3: {
            // Identifiers are 1 to 3 lowercased names joined by '@'.
            std::string id = AnsiToUtf8(AnsiLowerCase(Name()));
            const int parts = Int(0, 2);
            for (int i = 0; i < parts; ++i) {
                id += "@" + AnsiToUtf8(AnsiLowerCase(Name()));
            }
            return TYDSScalar::MakeIdentifier(id);
        }
        default: {
            // Binary values hold 1 to 8 random bytes and are never empty.
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Int(1, 8)));
            for (auto& b : bytes) {
                b = static_cast<std::uint8_t>(Int(0, 255));
            }
            return TYDSScalar::MakeBinData(bytes);
        }
        }
    }

    TYDSNode Item(int ADepth) {
        // Definitions appear only below depth 5, so nesting stays bounded. Otherwise the item is
        // an entry with 1 to 4 values.
        if (ADepth < 5 && Int(0, 3) == 0) {
            TYDSNode def = TYDSNode::MakeDef(Name());
            const int count = Int(0, 5);
            for (int i = 0; i < count; ++i) {
                def.FItems.push_back(Item(ADepth + 1));
            }
            return def;
        }
        std::vector<TYDSScalar> values;
        const int count = Int(1, 4);
        for (int i = 0; i < count; ++i) {
            values.push_back(Scalar());
        }
        return TYDSNode::MakeEntry(Name(), std::move(values));
    }

    std::mt19937 FRng;
};

// Three checks per seed: the text reads at all, the result equals the source tree, and writing it
// again gives the same text byte for byte.
TEST(TreeRoundTrip, RandomTreesReadBackEqual) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        TreeGenerator gen(seed);
        const TYDSNode tree = gen.Root();
        const std::string text = WriteYDSTree(tree);
        std::optional<EYAC> error;
        const auto back = TryReadYDSTree(text, &error);
        ASSERT_TRUE(back.has_value()) << "seed " << seed << ": " << (error ? error->what() : "") << "\n"
                                      << AnsiToUtf8(text);
        ASSERT_TRUE(*back == tree) << "seed " << seed << "\n" << AnsiToUtf8(text);
        ASSERT_EQ(WriteYDSTree(*back), text) << "seed " << seed;
    }
}

// Equality compares value kinds, so integer 1 differs from float 1.0, while node names compare
// without regard to case.
TEST(TreeRoundTrip, EqualityNoticesDifferences) {
    const TYDSNode a = TYDSNode::MakeDef("", {TYDSNode::MakeEntry("X", {TYDSScalar::MakeInteger(1)})});
    TYDSNode b = a;
    EXPECT_TRUE(a == b);
    b.FItems[0].FValues[0] = TYDSScalar::MakeFloat(1.0);
    EXPECT_FALSE(a == b);
    b = a;
    b.FItems[0].FName = "x"; // names ignore case
    EXPECT_TRUE(a == b);
    b.FItems[0].FName = "Y";
    EXPECT_FALSE(a == b);
}

TEST(TreeRoundTrip, ValueForms) {
    const TYDSNode tree = TYDSNode::MakeDef(
        "",
        {TYDSNode::MakeDef(
            "Outer", {TYDSNode::MakeEntry("I", {TYDSScalar::MakeInteger(-5)}),
                      TYDSNode::MakeEntry("F", {TYDSScalar::MakeFloat(3.0), TYDSScalar::MakeFloat(1e20)}),
                      TYDSNode::MakeEntry("S", {TYDSScalar::MakeString("a\"b"), TYDSScalar::MakeString("x\r\n>>y")}),
                      TYDSNode::MakeEntry("Id", {TYDSScalar::MakeIdentifier("a@b")}),
                      TYDSNode::MakeEntry("B", {TYDSScalar::MakeBinData({0x0A, 0xFF})})})});
    // The unnamed root writes only its items. Lines end in CRLF and children are indented two
    // spaces. Floats keep ".0" and are written in full digits (1e20 becomes twenty-one digits). A
    // quote inside a short string is doubled. A string with a line break takes the << >> form with
    // ">>" doubled to ">>>>". Binary is '$' plus uppercase hex.
    EXPECT_EQ(WriteYDSTree(tree), "Set Outer\r\n"
                                  "  I = -5;\r\n"
                                  "  F = 3.0, 100000000000000000000.0;\r\n"
                                  "  S = \"a\"\"b\", <<x\r\n>>>>y>>;\r\n"
                                  "  Id = a@b;\r\n"
                                  "  B = $0AFF;\r\n"
                                  "End;\r\n");
}

// ---------------------------------------------------------------------------------------------------
// Malformed text: one error with its position.

struct BadCase {
    // Also used as the generated test name.
    const char* FName;
    std::string FText;
    std::string FExpected; // text key @ line:column
};

class TreeErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(TreeErrors, Refused) {
    // Only EMsgList_FatalError counts as a refusal. Any other exception escapes and fails the
    // test. The text is converted with Utf8ToAnsi before reading.
    try {
        ReadYDSTree(Utf8ToAnsi(GetParam().FText), "bad.txt");
        FAIL() << "accepted";
    } catch (const EMsgList_FatalError& e) {
        // Key, line and column are joined as in "ValueExpected@1:5".
        EXPECT_EQ(e.Msg().TextKey() + "@" + std::to_string(e.Line()) + ":" + std::to_string(e.Column()),
                  GetParam().FExpected);
        EXPECT_EQ(e.File(), "bad.txt");
    }
}

// Each "Set A " is 6 characters on a single line, so the k-th opening (counting from 0) starts at
// column 6k + 1.
std::string Nested(int ADepth) {
    std::string text;
    for (int i = 0; i < ADepth; ++i) {
        text += "Set A ";
    }
    for (int i = 0; i < ADepth; ++i) {
        text += "End; ";
    }
    return text;
}

// Positions are 1-based. UnterminatedLongString reports column 10, one past its 9 characters.
// ShortStringAcrossLines reports column 8, the CR after "ab". TooDeep reports the opening that
// goes one level past the limit: with the 6-character unit that is column 6 * kYDSMaxTreeDepth +
// 1. UnclosedDefinition reports 1:1, where its Set begins.
INSTANTIATE_TEST_SUITE_P(Table, TreeErrors,
                         ::testing::Values(BadCase{"UnclosedDefinition", "Set A\r\n  X = 1;\r\n", "DefEndExpected@1:1"},
                                           BadCase{"EndAtTopLevel", "End;", "IdentifierExpected@1:1"},
                                           BadCase{"NoValue", "X = ;", "ValueExpected@1:5"},
                                           BadCase{"NoSeparator", "X = 1\r\nY = 2;", "InstrSepExpected@2:1"},
                                           BadCase{"NoEquals", "X 1;", "DefSimpleExpected@1:3"},
                                           BadCase{"DefinitionWithoutName", "Set 5 End;", "IdentifierExpected@1:5"},
                                           BadCase{"StrayToken", "Set A ; End;", "DefEndExpected@1:7"},
                                           BadCase{"UnknownSymbol", "X = #;", "UnknownSymbol@1:5"},
                                           BadCase{"UnterminatedLongString", "X = <<abc", "UnexpectedEOF@1:10"},
                                           BadCase{"ShortStringAcrossLines", "X = \"ab\r\ncd\";",
                                                   "StringExceedsEOLn@1:8"},
                                           BadCase{"TrailingComma", "X = 1, 2,;", "ValueExpected@1:10"},
                                           BadCase{"InvalidNumber", "X = 1.2.3;", "InvalidNumericFormat@1:10"},
                                           BadCase{"TooDeep", Nested(kYDSMaxTreeDepth + 1),
                                                   "NestingTooDeep@1:" + std::to_string(6 * kYDSMaxTreeDepth + 1)}),
                         [](const auto& p) { return std::string(p.param.FName); });

TEST(TreeReading, DeepestAllowedNestingReads) {
    // Nesting exactly at the limit must still read. Each definition holds only the next one, so
    // following first children counts the levels.
    const TYDSNode tree = ReadYDSTree(Nested(kYDSMaxTreeDepth));
    const TYDSNode* node = &tree;
    int depth = 0;
    while (!node->FItems.empty()) {
        node = &node->FItems[0];
        ++depth;
    }
    EXPECT_EQ(depth, kYDSMaxTreeDepth);
}

TEST(TreeReading, ErrorCarriesBothLanguages) {
    std::optional<EYAC> error;
    EXPECT_FALSE(TryReadYDSTree("Set A", &error).has_value());
    ASSERT_TRUE(error.has_value());
    // TextFor(1) gives the Polish message and TextFor(2) the English one, and both must include
    // the position.
    EXPECT_NE(error->TextFor(1).find("Brak końca definicji"), std::string::npos) << error->TextFor(1);
    EXPECT_NE(error->TextFor(1).find("wiersz 1, kolumna 1"), std::string::npos) << error->TextFor(1);
    EXPECT_NE(error->TextFor(2).find("End of definition"), std::string::npos) << error->TextFor(2);
    EXPECT_NE(error->TextFor(2).find("line 1, column 1"), std::string::npos) << error->TextFor(2);
}

TEST(TreeReading, EmptyTextAndCommentsOnly) {
    // Empty text and text holding only comments both give a root with no items.
    EXPECT_TRUE(ReadYDSTree("").FItems.empty());
    EXPECT_TRUE(ReadYDSTree("// nothing\r\n/* at all */").FItems.empty());
}

// ---------------------------------------------------------------------------------------------------
// The golden definition texts written by another implementation.

std::string ReadFile(const std::filesystem::path& APath) {
    // Binary mode keeps CRLF and every byte exactly as stored.
    std::ifstream in(APath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the ANth match counted from 0, or nullptr when there are fewer. The && means ANth is
// only decremented on a name match. Names are compared exactly and case-sensitively here, unlike
// node equality.
const TYDSNode* Find(const TYDSNode& ANode, const std::string& AName, int ANth = 0) {
    for (const TYDSNode& item : ANode.FItems) {
        if (item.FName == AName && ANth-- == 0) {
            return &item;
        }
    }
    return nullptr;
}

class GoldenText : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenText, ReadsAsTreeAndRoundTrips) {
    // The base directory comes from the QUANTELLO_SHARED_DIR macro.
    const std::filesystem::path dir = std::filesystem::path(QUANTELLO_SHARED_DIR) / "samples";
    const std::filesystem::path file = dir / GetParam();
    if (!std::filesystem::exists(file)) {
        GTEST_SKIP() << "golden sample not available: " << file;
    }
    const std::string text = ReadFile(file);
    ASSERT_FALSE(text.empty());
    std::optional<EYAC> error;
    const auto tree = TryReadYDSTree(text, &error);
    ASSERT_TRUE(tree.has_value()) << error->what();
    EXPECT_FALSE(tree->FItems.empty());
    // Trees are compared instead of text, so the sample's own layout need not match the writer's.
    const auto back = TryReadYDSTree(WriteYDSTree(*tree), &error);
    ASSERT_TRUE(back.has_value()) << error->what();
    EXPECT_TRUE(*back == *tree);
}

INSTANTIATE_TEST_SUITE_P(Samples, GoldenText,
                         ::testing::Values("golden.block0.txt", "golden.zwa.txt", "golden.zwn.txt", "golden.zwp.txt"));

// Checks specific values from the block sample, reaching them by walking named definitions.
TEST(GoldenText, ProjectDefinitionsHoldWhatTheStudySays) {
    const std::filesystem::path file = std::filesystem::path(QUANTELLO_SHARED_DIR) / "samples" / "golden.block0.txt";
    if (!std::filesystem::exists(file)) {
        GTEST_SKIP() << "golden sample not available: " << file;
    }
    const TYDSNode tree = ReadYDSTree(ReadFile(file));
    const TYDSNode* project = Find(tree, "ZTWProject");
    ASSERT_NE(project, nullptr);
    const TYDSNode* surveyID = Find(*project, "SurveyID");
    ASSERT_NE(surveyID, nullptr);
    EXPECT_EQ(surveyID->FValues.at(0).FText, "GOLDEN-COFFEE-2026");
    const TYDSNode* vars = Find(*project, "VarsDef");
    ASSERT_NE(vars, nullptr);
    EXPECT_EQ(Find(*vars, "RecCount")->FValues.at(0).FInt, 24);
    const TYDSNode* conj = Find(*project, "ConjDef");
    ASSERT_NE(conj, nullptr);
    const TYDSNode* brand = Find(*conj, "ConjCATDef");
    ASSERT_NE(brand, nullptr);
    const TYDSNode* labels = Find(*brand, "LvlLabel");
    ASSERT_NE(labels, nullptr);
    ASSERT_EQ(labels->FValues.size(), 4u);
    EXPECT_EQ(labels->FValues[2].FText, "Mocca Żółta");
    const TYDSNode* price = Find(*conj, "ConjNUMDef");
    ASSERT_NE(price, nullptr);
    // Exact double equality holds only if the reader parses "49.99" to the same nearest double as
    // the literal.
    EXPECT_EQ(Find(*price, "LvlValue")->FValues.at(3).FFloat, 49.99);
    EXPECT_EQ(Find(*price, "Postfix")->FValues.at(0).FText, " zł");
}

} // namespace
