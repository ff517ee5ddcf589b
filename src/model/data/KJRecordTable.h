#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "yac/YACStrings.h"

// The record table of a project's data block: a run of records of equal width, each a line of
// fixed-width fields in the Windows-1250 code page. Helpers shared by the survey and the conjoint
// model to cut records into fields and convert them.
namespace kj {

// The width of one record of ARecCount in a data block of ABlockSize bytes: the size divided by the
// count. Throws yac::EYAC naming AFileName when the count is not positive or the block cannot hold that
// many records (a width of 0).
std::size_t RecordWidth(std::uint64_t ABlockSize, std::int64_t ARecCount, const std::string& AFileName);

// The width of one record: the block size divided by the record count. Throws yac::EYAC naming AFileName
// when the count is not positive or the block cannot hold that many records (a width of 0).
std::size_t RecordWidth(std::string_view ABlock, std::int64_t ARecCount, const std::string& AFileName);

// The number of threads that decode a record table when AThreads are asked for (0: every core; see
// sim::SimThreadCount).
int RecordThreads(int AThreads);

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

// Decodes records AFirst .. AFirst + ACount - 1 (their text at ARecords, AWidth characters each) with
// ADecode(records, first, count), which returns the first malformed record of its run or -1: in runs
// side by side on AThreads threads (0: every core). Returns the first malformed record of all, or -1.
template <typename Decode>
std::int64_t DecodeRecordRuns(const char* ARecords, std::size_t AWidth, std::int64_t AFirst, std::int64_t ACount,
                              int AThreads, Decode&& ADecode) {
    const int threads = ACount < 4096 ? 1 : RecordThreads(AThreads);
    if (threads <= 1) {
        return ADecode(ARecords, AFirst, ACount);
    }
    const std::int64_t runs = static_cast<std::int64_t>(threads) * 4;
    const std::int64_t none = std::numeric_limits<std::int64_t>::max();
    std::int64_t first = none;
#if defined(_OPENMP)
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) reduction(min : first)
#endif
    for (std::int64_t run = 0; run < runs; ++run) {
        const std::int64_t from = ACount * run / runs;
        const std::int64_t to = ACount * (run + 1) / runs;
        const std::int64_t found =
            ADecode(ARecords + static_cast<std::size_t>(from) * AWidth, AFirst + from, to - from);
        if (found >= 0) {
            first = std::min(first, found);
        }
    }
    return first == none ? -1 : first;
}

// Sizes each array of AArrays to ACount entries, zero-filled (AFill for those of AFilled), the arrays
// side by side on AThreads threads (0: every core): fresh memory is set up by the thread that first
// writes it, so the set-up of a large table's arrays is shared out too. An allocation failure is
// thrown once every thread has finished.
template <typename T>
void SizeArrays(const std::vector<std::vector<T>*>& AArrays, const std::vector<std::vector<T>*>& AFilled,
                std::size_t ACount, T AFill, int AThreads) {
    const auto sized = static_cast<std::int64_t>(AArrays.size());
    const auto n = sized + static_cast<std::int64_t>(AFilled.size());
    const int threads = ACount < 65536 ? 1 : RecordThreads(AThreads);
    std::exception_ptr failure;
#if defined(_OPENMP)
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (threads > 1)
#endif
    for (std::int64_t i = 0; i < n; ++i) {
        try {
            if (i < sized) {
                AArrays[static_cast<std::size_t>(i)]->resize(ACount);
            } else {
                AFilled[static_cast<std::size_t>(i - sized)]->assign(ACount, AFill);
            }
        } catch (...) {
#if defined(_OPENMP)
#pragma omp critical(KJSizeArrays)
#endif
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Fields convert with the library's number readers: a decimal number with '.' or ',' as its mark, and
// a 32-bit signed integer (see yac/YACStrings.h).
using yac::ParseFloatAnySep;
using yac::ParseInt32;

} // namespace kj
