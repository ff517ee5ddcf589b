#include "yac/YDSScanner.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"
#include "yac/YACLang.h"
#include "yac/YACMsgList.h"
#include "yac/YDSWriter.h"

namespace {

using namespace yac;

// Formats a position as "line:col"; both are 1-based in the expectations below, for example "X =
// 8" missing its separator reports 1:6.
std::string At(const TYACTextPos& APos) {
    return std::to_string(APos.Line()) + ":" + std::to_string(APos.Col());
}

// Concatenates every recorded message as " !TextKey@line:col", so a table row lists the errors in
// the order they were raised.
std::string Messages(const TYACMsgList& AList) {
    std::string out;
    for (const TYACMsg& m : AList.Messages()) {
        // The limit notice is dropped so expected strings list only the scanner's own errors,
        // whatever the error limit.
        if (m.TextKey() == "TooManyErrors") {
            continue;
        }
        out += " !" + m.TextKey() + "@" + At(m.Pos());
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// A "VarsDef" loader as the survey model reads it: RecCount, then RecWeight definitions until "End".

std::string LoadVarsDef(const std::string& AText) {
    // A limit of 1 makes the first error throw, so every malformed row ends in the catch below
    // with a single "ERR key@pos" answer.
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, Utf8ToAnsi(AText));
    std::string out;
    try {
        // The scanner has no current token until NextToken is called once; every helper in this
        // file starts this way.
        s.NextToken();
        // Any other top-level definition, or empty text, gives "no VarsDef" without an error,
        // because AcceptDef only backtracks on a mismatch.
        if (!s.AcceptDef("VarsDef")) {
            return "no VarsDef";
        }
        // Each -1 default survives when its entry is absent, since an Accept call whose name does
        // not match leaves the target untouched (see LenMissingKeepsDefault).
        std::int32_t recCount = -1;
        s.AcceptValueInteger("RecCount", recCount);
        out = "RecCount=" + std::to_string(recCount);
        // Loops until "End" closes VarsDef; each pass must consume a whole RecWeight definition or
        // leave through UnexpectedInDef, otherwise the loop would not advance.
        while (!s.AcceptDefEnd()) {
            if (s.AcceptDef("RecWeight")) {
                std::string name = "?";
                std::int32_t len = -1;
                std::int32_t pos = -1;
                // Entries are read in a fixed order: once Pos is taken, a later "Len" is not
                // matched and AcceptDefEndInstrSep reports InstrSepExpected at it (LenAfterPos
                // gives 6:5).
                s.AcceptValueString("Name", name);
                s.AcceptValueInteger("Len", len);
                s.AcceptValueInteger("Pos", pos);
                // Closes RecWeight with "End" and its ";"; a misnamed entry such as "Lenx" is
                // still current here, so the error lands on it at 5:5.
                s.AcceptDefEndInstrSep();
                out += " Weight(" + name + "," + std::to_string(len) + "," + std::to_string(pos) + ")";
            } else {
                // Reached for an unknown child or a stray entry; the tables show it raising
                // DefEndExpected at the offending token, for example 3:3 for "Set RecWeights".
                s.UnexpectedInDef();
                break;
            }
        }
        // The separator after the outer "End" is checked separately; without it, EOF at 8:1 is
        // reported.
        s.ExpectInstrSep();
        // After Finish the current token should be EOF; anything else is text after the definition
        // and is flagged as " +more" rather than as an error.
        s.Finish();
        if (s.CurToken().FKind != TYACTokenEOF) {
            out += " +more";
        }
    } catch (const EMsgList_FatalError& e) {
        return "ERR " + e.Msg().TextKey() + "@" + At(e.Msg().Pos());
    }
    return out;
}

// Reference text with CR LF line ends and two-space indentation; the writer test below must
// produce exactly these bytes, and each table row edits a copy of it.
const std::string kCanonical = "Set VarsDef\r\n"
                               "  RecCount = 250;\r\n"
                               "  Set RecWeight\r\n"
                               "    Name = \"[PL]Waga[EN]Weight\";\r\n"
                               "    Len = 8;\r\n"
                               "    Pos = 120;\r\n"
                               "  End;\r\n"
                               "End;\r\n";

// Replaces only the first occurrence; for example "End;\r\n" first matches the inner RecWeight
// end, not the outer one.
std::string Replace(std::string AText, const std::string& AFrom, const std::string& ATo) {
    const std::size_t at = AText.find(AFrom);
    // Fails the test when the pattern is absent, so a mistyped edit cannot silently leave
    // kCanonical unchanged and pass as a good case.
    EXPECT_NE(at, std::string::npos) << AFrom;
    if (at != std::string::npos) {
        AText.replace(at, AFrom.size(), ATo);
    }
    return AText;
}

// One table row: FName becomes the gtest case name, so it must stay alphanumeric.
struct DefCase {
    const char* FName;
    std::string FText;
    std::string FExpected;
};

class VarsDefReading : public ::testing::TestWithParam<DefCase> {};

TEST_P(VarsDefReading, Reads) {
    EXPECT_EQ(LoadVarsDef(GetParam().FText), GetParam().FExpected);
}

// The answer LoadVarsDef gives for kCanonical; rows that only vary spelling, case or comments must
// give the same answer.
const std::string kGood = "RecCount=250 Weight([PL]Waga[EN]Weight,8,120)";

// Rows cover keyword and name case insensitivity, comments, long strings whose CR LF turns into a
// space, and the first error of each malformed shape with its exact position.
INSTANTIATE_TEST_SUITE_P(
    Table, VarsDefReading,
    ::testing::Values(
        DefCase{"Canonical", kCanonical, kGood},
        DefCase{"LowerCaseKeywords", Replace(Replace(kCanonical, "Set VarsDef", "set VarsDef"), "  End;", "  end;"),
                kGood},
        DefCase{"UpperCaseKeywordsAndNames",
                Replace(Replace(kCanonical, "Set RecWeight", "SET RECWEIGHT"), "End;\r\n", "END;\r\n"), kGood},
        DefCase{"Comments",
                Replace(Replace(kCanonical, "RecCount = 250;", "RecCount = /* a */ 250; // weights"), "Len = 8;",
                        "Len/* a */=8;"),
                kGood},
        DefCase{"LongStringName", Replace(kCanonical, "\"[PL]Waga[EN]Weight\"", "<<[PL]Waga\r\n[EN]Weight>>"),
                "RecCount=250 Weight([PL]Waga [EN]Weight,8,120)"},
        DefCase{"LenMissingKeepsDefault", Replace(kCanonical, "    Len = 8;\r\n", ""),
                "RecCount=250 Weight([PL]Waga[EN]Weight,-1,120)"},
        DefCase{
            "LenAfterPos",
            Replace(Replace(kCanonical, "    Len = 8;\r\n", ""), "Pos = 120;\r\n", "Pos = 120;\r\n    Len = 8;\r\n"),
            "ERR InstrSepExpected@6:5"},
        DefCase{"LenAsFloat", Replace(kCanonical, "Len = 8;", "Len = 8.5;"), "ERR IntegerExpected@5:11"},
        DefCase{"NegativeLen", Replace(kCanonical, "Len = 8;", "Len = -8;"),
                "RecCount=250 Weight([PL]Waga[EN]Weight,-8,120)"},
        DefCase{"NameWithDoubledQuote", Replace(kCanonical, "\"[PL]Waga[EN]Weight\"", "\"a\"\"b\""),
                "RecCount=250 Weight(a\"b,8,120)"},
        DefCase{"PolishName", Replace(kCanonical, "[PL]Waga[EN]Weight", "Wagę"), "RecCount=250 Weight(Wagę,8,120)"},
        DefCase{"NameNotString", Replace(kCanonical, "\"[PL]Waga[EN]Weight\"", "Waga"), "ERR StringExpected@4:12"},
        DefCase{"MissingEquals", Replace(kCanonical, "Len = 8;", "Len 8;"), "ERR DefSimpleExpected@5:9"},
        DefCase{"MissingSeparator", Replace(kCanonical, "Len = 8;", "Len = 8"), "ERR InstrSepExpected@6:5"},
        DefCase{"MisnamedEntry", Replace(kCanonical, "Len = 8;", "Lenx = 8;"), "ERR InstrSepExpected@5:5"},
        DefCase{"UnknownChildDefinition", Replace(kCanonical, "Set RecWeight", "Set RecWeights"),
                "ERR DefEndExpected@3:3"},
        DefCase{"StrayEntryInLoop", Replace(kCanonical, "  Set RecWeight", "  Foo = 1;\r\n  Set RecWeight"),
                "ERR DefEndExpected@3:3"},
        DefCase{"TextEndsInsideDefinition", "Set VarsDef\r\n  RecCount = 250;\r\n", "ERR DefEndExpected@3:1"},
        DefCase{"TextEndsInsideChild", "Set VarsDef RecCount = 1; Set RecWeight Name = \"x\";",
                "ERR InstrSepExpected@1:52"},
        DefCase{"MissingSeparatorAfterEnd", Replace(kCanonical, "  End;", "  End"), "ERR InstrSepExpected@8:1"},
        DefCase{"LexicalError", Replace(kCanonical, "Len = 8;", "Len = #8;"), "ERR UnknownSymbol@5:11"},
        DefCase{"OtherDefinition", "Set ConjDef End;", "no VarsDef"}, DefCase{"EmptyText", "", "no VarsDef"},
        DefCase{"TrailingText", kCanonical + "Set ConjDef End;", kGood + " +more"}),
    [](const auto& p) { return std::string(p.param.FName); });

// ---------------------------------------------------------------------------------------------------
// One entry "X = …;" read with one operation, under a given error limit.

enum class TOp {
    // One value per scanner operation exercised by ReadEntry; each reads the entry named "X".
    Integer,
    Boolean,
    Number,
    String,
    // The same call as String, but with the multi-line flag false, so a lone LF cuts the value and
    // raises StringMultiLineNotAllowed.
    StringOneLine,
    Identifier,
    GUID,
    BinData,
    IntList,
    NumList,
    StrList,
    IdList
};

// Renders a list as "[a|b|c]", or "absent" when no value was read; this tells an empty but present
// list apart from one the read never set.
template <class T>
std::string ListText(const TYDSList<T>& AList) {
    if (!AList.Present()) {
        return "absent";
    }
    std::string out = "[";
    for (int i = 0; i < AList.Count(); ++i) {
        if (i > 0) {
            out += "|";
        }
        // if constexpr picks the formatting per element type at compile time; doubles go through
        // YDSFloatToExactStr, so 3 prints as "3.0".
        if constexpr (std::is_same_v<T, std::string>) {
            out += AList.At(i);
        } else if constexpr (std::is_same_v<T, double>) {
            out += YDSFloatToExactStr(AList.At(i));
        } else {
            out += std::to_string(AList.At(i));
        }
    }
    return out + "]";
}

// Reads "X = …;" with one operation under the given limit. It returns "T"/"F" from the call, the
// value or "unchanged", the messages, then FATAL when the limit threw and FAILED when HasFailed
// reports a failure.
std::string ReadEntry(TOp AOp, const std::string& AText, int AMaxErrors) {
    // In the tables a limit of 0 never throws, while 1 makes the first error fatal and 2 allows
    // one recoverable error.
    TYACMsgList messages(0, AMaxErrors);
    TYDSScanner s(messages, Utf8ToAnsi(AText));
    // Sentinels such as 77, "unchanged", {0x77} and the default GUID show whether a failed read
    // wrote its target; the value is reported only when it changed.
    std::string value = "unchanged";
    bool result = false;
    bool fatal = false;
    TYDSIntegerList ints;
    TYDSNumberList nums;
    TYDSStringList strs;
    TYDSIdentifierList ids;
    try {
        s.NextToken();
        switch (AOp) {
        case TOp::Integer: {
            // 77 is the sentinel: a read that does not store leaves it, and the row shows
            // "unchanged".
            std::int32_t v = 77;
            result = s.AcceptValueInteger("X", v);
            if (v != 77) {
                value = std::to_string(v);
            }
            break;
        }
        case TOp::Boolean: {
            bool v = false;
            bool w = true;
            TYACMsgList scratch(0, 0);
            // A bool has no spare value to act as a sentinel, so the entry is read twice, into
            // false and into true; only when both agree was the flag written.
            result = s.AcceptValueBoolean("X", v);
            // The same entry read into a flag that starts true: shows whether the flag was written.
            TYDSScanner again(scratch, Utf8ToAnsi(AText));
            again.NextToken();
            again.AcceptValueBoolean("X", w);
            // For "X = 2;" v stays false and w stays true, so the row reads "T unchanged": the
            // entry matched but the value was rejected.
            if (v == w) {
                value = v ? "true" : "false";
            }
            break;
        }
        case TOp::Number: {
            double v = 77;
            result = s.AcceptValueNumber("X", v);
            if (v != 77) {
                value = YDSFloatToExactStr(v);
            }
            break;
        }
        case TOp::String:
        case TOp::StringOneLine: {
            std::string v = "unchanged";
            // Only the String operation passes true, allowing multi-line text.
            result = s.AcceptValueString("X", v, AOp == TOp::String);
            value = v;
            break;
        }
        case TOp::Identifier: {
            std::string v = "unchanged";
            result = s.AcceptValueIdentifier("X", v);
            value = v;
            break;
        }
        case TOp::GUID: {
            TYDSGUID v;
            result = s.AcceptValueGUID("X", v);
            // An all-default GUID counts as not written; none of the rows expects that value.
            if (!(v == TYDSGUID{})) {
                value = v.ToString();
            }
            break;
        }
        case TOp::BinData: {
            // A one-byte sentinel that no row's data matches, so any write shows up.
            std::vector<std::uint8_t> v = {0x77};
            result = s.AcceptValueBinData("X", v);
            if (v != std::vector<std::uint8_t>{0x77}) {
                value.clear();
                for (auto b : v) {
                    value += std::to_string(b) + ".";
                }
            }
            break;
        }
        case TOp::IntList:
            result = s.AcceptValueIntegerList("X", ints);
            value = ListText(ints);
            break;
        case TOp::NumList:
            result = s.AcceptValueNumberList("X", nums);
            value = ListText(nums);
            break;
        case TOp::StrList:
            result = s.AcceptValueStringList("X", strs);
            value = ListText(strs);
            break;
        case TOp::IdList:
            result = s.AcceptValueIdentifierList("X", ids);
            value = ListText(ids);
            break;
        }
    } catch (const EMsgList_FatalError&) {
        fatal = true;
    }
    // For example "X = 8" with limit 0 gives "T 8 !InstrSepExpected@1:6": the value is kept
    // although the separator is missing.
    std::string out = std::string(result ? "T " : "F ") + value + Messages(messages);
    if (fatal) {
        out += " FATAL";
    }
    // List reads can hit the limit without throwing; the failure is absorbed and remembered, and
    // only HasFailed reveals it here (see the IntList...Fatal rows).
    if (s.HasFailed()) {
        out += " FAILED";
    }
    return out;
}

// One row: operation, text, error limit, and the expected ReadEntry string.
struct EntryCase {
    const char* FName;
    TOp FOperation;
    std::string FText;
    int FMaxErrors;
    std::string FExpected;
};

class EntryReading : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryReading, Reads) {
    const EntryCase& c = GetParam();
    EXPECT_EQ(ReadEntry(c.FOperation, c.FText, c.FMaxErrors), c.FExpected);
}

// List rows with limit 1 show the absorbed failure: the call returns F or T, but the list is
// absent and FAILED is set instead of FATAL.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryReading,
    ::testing::Values(
        EntryCase{"Integer", TOp::Integer, "X = 8;", 1, "T 8"},
        EntryCase{"IntegerNegative", TOp::Integer, "X = -8;", 1, "T -8"},
        EntryCase{"IntegerOtherName", TOp::Integer, "Y = 8;", 1, "F unchanged"},
        EntryCase{"IntegerNameAnyCase", TOp::Integer, "x = 8;", 1, "T 8"},
        EntryCase{"IntegerGivenFloat", TOp::Integer, "X = 8.5;", 0, "F unchanged !IntegerExpected@1:5"},
        EntryCase{"IntegerGivenFloatFatal", TOp::Integer, "X = 8.5;", 1, "F unchanged !IntegerExpected@1:5 FATAL"},
        EntryCase{"IntegerGivenString", TOp::Integer, "X = \"8\"; Y", 0, "F unchanged !IntegerExpected@1:5"},
        EntryCase{"IntegerNoEquals", TOp::Integer, "X 8;", 0, "F unchanged !DefSimpleExpected@1:3"},
        EntryCase{"IntegerNoSeparator", TOp::Integer, "X = 8", 0, "T 8 !InstrSepExpected@1:6"},
        EntryCase{"IntegerSkipStopsAtSet", TOp::Integer, "X = a b Set", 0,
                  "F unchanged !IntegerExpected@1:5 !InstrSepExpected@1:12"},
        EntryCase{"BooleanTrue", TOp::Boolean, "X = 1;", 1, "T true"},
        EntryCase{"BooleanFalse", TOp::Boolean, "X = 0;", 1, "T false"},
        EntryCase{"BooleanTwoLeavesFlag", TOp::Boolean, "X = 2;", 0, "T unchanged !BooleanExpected@1:5"},
        EntryCase{"BooleanGivenFloat", TOp::Boolean, "X = 1.0;", 0, "F unchanged !BooleanExpected@1:5"},
        EntryCase{"NumberFloat", TOp::Number, "X = 1.50;", 1, "T 1.5"},
        EntryCase{"NumberInteger", TOp::Number, "X = 3;", 1, "T 3.0"},
        EntryCase{"NumberBig", TOp::Number, "X = 3000000000;", 1, "T 3000000000.0"},
        EntryCase{"NumberHuge", TOp::Number, "X = 100000000000000000000.00;", 1, "T 100000000000000000000.0"},
        EntryCase{"NumberGivenString", TOp::Number, "X = \"1\";", 0, "F unchanged !NumberExpected@1:5"},
        EntryCase{"StringDoubledQuote", TOp::String, "X = \"a\"\"b\";", 1, "T a\"b"},
        EntryCase{"StringSpacesCollapse", TOp::String, "X = \"a   b\";", 1, "T a b"},
        EntryCase{"StringCrLfBecomesSpace", TOp::String, "X = <<a\r\n  b>>;", 1, "T a b"},
        EntryCase{"StringNewlineSequenceTrimmed", TOp::String, "X = \"a \\n b\";", 1, "T a\\nb"},
        EntryCase{"StringLoneLfKept", TOp::String, "X = <<a\nb>>;", 1, "T a\nb"},
        EntryCase{"StringPolish", TOp::String, "X = \"Zażółć\";", 1, "T Zażółć"},
        EntryCase{"StringGivenNumber", TOp::String, "X = 5;", 0, "F unchanged !StringExpected@1:5"},
        EntryCase{"OneLineAcceptsCrLf", TOp::StringOneLine, "X = <<GOLDEN\r\nCOFFEE>>;", 1, "T GOLDEN COFFEE"},
        EntryCase{"OneLineCutsAtLoneLf", TOp::StringOneLine, "X = <<a\nb>>;", 0, "T a !StringMultiLineNotAllowed@1:5"},
        EntryCase{"Identifier", TOp::Identifier, "X = ShareA;", 1, "T sharea"},
        EntryCase{"IdentifierParts", TOp::Identifier, "X = A@Bc@d.E;", 1, "T a@bc@d.e"},
        EntryCase{"IdentifierPartMissing", TOp::Identifier, "X = a@;", 0, "F unchanged !IdentifierExpected@1:7"},
        EntryCase{"IdentifierGivenNumber", TOp::Identifier, "X = 5;", 0, "F unchanged !IdentifierExpected@1:5"},
        EntryCase{"GUID", TOp::GUID, "X = \"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\";", 1,
                  "T {0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"},
        EntryCase{"GUIDLowerCase", TOp::GUID, "X = \"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}\";", 1,
                  "T {0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"},
        EntryCase{"GUIDMalformed", TOp::GUID, "X = \"{0A1B2C3D-4E5F}\";", 0, "F unchanged !GUIDExpected@1:5"},
        EntryCase{"GUIDNotString", TOp::GUID, "X = 5;", 0, "F unchanged !GUIDExpected@1:3"},
        EntryCase{"BinData", TOp::BinData, "X = $0A1b;", 1, "T 10.27."},
        EntryCase{"BinDataGivenNumber", TOp::BinData, "X = 5;", 0, "F unchanged !BinDataExpected@1:5"},
        EntryCase{"IntList", TOp::IntList, "X = 1, 2, 3;", 1, "T [1|2|3]"},
        EntryCase{"IntListOne", TOp::IntList, "X = -1;", 1, "T [-1]"},
        EntryCase{"IntListTrailingCommaTolerant", TOp::IntList, "X = 1, 2,;", 2, "T [1|2] !IntegerExpected@1:10"},
        EntryCase{"IntListTrailingCommaFatal", TOp::IntList, "X = 1, 2,;", 1, "F absent !IntegerExpected@1:10 FAILED"},
        EntryCase{"IntListFirstMissingTolerant", TOp::IntList, "X = ;", 0, "F absent !IntegerExpected@1:5"},
        EntryCase{"IntListFirstMissingFatal", TOp::IntList, "X = ;", 1, "F absent !IntegerExpected@1:5 FAILED"},
        EntryCase{"IntListMissingSeparator", TOp::IntList, "X = 1 2;", 0, "T [1] !InstrSepExpected@1:7"},
        EntryCase{"IntListMissingSeparatorFatal", TOp::IntList, "X = 1 2;", 1, "T absent !InstrSepExpected@1:7 FAILED"},
        EntryCase{"NumList", TOp::NumList, "X = 1.00, 2.50, 3;", 1, "T [1.0|2.5|3.0]"},
        EntryCase{"NumListGivenString", TOp::NumList, "X = 1, \"a\";", 2, "T [1.0] !NumberExpected@1:8"},
        EntryCase{"StrList", TOp::StrList, "X = \"a\", <<b\r\n  c>>, \"\";", 1, "T [a|b\r\n  c|]"},
        EntryCase{"StrListPolish", TOp::StrList, "X = \"Mocca Żółta\", \"Bean&Co\";", 1, "T [Mocca Żółta|Bean&Co]"},
        EntryCase{"IdList", TOp::IdList, "X = A, b@C;", 1, "T [a|b@c]"}),
    [](const auto& p) { return std::string(p.param.FName); });

