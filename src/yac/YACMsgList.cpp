#include "yac/YACMsgList.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>

#include "yac/YACLang.h"

namespace yac {

TYACMsg::TYACMsg(const TYACMsgClass& msgClass, std::optional<TYACTextPos> pos, std::vector<std::string> textElems)
    : FHelpContext(msgClass.HelpContext), FInfoKey(msgClass.InfoKey != nullptr ? msgClass.InfoKey : ""),
      FKind(msgClass.Kind != nullptr ? msgClass.Kind : &TYACMsgKind_Error), FPos(std::move(pos)),
      FSection(msgClass.Section != nullptr ? msgClass.Section : ""),
      FTextKey(msgClass.TextKey != nullptr ? msgClass.TextKey : ""), FTextElemsArr(std::move(textElems)) {
    Expects(msgClass.Kind != nullptr, "TYACMsg: message class without a kind");
    if (FPos) {
        FFileName = FPos->FileName();
    }
}

TYACTextPos TYACMsg::Pos() const {
    if (!Expects(FPos.has_value(), "TYACMsg: message without a position")) {
        return TYACTextPos::CreateAbsPosLineCol(1, 1, 1, FFileName);
    }
    return *FPos;
}

std::string TYACMsg::Text() const {
    return FillTextElems(LibLangManager().GetStr(FSection, FTextKey), FTextElemsArr);
}

std::string TYACMsg::TextFor(const std::string& langID) const {
    return FillTextElems(LibLangManager().GetStrFor(langID, FSection, FTextKey), FTextElemsArr);
}

std::string TYACMsg::BilingualText() const {
    return "[PL]" + TextFor("pl") + "[EN]" + TextFor("en");
}

std::string TYACMsg::Info() const {
    if (FInfoKey.empty()) {
        return {};
    }
    return LibLangManager().GetStr(FSection, FInfoKey);
}

std::string TYACMsg::ID() const {
    return std::string(FKind->ID()) + std::to_string(FHelpContext);
}

std::string FillTextElems(const std::string& words, const std::vector<std::string>& elems) {
    std::size_t placeholders = 0;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == '%') {
            if (words[i + 1] == 's') {
                ++placeholders;
                ++i;
            } else {
                ContractViolation("message words: '%' not followed by 's'");
            }
        }
    }
    Expects(placeholders == elems.size(), "message words: placeholder count differs from the text elements");
    // Filled left to right, which gives the same result as replacing from the last placeholder back with the
    // last element; a value is never scanned again, so it may hold '%'.
    std::string result;
    result.reserve(words.size() + 16 * elems.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == '%' && i + 1 < words.size() && words[i + 1] == 's' && next < elems.size()) {
            result += elems[next++];
            ++i;
        } else {
            result.push_back(words[i]);
        }
    }
    return result;
}

EMsgList_FatalError::EMsgList_FatalError(const TYACMsg& msg) : EMsgList_FatalError(msg, msg.BilingualText()) {}

EMsgList_FatalError::EMsgList_FatalError(const TYACMsg& msg, std::string bilingualText)
    : EMsgList(std::move(bilingualText), msg.FileName(), msg.HasPos() ? msg.Pos().Line() : 0,
               msg.HasPos() ? msg.Pos().Col() : 0),
      FMsg(msg) {}

int DefaultMsgCompare(const TYACMsg& a, const TYACMsg& b) {
    const int byPos = a.Pos().Compare(b.Pos());
    if (byPos != 0) {
        return byPos;
    }
    return a.Order() < b.Order() ? -1 : (a.Order() > b.Order() ? 1 : 0);
}

TYACMsgList::TYACMsgList(int maxMessages, int maxErrors) {
    FMaxMessages = std::max(0, maxMessages);
    maxErrors = std::max(0, maxErrors);
    if (!Expects(FMaxMessages == 0 || FMaxMessages >= maxErrors, "TYACMsgList: message limit below error limit")) {
        maxErrors = FMaxMessages;
    }
    FMaxErrors = maxErrors;
}

const TYACMsg* TYACMsgList::MsgByIndex(int index) const {
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return &FItems[static_cast<std::size_t>(index)];
}

