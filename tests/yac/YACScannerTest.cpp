/*
 * Tests the scanners by turning each scan into a compact text and comparing it with an expected
 * string. Describe renders a token as a kind tag with its text and start position, and DescribeMsg
 * renders a message as its key, its text elements and its position. ScanAll pulls tokens until EOF
 * and places each newly recorded message before the token it was recorded with. ScanYDS converts
 * UTF-8 input with Utf8ToAnsi and feeds it to a TYDSScanner for the case table. The other tests
 * build TYACScanner instances with adjusted syntax, query terminal tables, check the kind
 * hierarchy behind IsKindOf and Accept, and inspect the fatal error.
 */
#include "yac/YACScanner.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"
#include "yac/YACLangStr.h"
#include "yac/YACMsgList.h"
#include "yac/YACTerminal.h"
#include "yac/YDSScanner.h"
#include "yac/YDSToken.h"

namespace {

using namespace yac;

// The default branch covers terminal kinds, which derive from TYACTerminal and print as T(text);
// any other unlisted kind prints as "?". The suffix is line:column of FPosBeg, both counted from
// 1, as the Empty case's "EOF@1:1" shows.
std::string Describe(const TYACToken& AT) {
    std::string s;
    switch (AT.FKind) {
    case TYACTokenEOF:
        s = "EOF";
        break;
    case TYACTokenInteger:
        s = "I(" + std::to_string(AT.FIntValue) + ")";
        break;
    case TYACTokenFloat:
        // AsString is used instead of the raw text, so 3000000000 reads "F(3e+09)".
        s = "F(" + AT.AsString() + ")";
        break;
    case TYACTokenIdentifier:
        s = "Id(" + AT.Text() + ")";
        break;
    case TYACTokenString:
        s = "S(" + AT.Text() + ")";
        break;
    case TYACTokenStringMultiLine:
        s = "L(" + AT.Text() + ")";
        break;
    case TYACTokenBinData: {
        s = "B(";
        // Two uppercase hex digits and the terminating zero fit in four bytes; each byte prints as
        // a pair, so "$0A1b" becomes "B(0A1B)".
        char buf[4];
        for (auto b : AT.FBinData) {
            std::snprintf(buf, sizeof buf, "%02X", b);
            s += buf;
        }
        s += ")";
        break;
    }
    case TYACTokenText:
        s = "X(" + AT.Text() + ")";
        break;
    default:
        s = IsKindOf(AT.FKind, TYACTerminal) ? "T(" + AT.Text() + ")" : "?";
    }
    return s + "@" + std::to_string(AT.FPosBeg.Line()) + ":" + std::to_string(AT.FPosBeg.Col());
}

// Text elements are joined by commas inside brackets, for example "!UnknownSymbol[#,035]@1:1"; a
// message without elements gets no brackets.
std::string DescribeMsg(const TYACMsg& AM) {
    std::string s = "!" + AM.TextKey();
    if (!AM.TextElems().empty()) {
        s += "[";
        for (std::size_t i = 0; i < AM.TextElems().size(); ++i) {
            s += (i > 0 ? "," : "") + AM.TextElems()[i];
        }
        s += "]";
    }
    return s + "@" + std::to_string(AM.Pos().Line()) + ":" + std::to_string(AM.Pos().Col());
}

// Scans a UTF-8 text to its end and describes every message (before the token it came with) and token,
// separated by spaces. A fatal error ends the description with "FATAL".
std::string ScanAll(TYACScanner& AScanner, TYACMsgList& AMessages) {
    std::string out;
    // seen counts the messages already described, so each message is added once, just before the
    // token or FATAL whose scanning recorded it.
    int seen = 0;
    auto add = [&out](const std::string& AS) { out += (out.empty() ? "" : " ") + AS; };
    // The guard stops after 1000 tokens, so a scanner that never reaches EOF yields a description
    // ending in "LOOPS" instead of hanging the test.
    for (int guard = 0; guard < 1000; ++guard) {
        try {
            AScanner.NextToken();
        } catch (const EMsgList_FatalError&) {
            for (; seen < AMessages.Count(); ++seen) {
                add(DescribeMsg(*AMessages.MsgByIndex(seen)));
            }
            add("FATAL");
            return out;
        }
        for (; seen < AMessages.Count(); ++seen) {
            add(DescribeMsg(*AMessages.MsgByIndex(seen)));
        }
        add(Describe(AScanner.CurToken()));
        // EOF is described once and ends the scan.
        if (AScanner.CurToken().FKind == TYACTokenEOF) {
            return out;
        }
    }
    return out + " LOOPS";
}

// With this message list, errors such as UnknownSymbol are recorded and scanning goes on; in the
// table only the unterminated long string ends in FATAL. The code page conversion makes each
// Polish letter one byte, so columns count bytes.
std::string ScanYDS(const std::string& AUtf8) {
    TYACMsgList messages(0, 0);
    TYDSScanner scanner(messages, Utf8ToAnsi(AUtf8));
    return ScanAll(scanner, messages);
}

// FName names the instantiated test, FText is the scanned input and FExpected is the ScanAll
// description.
struct ScanCase {
    const char* FName;
    std::string FText;
    std::string FExpected;
};

class ScannerRule : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScannerRule, Tokens) {
    EXPECT_EQ(ScanYDS(GetParam().FText), GetParam().FExpected);
}