// Reading into a list that already holds values replaces them rather than appending.
TEST(ListReading, ExistingListIsClearedBeforeFilling) {
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, "X = 1, 2; X = 3;");
    s.NextToken();
    TYDSIntegerList list;
    ASSERT_TRUE(s.AcceptValueIntegerList("X", list));
    // The second "X" entry is read into the same object.
    ASSERT_TRUE(s.AcceptValueIntegerList("X", list));
    // Only the second entry's single value remains.
    EXPECT_EQ(list.Values(), std::vector<std::int32_t>{3});
    // Each element keeps its begin and end positions; "3" sits at column 15 and its end is the
    // column after it.
    EXPECT_EQ(At(list.Elem(0).FPosBeg), "1:15");
    EXPECT_EQ(At(list.Elem(0).FPosFin), "1:16");
}

// With limit 1, a list read swallows the fatal error and returns false. The next scanner
// operation, and Finish after it, rethrow that same error.
TEST(ListReading, AbsorbedFailureEndsTheReadingAtTheNextOperation) {
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, "Set A\r\n  X = 1, 2,;\r\nEnd;");
    s.NextToken();
    ASSERT_TRUE(s.AcceptDef("A"));
    TYDSIntegerList list;
    // The failed read leaves the list absent and empty, not half filled with 1 and 2.
    EXPECT_FALSE(s.AcceptValueIntegerList("X", list));
    EXPECT_FALSE(list.Present());
    EXPECT_EQ(list.Count(), 0);
    try {
        // Any operation after the absorbed failure must throw instead of carrying on.
        s.AcceptDefEndInstrSep();
        FAIL() << "the absorbed error was not raised again";
    } catch (const EMsgList_FatalError& e) {
        EXPECT_EQ(e.Msg().TextKey(), "IntegerExpected");
        EXPECT_EQ(e.Line(), 2);
        EXPECT_EQ(e.Column(), 12);
        // The message has text for each language index; this test checks that index 1 gives Polish
        // and index 2 gives English.
        EXPECT_NE(e.TextFor(1).find("Oczekiwano liczby całkowitej"), std::string::npos) << e.TextFor(1);
        EXPECT_NE(e.TextFor(2).find("Integer expected"), std::string::npos) << e.TextFor(2);
    }
    // Finish rethrows too, so a caller cannot end the read as though it succeeded.
    EXPECT_THROW(s.Finish(), EMsgList_FatalError);
}

