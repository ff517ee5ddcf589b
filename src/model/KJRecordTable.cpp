#include "model/KJRecordTable.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

#include "yac/YACClasses.h"

namespace kj {

std::size_t RecordWidth(std::string_view ABlock, std::int64_t ARecCount, const std::string& AFileName) {
    if (ARecCount <= 0) {
        throw yac::EYAC("[PL]Liczba rekordów w definicji projektu wynosi " + std::to_string(ARecCount) +
                            ": tabela rekordów nie może zostać odczytana.[EN]The project's record count is " +
                            std::to_string(ARecCount) + ": the record table cannot be read.",
                        AFileName);
    }
    const auto width = ABlock.size() / static_cast<std::uint64_t>(ARecCount);
    if (width == 0) {
        throw yac::EYAC("[PL]Liczba rekordów (" + std::to_string(ARecCount) + ") przekracza pojemność bloku danych (" +
                            std::to_string(ABlock.size()) + " bajtów).[EN]The record count (" +
                            std::to_string(ARecCount) + ") is larger than the data block (" +
                            std::to_string(ABlock.size()) + " bytes) can hold.",
                        AFileName);
    }
    return static_cast<std::size_t>(width);
}

namespace {

bool ParseDotFloat(const char* first, const char* last, double& out) {
    if (first == last) {
        return false;
    }
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-' || *first == '+') {
            return false;
        }
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc{} || ptr != last || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

} // namespace

bool ParseFloatAnySep(std::string_view AText, double& AOut) {
    const char* first = AText.data();
    const char* last = first + AText.size();
    // A text that reads with '.' holds no ','; only the others are looked at again.
    if (ParseDotFloat(first, last, AOut)) {
        return true;
    }
    const void* comma = AText.empty() ? nullptr : std::memchr(first, ',', AText.size());
    if (comma == nullptr) {
        return false;
    }
    // The first ',' becomes '.'; a second decimal mark of either kind makes the text malformed.
    const auto commaIdx = static_cast<std::size_t>(static_cast<const char*>(comma) - first);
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