// Positions are where a token starts, but a message may come first with a later position: for
// "1.2.3" the InvalidNumericFormat points behind the word while X(1.2.3) holds the rejected text.
// Lines advance only at CR LF (BareLfStaysOnLine). ZeroByte builds both strings with explicit
// lengths so the embedded zero byte is kept; 53 is the length of the expected description
// including that byte.
const ScanCase kScanCases[] = {
    {"Empty", "", "EOF@1:1"},
    {"OnlyBlanks", " \t\r\n\b ", "EOF@2:3"},
    {"IdentifierWithDotAndDigits", "abc.def_1", "Id(abc.def_1)@1:1 EOF@1:10"},
    {"NumberThenIdentifier", "1abc", "I(1)@1:1 Id(abc)@1:2 EOF@1:5"},
    {"NegativeInteger", "-5", "I(-5)@1:1 EOF@1:3"},
    {"MinusThenBlank", "- 5", "!InvalidNumericFormat@1:2 X(-)@1:1 I(5)@1:3 EOF@1:4"},
    {"BeyondInt32IsFloat", "3000000000", "F(3e+09)@1:1 EOF@1:11"},
    {"Int32Limits", "2147483647 -2147483648 2147483648",
     "I(2147483647)@1:1 I(-2147483648)@1:12 F(2.14748e+09)@1:24 EOF@1:34"},
    {"Float", "1.25", "F(1.25)@1:1 EOF@1:5"},
    {"CommaIsTerminal", "1,5", "I(1)@1:1 T(,)@1:2 I(5)@1:3 EOF@1:4"},
    {"TwoPoints", "1.2.3 x", "!InvalidNumericFormat@1:6 X(1.2.3)@1:1 Id(x)@1:7 EOF@1:8"},
    {"TrailingPoint", "1. -.5", "F(1)@1:1 F(-0.5)@1:4 EOF@1:7"},
    {"MinusInside", "1-2", "!InvalidNumericFormat@1:4 X(1-2)@1:1 EOF@1:4"},
    {"NoExponentForm", "1e5", "I(1)@1:1 Id(e5)@1:2 EOF@1:4"},
    {"BackspaceIsBlank", "\ba", "Id(a)@1:2 EOF@1:3"},
    {"CrLfCountsLines", "a\r\nb", "Id(a)@1:1 Id(b)@2:1 EOF@2:2"},
    {"BareLfStaysOnLine", "a\nb\rc", "Id(a)@1:1 Id(b)@1:3 Id(c)@1:5 EOF@1:6"},
    {"LineCommentToCr", "a // c\r\nb", "Id(a)@1:1 Id(b)@2:1 EOF@2:2"},
    {"LineCommentWithBareLfRunsToEnd", "a // c\nb", "Id(a)@1:1 EOF@1:9"},
    {"BlockComment", "a/* x\r\ny */b", "Id(a)@1:1 Id(b)@2:5 EOF@2:6"},
    {"CommentsInARow", "/*a*/ // b\r\n/*c*/x", "Id(x)@2:6 EOF@2:7"},
    {"CommentsDoNotNest", "/* /* */ x */", "Id(x)@1:10 !UnknownSymbol[*,042]@1:12 T(/)@1:13 EOF@1:14"},
    {"UnterminatedComment", "a /* x", "Id(a)@1:1 !EndOfCommentExpected@1:7 EOF@1:7"},
    {"ShortStringDoubledQuote", "\"a\"\"b\"", "S(a\"b)@1:1 EOF@1:7"},
    {"ShortStringEmpty", "\"\"", "S()@1:1 EOF@1:3"},
    {"ShortStringCutByLineBreak", "\"ab\r\nc", "!StringExceedsEOLn@1:4 S(ab)@1:1 Id(c)@2:1 EOF@2:2"},
    {"ShortStringCutByBareLf", "\"ab\nc\"",
     "!StringExceedsEOLn@1:4 S(ab)@1:1 Id(c)@1:5 !StringExceedsEOLn@1:7 S()@1:6 EOF@1:7"},
    {"ShortStringCutByEnd", "\"abc", "!StringExceedsEOLn@1:5 S(abc)@1:1 EOF@1:5"},
    {"ShortStringPolish", "\"Zażółć gęślą\"", "S(Zażółć gęślą)@1:1 EOF@1:15"},
    {"LongString", "<<a>>", "L(a)@1:1 EOF@1:6"},
    {"LongStringDoubledDelimiter", "<<a>>>>b>>", "L(a>>b)@1:1 EOF@1:11"},
    {"LongStringDelimiterCharBeforeEnd", "<<a>>>", "L(a>)@1:1 EOF@1:7"},
    {"LongStringSpansLines", "<<a\r\nb>> x", "L(a\r\nb)@1:1 Id(x)@2:5 EOF@2:6"},
    {"LongStringUnterminatedIsFatal", "<<abc", "!UnexpectedEOF@1:6 FATAL"},
    {"BinData", "$0A1b", "B(0A1B)@1:1 EOF@1:6"},
    {"BinDataOddLength", "$abc", "!InvalidBinData@1:5 !UnknownSymbol[$,036]@1:1 Id(abc)@1:2 EOF@1:5"},
    {"BinDataNotHex", "$xy", "!InvalidBinData@1:4 !UnknownSymbol[$,036]@1:1 Id(xy)@1:2 EOF@1:4"},
    {"BinDataEmpty", "$;", "!InvalidBinData@1:2 !UnknownSymbol[$,036]@1:1 T(;)@1:2 EOF@1:3"},
    {"UnknownSymbol", "#", "!UnknownSymbol[#,035]@1:1 EOF@1:2"},
    {"UnknownPolishLetter", "ą", "!UnknownSymbol[ą,185]@1:1 EOF@1:2"},
    {"KeywordsAnyCase", "set SET Set End end", "T(set)@1:1 T(SET)@1:5 T(Set)@1:9 T(End)@1:13 T(end)@1:17 EOF@1:20"},
    {"KeywordsAreWholeWords", "Set1 Settings Ending and_x",
     "Id(Set1)@1:1 Id(Settings)@1:6 Id(Ending)@1:15 Id(and_x)@1:22 EOF@1:27"},
    {"Entry", "Len = 8;", "Id(Len)@1:1 T(=)@1:5 I(8)@1:7 T(;)@1:8 EOF@1:9"},
    {"Symbols", "@()[]:/=,;",
     "T(@)@1:1 T(()@1:2 T())@1:3 T([)@1:4 T(])@1:5 T(:)@1:6 T(/)@1:7 T(=)@1:8 T(,)@1:9 T(;)@1:10 EOF@1:11"},
    {"WordTerminals", "and or not in", "T(and)@1:1 T(or)@1:5 T(not)@1:8 T(in)@1:12 EOF@1:14"},
    {"ZeroByte", std::string("a\0b", 3), std::string("Id(a)@1:1 !UnknownSymbol[\0,000]@1:2 Id(b)@1:3 EOF@1:4", 53)},
};