// An out-of-range index goes to the contract handler and yields 0 rather than reading outside the
// list.
TEST(ListReading, IndexOutOfRangeIsAContractViolationWithASafeValue) {
    // Static so the handler, a lambda with no captures, can record the call.
    static const char* violation = nullptr;
    // The previous handler is saved and restored right after the call so later tests see the usual
    // handling.
    const TContractHandler previous = SetContractHandler([](const char* AWhat) { violation = AWhat; });
    TYDSIntegerList list;
    // The list is empty, so any index is out of range.
    const std::int32_t value = list.At(3);
    SetContractHandler(previous);
    EXPECT_EQ(value, 0);
    EXPECT_NE(violation, nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Definitions: AcceptDef backtracking and the skips.

TEST(DefReading, AcceptDefBacktracksOnAnotherName) {
    // A failed AcceptDef restores the current token, the previous token and the position, so the
    // caller can try another name.
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, "x; Set VarsDef End;");
    s.NextToken();
    s.NextToken(); // ';' current, 'x' previous
    s.NextToken(); // 'Set' current, ';' previous
    // Captured while "Set" is current, to prove the backtrack returns exactly here.
    const TYACTextPos before = s.CurPos();
    EXPECT_FALSE(s.AcceptDef("ConjDef"));
    EXPECT_EQ(s.CurToken().FKind, TYDSTokenDefStart);
    EXPECT_EQ(s.PrevToken().FKind, TYDSTokenInstrSep);
    // The position matches, so the reads of "Set" and "VarsDef" were fully undone.
    EXPECT_EQ(s.CurPos(), before);
    // Names match regardless of case; PrevToken keeps the spelling from the text.
    EXPECT_TRUE(s.AcceptDef("varsdef"));
    EXPECT_EQ(s.PrevToken().Text(), "VarsDef");
    EXPECT_TRUE(s.AcceptDefEndInstrSep());
    EXPECT_EQ(s.CurToken().FKind, TYACTokenEOF);
    EXPECT_EQ(messages.Count(), 0);
}

// AcceptDef needs "Set" as the current token followed by an identifier; a keyword in the name's
// place fails and leaves "Set" current.
TEST(DefReading, AcceptDefNeedsSetAndAnIdentifier) {
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, "VarsDef Set End");
    s.NextToken();
    EXPECT_FALSE(s.AcceptDef("VarsDef")); // no "Set"
    s.NextToken();
    // "End" is a keyword token, not an identifier, so it cannot be a definition name.
    EXPECT_FALSE(s.AcceptDef("End")); // a keyword is no name
    EXPECT_EQ(s.CurToken().FKind, TYDSTokenDefStart);
}

