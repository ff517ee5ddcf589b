#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yac/YACLang.h"
#include "yac/YACScanner.h"
#include "yac/YDSToken.h"

// The reader of definition text ("YDS"): a sequence of entries `Name = value;` and nested definitions
// `Set Name … End;`. Reading is model-driven: a loader asks, entry by entry in its fixed order, whether
// the next entry carries a given name and takes its value. Every value handed out is UTF-8.
//
// Typical loader (the scanner was created on the decrypted bytes with a TYACMsgList(0, 1) and primed
// with NextToken):
//
//   if (s.AcceptDef("VarsDef")) {
//       s.AcceptValueInteger("RecCount", recCount);           // absent entry: recCount keeps its value
//       while (!s.AcceptDefEnd()) {                            // loop over child definitions
//           if (s.AcceptDef("RecWeight")) {
//               s.AcceptValueString("Name", name);
//               s.AcceptValueInteger("Len", len);
//               s.AcceptDefEndInstrSep();                      // "End" ";" (a stray entry: error here)
//           } else {
//               s.UnexpectedInDef();                           // unknown name or end of text: error, stop
//               break;
//           }
//       }
//       s.ExpectInstrSep();
//   }
//
// With the system's message list (error limit 1) the first error raises EMsgList_FatalError (a yac::EYAC
// carrying the message in both languages, the file, line and column); the reading ends there.
namespace yac {

// Messages of the reader (catalogue section "YDSScanner"; no text elements).
inline constexpr TYACMsgClass TYDSMsgError_InstrSepExpected{&TYACMsgKind_Error, "YDSScanner", "InstrSepExpected"};
inline constexpr TYACMsgClass TYDSMsgError_DefEndExpected{&TYACMsgKind_Error, "YDSScanner", "DefEndExpected"};
inline constexpr TYACMsgClass TYDSMsgError_DefSimpleExpected{&TYACMsgKind_Error, "YDSScanner", "DefSimpleExpected"};
inline constexpr TYACMsgClass TYDSMsgError_BinDataExpected{&TYACMsgKind_Error, "YDSScanner", "BinDataExpected"};
inline constexpr TYACMsgClass TYDSMsgError_BooleanExpected{&TYACMsgKind_Error, "YDSScanner", "BooleanExpected"};
inline constexpr TYACMsgClass TYDSMsgError_GUIDExpected{&TYACMsgKind_Error, "YDSScanner", "GUIDExpected"};
inline constexpr TYACMsgClass TYDSMsgError_IdentifierExpected{&TYACMsgKind_Error, "YDSScanner", "IdentifierExpected"};
inline constexpr TYACMsgClass TYDSMsgError_NumberExpected{&TYACMsgKind_Error, "YDSScanner", "NumberExpected"};
inline constexpr TYACMsgClass TYDSMsgError_IntegerExpected{&TYACMsgKind_Error, "YDSScanner", "IntegerExpected"};
inline constexpr TYACMsgClass TYDSMsgError_StringExpected{&TYACMsgKind_Error, "YDSScanner", "StringExpected"};
inline constexpr TYACMsgClass TYDSMsgError_StringMultiLineNotAllowed{&TYACMsgKind_Error, "YDSScanner",
                                                                     "StringMultiLineNotAllowed"};
inline constexpr TYACMsgClass TYDSError_LanguageStringEmpty{&TYACMsgKind_Error, "YDSScanner", "LanguageStringEmpty"};
// Generic tree reading only: a value of any kind was expected / definitions nest too deeply.
inline constexpr TYACMsgClass TYDSMsgError_ValueExpected{&TYACMsgKind_Error, "YDSScanner", "ValueExpected"};
inline constexpr TYACMsgClass TYDSMsgError_NestingTooDeep{&TYACMsgKind_Error, "YDSScanner", "NestingTooDeep"};

// A GUID in its braced text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hexadecimal, any case).
struct TYDSGUID {
    std::uint32_t FD1 = 0;
    std::uint16_t FD2 = 0;
    std::uint16_t FD3 = 0;
    std::array<std::uint8_t, 8> FD4{};

    static std::optional<TYDSGUID> FromString(std::string_view AText);
    std::string ToString() const; // upper case, braced
    friend bool operator==(const TYDSGUID&, const TYDSGUID&) = default;
};

// One element of a list value: its value and where it stands in the text (begin of its first token, end
// of its last token).
template <class T>
struct TYDSListElem {
    T FValue{};
    TYACTextPos FPosBeg;
    TYACTextPos FPosFin;
};

// A list value read from the text. A list is either present (read: one or more elements) or absent
// (no entry was read, or a failed read dropped it); reading into a present list clears it first.
template <class T>
class TYDSList {
public:
    bool Present() const { return FPresent; }
    int Count() const { return static_cast<int>(FItems.size()); }
    bool Empty() const { return FItems.empty(); }
    // The value at an index; an index out of range is a contract violation and yields T{}.
    const T& At(int AIndex) const;
    const TYDSListElem<T>& Elem(int AIndex) const;
    const std::vector<TYDSListElem<T>>& Elems() const { return FItems; }
    std::vector<T> Values() const;

