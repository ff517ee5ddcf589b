/*
 * Implements the definition-text reader on top of TYACScanner: a syntax with a shared terminal
 * table, the GUID text form, string normalisation, readers for entries and lists, signature and
 * version checks, and error recovery. Each AcceptValue form reads the name and "=" through
 * AcceptValue, then the typed value through AcceptIfNotMsgAtCurPos, then ";" through
 * ExpectInstrSep. Errors go to the message list through MsgAtPos, which can raise
 * EMsgList_FatalError. List readers catch that exception and store it with SetFailure, and
 * ThrowIfFailed at the start of a later operation raises it again. SkipToInstrEnd and SkipToDefEnd
 * move the reading position past a broken entry or definition.
 */
#include "yac/YDSScanner.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"
#include "yac/YACStrings.h"

namespace yac {

namespace {

const std::shared_ptr<const TYACTerminalList>& YDSTerminals() {
    // The function-local static builds the table once, on the first call, and every syntax from
    // YDSSyntax shares that one instance.
    static const std::shared_ptr<const TYACTerminalList> terminals = std::make_shared<const TYDSTerminalList>();
    return terminals;
}

// Reads `digits` hexadecimal digits at text[pos].
template <class T>
bool ReadHex(std::string_view AText, std::size_t APos, std::size_t ADigits, T& AOut) {
    // Callers must keep APos + ADigits inside the text; FromString guarantees this with its length
    // check of 38.
    AOut = 0;
    for (std::size_t i = 0; i < ADigits; ++i) {
        const int v = HexValue(AText[APos + i]);
        if (v < 0) {
            return false;
        }
        // Each digit shifts in four bits; for example "1A" into a byte gives 0x1, then 0x1A = 26.
        AOut = static_cast<T>((AOut << 4) | static_cast<T>(v));
    }
    return true;
}

// The library words of a "YACStreams" key in both languages.
std::string StreamWords(const char* AKey) {
    const TYACLangManager& lm = LibLangManager();
    // The result has the form "[PL]<Polish text>[EN]<English text>", so the exception carries both
    // languages.
    return "[PL]" + lm.GetStrFor("pl", "YACStreams", AKey) + "[EN]" + lm.GetStrFor("en", "YACStreams", AKey);
}

} // namespace

// ---- GUID ----

std::optional<TYDSGUID> TYDSGUID::FromString(std::string_view AText) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (AText.size() != 38 || AText[0] != '{' || AText[37] != '}' || AText[9] != '-' || AText[14] != '-' ||
        AText[19] != '-' || AText[24] != '-') {
        return std::nullopt;
    }
    // The GUID is returned only after all eleven hexadecimal fields have parsed.
    TYDSGUID g;
    if (!ReadHex(AText, 1, 8, g.FD1) || !ReadHex(AText, 10, 4, g.FD2) || !ReadHex(AText, 15, 4, g.FD3)) {
        return std::nullopt;
    }
    // The fourth group holds two bytes at 20 and 22; after the dash at 24, the last group holds
    // six bytes at 25 to 35.
    const std::size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (std::size_t i = 0; i < 8; ++i) {
        if (!ReadHex(AText, bytePos[i], 2, g.FD4[i])) {
            return std::nullopt;
        }
    }
    return g;
}

std::string TYDSGUID::ToString() const {
    char buf[40];
    // The output is exactly 38 characters plus the terminator, which fits in 40.
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(FD1),
                  static_cast<unsigned>(FD2), static_cast<unsigned>(FD3), FD4[0], FD4[1], FD4[2], FD4[3], FD4[4],
                  FD4[5], FD4[6], FD4[7]);
    return buf;
}

// ---- syntax ----

TYACSyntax YDSSyntax() {
    TYACSyntax s = TYACSyntax::Defaults();
    s.FSupportsLongStrings = true;
    s.FTerminalList = YDSTerminals();
    return s;
}

