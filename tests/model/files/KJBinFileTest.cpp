/*
 * Checks reading blocks out of the encrypted project container. The layout the tests rely on is a
 * 13-character identifier, a one-byte block count at offset 13, then 9-byte directory entries from
 * 14 (id, then little-endian 32-bit position and size), then blocks that each start with a 16-byte
 * seed. Extract reads every case three ways: fresh from the file, from a container opened once,
 * and from bytes in memory. It demands that all three agree and that a failed read leaves the
 * caller's buffer alone. Run counts dialog messages and turns a thrown EYAC into text. Containers
 * come from MakeContainerBytes, corrupted per table row, or from a golden sample compared with its
 * plaintexts.
 */
#include "model/files/KJBinFile.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/files/KJFileKinds.h"
#include "support/BinFileTestSupport.h"
#include "xr/XRAppVersion.h"
#include "xr/XRCrypt.h"
#include "xr/XRDialogs.h"
#include "yac/YACClasses.h"

namespace {

using bintest::ReadFileBytes;
using bintest::TTempDir;
using bintest::WriteFileBytes;
using kj::TKJBinBlock;
using kj::TKJBinFile;

// The passphrase every container here is written and read with; the defaults test expects a
// TKJBinFile to carry this same value unless told otherwise.
const std::string kPass = xr::TXRAppVersion::Viewer().FAppPass;

// What one extraction gave: the block, false (nullopt) or the error text; and the messages shown.
struct Outcome {
    // Set only when the extraction returned true; nullopt covers both a false return and a thrown
    // error.
    std::optional<std::string> FBlock;
    std::string FError; // English text of the EYAC, empty when none
    // Dialog calls recorded during the extraction, e.g. 1 when an identifier is refused.
    std::size_t FMessages = 0;
    bool FOutputUntouched = true; // the caller's buffer kept its content when nothing was returned
};

// Runs one extraction into a buffer holding "previous"; AFile, when given, is the file every error must
// name (with a Polish and an English text).
Outcome Run(const std::function<bool(std::string&)>& AExtract, const std::string& AFile = {}) {
    // The scripted scope records each message instead of showing it, so the count covers exactly
    // this one run.
    xr::TXRScriptedDialogsScope dialogs;
    Outcome outcome;
    // A marker value, so any write on a failing path shows up as a changed buffer.
    std::string out = "previous";
    try {
        if (AExtract(out)) {
            outcome.FBlock = out;
        } else {
            outcome.FOutputUntouched = out == "previous";
        }
    } catch (const yac::EYAC& e) {
        outcome.FError = e.what();
        outcome.FOutputUntouched = out == "previous";
        // Only file reads pass a name to check; the memory read reports under its own name.
        if (!AFile.empty()) {
            EXPECT_EQ(e.File(), AFile);
            EXPECT_EQ(e.BilingualText().rfind("[PL]", 0), 0u) << e.BilingualText(); // a Polish text too
            EXPECT_NE(e.BilingualText().find("[EN]"), std::string::npos) << e.BilingualText();
        }
    }
    outcome.FMessages = dialogs->Calls().size();
    return outcome;
}

Outcome ExtractFromFile(const std::filesystem::path& APath, std::uint8_t AId) {
    // A fresh object per call, so the file is opened and its directory read for this one
    // extraction only.
    return Run([&](std::string& AOut) { return TKJBinFile(APath.string()).ExtractBlockStream(AOut, AId); },
               APath.string());
}

Outcome ExtractFromMemory(const std::string& ABytes, std::uint8_t AId) {
    return Run([&](std::string& AOut) {
        // The passphrase and project identifier are passed explicitly here, and errors refer to
        // mem.ztw rather than a path on disk.
        return TKJBinFile::ExtractBlockFromBytes(ABytes, AOut, AId, kPass, kj::ProjectFileID(), true, "mem.ztw");
    });
}

// The container opened once (its identifier and directory read by Open), then the block extracted.
Outcome ExtractFromOpened(const std::filesystem::path& APath, std::uint8_t AId) {
    return Run(
        [&](std::string& AOut) {
            TKJBinFile file(APath.string());
            // If Open refuses the identifier it returns false and the extraction is skipped; the
            // outcome must still match the unopened read.
            return file.Open() && file.ExtractBlockStream(AOut, AId);
        },
        APath.string());
}

// Every way of reading must agree; the file way is returned.
Outcome Extract(const std::string& ABytes, std::uint8_t AId) {
    // The temporary folder and its file last until all three reads are done.
    TTempDir dir;
    WriteFileBytes(dir / "p.ztw", ABytes);
    const Outcome fromFile = ExtractFromFile(dir / "p.ztw", AId);
    const Outcome fromOpened = ExtractFromOpened(dir / "p.ztw", AId);
    EXPECT_EQ(fromOpened.FBlock, fromFile.FBlock);
    EXPECT_EQ(fromOpened.FError, fromFile.FError);
    EXPECT_EQ(fromOpened.FMessages, fromFile.FMessages);
    EXPECT_TRUE(fromOpened.FOutputUntouched);
    const Outcome fromMemory = ExtractFromMemory(ABytes, AId);
    EXPECT_EQ(fromFile.FBlock, fromMemory.FBlock);
    // Only emptiness is compared, because the memory read reports its errors under a different
    // file name.
    EXPECT_EQ(fromFile.FError.empty(), fromMemory.FError.empty());
    EXPECT_EQ(fromFile.FMessages, fromMemory.FMessages);
    EXPECT_TRUE(fromFile.FOutputUntouched);
    EXPECT_TRUE(fromMemory.FOutputUntouched);
    return fromFile;
}

TEST(BinFile, GoldenContainerGivesEveryBlock) {
    // An empty path means the samples are absent; the test is then skipped, not failed.
    const auto dir = bintest::SamplesDir();
    if (dir.empty()) {
        GTEST_SKIP() << "golden samples not found at " << QUANTELLO_SHARED_DIR << "/samples";
    }
    const TKJBinFile file((dir / "golden.ztw").string());
    // Each block id paired with the plaintext file its decrypted content must equal byte for byte.
    const std::pair<std::uint8_t, const char*> blocks[] = {
        {kj::kBlockDefinitions, "golden.block0.txt"}, {kj::kBlockData, "golden.block1.txt"},
        {kj::kBlockLogo, "golden.block99.jpg"},       {kj::kBlockInfo, "golden.block100.rtf"},
        {kj::kBlockInfoPL, "golden.block101.rtf"},    {kj::kBlockInfoEN, "golden.block102.rtf"},
    };
    // Declared before the loop so the final check sees any message from the six extractions and
    // the directory read.
    xr::TXRScriptedDialogsScope dialogs;
    for (const auto& [id, plaintext] : blocks) {
        const auto block = file.ExtractBlock(id);
        ASSERT_TRUE(block.has_value()) << "block " << int(id);
        EXPECT_EQ(*block, ReadFileBytes(dir / plaintext)) << "block " << int(id);
    }
    // Id 2 is not in the golden directory, so it gives nullopt rather than an error.
    EXPECT_FALSE(file.ExtractBlock(2).has_value());
    const auto directory = file.ReadDirectory();
    ASSERT_TRUE(directory.has_value());
    std::vector<int> ids;
    for (const auto& entry : *directory) {
        ids.push_back(entry.FBlockID);
    }
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 99, 100, 101, 102}));
    EXPECT_TRUE(dialogs->Calls().empty());
}

