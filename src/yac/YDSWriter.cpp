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
std::string OneLine(std::string_view text) {
    std::string result(text);
    std::replace(result.begin(), result.end(), '\r', ' ');
    std::replace(result.begin(), result.end(), '\n', ' ');
    return result;
}

} // namespace

std::string TYDSWriter::TakeBytes() {
    std::string result = std::move(FOut);
    FOut.clear();
    return result;
}

void TYDSWriter::WriteIndentedLine(std::string_view text) {
    FOut.append(static_cast<std::size_t>(std::max(FIndent, 0)), ' ');
    FOut += Utf8ToAnsi(text);
    FOut += "\r\n";
}

void TYDSWriter::WriteDefStart(std::string_view name, std::string_view comment) {
    Expects(IsYDSName(name), "TYDSWriter: definition name is not an identifier");
    std::string line = "Set ";
    line += name;
    if (!comment.empty()) {
        line += " // ";
        line += OneLine(comment);
    }
    WriteIndentedLine(line);
    FIndent += 2;
}

void TYDSWriter::WriteDefEnd(std::string_view comment) {
    if (Expects(FIndent >= 2, "TYDSWriter: WriteDefEnd without WriteDefStart")) {
        FIndent -= 2;
    }
    std::string line = "End;";
    if (!comment.empty()) {
        line += " // ";
        line += OneLine(comment);
    }
    WriteIndentedLine(line);
}

void TYDSWriter::WriteEntry(std::string_view name, std::string_view valueText, std::string_view comment) {
    Expects(IsYDSName(name), "TYDSWriter: entry name is not an identifier");
    std::string line(name);
    line += " = ";
    line += valueText;
    line += ';';
    if (!comment.empty()) {
        line += " // ";
        line += OneLine(comment);
    }
    WriteIndentedLine(line);
}

void TYDSWriter::WriteIntegerValue(std::string_view name, std::int32_t value, std::string_view comment) {
    WriteEntry(name, std::to_string(value), comment);
}

void TYDSWriter::WriteBooleanValue(std::string_view name, bool value, std::string_view comment) {
    WriteEntry(name, value ? "1" : "0", comment);
}

void TYDSWriter::WriteStringValue(std::string_view name, std::string_view value, std::string_view comment) {
    WriteEntry(name, YDSQuoteStr(value), comment);
}

void TYDSWriter::WriteRawValue(std::string_view name, std::string_view valueText, std::string_view comment) {
    WriteEntry(name, valueText, comment);
}

void TYDSWriter::WriteNumberValue(std::string_view name, double value, int decimals, std::string_view comment) {
    WriteEntry(name, YDSFloatToDotStr(value, decimals), comment);
}

void TYDSWriter::WriteIntegerListValue(std::string_view name, const std::vector<std::int32_t>& values,
                                       std::string_view comment) {
    // An empty list has no written form: the entry is left out (a reader keeps its default).
    if (Expects(!values.empty(), "TYDSWriter: an integer list cannot be empty")) {
        WriteEntry(name, YDSJoinIntegers(values), comment);
    }
}

void TYDSWriter::WriteNumberListValue(std::string_view name, const std::vector<double>& values, int decimals,
                                      std::string_view comment) {
    if (Expects(!values.empty(), "TYDSWriter: a number list cannot be empty")) {
        WriteEntry(name, YDSJoinFloats(values, decimals), comment);
    }
}

void TYDSWriter::WriteStringListValue(std::string_view name, const std::vector<std::string>& values,
                                      std::string_view comment) {
    WriteEntry(name, YDSJoinQuoted(values), comment);
}

std::string YDSFloatToDotStr(double value, int decimals) {
    // Definition text has no form for NaN or infinity: they are written as 0 and as the largest double.
    if (std::isnan(value)) {
        value = 0.0;
    } else if (std::isinf(value)) {
        value = value > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
    }
    return FloatToFixedStrWith(value, decimals, '.');
}

std::string YDSFloatToExactStr(double value) {
    if (!std::isfinite(value)) {
        return YDSFloatToDotStr(value, 1);
    }
    char buf[512];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        return "0.0";
    }
    std::string text(buf, result.ptr);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string YDSQuoteStr(std::string_view value) {
    if (value.find_first_of("\r\n") == std::string_view::npos) {
        std::string result = "\"";
        for (const char c : value) {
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
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] == '>' && i + 1 < value.size() && value[i + 1] == '>') {
            result += ">>>>";
            i += 2;
        } else {
            result += value[i];
            ++i;
        }
    }
    result += ">>";
    return result;
}

std::string YDSJoinIntegers(const std::vector<std::int32_t>& values, std::string_view separator) {
    std::string result;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            result += separator;
        }
        result += std::to_string(values[i]);
    }
    return result;
}

std::string YDSJoinFloats(const std::vector<double>& values, int decimals, std::string_view separator) {
    std::string result;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            result += separator;
        }
        result += YDSFloatToDotStr(values[i], decimals);
    }
    return result;
}

std::string YDSJoinQuoted(const std::vector<std::string>& values, std::string_view separator) {
    if (values.empty()) {
        return "\"\"";
    }
    std::string result;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            result += separator;
        }
        result += YDSQuoteStr(values[i]);
    }
    return result;
}

bool IsYDSName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    auto first = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto next = [&first](char c) { return first(c) || (c >= '0' && c <= '9') || c == '.'; };
    if (!first(name[0])) {
        return false;
    }
    for (const char c : name.substr(1)) {
        if (!next(c)) {
            return false;
        }
    }
    static const TYDSTerminalList terminals;
    return !terminals.MapTokenText(name).has_value();
}

} // namespace yac
