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

TYACCharSet::TYACCharSet(std::initializer_list<unsigned char> chars) {
    for (const unsigned char ch : chars) {
        FIn[ch] = true;
    }
}

TYACCharSet& TYACCharSet::AddRange(unsigned char first, unsigned char last) {
    for (unsigned ch = first; ch <= last; ++ch) {
        FIn[ch] = true;
    }
    return *this;
}

TYACSyntax TYACSyntax::Defaults() {
    TYACSyntax s;
    s.BlankChars = TYACCharSet{8, 9, 10, 13, 32};
    s.CaseSensitive = false;
    s.EOLnChars = "\r\n";
    s.IdentifierFirstChars.AddRange('A', 'Z').AddRange('a', 'z').Add('_');
    s.IdentifierNextChars.Add('.').AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z').Add('_');
    s.LongStringDelimiterLeft = "<<";
    s.LongStringDelimiterRight = ">>";
    s.MultiLineComments = true;
    s.MultiLineCommentPrefixes = {"/*"};
    s.MultiLineCommentSuffixes = {"*/"};
    s.NumberFirstChars.Add('-').AddRange('0', '9');
    s.NumberNextChars.Add('.').AddRange('0', '9');
    s.ShortStringDelimiterLeft = std::string(1, '"'); // (not a literal: gcc 12 -O3 misreports -Wrestrict)
    s.ShortStringDelimiterRight = std::string(1, '"');
    s.SingleLineComments = true;
    s.SingleLineCommentPrefixes = {"//"};
    s.SupportsLongStrings = false;
    return s;
}

bool TYACSyntax::IsConsistent() const {
    auto nonEmpty = [](const std::vector<std::string>& list) {
        if (list.empty()) {
            return false;
        }
        for (const auto& s : list) {
            if (s.empty()) {
                return false;
            }
        }
        return true;
    };
    if (MultiLineComments && (!nonEmpty(MultiLineCommentPrefixes) || !nonEmpty(MultiLineCommentSuffixes) ||
                              MultiLineCommentPrefixes.size() != MultiLineCommentSuffixes.size())) {
        return false;
    }
    if (SingleLineComments && !nonEmpty(SingleLineCommentPrefixes)) {
        return false;
    }
    if (TerminalList && TerminalList->CaseSensitive() != CaseSensitive) {
        return false;
    }
    if (EOLnChars.empty() || ShortStringDelimiterLeft.empty() || ShortStringDelimiterRight.empty()) {
        return false;
    }
    if (SupportsLongStrings && (LongStringDelimiterLeft.empty() || LongStringDelimiterRight.empty())) {
        return false;
    }
    return true;
}

TYACScanner::TYACScanner(TYACMsgList& msgList, TYACSyntax syntax, std::string text, std::string fileName)
    : FMsgList(&msgList), FSyntax(std::move(syntax)), FText(std::move(text)), FFileName(std::move(fileName)) {
    if (!Expects(FSyntax.IsConsistent(), "TYACScanner: inconsistent scanner configuration")) {
        // Safe fallback in release builds: the generic syntax with the given terminals when they fit.
        auto terminals = FSyntax.TerminalList;
        FSyntax = TYACSyntax::Defaults();
        if (terminals && !terminals->CaseSensitive()) {
            FSyntax.TerminalList = std::move(terminals);
        }
    }
    FCurToken.Kind = TYACTokenBOF;
    FCurToken.PosBeg = CurPos();
    FCurToken.PosFin = CurPos();
}

void TYACScanner::ThrowIfFailed() const {
    if (FFailure) {
        throw *FFailure;
    }
}

TYACScanner::TStepBack TYACScanner::NextTokenWithStepBack() {
    TStepBack back{FOff, FLine, FCol, std::move(FPrevToken)};
    FPrevToken = TYACToken{};
    NextToken(); // the current token becomes the previous one
    return back;
}

void TYACScanner::StepBack(TStepBack back) {
    FOff = back.Off;
    FLine = back.Line;
    FCol = back.Col;
    FCurToken = std::move(FPrevToken);
    FPrevToken = std::move(back.PrevToken);
}

// ---- positions ----

bool TYACScanner::StartsWithAt(std::size_t off, std::string_view s) const {
    if (s.empty()) {
        return off <= FText.size();
    }
    // The first character decides almost every call; compare the rest only when it matches.
    return off < FText.size() && FText[off] == s[0] && FText.size() - off >= s.size() &&
           std::memcmp(FText.data() + off + 1, s.data() + 1, s.size() - 1) == 0;
}

