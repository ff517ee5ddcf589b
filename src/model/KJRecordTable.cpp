/*
 * Works out a record table's width from its block size and record count, and reads field text as
 * numbers: decimals with '.' or ',' as the mark, and 32-bit integers. ParseFloatAnySep first tries
 * a fast exact reader for plain decimals. It then tries the standard library's reader, and last
 * the same text with its first ',' turned into '.'. Each reader leaves its output untouched when
 * it returns false.
 */
#include "model/KJRecordTable.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

#include "model/KJSimPass.h"
#include "yac/YACClasses.h"

namespace kj {

// Forwards AThreads to the simulation's thread count, so record reading and simulation follow one
// rule for it.
int RecordThreads(int AThreads) {
    return sim::SimThreadCount(AThreads);
}

// Measures the block by its byte length and defers to the size-based overload.
std::size_t RecordWidth(std::string_view ABlock, std::int64_t ARecCount, const std::string& AFileName) {
    return RecordWidth(static_cast<std::uint64_t>(ABlock.size()), ARecCount, AFileName);
}

std::size_t RecordWidth(std::uint64_t ABlockSize, std::int64_t ARecCount, const std::string& AFileName) {
    if (ARecCount <= 0) {
        throw yac::EYAC("[PL]Liczba rekordów w definicji projektu wynosi " + std::to_string(ARecCount) +
                            ": tabela rekordów nie może zostać odczytana.[EN]The project's record count is " +
                            std::to_string(ARecCount) + ": the record table cannot be read.",
                        AFileName);
    }
    // Integer division drops any remainder: a 1000-byte block of 3 records gives a width of 333,
    // leaving 1 byte unread.
    const auto width = ABlockSize / static_cast<std::uint64_t>(ARecCount);
    // A count larger than the block size divides to 0: for example, 5 records in 4 bytes.
    if (width == 0) {
        throw yac::EYAC("[PL]Liczba rekordów (" + std::to_string(ARecCount) + ") przekracza pojemność bloku danych (" +
                            std::to_string(ABlockSize) + " bajtów).[EN]The record count (" + std::to_string(ARecCount) +
                            ") is larger than the data block (" + std::to_string(ABlockSize) + " bytes) can hold.",
                        AFileName);
    }
    return static_cast<std::size_t>(width);
}

namespace {

// Reads the whole range as a finite double with '.' as the mark, exponents allowed; on any failure
// out keeps its value.
bool ParseDotFloat(const char* first, const char* last, double& out) {
    if (first == last) {
        return false;
    }
    // std::from_chars takes no '+' sign, so one is skipped here. A second sign right after it, as
    // in "+-1" or "++1", is refused.
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-' || *first == '+') {
            return false;
        }
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // Trailing text, out-of-range magnitudes, and the infinities or NaN that from_chars accepts as
    // words are all refused.
    if (ec != std::errc{} || ptr != last || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

// The common case, read without the library: an optional '-', then at most 15 significant digits with
// at most one decimal mark ('.' or ','), at most 22 of them after it. The digits make an integer that a
// double holds exactly, and dividing it by the exact power of ten rounds once, correctly, as the
// library does. Anything else is left to the full reading (false).
bool ParsePlainDecimal(const char* first, const char* last, double& out) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // '-' is the only sign taken; a '+' reaches the loop's last branch and is refused.
    const bool negative = first != last && *first == '-';
    std::uint64_t mantissa = 0;
    int significant = 0;
    int fraction = 0;
    bool mark = false;
    bool digit = false;
    for (const char* p = negative ? first + 1 : first; p != last; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            digit = true;
            // Leading zeros keep the mantissa at 0 and do not count, so "0007" has one significant
            // digit. Zeros after a nonzero digit do count.
            if (mantissa != 0 || c != '0') {
                ++significant;
            }
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            fraction += mark ? 1 : 0;
        } else if ((c == '.' || c == ',') && !mark) {
            mark = true;
        } else {
            return false;
        }
    }
    // A lone '-' or '.' has no digit and is refused. For example, "-12,50" gives mantissa 1250, 4
    // significant digits and fraction 2, so the value is -1250 / 100 = -12.5.
    if (!digit || significant > 15 || fraction > 22) {
        return false;
    }
    const double value = static_cast<double>(mantissa) / kPow10[fraction];
    out = negative ? -value : value;
    return true;
}

} // namespace

bool ParseFloatAnySep(std::string_view AText, double& AOut) {
    const char* first = AText.data();
    const char* last = first + AText.size();
    if (ParsePlainDecimal(first, last, AOut)) {
        return true;
    }
    // A text that reads with '.' holds no ','; only the others are looked at again.
    if (ParseDotFloat(first, last, AOut)) {
        return true;
    }
    // An empty text has no comma to find, so memchr is only given a non-empty range.
    const void* comma = AText.empty() ? nullptr : std::memchr(first, ',', AText.size());
    if (comma == nullptr) {
        return false;
    }
    // The first ',' becomes '.'; a second decimal mark of either kind makes the text malformed.
    const auto commaIdx = static_cast<std::size_t>(static_cast<const char*>(comma) - first);
    // Texts of up to 64 characters are rewritten in a stack buffer, longer ones in a heap string.
    // For example, "1,5e3" fails both readers above and then reads as "1.5e3", which is 1500.
    std::array<char, 64> buffer{};
    if (AText.size() > buffer.size()) {
        std::string copy(AText);
        copy[commaIdx] = '.';
        return ParseDotFloat(copy.data(), copy.data() + copy.size(), AOut);
    }
    std::memcpy(buffer.data(), first, AText.size());
    buffer[commaIdx] = '.';
    return ParseDotFloat(buffer.data(), buffer.data() + AText.size(), AOut);
}

// Reads a whole base-10 int32 with an optional single '+' or '-'. Values outside the range, such
// as 2147483648, make from_chars fail, and AOut then keeps its value.
bool ParseInt32(std::string_view AText, std::int32_t& AOut) {
    const char* first = AText.data();
    const char* last = first + AText.size();
    if (first == last) {
        return false;
    }
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-' || *first == '+') {
            return false;
        }
    }
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, 10);
    if (ec != std::errc{} || ptr != last) {
        return false;
    }
    AOut = value;
    return true;
}

} // namespace kj