    void Clear() { FItems.clear(); }
    void SetPresent(bool APresent) {
        FPresent = APresent;
        if (!APresent) {
            FItems.clear();
        }
    }
    void Add(TYDSListElem<T> AElem) { FItems.push_back(std::move(AElem)); }

private:
    bool FPresent = false;
    std::vector<TYDSListElem<T>> FItems;
};

using TYDSIntegerList = TYDSList<std::int32_t>;
using TYDSNumberList = TYDSList<double>; // an element written as an integer yields its integer value
using TYDSIdentifierList = TYDSList<std::string>;
using TYDSStringList = TYDSList<std::string>;

// The syntax of definition text: the generic defaults, long strings on, the language's terminals.
TYACSyntax YDSSyntax();

class TYDSScanner : public TYACScanner {
public:
    // `text`: definition text in Windows-1250, byte for byte (a decrypted block or a file). For a UTF-8
    // string pass Utf8ToAnsi(string). `msgList`: the readers of this system use TYACMsgList(0, 1).
    TYDSScanner(TYACMsgList& AMsgList, std::string AText, std::string AFileName = {});

    // ---- definitions ----

    // "Set" followed by the identifier `identifier`: both consumed, true. "Set" followed by another
    // name: the reading position and both tokens are restored (the "Set" stays), false.
    bool AcceptDef(std::string_view AIdentifier);
    // "End" if present (no message when not), then expects ";" (TYDSMsgError_InstrSepExpected at the
    // current token, no skip). A stray entry or a missing "End" is thus reported at that token.
    bool AcceptDefEndInstrSep();
    // Accepts "End" alone: the test of a loop over child definitions (then call ExpectInstrSep).
    bool AcceptDefEnd() { return Accept(TYDSTokenDefEnd); }
    // Expects ";" with TYDSMsgError_InstrSepExpected at the current token (no skip).
    bool ExpectInstrSep() { return AcceptIfNotMsgAtCurPos(TYDSTokenInstrSep, TYDSMsgError_InstrSepExpected, false); }
    // For a loop over child definitions that met neither a known child nor "End" (an unknown name, an
    // entry or the end of the text): records TYDSMsgError_DefEndExpected at the current token. The loop
    // must then stop (break); it would not advance otherwise.
    void UnexpectedInDef();

    // ---- the expect primitive ----

    // Accepts a token of `kind`; otherwise records `msg` at the beginning of the current token and,
    // with `skipToInstrEnd`, skips to the end of the entry (a missing ";" there is reported only when
    // `kind` is not ";" itself). Returns whether the token was accepted.
    bool AcceptIfNotMsgAtCurPos(TYACTokenKind AKind, const TYACMsgClass& AMsg, bool ASkipToInstrEnd);

    // ---- entries ----
    // Each AcceptValue… returns false, consumes nothing and records nothing when the current token is
    // not the identifier `identifier` (compared case-insensitively). When it is: the name and "=" are
    // consumed (TYDSMsgError_DefSimpleExpected and a skip when "=" is missing), the value is read (the
    // message of the expected type at the offending token, a skip to the entry's end and false when it is
    // not there), then ";" is expected (no skip), and the result is true. An empty `identifier`
    // accepts any name.

    bool AcceptValue(std::string_view AIdentifier);
    bool AcceptValueInteger(std::string_view AIdentifier, std::int32_t& AOutValue);
    // 0 is false, 1 is true; another integer records TYDSMsgError_BooleanExpected and leaves outValue.
    bool AcceptValueBoolean(std::string_view AIdentifier, bool& AOutValue);
    // An integer (converted) or a float.
    bool AcceptValueNumber(std::string_view AIdentifier, double& AOutValue);
    // A short or long string, normalised: CR LF -> one space, runs of spaces -> one space, no space
    // around a backslash-n pair. Without `longStringAllowed` a remaining CR or LF cuts the text and
    // records TYDSMsgError_StringMultiLineNotAllowed. With a language manager, CheckLangStr runs.
    bool AcceptValueString(std::string_view AIdentifier, std::string& AOutValue, bool ALongStringAllowed = true,
                           const TYACLangManager* ALangManager = nullptr);
    // An identifier, optionally with further parts joined by "@"; lower-cased.
    bool AcceptValueIdentifier(std::string_view AIdentifier, std::string& AOutValue);
    // A string holding a braced GUID. A malformed GUID records TYDSMsgError_GUIDExpected at the string
    // (false, ";" still expected); no string at all records it at the "=" (false).
    bool AcceptValueGUID(std::string_view AIdentifier, TYDSGUID& AOutValue);
    // '$' followed by an even number of hexadecimal digits.
    bool AcceptValueBinData(std::string_view AIdentifier, std::vector<std::uint8_t>& AOutValue);

