#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "yac/YACStrings.h"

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
    return yac::TrimStr(ARecord.substr(begin, end - begin), yac::TTrim::Controls);
}

// Fields convert with the library's number readers: a decimal number with '.' or ',' as its mark, and
// a 32-bit signed integer (see yac/YACStrings.h).
using yac::ParseFloatAnySep;
using yac::ParseInt32;

} // namespace kj