// Rows pass another identifier only to test refusal or how it is compared.
std::string Container(const std::vector<TKJBinBlock>& ABlocks, const std::string& AFileID = kj::ProjectFileID()) {
    return TKJBinFile::MakeContainerBytes(ABlocks, kPass, AFileID);
}

// The edge cases of containers written by our own writer: one row each.
struct EdgeCase {
    const char* FName;
    std::vector<TKJBinBlock> FBlocks;
    std::string FFileID;
    std::uint8_t FAsk;
    // nullopt when the id is absent or the container is refused.
    std::optional<std::string> FExpected;
    // 1 only for a refused identifier; every other row expects no message.
    std::size_t FMessages;
};

// Names the row in test listings.
void PrintTo(const EdgeCase& AX, std::ostream* AOs) {
    *AOs << AX.FName;
}

class BinFileEdgeCases : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(BinFileEdgeCases, ExtractsWhatWasWritten) {
    const EdgeCase& c = GetParam();
    const Outcome outcome = Extract(Container(c.FBlocks, c.FFileID), c.FAsk);
    EXPECT_EQ(outcome.FError, "");
    EXPECT_EQ(outcome.FBlock, c.FExpected);
    EXPECT_EQ(outcome.FMessages, c.FMessages);
}

const std::string kID = kj::ProjectFileID();
// Seventeen characters, so prefixes of 15, 16 and 17 bytes fall just below, on and just past a
// 16-byte boundary.
const std::string k17 = "0123456789abcdefg";