// Enters "Set A" and skips the rest of its body, passing the name's start position; it returns the
// token after the skip plus any messages.
std::string SkipDef(const std::string& AText) {
    // Limit 0, so skip errors are recorded and never thrown.
    TYACMsgList messages(0, 0);
    TYDSScanner s(messages, AText);
    s.NextToken();
    if (!s.AcceptDef("A")) {
        return "no A";
    }
    // The position passed here is where DefEndExpected is reported if the text ends first.
    s.SkipToDefEnd(s.PrevToken().FPosBeg);
    return s.CurToken().Text() + Messages(messages);
}

TEST(DefReading, SkipToDefEnd) {
    // Nested definitions and stray tokens such as "z" are stepped over; the skip ends after
    // "End;", leaving "w" current.
    EXPECT_EQ(SkipDef("Set A x = 1; Set B y = 2; End; z End; w"), "w");
    EXPECT_EQ(SkipDef("Set A End w"), "w !InstrSepExpected@1:10");
    // The text ends inside A, so the current token is EOF (empty text) and the error uses the
    // passed position 1:5, where "A" begins.
    EXPECT_EQ(SkipDef("Set A Set B End;"), " !DefEndExpected@1:5");
}

// Skips to the end of the current entry; AInstrSepError chooses whether stopping without ";" is
// reported.
std::string SkipEntry(const std::string& AText, bool AInstrSepError) {
    TYACMsgList messages(0, 0);
    TYDSScanner s(messages, AText);
    s.NextToken();
    // The skip starts from the first token, so the entry's own tokens are consumed.
    s.SkipToInstrEnd(AInstrSepError);
    return s.CurToken().Text() + Messages(messages);
}

