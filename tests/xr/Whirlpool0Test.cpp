/*
 * Checks a Whirlpool0 hash class against published digests for seven messages, both through the
 * one-shot Hash call and fed byte by byte through Update and Final. Further tests check that Final
 * starts a fresh computation, that the empty message does not hash to the later revisions'
 * digests, and that messages of 28 to 70 bytes give the same digest whether hashed at once or in
 * two pieces. Digests are compared as hex text built by DigestHex.
 */
#include "xr/crypto/Whirlpool0.h"

#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/CryptTestSupport.h"

namespace {

using xr::crypto::TWhirlpool0;

// Views the digest bytes as chars so the shared ToHex helper can turn them into text comparable
// with the table's strings.
std::string DigestHex(const TWhirlpool0::TDigest& ADigest) {
    return xrtest::ToHex(std::string_view(reinterpret_cast<const char*>(ADigest.data()), ADigest.size()));
}

// Concatenates ATimes copies; for zero or a negative count the loop never runs and the result is
// empty. Repeat("1234567890", 8) gives the 80-byte Digits80 message.
std::string Repeat(std::string_view AText, int ATimes) {
    std::string result;
    for (int i = 0; i < ATimes; ++i) {
        result += AText;
    }
    return result;
}

// FMessage is a std::string rather than a literal so that rows such as Digits80 can be built at
// start-up.
struct Vector {
    const char* FName;
    std::string FMessage;
    const char* FDigest;
};

// Names the row in test listings.
void PrintTo(const Vector& AX, std::ostream* AOs) {
    *AOs << AX.FName;
}

// The vectors published with the 2000 submission.
const Vector kVectors[] = {
    {"Empty", "",
     "b3e1ab6eaf640a34f784593f2074416accd3b8e62c620175fca0997b1ba2347339aa0d79e754c308209ea36811dfa40c1c32f1a2b900472"
     "5d987d3635165d3c8"},
    {"a", "a",
     "f4b620445ae62431dbd6dbcec64d2a3031cd2f48df5e755f30b3d069929ed4b4eda0ae65441bc86746021fb7f2167f84d67566efaba0"
     "03f0abb67a42a2ce5b13"},
    {"abc", "abc",
     "54ee18b0bbd4dd38a211699f2829793156e5842df502a2a25995c6c541f28cc050ff57d4af772dee7cedcc4c34c3b8ec06446c6657"
     "f2f36c2c06464399879b86"},
    {"MessageDigest", "message digest",
     "29e158ba336ce7f930115178a6c86019f0f413adb283d8f0798af06ca0a06d6d6f295a333b1c24bda2f429ac918a37"
     "48aef90f7a2c8bfb084d5f979cf4e7b2b5"},
    {"Alphabet", "abcdefghijklmnopqrstuvwxyz",
     "5ac9757e1407432daf348a972b8ad4a65c1123cf1f9b779c1ae7ee2d540f30b3cefa8f98dca5fbb4"
     "2084c5c2f161a7b40eb6b4a1fc7f9aaab92a4bb6002edc5e"},
    {"AlphaNumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "cae4175f09753de84974cfa968621092fe41ee9de913919c2b452e6cb424056721d640e563f628f29dd3bd0030837ae4ac14aa17308505a92"
     "e5f7a92f112be75"},
    {"Digits80", Repeat("1234567890", 8),
     "e5965b4565b041a0d459610e5e48e944c4830cd16feba02d9d263e7da8de6a6b88966709bf28a5328d9283"
     "12e7a172da4cff72fe6de02277dae4b1dba49689a2"},
};

class Whirlpool0Vectors : public ::testing::TestWithParam<Vector> {};

TEST_P(Whirlpool0Vectors, OneShotDigestMatchesPublishedVector) {
    EXPECT_EQ(DigestHex(TWhirlpool0::Hash(GetParam().FMessage)), GetParam().FDigest);
}

// Feeding the message byte by byte crosses every block and padding boundary the one-shot call
// does not.
TEST_P(Whirlpool0Vectors, PiecewiseDigestMatchesPublishedVector) {
    TWhirlpool0 hash;
    // One Update call per byte, so every internal buffer boundary is reached from a partial block.
    for (const char c : GetParam().FMessage) {
        hash.Update(&c, 1);
    }
    EXPECT_EQ(DigestHex(hash.Final()), GetParam().FDigest);
}

// The name generator uses FName, so a row shows up as, for example,
// Published/Whirlpool0Vectors.OneShotDigestMatchesPublishedVector/Empty.
INSTANTIATE_TEST_SUITE_P(Published, Whirlpool0Vectors, ::testing::ValuesIn(kVectors),
                         [](const auto& testInfo) { return std::string(testInfo.param.FName); });

TEST(Whirlpool0, FinalResetsForANewComputation) {
    TWhirlpool0 hash;
    hash.Update("junk", 4);
    (void)hash.Final();
    hash.Update("abc", 3);
    // Passes only if no trace of "junk" remains, since kVectors[2] is the digest of "abc" alone.
    EXPECT_EQ(DigestHex(hash.Final()), kVectors[2].FDigest);
}

// The 2001 revision and the standardized Whirlpool hash "" to these; the 2000 version must not.
TEST(Whirlpool0, DiffersFromTheLaterRevisions) {
    const std::string empty = DigestHex(TWhirlpool0::Hash(std::string_view()));
    // Checks both the leading eight hex digits and the full digest.
    EXPECT_NE(empty.substr(0, 8), "470f0409");
    EXPECT_NE(empty, "19fa61d75522a4669b44e39c1d2e1726c530232130d407f89afee0964997f7a73e83be698b288febcf88e3e03c4f0757"
                     "ea8964e59b63d93708b138cc42a66eb3");
}

// Messages around the 32-byte boundary of the length field: the 0x80 byte then fits in the block or
// forces an extra one. Every length must give a distinct digest and the same digest piecewise.
TEST(Whirlpool0, LengthsAroundThePaddingBoundary) {
    std::string previous;
    for (int length = 28; length <= 70; ++length) {
        const std::string message(static_cast<std::size_t>(length), 'x');
        const std::string oneShot = DigestHex(TWhirlpool0::Hash(message));
        TWhirlpool0 hash;
        // Every length here exceeds 17, so the split is always 17 bytes then the rest; length 28
        // gives 17 and 11.
        hash.Update(message.data(), 17 % message.size());
        hash.Update(message.data() + 17 % message.size(), message.size() - 17 % message.size());
        EXPECT_EQ(DigestHex(hash.Final()), oneShot) << "length " << length;
        // Each digest is compared only with the one for the length just below it.
        EXPECT_NE(oneShot, previous) << "length " << length;
        previous = oneShot;
    }
}

} // namespace