// Duplicate ids give the first entry, and the directory may be in any order. Ids run up to 255. A
// missing id or an empty directory gives nullopt with no message. The identifier check ignores
// letter case and the version digits. A report or foreign identifier is refused with one message
// and no exception.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinFileEdgeCases,
    ::testing::Values(EdgeCase{"EmptyBlock", {{0, ""}}, kID, 0, "", 0}, EdgeCase{"OneByte", {{0, "x"}}, kID, 0, "x", 0},
                      EdgeCase{"FifteenBytes", {{0, k17.substr(0, 15)}}, kID, 0, k17.substr(0, 15), 0},
                      EdgeCase{"OneBlock", {{0, k17.substr(0, 16)}}, kID, 0, k17.substr(0, 16), 0},
                      EdgeCase{"BlockAndOneByte", {{0, k17}}, kID, 0, k17, 0},
                      EdgeCase{"DuplicateIdGivesTheFirst", {{1, "first"}, {1, "second"}}, kID, 1, "first", 0},
                      EdgeCase{"AnyDirectoryOrder", {{102, "en"}, {0, "defs"}, {1, "data"}}, kID, 0, "defs", 0},
                      EdgeCase{"HighestId", {{255, "last"}}, kID, 255, "last", 0},
                      EdgeCase{"MissingBlock", {{0, "defs"}}, kID, 1, std::nullopt, 0},
                      EdgeCase{"BlockCountZeroAsk0", {}, kID, 0, std::nullopt, 0},
                      EdgeCase{"BlockCountZeroAsk255", {}, kID, 255, std::nullopt, 0},
                      EdgeCase{"LowerCaseIdentifier", {{0, "defs"}}, "orva ztw 1.60", 0, "defs", 0},
                      EdgeCase{"OtherVersionDigits", {{0, "defs"}}, "ORVA ZTW 9.99", 0, "defs", 0},
                      EdgeCase{"ReportIdentifierRefused", {{0, "defs"}}, kj::ReportFileID(), 0, std::nullopt, 1},
                      EdgeCase{"ForeignIdentifierRefused", {{0, "defs"}}, "NOT A PROJECT", 0, std::nullopt, 1}),
    [](const auto& testInfo) { return std::string(testInfo.param.FName); });

TEST(BinFile, SameBlockWrittenTwiceDiffersButReadsAlike) {
    const std::string text = "the same plaintext";
    const std::string container = Container({{0, text}, {1, text}});
    // Two entries put the blocks at 14 + 2 × 9 = 32; each is a 16-byte seed plus 18 bytes of
    // ciphertext, so the first spans 32 to 65 and the second starts at 66.
    const auto first = container.substr(14 + 2 * 9, 16 + text.size());
    const auto second = container.substr(14 + 2 * 9 + 16 + text.size());
    // Equal plaintexts must not give equal bytes, yet both must decrypt to the same text.
    EXPECT_NE(first, second);
    EXPECT_EQ(Extract(container, 0).FBlock, text);
    EXPECT_EQ(Extract(container, 1).FBlock, text);
}

TEST(BinFile, LargeBlockCrossesChunks) {
    // 8192 × 4 + 3 = 32771 bytes, three past a multiple of 8192.
    std::string data(8192 * 4 + 3, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The value i × 31 + 7, cut to 8 bits, changes from each byte to the next, so bytes put in
        // the wrong place would not compare equal.
        data[i] = static_cast<char>(i * 31 + 7);
    }
    EXPECT_EQ(Extract(Container({{0, "defs"}, {1, data}}), 1).FBlock, data);
}

// Container corruptions, one row each: the change made to a valid container (blocks 0 "definitions"
// and 1 "the record data"; directory entries at 14 and 23: id, position at +1, size at +5; blocks
// from 32 on), the block asked for, and the expected error text (empty: no error) or result.
void PutInt32(std::string& ABytes, std::size_t AAt, std::int64_t AValue) {
    // Writes the low four bytes lowest first, the directory's byte order; going through uint64
    // keeps negatives in two's complement, so -1 gives four 0xFF bytes.
    for (int i = 0; i < 4; ++i) {
        ABytes[AAt + i] = static_cast<char>((static_cast<std::uint64_t>(AValue) >> (8 * i)) & 0xFF);
    }
}

struct Corruption {
    const char* FName;
    std::function<void(std::string&)> FChange;
    std::uint8_t FAsk;
    const char* FError;                 // part of the English error text; "" when none
    std::optional<std::string> FResult; // when no error
    std::size_t FMessages;
};

// Names the row in test listings.
void PrintTo(const Corruption& AX, std::ostream* AOs) {
    *AOs << AX.FName;
}

class BinFileCorruptions : public ::testing::TestWithParam<Corruption> {};

