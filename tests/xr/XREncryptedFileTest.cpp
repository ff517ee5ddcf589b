/*
 * Tests encrypted side files framed as a 13-character identifier, a 16-byte seed and the
 * ciphertext of the body. Covered are golden samples read from SamplesDir, save and load round
 * trips, and identifier matching on the first 8 characters without case. Also covered are the
 * error boxes shown through the scripted dialogs, missing and truncated files, and the version
 * record that supplies kPass. Language is global state, so the test that switches it puts the
 * former language back.
 */
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CryptTestSupport.h"
#include "xr/XRAppVersion.h"
#include "xr/XRCrypt.h"
#include "xr/XRDialogs.h"
#include "xr/XRFilesID.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"

namespace {

using xrtest::ReadFileBytes;
using xrtest::TTempDir;
using xrtest::WriteFileBytes;

// The passphrase is taken from the viewer's version record rather than written out.
const std::string kPass = xr::TXRAppVersion::Viewer().FAppPass;
// This is the English text the error box must show for a wrong identifier.
const std::string kEnglishMessage = "Invalid file identifier!\r\n\r\nFile cannot be loaded.";

// Golden side files written by another implementation: each decrypts to the text beside it.
struct GoldenCase {
    const char* FFile;
    const char* FFileID;
    const char* FPlaintext;
};

// Names the row in test listings.
void PrintTo(const GoldenCase& AX, std::ostream* AOs) {
    *AOs << AX.FFile;
}

class GoldenSideFiles : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenSideFiles, DecryptToTheirPlaintext) {
    // An empty path means the sample folder was not found, so the test skips instead of failing.
    const auto dir = xrtest::SamplesDir();
    if (dir.empty()) {
        GTEST_SKIP() << "golden samples not found at " << QUANTELLO_SHARED_DIR << "/samples";
    }
    xr::TXRScriptedDialogsScope dialogs;
    std::string body;
    ASSERT_TRUE(xr::LoadEncryptedFile(dir / GetParam().FFile, body, kPass, GetParam().FFileID));
    EXPECT_EQ(body, ReadFileBytes(dir / GetParam().FPlaintext));
    // A valid file opens no dialog at all.
    EXPECT_TRUE(dialogs->Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Samples, GoldenSideFiles,
                         ::testing::Values(GoldenCase{"golden.zwn", "ORVA ZWN 1.60", "golden.zwn.txt"},
                                           GoldenCase{"golden.zwp", "ORVA ZWP 1.60", "golden.zwp.txt"},
                                           GoldenCase{"golden.zwa", "ORVA ZWA 1.60", "golden.zwa.txt"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.FFile).substr(7); });

TEST(EncryptedFile, SavedFileReadsBackAndHasTheFraming) {
    TTempDir dir;
    const std::string text = "ScenarioDef\r\n{ zażółć }\r\n";
    ASSERT_TRUE(xr::SaveEncryptedFile(text, dir / "a.zwn", "ORVA ZWN 1.60", kPass));
    const std::string bytes = ReadFileBytes(dir / "a.zwn");
    // The file grows by exactly the identifier and the seed. The text size is counted in bytes, so
    // multi-byte letters count fully.
    EXPECT_EQ(bytes.size(), 13 + 16 + text.size());
    EXPECT_EQ(bytes.substr(0, 13), "ORVA ZWN 1.60");
    std::string back = "old:";
    // Loading appends to the buffer rather than replacing its contents.
    ASSERT_TRUE(xr::LoadEncryptedFile(dir / "a.zwn", back, kPass, "ORVA ZWN 1.60"));
    EXPECT_EQ(back, "old:" + text); // appended to what the buffer held
}

TEST(EncryptedFile, SavingReplacesTheOldFile) {
    TTempDir dir;
    ASSERT_TRUE(xr::SaveEncryptedFile("first, longer text", dir / "a.zwa", "ORVA ZWA 1.60", kPass));
    // The second body is shorter, so reading back "second" alone shows that no tail of the first
    // file remains.
    ASSERT_TRUE(xr::SaveEncryptedFile("second", dir / "a.zwa", "ORVA ZWA 1.60", kPass));
    std::string back;
    ASSERT_TRUE(xr::LoadEncryptedFile(dir / "a.zwa", back, kPass, "ORVA ZWA 1.60"));
    EXPECT_EQ(back, "second");
}

// One character of the identifier changed at each position: the version part after the 8th
// character is not compared, the first 8 are.
TEST(EncryptedFile, OnlyTheFirstEightIdentifierCharactersCount) {
    TTempDir dir;
    for (std::size_t pos = 0; pos < 13; ++pos) {
        std::string bytes = xr::MakeEncryptedFileBytes("body", "ORVA ZWP 1.60", kPass);
        // Fresh bytes are written each round, with '#' at one position from 0 to 12. Positions 0
        // to 7 must fail with one error box and an empty buffer; positions 8 to 12 must load.
        bytes[pos] = '#';
        WriteFileBytes(dir / "r.zwp", bytes);
        // The scope is created inside the loop, so each round counts only its own dialogs.
        xr::TXRScriptedDialogsScope dialogs;
        std::string back;
        const bool expected = pos >= 8;
        EXPECT_EQ(xr::LoadEncryptedFile(dir / "r.zwp", back, kPass, "ORVA ZWP 1.60"), expected) << "position " << pos;
        EXPECT_EQ(back, expected ? "body" : "") << "position " << pos;
        EXPECT_EQ(dialogs->Calls().size(), expected ? 0u : 1u) << "position " << pos;
    }
}

struct IdCase {
    const char* FName;
    const char* FInFile;
    const char* FExpected;
    bool FPasses;
};

// Names the row in test listings.
void PrintTo(const IdCase& AX, std::ostream* AOs) {
    *AOs << AX.FName;
}

class IdentifierTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(IdentifierTest, ComparesTheFirstEightCharactersWithoutCase) {
    xr::TXRScriptedDialogsScope dialogs;
    const std::string bytes = std::string(GetParam().FInFile) + "rest of file";
    // With the third argument true, a failed check shows exactly one dialog and a pass shows none.
    EXPECT_EQ(xr::CheckFileIDOfBytes(bytes, GetParam().FExpected, true), GetParam().FPasses);
    EXPECT_EQ(dialogs->Calls().size(), GetParam().FPasses ? 0u : 1u);
}

// MissingSpace shifts the first 8 characters, and ZeroForO differs from the expected text at the
// first character. ExpectedTooShort fails even though the file text begins with the expected 4
// characters.
INSTANTIATE_TEST_SUITE_P(Cases, IdentifierTest,
                         ::testing::Values(IdCase{"Same", "ORVA ZTW 1.60", "ORVA ZTW 1.60", true},
                                           IdCase{"LowerCase", "orva ztw 1.60", "ORVA ZTW 1.60", true},
                                           IdCase{"MixedCaseOtherVersion", "Orva Ztw 2.15", "ORVA ZTW 1.60", true},
                                           IdCase{"VersionIgnored", "ORVA ZTW xxxx", "ORVA ZTW 1.60", true},
                                           IdCase{"ReportForProject", "ORVA ZWP 1.60", "ORVA ZTW 1.60", false},
                                           IdCase{"ProjectForReport", "ORVA ZTW 1.60", "ORVA ZWP 1.60", false},
                                           IdCase{"MissingSpace", "ORVAZTW 1.600", "ORVA ZTW 1.60", false},
                                           IdCase{"ZeroForO", "0RVA ZTW 1.60", "ORVA ZTW 1.60", false},
                                           IdCase{"PolishLettersFoldCase",
                                                  "\xb3\xf3"
                                                  "dz ZTW 1.60",
                                                  "ŁÓDZ ZTW 1.60", true},
                                           IdCase{"ExpectedTooShort", "ORVA ZTW 1.60", "ORVA", false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.FName); });

TEST(EncryptedFile, InvalidIdentifierMessageInBothLanguages) {
    TTempDir dir;
    WriteFileBytes(dir / "x.zwn", xr::MakeEncryptedFileBytes("body", "ORVA ZWP 1.60", kPass));
    // The language is saved here because the loop changes it for every later test in the process.
    const std::uint8_t lang = yac::CurrentLang();
    for (const std::uint8_t language : {yac::LangPL, yac::LangEN}) {
        yac::SetCurrentLang(language);
        xr::TXRScriptedDialogsScope dialogs;
        std::string back = "unchanged";
        EXPECT_FALSE(xr::LoadEncryptedFile(dir / "x.zwn", back, kPass, "ORVA ZWN 1.60"));
        // On a failed identifier check the buffer keeps its contents.
        EXPECT_EQ(back, "unchanged");
        ASSERT_EQ(dialogs->Calls().size(), 1u);
        EXPECT_EQ(dialogs->Calls()[0].FCall, xr::TXRScriptedDialogs::TCallKind::ErrorBox);
        EXPECT_EQ(dialogs->Calls()[0].FText,
                  language == yac::LangPL ? "Nieprawidłowy identyfikator pliku!\r\n\r\nPlik nie zostanie wczytany."
                                          : kEnglishMessage);
    }
    yac::SetCurrentLang(lang);
}

TEST(EncryptedFile, MissingFileIsFalseWithoutAMessage) {
    TTempDir dir;
    xr::TXRScriptedDialogsScope dialogs;
    std::string back = "unchanged";
    EXPECT_FALSE(xr::LoadEncryptedFile(dir / "none.zwn", back, kPass, "ORVA ZWN 1.60"));
    EXPECT_EQ(back, "unchanged");
    EXPECT_TRUE(dialogs->Calls().empty());
    // The same missing file that loads silently as false makes CheckFileIDOfFile throw EYAC when
    // its third argument is false.
    EXPECT_THROW(xr::CheckFileIDOfFile(dir / "none.zwn", "ORVA ZWN 1.60", false), yac::EYAC);
}

// Files cut short: below 13 bytes the identifier test shows its message and raises a read error;
// from 13 to 28 bytes the seed is missing. Either way the caller's buffer keeps what it held.
TEST(EncryptedFile, TruncatedFilesRaiseAReadErrorNamingTheFile) {
    TTempDir dir;
    const std::string full = xr::MakeEncryptedFileBytes("body", "ORVA ZWN 1.60", kPass);
    // The sizes run from 0 to 28 because 29 bytes, identifier plus seed, is the smallest complete
    // file, as the next test checks.
    for (std::size_t size = 0; size < 29; ++size) {
        const auto path = dir / "cut.zwn";
        WriteFileBytes(path, full.substr(0, size));
        xr::TXRScriptedDialogsScope dialogs;
        std::string back = "unchanged";
        try {
            (void)xr::LoadEncryptedFile(path, back, kPass, "ORVA ZWN 1.60");
            ADD_FAILURE() << "no error for size " << size;
        } catch (const yac::EYAC& e) {
            // The error carries the path as given.
            EXPECT_EQ(e.File(), path.string());
            EXPECT_NE(e.BilingualText().find(size < 13 ? "identifier" : "seed"), std::string::npos) << e.what();
        }
        EXPECT_EQ(back, "unchanged") << size;
        EXPECT_EQ(dialogs->Calls().size(), size < 13 ? 1u : 0u) << size;
    }
}

TEST(EncryptedFile, ExactlyIdentifierAndSeedIsAnEmptyBody) {
    TTempDir dir;
    ASSERT_TRUE(xr::SaveEncryptedFile("", dir / "e.zwn", "ORVA ZWN 1.60", kPass));
    // An empty body gives a 29-byte file: 13 bytes of identifier and 16 of seed.
    EXPECT_EQ(ReadFileBytes(dir / "e.zwn").size(), 29u);
    std::string back;
    EXPECT_TRUE(xr::LoadEncryptedFile(dir / "e.zwn", back, kPass, "ORVA ZWN 1.60"));
    EXPECT_EQ(back, "");
}

TEST(EncryptedFile, LargeBodyCrossesChunksBothWays) {
    TTempDir dir;
    // The body is 8192 * 3 + 77 = 24653 bytes.
    const std::string text = xrtest::VectorPlaintext(8192 * 3 + 77);
    ASSERT_TRUE(xr::SaveEncryptedFile(text, dir / "big.zwp", "ORVA ZWP 1.60", kPass));
    std::string back;
    ASSERT_TRUE(xr::LoadEncryptedFile(dir / "big.zwp", back, kPass, "ORVA ZWP 1.60"));
    EXPECT_EQ(back, text);
    std::string fromBytes;
    // LoadEncryptedBytes must give the same body from the file's bytes held in memory.
    ASSERT_TRUE(xr::LoadEncryptedBytes(ReadFileBytes(dir / "big.zwp"), fromBytes, kPass, "ORVA ZWP 1.60"));
    EXPECT_EQ(fromBytes, text);
}

TEST(EncryptedFile, SaveIntoAnImpossibleFolderRaisesAndCreatesNothing) {
    TTempDir dir;
    WriteFileBytes(dir / "file", "x");
    // The target folder is a regular file, so saving throws, and the file keeps its single byte
    // "x".
    EXPECT_THROW(xr::SaveEncryptedFile("body", dir / "file" / "a.zwn", "ORVA ZWN 1.60", kPass), yac::EYAC);
    EXPECT_EQ(ReadFileBytes(dir / "file"), "x");
}

TEST(AppVersion, NamesAndVersion) {
    const auto app = xr::TXRAppVersion::Viewer();
    EXPECT_EQ(app.GetAppName(), "ORVA Quantello");
    EXPECT_EQ(app.GetAppVersion(), "v1.60.0211");
    // The full name is the app name, then the edition tag, then "v" and the version.
    EXPECT_EQ(app.GetFullAppName(), "ORVA Quantello [viewer] v1.60.0211");
    EXPECT_EQ(app.FAppRegID, "ZTW");
    // In the full name, the fourth argument follows the version after a dot: "2.1" and "7" become
    // v2.1.7.
    const auto other = xr::TXRAppVersion::CreateWith("X", "[pro]", "2.1", "7", "ABC", "p");
    EXPECT_EQ(other.GetFullAppName(), "ORVA X [pro] v2.1.7");
}

} // namespace
