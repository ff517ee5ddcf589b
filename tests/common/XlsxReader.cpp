/*
 * Reads a zip archive through its central directory and, on top of that, parses just enough of an
 * XLSX workbook for tests: the sheet list, shared strings, cell values and style indexes.
 * ReadZipEntries returns every entry as a byte string and inflates deflated entries with zlib.
 * ReadXlsx then matches the workbook, shared-string and sheet XML with regular expressions instead
 * of an XML parser, so it accepts only the attribute order and layout these patterns expect.
 * NumberFormat later resolves a cell's style index against the styles XML kept in the book.
 */
#include "XlsxReader.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <zlib.h>

namespace test {
namespace {

// Little-endian read built from the last byte down: bytes 0x34 0x12 with ASize 2 give 0x1234. The
// caller keeps APos + ASize within the string.
std::uint32_t Le(const std::string& ABytes, std::size_t APos, int ASize) {
    std::uint32_t value = 0;
    for (int i = ASize - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(ABytes[APos + static_cast<std::size_t>(i)]);
    }
    return value;
}

std::optional<std::string> Inflate(const std::string& AData, std::size_t ASize) {
    std::string out(ASize, '\0');
    z_stream stream{};
    // A negative window-bits value selects raw deflate with no zlib header, the form zip uses for
    // method 8.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
    stream.avail_in = static_cast<uInt>(AData.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    // The output buffer is sized from the directory's uncompressed size, and the stream must end
    // exactly there; a stream that stops early or needs more room yields nothing.
    if (result != Z_STREAM_END || stream.total_out != ASize) {
        return std::nullopt;
    }
    return out;
}

std::string Unescape(std::string AText) {
    const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : kEntities) {
        // "&amp;" is handled last so "&amp;lt;" becomes "&lt;" and not "<". Advancing pos past the
        // replacement keeps inserted text from being scanned again.
        for (std::size_t pos = 0; (pos = AText.find(from, pos)) != std::string::npos; pos += std::strlen(to)) {
            AText.replace(pos, std::strlen(from), to);
        }
    }
    return AText;
}

// "B3" → (2, 1).
std::pair<int, int> CellRef(const std::string& ARef) {
    int col = 0;
    std::size_t i = 0;
    for (; i < ARef.size() && ARef[i] >= 'A' && ARef[i] <= 'Z'; ++i) {
        // Letters form a base-26 number with A as 1: "AB3" gives 1*26+2 = 28, returned as column
        // 27 and row 2.
        col = col * 26 + (ARef[i] - 'A' + 1);
    }
    return {std::stoi(ARef.substr(i)) - 1, col - 1};
}

} // namespace

std::optional<std::map<std::string, std::string>> ReadZipEntries(const std::filesystem::path& APath) {
    std::ifstream in(APath, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream all;
    all << in.rdbuf();
    const std::string bytes = all.str();
    // The end of central directory record, searched from the end.
    const std::size_t eocd = bytes.size() >= 22 ? bytes.rfind(std::string("PK\x05\x06", 4)) : std::string::npos;
    if (eocd == std::string::npos || eocd + 22 > bytes.size()) {
        return std::nullopt;
    }
    // Offset 10 of the end record holds the total entry count, offset 16 the start of the central
    // directory.
    const std::uint32_t entries = Le(bytes, eocd + 10, 2);
    std::size_t pos = Le(bytes, eocd + 16, 4);
    std::map<std::string, std::string> files;
    for (std::uint32_t e = 0; e < entries; ++e) {
        // Each central header is at least 46 bytes and starts with its signature. Offsets 20 and
        // 24 give the compressed and uncompressed sizes, and 42 gives the local header's position.
        if (pos + 46 > bytes.size() || Le(bytes, pos, 4) != 0x02014b50) {
            return std::nullopt;
        }
        const std::uint32_t method = Le(bytes, pos + 10, 2);
        const std::uint32_t packed = Le(bytes, pos + 20, 4);
        const std::uint32_t size = Le(bytes, pos + 24, 4);
        const std::uint32_t nameLen = Le(bytes, pos + 28, 2);
        const std::uint32_t extraLen = Le(bytes, pos + 30, 2);
        const std::uint32_t commentLen = Le(bytes, pos + 32, 2);
        const std::uint32_t local = Le(bytes, pos + 42, 4);
        const std::string name = bytes.substr(pos + 46, nameLen);
        pos += 46 + nameLen + extraLen + commentLen;
        if (local + 30 > bytes.size()) {
            return std::nullopt;
        }
        // The local header carries its own name and extra-field lengths at 26 and 28, so the data
        // start is computed from those and not from the central copy.
        const std::size_t data = local + 30 + Le(bytes, local + 26, 2) + Le(bytes, local + 28, 2);
        if (data + packed > bytes.size()) {
            return std::nullopt;
        }
        const std::string stored = bytes.substr(data, packed);
        if (method == 0) {
            // A repeated entry name overwrites the earlier entry.
            files[name] = stored;
        } else if (method == 8) {
            const std::optional<std::string> inflated = Inflate(stored, size);
            if (!inflated) {
                return std::nullopt;
            }
            files[name] = *inflated;
        } else {
            // Any other compression method makes the whole archive unreadable.
            return std::nullopt;
        }
    }
    return files;
}

const TXlsxSheet* TXlsxBook::Sheet(const std::string& AName) const {
    for (const TXlsxSheet& sheet : FSheets) {
        if (sheet.FName == AName) {
            return &sheet;
        }
    }
    return nullptr;
}

std::string TXlsxBook::NumberFormat(int AStyle) const {
    // The cell formats (cellXfs) in order, each naming its numFmtId; custom formats are listed in numFmts.
    const std::size_t xfs = FStylesXml.find("<cellXfs");
    if (xfs == std::string::npos) {
        return {};
    }
    const std::regex xfRe("<xf [^>]*numFmtId=\"(\\d+)\"");
    auto it = std::sregex_iterator(FStylesXml.begin() + static_cast<std::ptrdiff_t>(xfs), FStylesXml.end(), xfRe);
    // Counting starts after "<cellXfs", so the xf elements of earlier sections are not counted.
    // AStyle 0 stops at the first xf.
    for (int i = 0; i < AStyle && it != std::sregex_iterator(); ++i) {
        ++it;
    }
    if (it == std::sregex_iterator()) {
        return {};
    }
    const std::string id = (*it)[1].str();
    // The built-in ids 10, 1 and 2 are mapped directly. Other ids are looked up in numFmts, and id
    // 0 (general) comes back empty unless numFmts defines it.
    if (id == "10") {
        return "0.00%";
    }
    if (id == "1") {
        return "0";
    }
    if (id == "2") {
        return "0.00";
    }
    const std::regex fmtRe("<numFmt numFmtId=\"" + id + "\" formatCode=\"([^\"]*)\"");
    std::smatch match;
    return std::regex_search(FStylesXml, match, fmtRe) ? Unescape(match[1].str()) : std::string();
}

std::optional<TXlsxBook> ReadXlsx(const std::filesystem::path& APath) {
    const auto files = ReadZipEntries(APath);
    // Only workbook.xml is required; shared strings and styles are optional.
    if (!files || !files->count("xl/workbook.xml")) {
        return std::nullopt;
    }
    std::vector<std::string> shared;
    if (files->count("xl/sharedStrings.xml")) {
        const std::string& xml = files->at("xl/sharedStrings.xml");
        const std::regex siRe("<si>([\\s\\S]*?)</si>");
        const std::regex tRe("<t[^>]*>([^<]*)</t>");
        for (auto it = std::sregex_iterator(xml.begin(), xml.end(), siRe); it != std::sregex_iterator(); ++it) {
            const std::string si = (*it)[1].str();
            std::string text;
            // A rich-text string holds several <t> runs, which are joined into one text.
            for (auto t = std::sregex_iterator(si.begin(), si.end(), tRe); t != std::sregex_iterator(); ++t) {
                text += Unescape((*t)[1].str());
            }
            shared.push_back(text);
        }
    }
    TXlsxBook book;
    if (files->count("xl/styles.xml")) {
        book.FStylesXml = files->at("xl/styles.xml");
    }
    const std::string& workbook = files->at("xl/workbook.xml");
    const std::regex sheetRe("<sheet name=\"([^\"]*)\" sheetId=\"(\\d+)\"");
    for (auto it = std::sregex_iterator(workbook.begin(), workbook.end(), sheetRe); it != std::sregex_iterator();
         ++it) {
        TXlsxSheet sheet;
        sheet.FName = Unescape((*it)[1].str());
        // The sheet file is named from sheetId, so sheetId "2" reads xl/worksheets/sheet2.xml. A
        // missing sheet file fails the whole read.
        const std::string path = "xl/worksheets/sheet" + (*it)[2].str() + ".xml";
        if (!files->count(path)) {
            return std::nullopt;
        }
        sheet.FXml = files->at(path);
        // Only cells whose attributes come in the order r, s, t, with an optional plain <v>,
        // match. Inline strings and formula cells are absent from FCells.
        const std::regex cellRe("<c r=\"([A-Z]+\\d+)\"( s=\"(\\d+)\")?( t=\"(\\w+)\")?>(<v>([^<]*)</v>)?</c>");
        for (auto c = std::sregex_iterator(sheet.FXml.begin(), sheet.FXml.end(), cellRe); c != std::sregex_iterator();
             ++c) {
            TXlsxCell cell;
            cell.FStyle = (*c)[3].matched ? std::stoi((*c)[3].str()) : 0;
            const std::string type = (*c)[5].str();
            const std::string value = (*c)[7].str();
            if (type == "s") {
                // For type "s" the value indexes the shared strings; an index out of range gives
                // empty text.
                const auto index = static_cast<std::size_t>(std::stoul(value));
                cell.FText = index < shared.size() ? shared[index] : std::string();
            } else if (type.empty() || type == "n") {
                cell.FNumber = true;
                cell.FValue = std::stod(value);
            } else {
                // Other types, such as "str" or "b", are kept as unescaped text.
                cell.FText = Unescape(value);
            }
            sheet.FCells[CellRef((*c)[1].str())] = cell;
        }
        book.FSheets.push_back(std::move(sheet));
    }
    return book;
}

} // namespace test
