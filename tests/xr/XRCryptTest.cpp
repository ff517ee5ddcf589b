/*
 * Tests the encryption layer at three levels: key derivation from a password and a 16-byte seed,
 * the seed-prefixed ciphertext produced by the byte and std::stream interfaces, and the
 * TStreamCipher those interfaces rest on. Published vectors fix the exact output for a fixed seed,
 * and they skip themselves when the build passphrase differs from the vector passphrase.
 * Length-parameterised cases check the size, the round trip and the prefix structure that whole
 * CBC blocks followed by an 8-bit feedback tail produce. The remaining tests cover random seeds, a
 * wrong password, input shorter than a seed, stream positions, one stream as both ends, and
 * chunked cipher calls.
 */
#include "xr/XRCrypt.h"

#include <array>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CryptTestSupport.h"
#include "xr/XRBuildConfig.h"
#include "xr/crypto/KeyDerivation.h"
#include "xr/crypto/StreamCipher.h"
#include "yac/YACClasses.h"

namespace {

using xrtest::FromHex;
using xrtest::ToHex;
using xrtest::VectorPlaintext;

// The passphrase comes from the build setting, so every test that compares against fixed bytes
// first checks it against the vector passphrase.
const std::string kPass = xr::build::kAppPassphrase;

// The fixed seed holds the bytes 0 to 15 and is used wherever output must repeat. It equals the
// first 16 bytes of every row in kStreamVectors.
constexpr std::array<std::uint8_t, 16> kSeed = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

TEST(KeyDerivation, PublishedKeyForSeed00To0F) {
    const std::string password = "PlumHarbourX";
    // The password and the seed are passed as byte spans. The derived key is compared as hex, so
    // its 64 hex digits mean 32 key bytes.
    const auto key = xr::crypto::DeriveKey(
        std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()), std::span(kSeed));
    EXPECT_EQ(ToHex(std::string_view(reinterpret_cast<const char*>(key.data()), key.size())),
              "e1c1b8440f06bc22911289c85a212eeb1dc8f4bf87ca70df505cb41f6a131403");
}

// Only the length is checked here, so any 12-character passphrase passes this test while the
// vector tests below skip.
TEST(KeyDerivation, PassphraseComesFromTheBuildSetting) {
    // The published vectors use the default passphrase; a build with another one cannot check them.
    EXPECT_EQ(kPass.size(), 12u);
}

// One published row: a plaintext length and the expected stream in hex. Spaces separate the seed
// from each 16-byte group, so the comparison relies on FromHex passing over them.
struct StreamVector {
    std::size_t FSize;
    const char* FStream; // seed + ciphertext, hex
};

// Names the row in test listings.
void PrintTo(const StreamVector& AX, std::ostream* AOs) {
    *AOs << AX.FSize << " bytes";
}

// The lengths 0, 5, 16, 17 and 40 cover an empty body, a part block, exactly one block, one block
// plus one tail byte, and two blocks plus an 8-byte tail. The 17-byte and 40-byte rows start with
// the same 16 ciphertext bytes as the 16-byte row.
const StreamVector kStreamVectors[] = {
    {0, "000102030405060708090a0b0c0d0e0f"},
    {5, "000102030405060708090a0b0c0d0e0f a5b88f1f07"},
    {16, "000102030405060708090a0b0c0d0e0f 25b08e12d329248e66554d78e63b7795"},
    {17, "000102030405060708090a0b0c0d0e0f 25b08e12d329248e66554d78e63b7795 99"},
    {40, "000102030405060708090a0b0c0d0e0f 25b08e12d329248e66554d78e63b7795 aca7ca4f960364bcf10d6982bf0a28b8 "
         "45fd149e83df022d"},
};

class StreamVectors : public ::testing::TestWithParam<StreamVector> {};

// With the fixed seed, encryption must reproduce the row byte for byte. Comparing hex strings
// keeps a mismatch readable in the failure output.
TEST_P(StreamVectors, EncryptsToThePublishedStream) {
    if (kPass != "PlumHarbourX") {
        GTEST_SKIP() << "built with a different application passphrase";
    }
    EXPECT_EQ(ToHex(xr::EncryptBytesWithSeed(VectorPlaintext(GetParam().FSize), kPass, kSeed)),
              ToHex(FromHex(GetParam().FStream)));
}

// DecryptBytes takes its seed from the first 16 bytes of the stream, so no seed is passed here.
TEST_P(StreamVectors, DecryptsThePublishedStream) {
    if (kPass != "PlumHarbourX") {
        GTEST_SKIP() << "built with a different application passphrase";
    }
    EXPECT_EQ(ToHex(xr::DecryptBytes(FromHex(GetParam().FStream), kPass)), ToHex(VectorPlaintext(GetParam().FSize)));
}

