#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yac/YACMsgList.h"
#include "yac/YACTerminal.h"
#include "yac/YACTextPos.h"
#include "yac/YACToken.h"

namespace yac {

// Messages of the lexical scanner (catalogue section "YACScanner").
inline constexpr TYACMsgClass TYACMsg_FatalError_UnexpectedEOF{&TYACMsgKind_FatalError, "YACScanner", "UnexpectedEOF"};
inline constexpr TYACMsgClass TYACMsg_Error_EndOfCommentExpected{&TYACMsgKind_Error, "YACScanner",
                                                                 "EndOfCommentExpected"};
inline constexpr TYACMsgClass TYACMsg_Error_StringExceedsEOLn{&TYACMsgKind_Error, "YACScanner", "StringExceedsEOLn"};
// Text elements: the character, its 8-bit code as three decimal digits ("035").
inline constexpr TYACMsgClass TYACMsg_Error_UnknownSymbol{&TYACMsgKind_Error, "YACScanner", "UnknownSymbol"};
inline constexpr TYACMsgClass TYACMsg_Error_InvalidNumericFormat{&TYACMsgKind_Error, "YACScanner",
                                                                 "InvalidNumericFormat"};
inline constexpr TYACMsgClass TYACMsg_Error_InvalidBinData{&TYACMsgKind_Error, "YACScanner", "InvalidBinData"};

// A set of 8-bit characters.
class TYACCharSet {
public:
    TYACCharSet() = default;
    TYACCharSet(std::initializer_list<unsigned char> AChars);
    TYACCharSet& Add(unsigned char ACh) {
        FIn[ACh] = true;
        return *this;
    }
    TYACCharSet& AddRange(unsigned char AFirst, unsigned char ALast);
    bool Contains(char ACh) const { return FIn[static_cast<unsigned char>(ACh)]; }

private:
    std::array<bool, 256> FIn{};
};

// The configuration of a scanner. Defaults() is the generic syntax; a language changes what it needs.
struct TYACSyntax {
    TYACCharSet FBlankChars;
    bool FCaseSensitive = false;
    std::string FEOLnChars;
    TYACCharSet FIdentifierFirstChars;
    TYACCharSet FIdentifierNextChars;
    std::string FLongStringDelimiterLeft;
    std::string FLongStringDelimiterRight;
    bool FMultiLineComments = true;
    std::vector<std::string> FMultiLineCommentPrefixes; // opener i pairs with closer i
    std::vector<std::string> FMultiLineCommentSuffixes;
    TYACCharSet FNumberFirstChars;
    TYACCharSet FNumberNextChars;
    std::string FShortStringDelimiterLeft;
    std::string FShortStringDelimiterRight;
    bool FSingleLineComments = true;
    std::vector<std::string> FSingleLineCommentPrefixes;
    bool FSupportsLongStrings = false;
    std::shared_ptr<const TYACTerminalList> FTerminalList; // may be absent

    // Blanks 8, 9, 10, 13, 32; case-insensitive; CR LF line breaks; identifiers [A-Za-z_][.0-9A-Za-z_]*;
    // long strings "<<" ">>" (off); comments "/*" "*/" and "//"; numbers begin with '-' or a digit and
    // continue with '.' or digits; short strings in double quotes; no terminals.
    static TYACSyntax Defaults();
    // The configuration rules (both multi-line lists non-empty and of equal length when multi-line
    // comments are on, a single-line prefix when they are on, the terminal table's case mode equal to
    // the scanner's, non-empty delimiters and line break).
    bool IsConsistent() const;
};

// A lexical scanner over one whole 8-bit (Windows-1250) text held in memory. It turns the text into
// tokens with exact positions and records lexical errors in a message list; whether reading goes on
// after an error is the list's decision (its limits), and a fatal message raises EMsgList_FatalError.
//
// Positions are 1-based; only the full CR LF pair is a line break. Token positions carry no file name
// (the scanner's FileName() is put into the positions of the messages it records).
class TYACScanner {
public:
    // `text` is taken byte for byte (Windows-1250, as read from a file or a decrypted block). To scan a
    // UTF-8 string, pass Utf8ToAnsi(string). The message list is used, not owned, and must outlive the
    // scanner. Call NextToken once to obtain the first token.
    TYACScanner(TYACMsgList& AMsgList, TYACSyntax ASyntax, std::string AText, std::string AFileName = {});
    virtual ~TYACScanner() = default;
    TYACScanner(const TYACScanner&) = delete;
    TYACScanner& operator=(const TYACScanner&) = delete;

