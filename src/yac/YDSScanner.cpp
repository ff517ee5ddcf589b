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
    static const std::shared_ptr<const TYACTerminalList> terminals = std::make_shared<const TYDSTerminalList>();
    return terminals;
}

// Reads `digits` hexadecimal digits at text[pos].
template <class T>
bool ReadHex(std::string_view text, std::size_t pos, std::size_t digits, T& out) {
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int v = HexValue(text[pos + i]);
        if (v < 0) {
            return false;
        }
        out = static_cast<T>((out << 4) | static_cast<T>(v));
    }
    return true;
}

// The library words of a "YACStreams" key in both languages.
std::string StreamWords(const char* key) {
    const TYACLangManager& lm = LibLangManager();
    return "[PL]" + lm.GetStrFor("pl", "YACStreams", key) + "[EN]" + lm.GetStrFor("en", "YACStreams", key);
}

} // namespace

// ---- GUID ----

std::optional<TYDSGUID> TYDSGUID::FromString(std::string_view text) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-') {
        return std::nullopt;
    }
    TYDSGUID g;
    if (!ReadHex(text, 1, 8, g.D1) || !ReadHex(text, 10, 4, g.D2) || !ReadHex(text, 15, 4, g.D3)) {
        return std::nullopt;
    }
    const std::size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (std::size_t i = 0; i < 8; ++i) {
        if (!ReadHex(text, bytePos[i], 2, g.D4[i])) {
            return std::nullopt;
        }
    }
    return g;
}

std::string TYDSGUID::ToString() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(D1),
                  static_cast<unsigned>(D2), static_cast<unsigned>(D3), D4[0], D4[1], D4[2], D4[3], D4[4], D4[5], D4[6],
                  D4[7]);
    return buf;
}

// ---- syntax ----

TYACSyntax YDSSyntax() {
    TYACSyntax s = TYACSyntax::Defaults();
    s.SupportsLongStrings = true;
    s.TerminalList = YDSTerminals();
    return s;
}

std::string YDSNormalizeString(std::string_view raw) {
    // 1. CR LF -> space; 2. runs of spaces -> one space.
    std::string collapsed;
    collapsed.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            c = ' ';
            ++i;
        }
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

TYDSScanner::TYDSScanner(TYACMsgList& msgList, std::string text, std::string fileName)
    : TYACScanner(msgList, YDSSyntax(), std::move(text), std::move(fileName)) {}

bool TYDSScanner::AcceptDef(std::string_view identifier) {
    ThrowIfFailed();
    if (CurToken().Kind != TYDSTokenDefStart) {
        return false;
    }
    TStepBack back = NextTokenWithStepBack();
    if (AcceptIdentifier(identifier)) {
        return true;
    }
    StepBack(std::move(back));
    return false;
}

bool TYDSScanner::AcceptDefEndInstrSep() {
    Accept(TYDSTokenDefEnd);
    return ExpectInstrSep();
}

void TYDSScanner::UnexpectedInDef() {
    ThrowIfFailed();
    MsgAtPos(TYDSMsgError_DefEndExpected, CurToken().PosBeg);
}

bool TYDSScanner::AcceptIfNotMsgAtCurPos(TYACTokenKind kind, const TYACMsgClass& msg, bool skipToInstrEnd) {
    if (Accept(kind)) {
        return true;
    }
    MsgAtPos(msg, CurToken().PosBeg);
    if (skipToInstrEnd) {
        SkipToInstrEnd(kind != TYDSTokenInstrSep);
    }
    return false;
}

bool TYDSScanner::AcceptValue(std::string_view identifier) {
    ThrowIfFailed();
    if (CurToken().Kind != TYACTokenIdentifier) {
        return false;
    }
    if (!identifier.empty()) {
        if (!AcceptIdentifier(identifier)) {
            return false;
        }
    } else {
        NextToken();
    }
    return AcceptIfNotMsgAtCurPos(TYDSTokenDefSimple, TYDSMsgError_DefSimpleExpected, true);
}