// The skip stops after ";" or before a "Set"/"End" that is not the first token, and also at EOF.
TEST(DefReading, SkipToInstrEnd) {
    EXPECT_EQ(SkipEntry("a b c ; d", true), "d");
    EXPECT_EQ(SkipEntry("Set a b ; d", true), "d");                     // a current "Set" is stepped over
    EXPECT_EQ(SkipEntry("a b End", true), "End !InstrSepExpected@1:8"); // the reading position
    EXPECT_EQ(SkipEntry("a b Set", false), "Set");
    // At EOF the missing separator is reported at the reading position right after "b".
    EXPECT_EQ(SkipEntry("a b", true), " !InstrSepExpected@1:4");
}

// With a language manager, language-tagged strings are checked as well as read; the value keeps
// the text as written either way.
TEST(DefReading, CheckLangStrWithALanguageManager) {
    const TYACLangManager lm({{"pl", ""}, {"en", ""}}, "pl");
    auto read = [&lm](const std::string& AText) {
        TYACMsgList messages(0, 0);
        TYDSScanner s(messages, AText);
        s.NextToken();
        std::string v;
        // The fourth argument turns on the check; true keeps multi-line text allowed.
        s.AcceptValueString("X", v, true, &lm);
        return v + Messages(messages);
    };
    EXPECT_EQ(read("X = \"<pl>Tak<en>Yes\";"), "<pl>Tak<en>Yes");
    // An empty part for a known language is reported as LanguageStringEmpty at the string's start,
    // but the value is still stored.
    EXPECT_EQ(read("X = \"<pl>Tak<en>\";"), "<pl>Tak<en> !LanguageStringEmpty@1:5");
}