TEST_P(BinFileCorruptions, GiveTheirError) {
    const Corruption& c = GetParam();
    // "definitions" is 11 bytes and "the record data" 15, so entries sit at 14 and 23, block 0 at
    // 32 (16 + 11 = 27 bytes) and block 1 at 59 (31 bytes, ending at 89).
    std::string bytes = Container({{0, "definitions"}, {1, "the record data"}});
    c.FChange(bytes);
    const Outcome outcome = Extract(bytes, c.FAsk);
    // An empty expected text means the row wants a normal result, which may still be nullopt.
    if (std::string(c.FError).empty()) {
        EXPECT_EQ(outcome.FError, "");
        EXPECT_EQ(outcome.FBlock, c.FResult);
    } else {
        EXPECT_NE(outcome.FError.find(c.FError), std::string::npos) << outcome.FError;
        EXPECT_FALSE(outcome.FBlock.has_value());
    }
    EXPECT_EQ(outcome.FMessages, c.FMessages);
}

// These helpers turn a row's change into a mutation of the container bytes, applied before
// extraction.
auto Truncate(std::size_t ASize) {
    return [ASize](std::string& AB) { AB.resize(ASize); };
}
auto SetByte(std::size_t AAt, int AValue) {
    return [AAt, AValue](std::string& AB) { AB[AAt] = static_cast<char>(AValue); };
}
auto SetInt(std::size_t AAt, std::int64_t AValue) {
    return [AAt, AValue](std::string& AB) { PutInt32(AB, AAt, AValue); };
}

const char* const kShort = "too short to hold a file identifier";
const char* const kNoCount = "ends before its block count";
const char* const kNegative = "negative position";
const char* const kBlockPast = "runs past the end of the project file (file length in bytes: ";
const char* const kNoSeed = "seed is missing";

// Offset 13 is the count byte, 15 and 19 are entry 0's position and size, 24 is entry 1's
// position, and 5 and 12 fall inside the identifier. TwelveBytes is one short of the identifier.
// Truncate(27) keeps only 4 bytes of entry 1. A count of 255 needs 14 + 255 × 9 = 2309 bytes.
// Messages come only from a too-short file and a wrong identifier.
INSTANTIATE_TEST_SUITE_P(
    Table, BinFileCorruptions,
    ::testing::Values(
        Corruption{"EmptyFile", Truncate(0), 0, kShort, {}, 1},
        Corruption{"TwelveBytes", Truncate(12), 0, kShort, {}, 1},
        Corruption{"IdentifierOnly", Truncate(13), 0, kNoCount, {}, 0},
        Corruption{"DirectoryCut", Truncate(14 + 9 + 4), 0, "block directory (entries: 2) runs past", {}, 0},
        Corruption{"CountTooLarge", SetByte(13, 255), 0, "block directory (entries: 255) runs past", {}, 0},
        Corruption{"CountZero", SetByte(13, 0), 0, "", std::nullopt, 0},
        Corruption{"CountOneHidesSecond", SetByte(13, 1), 1, "", std::nullopt, 0},
        Corruption{"NegativePosition", SetInt(15, -1), 0, kNegative, {}, 0},
        Corruption{"NegativeSize", SetInt(19, -32), 0, kNegative, {}, 0},
        Corruption{"MostNegativeSize", SetInt(19, INT32_MIN), 0, kNegative, {}, 0},
        Corruption{"PositionPastEnd", SetInt(15, 100000), 0, kBlockPast, {}, 0},
        Corruption{"SizePastEnd", SetInt(19, 100000), 0, kBlockPast, {}, 0},
        Corruption{"PositionAndSizeAtInt32Max",
                   [](std::string& b) {
                       // Both fields hold 2147483647; their sum exceeds the int32 range, and the
                       // row still expects the runs-past error.
                       PutInt32(b, 15, INT32_MAX);
                       PutInt32(b, 19, INT32_MAX);
                   },
                   0,
                   kBlockPast,
                   {},
                   0},
        Corruption{"LastBlockCut", [](std::string& b) { b.pop_back(); }, 1, kBlockPast, {}, 0},
        Corruption{"SizeBelowSeed", SetInt(19, 15), 0, kNoSeed, {}, 0},
        Corruption{"SizeZero", SetInt(19, 0), 0, kNoSeed, {}, 0},
        Corruption{"OtherEntryBrokenIsNotRead", SetInt(24, -5), 0, "", std::string("definitions"), 0},
        Corruption{"WrongIdentifier", SetByte(5, 'X'), 0, "", std::nullopt, 1},
        Corruption{"VersionDigitsIgnored", SetByte(12, 'X'), 0, "", std::string("definitions"), 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.FName); });

