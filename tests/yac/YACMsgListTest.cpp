/*
 * Tests messages and the message list. TYACTextPos compares positions, message kinds form a
 * hierarchy in which a fatal error is also an error, and FillTextElems puts values into "%s"
 * slots. TYACMsg joins a message class, a position and values into localized text and an id.
 * TYACMsgList stores messages under a message limit and an error limit. When the error limit is
 * reached or a fatal message arrives it throws EMsgList_FatalError, and it can search, sort,
 * write, and annotate a source file. Helpers swap in a recording contract handler and fix the
 * current language for the length of a test.
 */
#include "yac/YACMsgList.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "yac/YACLangStr.h"
#include "yac/YACTextPos.h"

namespace {

using yac::TYACMsg;
using yac::TYACMsgList;
using yac::TYACTextPos;

// Classes without a number get id number 0. kHelpful adds an info key and the number 7, which is
// why it shows "E7" and an Info text below.
constexpr yac::TYACMsgClass kIntegerExpected{&yac::TYACMsgKind_Error, "YDSScanner", "IntegerExpected"};
constexpr yac::TYACMsgClass kUnknownSymbol{&yac::TYACMsgKind_Error, "YACScanner", "UnknownSymbol"};
constexpr yac::TYACMsgClass kUnexpectedEOF{&yac::TYACMsgKind_FatalError, "YACScanner", "UnexpectedEOF"};
constexpr yac::TYACMsgClass kWarning{&yac::TYACMsgKind_Warning, "YACMsgKind", "Warning"};
constexpr yac::TYACMsgClass kHelpful{&yac::TYACMsgKind_Error, "YDSScanner", "NumberExpected", "IntegerExpected", 7};

// Every position made here names "a.yds"; AAbs defaults to 0, the value CreateLineCol gives when
// there is no absolute offset.
TYACTextPos At(int ALine, int ACol, int AAbs = 0) {
    return TYACTextPos::CreateAbsPosLineCol(AAbs, ALine, ACol, "a.yds");
}

// Here only the number of reports is checked, not their text.
std::vector<std::string> gViolations;
void RecordViolation(const char* AWhat) {
    gViolations.emplace_back(AWhat);
}
class ContractRecorder {
public:
    ContractRecorder() : FPrevious(yac::SetContractHandler(&RecordViolation)) { gViolations.clear(); }
    ~ContractRecorder() { yac::SetContractHandler(FPrevious); }
    // The violations a test expects: an installed handler hears them in every build.
    static std::size_t Expected(std::size_t ACount) { return ACount; }

private:
    yac::TContractHandler FPrevious;
};

// Runs the library in one language for the duration of a test.
class LangScope {
public:
    // The current language is process-wide, so the saved value is put back in the destructor even
    // if the test fails.
    explicit LangScope(std::uint8_t ALang) : FSaved(yac::CurrentLang()) { yac::SetCurrentLang(ALang); }
    ~LangScope() { yac::SetCurrentLang(FSaved); }

private:
    std::uint8_t FSaved;
};

TEST(YACTextPos, ComparesByAbsolutePositionOrElseByLineAndColumn) {
    struct Case {
        TYACTextPos FA;
        TYACTextPos FB;
        int FExpected;
    };
    const Case cases[] = {
        {TYACTextPos::CreateAbsPos(5), TYACTextPos::CreateAbsPos(9), -1},
        {TYACTextPos::CreateAbsPosLineCol(9, 1, 9), TYACTextPos::CreateAbsPosLineCol(5, 2, 1), 1},
        {TYACTextPos::CreateAbsPosLineCol(5, 1, 5), TYACTextPos::CreateAbsPosLineCol(5, 1, 5), 0},
        {TYACTextPos::CreateLineCol(2, 1), TYACTextPos::CreateLineCol(1, 80), 1},
        {TYACTextPos::CreateLineCol(3, 4), TYACTextPos::CreateLineCol(3, 7), -1},
        {TYACTextPos::CreateAbsPosLineCol(100, 3, 4), TYACTextPos::CreateLineCol(3, 4), 0},
        {TYACTextPos::CreateLineCol(-2147483647 - 1, 1), TYACTextPos::CreateLineCol(2147483647, 1), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.FA.Compare(c.FB), c.FExpected) << c.FA.Line() << ":" << c.FA.Col();
        // Swapping the operands must flip the sign.
        EXPECT_EQ(c.FB.Compare(c.FA), -c.FExpected);
    }
    const TYACTextPos p = TYACTextPos::CreateAbsPosLineCol(12, 3, 4, "x.yds");
    EXPECT_EQ(p.AbsPos(), 12);
    EXPECT_EQ(p.Line(), 3);
    EXPECT_EQ(p.Col(), 4);
    EXPECT_EQ(p.FileName(), "x.yds");
    EXPECT_EQ(TYACTextPos::CreateLineCol(3, 4).AbsPos(), 0);
}

TEST(YACMsgKind, FatalErrorsAreErrors) {
    // IsA goes one way only: a fatal error is an error, but an error is not a fatal error, and a
    // warning is neither.
    EXPECT_TRUE(yac::TYACMsgKind_FatalError.IsA(yac::TYACMsgKind_Error));
    EXPECT_TRUE(yac::TYACMsgKind_Error.IsA(yac::TYACMsgKind_Error));
    EXPECT_FALSE(yac::TYACMsgKind_Error.IsA(yac::TYACMsgKind_FatalError));
    EXPECT_FALSE(yac::TYACMsgKind_Warning.IsA(yac::TYACMsgKind_Error));
    EXPECT_TRUE(yac::TYACMsgKind_Warning.IsAnyOf({&yac::TYACMsgKind_Hint, &yac::TYACMsgKind_Warning}));
    EXPECT_STREQ(yac::TYACMsgKind_FatalError.ID(), "FE");
    const LangScope pl(yac::LangPL);
    // AsString follows the current language set by LangScope; AsStringFor takes the language by
    // name.
    EXPECT_EQ(yac::TYACMsgKind_FatalError.AsString(), "Błąd krytyczny");
    EXPECT_EQ(yac::TYACMsgKind_FatalError.AsStringFor("en"), "Fatal error");
}

TEST(YACMsg, FillsPlaceholdersInOrderWithoutRescanningValues) {
    struct Case {
        const char* FWords;
        std::vector<std::string> FElems;
        const char* FExpected;
    };
    // Values are inserted once and not scanned again, so a value of "%s" stays literal and "100%"
    // keeps its lone '%'.
    const Case cases[] = {
        {"Symbol %s (%s)", {"#", "035"}, "Symbol # (035)"},
        {"Symbol %s (%s)", {"%s", "100%"}, "Symbol %s (100%)"},
        {"%s%s", {"a", "b"}, "ab"},
        {"none", {}, "none"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(yac::FillTextElems(c.FWords, c.FElems), c.FExpected) << c.FWords;
    }
}

TEST(YACMsg, PlaceholderMismatchIsAContractViolation) {
    const ContractRecorder recorder;
    // A missing value leaves the second "%s" as it is; "%d" is not a slot, so the text comes back
    // unchanged. Each call reports one mismatch, which makes 2.
    EXPECT_EQ(yac::FillTextElems("a %s b %s", {"x"}), "a x b %s");
    EXPECT_EQ(yac::FillTextElems("a %d", {}), "a %d");
    EXPECT_EQ(gViolations.size(), ContractRecorder::Expected(2));
}

TEST(YACMsg, TextIdInfoAndBilingualText) {
    const LangScope en(yac::LangEN);
    // Text uses the current language (English here), TextFor picks one by name, and BilingualText
    // puts both in the "[PL]...[EN]..." form.
    const TYACMsg m(kUnknownSymbol, At(2, 5, 20), {"#", "035"});
    EXPECT_EQ(m.Text(), "Unknown symbol # (code 035)");
    EXPECT_EQ(m.TextFor("pl"), "Nieznany symbol # (kod 035)");
    EXPECT_EQ(m.BilingualText(), "[PL]Nieznany symbol # (kod 035)[EN]Unknown symbol # (code 035)");
    // The id is the kind's id followed by the class number, so 0 gives "E0" and a fatal class
    // gives "FE0".
    EXPECT_EQ(m.ID(), "E0");
    EXPECT_EQ(m.FileName(), "a.yds");
    // A class without an info key gives an empty Info.
    EXPECT_EQ(m.Info(), "");
    const TYACMsg h(kHelpful, At(1, 1));
    EXPECT_EQ(h.ID(), "E7");
    EXPECT_EQ(h.Info(), "Integer expected");
    const TYACMsg f(kUnexpectedEOF, At(1, 1));
    EXPECT_EQ(f.ID(), "FE0");
    EXPECT_TRUE(f.IsOfKind(yac::TYACMsgKind_Error));
    EXPECT_TRUE(f.IsOfKind({&yac::TYACMsgKind_Warning, &yac::TYACMsgKind_FatalError}));
    EXPECT_FALSE(m.IsOfKind(yac::TYACMsgKind_FatalError));
}

TEST(YACMsg, MessageWithoutPositionGetsLineOneColumnOne) {
    const ContractRecorder recorder;
    const TYACMsg m(kIntegerExpected, std::nullopt);
    EXPECT_FALSE(m.HasPos());
    const TYACTextPos p = m.Pos();
    EXPECT_EQ(p.AbsPos(), 1);
    EXPECT_EQ(p.Line(), 1);
    EXPECT_EQ(p.Col(), 1);
    EXPECT_EQ(gViolations.size(), ContractRecorder::Expected(1));
}

TEST(YACMsgList, FirstErrorEndsReadingWithTheErrorsTextAndPosition) {
    // The first argument limits the messages and the second the errors; 0 messages means no
    // message limit here, and an error limit of 1 makes the first error throw.
    TYACMsgList list(0, 1);
    try {
        list.AddMessage(TYACMsg(kIntegerExpected, At(3, 7, 40)));
        FAIL() << "no exception";
    } catch (const yac::EMsgList_FatalError& e) {
        EXPECT_EQ(e.Msg().TextKey(), "IntegerExpected");
        EXPECT_EQ(e.Line(), 3);
        EXPECT_EQ(e.Column(), 7);
        EXPECT_EQ(e.File(), "a.yds");
        EXPECT_EQ(e.TextFor(yac::LangEN), "Integer expected (file: a.yds, line 3, column 7)");
        EXPECT_EQ(e.TextFor(yac::LangPL), "Oczekiwano liczby całkowitej (plik: a.yds, wiersz 3, kolumna 7)");
    }
    // Besides the error itself, the list gets a fatal TooManyErrors message at the error's
    // position, so it holds 2.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.MsgByIndex(0)->TextKey(), "IntegerExpected");
    EXPECT_EQ(list.MsgByIndex(1)->TextKey(), "TooManyErrors");
    EXPECT_TRUE(list.MsgByIndex(1)->IsOfKind(yac::TYACMsgKind_FatalError));
    EXPECT_EQ(list.MsgByIndex(1)->Pos(), At(3, 7, 40));
    EXPECT_EQ(list.MsgByIndex(2), nullptr);
    // An index outside the list, on either side, gives nullptr.
    EXPECT_EQ(list.MsgByIndex(-1), nullptr);
}

TEST(YACMsgList, ErrorsAfterTheLimitKeepRaising) {
    TYACMsgList list(0, 1);
    EXPECT_THROW(list.AddMessage(TYACMsg(kIntegerExpected, At(1, 1))), yac::EMsgList_FatalError);
    // A reader that absorbed the exception and read on: the next error ends reading too.
    EXPECT_THROW(list.AddMessage(TYACMsg(kIntegerExpected, At(2, 1))), yac::EMsgList_FatalError);
    // A message that is no error does not.
    EXPECT_NO_THROW(list.AddMessage(TYACMsg(kWarning, At(3, 1))));
    // Each of the two thrown errors adds itself and a TooManyErrors message, plus the one warning:
    // 2 + 2 + 1 = 5.
    EXPECT_EQ(list.Count(), 5);
}

TEST(YACMsgList, ErrorLimitAboveOneNamesTooManyErrorsAndTheLastError) {
    // With an error limit of 2, the first error is only stored and the second one throws.
    TYACMsgList list(0, 2);
    list.AddMessage(TYACMsg(kIntegerExpected, At(1, 1)));
    EXPECT_EQ(list.Count(), 1);
    try {
        list.AddMessage(TYACMsg(kUnknownSymbol, At(2, 3), {"#", "035"}));
        FAIL() << "no exception";
    } catch (const yac::EMsgList_FatalError& e) {
        EXPECT_EQ(e.Msg().TextKey(), "UnknownSymbol");
        // Past the limit, the exception text is "Too many errors, reading stopped: " followed by
        // the last error's text and position.
        EXPECT_EQ(e.TextFor(yac::LangEN),
                  "Too many errors, reading stopped: Unknown symbol # (code 035) (file: a.yds, line 2, column 3)");
    }
    EXPECT_EQ(list.Count(), 3);
}

TEST(YACMsgList, FatalMessageRaisesWithoutAnyLimit) {
    // The default list has no error limit, so plain errors never throw.
    TYACMsgList list;
    list.AddMessage(TYACMsg(kIntegerExpected, At(1, 1)));
    list.AddMessage(TYACMsg(kIntegerExpected, At(1, 2)));
    EXPECT_THROW(list.AddMessage(TYACMsg(kUnexpectedEOF, At(9, 1))), yac::EMsgList_FatalError);
    // A fatal message adds itself and throws, with no extra TooManyErrors message: 2 errors + 1 =
    // 3.
    EXPECT_EQ(list.Count(), 3);
    try {
        TYACMsgList other;
        other.AddMessage(TYACMsg(kUnexpectedEOF, At(9, 1)));
    } catch (const yac::EYAC& e) { // callers may catch the one library error type
        EXPECT_EQ(e.TextFor(yac::LangEN), "Unexpected end of text (file: a.yds, line 9, column 1)");
    }
}

TEST(YACMsgList, MessageLimitDropsNonErrorsFirst) {
    // A limit of 2 messages and an error limit of 0, which throws on nothing here.
    TYACMsgList list(2, 0);
    list.AddMessage(TYACMsg(kWarning, At(1, 1)));
    list.AddMessage(TYACMsg(kIntegerExpected, At(2, 1)));
    list.AddMessage(TYACMsg(kIntegerExpected, At(3, 1)));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.MsgByIndex(0)->Pos().Line(), 2);
    EXPECT_EQ(list.MsgByIndex(1)->Pos().Line(), 3);
    list.AddMessage(TYACMsg(kWarning, At(4, 1)));
    // A new warning is not stored in a list full of errors.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.MessageCount({&yac::TYACMsgKind_Warning}), 0);
    // A full list of errors stores no further error.
    list.AddMessage(TYACMsg(kIntegerExpected, At(5, 1)));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.MsgByIndex(1)->Pos().Line(), 3);
}

