#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Saving without losing the previous file: the bytes go to a new temporary file in the same folder,
// which is flushed to disk and then renamed over the old file in one step. If anything fails, the
// temporary file is removed and the old file stays exactly as it was.
namespace xr {

// Returns true when the file now holds ABytes. On failure returns false and, when AError is given,
// sets it to a bilingual "[PL]…[EN]…" message naming the file and the cause.
bool WriteFileAtomically(const std::filesystem::path& APath, std::string_view ABytes, std::string* AError = nullptr);

// The same, raising yac::EYAC with that message on failure.
void WriteFileAtomicallyOrThrow(const std::filesystem::path& APath, std::string_view ABytes);

} // namespace xr
