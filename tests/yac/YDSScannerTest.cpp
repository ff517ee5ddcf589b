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

std::string At(const TYACTextPos& pos) {
    return std::to_string(pos.Line()) + ":" + std::to_string(pos.Col());
}

std::string Messages(const TYACMsgList& list) {
    std::string out;
    for (const TYACMsg& m : list.Messages()) {
        if (m.TextKey() == "TooManyErrors") {
            continue;
        }
        out += " !" + m.TextKey() + "@" + At(m.Pos());
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// A "VarsDef" loader as the survey model reads it: RecCount, then RecWeight definitions until "End".

std::string LoadVarsDef(const std::string& text) {
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, Utf8ToAnsi(text));
    std::string out;
    try {
        s.NextToken();
        if (!s.AcceptDef("VarsDef")) {
            return "no VarsDef";
        }
        std::int32_t recCount = -1;
        s.AcceptValueInteger("RecCount", recCount);
        out = "RecCount=" + std::to_string(recCount);
        while (!s.AcceptDefEnd()) {
            if (s.AcceptDef("RecWeight")) {
                std::string name = "?";
                std::int32_t len = -1;
                std::int32_t pos = -1;
                s.AcceptValueString("Name", name);
                s.AcceptValueInteger("Len", len);
                s.AcceptValueInteger("Pos", pos);
                s.AcceptDefEndInstrSep();
                out += " Weight(" + name + "," + std::to_string(len) + "," + std::to_string(pos) + ")";
            } else {
                s.UnexpectedInDef();
                break;
            }
        }
        s.ExpectInstrSep();
        s.Finish();
        if (s.CurToken().Kind != TYACTokenEOF) {
            out += " +more";
        }
    } catch (const EMsgList_FatalError& e) {
        return "ERR " + e.Msg().TextKey() + "@" + At(e.Msg().Pos());
    }
    return out;
}

const std::string Canonical = "Set VarsDef\r\n"
                              "  RecCount = 250;\r\n"
                              "  Set RecWeight\r\n"
                              "    Name = \"[PL]Waga[EN]Weight\";\r\n"
                              "    Len = 8;\r\n"
                              "    Pos = 120;\r\n"
                              "  End;\r\n"
                              "End;\r\n";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

struct DefCase {
    const char* Name;
    std::string Text;
    std::string Expected;
};

class VarsDefReading : public ::testing::TestWithParam<DefCase> {};

TEST_P(VarsDefReading, Reads) {
    EXPECT_EQ(LoadVarsDef(GetParam().Text), GetParam().Expected);
}

const std::string Good = "RecCount=250 Weight([PL]Waga[EN]Weight,8,120)";

INSTANTIATE_TEST_SUITE_P(
    Table, VarsDefReading,
    ::testing::Values(
        DefCase{"Canonical", Canonical, Good},
        DefCase{"LowerCaseKeywords", Replace(Replace(Canonical, "Set VarsDef", "set VarsDef"), "  End;", "  end;"),
                Good},
        DefCase{"UpperCaseKeywordsAndNames",
                Replace(Replace(Canonical, "Set RecWeight", "SET RECWEIGHT"), "End;\r\n", "END;\r\n"), Good},
        DefCase{"Comments",
                Replace(Replace(Canonical, "RecCount = 250;", "RecCount = /* a */ 250; // weights"), "Len = 8;",
                        "Len/* a */=8;"),
                Good},
        DefCase{"LongStringName", Replace(Canonical, "\"[PL]Waga[EN]Weight\"", "<<[PL]Waga\r\n[EN]Weight>>"),
                "RecCount=250 Weight([PL]Waga [EN]Weight,8,120)"},
        DefCase{"LenMissingKeepsDefault", Replace(Canonical, "    Len = 8;\r\n", ""),
                "RecCount=250 Weight([PL]Waga[EN]Weight,-1,120)"},
        DefCase{"LenAfterPos",
                Replace(Replace(Canonical, "    Len = 8;\r\n", ""), "Pos = 120;\r\n", "Pos = 120;\r\n    Len = 8;\r\n"),
                "ERR InstrSepExpected@6:5"},
        DefCase{"LenAsFloat", Replace(Canonical, "Len = 8;", "Len = 8.5;"), "ERR IntegerExpected@5:11"},
        DefCase{"NegativeLen", Replace(Canonical, "Len = 8;", "Len = -8;"),
                "RecCount=250 Weight([PL]Waga[EN]Weight,-8,120)"},
        DefCase{"NameWithDoubledQuote", Replace(Canonical, "\"[PL]Waga[EN]Weight\"", "\"a\"\"b\""),
                "RecCount=250 Weight(a\"b,8,120)"},
        DefCase{"PolishName", Replace(Canonical, "[PL]Waga[EN]Weight", "Wagę"), "RecCount=250 Weight(Wagę,8,120)"},
        DefCase{"NameNotString", Replace(Canonical, "\"[PL]Waga[EN]Weight\"", "Waga"), "ERR StringExpected@4:12"},
        DefCase{"MissingEquals", Replace(Canonical, "Len = 8;", "Len 8;"), "ERR DefSimpleExpected@5:9"},
        DefCase{"MissingSeparator", Replace(Canonical, "Len = 8;", "Len = 8"), "ERR InstrSepExpected@6:5"},
        DefCase{"MisnamedEntry", Replace(Canonical, "Len = 8;", "Lenx = 8;"), "ERR InstrSepExpected@5:5"},
        DefCase{"UnknownChildDefinition", Replace(Canonical, "Set RecWeight", "Set RecWeights"),
                "ERR DefEndExpected@3:3"},
        DefCase{"StrayEntryInLoop", Replace(Canonical, "  Set RecWeight", "  Foo = 1;\r\n  Set RecWeight"),
                "ERR DefEndExpected@3:3"},
        DefCase{"TextEndsInsideDefinition", "Set VarsDef\r\n  RecCount = 250;\r\n", "ERR DefEndExpected@3:1"},
        DefCase{"TextEndsInsideChild", "Set VarsDef RecCount = 1; Set RecWeight Name = \"x\";",
                "ERR InstrSepExpected@1:52"},
        DefCase{"MissingSeparatorAfterEnd", Replace(Canonical, "  End;", "  End"), "ERR InstrSepExpected@8:1"},
        DefCase{"LexicalError", Replace(Canonical, "Len = 8;", "Len = #8;"), "ERR UnknownSymbol@5:11"},
        DefCase{"OtherDefinition", "Set ConjDef End;", "no VarsDef"}, DefCase{"EmptyText", "", "no VarsDef"},
        DefCase{"TrailingText", Canonical + "Set ConjDef End;", Good + " +more"}),
    [](const auto& p) { return std::string(p.param.Name); });

// ---------------------------------------------------------------------------------------------------
// One entry "X = …;" read with one operation, under a given error limit.

enum class Op {
    Integer,
    Boolean,
    Number,
    String,
    StringOneLine,
    Identifier,
    GUID,
    BinData,
    IntList,
    NumList,
    StrList,
    IdList
};

template <class T>
std::string ListText(const TYDSList<T>& list) {
    if (!list.Present()) {
        return "absent";
    }
    std::string out = "[";
    for (int i = 0; i < list.Count(); ++i) {
        if (i > 0) {
            out += "|";
        }
        if constexpr (std::is_same_v<T, std::string>) {
            out += list.At(i);
        } else if constexpr (std::is_same_v<T, double>) {
            out += YDSFloatToExactStr(list.At(i));
        } else {
            out += std::to_string(list.At(i));
        }
    }
    return out + "]";
}

std::string ReadEntry(Op op, const std::string& text, int maxErrors) {
    TYACMsgList messages(0, maxErrors);
    TYDSScanner s(messages, Utf8ToAnsi(text));
    std::string value = "unchanged";
    bool result = false;
    bool fatal = false;
    TYDSIntegerList ints;
    TYDSNumberList nums;
    TYDSStringList strs;
    TYDSIdentifierList ids;
    try {
        s.NextToken();
        switch (op) {
        case Op::Integer: {
            std::int32_t v = 77;
            result = s.AcceptValueInteger("X", v);
            if (v != 77) {
                value = std::to_string(v);
            }
            break;
        }
        case Op::Boolean: {
            bool v = false;
            bool w = true;
            TYACMsgList scratch(0, 0);
            result = s.AcceptValueBoolean("X", v);
            // The same entry read into a flag that starts true: shows whether the flag was written.
            TYDSScanner again(scratch, Utf8ToAnsi(text));
            again.NextToken();
            again.AcceptValueBoolean("X", w);
            if (v == w) {
                value = v ? "true" : "false";
            }
            break;
        }
        case Op::Number: {
            double v = 77;
            result = s.AcceptValueNumber("X", v);
            if (v != 77) {
                value = YDSFloatToExactStr(v);
            }
            break;
        }
        case Op::String:
        case Op::StringOneLine: {
            std::string v = "unchanged";
            result = s.AcceptValueString("X", v, op == Op::String);
            value = v;
            break;
        }
        case Op::Identifier: {
            std::string v = "unchanged";
            result = s.AcceptValueIdentifier("X", v);
            value = v;
            break;
        }
        case Op::GUID: {
            TYDSGUID v;
            result = s.AcceptValueGUID("X", v);
            if (!(v == TYDSGUID{})) {
                value = v.ToString();
            }
            break;
        }
        case Op::BinData: {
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
        case Op::IntList:
            result = s.AcceptValueIntegerList("X", ints);
            value = ListText(ints);
            break;
        case Op::NumList:
            result = s.AcceptValueNumberList("X", nums);
            value = ListText(nums);
            break;
        case Op::StrList:
            result = s.AcceptValueStringList("X", strs);
            value = ListText(strs);
            break;
        case Op::IdList:
            result = s.AcceptValueIdentifierList("X", ids);
            value = ListText(ids);
            break;
        }
    } catch (const EMsgList_FatalError&) {
        fatal = true;
    }
    std::string out = std::string(result ? "T " : "F ") + value + Messages(messages);
    if (fatal) {
        out += " FATAL";
    }
    if (s.HasFailed()) {
        out += " FAILED";
    }
    return out;
}

struct EntryCase {
    const char* Name;
    Op Operation;
    std::string Text;
    int MaxErrors;
    std::string Expected;
};

class EntryReading : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryReading, Reads) {
    const EntryCase& c = GetParam();
    EXPECT_EQ(ReadEntry(c.Operation, c.Text, c.MaxErrors), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EntryReading,
    ::testing::Values(
        EntryCase{"Integer", Op::Integer, "X = 8;", 1, "T 8"},
        EntryCase{"IntegerNegative", Op::Integer, "X = -8;", 1, "T -8"},
        EntryCase{"IntegerOtherName", Op::Integer, "Y = 8;", 1, "F unchanged"},
        EntryCase{"IntegerNameAnyCase", Op::Integer, "x = 8;", 1, "T 8"},
        EntryCase{"IntegerGivenFloat", Op::Integer, "X = 8.5;", 0, "F unchanged !IntegerExpected@1:5"},
        EntryCase{"IntegerGivenFloatFatal", Op::Integer, "X = 8.5;", 1, "F unchanged !IntegerExpected@1:5 FATAL"},
        EntryCase{"IntegerGivenString", Op::Integer, "X = \"8\"; Y", 0, "F unchanged !IntegerExpected@1:5"},
        EntryCase{"IntegerNoEquals", Op::Integer, "X 8;", 0, "F unchanged !DefSimpleExpected@1:3"},
        EntryCase{"IntegerNoSeparator", Op::Integer, "X = 8", 0, "T 8 !InstrSepExpected@1:6"},
        EntryCase{"IntegerSkipStopsAtSet", Op::Integer, "X = a b Set", 0,
                  "F unchanged !IntegerExpected@1:5 !InstrSepExpected@1:12"},
        EntryCase{"BooleanTrue", Op::Boolean, "X = 1;", 1, "T true"},
        EntryCase{"BooleanFalse", Op::Boolean, "X = 0;", 1, "T false"},
        EntryCase{"BooleanTwoLeavesFlag", Op::Boolean, "X = 2;", 0, "T unchanged !BooleanExpected@1:5"},
        EntryCase{"BooleanGivenFloat", Op::Boolean, "X = 1.0;", 0, "F unchanged !BooleanExpected@1:5"},
        EntryCase{"NumberFloat", Op::Number, "X = 1.50;", 1, "T 1.5"},
        EntryCase{"NumberInteger", Op::Number, "X = 3;", 1, "T 3.0"},
        EntryCase{"NumberBig", Op::Number, "X = 3000000000;", 1, "T 3000000000.0"},
        EntryCase{"NumberHuge", Op::Number, "X = 100000000000000000000.00;", 1, "T 100000000000000000000.0"},
        EntryCase{"NumberGivenString", Op::Number, "X = \"1\";", 0, "F unchanged !NumberExpected@1:5"},
        EntryCase{"StringDoubledQuote", Op::String, "X = \"a\"\"b\";", 1, "T a\"b"},
        EntryCase{"StringSpacesCollapse", Op::String, "X = \"a   b\";", 1, "T a b"},
        EntryCase{"StringCrLfBecomesSpace", Op::String, "X = <<a\r\n  b>>;", 1, "T a b"},
        EntryCase{"StringNewlineSequenceTrimmed", Op::String, "X = \"a \\n b\";", 1, "T a\\nb"},
        EntryCase{"StringLoneLfKept", Op::String, "X = <<a\nb>>;", 1, "T a\nb"},
        EntryCase{"StringPolish", Op::String, "X = \"Zażółć\";", 1, "T Zażółć"},
        EntryCase{"StringGivenNumber", Op::String, "X = 5;", 0, "F unchanged !StringExpected@1:5"},
        EntryCase{"OneLineAcceptsCrLf", Op::StringOneLine, "X = <<GOLDEN\r\nCOFFEE>>;", 1, "T GOLDEN COFFEE"},
        EntryCase{"OneLineCutsAtLoneLf", Op::StringOneLine, "X = <<a\nb>>;", 0, "T a !StringMultiLineNotAllowed@1:5"},
        EntryCase{"Identifier", Op::Identifier, "X = ShareA;", 1, "T sharea"},
        EntryCase{"IdentifierParts", Op::Identifier, "X = A@Bc@d.E;", 1, "T a@bc@d.e"},
        EntryCase{"IdentifierPartMissing", Op::Identifier, "X = a@;", 0, "F unchanged !IdentifierExpected@1:7"},
        EntryCase{"IdentifierGivenNumber", Op::Identifier, "X = 5;", 0, "F unchanged !IdentifierExpected@1:5"},
        EntryCase{"GUID", Op::GUID, "X = \"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\";", 1,
                  "T {0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"},
        EntryCase{"GUIDLowerCase", Op::GUID, "X = \"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}\";", 1,
                  "T {0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"},
        EntryCase{"GUIDMalformed", Op::GUID, "X = \"{0A1B2C3D-4E5F}\";", 0, "F unchanged !GUIDExpected@1:5"},
        EntryCase{"GUIDNotString", Op::GUID, "X = 5;", 0, "F unchanged !GUIDExpected@1:3"},
        EntryCase{"BinData", Op::BinData, "X = $0A1b;", 1, "T 10.27."},
        EntryCase{"BinDataGivenNumber", Op::BinData, "X = 5;", 0, "F unchanged !BinDataExpected@1:5"},
        EntryCase{"IntList", Op::IntList, "X = 1, 2, 3;", 1, "T [1|2|3]"},
        EntryCase{"IntListOne", Op::IntList, "X = -1;", 1, "T [-1]"},
        EntryCase{"IntListTrailingCommaTolerant", Op::IntList, "X = 1, 2,;", 2, "T [1|2] !IntegerExpected@1:10"},
        EntryCase{"IntListTrailingCommaFatal", Op::IntList, "X = 1, 2,;", 1, "F absent !IntegerExpected@1:10 FAILED"},
        EntryCase{"IntListFirstMissingTolerant", Op::IntList, "X = ;", 0, "F absent !IntegerExpected@1:5"},
        EntryCase{"IntListFirstMissingFatal", Op::IntList, "X = ;", 1, "F absent !IntegerExpected@1:5 FAILED"},
        EntryCase{"IntListMissingSeparator", Op::IntList, "X = 1 2;", 0, "T [1] !InstrSepExpected@1:7"},
        EntryCase{"IntListMissingSeparatorFatal", Op::IntList, "X = 1 2;", 1, "T absent !InstrSepExpected@1:7 FAILED"},
        EntryCase{"NumList", Op::NumList, "X = 1.00, 2.50, 3;", 1, "T [1.0|2.5|3.0]"},
        EntryCase{"NumListGivenString", Op::NumList, "X = 1, \"a\";", 2, "T [1.0] !NumberExpected@1:8"},
        EntryCase{"StrList", Op::StrList, "X = \"a\", <<b\r\n  c>>, \"\";", 1, "T [a|b\r\n  c|]"},
        EntryCase{"StrListPolish", Op::StrList, "X = \"Mocca Żółta\", \"Bean&Co\";", 1, "T [Mocca Żółta|Bean&Co]"},
        EntryCase{"IdList", Op::IdList, "X = A, b@C;", 1, "T [a|b@c]"}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(ListReading, ExistingListIsClearedBeforeFilling) {
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, "X = 1, 2; X = 3;");
    s.NextToken();
    TYDSIntegerList list;
    ASSERT_TRUE(s.AcceptValueIntegerList("X", list));
    ASSERT_TRUE(s.AcceptValueIntegerList("X", list));
    EXPECT_EQ(list.Values(), std::vector<std::int32_t>{3});
    EXPECT_EQ(At(list.Elem(0).PosBeg), "1:15");
    EXPECT_EQ(At(list.Elem(0).PosFin), "1:16");
}

TEST(ListReading, AbsorbedFailureEndsTheReadingAtTheNextOperation) {
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, "Set A\r\n  X = 1, 2,;\r\nEnd;");
    s.NextToken();
    ASSERT_TRUE(s.AcceptDef("A"));
    TYDSIntegerList list;
    EXPECT_FALSE(s.AcceptValueIntegerList("X", list));
    EXPECT_FALSE(list.Present());
    EXPECT_EQ(list.Count(), 0);
    try {
        s.AcceptDefEndInstrSep();
        FAIL() << "the absorbed error was not raised again";
    } catch (const EMsgList_FatalError& e) {
        EXPECT_EQ(e.Msg().TextKey(), "IntegerExpected");
        EXPECT_EQ(e.Line(), 2);
        EXPECT_EQ(e.Column(), 12);
        EXPECT_NE(e.TextFor(1).find("Oczekiwano liczby całkowitej"), std::string::npos) << e.TextFor(1);
        EXPECT_NE(e.TextFor(2).find("Integer expected"), std::string::npos) << e.TextFor(2);
    }
    EXPECT_THROW(s.Finish(), EMsgList_FatalError);
}

TEST(ListReading, IndexOutOfRangeIsAContractViolationWithASafeValue) {
    static const char* violation = nullptr;
    const ContractHandler previous = SetContractHandler([](const char* what) { violation = what; });
    TYDSIntegerList list;
    const std::int32_t value = list.At(3);
    SetContractHandler(previous);
    EXPECT_EQ(value, 0);
    EXPECT_NE(violation, nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Definitions: AcceptDef backtracking and the skips.

TEST(DefReading, AcceptDefBacktracksOnAnotherName) {
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, "x; Set VarsDef End;");
    s.NextToken();
    s.NextToken(); // ';' current, 'x' previous
    s.NextToken(); // 'Set' current, ';' previous
    const TYACTextPos before = s.CurPos();
    EXPECT_FALSE(s.AcceptDef("ConjDef"));
    EXPECT_EQ(s.CurToken().Kind, TYDSTokenDefStart);
    EXPECT_EQ(s.PrevToken().Kind, TYDSTokenInstrSep);
    EXPECT_EQ(s.CurPos(), before);
    EXPECT_TRUE(s.AcceptDef("varsdef"));
    EXPECT_EQ(s.PrevToken().Text(), "VarsDef");
    EXPECT_TRUE(s.AcceptDefEndInstrSep());
    EXPECT_EQ(s.CurToken().Kind, TYACTokenEOF);
    EXPECT_EQ(messages.Count(), 0);
}

TEST(DefReading, AcceptDefNeedsSetAndAnIdentifier) {
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, "VarsDef Set End");
    s.NextToken();
    EXPECT_FALSE(s.AcceptDef("VarsDef")); // no "Set"
    s.NextToken();
    EXPECT_FALSE(s.AcceptDef("End")); // a keyword is no name
    EXPECT_EQ(s.CurToken().Kind, TYDSTokenDefStart);
}

std::string SkipDef(const std::string& text) {
    TYACMsgList messages(0, 0);
    TYDSScanner s(messages, text);
    s.NextToken();
    if (!s.AcceptDef("A")) {
        return "no A";
    }
    s.SkipToDefEnd(s.PrevToken().PosBeg);
    return s.CurToken().Text() + Messages(messages);
}

TEST(DefReading, SkipToDefEnd) {
    EXPECT_EQ(SkipDef("Set A x = 1; Set B y = 2; End; z End; w"), "w");
    EXPECT_EQ(SkipDef("Set A End w"), "w !InstrSepExpected@1:10");
    EXPECT_EQ(SkipDef("Set A Set B End;"), " !DefEndExpected@1:5");
}

std::string SkipEntry(const std::string& text, bool instrSepError) {
    TYACMsgList messages(0, 0);
    TYDSScanner s(messages, text);
    s.NextToken();
    s.SkipToInstrEnd(instrSepError);
    return s.CurToken().Text() + Messages(messages);
}

TEST(DefReading, SkipToInstrEnd) {
    EXPECT_EQ(SkipEntry("a b c ; d", true), "d");
    EXPECT_EQ(SkipEntry("Set a b ; d", true), "d");                     // a current "Set" is stepped over
    EXPECT_EQ(SkipEntry("a b End", true), "End !InstrSepExpected@1:8"); // the reading position
    EXPECT_EQ(SkipEntry("a b Set", false), "Set");
    EXPECT_EQ(SkipEntry("a b", true), " !InstrSepExpected@1:4");
}

TEST(DefReading, CheckLangStrWithALanguageManager) {
    const TYACLangManager lm({{"pl", ""}, {"en", ""}}, "pl");
    auto read = [&lm](const std::string& text) {
        TYACMsgList messages(0, 0);
        TYDSScanner s(messages, text);
        s.NextToken();
        std::string v;
        s.AcceptValueString("X", v, true, &lm);
        return v + Messages(messages);
    };
    EXPECT_EQ(read("X = \"<pl>Tak<en>Yes\";"), "<pl>Tak<en>Yes");
    EXPECT_EQ(read("X = \"<pl>Tak<en>\";"), "<pl>Tak<en> !LanguageStringEmpty@1:5");
}

TEST(DefReading, SignatureAndVersionChecks) {
    const auto lsig = *TYDSGUID::FromString("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    auto run = [&lsig](const std::string& text) {
        TYACMsgList messages(0, 1);
        TYDSScanner s(messages, text);
        s.NextToken();
        s.AcceptAndCheckValueLSIG("Sig", lsig);
        s.AcceptAndCheckValueVER("Ver", 1, 3);
        return s.CurToken().Kind == TYACTokenEOF;
    };
    EXPECT_TRUE(run("Sig = \"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}\"; Ver = 258;"));
    EXPECT_THROW(run("Sig = \"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F0}\"; Ver = 2;"), EYAC);
    EXPECT_THROW(run("Sig = 5; Ver = 2;"), EYAC);
    EXPECT_THROW(run("Sig = \"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\"; Ver = 260;"), EYAC);
}

TEST(DefReading, NormalisationSteps) {
    EXPECT_EQ(YDSNormalizeString("a\r\n\r\nb"), "a b");
    EXPECT_EQ(YDSNormalizeString("a \\n\\n b"), "a\\n\\nb");
    EXPECT_EQ(YDSNormalizeString(" a  "), " a ");
    EXPECT_EQ(YDSNormalizeString("a\rb\nc"), "a\rb\nc");
}

// ---------------------------------------------------------------------------------------------------
// Writing.

TEST(Writing, VarsDefAsTheWriterProducesIt) {
    TYDSWriter w;
    w.WriteDefStart("VarsDef");
    w.WriteIntegerValue("RecCount", 250);
    w.WriteDefStart("RecWeight");
    w.WriteStringValue("Name", "[PL]Waga[EN]Weight");
    w.WriteIntegerValue("Len", 8);
    w.WriteIntegerValue("Pos", 120);
    w.WriteDefEnd();
    w.WriteDefEnd();
    EXPECT_EQ(w.Indent(), 0);
    EXPECT_EQ(w.Bytes(), Canonical);
    EXPECT_EQ(LoadVarsDef(AnsiToUtf8(w.Bytes())), Good);
}

TEST(Writing, CommentsBooleansRawValuesAndCodePage) {
    TYDSWriter w;
    w.WriteBooleanValue("A", true, "yes");
    w.WriteBooleanValue("B", false);
    w.WriteRawValue("C", "1, 2");
    w.WriteStringValue("D", "Żółć");
    w.WriteDefStart("E", "multi\r\nline");
    w.WriteDefEnd("end");
    EXPECT_EQ(w.Bytes(), "A = 1; // yes\r\nB = 0;\r\nC = 1, 2;\r\nD = \"\xAF\xF3\xB3\xE6\";\r\nSet E // multi  line\r\n"
                         "End; // end\r\n");
}

struct FloatCase {
    double Value;
    int Decimals;
    const char* Text;
};

class FloatText : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatText, FixedNotationThatReadsBack) {
    const FloatCase& c = GetParam();
    const std::string text = YDSFloatToDotStr(c.Value, c.Decimals);
    EXPECT_EQ(text, c.Text);
    // The scanner reads the text as one number equal to the text's value.
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, "X = " + text + ";");
    s.NextToken();
    double back = 0;
    ASSERT_TRUE(s.AcceptValueNumber("X", back)) << text;
    EXPECT_EQ(s.CurToken().Kind, TYACTokenEOF);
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

TEST(Writing, MissingValueMarkerReadsBackExactly) {
    const std::string text = YDSFloatToDotStr(-1.7e308, 2);
    EXPECT_EQ(text.find('e'), std::string::npos);
    EXPECT_EQ(text.size(), 1u + 309u + 3u);
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, "X = " + text + ";");
    s.NextToken();
    double back = 0;
    ASSERT_TRUE(s.AcceptValueNumber("X", back));
    EXPECT_EQ(back, -1.7e308);
}

