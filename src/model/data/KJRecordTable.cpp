/*
 * Works out the width of one record from the data block's size and the record count, and the
 * number of threads that decode records, which follows the simulation's thread rule. The
 * string_view overload only measures the block and hands it to the size overload, which raises a
 * two-language error naming the file when the count is not positive or exceeds the block's bytes.
 */
#include "model/data/KJRecordTable.h"

#include <string>

#include "model/engine/KJSimPass.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"

namespace kj {

int RecordThreads(int AThreads) {
    return sim::SimThreadCount(AThreads);
}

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
    // Integer division: a 1000-byte block of 3 records gives width 333 with the leftover byte
    // ignored, while 5 records in 4 bytes give 0 and the error below.
    const auto width = ABlockSize / static_cast<std::uint64_t>(ARecCount);
    if (width == 0) {
        // Signed copy of the size so NounForm can pick the grammatical form of "byte" for the
        // count.
        const auto bytes = static_cast<long long>(ABlockSize);
        throw yac::EYAC("[PL]Liczba rekordów (" + std::to_string(ARecCount) + ") przekracza pojemność bloku danych (" +
                            std::to_string(ABlockSize) + " " +
                            std::string(yac::NounForm(bytes, {"bajt", "bajty", "bajtów"}, yac::LangPL)) +
                            ").[EN]The record count (" + std::to_string(ARecCount) +
                            ") is larger than the data block (" + std::to_string(ABlockSize) + " " +
                            std::string(yac::NounForm(bytes, {"byte", "bytes", "bytes"}, yac::LangEN)) + ") can hold.",
                        AFileName);
    }
    return static_cast<std::size_t>(width);
}

} // namespace kj
