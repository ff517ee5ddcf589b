#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

// The 13-character file identifier at the start of every encrypted file and project container.
// Only its first 8 characters are compared (without regard to case), so files of other versions of
// the same kind are accepted.
namespace xr {

inline constexpr std::size_t kFileIDSize = 13;
inline constexpr std::size_t kFileIDComparedSize = 8;

// The 13 bytes written for an identifier: the program text converted to Windows-1250, cut to 13
// characters (padded with spaces when shorter).
std::string FileIDBytes(std::string_view AFileID);

// True when the first 8 characters of the identifier bytes read from a file equal those of the
// expected identifier, compared under the code page's case rules.
bool SameFileID(std::string_view AFoundBytes, std::string_view AExpectedFileID);

// Shows "Invalid file identifier!" (in the current language) through the dialogs service.
void ShowInvalidFileIDMessage();
// The bilingual ("[PL]...[EN]...") text of that message, for callers that add the file's name.
std::string_view InvalidFileIDText();

// Reads 13 bytes at offset 0 and compares them (above). With AShowMessage, a mismatch or a short
// stream shows the message. A stream shorter than 13 bytes then raises yac::EYAC naming AFileName.
// Leaves the stream at offset 13.
bool CheckFileID(std::istream& AStream, std::string_view AFileID, bool AShowMessage, const std::string& AFileName = {});
// The same over the first bytes of a file held in memory.
bool CheckFileIDOfBytes(std::string_view ABytes, std::string_view AFileID, bool AShowMessage,
                        const std::string& AFileName = {});
// Opens the file read-only, runs CheckFileID and closes it; a file that cannot be opened raises EYAC.
bool CheckFileIDOfFile(const std::filesystem::path& AFileName, std::string_view AFileID, bool AShowMessage);

} // namespace xr