    const TYACToken& CurToken() const { return FCurToken; }
    const TYACToken& PrevToken() const { return FPrevToken; }
    const std::string& Text() const { return FText; }
    const std::string& FileName() const { return FFileName; }
    TYACMsgList& MsgList() const { return *FMsgList; }
    const TYACSyntax& Syntax() const { return FSyntax; }
    // The reading position: just behind the current token (before the blanks that follow it).
    TYACTextPos CurPos() const { return TYACTextPos::CreateAbsPosLineCol(AbsPos(), FLine, FCol); }

    // The current token becomes the previous one; the next token is read into CurToken. After the end
    // of the text every call yields a new end-of-text token.
    const TYACToken& NextToken();
    // When the current token is of `kind` or a kind derived from it: NextToken and true.
    bool Accept(TYACTokenKind AKind);
    // When the current token is an identifier (not a keyword) equal to `identifier` (UTF-8; compared
    // case-insensitively under the code page's rules unless the syntax is case-sensitive): NextToken
    // and true.
    bool AcceptIdentifier(std::string_view AIdentifier);
    // NextToken until the current token is of `kind` or the end of the text; with `checkErrors`
    // messages are recorded meanwhile, and stopping at the end records TYACMsg_FatalError_UnexpectedEOF.
    void SkipToToken(TYACTokenKind AKind, bool ACheckErrors);

    // Record a message at the reading position / at `pos` (nothing while errors are not checked).
    // Adding may raise EMsgList_FatalError.
    void Msg(const TYACMsgClass& AMsgClass, std::vector<std::string> ATextElems = {});
    void MsgAtPos(const TYACMsgClass& AMsgClass, const TYACTextPos& APos, std::vector<std::string> ATextElems = {});

    // A fatal error that a reader operation absorbed (a list read): every later reading operation
    // raises it again, so the reading still ends with it. ThrowIfFailed raises it now.
    bool HasFailed() const { return FFailure.has_value(); }
    void ThrowIfFailed() const;

protected:
    // One token of lookahead with a way back (AcceptDef): NextTokenWithStepBack moves on and returns
    // what StepBack needs to restore the reading position and both tokens as they were before.
    struct TStepBack {
        std::size_t FOff;
        int FLine;
        int FCol;
        TYACToken FPrevToken;
    };
    TStepBack NextTokenWithStepBack();
    void StepBack(TStepBack ABack);
    void SetFailure(const EMsgList_FatalError& AFailure) { FFailure = AFailure; }

private:
    int AbsPos() const { return static_cast<int>(FOff + 1); }
    bool IsEOLnAt(std::size_t AOff) const;
    bool StartsWithAt(std::size_t AOff, std::string_view AS) const;
    // Moves `count` characters on (a line break counts as one character).
    void AdvanceChars(std::size_t ACount);
    // Moves on until the offset `target` (line breaks counted on the way).
    void AdvanceTo(std::size_t ATarget);
    TYACTextPos PosAtOffsetOnLine(std::size_t AOff) const; // a later offset on the current line

    void SkipBlanks();
    void SkipBlanksAndComments();
    int SingleLineCommentIndex() const;
    int MultiLineCommentIndex() const;
    void SkipSingleLineComment(std::size_t APrefixLen);
    void SkipMultiLineComment(std::size_t AIndex);

    void SetToCurPos(TYACTextPos& APos) const; // token positions carry no file name
    void BeginToken(TYACTokenKind AKind);
    void FinishToken();
    bool ScanIdentifier();
    bool ScanBinData();
    bool ScanString();
    bool ScanShortString();
    bool ScanLongString();
    // Reads a delimited string from the reading position (at the opening delimiter); returns whether it
    // was terminated. `multiLine`: line breaks are content.
    bool ReadDelimited(std::string_view ALeft, std::string_view ARight, bool AMultiLine, std::string& AContent);
    bool ScanNumber();
    bool ScanSymbol();

    TYACMsgList* FMsgList;
    TYACSyntax FSyntax;
    std::string FText;
    std::string FFileName;
    bool FCheckErrors = true;
    std::size_t FOff = 0; // 0-based offset of the reading position
    int FLine = 1;
    int FCol = 1;
    TYACToken FCurToken;
    TYACToken FPrevToken;
    std::optional<EMsgList_FatalError> FFailure;
};

} // namespace yac
