/*
 * Reads and writes the project container. Its layout is a file identifier, a one-byte block count,
 * a directory of entries (block id, little-endian int32 position, int32 size), and then the
 * encrypted block streams. TSource hides whether the bytes come from a file or from memory.
 * Reading runs ReadDirectoryFrom (identifier, count and directory extent), then FindEntry (entry
 * extent), then decryption of that one block. TKJBinFile either keeps the file and directory that
 * Open read in TOpened, or opens the file afresh for each extraction and checks it all again.
 * MakeContainerBytes writes the same layout.
 */
#include "model/files/KJBinFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "model/files/KJFileKinds.h"
#include "xr/XRBuildConfig.h"
#include "xr/XRCrypt.h"
#include "xr/XRFilesID.h"
#include "yac/YACClasses.h"

namespace kj {

namespace {

// Where the container's bytes come from: the file, opened for one extraction, or memory.
class TSource {
public:
    explicit TSource(std::string AName) : FName(std::move(AName)) {}
    virtual ~TSource() = default;
    TSource(const TSource&) = delete;
    TSource& operator=(const TSource&) = delete;

    const std::string& Name() const { return FName; }
    virtual std::uint64_t Size() const = 0;
    // Exactly size bytes at offset (offset + size already checked against Size()).
    virtual void ReadAt(std::uint64_t AOffset, char* AOut, std::size_t ASize) = 0;
    // Appends the plaintext of the encrypted stream of size bytes at offset.
    virtual void DecryptAt(std::uint64_t AOffset, std::uint64_t ASize, std::string& AOut,
                           std::string_view APassword) = 0;

protected:
    // Every read failure becomes one project-file error that carries the source's name.
    [[noreturn]] void ReadError() const {
        throw yac::EYAC("[PL]Błąd odczytu pliku projektu.[EN]Error reading the project file.", FName);
    }

private:
    std::string FName;
};

// What a file that cannot be opened is called in the messages.
constexpr const char* kCannotOpenProjectText =
    "[PL]Nie można otworzyć pliku projektu.[EN]Cannot open the project file.";
constexpr const char* kCannotOpenText = "[PL]Nie można otworzyć pliku.[EN]Cannot open the file.";

class TFileSource final : public TSource {
public:
    explicit TFileSource(const std::string& APath, const char* ACannotOpenText = kCannotOpenProjectText)
        : TSource(APath) {
        std::error_code ec;
        // The error_code overload keeps a missing path or a directory from throwing a filesystem
        // exception. Such a case falls through to the EYAC below with the caller's text.
        const bool regular = std::filesystem::is_regular_file(APath, ec);
        if (regular) {
            FIn.open(APath, std::ios::binary);
        }
        if (!regular || !FIn) {
            throw yac::EYAC(ACannotOpenText, APath);
        }
        // The size is taken once here by seeking to the end. Size() later returns this cached
        // value.
        FIn.seekg(0, std::ios::end);
        const std::streamoff end = FIn.tellg();
        if (!FIn || end < 0) {
            ReadError();
        }
        FSize = static_cast<std::uint64_t>(end);
    }

    std::uint64_t Size() const override { return FSize; }

    void ReadAt(std::uint64_t AOffset, char* AOut, std::size_t ASize) override {
        // An earlier read may have hit end of file and set failbit. A seek on a failed stream does
        // nothing, so the flags are cleared first.
        FIn.clear();
        FIn.seekg(static_cast<std::streamoff>(AOffset));
        FIn.read(AOut, static_cast<std::streamsize>(ASize));
        // A short read, such as a file that shrank after Size() was taken, is reported instead of
        // leaving the end of AOut unfilled.
        if (static_cast<std::size_t>(FIn.gcount()) != ASize) {
            ReadError();
        }
    }

    void DecryptAt(std::uint64_t AOffset, std::uint64_t ASize, std::string& AOut, std::string_view APassword) override {
        Seek(AOffset);
        xr::DecryptStreamPart(FIn, ASize, AOut, APassword, Name());
    }

    // The plaintext of the encrypted stream of size bytes at offset, piece by piece as it is decrypted.
    void DecryptPiecesAt(std::uint64_t AOffset, std::uint64_t ASize, const std::function<void(std::uint64_t)>& ABegin,
                         const std::function<void(std::string_view)>& APiece, std::string_view APassword) {
        Seek(AOffset);
        xr::DecryptStreamPieces(FIn, ASize, ABegin, APiece, APassword, Name());
    }

private:
    void Seek(std::uint64_t AOffset) {
        FIn.clear();
        FIn.seekg(static_cast<std::streamoff>(AOffset));
        if (!FIn) {
            ReadError();
        }
    }