std::string YDSNormalizeString(std::string_view ARaw) {
    // 1. CR LF -> space; 2. runs of spaces -> one space.
    std::string collapsed;
    collapsed.reserve(ARaw.size());
    for (std::size_t i = 0; i < ARaw.size(); ++i) {
        char c = ARaw[i];
        // Only a CR LF pair turns into a space; a lone CR or LF is kept, and AcceptValueString may
        // cut the text there.
        if (c == '\r' && i + 1 < ARaw.size() && ARaw[i + 1] == '\n') {
            c = ' ';
            ++i;
        }
        // A space made from CR LF merges with the spaces around it, so "a \r\n  b" becomes "a b".
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') {
            continue;
        }
        collapsed.push_back(c);
    }
    // 3. No space directly before or after a backslash-n pair.
    std::string result;
    result.reserve(collapsed.size());
    for (std::size_t i = 0; i < collapsed.size(); ++i) {
        const char c = collapsed[i];
        if (c == ' ') {
            // The test looks ahead in collapsed and looks back in result; for example "x \n y" (a
            // literal backslash-n) becomes "x\ny".
            const bool beforeNewline = i + 2 < collapsed.size() && collapsed[i + 1] == '\\' && collapsed[i + 2] == 'n';
            const bool afterNewline = result.size() >= 2 && result[result.size() - 2] == '\\' && result.back() == 'n';
            if (beforeNewline || afterNewline) {
                continue;
            }
        }
        result.push_back(c);
    }
    return result;
}

// ---- scanner ----

TYDSScanner::TYDSScanner(TYACMsgList& AMsgList, std::string AText, std::string AFileName)
    : TYACScanner(AMsgList, YDSSyntax(), std::move(AText), std::move(AFileName)) {}

bool TYDSScanner::AcceptDef(std::string_view AIdentifier) {
    ThrowIfFailed();
    // Only a "Set" token can begin a definition, and any other token leaves everything untouched.
    if (CurToken().FKind != TYDSTokenDefStart) {
        return false;
    }
    // The saved step-back lets a mismatched name restore "Set" as the current token, so another
    // AcceptDef can test it.
    TStepBack back = NextTokenWithStepBack();
    if (AcceptIdentifier(AIdentifier)) {
        return true;
    }
    StepBack(std::move(back));
    return false;
}

bool TYDSScanner::AcceptDefEndInstrSep() {
    // "End" is optional here, so a missing "End" or a stray entry is reported by the ";" check at
    // the same token.
    Accept(TYDSTokenDefEnd);
    return ExpectInstrSep();
}

void TYDSScanner::UnexpectedInDef() {
    ThrowIfFailed();
    // The message is recorded but the position does not advance, so the caller's loop must break.
    MsgAtPos(TYDSMsgError_DefEndExpected, CurToken().FPosBeg);
}

bool TYDSScanner::AcceptIfNotMsgAtCurPos(TYACTokenKind AKind, const TYACMsgClass& AMsg, bool ASkipToInstrEnd) {
    if (Accept(AKind)) {
        return true;
    }
    MsgAtPos(AMsg, CurToken().FPosBeg);
    if (ASkipToInstrEnd) {
        // Expecting ";" itself passes false so that the skip does not add a second
        // InstrSepExpected message.
        SkipToInstrEnd(AKind != TYDSTokenInstrSep);
    }
    return false;
}

bool TYDSScanner::AcceptValue(std::string_view AIdentifier) {
    ThrowIfFailed();
    // Keywords scan as terminals, not identifiers, so an entry name must be a plain identifier
    // token.
    if (CurToken().FKind != TYACTokenIdentifier) {
        return false;
    }
    if (!AIdentifier.empty()) {
        if (!AcceptIdentifier(AIdentifier)) {
            return false;
        }
    } else {
        NextToken();
    }
    // If "=" is missing, the entry is skipped and false is returned, even though the name was
    // already consumed.
    return AcceptIfNotMsgAtCurPos(TYDSTokenDefSimple, TYDSMsgError_DefSimpleExpected, true);
}

bool TYDSScanner::AcceptValueInteger(std::string_view AIdentifier, std::int32_t& AOutValue) {
    if (!AcceptValue(AIdentifier)) {
        return false;
    }
    // After a failed value read the entry has already been skipped, so no ";" is expected here.
    if (!AcceptIfNotMsgAtCurPos(TYACTokenInteger, TYDSMsgError_IntegerExpected, true)) {
        return false;
    }
    AOutValue = PrevToken().FIntValue;
    ExpectInstrSep();
    return true;
}

bool TYDSScanner::AcceptValueBoolean(std::string_view AIdentifier, bool& AOutValue) {
    if (!AcceptValue(AIdentifier)) {
        return false;
    }
    if (!AcceptIfNotMsgAtCurPos(TYACTokenInteger, TYDSMsgError_BooleanExpected, true)) {
        return false;
    }
    const std::int32_t value = PrevToken().FIntValue;
    // Any other integer records the message but still returns true and leaves AOutValue unchanged.
    if (value == 0 || value == 1) {
        AOutValue = value == 1;
    } else {
        MsgAtPos(TYDSMsgError_BooleanExpected, PrevToken().FPosBeg);
    }
    ExpectInstrSep();
    return true;
}

