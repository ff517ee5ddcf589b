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
        fIn[ch] = true;
    }
}

TYACCharSet& TYACCharSet::AddRange(unsigned char first, unsigned char last) {
    for (unsigned ch = first; ch <= last; ++ch) {
        fIn[ch] = true;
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
    : fMsgList(&msgList), fSyntax(std::move(syntax)), fText(std::move(text)), fFileName(std::move(fileName)) {
    if (!Expects(fSyntax.IsConsistent(), "TYACScanner: inconsistent scanner configuration")) {
        // Safe fallback in release builds: the generic syntax with the given terminals when they fit.
        auto terminals = fSyntax.TerminalList;
        fSyntax = TYACSyntax::Defaults();
        if (terminals && !terminals->CaseSensitive()) {
            fSyntax.TerminalList = std::move(terminals);
        }
    }
    fCurToken.Kind = TYACTokenBOF;
    fCurToken.PosBeg = CurPos();
    fCurToken.PosFin = CurPos();
}

void TYACScanner::ThrowIfFailed() const {
    if (fFailure) {
        throw *fFailure;
    }
}

TYACScanner::TStepBack TYACScanner::NextTokenWithStepBack() {
    TStepBack back{fOff, fLine, fCol, std::move(fPrevToken)};
    fPrevToken = TYACToken{};
    NextToken(); // the current token becomes the previous one
    return back;
}

void TYACScanner::StepBack(TStepBack back) {
    fOff = back.Off;
    fLine = back.Line;
    fCol = back.Col;
    fCurToken = std::move(fPrevToken);
    fPrevToken = std::move(back.PrevToken);
}

// ---- positions ----

bool TYACScanner::StartsWithAt(std::size_t off, std::string_view s) const {
    if (s.empty()) {
        return off <= fText.size();
    }
    // The first character decides almost every call; compare the rest only when it matches.
    return off < fText.size() && fText[off] == s[0] && fText.size() - off >= s.size() &&
           std::memcmp(fText.data() + off + 1, s.data() + 1, s.size() - 1) == 0;
}

bool TYACScanner::IsEOLnAt(std::size_t off) const {
    return off < fText.size() && fText[off] == fSyntax.EOLnChars[0] && StartsWithAt(off, fSyntax.EOLnChars);
}

void TYACScanner::AdvanceChars(std::size_t count) {
    for (std::size_t i = 0; i < count && fOff < fText.size(); ++i) {
        if (IsEOLnAt(fOff)) {
            if (fLine < INT_MAX) {
                ++fLine;
            }
            fCol = 1;
            fOff += fSyntax.EOLnChars.size();
        } else {
            if (fCol < INT_MAX) {
                ++fCol;
            }
            ++fOff;
        }
    }
}

void TYACScanner::AdvanceTo(std::size_t target) {
    if (target > fText.size()) {
        target = fText.size();
    }
    const std::size_t eolLen = fSyntax.EOLnChars.size();
    const char eol0 = fSyntax.EOLnChars[0];
    while (fOff < target) {
        // Fast path: everything up to the next possible line break stays on this line.
        const void* hit = std::memchr(fText.data() + fOff, eol0, target - fOff);
        const std::size_t stop =
            hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - fText.data()) : target;
        const std::size_t step = stop - fOff;
        fCol = step > static_cast<std::size_t>(INT_MAX - fCol) ? INT_MAX : fCol + static_cast<int>(step);
        fOff = stop;
        if (fOff >= target) {
            break;
        }
        if (fOff + eolLen <= target && StartsWithAt(fOff, fSyntax.EOLnChars)) {
            if (fLine < INT_MAX) {
                ++fLine;
            }
            fCol = 1;
            fOff += eolLen;
        } else {
            if (fCol < INT_MAX) {
                ++fCol;
            }
            ++fOff;
        }
    }
}

TYACTextPos TYACScanner::PosAtOffsetOnLine(std::size_t off) const {
    const std::size_t delta = off >= fOff ? off - fOff : 0;
    const long long col = static_cast<long long>(fCol) + static_cast<long long>(delta);
    return TYACTextPos::CreateAbsPosLineCol(static_cast<int>(off + 1), fLine, col > INT_MAX ? INT_MAX : int(col));
}

// ---- messages ----

void TYACScanner::Msg(const TYACMsgClass& msgClass, std::vector<std::string> textElems) {
    MsgAtPos(msgClass, CurPos(), std::move(textElems));
}

void TYACScanner::MsgAtPos(const TYACMsgClass& msgClass, const TYACTextPos& pos, std::vector<std::string> textElems) {
    if (!fCheckErrors) {
        return;
    }
    TYACTextPos where = pos;
    where.SetFileName(fFileName);
    fMsgList->AddMessage(TYACMsg(msgClass, std::move(where), std::move(textElems)));
}

// ---- blanks and comments ----

void TYACScanner::SkipBlanks() {
    const std::size_t size = fText.size();
    const char eol0 = fSyntax.EOLnChars[0];
    while (fOff < size && fSyntax.BlankChars.Contains(fText[fOff])) {
        if (fText[fOff] == eol0 && IsEOLnAt(fOff)) {
            AdvanceChars(1);
        } else {
            if (fCol < INT_MAX) {
                ++fCol;
            }
            ++fOff;
        }
    }
}

int TYACScanner::SingleLineCommentIndex() const {
    if (!fSyntax.SingleLineComments) {
        return -1;
    }
    for (std::size_t i = 0; i < fSyntax.SingleLineCommentPrefixes.size(); ++i) {
        if (StartsWithAt(fOff, fSyntax.SingleLineCommentPrefixes[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TYACScanner::MultiLineCommentIndex() const {
    if (!fSyntax.MultiLineComments) {
        return -1;
    }
    for (std::size_t i = 0; i < fSyntax.MultiLineCommentPrefixes.size(); ++i) {
        if (StartsWithAt(fOff, fSyntax.MultiLineCommentPrefixes[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TYACScanner::SkipSingleLineComment(std::size_t prefixLen) {
    const std::size_t from = std::min(fOff + prefixLen, fText.size());
    const std::size_t stop = fText.find(fSyntax.EOLnChars[0], from);
    AdvanceTo(stop == std::string::npos ? fText.size() : stop);
    SkipBlanks();
}

void TYACScanner::SkipMultiLineComment(std::size_t index) {
    AdvanceChars(fSyntax.MultiLineCommentPrefixes[index].size());
    const std::string& closer = fSyntax.MultiLineCommentSuffixes[index];
    const std::size_t found = fText.find(closer, fOff);
    if (found == std::string::npos) {
        AdvanceTo(fText.size());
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
            SkipSingleLineComment(fSyntax.SingleLineCommentPrefixes[static_cast<std::size_t>(single)].size());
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
    pos.SetLine(fLine);
    pos.SetCol(fCol);
}

void TYACScanner::BeginToken(TYACTokenKind kind) {
    fCurToken.Kind = kind;
    SetToCurPos(fCurToken.PosBeg);
    fCurToken.RawText.clear();
    fCurToken.IntValue = 0;
    fCurToken.FloatValue = 0.0;
    fCurToken.BinData.clear();
}

void TYACScanner::FinishToken() {
    SetToCurPos(fCurToken.PosFin);
}

const TYACToken& TYACScanner::NextToken() {
    ThrowIfFailed();
    std::swap(fPrevToken, fCurToken); // the former previous token's buffers are reused
    // Until a token is made, the current token is an end-of-text token at the reading position, so an
    // exception raised while scanning leaves a well-formed state behind.
    BeginToken(TYACTokenEOF);
    FinishToken();
    for (;;) {
        SkipBlanksAndComments();
        if (fOff >= fText.size()) {
            BeginToken(TYACTokenEOF);
            FinishToken();
            return fCurToken;
        }
        if (ScanIdentifier() || ScanBinData() || ScanString() || ScanNumber() || ScanSymbol()) {
            return fCurToken;
        }
        const auto ch = static_cast<unsigned char>(fText[fOff]);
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
    if (!fCurToken.IsA(kind)) {
        return false;
    }
    NextToken();
    return true;
}

bool TYACScanner::AcceptIdentifier(std::string_view identifier) {
    ThrowIfFailed();
    if (fCurToken.Kind != TYACTokenIdentifier) {
        return false;
    }
    const std::string_view raw = fCurToken.RawText;
    bool same = false;
    if (IsAscii(identifier)) {
        same = fSyntax.CaseSensitive ? raw == identifier : AnsiSameText(raw, identifier);
    } else {
        const std::string ansi = Utf8ToAnsi(identifier);
        same = fSyntax.CaseSensitive ? raw == ansi : AnsiSameText(raw, ansi);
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
    } restore{fCheckErrors, fCheckErrors};
    fCheckErrors = checkErrors;
    while (!fCurToken.IsA(kind) && fCurToken.Kind != TYACTokenEOF) {
        NextToken();
    }
    if (fCurToken.Kind == TYACTokenEOF && !IsKindOf(TYACTokenEOF, kind) && checkErrors) {
        Msg(TYACMsg_FatalError_UnexpectedEOF);
    }
}

bool TYACScanner::ScanIdentifier() {
    if (!fSyntax.IdentifierFirstChars.Contains(fText[fOff])) {
        return false;
    }
    std::size_t end = fOff + 1;
    while (end < fText.size() && fSyntax.IdentifierNextChars.Contains(fText[end])) {
        ++end;
    }
    const std::string_view word(fText.data() + fOff, end - fOff);
    TYACTokenKind kind = TYACTokenIdentifier;
    if (fSyntax.TerminalList) {
        if (const auto terminal = fSyntax.TerminalList->MapTokenText(word)) {
            kind = *terminal;
        }
    }
    BeginToken(kind);
    fCurToken.RawText.assign(word);
    AdvanceTo(end);
    FinishToken();
    return true;
}

bool TYACScanner::ScanBinData() {
    if (fText[fOff] != '$') {
        return false;
    }
    std::size_t end = fOff + 1;
    while (end < fText.size()) {
        const char c = fText[end];
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!ok) {
            break;
        }
        ++end;
    }
    std::string hex = fText.substr(fOff + 1, end - fOff - 1);
    std::vector<std::uint8_t> bytes;
    if (!HexToBinData(hex, bytes)) {
        // No token: the message goes behind the text, and the other rules are tried at the '$'.
        MsgAtPos(TYACMsg_Error_InvalidBinData, PosAtOffsetOnLine(end));
        return false;
    }
    BeginToken(TYACTokenBinData);
    fCurToken.RawText = std::move(hex);
    fCurToken.BinData = std::move(bytes);
    AdvanceTo(end);
    FinishToken();
    return true;
}

bool TYACScanner::ScanString() {
    return ScanShortString() || ScanLongString();
}

bool TYACScanner::ReadDelimited(std::string_view left, std::string_view right, bool multiLine, std::string& content) {
    AdvanceChars(left.size());
    const std::size_t start = fOff;
    std::size_t p = start;
    bool terminated = false;
    const std::string& eoln = fSyntax.EOLnChars;
    const char r0 = right[0];
    for (;;) {
        if (p >= fText.size()) {
            break;
        }
        const char c = fText[p];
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
        if (fText[i] == r0 && i + 2 * right.size() <= p && StartsWithAt(i, right) &&
            StartsWithAt(i + right.size(), right)) {
            content.append(right);
            i += 2 * right.size();
        } else {
            content.push_back(fText[i]);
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
    if (!StartsWithAt(fOff, fSyntax.ShortStringDelimiterLeft)) {
        return false;
    }
    BeginToken(TYACTokenString);
    std::string content;
    const bool terminated =
        ReadDelimited(fSyntax.ShortStringDelimiterLeft, fSyntax.ShortStringDelimiterRight, false, content);
    fCurToken.RawText = std::move(content);
    FinishToken();
    if (!terminated) {
        Msg(TYACMsg_Error_StringExceedsEOLn);
    }
    return true;
}

bool TYACScanner::ScanLongString() {
    if (!fSyntax.SupportsLongStrings || !StartsWithAt(fOff, fSyntax.LongStringDelimiterLeft)) {
        return false;
    }
    BeginToken(TYACTokenStringMultiLine);
    std::string content;
    const bool terminated =
        ReadDelimited(fSyntax.LongStringDelimiterLeft, fSyntax.LongStringDelimiterRight, true, content);
    fCurToken.RawText = std::move(content);
    FinishToken();
    if (!terminated) {
        Msg(TYACMsg_FatalError_UnexpectedEOF);
    }
    return true;
}

bool TYACScanner::ScanNumber() {
    if (!fSyntax.NumberFirstChars.Contains(fText[fOff])) {
        return false;
    }
    const bool exponents = fSyntax.NumberNextChars.Contains('E') || fSyntax.NumberNextChars.Contains('e') ||
                           fSyntax.NumberFirstChars.Contains('E') || fSyntax.NumberFirstChars.Contains('e');
    std::size_t end = fOff + 1;
    while (end < fText.size()) {
        const char c = fText[end];
        if (fSyntax.NumberNextChars.Contains(c) || fSyntax.NumberFirstChars.Contains(c)) {
            ++end;
        } else if (exponents && (c == '+' || c == '-') && (fText[end - 1] == 'E' || fText[end - 1] == 'e')) {
            ++end;
        } else {
            break;
        }
    }
    const char* first = fText.data() + fOff;
    const char* last = fText.data() + end;
    std::int32_t intValue = 0;
    const auto intResult = std::from_chars(first, last, intValue, 10);
    if (intResult.ec == std::errc() && intResult.ptr == last) {
        BeginToken(TYACTokenInteger);
        fCurToken.IntValue = intValue;
    } else {
        double floatValue = 0.0;
        const auto floatResult = std::from_chars(first, last, floatValue, std::chars_format::general);
        if (floatResult.ec == std::errc() && floatResult.ptr == last && std::isfinite(floatValue)) {
            BeginToken(TYACTokenFloat);
            fCurToken.FloatValue = floatValue;
        } else {
            BeginToken(TYACTokenText);
            fCurToken.RawText.assign(first, last);
            AdvanceTo(end);
            FinishToken();
            Msg(TYACMsg_Error_InvalidNumericFormat);
            return true;
        }
    }
    fCurToken.RawText.assign(first, last);
    AdvanceTo(end);
    FinishToken();
    return true;
}

bool TYACScanner::ScanSymbol() {
    if (!fSyntax.TerminalList) {
        return false;
    }
    const auto match = fSyntax.TerminalList->MapSymbol(fText, fOff);
    if (!match) {
        return false;
    }
    BeginToken(match->Kind);
    fCurToken.RawText.assign(fText, fOff, match->Length);
    AdvanceTo(fOff + match->Length);
    FinishToken();
    return true;
}

} // namespace yac