    std::ifstream FIn;
    std::uint64_t FSize = 0;
};

class TMemorySource final : public TSource {
public:
    TMemorySource(std::string_view ABytes, std::string AName) : TSource(std::move(AName)), FBytes(ABytes) {}

    std::uint64_t Size() const override { return FBytes.size(); }

    void ReadAt(std::uint64_t AOffset, char* AOut, std::size_t ASize) override {
        // The check is written as a subtraction so that AOffset + ASize cannot wrap around for
        // huge values.
        if (AOffset > FBytes.size() || ASize > FBytes.size() - AOffset) {
            ReadError();
        }
        std::copy_n(FBytes.data() + AOffset, ASize, AOut);
    }

    void DecryptAt(std::uint64_t AOffset, std::uint64_t ASize, std::string& AOut, std::string_view APassword) override {
        if (AOffset > FBytes.size() || ASize > FBytes.size() - AOffset) {
            ReadError();
        }
        xr::DecryptBytesInto(FBytes.substr(static_cast<std::size_t>(AOffset), static_cast<std::size_t>(ASize)), AOut,
                             APassword, Name());
    }

private:
    std::string_view FBytes;
};

std::int32_t ReadInt32LE(const unsigned char* AP) {
    // The bytes are assembled unsigned and then cast, so bytes 10 00 00 00 read as 16 whatever the
    // host byte order.
    const std::uint32_t v = static_cast<std::uint32_t>(AP[0]) | (static_cast<std::uint32_t>(AP[1]) << 8) |
                            (static_cast<std::uint32_t>(AP[2]) << 16) | (static_cast<std::uint32_t>(AP[3]) << 24);
    return static_cast<std::int32_t>(v);
}

void AppendInt32LE(std::string& AOut, std::uint32_t AV) {
    for (int i = 0; i < 4; ++i) {
        AOut += static_cast<char>((AV >> (8 * i)) & 0xFF);
    }
}

// The identifier test, then the block count and the directory, whose extent is checked against the
// file size before it is read.
std::optional<std::vector<TKJBinDirEntry>> ReadDirectoryFrom(TSource& ASource, std::string_view AFileID,
                                                             bool AShowMessage) {
    const std::uint64_t fileSize = ASource.Size();
    char id[xr::kFileIDSize] = {};
    // At most the identifier's size is read, so a file shorter than the identifier reaches the
    // identifier check instead of failing the read.
    const auto idSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, xr::kFileIDSize));
    ASource.ReadAt(0, id, idSize);
    if (!xr::CheckFileIDOfBytes(std::string_view(id, idSize), AFileID, AShowMessage, ASource.Name())) {
        return std::nullopt;
    }
    // The length is checked only after the identifier passes, so a foreign file gets the
    // identifier message first.
    if (fileSize < kBinHeaderSize) {
        throw yac::EYAC("[PL]Plik projektu kończy się przed liczbą bloków."
                        "[EN]The project file ends before its block count.",
                        ASource.Name());
    }
    char countByte = 0;
    ASource.ReadAt(xr::kFileIDSize, &countByte, 1);
    // The count is one unsigned byte, 0..255, so the directory extent below cannot overflow.
    const std::size_t count = static_cast<unsigned char>(countByte);
    if (kBinHeaderSize + kBinDirEntrySize * count > fileSize) {
        const std::string n = std::to_string(count);
        throw yac::EYAC("[PL]Katalog bloków (liczba pozycji: " + n + ") wykracza poza koniec pliku projektu." +
                            "[EN]The block directory (entries: " + n + ") runs past the end of the project file.",
                        ASource.Name());
    }
    std::string raw(kBinDirEntrySize * count, '\0');
    ASource.ReadAt(kBinHeaderSize, raw.data(), raw.size());
    std::vector<TKJBinDirEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(raw.data()) + kBinDirEntrySize * i;
        // Each entry holds byte 0 as the block id, bytes 1..4 as the position and bytes 5..8 as
        // the size.
        entries[i] = {p[0], ReadInt32LE(p + 1), ReadInt32LE(p + 5)};
    }
    return entries;
}

