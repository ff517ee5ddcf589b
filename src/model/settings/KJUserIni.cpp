/*
 * Reads and writes the text of the user settings file. ReadUserIniText splits the text into lines,
 * classifies each line and unescapes its value. Window values go straight into the profile, while
 * RecentFiles and User values are gathered and applied only after the whole text is read. Lines of
 * any other section are kept verbatim so that UserIniText can write them back after the sections
 * it builds from the profile. The first damaged line ends the read, a refused value only marks its
 * line, and UserIniDamageMessage words either outcome.
 */
#include "model/settings/KJUserIni.h"

#include <cstdint>
#include <map>

#include "yac/YACCodePage.h"
#include "yac/YACStrings.h"

namespace kj {
namespace {

// One line of the file, classified.
enum class TLineKind : std::uint8_t { Blank, Section, Value, Damaged };

// The views point into the line given to ClassifyLine and stay valid only while that text does.
struct TLine {
    TLineKind FKind = TLineKind::Blank;
    std::string_view FName;  // section name or key
    std::string_view FValue; // raw value (still quoted and escaped)
};

TLine ClassifyLine(std::string_view ALine) {
    // A NUL byte or text that is not UTF-8 marks the line damaged before anything else is looked
    // at.
    if (ALine.find('\0') != std::string_view::npos || !yac::IsUtf8(ALine)) {
        return {TLineKind::Damaged, {}, {}};
    }
    const std::string_view text = yac::TrimStr(ALine);
    if (text.empty() || text.front() == ';' || text.front() == '#') {
        return {TLineKind::Blank, {}, {}};
    }
    if (text.front() == '[') {
        // The first ']' closes the name, and only a ';' comment may follow it: "[User] ;x" is a
        // section, while "[User]x" and "[User" are damaged.
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            return {TLineKind::Damaged, {}, {}};
        }
        const std::string_view rest = yac::TrimStr(text.substr(close + 1));
        if (!rest.empty() && rest.front() != ';') {
            return {TLineKind::Damaged, {}, {}};
        }
        return {TLineKind::Section, yac::TrimStr(text.substr(1, close - 1)), {}};
    }
    const auto equals = text.find('=');
    // The key and value split at the first '=': " Threads = 4 ; x" gives key "Threads" and raw
    // value " 4 ; x", which IniUnescapedValue trims and cuts. A line with no key is damaged.
    if (equals == std::string_view::npos || equals == 0) {
        return {TLineKind::Damaged, {}, {}};
    }
    return {TLineKind::Value, yac::TrimStr(text.substr(0, equals)), text.substr(equals + 1)};
}

// The lines of AText without their ends (LF, CR LF, any CRs before the LF); a last line without an end
// counts too.
std::vector<std::string_view> SplitLines(std::string_view AText) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The loop stops when start reaches the end, so a final LF adds no empty line: "a\nb\n" gives
    // "a" and "b", while "a\n\nb" keeps the blank middle line.
    while (start < AText.size()) {
        auto end = AText.find('\n', start);
        if (end == std::string_view::npos) {
            end = AText.size();
        }
        std::string_view line = AText.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1); // CR LF, and a stray CR before it
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

std::string IniEscapedValue(std::string_view AValue) {
    std::string out;
    // A blank at either end is kept by quoting it, since the reader trims unquoted blanks.
    bool quote = !AValue.empty() && (AValue.front() == ' ' || AValue.back() == ' ');
    bool hexBefore = false; // a hex digit right after "\xHH" would be read as part of it
    for (const char c : AValue) {
        const auto byte = static_cast<unsigned char>(c);
        // These also get quotes, because the reader ends an unquoted value at ';'.
        if (c == ',' || c == ';' || c == '=') {
            quote = true;
        }
        // The reader takes up to eight hex digits after "\x", so a hex digit right after such an
        // escape is escaped itself: byte 1 then 'A' gives "\x01\x41". hexBefore stays set, since
        // that escape also ends in hex digits.
        if (hexBefore && yac::HexValue(c) >= 0) {
            out += "\\x";
            out += "0123456789abcdef"[byte >> 4];
            out += "0123456789abcdef"[byte & 0xF];
            continue;
        }
        hexBefore = false;
        switch (c) {
        case '"':
        case '\\':
            out += '\\';
            out += c;
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Other control bytes and DEL become two-digit hex escapes; bytes from 0x80 up pass
            // unchanged, so UTF-8 text is kept as it is.
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\x";
                out += "0123456789abcdef"[byte >> 4];
                out += "0123456789abcdef"[byte & 0xF];
                hexBefore = true;
            } else {
                out += c;
            }
        }
    }
    // A leading '@' is doubled, inside any quotes, and IniUnescapedValue drops one '@' of a
    // leading "@@".
    if (!AValue.empty() && AValue.front() == '@') {
        out.insert(0, 1, '@'); // a leading '@' marks a typed value in the toolkit's files
    }
    return quote ? "\"" + out + "\"" : out;
}

