#include "yac/YACCodePage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace yac {

namespace {

// Windows-1250 bytes 0x80 … 0xFF; undefined bytes keep their own value as a C1 control.
constexpr std::array<char16_t, 128> HighHalf = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, //
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, //
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, //
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, //
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, //
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, //
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, //
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, //
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, //
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, //
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, //
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, //
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, //
};

// (code point, byte) for the high half, sorted by code point: the reverse lookup.
using ReversePair = std::pair<char16_t, unsigned char>;

std::array<ReversePair, 128> MakeReverse() {
    std::array<ReversePair, 128> result{};
    for (std::size_t i = 0; i < HighHalf.size(); ++i) {
        result[i] = {HighHalf[i], static_cast<unsigned char>(0x80 + i)};
    }
    std::sort(result.begin(), result.end());
    return result;
}

const std::array<ReversePair, 128>& Reverse() {
    static const std::array<ReversePair, 128> table = MakeReverse();
    return table;
}

struct CaseTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
};

CaseTables MakeCaseTables() {
    CaseTables t;
    for (int i = 0; i < 256; ++i) {
        t.upper[i] = static_cast<unsigned char>(i);
        t.lower[i] = static_cast<unsigned char>(i);
    }
    auto pair = [&t](int upper, int lower) {
        t.upper[lower] = static_cast<unsigned char>(upper);
        t.lower[upper] = static_cast<unsigned char>(lower);
    };
    for (int c = 'A'; c <= 'Z'; ++c) {
        pair(c, c + 0x20);
    }
    // Š Ś Ť Ž Ź / š ś ť ž ź
    for (int c : {0x8A, 0x8C, 0x8D, 0x8E, 0x8F}) {
        pair(c, c + 0x10);
    }
    pair(0xA3, 0xB3); // Ł ł
    pair(0xA5, 0xB9); // Ą ą
    pair(0xAA, 0xBA); // Ş ş
    pair(0xBC, 0xBE); // Ľ ľ
    pair(0xAF, 0xBF); // Ż ż
    for (int c = 0xC0; c <= 0xDE; ++c) {
        if (c != 0xD7) { // × has no case
            pair(c, c + 0x20);
        }
    }
    return t;
}

const CaseTables& Cases() {
    static const CaseTables tables = MakeCaseTables();
    return tables;
}

// Decodes one UTF-8 sequence at text[i]; returns the code point and its length, or length 0 when the
// bytes there do not form a well-formed sequence (overlong forms and surrogates included).
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view text, std::size_t i) {
    const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        return {b0, 1};
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return {0, 0};
    }
    if (text.size() - i < len) {
        return {0, 0};
    }
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            return {0, 0};
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return {0, 0};
    }
    return {cp, len};
}

} // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = DecodeUtf8(text, i).second;
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

char32_t AnsiCharToUnicode(unsigned char ch) {
    return ch < 0x80 ? ch : HighHalf[ch - 0x80];
}

int UnicodeToAnsiChar(char32_t codePoint) {
    if (codePoint < 0x80) {
        return static_cast<int>(codePoint);
    }
    if (codePoint > 0xFFFF) {
        return -1;
    }
    const auto& table = Reverse();
    const auto key = static_cast<char16_t>(codePoint);
    const auto it = std::lower_bound(table.begin(), table.end(), key,
                                     [](const ReversePair& item, char16_t k) { return item.first < k; });
    if (it == table.end() || it->first != key) {
        return -1;
    }
    return it->second;
}

bool FitsAnsi(std::string_view utf8) {
    return AnsiToUtf8(Utf8ToAnsi(utf8)) == utf8;
}

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string AnsiToUtf8(std::string_view ansi) {
    if (IsAscii(ansi)) {
        return std::string(ansi);
    }
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 2);
    for (const char c : ansi) {
        AppendUtf8(out, AnsiCharToUnicode(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string Utf8ToAnsi(std::string_view utf8, char replacement) {
    if (IsAscii(utf8)) {
        return std::string(utf8);
    }
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto [cp, len] = DecodeUtf8(utf8, i);
        if (len == 0) {
            out += replacement; // one replacement per byte of a malformed sequence
            ++i;
            continue;
        }
        const int ch = UnicodeToAnsiChar(cp);
        out += ch < 0 ? replacement : static_cast<char>(ch);
        i += len;
    }
    return out;
}

unsigned char AnsiUpperChar(unsigned char ch) {
    return Cases().upper[ch];
}

unsigned char AnsiLowerChar(unsigned char ch) {
    return Cases().lower[ch];
}

std::string AnsiUpperCase(std::string_view ansi) {
    const auto& upper = Cases().upper;
    std::string out(ansi);
    for (char& c : out) {
        c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
    }
    return out;
}

std::string AnsiLowerCase(std::string_view ansi) {
    const auto& lower = Cases().lower;
    std::string out(ansi);
    for (char& c : out) {
        c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
    }
    return out;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto& upper = Cases().upper;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper[static_cast<unsigned char>(a[i])] != upper[static_cast<unsigned char>(b[i])]) {
            return false;
        }
    }
    return true;
}

} // namespace yac
