/*
 * Converts between Windows-1250 bytes and UTF-8 and applies the code page's case rules. Decoding a
 * byte indexes kHighHalf directly; encoding a code point binary-searches a sorted reverse copy of
 * that table, which Reverse() builds once on first use. Utf8ToAnsi walks its input with
 * DecodeUtf8, which marks a malformed sequence by returning length zero, and AnsiToUtf8 passes
 * each decoded byte to AppendUtf8. Upper and lower case come from two 256-entry byte maps that
 * Cases() builds once, so a case change always keeps the text's length.
 */
#include "yac/YACCodePage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace yac {

namespace {

// Windows-1250 bytes 0x80 … 0xFF; undefined bytes keep their own value as a C1 control.
constexpr std::array<char16_t, 128> kHighHalf = {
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
using TReversePair = std::pair<char16_t, unsigned char>;

// Pairs each table entry with its byte 0x80 + i, then sorts by code point (ties by byte) so
// UnicodeToAnsiChar can binary-search it.
std::array<TReversePair, 128> MakeReverse() {
    std::array<TReversePair, 128> result{};
    for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
        result[i] = {kHighHalf[i], static_cast<unsigned char>(0x80 + i)};
    }
    std::sort(result.begin(), result.end());
    return result;
}

const std::array<TReversePair, 128>& Reverse() {
    // A function-local static is initialised once, on the first call, and the language runs that
    // initialisation only once even when first calls race.
    static const std::array<TReversePair, 128> table = MakeReverse();
    return table;
}

// FUpper maps each byte to its upper-case byte and FLower maps each byte to its lower-case byte; a
// byte without a pair maps to itself.
struct TCaseTables {
    std::array<unsigned char, 256> FUpper{};
    std::array<unsigned char, 256> FLower{};
};

TCaseTables MakeCaseTables() {
    TCaseTables t;
    // Start from identity so that every byte not paired below, digits and punctuation included,
    // stays unchanged.
    for (int i = 0; i < 256; ++i) {
        t.FUpper[i] = static_cast<unsigned char>(i);
        t.FLower[i] = static_cast<unsigned char>(i);
    }
    // Records one pair in both directions: the lower byte upper-cases to AUpper and the upper byte
    // lower-cases to ALower.
    auto pair = [&t](int AUpper, int ALower) {
        t.FUpper[ALower] = static_cast<unsigned char>(AUpper);
        t.FLower[AUpper] = static_cast<unsigned char>(ALower);
    };
    for (int c = 'A'; c <= 'Z'; ++c) {
        pair(c, c + 0x20);
    }
    // Š Ś Ť Ž Ź / š ś ť ž ź
    for (int c : {0x8A, 0x8C, 0x8D, 0x8E, 0x8F}) {
        // These capitals sit exactly 0x10 below their small letters, e.g. 0x8A pairs with 0x9A.
        pair(c, c + 0x10);
    }
    pair(0xA3, 0xB3); // Ł ł
    pair(0xA5, 0xB9); // Ą ą
    pair(0xAA, 0xBA); // Ş ş
    pair(0xBC, 0xBE); // Ľ ľ
    pair(0xAF, 0xBF); // Ż ż
    // Capitals 0xC0 … 0xDE pair with 0xE0 … 0xFE; 0xDF and 0xFF lie outside this range, so they
    // keep identity in both tables, as do 0xD7 and 0xF7 because of the skip.
    for (int c = 0xC0; c <= 0xDE; ++c) {
        if (c != 0xD7) { // × has no case
            pair(c, c + 0x20);
        }
    }
    return t;
}

const TCaseTables& Cases() {
    static const TCaseTables tables = MakeCaseTables();
    return tables;
}

// Decodes one UTF-8 sequence at text[i]; returns the code point and its length, or length 0 when the
// bytes there do not form a well-formed sequence (overlong forms and surrogates included).
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view AText, std::size_t AI) {
    const auto byte = [&AText](std::size_t AK) { return static_cast<unsigned char>(AText[AK]); };
    const unsigned char b0 = byte(AI);
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte fixes the length, keeps its payload bits in cp and sets min, the smallest code
    // point that length may encode; a continuation byte (0x80 … 0xBF) or 0xF8 and above as lead is
    // rejected at once.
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
    // The caller must pass AI < size; a sequence cut off by the end of the text fails here, before
    // any byte past the end is read.
    if (AText.size() - AI < len) {
        return {0, 0};
    }
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(AI + k);
        if ((b & 0xC0) != 0x80) {
            return {0, 0};
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Example: C3 A9 gives cp = (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so the result
    // is {0xE9, 2}; the overlong C0 80 gives 0 < 0x80 and ED A0 80 gives the surrogate 0xD800, so
    // both are rejected.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return {0, 0};
    }
    return {cp, len};
}

} // namespace