bool IniUnescapedValue(std::string_view ARaw, std::string& AValue) {
    const std::string_view raw = yac::TrimStr(ARaw);
    std::string out;
    std::size_t keep = 0; // quoted or escaped text is never trimmed: out's length after the last of it
    bool quoted = false;
    std::uint32_t highSurrogate = 0; // the first half of a pair written as two "\x" escapes
    auto appendCode = [&](std::uint32_t ACode) {
        // A high surrogate is held until the next escape, which must be a low surrogate that
        // completes the pair: \xD83D\xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone
        // low surrogate or a code above 0x10FFFF fails the whole value.
        if (ACode >= 0xD800 && ACode <= 0xDBFF && highSurrogate == 0) {
            highSurrogate = ACode;
            return true;
        }
        if (ACode >= 0xDC00 && ACode <= 0xDFFF && highSurrogate != 0) {
            ACode = 0x10000 + ((highSurrogate - 0xD800) << 10) + (ACode - 0xDC00);
            highSurrogate = 0;
        } else if (highSurrogate != 0 || (ACode >= 0xD800 && ACode <= 0xDFFF) || ACode > 0x10FFFF) {
            return false;
        }
        yac::AppendUtf8(out, ACode);
        return true;
    };
    std::size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i++];
        if (c == '\\') {
            if (i >= raw.size()) {
                return false;
            }
            const char e = raw[i++];
            std::uint32_t code = 0;
            int digits = 0;
            if (e == 'x') {
                // Up to eight hex digits are read; "\x" with no hex digit after it leaves digits
                // at 0 and fails.
                for (; i < raw.size() && yac::HexValue(raw[i]) >= 0 && digits < 8; ++digits) {
                    code = code * 16 + static_cast<std::uint32_t>(yac::HexValue(raw[i++]));
                }
            } else if (e >= '0' && e <= '7') {
                for (--i; i < raw.size() && raw[i] >= '0' && raw[i] <= '7' && digits < 6; ++digits) {
                    code = code * 8 + static_cast<std::uint32_t>(raw[i++] - '0');
                }
            } else {
                static constexpr std::string_view kFrom = "abfnrtv";
                static constexpr std::string_view kTo = "\a\b\f\n\r\t\v";
                const auto k = kFrom.find(e);
                code = static_cast<unsigned char>(k == std::string_view::npos ? e : kTo[k]);
                digits = 1;
            }
            if (digits == 0 || !appendCode(code)) {
                return false;
            }
            keep = out.size(); // an escaped blank is part of the value
            continue;
        } else if (highSurrogate != 0) {
            return false;
        } else if (c == '"') {
            // Quote marks only switch quoting and are not kept, so a"b c" reads as "ab c".
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            break; // the rest of the line is a comment
        } else {
            out += c;
        }
        if (quoted) {
            keep = out.size();
        }
    }
    if (quoted || highSurrogate != 0) {
        return false;
    }
    // Only trailing blanks after the last quoted or escaped character are trimmed: "a " in quotes
    // keeps its blank, while a followed by blanks and ";x" gives "a".
    while (out.size() > keep && (out.back() == ' ' || out.back() == '\t')) {
        out.pop_back();
    }
    if (out.size() >= 2 && out[0] == '@' && out[1] == '@') {
        out.erase(0, 1);
    }
    AValue = std::move(out);
    return true;
}