// The signature must match the given GUID, ignoring hex case, and the version must fall within the
// given bounds. Each failure throws EYAC even though the message limit is 1.
TEST(DefReading, SignatureAndVersionChecks) {
    const auto lsig = *TYDSGUID::FromString("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    auto run = [&lsig](const std::string& AText) {
        TYACMsgList messages(0, 1);
        TYDSScanner s(messages, AText);
        s.NextToken();
        s.AcceptAndCheckValueLSIG("Sig", lsig);
        s.AcceptAndCheckValueVER("Ver", 1, 3);
        return s.CurToken().FKind == TYACTokenEOF;
    };
    // A lowercase spelling of the same GUID passes and both entries are consumed, leaving EOF.
    EXPECT_TRUE(run("Sig = \"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}\"; Ver = 258;"));
    EXPECT_THROW(run("Sig = \"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F0}\"; Ver = 2;"), EYAC);
    EXPECT_THROW(run("Sig = 5; Ver = 2;"), EYAC);
    // Only the version differs from the passing case, so this row isolates the version bound.
    EXPECT_THROW(run("Sig = \"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\"; Ver = 260;"), EYAC);
}

TEST(DefReading, NormalisationSteps) {
    // A run of CR LF pairs collapses to one space.
    EXPECT_EQ(YDSNormalizeString("a\r\n\r\nb"), "a b");
    // Spaces around the literal backslash-n sequence are removed, which is how "a \n b" reads as
    // "a\nb" above.
    EXPECT_EQ(YDSNormalizeString("a \\n\\n b"), "a\\n\\nb");
    // Space runs shrink to one space, but leading and trailing spaces stay.
    EXPECT_EQ(YDSNormalizeString(" a  "), " a ");
    // A lone CR or LF is not a line break for normalising and is kept.
    EXPECT_EQ(YDSNormalizeString("a\rb\nc"), "a\rb\nc");
}

// ---------------------------------------------------------------------------------------------------
// Writing.

TEST(Writing, VarsDefAsTheWriterProducesIt) {
    // Writes the same model as kCanonical. Nesting drives the two-space indentation and each
    // WriteDefEnd must undo one WriteDefStart.
    TYDSWriter w;
    w.WriteDefStart("VarsDef");
    w.WriteIntegerValue("RecCount", 250);
    w.WriteDefStart("RecWeight");
    w.WriteStringValue("Name", "[PL]Waga[EN]Weight");
    w.WriteIntegerValue("Len", 8);
    w.WriteIntegerValue("Pos", 120);
    w.WriteDefEnd();
    w.WriteDefEnd();
    // Balanced start and end calls bring the indentation back to 0.
    EXPECT_EQ(w.Indent(), 0);
    EXPECT_EQ(w.Bytes(), kCanonical);
    // The writer emits code-page bytes, while LoadVarsDef expects UTF-8 and converts back, so the
    // bytes are converted first.
    EXPECT_EQ(LoadVarsDef(AnsiToUtf8(w.Bytes())), kGood);
}