bool TYDSScanner::AcceptValueInteger(std::string_view identifier, std::int32_t& outValue) {
    if (!AcceptValue(identifier)) {
        return false;
    }
    if (!AcceptIfNotMsgAtCurPos(TYACTokenInteger, TYDSMsgError_IntegerExpected, true)) {
        return false;
    }
    outValue = PrevToken().IntValue;
    ExpectInstrSep();
    return true;
}

bool TYDSScanner::AcceptValueBoolean(std::string_view identifier, bool& outValue) {
    if (!AcceptValue(identifier)) {
        return false;
    }
    if (!AcceptIfNotMsgAtCurPos(TYACTokenInteger, TYDSMsgError_BooleanExpected, true)) {
        return false;
    }
    const std::int32_t value = PrevToken().IntValue;
    if (value == 0 || value == 1) {
        outValue = value == 1;
    } else {
        MsgAtPos(TYDSMsgError_BooleanExpected, PrevToken().PosBeg);
    }
    ExpectInstrSep();
    return true;
}

bool TYDSScanner::GetNumber(double& outValue) {
    if (Accept(TYACTokenInteger)) {
        outValue = PrevToken().IntValue;
        return true;
    }
    if (Accept(TYACTokenFloat)) {
        outValue = PrevToken().FloatValue;
        return true;
    }
    MsgAtPos(TYDSMsgError_NumberExpected, CurToken().PosBeg);
    SkipToInstrEnd(true);
    return false;
}

bool TYDSScanner::AcceptValueNumber(std::string_view identifier, double& outValue) {
    if (!AcceptValue(identifier)) {
        return false;
    }
    double value = 0.0;
    if (!GetNumber(value)) {
        return false;
    }
    outValue = value;
    ExpectInstrSep();
    return true;
}

bool TYDSScanner::GetString(std::string& outValue) {
    if (!AcceptIfNotMsgAtCurPos(TYACTokenString, TYDSMsgError_StringExpected, true)) {
        return false;
    }
    outValue = PrevToken().Text();
    return true;
}

bool TYDSScanner::AcceptValueString(std::string_view identifier, std::string& outValue, bool longStringAllowed,
                                    const TYACLangManager* langManager) {
    if (!AcceptValue(identifier)) {
        return false;
    }
    if (!AcceptIfNotMsgAtCurPos(TYACTokenString, TYDSMsgError_StringExpected, true)) {
        return false;
    }
    const TYACTextPos stringPos = PrevToken().PosBeg;
    std::string text = YDSNormalizeString(PrevToken().RawText);
    if (!longStringAllowed) {
        const std::size_t lineBreak = text.find_first_of("\r\n");
        if (lineBreak != std::string::npos) {
            text.resize(lineBreak);
            MsgAtPos(TYDSMsgError_StringMultiLineNotAllowed, stringPos);
        }
    }
    std::string value = AnsiToUtf8(text);
    CheckLangStr(value, langManager, stringPos);
    outValue = std::move(value);
    ExpectInstrSep();
    return true;
}

void TYDSScanner::CheckLangStr(const std::string& value, const TYACLangManager* langManager, TYACTextPos pos) {
    if (langManager == nullptr) {
        return;
    }
    for (const std::string& lang : langManager->AvailableLangs()) {
        if (langManager->ExtractLangStr(value, lang).empty()) {
            MsgAtPos(TYDSError_LanguageStringEmpty, pos);
            return;
        }
    }
}

bool TYDSScanner::GetIdentifier(std::string& outValue) {
    if (!AcceptIfNotMsgAtCurPos(TYACTokenIdentifier, TYDSMsgError_IdentifierExpected, true)) {
        return false;
    }
    std::string name = PrevToken().RawText;
    while (Accept(TYDSTokenIDPartSep)) {
        if (!AcceptIfNotMsgAtCurPos(TYACTokenIdentifier, TYDSMsgError_IdentifierExpected, true)) {
            return false;
        }
        name += '@';
        name += PrevToken().RawText;
    }
    outValue = AnsiToUtf8(AnsiLowerCase(name));
    return true;
}

