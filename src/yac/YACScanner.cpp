/*
 * Splits a text buffer into tokens according to a configurable TYACSyntax, covering blank and
 * identifier character sets, comment prefixes and suffixes, string and number characters, and an
 * optional terminal list. The scanner walks FText by byte offset FOff and tracks FLine and FCol
 * along the way. NextToken swaps the current token into FPrevToken, skips blanks and comments,
 * then tries identifiers, binary data, strings, numbers and symbols in that order. Problems go to
 * the shared TYACMsgList through MsgAtPos unless FCheckErrors is off, and AddMessage may throw out
 * of any scanning call. NextTokenWithStepBack and StepBack undo exactly one token.
 */
#include "yac/YACScanner.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"

namespace yac {

TYACCharSet::TYACCharSet(std::initializer_list<unsigned char> AChars) {
    // Each listed byte turns on its own flag; duplicates are harmless.
    for (const unsigned char ch : AChars) {
        FIn[ch] = true;
    }
}

TYACCharSet& TYACCharSet::AddRange(unsigned char AFirst, unsigned char ALast) {
    // The counter is unsigned int rather than unsigned char, so a range ending at 255 still
    // terminates.
    for (unsigned ch = AFirst; ch <= ALast; ++ch) {
        FIn[ch] = true;
    }
    return *this;
}

TYACSyntax TYACSyntax::Defaults() {
    TYACSyntax s;
    s.FBlankChars = TYACCharSet{8, 9, 10, 13, 32};
    s.FCaseSensitive = false;
    s.FEOLnChars = "\r\n";
    s.FIdentifierFirstChars.AddRange('A', 'Z').AddRange('a', 'z').Add('_');
    // '.' may follow the first character, so "a.b" scans as one identifier.
    s.FIdentifierNextChars.Add('.').AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z').Add('_');
    s.FLongStringDelimiterLeft = "<<";
    s.FLongStringDelimiterRight = ">>";
    s.FMultiLineComments = true;
    s.FMultiLineCommentPrefixes = {"/*"};
    s.FMultiLineCommentSuffixes = {"*/"};
    // '-' may start a number, so "-5" is one number token rather than a symbol followed by a
    // number.
    s.FNumberFirstChars.Add('-').AddRange('0', '9');
    s.FNumberNextChars.Add('.').AddRange('0', '9');
    s.FShortStringDelimiterLeft = std::string(1, '"'); // (not a literal: gcc 12 -O3 misreports -Wrestrict)
    s.FShortStringDelimiterRight = std::string(1, '"');
    s.FSingleLineComments = true;
    s.FSingleLineCommentPrefixes = {"//"};
    s.FSupportsLongStrings = false;
    return s;
}

bool TYACSyntax::IsConsistent() const {
    auto nonEmpty = [](const std::vector<std::string>& AList) {
        if (AList.empty()) {
            return false;
        }
        for (const auto& s : AList) {
            if (s.empty()) {
                return false;
            }
        }
        return true;
    };
    // Each multi-line prefix pairs with the suffix at the same index, so both lists need the same
    // length and no empty entries.
    if (FMultiLineComments && (!nonEmpty(FMultiLineCommentPrefixes) || !nonEmpty(FMultiLineCommentSuffixes) ||
                               FMultiLineCommentPrefixes.size() != FMultiLineCommentSuffixes.size())) {
        return false;
    }
    if (FSingleLineComments && !nonEmpty(FSingleLineCommentPrefixes)) {
        return false;
    }
    // The terminal list must fold case exactly as the scanner does.
    if (FTerminalList && FTerminalList->CaseSensitive() != FCaseSensitive) {
        return false;
    }
    // Many methods read FEOLnChars[0] and ARight[0] without checking, so these must not be empty.
    if (FEOLnChars.empty() || FShortStringDelimiterLeft.empty() || FShortStringDelimiterRight.empty()) {
        return false;
    }
    if (FSupportsLongStrings && (FLongStringDelimiterLeft.empty() || FLongStringDelimiterRight.empty())) {
        return false;
    }
    return true;
}

TYACScanner::TYACScanner(TYACMsgList& AMsgList, TYACSyntax ASyntax, std::string AText, std::string AFileName)
    : FMsgList(&AMsgList), FSyntax(std::move(ASyntax)), FText(std::move(AText)), FFileName(std::move(AFileName)) {
    if (!Expects(FSyntax.IsConsistent(), "TYACScanner: inconsistent scanner configuration")) {
        // Safe fallback in release builds: the generic syntax with the given terminals when they fit.
        auto terminals = FSyntax.FTerminalList;
        FSyntax = TYACSyntax::Defaults();
        // Defaults() is case-insensitive, so terminals are kept only when they also ignore case.
        // Otherwise the scanner has no terminal list, and ScanIdentifier and ScanSymbol never
        // produce terminals.
        if (terminals && !terminals->CaseSensitive()) {
            FSyntax.FTerminalList = std::move(terminals);
        }
    }
    // The scanner starts on a beginning-of-text token at the start position. A NextToken call is
    // needed to reach the first real token.
    FCurToken.FKind = TYACTokenBOF;
    FCurToken.FPosBeg = CurPos();
    FCurToken.FPosFin = CurPos();
}

void TYACScanner::ThrowIfFailed() const {
    // Once FFailure holds an exception, every call that begins with this check raises it again.
    if (FFailure) {
        throw *FFailure;
    }
}

TYACScanner::TStepBack TYACScanner::NextTokenWithStepBack() {
    // Saves the reading position and the previous token. NextToken then moves the current token
    // into FPrevToken, so StepBack can put both back. This is valid only if no other NextToken
    // runs between the two calls.
    TStepBack back{FOff, FLine, FCol, std::move(FPrevToken)};
    FPrevToken = TYACToken{};
    NextToken(); // the current token becomes the previous one
    return back;
}

void TYACScanner::StepBack(TStepBack ABack) {
    FOff = ABack.FOff;
    FLine = ABack.FLine;
    FCol = ABack.FCol;
    // Messages sent while scanning the undone token stay in the message list.
    FCurToken = std::move(FPrevToken);
    FPrevToken = std::move(ABack.FPrevToken);
}

// ---- positions ----

bool TYACScanner::StartsWithAt(std::size_t AOff, std::string_view AS) const {
    if (AS.empty()) {
        // An empty string matches at every offset up to and including the end.
        return AOff <= FText.size();
    }
    // The first character decides almost every call; compare the rest only when it matches.
    return AOff < FText.size() && FText[AOff] == AS[0] && FText.size() - AOff >= AS.size() &&
           std::memcmp(FText.data() + AOff + 1, AS.data() + 1, AS.size() - 1) == 0;
}

bool TYACScanner::IsEOLnAt(std::size_t AOff) const {
    // The first character is tested before the full comparison, so most bytes cost a single
    // comparison.
    return AOff < FText.size() && FText[AOff] == FSyntax.FEOLnChars[0] && StartsWithAt(AOff, FSyntax.FEOLnChars);
}

void TYACScanner::AdvanceChars(std::size_t ACount) {
    for (std::size_t i = 0; i < ACount && FOff < FText.size(); ++i) {
        // A whole line break counts as one step, however many bytes FEOLnChars has. Line and
        // column stop growing at INT_MAX instead of overflowing.
        if (IsEOLnAt(FOff)) {
            if (FLine < INT_MAX) {
                ++FLine;
            }
            FCol = 1;
            FOff += FSyntax.FEOLnChars.size();
        } else {
            if (FCol < INT_MAX) {
                ++FCol;
            }
            ++FOff;
        }
    }
}

void TYACScanner::AdvanceTo(std::size_t ATarget) {
    if (ATarget > FText.size()) {
        // A target past the end is clamped, so FOff never exceeds the text size.
        ATarget = FText.size();
    }
    const std::size_t eolLen = FSyntax.FEOLnChars.size();
    const char eol0 = FSyntax.FEOLnChars[0];
    while (FOff < ATarget) {
        // Fast path: everything up to the next possible line break stays on this line.
        const void* hit = std::memchr(FText.data() + FOff, eol0, ATarget - FOff);
        const std::size_t stop =
            hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - FText.data()) : ATarget;
        const std::size_t step = stop - FOff;
        // A saturating add. For example, FCol = INT_MAX−2 and step 5 give INT_MAX.
        FCol = step > static_cast<std::size_t>(INT_MAX - FCol) ? INT_MAX : FCol + static_cast<int>(step);
        FOff = stop;
        if (FOff >= ATarget) {
            break;
        }
        // A break counts only when it lies entirely before the target. With "\r\n" and a target
        // just after the '\r', the '\r' counts as one column.
        if (FOff + eolLen <= ATarget && StartsWithAt(FOff, FSyntax.FEOLnChars)) {
            if (FLine < INT_MAX) {
                ++FLine;
            }
            FCol = 1;
            FOff += eolLen;
        } else {
            if (FCol < INT_MAX) {
                ++FCol;
            }
            ++FOff;
        }
    }
}

