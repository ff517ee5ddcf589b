/*
 * Checks the identifier at the start of a file's bytes against an expected one, from memory, a
 * stream or a path. The path form opens the file and passes it to the stream form. The stream form
 * reads up to kFileIDSize bytes from offset 0 and passes them to the bytes form. The bytes form
 * throws on short input and otherwise compares through SameFileID. Writing (FileIDBytes) and
 * checking both convert through yac::Utf8ToAnsi, so they use the same encoding.
 */
#include "xr/XRFilesID.h"

#include <fstream>
#include <istream>

#include "xr/XRDialogs.h"
#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"
#include "yac/YACLangStr.h"

namespace xr {

namespace {

const char* const kInvalidFileIDText = "[PL]Nieprawidłowy identyfikator pliku!\r\n\r\nPlik nie zostanie wczytany."
                                       "[EN]Invalid file identifier!\r\n\r\nFile cannot be loaded.";

const char* const kTooShortText = "[PL]Plik jest za krótki, by zawierać identyfikator pliku (13 bajtów)."
                                  "[EN]The file is too short to hold a file identifier (13 bytes).";

} // namespace

// resize truncates or pads, so the result is always 13 bytes; a 5-byte converted identifier gains
// 8 trailing spaces.
std::string FileIDBytes(std::string_view AFileID) {
    std::string bytes = yac::Utf8ToAnsi(AFileID);
    bytes.resize(kFileIDSize, ' ');
    return bytes;
}

// substr clamps, so found bytes shorter than 8 are compared only as far as they go; bytes past 8
// are ignored.
bool SameFileID(std::string_view AFoundBytes, std::string_view AExpectedFileID) {
    const std::string expected = yac::Utf8ToAnsi(AExpectedFileID);
    return yac::AnsiSameText(AFoundBytes.substr(0, kFileIDComparedSize),
                             std::string_view(expected).substr(0, kFileIDComparedSize));
}

std::string_view InvalidFileIDText() {
    return kInvalidFileIDText;
}

void ShowInvalidFileIDMessage() {
    ShowErrorBox(yac::LangStr(kInvalidFileIDText));
}

// Short input shows the mismatch message (when asked) before throwing; a plain mismatch returns
// false without throwing.
bool CheckFileIDOfBytes(std::string_view ABytes, std::string_view AFileID, bool AShowMessage,
                        const std::string& AFileName) {
    if (ABytes.size() < kFileIDSize) {
        if (AShowMessage) {
            ShowInvalidFileIDMessage();
        }
        throw yac::EYAC(kTooShortText, AFileName);
    }
    const bool same = SameFileID(ABytes.substr(0, kFileIDSize), AFileID);
    if (!same && AShowMessage) {
        ShowInvalidFileIDMessage();
    }
    return same;
}

// clear() before seekg lets a stream at end-of-file or in a failed state be rewound. The second
// clear() after a short read keeps the stream usable; gcount gives the bytes actually read.
bool CheckFileID(std::istream& AStream, std::string_view AFileID, bool AShowMessage, const std::string& AFileName) {
    char bytes[kFileIDSize] = {};
    AStream.clear();
    AStream.seekg(0);
    AStream.read(bytes, kFileIDSize);
    const auto got = static_cast<std::size_t>(AStream.gcount());
    if (got < kFileIDSize) {
        AStream.clear();
    }
    return CheckFileIDOfBytes(std::string_view(bytes, got), AFileID, AShowMessage, AFileName);
}

// The error_code overload keeps is_regular_file from throwing; a missing or non-regular path
// leaves the file unopened and raises the open error.
bool CheckFileIDOfFile(const std::filesystem::path& AFileName, std::string_view AFileID, bool AShowMessage) {
    std::ifstream file;
    std::error_code ec;
    // Only regular files: a pipe or a device under a file's name would block or never end.
    if (std::filesystem::is_regular_file(AFileName, ec)) {
        file.open(AFileName, std::ios::binary);
    }
    if (!file.is_open() || !file) {
        throw yac::EYAC("[PL]Nie można otworzyć pliku.[EN]Cannot open the file.", AFileName.string());
    }
    return CheckFileID(file, AFileID, AShowMessage, AFileName.string());
}

} // namespace xr