struct StringCase {
    const char* Name;
    std::string Value;
};

class StringWriting : public ::testing::TestWithParam<StringCase> {};

// Written with WriteStringValue: reads back unchanged as a list string (taken as written) and, where
// the value has no CR LF pair and no double space, unchanged through AcceptValueString too.
TEST_P(StringWriting, ReadsBack) {
    const std::string& value = GetParam().Value;
    TYDSWriter w;
    w.WriteStringValue("X", value);
    w.WriteStringListValue("Y", {value, value});
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, w.Bytes());
    s.NextToken();
    std::string single;
    TYDSStringList list;
    ASSERT_TRUE(s.AcceptValueString("X", single)) << w.Bytes();
    ASSERT_TRUE(s.AcceptValueStringList("Y", list)) << w.Bytes();
    EXPECT_EQ(s.CurToken().Kind, TYACTokenEOF);
    EXPECT_EQ(list.Values(), (std::vector<std::string>{value, value}));
    if (value.find("\r\n") == std::string::npos && value.find("  ") == std::string::npos) {
        EXPECT_EQ(single, value);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StringWriting,
                         ::testing::Values(StringCase{"Plain", "abc"}, StringCase{"Quote", "say \"hi\""},
                                           StringCase{"OnlyQuotes", "\"\"\""}, StringCase{"Empty", ""},
                                           StringCase{"Polish", "[PL]Zażółć gęślą[EN]Jaźń"},
                                           StringCase{"LineFeed", "a\nb"}, StringCase{"CrLf", "a\r\nb"},
                                           StringCase{"LoneCr", "a\rb"}, StringCase{"TrailingGreater", "a\n>"},
                                           StringCase{"DoubleGreater", "a\n>>b"}, StringCase{"ManyGreater", "\n>>>>>"},
                                           StringCase{"GreaterAtEnd", "x\n>>"}, StringCase{"Less", "<<a\n"},
                                           StringCase{"CommentLike", "// not a comment /* */"}),
                         [](const auto& p) { return std::string(p.param.Name); });