// Each case is reported under its FName, so names in the table must stay unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ScannerRule, ::testing::ValuesIn(kScanCases),
                         [](const auto& p) { return std::string(p.param.FName); });

// A generic scanner with a case-sensitive table holding '<' and '<=' registered in the given order.
std::string ScanWithLessTerminals(const std::string& AText, bool ALessFirst) {
    // The table is case-sensitive; the two plain terminals are added in an order chosen by
    // ALessFirst to show that the order does not change the match.
    auto table = std::make_shared<TYACTerminalList>(true);
    if (ALessFirst) {
        table->AddPlainTerminal("<");
        table->AddPlainTerminal("<=");
    } else {
        table->AddPlainTerminal("<=");
        table->AddPlainTerminal("<");
    }
    // The map is built once all terminals are in, before the table goes into the syntax.
    table->BuildMap();
    // The defaults are copied and then given case sensitivity and the shared table, so the scanner
    // uses only '<' and '<=' as terminals.
    TYACSyntax syntax = TYACSyntax::Defaults();
    syntax.FCaseSensitive = true;
    syntax.FTerminalList = table;
    TYACMsgList messages(0, 0);
    TYACScanner scanner(messages, syntax, AText);
    return ScanAll(scanner, messages);
}

// "<=<" scans as "<=" then "<" whichever of the two was added first.
TEST(Terminals, LongestMatchWinsWhateverTheRegistrationOrder) {
    EXPECT_EQ(ScanWithLessTerminals("<=<", true), "T(<=)@1:1 T(<)@1:3 EOF@1:4");
    EXPECT_EQ(ScanWithLessTerminals("<=<", false), "T(<=)@1:1 T(<)@1:3 EOF@1:4");
}