// Booleans are written as 1 and 0, comments follow "//" on the same line, raw values are copied
// verbatim, and strings are converted to the single-byte code page.
TEST(Writing, CommentsBooleansRawValuesAndCodePage) {
    TYDSWriter w;
    w.WriteBooleanValue("A", true, "yes");
    w.WriteBooleanValue("B", false);
    w.WriteRawValue("C", "1, 2");
    w.WriteStringValue("D", "Żółć");
    // A CR LF inside a comment is replaced so the comment stays on one line: it shows as two
    // spaces.
    w.WriteDefStart("E", "multi\r\nline");
    w.WriteDefEnd("end");
    // The four Polish letters of "Żółć" are written as one byte each.
    EXPECT_EQ(w.Bytes(), "A = 1; // yes\r\nB = 0;\r\nC = 1, 2;\r\nD = \"\xAF\xF3\xB3\xE6\";\r\nSet E // multi  line\r\n"
                         "End; // end\r\n");
}

// Value, decimals, and the exact text YDSFloatToDotStr must give.
struct FloatCase {
    double FValue;
    int FDecimals;
    const char* FText;
};

class FloatText : public ::testing::TestWithParam<FloatCase> {};

// The text must match and must also scan back as a single number token ending at EOF.
TEST_P(FloatText, FixedNotationThatReadsBack) {
    const FloatCase& c = GetParam();
    const std::string text = YDSFloatToDotStr(c.FValue, c.FDecimals);
    EXPECT_EQ(text, c.FText);
    // The scanner reads the text as one number equal to the text's value.
    TYACMsgList messages(0, 1);
    // The text is wrapped as an entry so the normal entry-reading path is exercised.
    TYDSScanner s(messages, "X = " + text + ";");
    s.NextToken();
    double back = 0;
    ASSERT_TRUE(s.AcceptValueNumber("X", back)) << text;
    EXPECT_EQ(s.CurToken().FKind, TYACTokenEOF);
    // Compared with the text's own value, since rounding to FDecimals changes the number.
    EXPECT_DOUBLE_EQ(back, std::stod(text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FloatText,
    ::testing::Values(FloatCase{1234.5, 2, "1234.50"}, FloatCase{-0.5, 2, "-0.50"}, FloatCase{2, 0, "2"},
                      FloatCase{19.99, 2, "19.99"}, FloatCase{0.125, 2, "0.13"}, FloatCase{-0.125, 2, "-0.13"},
                      FloatCase{2.5, 0, "3"}, FloatCase{-0.001, 2, "0.00"}, FloatCase{0.005, 2, "0.01"},
                      FloatCase{999.995, 2, "1000.00"}, FloatCase{1e12, 2, "1000000000000.00"},
                      FloatCase{-3e15, 2, "-3000000000000000.00"}, FloatCase{1e20, 1, "100000000000000000000.0"},
                      FloatCase{1.0 / 3.0, 4, "0.3333"}, FloatCase{0.0, 2, "0.00"},
                      FloatCase{std::numeric_limits<double>::quiet_NaN(), 2, "0.00"}));

// The most negative value used here must survive as fixed-point text with no exponent and read
// back bit-exact.
TEST(Writing, MissingValueMarkerReadsBackExactly) {
    const std::string text = YDSFloatToDotStr(-1.7e308, 2);
    EXPECT_EQ(text.find('e'), std::string::npos);
    // One sign, 309 integer digits and ".00" make 313 characters.
    EXPECT_EQ(text.size(), 1u + 309u + 3u);
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, "X = " + text + ";");
    s.NextToken();
    double back = 0;
    ASSERT_TRUE(s.AcceptValueNumber("X", back));
    // Exact equality, not approximate: any parsing loss on this marker would change the value.
    EXPECT_EQ(back, -1.7e308);
}

// A named string that is written and read back.
struct StringCase {
    const char* FName;
    std::string FValue;
};

// Parameterised over StringCase.
class StringWriting : public ::testing::TestWithParam<StringCase> {};

// Written with WriteStringValue: reads back unchanged as a list string (taken as written) and, where
// the value has no CR LF pair and no double space, unchanged through AcceptValueString too.
TEST_P(StringWriting, ReadsBack) {
    const std::string& value = GetParam().FValue;
    TYDSWriter w;
    w.WriteStringValue("X", value);
    // The same value is also written twice as a list, whose elements are read back raw.
    w.WriteStringListValue("Y", {value, value});
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, w.Bytes());
    s.NextToken();
    std::string single;
    TYDSStringList list;
    ASSERT_TRUE(s.AcceptValueString("X", single)) << w.Bytes();
    ASSERT_TRUE(s.AcceptValueStringList("Y", list)) << w.Bytes();
    EXPECT_EQ(s.CurToken().FKind, TYACTokenEOF);
    EXPECT_EQ(list.Values(), (std::vector<std::string>{value, value}));
    // The single read normalises CR LF and double spaces, so only values free of both can be
    // compared exactly.
    if (value.find("\r\n") == std::string::npos && value.find("  ") == std::string::npos) {
        EXPECT_EQ(single, value);
    }
}

// The values stress the quoting: quotes, ">" and ">>" near a long string's end, a leading "<<",
// line breaks, and text that looks like a comment.
INSTANTIATE_TEST_SUITE_P(Table, StringWriting,
                         ::testing::Values(StringCase{"Plain", "abc"}, StringCase{"Quote", "say \"hi\""},
                                           StringCase{"OnlyQuotes", "\"\"\""}, StringCase{"Empty", ""},
                                           StringCase{"Polish", "[PL]Zażółć gęślą[EN]Jaźń"},
                                           StringCase{"LineFeed", "a\nb"}, StringCase{"CrLf", "a\r\nb"},
                                           StringCase{"LoneCr", "a\rb"}, StringCase{"TrailingGreater", "a\n>"},
                                           StringCase{"DoubleGreater", "a\n>>b"}, StringCase{"ManyGreater", "\n>>>>>"},
                                           StringCase{"GreaterAtEnd", "x\n>>"}, StringCase{"Less", "<<a\n"},
                                           StringCase{"CommentLike", "// not a comment /* */"}),
                         [](const auto& p) { return std::string(p.param.FName); });