bool TYDSScanner::AcceptValueIdentifier(std::string_view identifier, std::string& outValue) {
    if (!AcceptValue(identifier)) {
        return false;
    }
    std::string value;
    if (!GetIdentifier(value)) {
        return false;
    }
    outValue = std::move(value);
    ExpectInstrSep();
    return true;
}

bool TYDSScanner::AcceptValueGUID(std::string_view identifier, TYDSGUID& outValue) {
    if (!AcceptValue(identifier)) {
        return false;
    }
    if (!Accept(TYACTokenString)) {
        MsgAtPos(TYDSMsgError_GUIDExpected, PrevToken().PosBeg);
        return false;
    }
    bool result = false;
    if (const auto guid = TYDSGUID::FromString(PrevToken().RawText)) {
        outValue = *guid;
        result = true;
    } else {
        MsgAtPos(TYDSMsgError_GUIDExpected, PrevToken().PosBeg);
    }
    ExpectInstrSep();
    return result;
}

bool TYDSScanner::AcceptValueBinData(std::string_view identifier, std::vector<std::uint8_t>& outValue) {
    if (!AcceptValue(identifier)) {
        return false;
    }
    if (!AcceptIfNotMsgAtCurPos(TYACTokenBinData, TYDSMsgError_BinDataExpected, true)) {
        return false;
    }
    outValue = PrevToken().BinData;
    ExpectInstrSep();
    return true;
}

// ---- lists ----

bool TYDSScanner::ReadIntegerElem(TYDSListElem<std::int32_t>& elem) {
    const TYACTextPos begin = CurToken().PosBeg;
    if (!AcceptIfNotMsgAtCurPos(TYACTokenInteger, TYDSMsgError_IntegerExpected, true)) {
        return false;
    }
    elem = {PrevToken().IntValue, begin, PrevToken().PosFin};
    return true;
}

bool TYDSScanner::ReadNumberElem(TYDSListElem<double>& elem) {
    const TYACTextPos begin = CurToken().PosBeg;
    double value = 0.0;
    if (!GetNumber(value)) {
        return false;
    }
    elem = {value, begin, PrevToken().PosFin};
    return true;
}

bool TYDSScanner::ReadStringElem(TYDSListElem<std::string>& elem) {
    const TYACTextPos begin = CurToken().PosBeg;
    std::string value;
    if (!GetString(value)) {
        return false;
    }
    elem = {std::move(value), begin, PrevToken().PosFin};
    return true;
}

bool TYDSScanner::ReadIdentifierElem(TYDSListElem<std::string>& elem) {
    const TYACTextPos begin = CurToken().PosBeg;
    std::string value;
    if (!GetIdentifier(value)) {
        return false;
    }
    elem = {std::move(value), begin, PrevToken().PosFin};
    return true;
}

template <class T, class ReadElem>
bool TYDSScanner::AcceptListOf(TYDSList<T>& outValueList, ReadElem readElem) {
    ThrowIfFailed();
    bool separatorCheckBegun = false;
    try {
        TYDSListElem<T> elem;
        if (!(this->*readElem)(elem)) {
            return false;
        }
        outValueList.SetPresent(true);
        outValueList.Clear();
        outValueList.Add(std::move(elem));
        while (Accept(TYDSTokenListSep)) {
            if (!(this->*readElem)(elem)) {
                return true;
            }
            outValueList.Add(std::move(elem));
        }
        separatorCheckBegun = true;
        AcceptIfNotMsgAtCurPos(TYDSTokenInstrSep, TYDSMsgError_InstrSepExpected, true);
        return true;
    } catch (const EMsgList_FatalError& failure) {
        outValueList.SetPresent(false);
        SetFailure(failure);
        return separatorCheckBegun;
    }
}

bool TYDSScanner::AcceptListOfInteger(TYDSIntegerList& outValueList) {
    return AcceptListOf(outValueList, &TYDSScanner::ReadIntegerElem);
}

