#pragma once

#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "yac/YACClasses.h"
#include "yac/YACMsgKind.h"
#include "yac/YACTextPos.h"

namespace yac {

// What distinguishes one message from another: its kind, the catalogue section and key of its words
// (with exactly as many "%s" as the message has text elements), optionally the key of a longer
// explanation and a help context. Each message of the library is one constant of this type, e.g.
//   inline constexpr TYACMsgClass TYACMsg_Error_UnknownSymbol{&TYACMsgKind_Error, "YACScanner", "UnknownSymbol"};
struct TYACMsgClass {
    const TYACMsgKind* FKind;
    const char* FSection;
    const char* FTextKey;
    const char* FInfoKey = "";
    int FHelpContext = 0;
};

// The list's own message: the error that reaches the error limit is followed by this one.
inline constexpr TYACMsgClass TYACMsg_FatalError_TooManyErrors{&TYACMsgKind_FatalError, "YACMsgList", "TooManyErrors"};

// One diagnostic: a kind, where the problem is, and the words (catalogue section + key) with the values
// for their "%s" placeholders. The words are looked up when the text is asked for, in the library
// language of that moment.
class TYACMsg {
public:
    // The file name is taken from the position unless `SetFileName` changes it.
    TYACMsg(const TYACMsgClass& AMsgClass, std::optional<TYACTextPos> APos, std::vector<std::string> ATextElems = {});

    const std::string& FileName() const { return FFileName; }
    void SetFileName(std::string AFileName) { FFileName = std::move(AFileName); }
    int HelpContext() const { return FHelpContext; }
    const std::string& InfoKey() const { return FInfoKey; }
    const TYACMsgKind& Kind() const { return *FKind; }
    int Order() const { return FOrder; }
    void SetOrder(int AOrder) { FOrder = AOrder; }
    bool HasPos() const { return FPos.has_value(); }
    // The position; a message without one is a contract violation and gets absolute 1, line 1, column 1.
    TYACTextPos Pos() const;
    const std::string& Section() const { return FSection; }
    const std::string& TextKey() const { return FTextKey; }
    const std::vector<std::string>& TextElems() const { return FTextElemsArr; }

    // The words in the library's current language with the text elements filled in.
    std::string Text() const;
    // The same for an explicit library language id ("pl", "en").
    std::string TextFor(const std::string& ALangID) const;
    // "[PL]" + Polish text + "[EN]" + English text: the form exceptions carry.
    std::string BilingualText() const;
    // The longer explanation (empty when the message has no info key).
    std::string Info() const;
    // The kind's ID followed by the help context in decimal, e.g. "E0".
    std::string ID() const;

    bool IsOfKind(const TYACMsgKind& AKind) const { return FKind->IsA(AKind); }
    bool IsOfKind(std::initializer_list<const TYACMsgKind*> AKinds) const { return FKind->IsAnyOf(AKinds); }

private:
    std::string FFileName;
    int FHelpContext = 0;
    std::string FInfoKey;
    const TYACMsgKind* FKind;
    int FOrder = 0;
    std::optional<TYACTextPos> FPos;
    std::string FSection;
    std::string FTextKey;
    std::vector<std::string> FTextElemsArr;
};

// Fills the "%s" placeholders of `words` with `elems`, in order; inserted values are not scanned again.
// A count mismatch or a '%' followed by anything but 's' is a contract violation: surplus placeholders
// then stay as they are, surplus elements are dropped, and a lone '%' stays text.
std::string FillTextElems(const std::string& AWords, const std::vector<std::string>& AElems);

class EMsgList : public EYAC {
public:
    using EYAC::EYAC;
};

// Ends a reading. `Msg()` is the message that ended it: the fatal message itself, or the error that
// reached the error limit (not the "TooManyErrors" message the list adds after it, so the caller sees
// what went wrong). The text is that message in both languages ("[PL]…[EN]…"; prefixed with the
// "TooManyErrors" words when the limit was above 1) with its file, line and column, so `TextFor` /
// `Text` give the user's text in either language.
class EMsgList_FatalError : public EMsgList {
public:
    explicit EMsgList_FatalError(const TYACMsg& AMsg);
    EMsgList_FatalError(const TYACMsg& AMsg, std::string ABilingualText);
    const TYACMsg& Msg() const { return FMsg; }

private:
    TYACMsg FMsg;
};

// Negative, zero or positive, like TYACTextPos::Compare.
using TYACMsgCompare = int (*)(const TYACMsg& AA, const TYACMsg& AB);
// By position, then by `Order` (what `Sort` writes), which makes sorting stable.
int DefaultMsgCompare(const TYACMsg& AA, const TYACMsg& AB);

// The messages of one reading, with a message limit and an error limit (0: none). The fatal message,
// or the error that reaches the error limit (and every error after it), raises EMsgList_FatalError; the
// messages stay in the list, followed by a "TooManyErrors" fatal message when the limit was reached.
// The readers of definitions use TYACMsgList(0, 1): the first error ends reading.
class TYACMsgList {
public:
    // A message limit that is not 0 and smaller than the error limit is a contract violation; the error
    // limit then becomes the message limit.
    explicit TYACMsgList(int AMaxMessages = 0, int AMaxErrors = 0);

    int MaxErrors() const { return FMaxErrors; }
    int MaxMessages() const { return FMaxMessages; }
    TYACMsgCompare SortFun() const { return FSortFun; }
    void SetSortFun(TYACMsgCompare AFun) { FSortFun = AFun != nullptr ? AFun : &DefaultMsgCompare; }

    int Count() const { return static_cast<int>(FItems.size()); }
    const std::vector<TYACMsg>& Messages() const { return FItems; }
    // The message at an index, or nullptr when the index is out of range.
    const TYACMsg* MsgByIndex(int AIndex) const;

    // Stores the message within the limits; may raise EMsgList_FatalError (see the class comment).
    void AddMessage(TYACMsg AMsg);
    // The number of messages whose kind derives from one of `kinds`.
    int MessageCount(std::initializer_list<const TYACMsgKind*> AKinds) const;

    // Index searches; -1 when there is no such message.
    int GetFirstByType(std::initializer_list<const TYACMsgKind*> AKinds) const;
    int GetLastByType(std::initializer_list<const TYACMsgKind*> AKinds) const;
    int GetNextByType(std::initializer_list<const TYACMsgKind*> AKinds, int AStart) const;
    int GetPrevByType(std::initializer_list<const TYACMsgKind*> AKinds, int AStart) const;

    // Writes each message's index into its Order, then sorts with SortFun.
    void Sort();
    void Clear() { FItems.clear(); }

    // One line per message: "[<kind> <ID>] <file>(<line>): <text>".
    void Write(std::ostream& AOut) const;
    // Annotates a text file in place: each message becomes a line "<errSig><spaces>^ <kind>: <text>"
    // after the line it refers to, with the caret in the message's column; annotation lines of an
    // earlier run (lines beginning with errSig) are removed. Line breaks of the file (CR LF or LF) are
    // kept. False when the file cannot be read or written (the file is then unchanged).
    bool InsertIntoFile(const std::string& AFileName, const std::string& AErrSig);

private:
    int FMaxErrors = 0;
    int FMaxMessages = 0;
    TYACMsgCompare FSortFun = &DefaultMsgCompare;
    std::vector<TYACMsg> FItems;
};

} // namespace yac