void TYACMsgList::AddMessage(TYACMsg msg) {
    const bool isError = msg.IsOfKind(TYACMsgKind_Error);
    bool stored = true;
    if (FMaxMessages != 0 && Count() >= FMaxMessages) {
        if (!isError) {
            return;
        }
        for (auto it = FItems.end(); it != FItems.begin();) {
            --it;
            if (!it->IsOfKind(TYACMsgKind_Error)) {
                it = FItems.erase(it);
            }
        }
        stored = Count() < FMaxMessages;
    }
    if (stored) {
        FItems.push_back(msg);
    }
    if (msg.IsOfKind(TYACMsgKind_FatalError)) {
        throw EMsgList_FatalError(msg);
    }
    // At or beyond the limit: a caller that caught the exception and read on gets every further error
    // raised as well, instead of errors piling up unnoticed.
    if (isError && FMaxErrors > 0 && MessageCount({&TYACMsgKind_Error}) >= FMaxErrors) {
        TYACMsg tooMany(TYACMsg_FatalError_TooManyErrors, msg.HasPos() ? std::optional(msg.Pos()) : std::nullopt);
        tooMany.SetFileName(msg.FileName());
        FItems.push_back(tooMany);
        // The user learns what went wrong: the exception names the error that reached the limit, and,
        // when more than one error was allowed, adds the "too many errors" words.
        if (FMaxErrors == 1) {
            throw EMsgList_FatalError(msg);
        }
        throw EMsgList_FatalError(msg, "[PL]" + tooMany.TextFor("pl") + ": " + msg.TextFor("pl") + "[EN]" +
                                           tooMany.TextFor("en") + ": " + msg.TextFor("en"));
    }
}

int TYACMsgList::MessageCount(std::initializer_list<const TYACMsgKind*> kinds) const {
    return static_cast<int>(
        std::count_if(FItems.begin(), FItems.end(), [&](const TYACMsg& m) { return m.IsOfKind(kinds); }));
}

int TYACMsgList::GetNextByType(std::initializer_list<const TYACMsgKind*> kinds, int start) const {
    for (int i = std::max(start + 1, 0); i < Count(); ++i) {
        if (FItems[static_cast<std::size_t>(i)].IsOfKind(kinds)) {
            return i;
        }
    }
    return -1;
}

int TYACMsgList::GetPrevByType(std::initializer_list<const TYACMsgKind*> kinds, int start) const {
    for (int i = std::min(start - 1, Count() - 1); i >= 0; --i) {
        if (FItems[static_cast<std::size_t>(i)].IsOfKind(kinds)) {
            return i;
        }
    }
    return -1;
}

int TYACMsgList::GetFirstByType(std::initializer_list<const TYACMsgKind*> kinds) const {
    return GetNextByType(kinds, -1);
}

int TYACMsgList::GetLastByType(std::initializer_list<const TYACMsgKind*> kinds) const {
    return GetPrevByType(kinds, Count());
}

void TYACMsgList::Sort() {
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        FItems[i].SetOrder(static_cast<int>(i));
    }
    const TYACMsgCompare fun = FSortFun;
    std::stable_sort(FItems.begin(), FItems.end(), [fun](const TYACMsg& a, const TYACMsg& b) { return fun(a, b) < 0; });
}

void TYACMsgList::Write(std::ostream& out) const {
    for (const TYACMsg& m : FItems) {
        out << '[' << m.Kind().AsString() << ' ' << m.ID() << "] " << m.FileName() << '(' << m.Pos().Line()
            << "): " << m.Text() << '\n';
    }
}

} // namespace yac

namespace yac {
namespace {

struct LoadedLines {
    std::vector<std::string> lines;
    std::string eol = "\r\n";
    bool finalBreak = true;
};

// Splits at CR LF, lone LF or lone CR; remembers whether the file used CR LF and ended with a break.
LoadedLines SplitLines(const std::string& text) {
    LoadedLines r;
    r.eol = text.find("\r\n") != std::string::npos || text.find('\n') == std::string::npos ? "\r\n" : "\n";
    r.finalBreak = text.empty() || text.back() == '\n' || text.back() == '\r';
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            r.lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) {
        r.lines.push_back(cur);
    }
    return r;
}

} // namespace

bool TYACMsgList::InsertIntoFile(const std::string& fileName, const std::string& errSig) {
    std::string text;
    {
        std::ifstream in(fileName, std::ios::binary);
        if (!in) {
            return false;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return false;
        }
    }
    Sort();
    LoadedLines file = SplitLines(text);
    std::vector<std::string>& lines = file.lines;

    const auto annotation = [&errSig](const TYACMsg& m) {
        const long long col = m.Pos().Col();
        const long long pad = col - static_cast<long long>(errSig.size()) - 1;
        // A hostile column must not make a huge line: the caret goes at most a long line's width in.
        const std::size_t spaces = pad > 0 ? static_cast<std::size_t>(std::min(pad, 100000LL)) : 0;
        return errSig + std::string(spaces, ' ') + "^ " + m.Kind().AsString() + ": " + m.Text();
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
        const bool oldAnnotation = !errSig.empty() && lines[i].compare(0, errSig.size(), errSig) == 0;
        if (!oldAnnotation) {
            out.push_back(lines[i]);
        }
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
        if (i + 1 < out.size() || file.finalBreak) {
            result += file.eol;
        }
    }
    // Written beside the file and then renamed over it, so a failed write leaves the file as it was.
    const std::string temp = fileName + ".tmp";
    {
        std::ofstream o(temp, std::ios::binary | std::ios::trunc);
        if (!o) {
            return false;
        }
        o.write(result.data(), static_cast<std::streamsize>(result.size()));
        o.close();
        if (!o) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), fileName.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace yac