TEST_P(StreamVectors, StreamInterfaceDecryptsThePublishedStream) {
    if (kPass != "PlumHarbourX") {
        GTEST_SKIP() << "built with a different application passphrase";
    }
    // The stream interface receives the same bytes through an istringstream and must write the
    // same plaintext that DecryptBytes returns.
    std::istringstream source(FromHex(GetParam().FStream));
    std::ostringstream dest;
    xr::Decrypt(source, dest, kPass);
    EXPECT_EQ(ToHex(dest.str()), ToHex(VectorPlaintext(GetParam().FSize)));
}

// The name lambda gives each row a test name such as Bytes17.
INSTANTIATE_TEST_SUITE_P(Published, StreamVectors, ::testing::ValuesIn(kStreamVectors),
                         [](const auto& testInfo) { return "Bytes" + std::to_string(testInfo.param.FSize); });

// Edge cases of the mode, one row per plaintext length: the stream is the seed plus exactly n bytes;
// it decrypts back; the first 16 ciphertext bytes of any n >= 16 are the single CBC block, and the
// tail bytes are 8-bit feedback, so a shorter plaintext's ciphertext is a prefix of a longer one
// within the same block.
class StreamLengths : public ::testing::TestWithParam<std::size_t> {};

TEST_P(StreamLengths, SizeRoundTripAndPrefixStructure) {
    const std::size_t n = GetParam();
    const std::string plain = VectorPlaintext(n);
    const std::string stream = xr::EncryptBytesWithSeed(plain, kPass, kSeed);
    // No padding and no length field are added. For n = 5 the stream is 21 bytes: the unchanged
    // seed, then 5 ciphertext bytes.
    ASSERT_EQ(stream.size(), 16 + n);
    EXPECT_EQ(stream.substr(0, 16), std::string(reinterpret_cast<const char*>(kSeed.data()), 16));
    EXPECT_EQ(ToHex(xr::DecryptBytes(stream, kPass)), ToHex(plain));
    // Cipher feedback: the byte-shorter plaintext encrypts to a prefix (for n not at a block start).
    if (n % 16 != 0) {
        // For n = 17, the 16-byte plaintext gives a 32-byte stream, which must equal the first 32
        // bytes of the 33-byte stream. The condition n % 16 != 0 also excludes n = 0, where n - 1
        // would wrap around.
        const std::string shorter = xr::EncryptBytesWithSeed(VectorPlaintext(n - 1), kPass, kSeed);
        EXPECT_EQ(ToHex(stream.substr(0, shorter.size())), ToHex(shorter));
    }
    // Whole blocks are CBC: the first block does not depend on later plaintext.
    if (n >= 16) {
        // The first 32 bytes are the seed plus the first block. For n = 16 this compares the
        // stream with an identical encryption of itself.
        const std::string oneBlock = xr::EncryptBytesWithSeed(VectorPlaintext(16), kPass, kSeed);
        EXPECT_EQ(ToHex(stream.substr(0, 32)), ToHex(oneBlock));
    }
}

// Each boundary at 16, 32 and 8192 is taken one byte below, at, and one byte above. 8192 * 3 + 5
// adds a tail after three such units.
INSTANTIATE_TEST_SUITE_P(EdgeLengths, StreamLengths,
                         ::testing::Values(0, 1, 2, 3, 7, 8, 14, 15, 16, 17, 31, 32, 33, 8191, 8192, 8193,
                                           8192 * 3 + 5),
                         [](const auto& testInfo) { return "Bytes" + std::to_string(testInfo.param); });

// EncryptBytes picks its own seed, so the two seeds differ. Since the key is derived from the
// seed, the ciphertexts differ too, yet decryption needs only the password.
TEST(Stream, TwoEncryptionsDifferButDecryptAlike) {
    const std::string plain = VectorPlaintext(100);
    const std::string first = xr::EncryptBytes(plain, kPass);
    const std::string second = xr::EncryptBytes(plain, kPass);
    EXPECT_NE(first.substr(0, 16), second.substr(0, 16));
    EXPECT_NE(first.substr(16), second.substr(16));
    EXPECT_EQ(xr::DecryptBytes(first, kPass), plain);
    EXPECT_EQ(xr::DecryptBytes(second, kPass), plain);
}

// A wrong password is not reported. DecryptBytes still returns 50 bytes, and they differ from the
// plaintext.
TEST(Stream, OtherPasswordGivesOtherPlaintextOfTheSameLength) {
    const std::string plain = VectorPlaintext(50);
    const std::string stream = xr::EncryptBytes(plain, kPass);
    const std::string wrong = xr::DecryptBytes(stream, "PlumHarbourY");
    EXPECT_EQ(wrong.size(), plain.size());
    EXPECT_NE(wrong, plain);
}