// The directory entry of block blockID in entries after the check of its extent; nullopt when the
// block is absent.
std::optional<TKJBinDirEntry> FindEntry(const std::vector<TKJBinDirEntry>& AEntries, const TSource& ASource,
                                        std::uint8_t ABlockID) {
    // When an id appears more than once, the first entry wins.
    const auto found = std::find_if(AEntries.begin(), AEntries.end(),
                                    [ABlockID](const TKJBinDirEntry& AE) { return AE.FBlockID == ABlockID; });
    if (found == AEntries.end()) {
        return std::nullopt;
    }
    const std::string block = std::to_string(ABlockID);
    const std::string position = std::to_string(found->FPosition);
    const std::string size = std::to_string(found->FSize);
    // Negative values are rejected before the cast to uint64, where -1 would become a huge offset.
    if (found->FPosition < 0 || found->FSize < 0) {
        throw yac::EYAC("[PL]Pozycja katalogu bloku " + block + " ma ujemne położenie (" + position +
                            ") lub rozmiar (" + size + ")." + "[EN]The directory entry of block " + block +
                            " has a negative position (" + position + ") or size (" + size + ").",
                        ASource.Name());
    }
    // Both values are at most INT32_MAX, so their sum fits in uint64 without wrapping.
    const auto end = static_cast<std::uint64_t>(found->FPosition) + static_cast<std::uint64_t>(found->FSize);
    if (end > ASource.Size()) {
        const std::string fileSize = std::to_string(ASource.Size());
        throw yac::EYAC("[PL]Blok " + block + " (położenie " + position + ", rozmiar " + size +
                            ") wykracza poza koniec pliku projektu (długość pliku w bajtach: " + fileSize + ")." +
                            "[EN]Block " + block + " (position " + position + ", size " + size +
                            ") runs past the end of the project file (file length in bytes: " + fileSize + ").",
                        ASource.Name());
    }
    return *found;
}

// The directory entry of block blockID after the checks of the identifier, the directory and the
// entry's extent; nullopt when the identifier is not the expected one or the block is absent.
std::optional<TKJBinDirEntry> FindBlock(TSource& ASource, std::uint8_t ABlockID, std::string_view AFileID,
                                        bool AShowMessage) {
    const auto entries = ReadDirectoryFrom(ASource, AFileID, AShowMessage);
    if (!entries) {
        return std::nullopt;
    }
    return FindEntry(*entries, ASource, ABlockID);
}

void DecryptEntry(TSource& ASource, const TKJBinDirEntry& AFound, std::string& AOut, std::string_view APassword) {
    std::string plain;
    // Decryption goes into a local string, so AOut stays as it was if DecryptAt throws.
    ASource.DecryptAt(static_cast<std::uint64_t>(AFound.FPosition), static_cast<std::uint64_t>(AFound.FSize), plain,
                      APassword);
    AOut = std::move(plain);
}

bool ExtractFrom(TSource& ASource, std::string& AOut, std::uint8_t ABlockID, std::string_view APassword,
                 std::string_view AFileID, bool AShowMessage) {
    const std::optional<TKJBinDirEntry> found = FindBlock(ASource, ABlockID, AFileID, AShowMessage);
    if (!found) {
        return false;
    }
    DecryptEntry(ASource, *found, AOut, APassword);
    return true;
}

} // namespace

// The container as Open left it: the file, still open, and its directory.
struct TKJBinFile::TOpened {
    // A file opened through Open reports the general cannot-open text. The per-call sources use
    // the project-file text.
    explicit TOpened(const std::string& AFileName) : FSource(AFileName, kCannotOpenText) {}
    TFileSource FSource;
    std::vector<TKJBinDirEntry> FDirectory;
};

TKJBinFile::TKJBinFile() : FAppPass(xr::build::kAppPassphrase), FProjectFileID(ProjectFileID()) {}

TKJBinFile::TKJBinFile(std::string ABinFileName) : TKJBinFile() {
    FBinFileName = std::move(ABinFileName);
}

bool TKJBinFile::Open(bool AShowMessage) {
    // FOpened is replaced only after the directory has been read. A failed Open leaves any earlier
    // opened state in place.
    auto opened = std::make_shared<TOpened>(FBinFileName);
    std::optional<std::vector<TKJBinDirEntry>> directory =
        ReadDirectoryFrom(opened->FSource, FProjectFileID, AShowMessage);
    if (!directory) {
        return false;
    }
    opened->FDirectory = std::move(*directory);
    FOpened = std::move(opened);
    return true;
}