TYACTextPos TYACScanner::PosAtOffsetOnLine(std::size_t AOff) const {
    // Assumes AOff lies on the current line at or after FOff. Offsets before FOff get the current
    // column. The absolute position is 1-based: offset 0 gives 1.
    const std::size_t delta = AOff >= FOff ? AOff - FOff : 0;
    const long long col = static_cast<long long>(FCol) + static_cast<long long>(delta);
    return TYACTextPos::CreateAbsPosLineCol(static_cast<int>(AOff + 1), FLine, col > INT_MAX ? INT_MAX : int(col));
}

// ---- messages ----

void TYACScanner::Msg(const TYACMsgClass& AMsgClass, std::vector<std::string> ATextElems) {
    MsgAtPos(AMsgClass, CurPos(), std::move(ATextElems));
}

void TYACScanner::MsgAtPos(const TYACMsgClass& AMsgClass, const TYACTextPos& APos,
                           std::vector<std::string> ATextElems) {
    // With checking off, every message is dropped, fatal ones included, so no exception is raised.
    if (!FCheckErrors) {
        return;
    }
    TYACTextPos where = APos;
    where.SetFileName(FFileName);
    // AddMessage may throw EMsgList_FatalError, which then leaves the scanning call that reported
    // the problem.
    FMsgList->AddMessage(TYACMsg(AMsgClass, std::move(where), std::move(ATextElems)));
}