// The default syntax knows no long string form and no terminals, so each '<', '>' and ';' is an
// unknown symbol, while the 'a' between them still scans as an identifier.
TEST(Terminals, GenericScannerHasNoLongStringsAndNoTerminals) {
    TYACMsgList messages(0, 0);
    TYACScanner scanner(messages, TYACSyntax::Defaults(), "<<a>> ;");
    EXPECT_EQ(ScanAll(scanner, messages),
              "!UnknownSymbol[<,060]@1:1 !UnknownSymbol[<,060]@1:2 Id(a)@1:3 !UnknownSymbol[>,062]@1:4 "
              "!UnknownSymbol[>,062]@1:5 !UnknownSymbol[;,059]@1:7 EOF@1:8");
}

// With 'E' in FNumberNextChars the letter continues a number and takes the following sign: "1E+5"
// is 100000 and "2E-1" is 0.2. "3E" with nothing after it is rejected as X(3E), with the message
// at column 13 behind it.
TEST(Terminals, ConfiguredExponentLettersTakeTheirSign) {
    TYACSyntax syntax = TYACSyntax::Defaults();
    syntax.FNumberNextChars.Add('E');
    TYACMsgList messages(0, 0);
    TYACScanner scanner(messages, syntax, "1E+5 2E-1 3E");
    EXPECT_EQ(ScanAll(scanner, messages), "F(100000)@1:1 F(0.2)@1:6 !InvalidNumericFormat@1:13 X(3E)@1:11 EOF@1:13");
}