TKJUserIniRead ReadUserIniText(std::string_view AText, TKJVUser& AUser) {
    TKJUserIniRead read;
    enum class TSection : std::uint8_t { None, User, Recent, Window, Other };
    TSection section = TSection::None;
    std::vector<std::pair<std::string, std::string>> userValues; // in file order, last one wins
    std::vector<int> userLines;
    std::map<std::string, std::string, std::less<>> recent;
    const auto lines = SplitLines(AText);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const int lineNo = static_cast<int>(n) + 1;
        const TLine line = ClassifyLine(lines[n]);
        std::string value;
        // A damaged line, or a value outside the other sections that will not unescape, ends the
        // read; FStopLine keeps its 1-based number and no later line is looked at.
        if (line.FKind == TLineKind::Damaged ||
            (line.FKind == TLineKind::Value && section != TSection::Other && !IniUnescapedValue(line.FValue, value))) {
            read.FStopLine = lineNo;
            break;
        }
        if (line.FKind == TLineKind::Section) {
            section = line.FName == TKJVUser::kUserSection          ? TSection::User
                      : line.FName == TKJVUser::kRecentFilesSection ? TSection::Recent
                      : line.FName == TKJVUser::kWindowSection      ? TSection::Window
                                                                    : TSection::Other;
        }
        // Every line of another section is kept raw and unparsed, its header, comments and values
        // included.
        if (section == TSection::Other) {
            read.FOtherSections.emplace_back(lines[n]);
            continue;
        }
        // Header lines, blank and comment lines of known sections, and values before any header go
        // no further.
        if (line.FKind != TLineKind::Value) {
            continue;
        }
        if (section == TSection::User) {
            userValues.emplace_back(line.FName, std::move(value));
            userLines.push_back(lineNo);
        } else if (section == TSection::Recent) {
            recent[std::string(line.FName)] = std::move(value);
        } else if (section == TSection::Window) {
            if (line.FName == "Main") {
                AUser.FMainWindow = std::move(value);
            } else if (line.FName == "ConjPane") {
                int width = 0;
                // ConjPane takes only a positive integer, and anything else resets it to 0;
                // ConjRanges is on only for the exact text "1".
                AUser.FConjPaneWidth = yac::ParseInt32(value, width) && width > 0 ? width : 0;
            } else if (line.FName == "ConjRanges") {
                AUser.FConjRanges = value == "1";
            }
        }
    }
    // "Lang" first, then the rest in the order of the profile; a key given twice takes its last value.
    for (const auto& [key, unused] : AUser.UserIniValues()) {
        // Searching from the end makes the last occurrence of a key win; keys that UserIniValues
        // does not write are ignored. FRefusedLine keeps the smallest line of any refused value.
        for (std::size_t k = userValues.size(); k-- > 0;) {
            if (userValues[k].first == key) {
                if (!AUser.SetIniValue(key, userValues[k].second) &&
                    (read.FRefusedLine == 0 || userLines[k] < read.FRefusedLine)) {
                    read.FRefusedLine = userLines[k];
                }
                break;
            }
        }
    }
    // Keys are looked up from File0 while below FRecentFilesCount; missing numbers are skipped,
    // and keys beyond the count are never read.
    for (int i = 0; i < AUser.FRecentFilesCount; ++i) {
        // A name that is not UTF-8 is left out, as the writer leaves it out: what is read is what is kept.
        if (const auto found = recent.find("File" + std::to_string(i));
            found != recent.end() && yac::IsUtf8(found->second)) {
            AUser.AppendRecentFile(found->second);
        }
    }
    return read;
}

std::string UserIniText(const TKJVUser& AUser, const std::vector<std::string>& AOtherSections) {
    std::string text = "[";
    text += TKJVUser::kUserSection;
    text += "]\n";
    for (const auto& [key, value] : AUser.UserIniValues()) {
        text += key + "=" + IniEscapedValue(value) + "\n";
    }
    const auto recent = AUser.RecentIniValues();
    if (!recent.empty()) {
        text += "\n[";
        text += TKJVUser::kRecentFilesSection;
        text += "]\n";
        for (const auto& [key, value] : recent) {
            text += key + "=" + IniEscapedValue(value) + "\n";
        }
    }
    // Window is written only when some value differs from its empty or zero default; ConjRanges
    // appears only while on, which the reader's test for "1" matches.
    if (!AUser.FMainWindow.empty() || AUser.FConjPaneWidth > 0 || AUser.FConjRanges) {
        text += "\n[";
        text += TKJVUser::kWindowSection;
        text += "]\n";
        if (AUser.FConjPaneWidth > 0) {
            text += "ConjPane=" + std::to_string(AUser.FConjPaneWidth) + "\n";
        }
        if (AUser.FConjRanges) {
            text += "ConjRanges=1\n";
        }
        if (!AUser.FMainWindow.empty()) {
            text += "Main=" + IniEscapedValue(AUser.FMainWindow) + "\n";
        }
    }
    if (!AOtherSections.empty()) {
        text += "\n";
        for (const auto& line : AOtherSections) {
            text += line + "\n";
        }
    }
    return text;
}

std::string UserIniDamageMessage(const std::string& AFileName, const TKJUserIniRead& ARead) {
    // A stop line takes precedence over a refused value; each message holds Polish and English
    // text, each part after its tag.
    if (ARead.FStopLine != 0) {
        const std::string line = std::to_string(ARead.FStopLine);
        return "[PL]Plik ustawień " + AFileName + " jest uszkodzony od wiersza " + line +
               ". Ustawienia zapisane przed tym wierszem zostały wczytane, pozostałe mają wartości domyślne." +
               "[EN]The settings file " + AFileName + " is damaged from line " + line +
               " on. The settings before that line were read; the others take their default values.";
    }
    const std::string line = std::to_string(ARead.FRefusedLine);
    return "[PL]Plik ustawień " + AFileName + " zawiera w wierszu " + line +
           " nieprawidłową wartość; to ustawienie (i każde inne nieprawidłowe) ma wartość domyślną." +
           "[EN]The settings file " + AFileName + " holds a value that is not valid at line " + line +
           "; that setting (and any other that is not valid) takes its default value.";
}

} // namespace kj