// Every string of up to 6 characters over an alphabet of delimiter characters and line breaks reads
// back exactly as YDSQuoteStr wrote it (short or long form).
TEST(Writing, EveryShortDelimiterMixReadsBack) {
    // Five characters that matter for quoting: ">", a letter, LF, the double quote and "<".
    const std::string alphabet = ">a\n\"<";
    // Breadth-first: each layer holds all strings of one length and the next layer appends each
    // character to them.
    std::vector<std::string> layer = {""};
    int checked = 0;
    for (int length = 0; length <= 6; ++length) {
        std::vector<std::string> next;
        for (const std::string& value : layer) {
            // YDSQuoteStr chooses the short or long form; either must scan as exactly one string
            // token.
            const std::string literal = YDSQuoteStr(value);
            TYACMsgList messages(0, 1);
            TYDSScanner s(messages, literal + ";");
            s.NextToken();
            // ASSERT stops the test at the first failing literal, which is printed.
            ASSERT_TRUE(s.CurToken().IsA(TYACTokenString)) << literal;
            ASSERT_EQ(s.CurToken().FRawText, value) << literal;
            ASSERT_EQ(s.NextToken().FKind, TYDSTokenInstrSep) << literal;
            ++checked;
            if (length < 6) {
                for (const char c : alphabet) {
                    next.push_back(value + c);
                }
            }
        }
        layer = std::move(next);
    }
    // 5^0 + … + 5^6 = (5^7 − 1) / 4 = 19531 strings checked.
    EXPECT_EQ(checked, (78125 - 1) / 4); // 1 + 5 + … + 5^6
}

// Characters outside the code page are written as "?", one per character, even for the emoji
// outside the BMP.
TEST(Writing, TextOutsideTheCodePageBecomesQuestionMarks) {
    TYDSWriter w;
    // The UTF-8 input has a CJK character and an emoji between "a" and "b".
    w.WriteStringValue("X", "a\u4E2D\U0001F600b");
    EXPECT_EQ(w.Bytes(), "X = \"a??b\";\r\n");
}

// An empty string list is written as one empty string; it reads back as one empty element, which
// callers that drop empty ids treat as none.
TEST(Writing, EmptyStringListReadsBackAsNoIdentifiers) {
    TYDSWriter w;
    w.WriteStringListValue("AttrLvlIDs", {});
    // The empty list still produces the entry, unlike the empty number lists below.
    EXPECT_EQ(w.Bytes(), "AttrLvlIDs = \"\";\r\n");
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, w.Bytes());
    s.NextToken();
    TYDSStringList list;
    ASSERT_TRUE(s.AcceptValueStringList("AttrLvlIDs", list));
    EXPECT_EQ(s.CurToken().FKind, TYACTokenEOF);
    std::vector<std::string> ids;
    // Empty elements are dropped, leaving no ids.
    for (const auto& id : list.Values()) {
        if (!id.empty()) {
            ids.push_back(id);
        }
    }
    EXPECT_TRUE(ids.empty());
}

// Integer lists, number lists with fixed decimals, and a raw identifier round-trip through the
// scanner.
TEST(Writing, ListsReadBack) {
    TYDSWriter w;
    // 2147483647 is the int32 maximum and must read back without overflow.
    w.WriteIntegerListValue("I", {1, -2, 2147483647});
    w.WriteNumberListValue("N", {1.0, 2.5, -1e13}, 2);
    w.WriteRawValue("Id", "ShareA");
    EXPECT_EQ(w.Bytes(), "I = 1, -2, 2147483647;\r\nN = 1.00, 2.50, -10000000000000.00;\r\nId = ShareA;\r\n");
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, w.Bytes());
    s.NextToken();
    TYDSIntegerList ints;
    TYDSNumberList nums;
    std::string id;
    ASSERT_TRUE(s.AcceptValueIntegerList("I", ints));
    ASSERT_TRUE(s.AcceptValueNumberList("N", nums));
    ASSERT_TRUE(s.AcceptValueIdentifier("Id", id));
    EXPECT_EQ(ints.Values(), (std::vector<std::int32_t>{1, -2, 2147483647}));
    EXPECT_EQ(nums.Values(), (std::vector<double>{1.0, 2.5, -1e13}));
    // Identifiers read back in lower case, so "ShareA" comes back as "sharea".
    EXPECT_EQ(id, "sharea");
}

// Empty integer and number lists are contract violations: nothing is written and the handler is
// called.
TEST(Writing, EmptyNumberListsAreLeftOut) {
    static const char* violation = nullptr;
    // The previous handler is restored before the checks so later tests are unaffected.
    const TContractHandler previous = SetContractHandler([](const char* AWhat) { violation = AWhat; });
    TYDSWriter w;
    w.WriteIntegerListValue("I", {});
    w.WriteNumberListValue("N", {});
    SetContractHandler(previous);
    // Neither entry appears in the output.
    EXPECT_EQ(w.Bytes(), "");
    EXPECT_NE(violation, nullptr);
}

// A name must be a non-empty identifier: it may contain "_" and ".", may not start with a digit or
// contain spaces, and may not be a keyword.
TEST(Writing, NamesMustBeIdentifiers) {
    EXPECT_TRUE(IsYDSName("AttrLvlIDs"));
    EXPECT_TRUE(IsYDSName("_a.b1"));
    EXPECT_FALSE(IsYDSName(""));
    EXPECT_FALSE(IsYDSName("1a"));
    EXPECT_FALSE(IsYDSName("a b"));
    // Keywords are rejected regardless of case, as "End" and "and" show.
    EXPECT_FALSE(IsYDSName("End"));
    EXPECT_FALSE(IsYDSName("and"));
}

} // namespace