bool TYACScanner::IsEOLnAt(std::size_t off) const {
    return off < FText.size() && FText[off] == FSyntax.EOLnChars[0] && StartsWithAt(off, FSyntax.EOLnChars);
}

void TYACScanner::AdvanceChars(std::size_t count) {
    for (std::size_t i = 0; i < count && FOff < FText.size(); ++i) {
        if (IsEOLnAt(FOff)) {
            if (FLine < INT_MAX) {
                ++FLine;
            }
            FCol = 1;
            FOff += FSyntax.EOLnChars.size();
        } else {
            if (FCol < INT_MAX) {
                ++FCol;
            }
            ++FOff;
        }
    }
}

void TYACScanner::AdvanceTo(std::size_t target) {
    if (target > FText.size()) {
        target = FText.size();
    }
    const std::size_t eolLen = FSyntax.EOLnChars.size();
    const char eol0 = FSyntax.EOLnChars[0];
    while (FOff < target) {
        // Fast path: everything up to the next possible line break stays on this line.
        const void* hit = std::memchr(FText.data() + FOff, eol0, target - FOff);
        const std::size_t stop =
            hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - FText.data()) : target;
        const std::size_t step = stop - FOff;
        FCol = step > static_cast<std::size_t>(INT_MAX - FCol) ? INT_MAX : FCol + static_cast<int>(step);
        FOff = stop;
        if (FOff >= target) {
            break;
        }
        if (FOff + eolLen <= target && StartsWithAt(FOff, FSyntax.EOLnChars)) {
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

TYACTextPos TYACScanner::PosAtOffsetOnLine(std::size_t off) const {
    const std::size_t delta = off >= FOff ? off - FOff : 0;
    const long long col = static_cast<long long>(FCol) + static_cast<long long>(delta);
    return TYACTextPos::CreateAbsPosLineCol(static_cast<int>(off + 1), FLine, col > INT_MAX ? INT_MAX : int(col));
}

// ---- messages ----

void TYACScanner::Msg(const TYACMsgClass& msgClass, std::vector<std::string> textElems) {
    MsgAtPos(msgClass, CurPos(), std::move(textElems));
}

void TYACScanner::MsgAtPos(const TYACMsgClass& msgClass, const TYACTextPos& pos, std::vector<std::string> textElems) {
    if (!FCheckErrors) {
        return;
    }
    TYACTextPos where = pos;
    where.SetFileName(FFileName);
    FMsgList->AddMessage(TYACMsg(msgClass, std::move(where), std::move(textElems)));
}

// ---- blanks and comments ----

void TYACScanner::SkipBlanks() {
    const std::size_t size = FText.size();
    const char eol0 = FSyntax.EOLnChars[0];
    while (FOff < size && FSyntax.BlankChars.Contains(FText[FOff])) {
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
    if (!FSyntax.SingleLineComments) {
        return -1;
    }
    for (std::size_t i = 0; i < FSyntax.SingleLineCommentPrefixes.size(); ++i) {
        if (StartsWithAt(FOff, FSyntax.SingleLineCommentPrefixes[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TYACScanner::MultiLineCommentIndex() const {
    if (!FSyntax.MultiLineComments) {
        return -1;
    }
    for (std::size_t i = 0; i < FSyntax.MultiLineCommentPrefixes.size(); ++i) {
        if (StartsWithAt(FOff, FSyntax.MultiLineCommentPrefixes[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TYACScanner::SkipSingleLineComment(std::size_t prefixLen) {
    const std::size_t from = std::min(FOff + prefixLen, FText.size());
    const std::size_t stop = FText.find(FSyntax.EOLnChars[0], from);
    AdvanceTo(stop == std::string::npos ? FText.size() : stop);
    SkipBlanks();
}

void TYACScanner::SkipMultiLineComment(std::size_t index) {
    AdvanceChars(FSyntax.MultiLineCommentPrefixes[index].size());
    const std::string& closer = FSyntax.MultiLineCommentSuffixes[index];
    const std::size_t found = FText.find(closer, FOff);
    if (found == std::string::npos) {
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
        if (single >= 0) {
            SkipSingleLineComment(FSyntax.SingleLineCommentPrefixes[static_cast<std::size_t>(single)].size());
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

void TYACScanner::SetToCurPos(TYACTextPos& pos) const {
    pos.SetAbsPos(AbsPos());
    pos.SetLine(FLine);
    pos.SetCol(FCol);
}

void TYACScanner::BeginToken(TYACTokenKind kind) {
    FCurToken.Kind = kind;
    SetToCurPos(FCurToken.PosBeg);
    FCurToken.RawText.clear();
    FCurToken.IntValue = 0;
    FCurToken.FloatValue = 0.0;
    FCurToken.BinData.clear();
}

void TYACScanner::FinishToken() {
    SetToCurPos(FCurToken.PosFin);
}

const TYACToken& TYACScanner::NextToken() {
    ThrowIfFailed();
    std::swap(FPrevToken, FCurToken); // the former previous token's buffers are reused
    // Until a token is made, the current token is an end-of-text token at the reading position, so an
    // exception raised while scanning leaves a well-formed state behind.
    BeginToken(TYACTokenEOF);
    FinishToken();
    for (;;) {
        SkipBlanksAndComments();
        if (FOff >= FText.size()) {
            BeginToken(TYACTokenEOF);
            FinishToken();
            return FCurToken;
        }
        if (ScanIdentifier() || ScanBinData() || ScanString() || ScanNumber() || ScanSymbol()) {
            return FCurToken;
        }
        const auto ch = static_cast<unsigned char>(FText[FOff]);
        char code[8];
        std::snprintf(code, sizeof code, "%.3d", static_cast<int>(ch));
        const TYACTextPos at = CurPos();
        AdvanceChars(1);
        BeginToken(TYACTokenEOF);
        FinishToken();
        MsgAtPos(TYACMsg_Error_UnknownSymbol, at, {AnsiToUtf8(std::string(1, static_cast<char>(ch))), code});
    }
}

bool TYACScanner::Accept(TYACTokenKind kind) {
    ThrowIfFailed();
    if (!FCurToken.IsA(kind)) {
        return false;
    }
    NextToken();
    return true;
}

bool TYACScanner::AcceptIdentifier(std::string_view identifier) {
    ThrowIfFailed();
    if (FCurToken.Kind != TYACTokenIdentifier) {
        return false;
    }
    const std::string_view raw = FCurToken.RawText;
    bool same = false;
    if (IsAscii(identifier)) {
        same = FSyntax.CaseSensitive ? raw == identifier : AnsiSameText(raw, identifier);
    } else {
        const std::string ansi = Utf8ToAnsi(identifier);
        same = FSyntax.CaseSensitive ? raw == ansi : AnsiSameText(raw, ansi);
    }
    if (!same) {
        return false;
    }
    NextToken();
    return true;
}

void TYACScanner::SkipToToken(TYACTokenKind kind, bool checkErrors) {
    struct TRestore {
        bool& Flag;
        bool Saved;
        ~TRestore() { Flag = Saved; }
    } restore{FCheckErrors, FCheckErrors};
    FCheckErrors = checkErrors;
    while (!FCurToken.IsA(kind) && FCurToken.Kind != TYACTokenEOF) {
        NextToken();
    }
    if (FCurToken.Kind == TYACTokenEOF && !IsKindOf(TYACTokenEOF, kind) && checkErrors) {
        Msg(TYACMsg_FatalError_UnexpectedEOF);
    }
}

bool TYACScanner::ScanIdentifier() {
    if (!FSyntax.IdentifierFirstChars.Contains(FText[FOff])) {
        return false;
    }
    std::size_t end = FOff + 1;
    while (end < FText.size() && FSyntax.IdentifierNextChars.Contains(FText[end])) {
        ++end;
    }
    const std::string_view word(FText.data() + FOff, end - FOff);
    TYACTokenKind kind = TYACTokenIdentifier;
    if (FSyntax.TerminalList) {
        if (const auto terminal = FSyntax.TerminalList->MapTokenText(word)) {
            kind = *terminal;
        }
    }
    BeginToken(kind);
    FCurToken.RawText.assign(word);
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
        return false;
    }
    BeginToken(TYACTokenBinData);
    FCurToken.RawText = std::move(hex);
    FCurToken.BinData = std::move(bytes);
    AdvanceTo(end);
    FinishToken();
    return true;
}

bool TYACScanner::ScanString() {
    return ScanShortString() || ScanLongString();
}

bool TYACScanner::ReadDelimited(std::string_view left, std::string_view right, bool multiLine, std::string& content) {
    AdvanceChars(left.size());
    const std::size_t start = FOff;
    std::size_t p = start;
    bool terminated = false;
    const std::string& eoln = FSyntax.EOLnChars;
    const char r0 = right[0];
    for (;;) {
        if (p >= FText.size()) {
            break;
        }
        const char c = FText[p];
        if (!multiLine && eoln.find(c) != std::string::npos) {
            break;
        }
        if (c == r0 && StartsWithAt(p, right)) {
            if (StartsWithAt(p + right.size(), right)) {
                p += 2 * right.size();
                continue;
            }
            terminated = true;
            break;
        }
        ++p;
    }
    if (terminated && right.size() > 1 && StartsWithAt(p + 1, right)) {
        ++p; // a delimiter character directly before the closing delimiter belongs to the content
    }
    // The content with every doubled closing delimiter made single, left to right.
    content.clear();
    content.reserve(p - start);
    std::size_t i = start;
    while (i < p) {
        if (FText[i] == r0 && i + 2 * right.size() <= p && StartsWithAt(i, right) &&
            StartsWithAt(i + right.size(), right)) {
            content.append(right);
            i += 2 * right.size();
        } else {
            content.push_back(FText[i]);
            ++i;
        }
    }
    AdvanceTo(p);
    if (terminated) {
        AdvanceChars(right.size());
    }
    return terminated;
}

bool TYACScanner::ScanShortString() {
    if (!StartsWithAt(FOff, FSyntax.ShortStringDelimiterLeft)) {
        return false;
    }
    BeginToken(TYACTokenString);
    std::string content;
    const bool terminated =
        ReadDelimited(FSyntax.ShortStringDelimiterLeft, FSyntax.ShortStringDelimiterRight, false, content);
    FCurToken.RawText = std::move(content);
    FinishToken();
    if (!terminated) {
        Msg(TYACMsg_Error_StringExceedsEOLn);
    }
    return true;
}

bool TYACScanner::ScanLongString() {
    if (!FSyntax.SupportsLongStrings || !StartsWithAt(FOff, FSyntax.LongStringDelimiterLeft)) {
        return false;
    }
    BeginToken(TYACTokenStringMultiLine);
    std::string content;
    const bool terminated =
        ReadDelimited(FSyntax.LongStringDelimiterLeft, FSyntax.LongStringDelimiterRight, true, content);
    FCurToken.RawText = std::move(content);
    FinishToken();
    if (!terminated) {
        Msg(TYACMsg_FatalError_UnexpectedEOF);
    }
    return true;
}

bool TYACScanner::ScanNumber() {
    if (!FSyntax.NumberFirstChars.Contains(FText[FOff])) {
        return false;
    }
    const bool exponents = FSyntax.NumberNextChars.Contains('E') || FSyntax.NumberNextChars.Contains('e') ||
                           FSyntax.NumberFirstChars.Contains('E') || FSyntax.NumberFirstChars.Contains('e');
    std::size_t end = FOff + 1;
    while (end < FText.size()) {
        const char c = FText[end];
        if (FSyntax.NumberNextChars.Contains(c) || FSyntax.NumberFirstChars.Contains(c)) {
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
    const auto intResult = std::from_chars(first, last, intValue, 10);
    if (intResult.ec == std::errc() && intResult.ptr == last) {
        BeginToken(TYACTokenInteger);
        FCurToken.IntValue = intValue;
    } else {
        double floatValue = 0.0;
        const auto floatResult = std::from_chars(first, last, floatValue, std::chars_format::general);
        if (floatResult.ec == std::errc() && floatResult.ptr == last && std::isfinite(floatValue)) {
            BeginToken(TYACTokenFloat);
            FCurToken.FloatValue = floatValue;
        } else {
            BeginToken(TYACTokenText);
            FCurToken.RawText.assign(first, last);
            AdvanceTo(end);
            FinishToken();
            Msg(TYACMsg_Error_InvalidNumericFormat);
            return true;
        }
    }
    FCurToken.RawText.assign(first, last);
    AdvanceTo(end);
    FinishToken();
    return true;
}

bool TYACScanner::ScanSymbol() {
    if (!FSyntax.TerminalList) {
        return false;
    }
    const auto match = FSyntax.TerminalList->MapSymbol(FText, FOff);
    if (!match) {
        return false;
    }
    BeginToken(match->Kind);
    FCurToken.RawText.assign(FText, FOff, match->Length);
    AdvanceTo(FOff + match->Length);
    FinishToken();
    return true;
}

} // namespace yac
