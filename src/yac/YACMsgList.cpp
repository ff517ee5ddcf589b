/*
 * Messages take their kind and catalogue keys from a TYACMsgClass, and their words are looked up
 * through LibLangManager only when text is requested; FillTextElems then fills in the "%s" values.
 * TYACMsgList::AddMessage stores messages within a message limit and an error limit and raises
 * EMsgList_FatalError for a fatal kind or when the error limit is reached. Sort stamps each
 * message's index into Order before a stable sort, so DefaultMsgCompare can break position ties by
 * insertion order. Write prints one line per message. InsertIntoFile sorts the list, rebuilds the
 * file's lines with annotation lines after the lines they refer to, and replaces the file by
 * renaming a temporary copy over it.
 */
#include "yac/YACMsgList.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>

#include "yac/YACLang.h"

namespace yac {

// Null keys become empty strings. A null kind is reported by the Expects below but is still
// replaced by the error kind, so FKind is never null and Kind() and ID() can dereference it.
TYACMsg::TYACMsg(const TYACMsgClass& AMsgClass, std::optional<TYACTextPos> APos, std::vector<std::string> ATextElems)
    : FHelpContext(AMsgClass.FHelpContext), FInfoKey(AMsgClass.FInfoKey != nullptr ? AMsgClass.FInfoKey : ""),
      FKind(AMsgClass.FKind != nullptr ? AMsgClass.FKind : &TYACMsgKind_Error), FPos(std::move(APos)),
      FSection(AMsgClass.FSection != nullptr ? AMsgClass.FSection : ""),
      FTextKey(AMsgClass.FTextKey != nullptr ? AMsgClass.FTextKey : ""), FTextElemsArr(std::move(ATextElems)) {
    Expects(AMsgClass.FKind != nullptr, "TYACMsg: message class without a kind");
    if (FPos) {
        // Copied once here. SetFileName later changes only FFileName, never the name inside FPos.
        FFileName = FPos->FileName();
    }
}

TYACTextPos TYACMsg::Pos() const {
    if (!Expects(FPos.has_value(), "TYACMsg: message without a position")) {
        // Reached only when Expects returns false. Callers such as DefaultMsgCompare and Write
        // still get a position, and it carries the message's stored file name.
        return TYACTextPos::CreateAbsPosLineCol(1, 1, 1, FFileName);
    }
    return *FPos;
}

std::string TYACMsg::Text() const {
    // Looked up on each call, so changing the library language after the message was created
    // changes what this returns.
    return FillTextElems(LibLangManager().GetStr(FSection, FTextKey), FTextElemsArr);
}

std::string TYACMsg::TextFor(const std::string& ALangID) const {
    return FillTextElems(LibLangManager().GetStrFor(ALangID, FSection, FTextKey), FTextElemsArr);
}

std::string TYACMsg::BilingualText() const {
    return "[PL]" + TextFor("pl") + "[EN]" + TextFor("en");
}

std::string TYACMsg::Info() const {
    // An empty info key skips the catalogue lookup entirely.
    if (FInfoKey.empty()) {
        return {};
    }
    return LibLangManager().GetStr(FSection, FInfoKey);
}

std::string TYACMsg::ID() const {
    // For example, the fatal-error kind with help context 12 gives "FE12".
    return std::string(FKind->ID()) + std::to_string(FHelpContext);
}

std::string FillTextElems(const std::string& AWords, const std::vector<std::string>& AElems) {
    std::size_t placeholders = 0;
    // The scan stops one character before the end, so a '%' as the last character has no follower
    // and is neither counted nor reported.
    for (std::size_t i = 0; i + 1 < AWords.size(); ++i) {
        if (AWords[i] == '%') {
            if (AWords[i + 1] == 's') {
                ++placeholders;
                // Steps over the 's', so "%s%s" counts 2 and "%%s" reports the first '%' and then
                // counts one placeholder.
                ++i;
            } else {
                ContractViolation("message words: '%' not followed by 's'");
            }
        }
    }
    Expects(placeholders == AElems.size(), "message words: placeholder count differs from the text elements");
    // Filled left to right, which gives the same result as replacing from the last placeholder back with the
    // last element; a value is never scanned again, so it may hold '%'.
    std::string result;
    result.reserve(AWords.size() + 16 * AElems.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < AWords.size(); ++i) {
        // Once the elements run out, the remaining "%s" are copied literally. For example, words
        // "a %s b %s" with elements {"x"} give "a x b %s".
        if (AWords[i] == '%' && i + 1 < AWords.size() && AWords[i + 1] == 's' && next < AElems.size()) {
            result += AElems[next++];
            ++i;
        } else {
            result.push_back(AWords[i]);
        }
    }
    return result;
}

EMsgList_FatalError::EMsgList_FatalError(const TYACMsg& AMsg) : EMsgList_FatalError(AMsg, AMsg.BilingualText()) {}

// HasPos is checked before Pos(), so a message without a position gives line and column 0 instead
// of triggering Pos()'s contract check.
EMsgList_FatalError::EMsgList_FatalError(const TYACMsg& AMsg, std::string ABilingualText)
    : EMsgList(std::move(ABilingualText), AMsg.FileName(), AMsg.HasPos() ? AMsg.Pos().Line() : 0,
               AMsg.HasPos() ? AMsg.Pos().Col() : 0),
      FMsg(AMsg) {}

int DefaultMsgCompare(const TYACMsg& AA, const TYACMsg& AB) {
    const int byPos = AA.Pos().Compare(AB.Pos());
    if (byPos != 0) {
        return byPos;
    }
    // Reached only for equal positions. Sort has just set Order to each message's former index, so
    // the earlier-added message comes first.
    return AA.Order() < AB.Order() ? -1 : (AA.Order() > AB.Order() ? 1 : 0);
}

TYACMsgList::TYACMsgList(int AMaxMessages, int AMaxErrors) {
    // Negative limits become 0, which means no limit.
    FMaxMessages = std::max(0, AMaxMessages);
    AMaxErrors = std::max(0, AMaxErrors);
    if (!Expects(FMaxMessages == 0 || FMaxMessages >= AMaxErrors, "TYACMsgList: message limit below error limit")) {
        // For example, (5, 10) leaves both limits at 5.
        AMaxErrors = FMaxMessages;
    }
    FMaxErrors = AMaxErrors;
}

const TYACMsg* TYACMsgList::MsgByIndex(int AIndex) const {
    if (AIndex < 0 || AIndex >= Count()) {
        return nullptr;
    }
    return &FItems[static_cast<std::size_t>(AIndex)];
}

void TYACMsgList::AddMessage(TYACMsg AMsg) {
    // This also holds for fatal errors, because the fatal kind derives from the error kind.
    const bool isError = AMsg.IsOfKind(TYACMsgKind_Error);
    bool stored = true;
    // When the list is full, a non-error message is dropped. An error instead evicts every
    // non-error message. For example, with limit 3 and [W, E, E], a new E removes W and is stored,
    // giving [E, E, E].
    if (FMaxMessages != 0 && Count() >= FMaxMessages) {
        if (!isError) {
            return;
        }
        // Walks from the back. erase returns the position after the removed item, and the next
        // --it moves to the item before it, so each item is visited exactly once.
        for (auto it = FItems.end(); it != FItems.begin();) {
            --it;
            if (!it->IsOfKind(TYACMsgKind_Error)) {
                it = FItems.erase(it);
            }
        }
        // If every stored message is an error, the new error is not stored, but it still goes
        // through the fatal and limit checks below.
        stored = Count() < FMaxMessages;
    }
    if (stored) {
        FItems.push_back(AMsg);
    }
    if (AMsg.IsOfKind(TYACMsgKind_FatalError)) {
        // A fatal message throws before the limit check, whether or not it was stored.
        throw EMsgList_FatalError(AMsg);
    }
    // At or beyond the limit: a caller that caught the exception and read on gets every further error
    // raised as well, instead of errors piling up unnoticed.
    if (isError && FMaxErrors > 0 && MessageCount({&TYACMsgKind_Error}) >= FMaxErrors) {
        TYACMsg tooMany(TYACMsg_FatalError_TooManyErrors, AMsg.HasPos() ? std::optional(AMsg.Pos()) : std::nullopt);
        // The error's own file name is used, because it may differ from the name inside its
        // position.
        tooMany.SetFileName(AMsg.FileName());
        // Appended directly, outside the message limit.
        FItems.push_back(tooMany);
        // The user learns what went wrong: the exception names the error that reached the limit, and,
        // when more than one error was allowed, adds the "too many errors" words.
        if (FMaxErrors == 1) {
            throw EMsgList_FatalError(AMsg);
        }
        // Gives "[PL]<too many>: <error>[EN]<too many>: <error>", with each part taken from the
        // catalogue for that language.
        throw EMsgList_FatalError(AMsg, "[PL]" + tooMany.TextFor("pl") + ": " + AMsg.TextFor("pl") + "[EN]" +
                                            tooMany.TextFor("en") + ": " + AMsg.TextFor("en"));
    }
}

int TYACMsgList::MessageCount(std::initializer_list<const TYACMsgKind*> AKinds) const {
    return static_cast<int>(
        std::count_if(FItems.begin(), FItems.end(), [&](const TYACMsg& AM) { return AM.IsOfKind(AKinds); }));
}

int TYACMsgList::GetNextByType(std::initializer_list<const TYACMsgKind*> AKinds, int AStart) const {
    // The start is exclusive and clamped, so -1 or any lower value begins the search at index 0.
    for (int i = std::max(AStart + 1, 0); i < Count(); ++i) {
        if (FItems[static_cast<std::size_t>(i)].IsOfKind(AKinds)) {
            return i;
        }
    }
    return -1;
}

int TYACMsgList::GetPrevByType(std::initializer_list<const TYACMsgKind*> AKinds, int AStart) const {
    // The start is exclusive and clamped to the last index, so Count() or anything larger begins
    // the search at the last message.
    for (int i = std::min(AStart - 1, Count() - 1); i >= 0; --i) {
        if (FItems[static_cast<std::size_t>(i)].IsOfKind(AKinds)) {
            return i;
        }
    }
    return -1;
}

int TYACMsgList::GetFirstByType(std::initializer_list<const TYACMsgKind*> AKinds) const {
    return GetNextByType(AKinds, -1);
}

int TYACMsgList::GetLastByType(std::initializer_list<const TYACMsgKind*> AKinds) const {
    return GetPrevByType(AKinds, Count());
}

void TYACMsgList::Sort() {
    // Order is stamped first so that DefaultMsgCompare, or a custom comparator, can use it to
    // restore insertion order among equal messages.
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        FItems[i].SetOrder(static_cast<int>(i));
    }
    const TYACMsgCompare fun = FSortFun;
    std::stable_sort(FItems.begin(), FItems.end(),
                     [fun](const TYACMsg& AA, const TYACMsg& AB) { return fun(AA, AB) < 0; });
}

