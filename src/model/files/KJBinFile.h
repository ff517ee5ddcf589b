#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The project container (".ztw"): a 13-byte file identifier, the block count N (1 byte), N directory
// entries of 9 bytes (block id: 1 byte; position from the start of the file and size, seed included:
// signed 32-bit little-endian) and the blocks, each one encrypted stream. The project-building
// program writes containers; this program only reads them.
namespace kj {

// Block identifiers.
inline constexpr std::uint8_t kBlockDefinitions = 0; // definition text with "ZTWProject"
inline constexpr std::uint8_t kBlockData = 1;        // the record table
inline constexpr std::uint8_t kBlockLogo = 99;       // a JPEG image
inline constexpr std::uint8_t kBlockInfo = 100;      // survey information (RTF), any language
inline constexpr std::uint8_t kBlockInfoPL = 101;    // survey information, Polish
inline constexpr std::uint8_t kBlockInfoEN = 102;    // survey information, English

inline constexpr std::size_t kBinHeaderSize = 14; // identifier + block count
inline constexpr std::size_t kBinDirEntrySize = 9;

struct TKJBinDirEntry {
    std::uint8_t FBlockID = 0;
    std::int32_t FPosition = 0;
    std::int32_t FSize = 0;
};

// A block to put into a container (for tests, fuzz seeds and the demo project).
struct TKJBinBlock {
    std::uint8_t FBlockID = 0;
    std::string FPlain; // the plaintext; encrypted when the container is made
};

class TKJBinFile {
public:
    TKJBinFile();
    explicit TKJBinFile(std::string ABinFileName);

    // Opens the container for good: checks its identifier and reads its block directory once, and
    // keeps the open file and the directory, so that every extraction afterwards only finds its entry
    // and reads its block (even when the file is renamed or deleted meanwhile). False when the
    // identifier is not FProjectFileID (the invalid-identifier message shown when AShowMessage);
    // yac::EYAC naming the file when it cannot be opened ("Cannot open the file"), is too short for its
    // header or its directory runs past the end. Copies share the opened file; not for use from
    // several threads at once.
    bool Open(bool AShowMessage = true);
    bool IsOpen() const { return FOpened != nullptr; }

    // Decrypts the first block with id ABlockID into AStreamOut, replacing what it held.
    // - false after the invalid-identifier message when the file is not a project container;
    // - false, AStreamOut unchanged, when the directory has no such block;
    // - yac::EYAC naming the file when the file is missing or unreadable, too short for its header,
    //   its directory runs past the end, or the block's entry has a negative position or size or
    //   points past the end (AStreamOut unchanged).
    // Each call opens and closes the file anew, unless Open kept it.
    bool ExtractBlockStream(std::string& AStreamOut, std::uint8_t ABlockID) const;
    // The same returning the block; nullopt where ExtractBlockStream returns false.
    std::optional<std::string> ExtractBlock(std::uint8_t ABlockID) const;
    // The same handing the plaintext on as it is decrypted, so that the block is never held whole:
    // ABegin(plaintext size), then APiece(piece) for every piece in order. False where
    // ExtractBlockStream returns false (nothing handed on); the same errors otherwise.
    bool ExtractBlockPieces(std::uint8_t ABlockID, const std::function<void(std::uint64_t)>& ABegin,
                            const std::function<void(std::string_view)>& APiece) const;
    // The directory, after the same checks of the identifier and of the directory's extent; nullopt
    // after the invalid-identifier message. Entries are not checked against the file size here.
    std::optional<std::vector<TKJBinDirEntry>> ReadDirectory() const;

    // ExtractBlockStream over a container held in memory; AFileName only names it in messages.
    static bool ExtractBlockFromBytes(std::string_view AContainer, std::string& AStreamOut, std::uint8_t ABlockID,
                                      std::string_view APassword, std::string_view AFileID, bool AShowMessage = true,
                                      const std::string& AFileName = {});

    // A container holding the blocks in the given order, each under a fresh seed. Raises EYAC when
    // there are more than 255 blocks or the file would exceed the 32-bit positions.
    static std::string MakeContainerBytes(const std::vector<TKJBinBlock>& ABlocks, std::string_view APassword,
                                          std::string_view AFileID);

    std::string FBinFileName; // full path of the container

    // The password and the identifier the container is read with: the application passphrase and
    // ProjectFileID by default.
    std::string FAppPass;
    std::string FProjectFileID;

private:
    struct TOpened;
    std::shared_ptr<TOpened> FOpened;
};

} // namespace kj