TEST(Stream, StreamsAndBytesAgreeAcrossChunks) {
    // 8192 * 2 + 100 = 16484 bytes, so the encrypted stream must hold 16500 bytes, 16 of them
    // seed.
    const std::string plain = VectorPlaintext(8192 * 2 + 100);
    std::istringstream source(plain);
    std::ostringstream encrypted;
    xr::Encrypt(source, encrypted, kPass);
    ASSERT_EQ(encrypted.str().size(), plain.size() + 16);
    EXPECT_EQ(xr::DecryptBytes(encrypted.str(), kPass), plain);
    // And the seed of the stream reproduces it through the byte interface.
    std::array<std::uint8_t, 16> seed{};
    // The seed that Encrypt chose is read back from the stream so that EncryptBytesWithSeed can
    // reproduce the exact same bytes.
    std::copy_n(encrypted.str().begin(), 16, reinterpret_cast<char*>(seed.data()));
    EXPECT_EQ(xr::EncryptBytesWithSeed(plain, kPass, seed), encrypted.str());
}

TEST(Stream, EncryptStartsAtTheSourcePositionAndDecryptAppends) {
    std::istringstream source("skipTHE DATA");
    // Encrypt starts at the current get position, offset 4, so "skip" is never encrypted. Decrypt
    // then writes after the "kept:" already in the destination.
    source.seekg(4);
    std::ostringstream encrypted;
    xr::Encrypt(source, encrypted, kPass);
    std::istringstream back(encrypted.str());
    std::ostringstream plain;
    plain << "kept:";
    xr::Decrypt(back, plain, kPass);
    EXPECT_EQ(plain.str(), "kept:THE DATA");
}

TEST(Stream, DecryptOfLessThanASeedIsAReadError) {
    for (std::size_t n = 0; n < 16; ++n) {
        // Every length from 0 to 15 is shorter than the 16-byte seed, so both interfaces must
        // throw yac::EYAC. The third argument is the file name the error carries.
        EXPECT_THROW((void)xr::DecryptBytes(std::string(n, 'x'), kPass, "f.zwn"), yac::EYAC) << n;
        std::istringstream source(std::string(n, 'x'));
        std::ostringstream dest;
        EXPECT_THROW(xr::Decrypt(source, dest, kPass), yac::EYAC) << n;
    }
    try {
        (void)xr::DecryptBytes("short", kPass, "f.zwn");
        FAIL() << "no error";
    } catch (const yac::EYAC& e) {
        // The error keeps the given file name, and its bilingual text holds both a "[PL]" marker
        // and the word "seed".
        EXPECT_EQ(e.File(), "f.zwn");
        EXPECT_NE(e.BilingualText().find("[PL]"), std::string::npos);
        EXPECT_NE(e.BilingualText().find("seed"), std::string::npos);
    }
}

TEST(Stream, SameStreamAsSourceAndDestinationIsRefused) {
    std::stringstream both("data");
#ifdef NDEBUG
    EXPECT_THROW(xr::Encrypt(both, both, kPass), yac::EYAC);
    EXPECT_THROW(xr::Decrypt(both, both, kPass), yac::EYAC);
#else
    EXPECT_DEATH(xr::Encrypt(both, both, kPass), "ASource must be distinct to ADest");
    EXPECT_DEATH(xr::Decrypt(both, both, kPass), "ASource must be distinct to ADest");
#endif
}

TEST(StreamCipher, ChunkedEqualsWholeAndRefusesDataAfterAPartialBlock) {
    // An empty password is enough here, because only agreement between calls is checked, not fixed
    // output.
    const auto key = xr::crypto::DeriveKey({}, std::span(kSeed));
    const std::string plain = VectorPlaintext(1000);
    std::string whole = plain;
    std::string pieces = plain;
    {
        xr::crypto::TStreamCipher cipher(key, xr::crypto::TStreamCipher::TDirection::Encrypt);
        auto* p = reinterpret_cast<std::uint8_t*>(whole.data());
        // This call works in place. 1000 bytes are 62 whole blocks and an 8-byte tail. Once a part
        // block has been processed the cipher reports Finished, and any further Process throws
        // std::logic_error.
        cipher.Process(p, p, whole.size());
        EXPECT_TRUE(cipher.Finished());
        EXPECT_THROW(cipher.Process(p, p, 1), std::logic_error);
    }
    {
        xr::crypto::TStreamCipher cipher(key, xr::crypto::TStreamCipher::TDirection::Encrypt);
        auto* p = reinterpret_cast<std::uint8_t*>(pieces.data());
        // 160 and 16 are whole multiples of the block size, so Finished stays false. The last call
        // carries the remaining 824 bytes with the tail, and the pieces must equal the single-call
        // result.
        cipher.Process(p, p, 160);
        cipher.Process(p + 160, p + 160, 16);
        EXPECT_FALSE(cipher.Finished());
        cipher.Process(p + 176, p + 176, 1000 - 176);
    }
    EXPECT_EQ(ToHex(pieces), ToHex(whole));
    // The decryption writes into a separate buffer rather than in place, so both call forms are
    // used.
    xr::crypto::TStreamCipher decrypt(key, xr::crypto::TStreamCipher::TDirection::Decrypt);
    std::string back(whole.size(), '\0');
    decrypt.Process(reinterpret_cast<const std::uint8_t*>(whole.data()), reinterpret_cast<std::uint8_t*>(back.data()),
                    whole.size());
    EXPECT_EQ(back, plain);
}

} // namespace
