/*
 * Builds definition text line by line in an output buffer. Each Write method formats one line,
 * converts it from UTF-8 to the ANSI code page, indents it by the current nesting and ends it with
 * CR LF. WriteDefStart and WriteDefEnd move the indent by two and are meant to be paired.
 * TakeBytes hands the buffer out and leaves the writer empty for reuse. The free functions format
 * values for those lines: short or long quoted strings, fixed and exact floats, joined lists, and
 * the name check applied to entry and definition names.
 */
#include "yac/YDSWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"
#include "yac/YACStrings.h"
#include "yac/YDSToken.h"

namespace yac {

namespace {

// Comments end at the line: line breaks inside become spaces.
std::string OneLine(std::string_view AText) {
    std::string result(AText);
    std::replace(result.begin(), result.end(), '\r', ' ');
    std::replace(result.begin(), result.end(), '\n', ' ');
    return result;
}

} // namespace

std::string TYDSWriter::TakeBytes() {
    std::string result = std::move(FOut);
    // A moved-from string has an unspecified value, so clear makes the buffer empty for the next
    // lines.
    FOut.clear();
    return result;
}

void TYDSWriter::WriteIndentedLine(std::string_view AText) {
    // A negative indent writes no spaces.
    FOut.append(static_cast<std::size_t>(std::max(FIndent, 0)), ' ');
    // The whole line, names and value text included, is converted here, so callers pass UTF-8
    // text.
    FOut += Utf8ToAnsi(AText);
    FOut += "\r\n";
}

void TYDSWriter::WriteDefStart(std::string_view AName, std::string_view AComment) {
    Expects(IsYDSName(AName), "TYDSWriter: definition name is not an identifier");
    std::string line = "Set ";
    line += AName;
    if (!AComment.empty()) {
        line += " // ";
        line += OneLine(AComment);
    }
    WriteIndentedLine(line);
    // The indent grows after the "Set" line, so "Set" stands at the parent's level and its items
    // sit two spaces deeper.
    FIndent += 2;
}

void TYDSWriter::WriteDefEnd(std::string_view AComment) {
    // The indent shrinks before writing, so "End;" lines up with its "Set". It only shrinks while
    // at least 2, so an unmatched call never makes it negative.
    if (Expects(FIndent >= 2, "TYDSWriter: WriteDefEnd without WriteDefStart")) {
        FIndent -= 2;
    }
    std::string line = "End;";
    if (!AComment.empty()) {
        line += " // ";
        line += OneLine(AComment);
    }
    WriteIndentedLine(line);
}

void TYDSWriter::WriteEntry(std::string_view AName, std::string_view AValueText, std::string_view AComment) {
    Expects(IsYDSName(AName), "TYDSWriter: entry name is not an identifier");
    std::string line(AName);
    line += " = ";
    line += AValueText;
    // The ";" comes before the comment, so the "//" text follows a complete instruction.
    line += ';';
    if (!AComment.empty()) {
        line += " // ";
        line += OneLine(AComment);
    }
    WriteIndentedLine(line);
}

void TYDSWriter::WriteIntegerValue(std::string_view AName, std::int32_t AValue, std::string_view AComment) {
    WriteEntry(AName, std::to_string(AValue), AComment);
}

void TYDSWriter::WriteBooleanValue(std::string_view AName, bool AValue, std::string_view AComment) {
    WriteEntry(AName, AValue ? "1" : "0", AComment);
}

void TYDSWriter::WriteStringValue(std::string_view AName, std::string_view AValue, std::string_view AComment) {
    WriteEntry(AName, YDSQuoteStr(AValue), AComment);
}

void TYDSWriter::WriteRawValue(std::string_view AName, std::string_view AValueText, std::string_view AComment) {
    WriteEntry(AName, AValueText, AComment);
}

void TYDSWriter::WriteNumberValue(std::string_view AName, double AValue, int ADecimals, std::string_view AComment) {
    WriteEntry(AName, YDSFloatToDotStr(AValue, ADecimals), AComment);
}

void TYDSWriter::WriteIntegerListValue(std::string_view AName, const std::vector<std::int32_t>& AValues,
                                       std::string_view AComment) {
    // An empty list has no written form: the entry is left out (a reader keeps its default).
    if (Expects(!AValues.empty(), "TYDSWriter: an integer list cannot be empty")) {
        WriteEntry(AName, YDSJoinIntegers(AValues), AComment);
    }
}

void TYDSWriter::WriteNumberListValue(std::string_view AName, const std::vector<double>& AValues, int ADecimals,
                                      std::string_view AComment) {
    if (Expects(!AValues.empty(), "TYDSWriter: a number list cannot be empty")) {
        WriteEntry(AName, YDSJoinFloats(AValues, ADecimals), AComment);
    }
}

void TYDSWriter::WriteStringListValue(std::string_view AName, const std::vector<std::string>& AValues,
                                      std::string_view AComment) {
    // Unlike the integer and number lists, an empty string list is written, as a single "" from
    // YDSJoinQuoted.
    WriteEntry(AName, YDSJoinQuoted(AValues), AComment);
}

std::string YDSFloatToDotStr(double AValue, int ADecimals) {
    // Definition text has no form for NaN or infinity: they are written as 0 and as the largest double.
    if (std::isnan(AValue)) {
        AValue = 0.0;
    } else if (std::isinf(AValue)) {
        AValue = AValue > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
    }
    return FloatToFixedStrWith(AValue, ADecimals, '.');
}

std::string YDSFloatToExactStr(double AValue) {
    if (!std::isfinite(AValue)) {
        // Non-finite values go through YDSFloatToDotStr, which writes NaN as 0 and infinity as the
        // largest double.
        return YDSFloatToDotStr(AValue, 1);
    }
    char buf[512];
    // Fixed format without a precision gives the shortest digits that read back to the same
    // double. 512 characters hold the fixed form of any finite double, whose longest cases run to
    // a few hundred characters.
    const auto result = std::to_chars(buf, buf + sizeof buf, AValue, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        return "0.0";
    }
    std::string text(buf, result.ptr);
    // A point is added to integral values, so 3.0, written as "3" by to_chars, becomes "3.0" and
    // reads back as a float rather than an integer.
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string YDSQuoteStr(std::string_view AValue) {
    // Text without line breaks takes the short form with quotes doubled, so a"b is written as
    // "a""b".
    if (AValue.find_first_of("\r\n") == std::string_view::npos) {
        std::string result = "\"";
        for (const char c : AValue) {
            result += c;
            if (c == '"') {
                result += '"';
            }
        }
        result += '"';
        return result;
    }
    // Long string: each ">>" (left to right) doubled; the reader takes a '>' directly before the closing
    // ">>" as content, so a trailing '>' needs nothing more.
    std::string result = "<<";
    // Pairs are matched left to right, so "a>>b" gives <<a>>>>b>>, and ">>>" gives <<>>>>>>>: one
    // doubled pair, then a single '>'.
    for (std::size_t i = 0; i < AValue.size();) {
        if (AValue[i] == '>' && i + 1 < AValue.size() && AValue[i + 1] == '>') {
            result += ">>>>";
            i += 2;
        } else {
            result += AValue[i];
            ++i;
        }
    }
    result += ">>";
    return result;
}

// The separator goes only between elements, and an empty list gives an empty string.
std::string YDSJoinIntegers(const std::vector<std::int32_t>& AValues, std::string_view ASeparator) {
    std::string result;
    for (std::size_t i = 0; i < AValues.size(); ++i) {
        if (i > 0) {
            result += ASeparator;
        }
        result += std::to_string(AValues[i]);
    }
    return result;
}

std::string YDSJoinFloats(const std::vector<double>& AValues, int ADecimals, std::string_view ASeparator) {
    std::string result;
    for (std::size_t i = 0; i < AValues.size(); ++i) {
        if (i > 0) {
            result += ASeparator;
        }
        result += YDSFloatToDotStr(AValues[i], ADecimals);
    }
    return result;
}

std::string YDSJoinQuoted(const std::vector<std::string>& AValues, std::string_view ASeparator) {
    if (AValues.empty()) {
        return "\"\"";
    }
    std::string result;
    for (std::size_t i = 0; i < AValues.size(); ++i) {
        if (i > 0) {
            result += ASeparator;
        }
        result += YDSQuoteStr(AValues[i]);
    }
    return result;
}

// The first character must be an ASCII letter or underscore; the rest may also be digits or dots.
// The word must also not be a terminal, so "Set" or "and" is refused and "a.b_1" is accepted.
bool IsYDSName(std::string_view AName) {
    if (AName.empty()) {
        return false;
    }
    auto first = [](char AC) { return (AC >= 'A' && AC <= 'Z') || (AC >= 'a' && AC <= 'z') || AC == '_'; };
    auto next = [&first](char AC) { return first(AC) || (AC >= '0' && AC <= '9') || AC == '.'; };
    if (!first(AName[0])) {
        return false;
    }
    for (const char c : AName.substr(1)) {
        if (!next(c)) {
            return false;
        }
    }
    // The terminal table is built once, on the first call.
    static const TYDSTerminalList terminals;
    // A value from MapTokenText means the text is a terminal of the language.
    return !terminals.MapTokenText(AName).has_value();
}

} // namespace yac