// ---- blanks and comments ----

void TYACScanner::SkipBlanks() {
    const std::size_t size = FText.size();
    const char eol0 = FSyntax.FEOLnChars[0];
    while (FOff < size && FSyntax.FBlankChars.Contains(FText[FOff])) {
        // With "\r\n" as the break and CR among the blanks, a '\r' starting CR LF goes through
        // AdvanceChars(1), which consumes both bytes and starts a new line.
        if (FText[FOff] == eol0 && IsEOLnAt(FOff)) {
            AdvanceChars(1);
        } else {
            if (FCol < INT_MAX) {
                ++FCol;
            }
            ++FOff;
        }
    }
}

int TYACScanner::SingleLineCommentIndex() const {
    if (!FSyntax.FSingleLineComments) {
        return -1;
    }
    // The first matching prefix in list order wins. With {"/", "//"}, "//" is treated as the "/"
    // comment.
    for (std::size_t i = 0; i < FSyntax.FSingleLineCommentPrefixes.size(); ++i) {
        if (StartsWithAt(FOff, FSyntax.FSingleLineCommentPrefixes[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TYACScanner::MultiLineCommentIndex() const {
    if (!FSyntax.FMultiLineComments) {
        return -1;
    }
    for (std::size_t i = 0; i < FSyntax.FMultiLineCommentPrefixes.size(); ++i) {
        if (StartsWithAt(FOff, FSyntax.FMultiLineCommentPrefixes[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TYACScanner::SkipSingleLineComment(std::size_t APrefixLen) {
    const std::size_t from = std::min(FOff + APrefixLen, FText.size());
    // The comment ends before the first character of the break; SkipBlanks then consumes the
    // break. With "\r\n", a lone '\r' also ends the comment.
    const std::size_t stop = FText.find(FSyntax.FEOLnChars[0], from);
    AdvanceTo(stop == std::string::npos ? FText.size() : stop);
    SkipBlanks();
}

void TYACScanner::SkipMultiLineComment(std::size_t AIndex) {
    AdvanceChars(FSyntax.FMultiLineCommentPrefixes[AIndex].size());
    const std::string& closer = FSyntax.FMultiLineCommentSuffixes[AIndex];
    const std::size_t found = FText.find(closer, FOff);
    if (found == std::string::npos) {
        // An unterminated comment runs to the end of the text; the error is reported there.
        AdvanceTo(FText.size());
        Msg(TYACMsg_Error_EndOfCommentExpected);
        return;
    }
    AdvanceTo(found);
    AdvanceChars(closer.size());
    SkipBlanks();
}

void TYACScanner::SkipBlanksAndComments() {
    SkipBlanks();
    for (;;) {
        const int single = SingleLineCommentIndex();
        // Loops until neither kind of comment starts at FOff, so alternating comments and blanks
        // are all skipped. Single-line prefixes are tried first.
        if (single >= 0) {
            SkipSingleLineComment(FSyntax.FSingleLineCommentPrefixes[static_cast<std::size_t>(single)].size());
            continue;
        }
        const int multi = MultiLineCommentIndex();
        if (multi >= 0) {
            SkipMultiLineComment(static_cast<std::size_t>(multi));
            continue;
        }
        return;
    }
}

// ---- tokens ----

void TYACScanner::SetToCurPos(TYACTextPos& APos) const {
    APos.SetAbsPos(AbsPos());
    APos.SetLine(FLine);
    APos.SetCol(FCol);
}

void TYACScanner::BeginToken(TYACTokenKind AKind) {
    // Clears all value fields, so nothing from the reused buffer of an earlier token leaks into
    // the new one.
    FCurToken.FKind = AKind;
    SetToCurPos(FCurToken.FPosBeg);
    FCurToken.FRawText.clear();
    FCurToken.FIntValue = 0;
    FCurToken.FFloatValue = 0.0;
    FCurToken.FBinData.clear();
}

void TYACScanner::FinishToken() {
    SetToCurPos(FCurToken.FPosFin);
}

const TYACToken& TYACScanner::NextToken() {
    ThrowIfFailed();
    // The swap puts the old current token into FPrevToken, which is what StepBack relies on.
    std::swap(FPrevToken, FCurToken); // the former previous token's buffers are reused
    // Until a token is made, the current token is an end-of-text token at the reading position, so an
    // exception raised while scanning leaves a well-formed state behind.
    BeginToken(TYACTokenEOF);
    FinishToken();
    for (;;) {
        SkipBlanksAndComments();
        // Checked after skipping, so FText[FOff] is a valid byte in every Scan method below.
        if (FOff >= FText.size()) {
            BeginToken(TYACTokenEOF);
            FinishToken();
            return FCurToken;
        }
        // Order matters. Binary data is tried before strings, and numbers before symbols, so a
        // terminal such as "-" cannot take the '-' of "-5". An identifier matching a terminal word
        // becomes that terminal.
        if (ScanIdentifier() || ScanBinData() || ScanString() || ScanNumber() || ScanSymbol()) {
            return FCurToken;
        }
        const auto ch = static_cast<unsigned char>(FText[FOff]);
        char code[8];
        // The byte's value is formatted as three decimal digits, for example byte 7 gives "007".
        // One byte is skipped, and the loop goes on to the next token.
        std::snprintf(code, sizeof code, "%.3d", static_cast<int>(ch));
        const TYACTextPos at = CurPos();
        AdvanceChars(1);
        // The current token is reset to end-of-text at the new position before reporting, so a
        // thrown message leaves a well-formed token behind.
        BeginToken(TYACTokenEOF);
        FinishToken();
        MsgAtPos(TYACMsg_Error_UnknownSymbol, at, {AnsiToUtf8(std::string(1, static_cast<char>(ch))), code});
    }
}

bool TYACScanner::Accept(TYACTokenKind AKind) {
    ThrowIfFailed();
    // IsA accepts kinds derived from AKind, not only AKind itself.
    if (!FCurToken.IsA(AKind)) {
        return false;
    }
    NextToken();
    return true;
}

bool TYACScanner::AcceptIdentifier(std::string_view AIdentifier) {
    ThrowIfFailed();
    if (FCurToken.FKind != TYACTokenIdentifier) {
        return false;
    }
    const std::string_view raw = FCurToken.FRawText;
    bool same = false;
    // Non-ASCII identifiers are converted with Utf8ToAnsi before comparing, because the raw text
    // holds the scanned bytes unconverted.
    if (IsAscii(AIdentifier)) {
        same = FSyntax.FCaseSensitive ? raw == AIdentifier : AnsiSameText(raw, AIdentifier);
    } else {
        const std::string ansi = Utf8ToAnsi(AIdentifier);
        same = FSyntax.FCaseSensitive ? raw == ansi : AnsiSameText(raw, ansi);
    }
    if (!same) {
        return false;
    }
    NextToken();
    return true;
}

void TYACScanner::SkipToToken(TYACTokenKind AKind, bool ACheckErrors) {
    struct TRestore {
        bool& FFlag;
        bool FSaved;
        ~TRestore() { FFlag = FSaved; }
    } restore{FCheckErrors, FCheckErrors};
    FCheckErrors = ACheckErrors;
    // Stops at end-of-text even when AKind never appears.
    while (!FCurToken.IsA(AKind) && FCurToken.FKind != TYACTokenEOF) {
        NextToken();
    }
    // Unexpected end-of-text is reported only when end-of-text is not itself the token being
    // sought.
    if (FCurToken.FKind == TYACTokenEOF && !IsKindOf(TYACTokenEOF, AKind) && ACheckErrors) {
        Msg(TYACMsg_FatalError_UnexpectedEOF);
    }
}

bool TYACScanner::ScanIdentifier() {
    if (!FSyntax.FIdentifierFirstChars.Contains(FText[FOff])) {
        return false;
    }
    std::size_t end = FOff + 1;
    while (end < FText.size() && FSyntax.FIdentifierNextChars.Contains(FText[end])) {
        ++end;
    }
    const std::string_view word(FText.data() + FOff, end - FOff);
    TYACTokenKind kind = TYACTokenIdentifier;
    if (FSyntax.FTerminalList) {
        // A word listed in the terminal list takes that terminal's kind instead of the identifier
        // kind.
        if (const auto terminal = FSyntax.FTerminalList->MapTokenText(word)) {
            kind = *terminal;
        }
    }
    BeginToken(kind);
    FCurToken.FRawText.assign(word);
    AdvanceTo(end);
    FinishToken();
    return true;
}

bool TYACScanner::ScanBinData() {
    if (FText[FOff] != '$') {
        return false;
    }
    std::size_t end = FOff + 1;
    while (end < FText.size()) {
        const char c = FText[end];
        // Binary data is '$' followed by letters, digits, '_' or '.'; HexToBinData decides whether
        // that run is valid.
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!ok) {
            break;
        }
        ++end;
    }
    std::string hex = FText.substr(FOff + 1, end - FOff - 1);
    std::vector<std::uint8_t> bytes;
    if (!HexToBinData(hex, bytes)) {
        // No token: the message goes behind the text, and the other rules are tried at the '$'.
        MsgAtPos(TYACMsg_Error_InvalidBinData, PosAtOffsetOnLine(end));
        // FOff is unchanged, so if no later rule accepts the '$', NextToken also reports it as an
        // unknown symbol.
        return false;
    }
    BeginToken(TYACTokenBinData);
    FCurToken.FRawText = std::move(hex);
    FCurToken.FBinData = std::move(bytes);
    AdvanceTo(end);
    FinishToken();
    return true;
}

bool TYACScanner::ScanString() {
    return ScanShortString() || ScanLongString();
}

bool TYACScanner::ReadDelimited(std::string_view ALeft, std::string_view ARight, bool AMultiLine,
                                std::string& AContent) {
    // Skips the opening delimiter.
    AdvanceChars(ALeft.size());
    const std::size_t start = FOff;
    std::size_t p = start;
    bool terminated = false;
    const std::string& eoln = FSyntax.FEOLnChars;
    const char r0 = ARight[0];
    for (;;) {
        if (p >= FText.size()) {
            break;
        }
        const char c = FText[p];
        // Any single character from FEOLnChars ends a short string, so with "\r\n" a lone '\r'
        // also stops it, unterminated.
        if (!AMultiLine && eoln.find(c) != std::string::npos) {
            break;
        }
        if (c == r0 && StartsWithAt(p, ARight)) {
            // A doubled closing delimiter is an escaped delimiter: in "a""b" the pair is skipped
            // and scanning continues.
            if (StartsWithAt(p + ARight.size(), ARight)) {
                p += 2 * ARight.size();
                continue;
            }
            terminated = true;
            break;
        }
        ++p;
    }
    // For example, with ">>" and the text "<<a>>>", the first '>' belongs to the content, giving
    // "a>", and the last two characters close the string.
    if (terminated && ARight.size() > 1 && StartsWithAt(p + 1, ARight)) {
        ++p; // a delimiter character directly before the closing delimiter belongs to the content
    }
    // The content with every doubled closing delimiter made single, left to right.
    AContent.clear();
    AContent.reserve(p - start);
    std::size_t i = start;
    // A second pass builds the content and turns each doubled delimiter into a single one. For
    // example, "a""b" gives a"b.
    while (i < p) {
        if (FText[i] == r0 && i + 2 * ARight.size() <= p && StartsWithAt(i, ARight) &&
            StartsWithAt(i + ARight.size(), ARight)) {
            AContent.append(ARight);
            i += 2 * ARight.size();
        } else {
            AContent.push_back(FText[i]);
            ++i;
        }
    }
    // An unterminated string stops at the end of the text or at the line-break character; only a
    // terminated string also consumes the closing delimiter.
    AdvanceTo(p);
    if (terminated) {
        AdvanceChars(ARight.size());
    }
    return terminated;
}

bool TYACScanner::ScanShortString() {
    if (!StartsWithAt(FOff, FSyntax.FShortStringDelimiterLeft)) {
        return false;
    }
    BeginToken(TYACTokenString);
    std::string content;
    const bool terminated =
        ReadDelimited(FSyntax.FShortStringDelimiterLeft, FSyntax.FShortStringDelimiterRight, false, content);
    FCurToken.FRawText = std::move(content);
    FinishToken();
    if (!terminated) {
        // An unterminated short string is still returned as a string token. The error is placed at
        // the position after its content.
        Msg(TYACMsg_Error_StringExceedsEOLn);
    }
    return true;
}

bool TYACScanner::ScanLongString() {
    if (!FSyntax.FSupportsLongStrings || !StartsWithAt(FOff, FSyntax.FLongStringDelimiterLeft)) {
        return false;
    }
    BeginToken(TYACTokenStringMultiLine);
    std::string content;
    const bool terminated =
        ReadDelimited(FSyntax.FLongStringDelimiterLeft, FSyntax.FLongStringDelimiterRight, true, content);
    FCurToken.FRawText = std::move(content);
    FinishToken();
    if (!terminated) {
        // An unterminated long string is a fatal error, and the exception leaves scanning unless
        // error checking is off.
        Msg(TYACMsg_FatalError_UnexpectedEOF);
    }
    return true;
}

bool TYACScanner::ScanNumber() {
    if (!FSyntax.FNumberFirstChars.Contains(FText[FOff])) {
        return false;
    }
    // A sign after E or e is accepted only when E or e is one of the number characters. In the
    // default syntax, "1e5" splits into the number "1" and the identifier "e5".
    const bool exponents = FSyntax.FNumberNextChars.Contains('E') || FSyntax.FNumberNextChars.Contains('e') ||
                           FSyntax.FNumberFirstChars.Contains('E') || FSyntax.FNumberFirstChars.Contains('e');
    std::size_t end = FOff + 1;
    while (end < FText.size()) {
        const char c = FText[end];
        // The first-character set is accepted again inside a number, so a '-' there stays part of
        // the same token.
        if (FSyntax.FNumberNextChars.Contains(c) || FSyntax.FNumberFirstChars.Contains(c)) {
            ++end;
        } else if (exponents && (c == '+' || c == '-') && (FText[end - 1] == 'E' || FText[end - 1] == 'e')) {
            ++end;
        } else {
            break;
        }
    }
    const char* first = FText.data() + FOff;
    const char* last = FText.data() + end;
    std::int32_t intValue = 0;
    // The whole token must parse as a 32-bit integer. "1.5" stops at '.', and "3000000000" is out
    // of range, so both go on to the floating-point attempt.
    const auto intResult = std::from_chars(first, last, intValue, 10);
    if (intResult.ec == std::errc() && intResult.ptr == last) {
        BeginToken(TYACTokenInteger);
        FCurToken.FIntValue = intValue;
    } else {
        double floatValue = 0.0;
        const auto floatResult = std::from_chars(first, last, floatValue, std::chars_format::general);
        // The token must parse completely and give a finite value. For example, "1.2.3" fails
        // here.
        if (floatResult.ec == std::errc() && floatResult.ptr == last && std::isfinite(floatValue)) {
            BeginToken(TYACTokenFloat);
            FCurToken.FFloatValue = floatValue;
        } else {
            // An unparseable number is still consumed as a text token, so scanning continues after
            // it.
            BeginToken(TYACTokenText);
            FCurToken.FRawText.assign(first, last);
            AdvanceTo(end);
            FinishToken();
            Msg(TYACMsg_Error_InvalidNumericFormat);
            return true;
        }
    }
    FCurToken.FRawText.assign(first, last);
    AdvanceTo(end);
    FinishToken();
    return true;
}

bool TYACScanner::ScanSymbol() {
    if (!FSyntax.FTerminalList) {
        return false;
    }
    // MapSymbol gives the terminal's kind and length at FOff, and the token's raw text is that
    // many bytes.
    const auto match = FSyntax.FTerminalList->MapSymbol(FText, FOff);
    if (!match) {
        return false;
    }
    BeginToken(match->FKind);
    FCurToken.FRawText.assign(FText, FOff, match->FLength);
    AdvanceTo(FOff + match->FLength);
    FinishToken();
    return true;
}

} // namespace yac