    // Lists (elements separated by ","). See AcceptListOf… for the outcome.
    bool AcceptValueIntegerList(std::string_view AIdentifier, TYDSIntegerList& AOutValueList);
    bool AcceptValueNumberList(std::string_view AIdentifier, TYDSNumberList& AOutValueList);
    // List strings are taken as read: neither normalised nor examined for line breaks.
    bool AcceptValueStringList(std::string_view AIdentifier, TYDSStringList& AOutValueList);
    bool AcceptValueIdentifierList(std::string_view AIdentifier, TYDSIdentifierList& AOutValueList);

    // The list forms after "=": a missing first element records the element's message (with skip) and
    // returns false, leaving the list as it was. Otherwise the list is cleared and made present, filled,
    // and ";" is expected (with skip); a missing element after a "," ends the list there (true, no ";"
    // check). When the fatal exception escapes any step (with the error limit 1: any error), it is
    // absorbed: the list becomes absent, the result is false (true if the ";" check had begun), and the
    // scanner keeps the failure: the next reading operation (or ThrowIfFailed) raises it again.
    bool AcceptListOfInteger(TYDSIntegerList& AOutValueList);
    bool AcceptListOfNumber(TYDSNumberList& AOutValueList);
    bool AcceptListOfString(TYDSStringList& AOutValueList);
    bool AcceptListOfIdentifier(TYDSIdentifierList& AOutValueList);

    // Signature and version entries: a GUID string equal to `lsig` / an integer whose low byte lies in
    // [minVer, maxVer]. A mismatch raises yac::EYAC with the "YACStreams" words "SIGErr" / "VERErr" at
    // once (not through the message list). No definition of this system uses them.
    void AcceptAndCheckValueLSIG(std::string_view AIdentifier, const TYDSGUID& ALsig);
    void AcceptAndCheckValueVER(std::string_view AIdentifier, int AMinVer, int AMaxVer);

    // With a language manager: every language it offers must give a non-empty text of `value` (library
    // markup); the first that does not records TYDSError_LanguageStringEmpty at `pos`.
    void CheckLangStr(const std::string& AValue, const TYACLangManager* ALangManager, TYACTextPos APos);

    // Value parts after "=" (the messages as in AcceptValue…, with skip).
    bool GetIdentifier(std::string& AOutValue);
    bool GetNumber(double& AOutValue);
    bool GetString(std::string& AOutValue); // the content as read (UTF-8), not normalised

    // ---- recovery ----

    // Steps over a current "Set", then moves on until it accepts ";" or stops in front of "Set", "End" or
    // the end of the text; in the latter cases with `instrSepError` it records
    // TYDSMsgError_InstrSepExpected at the reading position.
    void SkipToInstrEnd(bool AInstrSepError);
    // Skips the rest of the current definition (nested "Set"/"End" counted from depth 1), then expects
    // ";" behind the matching "End"; the end of the text records TYDSMsgError_DefEndExpected at `posBeg`.
    void SkipToDefEnd(TYACTextPos APosBeg);

    // Raises a failure that a list read absorbed (see AcceptListOf…); call at the end of a reading.
    void Finish() const { ThrowIfFailed(); }

private:
    template <class T, class ReadElem>
    bool AcceptListOf(TYDSList<T>& AOutValueList, ReadElem AReadElem);
    bool ReadIntegerElem(TYDSListElem<std::int32_t>& AElem);
    bool ReadNumberElem(TYDSListElem<double>& AElem);
    bool ReadStringElem(TYDSListElem<std::string>& AElem);
    bool ReadIdentifierElem(TYDSListElem<std::string>& AElem);
};

// String normalisation of AcceptValueString, on 8-bit text.
std::string YDSNormalizeString(std::string_view ARaw);

template <class T>
const T& TYDSList<T>::At(int AIndex) const {
    return Elem(AIndex).FValue;
}

template <class T>
const TYDSListElem<T>& TYDSList<T>::Elem(int AIndex) const {
    static const TYDSListElem<T> none{};
    if (!Expects(AIndex >= 0 && AIndex < Count(), "TYDSList: index out of range")) {
        return none;
    }
    return FItems[static_cast<std::size_t>(AIndex)];
}

template <class T>
std::vector<T> TYDSList<T>::Values() const {
    std::vector<T> result;
    result.reserve(FItems.size());
    for (const auto& item : FItems) {
        result.push_back(item.FValue);
    }
    return result;
}

} // namespace yac
