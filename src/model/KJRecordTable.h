#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The record table of a project's data block: a run of records of equal width, each a line of
// fixed-width fields in the Windows-1250 code page. Helpers shared by the survey and the conjoint
// model to cut records into fields and convert them.
namespace kj {

// The width of one record: the block size divided by the record count. Throws yac::EYAC naming AFileName
// when the count is not positive or the block cannot hold that many records (a width of 0).
std::size_t RecordWidth(std::string_view ABlock, std::int64_t ARecCount, const std::string& AFileName);

// The text of ALen characters beginning at the 1-based character APos of the record (shorter when the
// record ends earlier, empty beyond it), with leading and trailing blanks and control characters removed.
inline std::string_view RecordField(std::string_view ARecord, std::int32_t APos, std::int32_t ALen) {
    if (APos < 1 || ALen <= 0) {
        return {};
    }
    const auto begin = static_cast<std::size_t>(APos - 1);
    if (begin >= ARecord.size()) {
        return {};
    }
    std::size_t end = begin + static_cast<std::size_t>(ALen);
    if (end > ARecord.size()) {
        end = ARecord.size();
    }
    std::size_t b = begin;
    while (b < end && static_cast<unsigned char>(ARecord[b]) <= ' ') {
        ++b;
    }
    while (end > b && static_cast<unsigned char>(ARecord[end - 1]) <= ' ') {
        --end;
    }
    return ARecord.substr(b, end - b);
}

// A decimal number written with either '.' or ',' as the decimal mark (the first ',' counts as '.'),
// an optional sign and exponent; the whole text must be the number, and it must be finite. Works the
// same whatever the locale's decimal mark.
bool ParseFloatAnySep(std::string_view AText, double& AOut);

// A 32-bit signed decimal integer with an optional sign; the whole text must be the number.
bool ParseInt32(std::string_view AText, std::int32_t& AOut);

} // namespace kj