TEST(Terminals, InconsistentConfigurationIsAContractViolation) {
    static const char* violation = nullptr;
    const TContractHandler previous = SetContractHandler([](const char* AWhat) { violation = AWhat; });
    TYACSyntax syntax = TYACSyntax::Defaults();
    syntax.FMultiLineCommentSuffixes.clear(); // openers without closers
    TYACMsgList messages(0, 0);
    TYACScanner scanner(messages, syntax, "/* a */ b");
    SetContractHandler(previous);
    EXPECT_NE(violation, nullptr);
    EXPECT_EQ(ScanAll(scanner, messages), "Id(b)@1:9 EOF@1:10"); // the generic syntax took over
}

// TYDSTerminalList is not case-sensitive: MapTokenText finds "sEt" as the definition start, but
// only as a whole word, and finds nothing for an empty text. MapSymbol takes a zero-based index
// and reports the kind and length of the terminal starting there; it finds nothing at or behind
// the end or on a letter.
TEST(Terminals, TableLookups) {
    const TYDSTerminalList table;
    EXPECT_FALSE(table.CaseSensitive());
    ASSERT_TRUE(table.MapTokenText("sEt").has_value());
    EXPECT_EQ(*table.MapTokenText("sEt"), TYDSTokenDefStart);
    EXPECT_FALSE(table.MapTokenText("Set1").has_value());
    EXPECT_FALSE(table.MapTokenText("").has_value());
    const auto match = table.MapSymbol("x;", 1);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->FKind, TYDSTokenInstrSep);
    EXPECT_EQ(match->FLength, 1u);
    EXPECT_FALSE(table.MapSymbol("x;", 2).has_value()); // behind the end
    EXPECT_FALSE(table.MapSymbol("x;", 0).has_value());
}

// Holds the text of the last reported violation; a plain function works as the handler just as the
// capture-free lambda above does.
const char* gViolation = nullptr;
void RecordViolation(const char* AWhat) {
    gViolation = AWhat;
}

// An empty terminal text is reported while the table is filled or mapped, and leaves nothing that
// matches at index 0.
TEST(Terminals, EmptyTerminalTextIsAContractViolation) {
    gViolation = nullptr;
    const TContractHandler previous = SetContractHandler(&RecordViolation);
    TYACTerminalList table(false);
    table.AddPlainTerminal("");
    table.BuildMap();
    SetContractHandler(previous);
    EXPECT_NE(gViolation, nullptr);
    EXPECT_FALSE(table.MapSymbol("x", 0).has_value());
}

// FExpected tells whether FKind counts as FBase in IsKindOf.
struct KindCase {
    TYACTokenKind FKind;
    TYACTokenKind FBase;
    bool FExpected;
};

class TokenKindRule : public ::testing::TestWithParam<KindCase> {};

TEST_P(TokenKindRule, IsKindOf) {
    EXPECT_EQ(IsKindOf(GetParam().FKind, GetParam().FBase), GetParam().FExpected)
        << TokenKindName(GetParam().FKind) << " / " << TokenKindName(GetParam().FBase);
}