TEST(YACMsgList, MessageLimitBelowErrorLimitIsAContractViolation) {
    const ContractRecorder recorder;
    // An error limit above the message limit is lowered to the message limit (5 to 2), with one
    // reported violation.
    const TYACMsgList list(2, 5);
    EXPECT_EQ(list.MaxMessages(), 2);
    EXPECT_EQ(list.MaxErrors(), 2);
    EXPECT_EQ(gViolations.size(), ContractRecorder::Expected(1));
    const TYACMsgList fine(5, 2);
    EXPECT_EQ(fine.MaxErrors(), 2);
}

TEST(YACMsgList, SearchesByKind) {
    TYACMsgList list;
    // Each search returns an index or -1, including on an empty list.
    EXPECT_EQ(list.GetFirstByType({&yac::TYACMsgKind_Error}), -1);
    EXPECT_EQ(list.GetLastByType({&yac::TYACMsgKind_Error}), -1);
    list.AddMessage(TYACMsg(kWarning, At(1, 1)));
    list.AddMessage(TYACMsg(kIntegerExpected, At(2, 1)));
    list.AddMessage(TYACMsg(kWarning, At(3, 1)));
    list.AddMessage(TYACMsg(kIntegerExpected, At(4, 1)));
    const auto errors = {&yac::TYACMsgKind_Error};
    EXPECT_EQ(list.GetFirstByType(errors), 1);
    EXPECT_EQ(list.GetLastByType(errors), 3);
    EXPECT_EQ(list.GetNextByType(errors, 1), 3);
    EXPECT_EQ(list.GetNextByType(errors, 3), -1);
    EXPECT_EQ(list.GetPrevByType(errors, 3), 1);
    EXPECT_EQ(list.GetPrevByType(errors, 1), -1);
    // A start before the list makes GetNextByType begin at the front, and a start past the end
    // makes GetPrevByType begin at the back.
    EXPECT_EQ(list.GetNextByType(errors, -100), 1);
    EXPECT_EQ(list.GetPrevByType(errors, 100), 3);
    EXPECT_EQ(list.GetFirstByType({&yac::TYACMsgKind_FatalError}), -1);
    EXPECT_EQ(list.MessageCount({&yac::TYACMsgKind_Warning, &yac::TYACMsgKind_Error}), 4);
    EXPECT_EQ(list.MessageCount({&yac::TYACMsgKind_Hint}), 0);
}