bool TYDSScanner::GetNumber(double& AOutValue) {
    if (Accept(TYACTokenInteger)) {
        // Every 32-bit integer converts to double exactly.
        AOutValue = PrevToken().FIntValue;
        return true;
    }
    if (Accept(TYACTokenFloat)) {
        AOutValue = PrevToken().FFloatValue;
        return true;
    }
    MsgAtPos(TYDSMsgError_NumberExpected, CurToken().FPosBeg);
    // The true flag reports a missing ";" when the skip stops at "Set", "End" or the end of the
    // text.
    SkipToInstrEnd(true);
    return false;
}

bool TYDSScanner::AcceptValueNumber(std::string_view AIdentifier, double& AOutValue) {
    if (!AcceptValue(AIdentifier)) {
        return false;
    }
    double value = 0.0;
    if (!GetNumber(value)) {
        return false;
    }
    AOutValue = value;
    ExpectInstrSep();
    return true;
}

bool TYDSScanner::GetString(std::string& AOutValue) {
    if (!AcceptIfNotMsgAtCurPos(TYACTokenString, TYDSMsgError_StringExpected, true)) {
        return false;
    }
    // Text() converts to UTF-8 without normalising, which is what list strings use.
    AOutValue = PrevToken().Text();
    return true;
}

bool TYDSScanner::AcceptValueString(std::string_view AIdentifier, std::string& AOutValue, bool ALongStringAllowed,
                                    const TYACLangManager* ALangManager) {
    if (!AcceptValue(AIdentifier)) {
        return false;
    }
    if (!AcceptIfNotMsgAtCurPos(TYACTokenString, TYDSMsgError_StringExpected, true)) {
        return false;
    }
    const TYACTextPos stringPos = PrevToken().FPosBeg;
    // Normalisation works on the raw 8-bit bytes, and the result is converted to UTF-8 afterwards.
    std::string text = YDSNormalizeString(PrevToken().FRawText);
    if (!ALongStringAllowed) {
        // After normalisation only lone CR or LF bytes remain, and the text is cut at the first of
        // them.
        const std::size_t lineBreak = text.find_first_of("\r\n");
        if (lineBreak != std::string::npos) {
            text.resize(lineBreak);
            MsgAtPos(TYDSMsgError_StringMultiLineNotAllowed, stringPos);
        }
    }
    std::string value = AnsiToUtf8(text);
    CheckLangStr(value, ALangManager, stringPos);
    AOutValue = std::move(value);
    ExpectInstrSep();
    return true;
}

void TYDSScanner::CheckLangStr(const std::string& AValue, const TYACLangManager* ALangManager, TYACTextPos APos) {
    if (ALangManager == nullptr) {
        return;
    }
    // At most one message is recorded: the first empty language ends the check.
    for (const std::string& lang : ALangManager->AvailableLangs()) {
        if (ALangManager->ExtractLangStr(AValue, lang).empty()) {
            MsgAtPos(TYDSError_LanguageStringEmpty, APos);
            return;
        }
    }
}

bool TYDSScanner::GetIdentifier(std::string& AOutValue) {
    if (!AcceptIfNotMsgAtCurPos(TYACTokenIdentifier, TYDSMsgError_IdentifierExpected, true)) {
        return false;
    }
    std::string name = PrevToken().FRawText;
    // Parts are joined with '@' whatever the separator token is; for example Foo, separator, Bar
    // gives "foo@bar".
    while (Accept(TYDSTokenIDPartSep)) {
        if (!AcceptIfNotMsgAtCurPos(TYACTokenIdentifier, TYDSMsgError_IdentifierExpected, true)) {
            return false;
        }
        name += '@';
        name += PrevToken().FRawText;
    }
    // Lower-casing happens on the code page, before the conversion to UTF-8.
    AOutValue = AnsiToUtf8(AnsiLowerCase(name));
    return true;
}

bool TYDSScanner::AcceptValueIdentifier(std::string_view AIdentifier, std::string& AOutValue) {
    if (!AcceptValue(AIdentifier)) {
        return false;
    }
    std::string value;
    if (!GetIdentifier(value)) {
        return false;
    }
    AOutValue = std::move(value);
    ExpectInstrSep();
    return true;
}