void TYACMsgList::Write(std::ostream& AOut) const {
    for (const TYACMsg& m : FItems) {
        // Uses the message's FileName, which may differ from the name in its position, and only
        // the line number of that position.
        AOut << '[' << m.Kind().AsString() << ' ' << m.ID() << "] " << m.FileName() << '(' << m.Pos().Line()
             << "): " << m.Text() << '\n';
    }
}

} // namespace yac

namespace yac {
namespace {

// The split lines, the line break used to rejoin them, and whether the text ended with a line
// break.
struct TLoadedLines {
    std::vector<std::string> FLines;
    std::string FEol = "\r\n";
    bool FFinalBreak = true;
};

// Splits at CR LF, lone LF or lone CR; remembers whether the file used CR LF and ended with a break.
TLoadedLines SplitLines(const std::string& AText) {
    TLoadedLines r;
    // CR LF is chosen when any CR LF occurs or when there is no LF at all. For example, "a\nb"
    // gives "\n", while "abc" and "a\r\nb\n" give "\r\n".
    r.FEol = AText.find("\r\n") != std::string::npos || AText.find('\n') == std::string::npos ? "\r\n" : "\n";
    // Empty text counts as ending with a break, so rejoining it appends a break after the
    // annotation lines.
    r.FFinalBreak = AText.empty() || AText.back() == '\n' || AText.back() == '\r';
    std::string cur;
    for (std::size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (c == '\r' || c == '\n') {
            // Each break ends a line, so "a\n\nb" gives "a", "", "b".
            r.FLines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') {
                ++i;
            }
        } else {
            cur.push_back(c);
        }
    }
    // Text after the last break is a line of its own. A break at the very end adds no empty line.
    if (!cur.empty()) {
        r.FLines.push_back(cur);
    }
    return r;
}

} // namespace

