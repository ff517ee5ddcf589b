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
    explicit TSource(std::string name) : FName(std::move(name)) {}
    virtual ~TSource() = default;
    TSource(const TSource&) = delete;
    TSource& operator=(const TSource&) = delete;

    const std::string& Name() const { return FName; }
    virtual std::uint64_t Size() const = 0;
    // Exactly size bytes at offset (offset + size already checked against Size()).
    virtual void ReadAt(std::uint64_t offset, char* out, std::size_t size) = 0;
    // Appends the plaintext of the encrypted stream of size bytes at offset.
    virtual void DecryptAt(std::uint64_t offset, std::uint64_t size, std::string& out, std::string_view password) = 0;

protected:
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
    explicit TFileSource(const std::string& path, const char* cannotOpenText = kCannotOpenProjectText) : TSource(path) {
        std::error_code ec;
        const bool regular = std::filesystem::is_regular_file(path, ec);
        if (regular) {
            FIn.open(path, std::ios::binary);
        }
        if (!regular || !FIn) {
            throw yac::EYAC(cannotOpenText, path);
        }
        FIn.seekg(0, std::ios::end);
        const std::streamoff end = FIn.tellg();
        if (!FIn || end < 0) {
            ReadError();
        }
        FSize = static_cast<std::uint64_t>(end);
    }

    std::uint64_t Size() const override { return FSize; }

    void ReadAt(std::uint64_t offset, char* out, std::size_t size) override {
        FIn.clear();
        FIn.seekg(static_cast<std::streamoff>(offset));
        FIn.read(out, static_cast<std::streamsize>(size));
        if (static_cast<std::size_t>(FIn.gcount()) != size) {
            ReadError();
        }
    }

    void DecryptAt(std::uint64_t offset, std::uint64_t size, std::string& out, std::string_view password) override {
        Seek(offset);
        xr::DecryptStreamPart(FIn, size, out, password, Name());
    }

    // The plaintext of the encrypted stream of size bytes at offset, piece by piece as it is decrypted.
    void DecryptPiecesAt(std::uint64_t offset, std::uint64_t size, const std::function<void(std::uint64_t)>& begin,
                         const std::function<void(std::string_view)>& piece, std::string_view password) {
        Seek(offset);
        xr::DecryptStreamPieces(FIn, size, begin, piece, password, Name());
    }

private:
    void Seek(std::uint64_t offset) {
        FIn.clear();
        FIn.seekg(static_cast<std::streamoff>(offset));
        if (!FIn) {
            ReadError();
        }
    }

    std::ifstream FIn;
    std::uint64_t FSize = 0;
};

class TMemorySource final : public TSource {
public:
    TMemorySource(std::string_view bytes, std::string name) : TSource(std::move(name)), FBytes(bytes) {}

    std::uint64_t Size() const override { return FBytes.size(); }

    void ReadAt(std::uint64_t offset, char* out, std::size_t size) override {
        if (offset > FBytes.size() || size > FBytes.size() - offset) {
            ReadError();
        }
        std::copy_n(FBytes.data() + offset, size, out);
    }

    void DecryptAt(std::uint64_t offset, std::uint64_t size, std::string& out, std::string_view password) override {
        if (offset > FBytes.size() || size > FBytes.size() - offset) {
            ReadError();
        }
        xr::DecryptBytesInto(FBytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)), out,
                             password, Name());
    }

private:
    std::string_view FBytes;
};

std::int32_t ReadInt32LE(const unsigned char* p) {
    const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}

void AppendInt32LE(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// The identifier test, then the block count and the directory, whose extent is checked against the
// file size before it is read.
std::optional<std::vector<TKJBinDirEntry>> ReadDirectoryFrom(TSource& source, std::string_view fileID,
                                                             bool showMessage) {
    const std::uint64_t fileSize = source.Size();
    char id[xr::kFileIDSize] = {};
    const auto idSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, xr::kFileIDSize));
    source.ReadAt(0, id, idSize);
    if (!xr::CheckFileIDOfBytes(std::string_view(id, idSize), fileID, showMessage, source.Name())) {
        return std::nullopt;
    }
    if (fileSize < kBinHeaderSize) {
        throw yac::EYAC("[PL]Plik projektu kończy się przed liczbą bloków."
                        "[EN]The project file ends before its block count.",
                        source.Name());
    }
    char countByte = 0;
    source.ReadAt(xr::kFileIDSize, &countByte, 1);
    const std::size_t count = static_cast<unsigned char>(countByte);
    if (kBinHeaderSize + kBinDirEntrySize * count > fileSize) {
        const std::string n = std::to_string(count);
        throw yac::EYAC("[PL]Katalog bloków (liczba pozycji: " + n + ") wykracza poza koniec pliku projektu." +
                            "[EN]The block directory (entries: " + n + ") runs past the end of the project file.",
                        source.Name());
    }
    std::string raw(kBinDirEntrySize * count, '\0');
    source.ReadAt(kBinHeaderSize, raw.data(), raw.size());
    std::vector<TKJBinDirEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(raw.data()) + kBinDirEntrySize * i;
        entries[i] = {p[0], ReadInt32LE(p + 1), ReadInt32LE(p + 5)};
    }
    return entries;
}