// Every string of up to 6 characters over an alphabet of delimiter characters and line breaks reads
// back exactly as YDSQuoteStr wrote it (short or long form).
TEST(Writing, EveryShortDelimiterMixReadsBack) {
    const std::string alphabet = ">a\n\"<";
    std::vector<std::string> layer = {""};
    int checked = 0;
    for (int length = 0; length <= 6; ++length) {
        std::vector<std::string> next;
        for (const std::string& value : layer) {
            const std::string literal = YDSQuoteStr(value);
            TYACMsgList messages(0, 1);
            TYDSScanner s(messages, literal + ";");
            s.NextToken();
            ASSERT_TRUE(s.CurToken().IsA(TYACTokenString)) << literal;
            ASSERT_EQ(s.CurToken().RawText, value) << literal;
            ASSERT_EQ(s.NextToken().Kind, TYDSTokenInstrSep) << literal;
            ++checked;
            if (length < 6) {
                for (const char c : alphabet) {
                    next.push_back(value + c);
                }
            }
        }
        layer = std::move(next);
    }
    EXPECT_EQ(checked, (78125 - 1) / 4); // 1 + 5 + … + 5^6
}

TEST(Writing, TextOutsideTheCodePageBecomesQuestionMarks) {
    TYDSWriter w;
    w.WriteStringValue("X", "a\u4E2D\U0001F600b");
    EXPECT_EQ(w.Bytes(), "X = \"a??b\";\r\n");
}

