/*
 * Parses the respondents' CSV text in one pass, field by field and row by row. It counts physical
 * lines, including line breaks inside quotes, so every message names the right line. Blank lines
 * are skipped, the first other row becomes the header, and each later row must have exactly as
 * many fields. Once the whole text is read, it checks that a header and at least one data row
 * exist and that no header name repeats.
 */
#include "cli/CliCsv.h"

#include "cli/CliCommon.h"

namespace cli {

TCsv ReadCsv(std::string_view AText, const std::string& AFile, std::uint8_t ALang) {
    const auto fail = [&](int ALine, const std::string& APolish, const std::string& AEnglish) {
        throw ECli(AFile + ", " + Bilingual("wiersz ", "line ", ALang) + std::to_string(ALine) + ": " +
                   Bilingual(APolish, AEnglish, ALang));
    };
    // A leading UTF-8 byte-order mark is dropped so that it does not become part of the first
    // column's name.
    if (AText.substr(0, 3) == "\xEF\xBB\xBF") {
        AText.remove_prefix(3);
    }
    TCsv csv;
    std::size_t i = 0;
    int line = 1;
    while (i < AText.size()) {
        // rowLine keeps the line where the row starts, because a quoted field can carry line past
        // it.
        const int rowLine = line;
        std::vector<std::string> row;
        std::string field;
        bool rowDone = false;
        while (!rowDone) {
            field.clear();
            if (i < AText.size() && AText[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= AText.size()) {
                        fail(rowLine, "niezamknięty cudzysłów", "unterminated quoted field");
                    }
                    const char ch = AText[i++];
                    if (ch == '"') {
                        // A doubled quote inside a quoted field stands for one literal quote, so
                        // "a""b" gives a"b.
                        if (i < AText.size() && AText[i] == '"') {
                            field.push_back('"');
                            ++i;
                            continue;
                        }
                        break;
                    }
                    // A line break inside quotes is kept in the field and counted, so later rows'
                    // line numbers stay right.
                    if (ch == '\n') {
                        ++line;
                    }
                    field.push_back(ch);
                }
                // After a closing quote, only a comma, a line end or the end of the text may
                // follow; "ab"c fails here. It reports line, the line where the quote closed.
                if (i < AText.size() && AText[i] != ',' && AText[i] != '\n' && AText[i] != '\r') {
                    fail(line, "po zamykającym cudzysłowie oczekiwano przecinka",
                         "expected a comma after the closing quote");
                }
            } else {
                // An unquoted field runs up to the next comma or line end with no trimming, and
                // any quotes in it stay literal.
                while (i < AText.size() && AText[i] != ',' && AText[i] != '\n' && AText[i] != '\r') {
                    field.push_back(AText[i++]);
                }
            }
            row.push_back(field);
            // A comma starts the row's next field. A trailing comma therefore gives an empty last
            // field, even at the end of the text.
            if (i < AText.size() && AText[i] == ',') {
                ++i;
                continue;
            }
            // An optional CR and then an optional LF end the row, so CRLF, LF and a lone CR each
            // end a row.
            if (i < AText.size() && AText[i] == '\r') {
                ++i;
            }
            if (i < AText.size() && AText[i] == '\n') {
                ++i;
            }
            ++line;
            rowDone = true;
        }
        // A row is blank when it has one field holding only spaces or tabs (or nothing, which
        // includes ""). Such a row is skipped before the header check, so blank lines may come
        // before the header.
        const bool blank = row.size() == 1 && row[0].find_first_not_of(" \t") == std::string::npos;
        if (blank) {
            continue;
        }
        if (csv.FHeader.empty()) {
            csv.FHeader = std::move(row);
            continue;
        }
        // With a 3-field header, the row 1,2 fails here with "expected 3 fields, found 2".
        if (row.size() != csv.FHeader.size()) {
            fail(rowLine,
                 "oczekiwano " + std::to_string(csv.FHeader.size()) + " pól, jest " + std::to_string(row.size()),
                 "expected " + std::to_string(csv.FHeader.size()) + " fields, found " + std::to_string(row.size()));
        }
        csv.FRows.push_back(std::move(row));
        csv.FLines.push_back(rowLine);
    }
    if (csv.FHeader.empty()) {
        fail(1, "brak wiersza nagłówka", "the header line is missing");
    }
    if (csv.FRows.empty()) {
        // line here is one past the last line read.
        fail(line, "brak respondentów (wiersz nagłówka bez danych)", "no respondents (a header line without data)");
    }
    // Every pair of names is compared. Empty names may repeat, but any other repeat fails.
    for (std::size_t c = 0; c < csv.FHeader.size(); ++c) {
        for (std::size_t d = 0; d < c; ++d) {
            if (csv.FHeader[c] == csv.FHeader[d] && !csv.FHeader[c].empty()) {
                fail(1, "powtórzona kolumna " + Quoted(csv.FHeader[c]), "duplicate column " + Quoted(csv.FHeader[c]));
            }
        }
    }
    return csv;
}

} // namespace cli