// The directory entry of block blockID in entries after the check of its extent; nullopt when the
// block is absent.
std::optional<TKJBinDirEntry> FindEntry(const std::vector<TKJBinDirEntry>& entries, const TSource& source,
                                        std::uint8_t blockID) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [blockID](const TKJBinDirEntry& e) { return e.FBlockID == blockID; });
    if (found == entries.end()) {
        return std::nullopt;
    }
    const std::string block = std::to_string(blockID);
    const std::string position = std::to_string(found->FPosition);
    const std::string size = std::to_string(found->FSize);
    if (found->FPosition < 0 || found->FSize < 0) {
        throw yac::EYAC("[PL]Pozycja katalogu bloku " + block + " ma ujemne położenie (" + position +
                            ") lub rozmiar (" + size + ")." + "[EN]The directory entry of block " + block +
                            " has a negative position (" + position + ") or size (" + size + ").",
                        source.Name());
    }
    const auto end = static_cast<std::uint64_t>(found->FPosition) + static_cast<std::uint64_t>(found->FSize);
    if (end > source.Size()) {
        const std::string fileSize = std::to_string(source.Size());
        throw yac::EYAC("[PL]Blok " + block + " (położenie " + position + ", rozmiar " + size +
                            ") wykracza poza koniec pliku projektu (długość pliku w bajtach: " + fileSize + ")." +
                            "[EN]Block " + block + " (position " + position + ", size " + size +
                            ") runs past the end of the project file (file length in bytes: " + fileSize + ").",
                        source.Name());
    }
    return *found;
}

// The directory entry of block blockID after the checks of the identifier, the directory and the
// entry's extent; nullopt when the identifier is not the expected one or the block is absent.
std::optional<TKJBinDirEntry> FindBlock(TSource& source, std::uint8_t blockID, std::string_view fileID,
                                        bool showMessage) {
    const auto entries = ReadDirectoryFrom(source, fileID, showMessage);
    if (!entries) {
        return std::nullopt;
    }
    return FindEntry(*entries, source, blockID);
}

void DecryptEntry(TSource& source, const TKJBinDirEntry& found, std::string& out, std::string_view password) {
    std::string plain;
    source.DecryptAt(static_cast<std::uint64_t>(found.FPosition), static_cast<std::uint64_t>(found.FSize), plain,
                     password);
    out = std::move(plain);
}

bool ExtractFrom(TSource& source, std::string& out, std::uint8_t blockID, std::string_view password,
                 std::string_view fileID, bool showMessage) {
    const std::optional<TKJBinDirEntry> found = FindBlock(source, blockID, fileID, showMessage);
    if (!found) {
        return false;
    }
    DecryptEntry(source, *found, out, password);
    return true;
}

} // namespace

// The container as Open left it: the file, still open, and its directory.
struct TKJBinFile::TOpened {
    explicit TOpened(const std::string& AFileName) : FSource(AFileName, kCannotOpenText) {}
    TFileSource FSource;
    std::vector<TKJBinDirEntry> FDirectory;
};

TKJBinFile::TKJBinFile() : FAppPass(xr::build::kAppPassphrase), FProjectFileID(ProjectFileID()) {}

TKJBinFile::TKJBinFile(std::string ABinFileName) : TKJBinFile() {
    FBinFileName = std::move(ABinFileName);
}

bool TKJBinFile::Open(bool AShowMessage) {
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
        const std::optional<TKJBinDirEntry> found = FindEntry(FOpened->FDirectory, FOpened->FSource, ABlockID);
        if (!found) {
            return false;
        }
        DecryptEntry(FOpened->FSource, *found, AStreamOut, FAppPass);
        return true;
    }
    TFileSource source(FBinFileName);
    return ExtractFrom(source, AStreamOut, ABlockID, FAppPass, FProjectFileID, true);
}

bool TKJBinFile::ExtractBlockPieces(std::uint8_t ABlockID, const std::function<void(std::uint64_t)>& ABegin,
                                    const std::function<void(std::string_view)>& APiece) const {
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
    if (ABlocks.size() > 255) {
        throw yac::EYAC("[PL]Plik projektu może zawierać najwyżej 255 bloków."
                        "[EN]A project file holds at most 255 blocks.");
    }
    std::vector<std::string> streams;
    streams.reserve(ABlocks.size());
    for (const TKJBinBlock& block : ABlocks) {
        streams.push_back(xr::EncryptBytes(block.FPlain, APassword));
    }
    std::string out = xr::FileIDBytes(AFileID);
    out += static_cast<char>(ABlocks.size());
    std::uint64_t position = kBinHeaderSize + kBinDirEntrySize * ABlocks.size();
    for (std::size_t i = 0; i < ABlocks.size(); ++i) {
        const std::uint64_t end = position + streams[i].size();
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