// There is no integrity check: a damaged byte gives plaintext of the right length but other content.
TEST(BinFile, DamagedCiphertextGivesOtherPlaintextOfTheSameLength) {
    std::string bytes = Container({{0, "definitions"}});
    // With one entry the seed fills 23 to 38, so 14 + 9 + 16 = 39 is the first ciphertext byte;
    // flipping its lowest bit changes the plaintext but not its 11-byte length.
    bytes[14 + 9 + 16] = static_cast<char>(bytes[14 + 9 + 16] ^ 1);
    const Outcome outcome = Extract(bytes, 0);
    ASSERT_TRUE(outcome.FBlock.has_value());
    EXPECT_EQ(outcome.FBlock->size(), 11u);
    EXPECT_NE(*outcome.FBlock, "definitions");
}

TEST(BinFile, MissingFileIsAnErrorNamingIt) {
    TTempDir dir;
    const Outcome outcome = ExtractFromFile(dir / "none.ztw", 0);
    EXPECT_NE(outcome.FError.find("Cannot open the project file"), std::string::npos) << outcome.FError;
    EXPECT_TRUE(outcome.FOutputUntouched);
    // A folder where the file should be fails to open the same way.
    const Outcome folder = ExtractFromFile(dir.Path(), 0);
    EXPECT_NE(folder.FError.find("Cannot open the project file"), std::string::npos) << folder.FError;
}

// An opened container reads its identifier and directory once: later extractions go through the kept
// file and directory, so they still work after the file was renamed and a broken file took its name.
TEST(BinFile, OpenedContainerKeepsItsFileAndDirectory) {
    TTempDir dir;
    WriteFileBytes(dir / "p.ztw", Container({{0, "definitions"}, {1, "the record data"}, {99, "logo"}}));
    TKJBinFile file((dir / "p.ztw").string());
    ASSERT_TRUE(file.Open());
    EXPECT_TRUE(file.IsOpen());
    // From here on only the kept file still holds the container under any name.
    std::filesystem::rename(dir / "p.ztw", dir / "moved.ztw");
    WriteFileBytes(dir / "p.ztw", "not a container at all");
    EXPECT_EQ(file.ExtractBlock(99), std::optional<std::string>("logo"));
    EXPECT_EQ(file.ExtractBlock(0), std::optional<std::string>("definitions"));
    // An id absent from the kept directory gives nullopt.
    EXPECT_EQ(file.ExtractBlock(7), std::nullopt);
    const TKJBinFile copy = file; // copies share the opened file
    EXPECT_EQ(copy.ExtractBlock(1), std::optional<std::string>("the record data"));
    ASSERT_TRUE(file.ReadDirectory().has_value());
    EXPECT_EQ(file.ReadDirectory()->size(), 3u);
    // Without Open every extraction reads the file under the name anew.
    xr::TXRScriptedDialogsScope dialogs;
    EXPECT_EQ(TKJBinFile((dir / "p.ztw").string()).ExtractBlock(99), std::nullopt);
    EXPECT_EQ(dialogs->Calls().size(), 1u); // the invalid-identifier message
}

TEST(BinFile, OpenRefusesAnotherIdentifierAndNamesAMissingFile) {
    TTempDir dir;
    std::string bytes = Container({{0, "definitions"}});
    bytes[5] = 'X';
    WriteFileBytes(dir / "p.ztw", bytes);
    {
        xr::TXRScriptedDialogsScope dialogs;
        TKJBinFile file((dir / "p.ztw").string());
        // With false, Open refuses the identifier without a message; with true it shows one;
        // neither leaves the object open.
        EXPECT_FALSE(file.Open(false));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(dialogs->Calls().empty());
        EXPECT_FALSE(file.Open(true));
        EXPECT_EQ(dialogs->Calls().size(), 1u);
    }
    TKJBinFile missing((dir / "none.ztw").string());
    // Open of a missing file throws, naming the path, with a text that differs from the
    // extraction's "Cannot open the project file".
    try {
        missing.Open();
        FAIL() << "a missing file opened";
    } catch (const yac::EYAC& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot open the file"), std::string::npos) << e.what();
        EXPECT_EQ(e.File(), (dir / "none.ztw").string());
    }
    EXPECT_FALSE(missing.IsOpen());
}

TEST(BinFile, DefaultsAreTheApplicationPassphraseAndTheProjectIdentifier) {
    // The constructor from a name alone sets the name, the viewer passphrase and the project
    // identifier.
    const TKJBinFile file("x.ztw");
    EXPECT_EQ(file.FBinFileName, "x.ztw");
    EXPECT_EQ(file.FAppPass, kPass);
    EXPECT_EQ(file.FProjectFileID, "ORVA ZTW 1.60");
}

} // namespace