TEST(Writing, EmptyStringListReadsBackAsNoIdentifiers) {
    TYDSWriter w;
    w.WriteStringListValue("AttrLvlIDs", {});
    EXPECT_EQ(w.Bytes(), "AttrLvlIDs = \"\";\r\n");
    TYACMsgList messages(0, 1);
    TYDSScanner s(messages, w.Bytes());
    s.NextToken();
    TYDSStringList list;
    ASSERT_TRUE(s.AcceptValueStringList("AttrLvlIDs", list));
    EXPECT_EQ(s.CurToken().Kind, TYACTokenEOF);
    std::vector<std::string> ids;
    for (const auto& id : list.Values()) {
        if (!id.empty()) {
            ids.push_back(id);
        }
    }
    EXPECT_TRUE(ids.empty());
}

TEST(Writing, ListsReadBack) {
    TYDSWriter w;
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
    EXPECT_EQ(id, "sharea");
}

TEST(Writing, EmptyNumberListsAreLeftOut) {
    static const char* violation = nullptr;
    const ContractHandler previous = SetContractHandler([](const char* what) { violation = what; });
    TYDSWriter w;
    w.WriteIntegerListValue("I", {});
    w.WriteNumberListValue("N", {});
    SetContractHandler(previous);
    EXPECT_EQ(w.Bytes(), "");
    EXPECT_NE(violation, nullptr);
}

TEST(Writing, NamesMustBeIdentifiers) {
    EXPECT_TRUE(IsYDSName("AttrLvlIDs"));
    EXPECT_TRUE(IsYDSName("_a.b1"));
    EXPECT_FALSE(IsYDSName(""));
    EXPECT_FALSE(IsYDSName("1a"));
    EXPECT_FALSE(IsYDSName("a b"));
    EXPECT_FALSE(IsYDSName("End"));
    EXPECT_FALSE(IsYDSName("and"));
}

} // namespace