bool TYACMsgList::InsertIntoFile(const std::string& AFileName, const std::string& AErrSig) {
    std::string text;
    {
        // Binary mode keeps CR bytes, so SplitLines sees the file's real line breaks.
        std::ifstream in(AFileName, std::ios::binary);
        if (!in) {
            return false;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // bad() marks a read error, as opposed to simply reaching the end of the file.
        if (in.bad()) {
            return false;
        }
    }
    // Sorting leaves the list itself reordered. Annotations for one line are then written in
    // position order.
    Sort();
    TLoadedLines file = SplitLines(text);
    std::vector<std::string>& lines = file.FLines;

    const auto annotation = [&AErrSig](const TYACMsg& AM) {
        const long long col = AM.Pos().Col();
        // Padding puts the caret at the message's column: the signature plus the spaces fill col−1
        // characters. For example, a two-character signature and column 10 give 7 spaces and the
        // caret at column 10. When the column is no greater than the signature length plus one, no
        // spaces are added.
        const long long pad = col - static_cast<long long>(AErrSig.size()) - 1;
        // A hostile column must not make a huge line: the caret goes at most a long line's width in.
        const std::size_t spaces = pad > 0 ? static_cast<std::size_t>(std::min(pad, 100000LL)) : 0;
        return AErrSig + std::string(spaces, ' ') + "^ " + AM.Kind().AsString() + ": " + AM.Text();
    };

    const long long lineCount = static_cast<long long>(lines.size());
    std::vector<std::string> beyond;
    for (const TYACMsg& m : FItems) {
        // Also messages without a usable line (0 or less), so that none is lost.
        if (m.Pos().Line() > lineCount || m.Pos().Line() < 1) {
            beyond.push_back(annotation(m));
        }
    }
    std::vector<std::string> out;
    out.reserve(lines.size() + FItems.size());
    // Built front to back; the result equals walking from the last line to the first.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A line shorter than AErrSig compares unequal. An empty AErrSig matches no line, so no
        // line is removed.
        const bool oldAnnotation = !AErrSig.empty() && lines[i].compare(0, AErrSig.size(), AErrSig) == 0;
        if (!oldAnnotation) {
            out.push_back(lines[i]);
        }
        // Each message whose line equals i+1 follows that line, in sorted order, even when that
        // line itself was an old annotation and was dropped.
        for (const TYACMsg& m : FItems) {
            if (m.Pos().Line() == static_cast<long long>(i) + 1) {
                out.push_back(annotation(m));
            }
        }
    }
    for (std::string& a : beyond) {
        out.push_back(std::move(a));
    }

    std::string result;
    for (std::size_t i = 0; i < out.size(); ++i) {
        result += out[i];
        // Every line but the last gets a break. The last gets one only when the original text
        // ended with a break.
        if (i + 1 < out.size() || file.FFinalBreak) {
            result += file.FEol;
        }
    }
    // Written beside the file and then renamed over it, so a failed write leaves the file as it was.
    const std::string temp = AFileName + ".tmp";
    {
        std::ofstream o(temp, std::ios::binary | std::ios::trunc);
        if (!o) {
            return false;
        }
        o.write(result.data(), static_cast<std::streamsize>(result.size()));
        // close() flushes the buffer, so a write failure that shows up only at flushing is still
        // caught by the check below.
        o.close();
        if (!o) {
            std::remove(temp.c_str());
            return false;
        }
    }
    // If the rename fails, the temporary copy is removed and the original file is left untouched.
    if (std::rename(temp.c_str(), AFileName.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace yac