bool TYDSScanner::AcceptValueGUID(std::string_view AIdentifier, TYDSGUID& AOutValue) {
    if (!AcceptValue(AIdentifier)) {
        return false;
    }
    if (!Accept(TYACTokenString)) {
        // At this point PrevToken is the "="; there is no skip, so the reading stays at the
        // offending token.
        MsgAtPos(TYDSMsgError_GUIDExpected, PrevToken().FPosBeg);
        return false;
    }
    bool result = false;
    // The raw string must be exactly the 38-character braced form; no normalisation is applied.
    if (const auto guid = TYDSGUID::FromString(PrevToken().FRawText)) {
        AOutValue = *guid;
        result = true;
    } else {
        MsgAtPos(TYDSMsgError_GUIDExpected, PrevToken().FPosBeg);
    }
    // ";" is still expected after a malformed GUID, and the result stays false.
    ExpectInstrSep();
    return result;
}

bool TYDSScanner::AcceptValueBinData(std::string_view AIdentifier, std::vector<std::uint8_t>& AOutValue) {
    if (!AcceptValue(AIdentifier)) {
        return false;
    }
    if (!AcceptIfNotMsgAtCurPos(TYACTokenBinData, TYDSMsgError_BinDataExpected, true)) {
        return false;
    }
    AOutValue = PrevToken().FBinData;
    ExpectInstrSep();
    return true;
}

// ---- lists ----

bool TYDSScanner::ReadIntegerElem(TYDSListElem<std::int32_t>& AElem) {
    // The start is taken before reading because an identifier element can span several tokens.
    const TYACTextPos begin = CurToken().FPosBeg;
    if (!AcceptIfNotMsgAtCurPos(TYACTokenInteger, TYDSMsgError_IntegerExpected, true)) {
        return false;
    }
    AElem = {PrevToken().FIntValue, begin, PrevToken().FPosFin};
    return true;
}

bool TYDSScanner::ReadNumberElem(TYDSListElem<double>& AElem) {
    const TYACTextPos begin = CurToken().FPosBeg;
    double value = 0.0;
    if (!GetNumber(value)) {
        return false;
    }
    AElem = {value, begin, PrevToken().FPosFin};
    return true;
}

bool TYDSScanner::ReadStringElem(TYDSListElem<std::string>& AElem) {
    const TYACTextPos begin = CurToken().FPosBeg;
    std::string value;
    if (!GetString(value)) {
        return false;
    }
    AElem = {std::move(value), begin, PrevToken().FPosFin};
    return true;
}

bool TYDSScanner::ReadIdentifierElem(TYDSListElem<std::string>& AElem) {
    const TYACTextPos begin = CurToken().FPosBeg;
    std::string value;
    if (!GetIdentifier(value)) {
        return false;
    }
    AElem = {std::move(value), begin, PrevToken().FPosFin};
    return true;
}

template <class T, class ReadElem>
bool TYDSScanner::AcceptListOf(TYDSList<T>& AOutValueList, ReadElem AReadElem) {
    // A failure stored by an earlier list read is raised here before anything is consumed.
    ThrowIfFailed();
    // This flag decides the return value when the fatal exception comes from the ";" check rather
    // than from an element.
    bool separatorCheckBegun = false;
    try {
        TYDSListElem<T> elem;
        if (!(this->*AReadElem)(elem)) {
            return false;
        }
        // The list is changed only after a first element was read, so a missing first element
        // keeps the old list.
        AOutValueList.SetPresent(true);
        AOutValueList.Clear();
        AOutValueList.Add(std::move(elem));
        while (Accept(TYDSTokenListSep)) {
            if (!(this->*AReadElem)(elem)) {
                // The element reader has already recorded its message and skipped; the elements
                // read so far stay in the list.
                return true;
            }
            AOutValueList.Add(std::move(elem));
        }
        separatorCheckBegun = true;
        AcceptIfNotMsgAtCurPos(TYDSTokenInstrSep, TYDSMsgError_InstrSepExpected, true);
        return true;
    } catch (const EMsgList_FatalError& failure) {
        AOutValueList.SetPresent(false);
        SetFailure(failure);
        return separatorCheckBegun;
    }
}

bool TYDSScanner::AcceptListOfInteger(TYDSIntegerList& AOutValueList) {
    return AcceptListOf(AOutValueList, &TYDSScanner::ReadIntegerElem);
}

bool TYDSScanner::AcceptListOfNumber(TYDSNumberList& AOutValueList) {
    return AcceptListOf(AOutValueList, &TYDSScanner::ReadNumberElem);
}