void AppendUtf8(std::string& AOut, char32_t ACp) {
    // Picks the shortest encoding by range, e.g. 0xE9 < 0x800 takes the two-byte branch and gives
    // C3 A9.
    if (ACp < 0x80) {
        AOut += static_cast<char>(ACp);
    } else if (ACp < 0x800) {
        AOut += static_cast<char>(0xC0 | (ACp >> 6));
        AOut += static_cast<char>(0x80 | (ACp & 0x3F));
    } else if (ACp < 0x10000) {
        AOut += static_cast<char>(0xE0 | (ACp >> 12));
        AOut += static_cast<char>(0x80 | ((ACp >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (ACp & 0x3F));
    } else {
        AOut += static_cast<char>(0xF0 | (ACp >> 18));
        AOut += static_cast<char>(0x80 | ((ACp >> 12) & 0x3F));
        AOut += static_cast<char>(0x80 | ((ACp >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (ACp & 0x3F));
    }
}

bool IsUtf8(std::string_view AText) {
    for (std::size_t i = 0; i < AText.size();) {
        // A zero length means a malformed sequence; each valid one advances i by its full length,
        // so an empty text counts as valid.
        const std::size_t len = DecodeUtf8(AText, i).second;
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

char32_t AnsiCharToUnicode(unsigned char ACh) {
    // Bytes below 0x80 are ASCII and map to themselves; the rest index the high half at ACh -
    // 0x80.
    return ACh < 0x80 ? ACh : kHighHalf[ACh - 0x80];
}

int UnicodeToAnsiChar(char32_t ACodePoint) {
    if (ACodePoint < 0x80) {
        return static_cast<int>(ACodePoint);
    }
    // Rejecting code points above 0xFFFF here also keeps the narrowing cast below from dropping
    // their high bits, e.g. 0x10041 would otherwise become 0x0041.
    if (ACodePoint > 0xFFFF) {
        return -1;
    }
    const auto& table = Reverse();
    const auto key = static_cast<char16_t>(ACodePoint);
    const auto it = std::lower_bound(table.begin(), table.end(), key,
                                     [](const TReversePair& AItem, char16_t AK) { return AItem.first < AK; });
    // lower_bound gives the first entry not below key, so only an exact code-point match counts as
    // a mapping.
    if (it == table.end() || it->first != key) {
        return -1;
    }
    return it->second;
}

bool FitsAnsi(std::string_view AUtf8) {
    // Round trip: an unmappable code point or a malformed byte becomes the replacement character,
    // so the result differs from the input; an ASCII text passes both fast paths unchanged.
    return AnsiToUtf8(Utf8ToAnsi(AUtf8)) == AUtf8;
}

bool IsAscii(std::string_view AText) {
    for (const char c : AText) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string AnsiToUtf8(std::string_view AAnsi) {
    // ASCII bytes are encoded the same way in both encodings, so a plain copy is returned.
    if (IsAscii(AAnsi)) {
        return std::string(AAnsi);
    }
    std::string out;
    // Each high byte grows to two or three UTF-8 bytes; the reserve sets only an initial capacity.
    out.reserve(AAnsi.size() + AAnsi.size() / 2);
    for (const char c : AAnsi) {
        AppendUtf8(out, AnsiCharToUnicode(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string Utf8ToAnsi(std::string_view AUtf8, char AReplacement) {
    if (IsAscii(AUtf8)) {
        return std::string(AUtf8);
    }
    std::string out;
    out.reserve(AUtf8.size());
    std::size_t i = 0;
    while (i < AUtf8.size()) {
        // Example: "A\xC3" decodes 'A', then the lone C3 fails for lack of a continuation byte,
        // which gives "A?" with the default replacement.
        const auto [cp, len] = DecodeUtf8(AUtf8, i);
        if (len == 0) {
            out += AReplacement; // one replacement per byte of a malformed sequence
            // Advancing one byte resynchronises the decoder, so the next byte may start a valid
            // sequence.
            ++i;
            continue;
        }
        const int ch = UnicodeToAnsiChar(cp);
        // A well-formed code point outside the code page also becomes exactly one replacement
        // character.
        out += ch < 0 ? AReplacement : static_cast<char>(ch);
        i += len;
    }
    return out;
}

unsigned char AnsiUpperChar(unsigned char ACh) {
    return Cases().FUpper[ACh];
}

unsigned char AnsiLowerChar(unsigned char ACh) {
    return Cases().FLower[ACh];
}

std::string AnsiUpperCase(std::string_view AAnsi) {
    const auto& upper = Cases().FUpper;
    std::string out(AAnsi);
    for (char& c : out) {
        c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
    }
    return out;
}

std::string AnsiLowerCase(std::string_view AAnsi) {
    const auto& lower = Cases().FLower;
    std::string out(AAnsi);
    for (char& c : out) {
        c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
    }
    return out;
}

bool AnsiSameText(std::string_view AA, std::string_view AB) {
    // The case maps go byte to byte, so texts of different lengths can never match.
    if (AA.size() != AB.size()) {
        return false;
    }
    const auto& upper = Cases().FUpper;
    for (std::size_t i = 0; i < AA.size(); ++i) {
        // Both sides are compared upper-cased, so the two letters of a case pair compare equal,
        // while bytes without a pair must match exactly.
        if (upper[static_cast<unsigned char>(AA[i])] != upper[static_cast<unsigned char>(AB[i])]) {
            return false;
        }
    }
    return true;
}

} // namespace yac