// The hierarchy is one-way: a multi-line string is a string and a text, integers and floats are
// numbers, terminals such as the instruction separator are terminals and texts, and every kind,
// EOF included, is TYACTokenAny. The reverse pairs and siblings such as two terminals give false.
INSTANTIATE_TEST_SUITE_P(
    Table, TokenKindRule,
    ::testing::Values(
        KindCase{TYACTokenStringMultiLine, TYACTokenString, true},
        KindCase{TYACTokenStringMultiLine, TYACTokenText, true},
        KindCase{TYACTokenString, TYACTokenStringMultiLine, false}, KindCase{TYACTokenInteger, TYACTokenNumber, true},
        KindCase{TYACTokenFloat, TYACTokenNumber, true}, KindCase{TYACTokenNumber, TYACTokenInteger, false},
        KindCase{TYACTokenInteger, TYACTokenFloat, false}, KindCase{TYDSTokenInstrSep, TYACTerminal, true},
        KindCase{TYDSTokenInstrSep, TYACTokenText, true}, KindCase{TYDSTokenInstrSep, TYDSTokenDefEnd, false},
        KindCase{TYACTerminal, TYDSTokenInstrSep, false}, KindCase{TYACTokenEOF, TYACTokenText, false},
        KindCase{TYACTokenEOF, TYACTokenAny, true}, KindCase{TYACTokenIdentifier, TYACTerminal, false},
        KindCase{TYDSTokenDefStart, TYACTokenAny, true}, KindCase{TYACTokenBinData, TYACTokenText, true},
        KindCase{TYACTokenUnknown, TYACTokenString, false}));

// Accept matches the current token against a kind or any kind derived from it; on success it
// advances and keeps the accepted token as PrevToken, on failure the current token stays. Past the
// end NextToken yields EOF again, at absolute position 10, one past the nine-character text, so
// AbsPos counts from 1.
TEST(Scanner, AcceptTakesDerivedKinds) {
    TYACMsgList messages(0, 1);
    TYDSScanner scanner(messages, "<<a>> 5 ;");
    scanner.NextToken();
    EXPECT_FALSE(scanner.Accept(TYACTokenNumber));
    EXPECT_TRUE(scanner.Accept(TYACTokenString)); // a long string is a string
    EXPECT_EQ(scanner.PrevToken().FKind, TYACTokenStringMultiLine);
    EXPECT_TRUE(scanner.Accept(TYACTokenNumber));
    EXPECT_TRUE(scanner.Accept(TYACTerminal));
    EXPECT_EQ(scanner.CurToken().FKind, TYACTokenEOF);
    scanner.NextToken(); // after the end: end again
    EXPECT_EQ(scanner.CurToken().FKind, TYACTokenEOF);
    EXPECT_EQ(scanner.CurToken().FPosBeg.AbsPos(), 10);
}

// AcceptIdentifier compares without case and fails on the keyword "Set", which Accept then takes
// as the definition start.
TEST(Scanner, AcceptIdentifierIgnoresCaseAndNeverMatchesKeywords) {
    TYACMsgList messages(0, 0);
    TYDSScanner scanner(messages, Utf8ToAnsi("recCOUNT Set zażółć"));
    scanner.NextToken();
    EXPECT_FALSE(scanner.AcceptIdentifier("Len"));
    EXPECT_TRUE(scanner.AcceptIdentifier("RecCount"));
    EXPECT_FALSE(scanner.AcceptIdentifier("Set"));
    EXPECT_TRUE(scanner.Accept(TYDSTokenDefStart));
    // 'ż' is not an identifier character: the word stops before it.
    EXPECT_TRUE(scanner.AcceptIdentifier("ZA"));
}

TEST(Scanner, BeforeTheFirstTokenItHoldsBeginningOfText) {
    TYACMsgList messages(0, 1);
    TYDSScanner scanner(messages, "x");
    EXPECT_EQ(scanner.CurToken().FKind, TYACTokenBOF);
    EXPECT_EQ(scanner.CurToken().FPosBeg.Line(), 1);
    EXPECT_EQ(scanner.CurToken().FPosBeg.Col(), 1);
}

// SkipToToken passes over the identifiers without recording anything and leaves the separator as
// the current token.
TEST(Scanner, SkipToTokenStopsAtTheKind) {
    TYACMsgList messages(0, 1);
    TYDSScanner scanner(messages, "a b ; c");
    scanner.NextToken();
    scanner.SkipToToken(TYDSTokenInstrSep, true);
    EXPECT_EQ(scanner.CurToken().FKind, TYDSTokenInstrSep);
    EXPECT_EQ(messages.Count(), 0);
}