TEST(YACMsgList, SortIsByPositionAndStable) {
    TYACMsgList list;
    list.AddMessage(TYACMsg(kWarning, At(5, 2), {}));
    list.AddMessage(TYACMsg(kIntegerExpected, At(2, 9)));
    list.AddMessage(TYACMsg(kUnknownSymbol, At(5, 2), {"#", "035"}));
    list.AddMessage(TYACMsg(kIntegerExpected, At(2, 1)));
    // Sort orders messages by position and keeps the insertion order of equal positions: the
    // warning at 5:2 stays before UnknownSymbol at 5:2.
    list.Sort();
    std::vector<std::string> order;
    for (const TYACMsg& m : list.Messages()) {
        order.push_back(std::to_string(m.Pos().Line()) + ":" + std::to_string(m.Pos().Col()) + " " + m.TextKey());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"2:1 IntegerExpected", "2:9 IntegerExpected", "5:2 Warning",
                                               "5:2 UnknownSymbol"}));
}

TEST(YACMsgList, WritesOneLinePerMessage) {
    const LangScope en(yac::LangEN);
    TYACMsgList list;
    list.AddMessage(TYACMsg(kIntegerExpected, At(3, 7)));
    list.AddMessage(TYACMsg(kUnknownSymbol, TYACTextPos::CreateLineCol(4, 1), {"#", "035"}));
    std::ostringstream out;
    list.Write(out);
    // Each line is "[kind id] file(line): text". The column is not written, and a message with no
    // file name shows only "(line)".
    EXPECT_EQ(out.str(), "[Error E0] a.yds(3): Integer expected\n"
                         "[Error E0] (4): Unknown symbol # (code 035)\n");
}