bool TKJBinFile::ExtractBlockStream(std::string& AStreamOut, std::uint8_t ABlockID) const {
    if (FOpened) {
        // With the file opened, the identifier and directory that Open read are reused, and only
        // the entry's extent is checked again.
        const std::optional<TKJBinDirEntry> found = FindEntry(FOpened->FDirectory, FOpened->FSource, ABlockID);
        if (!found) {
            return false;
        }
        DecryptEntry(FOpened->FSource, *found, AStreamOut, FAppPass);
        return true;
    }
    // Without Open, each call opens the file, checks the identifier and directory again, and shows
    // messages.
    TFileSource source(FBinFileName);
    return ExtractFrom(source, AStreamOut, ABlockID, FAppPass, FProjectFileID, true);
}

bool TKJBinFile::ExtractBlockPieces(std::uint8_t ABlockID, const std::function<void(std::uint64_t)>& ABegin,
                                    const std::function<void(std::string_view)>& APiece) const {
    // own keeps the per-call file alive until the pieces have been decrypted, while source points
    // to whichever file is in use.
    std::optional<TFileSource> own;
    TFileSource* source = nullptr;
    std::optional<TKJBinDirEntry> found;
    if (FOpened) {
        source = &FOpened->FSource;
        found = FindEntry(FOpened->FDirectory, *source, ABlockID);
    } else {
        source = &own.emplace(FBinFileName);
        found = FindBlock(*source, ABlockID, FProjectFileID, true);
    }
    if (!found) {
        return false;
    }
    source->DecryptPiecesAt(static_cast<std::uint64_t>(found->FPosition), static_cast<std::uint64_t>(found->FSize),
                            ABegin, APiece, FAppPass);
    return true;
}

std::optional<std::string> TKJBinFile::ExtractBlock(std::uint8_t ABlockID) const {
    std::string out;
    if (!ExtractBlockStream(out, ABlockID)) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<TKJBinDirEntry>> TKJBinFile::ReadDirectory() const {
    if (FOpened) {
        // This returns a copy of the directory that Open kept, without reading the file again.
        return FOpened->FDirectory;
    }
    TFileSource source(FBinFileName);
    return ReadDirectoryFrom(source, FProjectFileID, true);
}

bool TKJBinFile::ExtractBlockFromBytes(std::string_view AContainer, std::string& AStreamOut, std::uint8_t ABlockID,
                                       std::string_view APassword, std::string_view AFileID, bool AShowMessage,
                                       const std::string& AFileName) {
    TMemorySource source(AContainer, AFileName);
    return ExtractFrom(source, AStreamOut, ABlockID, APassword, AFileID, AShowMessage);
}

std::string TKJBinFile::MakeContainerBytes(const std::vector<TKJBinBlock>& ABlocks, std::string_view APassword,
                                           std::string_view AFileID) {
    // The block count is stored in a single byte.
    if (ABlocks.size() > 255) {
        throw yac::EYAC("[PL]Plik projektu może zawierać najwyżej 255 bloków."
                        "[EN]A project file holds at most 255 blocks.");
    }
    // All blocks are encrypted first so that their stream sizes are known before the directory is
    // written.
    std::vector<std::string> streams;
    streams.reserve(ABlocks.size());
    for (const TKJBinBlock& block : ABlocks) {
        streams.push_back(xr::EncryptBytes(block.FPlain, APassword));
    }
    std::string out = xr::FileIDBytes(AFileID);
    out += static_cast<char>(ABlocks.size());
    // The first stream starts just past the header and the full directory. For two blocks of 100
    // and 50 bytes, the positions are header + 2 entries, then that position + 100.
    std::uint64_t position = kBinHeaderSize + kBinDirEntrySize * ABlocks.size();
    for (std::size_t i = 0; i < ABlocks.size(); ++i) {
        const std::uint64_t end = position + streams[i].size();
        // Positions and sizes are read back as signed int32, so every stream must end at or below
        // INT32_MAX.
        if (end > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            throw yac::EYAC("[PL]Plik projektu byłby większy niż 2 GB.[EN]The project file would exceed 2 GB.");
        }
        out += static_cast<char>(ABlocks[i].FBlockID);
        AppendInt32LE(out, static_cast<std::uint32_t>(position));
        AppendInt32LE(out, static_cast<std::uint32_t>(streams[i].size()));
        position = end;
    }
    for (const std::string& stream : streams) {
        out += stream;
    }
    return out;
}

} // namespace kj