bool TYDSScanner::AcceptListOfNumber(TYDSNumberList& outValueList) {
    return AcceptListOf(outValueList, &TYDSScanner::ReadNumberElem);
}

bool TYDSScanner::AcceptListOfString(TYDSStringList& outValueList) {
    return AcceptListOf(outValueList, &TYDSScanner::ReadStringElem);
}

bool TYDSScanner::AcceptListOfIdentifier(TYDSIdentifierList& outValueList) {
    return AcceptListOf(outValueList, &TYDSScanner::ReadIdentifierElem);
}

bool TYDSScanner::AcceptValueIntegerList(std::string_view identifier, TYDSIntegerList& outValueList) {
    return AcceptValue(identifier) && AcceptListOfInteger(outValueList);
}

bool TYDSScanner::AcceptValueNumberList(std::string_view identifier, TYDSNumberList& outValueList) {
    return AcceptValue(identifier) && AcceptListOfNumber(outValueList);
}

bool TYDSScanner::AcceptValueStringList(std::string_view identifier, TYDSStringList& outValueList) {
    return AcceptValue(identifier) && AcceptListOfString(outValueList);
}

bool TYDSScanner::AcceptValueIdentifierList(std::string_view identifier, TYDSIdentifierList& outValueList) {
    return AcceptValue(identifier) && AcceptListOfIdentifier(outValueList);
}

// ---- signature and version ----

void TYDSScanner::AcceptAndCheckValueLSIG(std::string_view identifier, const TYDSGUID& lsig) {
    if (!AcceptValue(identifier)) {
        return;
    }
    const TYACTextPos at = CurToken().PosBeg;
    std::optional<TYDSGUID> guid;
    if (Accept(TYACTokenString)) {
        guid = TYDSGUID::FromString(PrevToken().RawText);
    }
    if (!guid || !(*guid == lsig)) {
        throw EYAC(StreamWords("SIGErr"), FileName(), at.Line(), at.Col());
    }
    ExpectInstrSep();
}

void TYDSScanner::AcceptAndCheckValueVER(std::string_view identifier, int minVer, int maxVer) {
    if (!AcceptValue(identifier)) {
        return;
    }
    const TYACTextPos at = CurToken().PosBeg;
    bool ok = false;
    if (Accept(TYACTokenInteger)) {
        const int lowByte = PrevToken().IntValue & 0xFF;
        ok = lowByte >= minVer && lowByte <= maxVer;
    }
    if (!ok) {
        throw EYAC(StreamWords("VERErr"), FileName(), at.Line(), at.Col());
    }
    ExpectInstrSep();
}

// ---- recovery ----

void TYDSScanner::SkipToInstrEnd(bool instrSepError) {
    Accept(TYDSTokenDefStart);
    for (;;) {
        if (Accept(TYDSTokenInstrSep)) {
            return;
        }
        const TYACTokenKind kind = CurToken().Kind;
        if (kind == TYDSTokenDefStart || kind == TYDSTokenDefEnd || kind == TYACTokenEOF) {
            if (instrSepError) {
                Msg(TYDSMsgError_InstrSepExpected);
            }
            return;
        }
        NextToken();
    }
}

void TYDSScanner::SkipToDefEnd(TYACTextPos posBeg) {
    int depth = 1;
    for (;;) {
        if (CurToken().Kind == TYACTokenEOF) {
            MsgAtPos(TYDSMsgError_DefEndExpected, posBeg);
            return;
        }
        if (Accept(TYDSTokenDefStart)) {
            ++depth;
            continue;
        }
        if (Accept(TYDSTokenDefEnd)) {
            if (--depth == 0) {
                if (!Accept(TYDSTokenInstrSep)) {
                    MsgAtPos(TYDSMsgError_InstrSepExpected, PrevToken().PosFin);
                }
                return;
            }
            continue;
        }
        NextToken();
    }
}

} // namespace yac