// Binary mode keeps the CR LF line endings exactly as they are, so they can be compared byte for
// byte.
std::string ReadAll(const std::filesystem::path& AP) {
    std::ifstream in(AP, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& AP, const std::string& AText) {
    std::ofstream out(AP, std::ios::binary | std::ios::trunc);
    out << AText;
}

// The file name carries gtest's random seed, so it changes with the seed.
TEST(YACMsgList, AnnotatesAFileAndReplacesEarlierAnnotations) {
    const LangScope en(yac::LangEN);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("yacmsglist_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".yds");
    WriteAll(file, "Set A\r\n  Len = x;\r\nEnd;\r\n");
    TYACMsgList list;
    list.AddMessage(TYACMsg(kIntegerExpected, TYACTextPos::CreateLineCol(2, 9)));
    list.AddMessage(TYACMsg(kUnknownSymbol, TYACTextPos::CreateLineCol(1, 2), {"#", "035"}));
    list.AddMessage(TYACMsg(kWarning, TYACTextPos::CreateLineCol(9, 1)));
    list.AddMessage(TYACMsg(kIntegerExpected, TYACTextPos::CreateLineCol(0, 0))); // no usable line: at the end
    // Each message is written on a new line after its source line: the prefix, then spaces, then
    // '^', kind and text. The spaces are column - 1 - prefix length, so column 9 gets 9 - 1 - 2 =
    // 6 and column 2 gets none. Lines past the end, like 9, or unusable, like 0, go after the last
    // line.
    ASSERT_TRUE(list.InsertIntoFile(file.string(), "//"));
    const std::string once = ReadAll(file);
    EXPECT_EQ(once, "Set A\r\n"
                    "//^ Error: Unknown symbol # (code 035)\r\n"
                    "  Len = x;\r\n"
                    "//      ^ Error: Integer expected\r\n"
                    "End;\r\n"
                    "//^ Error: Integer expected\r\n"
                    "//^ Warning: Warning\r\n");
    // A second run (with positions read from the annotated text, where "End;" is line 5) removes every
    // old annotation line and inserts the current ones.
    TYACMsgList second;
    second.AddMessage(TYACMsg(kIntegerExpected, TYACTextPos::CreateLineCol(5, 5)));
    ASSERT_TRUE(second.InsertIntoFile(file.string(), "//"));
    EXPECT_EQ(ReadAll(file), "Set A\r\n"
                             "  Len = x;\r\n"
                             "End;\r\n"
                             "//  ^ Error: Integer expected\r\n");
    std::filesystem::remove(file);
    // A file that cannot be opened makes InsertIntoFile return false.
    EXPECT_FALSE(second.InsertIntoFile((file.parent_path() / "no_such_dir" / "x.yds").string(), "//"));
}

} // namespace