// Reaching the end without the kind records UnexpectedEOF, which is thrown as fatal even with this
// list, as with the unterminated long string.
TEST(Scanner, SkipToTokenAtTheEndIsFatalWhenCheckingErrors) {
    TYACMsgList messages(0, 0);
    TYDSScanner scanner(messages, "a b");
    scanner.NextToken();
    EXPECT_THROW(scanner.SkipToToken(TYDSTokenInstrSep, true), EMsgList_FatalError);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.MsgByIndex(0)->TextKey(), "UnexpectedEOF");
}

// With checking off, the unknown '#' and the missing separator are passed silently. MsgAtPos
// afterwards shows that checking was switched back on.
TEST(Scanner, SkipToTokenWithoutCheckingRecordsNothingAndRestoresChecking) {
    TYACMsgList messages(0, 0);
    TYDSScanner scanner(messages, "a # b");
    scanner.NextToken();
    scanner.SkipToToken(TYDSTokenInstrSep, false);
    EXPECT_EQ(scanner.CurToken().FKind, TYACTokenEOF);
    EXPECT_EQ(messages.Count(), 0); // neither the '#' nor the end of text
    scanner.MsgAtPos(TYACMsg_Error_InvalidNumericFormat, scanner.CurPos());
    EXPECT_EQ(messages.Count(), 1); // checking is on again
}

// Integers print as written and floats in short form; 3000000000 does not fit in 32 bits and
// becomes "3e+09", while FRawText keeps the source text.
TEST(Scanner, TokenAsString) {
    TYACMsgList messages(0, 1);
    TYDSScanner scanner(messages, "5 1.5 3000000000");
    EXPECT_EQ(scanner.NextToken().AsString(), "5");
    EXPECT_EQ(scanner.NextToken().AsString(), "1.5");
    EXPECT_EQ(scanner.NextToken().AsString(), "3e+09");
    EXPECT_EQ(scanner.CurToken().FRawText, "3000000000");
}

TEST(Scanner, FirstErrorEndsReadingWithBothLanguagesAndPosition) {
    TYACMsgList messages(0, 1);
    TYDSScanner scanner(messages, "a\r\n  #", "defs.txt");
    scanner.NextToken();
    try {
        scanner.NextToken();
        FAIL() << "no exception";
    } catch (const EMsgList_FatalError& e) {
        EXPECT_EQ(e.Line(), 2);
        EXPECT_EQ(e.Column(), 3);
        EXPECT_EQ(e.File(), "defs.txt");
        EXPECT_NE(e.TextFor(LangPL).find("Nieznany symbol # (kod 035)"), std::string::npos) << e.TextFor(LangPL);
        EXPECT_NE(e.TextFor(LangPL).find("wiersz 2"), std::string::npos) << e.TextFor(LangPL);
        EXPECT_NE(e.TextFor(LangEN).find("Unknown symbol # (code 035)"), std::string::npos) << e.TextFor(LangEN);
        EXPECT_NE(e.TextFor(LangEN).find("column 3"), std::string::npos) << e.TextFor(LangEN);
    }
}

// After the code page conversion each Polish letter is one byte, so the quoted word fills columns
// 1 to 6, the blank is 7 and x starts at 8; on the first line AbsPos equals the column.
TEST(Scanner, PositionsCountBytesOfTheCodePage) {
    TYACMsgList messages(0, 1);
    TYDSScanner scanner(messages, Utf8ToAnsi("\"żółw\" x"));
    scanner.NextToken();
    EXPECT_EQ(scanner.CurToken().Text(), "żółw");
    EXPECT_EQ(scanner.NextToken().FPosBeg.Col(), 8); // one column per 8-bit character
    EXPECT_EQ(scanner.CurToken().FPosBeg.AbsPos(), 8);
}

} // namespace