bool TYDSScanner::AcceptListOfString(TYDSStringList& AOutValueList) {
    return AcceptListOf(AOutValueList, &TYDSScanner::ReadStringElem);
}

bool TYDSScanner::AcceptListOfIdentifier(TYDSIdentifierList& AOutValueList) {
    return AcceptListOf(AOutValueList, &TYDSScanner::ReadIdentifierElem);
}

bool TYDSScanner::AcceptValueIntegerList(std::string_view AIdentifier, TYDSIntegerList& AOutValueList) {
    // Short-circuiting means a non-matching name touches neither the list nor the reading
    // position.
    return AcceptValue(AIdentifier) && AcceptListOfInteger(AOutValueList);
}

bool TYDSScanner::AcceptValueNumberList(std::string_view AIdentifier, TYDSNumberList& AOutValueList) {
    return AcceptValue(AIdentifier) && AcceptListOfNumber(AOutValueList);
}

bool TYDSScanner::AcceptValueStringList(std::string_view AIdentifier, TYDSStringList& AOutValueList) {
    return AcceptValue(AIdentifier) && AcceptListOfString(AOutValueList);
}

bool TYDSScanner::AcceptValueIdentifierList(std::string_view AIdentifier, TYDSIdentifierList& AOutValueList) {
    return AcceptValue(AIdentifier) && AcceptListOfIdentifier(AOutValueList);
}

// ---- signature and version ----

void TYDSScanner::AcceptAndCheckValueLSIG(std::string_view AIdentifier, const TYDSGUID& ALsig) {
    if (!AcceptValue(AIdentifier)) {
        return;
    }
    // The error position is the value token, taken before anything is accepted.
    const TYACTextPos at = CurToken().FPosBeg;
    std::optional<TYDSGUID> guid;
    if (Accept(TYACTokenString)) {
        guid = TYDSGUID::FromString(PrevToken().FRawText);
    }
    // A missing string, a malformed GUID and a different GUID all raise the same exception.
    if (!guid || !(*guid == ALsig)) {
        throw EYAC(StreamWords("SIGErr"), FileName(), at.Line(), at.Col());
    }
    ExpectInstrSep();
}

void TYDSScanner::AcceptAndCheckValueVER(std::string_view AIdentifier, int AMinVer, int AMaxVer) {
    if (!AcceptValue(AIdentifier)) {
        return;
    }
    const TYACTextPos at = CurToken().FPosBeg;
    bool ok = false;
    if (Accept(TYACTokenInteger)) {
        // Only the low byte counts; for example 0x0103 gives 3, which passes for [1, 5].
        const int lowByte = PrevToken().FIntValue & 0xFF;
        ok = lowByte >= AMinVer && lowByte <= AMaxVer;
    }
    if (!ok) {
        throw EYAC(StreamWords("VERErr"), FileName(), at.Line(), at.Col());
    }
    ExpectInstrSep();
}

// ---- recovery ----

void TYDSScanner::SkipToInstrEnd(bool AInstrSepError) {
    // Stepping over a current "Set" keeps the loop from stopping at once on the token where the
    // skip began.
    Accept(TYDSTokenDefStart);
    for (;;) {
        if (Accept(TYDSTokenInstrSep)) {
            return;
        }
        const TYACTokenKind kind = CurToken().FKind;
        // These tokens are not consumed, so the enclosing definition loop still sees them.
        if (kind == TYDSTokenDefStart || kind == TYDSTokenDefEnd || kind == TYACTokenEOF) {
            if (AInstrSepError) {
                Msg(TYDSMsgError_InstrSepExpected);
            }
            return;
        }
        NextToken();
    }
}

void TYDSScanner::SkipToDefEnd(TYACTextPos APosBeg) {
    // Example: inside "Set A … Set B … End; End;" the inner Set raises depth to 2, and the second
    // End brings it to 0.
    int depth = 1;
    for (;;) {
        if (CurToken().FKind == TYACTokenEOF) {
            MsgAtPos(TYDSMsgError_DefEndExpected, APosBeg);
            return;
        }
        if (Accept(TYDSTokenDefStart)) {
            ++depth;
            continue;
        }
        if (Accept(TYDSTokenDefEnd)) {
            if (--depth == 0) {
                if (!Accept(TYDSTokenInstrSep)) {
                    // A missing ";" is reported at the end of the "End" token, and no skip
                    // follows.
                    MsgAtPos(TYDSMsgError_InstrSepExpected, PrevToken().FPosFin);
                }
                return;
            }
            continue;
        }
        NextToken();
    }
}

} // namespace yac
