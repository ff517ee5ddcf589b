/*
 * Implements Whirlpool-0 over rows held as 64-bit words. At compile time, MakeTables merges the
 * S-box and the diffusion row into one lookup table per column and takes the round constants from
 * the S-box. RoundCore applies substitution, the cyclical permutation and diffusion with 64
 * lookups. ProcessBlock runs the key schedule and the state rounds in lockstep and then feeds
 * forward into FHash. Update buffers bytes into 64-byte blocks and keeps a 128-bit bit count, and
 * Final pads, writes the length, returns FHash and resets the object for reuse.
 */
#include "xr/crypto/Whirlpool0.h"

#include <algorithm>
#include <cstring>
#include <openssl/crypto.h>

namespace xr::crypto {

namespace {

// The S-box of the 2000 submission, row by row.
constexpr std::uint8_t kSBox[256] = {
    0x68, 0xD0, 0xEB, 0x2B, 0x48, 0x9D, 0x6A, 0xE4, 0xE3, 0xA3, 0x56, 0x81, 0x7D, 0xF1, 0x85, 0x9E, //
    0x2C, 0x8E, 0x78, 0xCA, 0x17, 0xA9, 0x61, 0xD5, 0x5D, 0x0B, 0x8C, 0x3C, 0x77, 0x51, 0x22, 0x42, //
    0x3F, 0x54, 0x41, 0x80, 0xCC, 0x86, 0xB3, 0x18, 0x2E, 0x57, 0x06, 0x62, 0xF4, 0x36, 0xD1, 0x6B, //
    0x1B, 0x65, 0x75, 0x10, 0xDA, 0x49, 0x26, 0xF9, 0xCB, 0x66, 0xE7, 0xBA, 0xAE, 0x50, 0x52, 0xAB, //
    0x05, 0xF0, 0x0D, 0x73, 0x3B, 0x04, 0x20, 0xFE, 0xDD, 0xF5, 0xB4, 0x5F, 0x0A, 0xB5, 0xC0, 0xA0, //
    0x71, 0xA5, 0x2D, 0x60, 0x72, 0x93, 0x39, 0x08, 0x83, 0x21, 0x5C, 0x87, 0xB1, 0xE0, 0x00, 0xC3, //
    0x12, 0x91, 0x8A, 0x02, 0x1C, 0xE6, 0x45, 0xC2, 0xC4, 0xFD, 0xBF, 0x44, 0xA1, 0x4C, 0x33, 0xC5, //
    0x84, 0x23, 0x7C, 0xB0, 0x25, 0x15, 0x35, 0x69, 0xFF, 0x94, 0x4D, 0x70, 0xA2, 0xAF, 0xCD, 0xD6, //
    0x6C, 0xB7, 0xF8, 0x09, 0xF3, 0x67, 0xA4, 0xEA, 0xEC, 0xB6, 0xD4, 0xD2, 0x14, 0x1E, 0xE1, 0x24, //
    0x38, 0xC6, 0xDB, 0x4B, 0x7A, 0x3A, 0xDE, 0x5E, 0xDF, 0x95, 0xFC, 0xAA, 0xD7, 0xCE, 0x07, 0x0F, //
    0x3D, 0x58, 0x9A, 0x98, 0x9C, 0xF2, 0xA7, 0x11, 0x7E, 0x8B, 0x43, 0x03, 0xE2, 0xDC, 0xE5, 0xB2, //
    0x4E, 0xC7, 0x6D, 0xE9, 0x27, 0x40, 0xD8, 0x37, 0x92, 0x8F, 0x01, 0x1D, 0x53, 0x3E, 0x59, 0xC1, //
    0x4F, 0x32, 0x16, 0xFA, 0x74, 0xFB, 0x63, 0x9F, 0x34, 0x1A, 0x2A, 0x5A, 0x8D, 0xC9, 0xCF, 0xF6, //
    0x90, 0x28, 0x88, 0x9B, 0x31, 0x0E, 0xBD, 0x4A, 0xE8, 0x96, 0xA6, 0x0C, 0xC8, 0x79, 0xBC, 0xBE, //
    0xEF, 0x6E, 0x46, 0x97, 0x5B, 0xED, 0x19, 0xD9, 0xAC, 0x99, 0xA8, 0x29, 0x64, 0x1F, 0xAD, 0x55, //
    0x13, 0xBB, 0xF7, 0x6F, 0xB9, 0x47, 0x2F, 0xEE, 0xB8, 0x7B, 0x89, 0x30, 0xD3, 0x7F, 0x76, 0x82, //
};

// First row of the circulant diffusion matrix.
constexpr std::uint8_t kDiffusion[8] = {1, 1, 3, 1, 5, 8, 9, 5};
constexpr int kRounds = 10;

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1.
constexpr std::uint8_t GfMul(std::uint8_t AA, std::uint8_t AB) {
    // This is shift-and-add multiplication. When x overflows into bit 8, xor with 0x11D reduces
    // it. For example, GfMul(0x80, 2): x becomes 0x100, then 0x100 ^ 0x11D = 0x1D, and the result
    // is 0x1D.
    unsigned result = 0;
    unsigned x = AA;
    while (AB != 0) {
        if ((AB & 1) != 0) {
            result ^= x;
        }
        x <<= 1;
        if ((x & 0x100) != 0) {
            x ^= 0x11D;
        }
        AB = static_cast<std::uint8_t>(AB >> 1);
    }
    return static_cast<std::uint8_t>(result);
}

constexpr std::uint64_t RotateRight(std::uint64_t AV, unsigned ABits) {
    // A zero rotation is returned as is, because shifting a 64-bit value by 64 is undefined.
    return ABits == 0 ? AV : (AV >> ABits) | (AV << (64 - ABits));
}

// A row of the state is one 64-bit word, column 0 in the most significant byte. The table
// kRowTable[j][x] is the contribution of byte x standing in column j of a row before the round's
// substitution, permutation and diffusion: the row S[x] * cir(...) shifted right by j columns.
struct TTables {
    // FRow[j] is FRow[0] rotated right by 8·j bits, so one lookup places a byte's diffused row at
    // column j.
    std::uint64_t FRow[8][256]{};
    std::uint64_t FRoundConstant[kRounds]{};
};

// This runs in constant evaluation, so the tables are fixed data with no run-time initialization.
constexpr TTables MakeTables() {
    TTables t{};
    for (int x = 0; x < 256; ++x) {
        std::uint64_t v = 0;
        for (int k = 0; k < 8; ++k) {
            // Column k of v gets S[x]·kDiffusion[k], with k = 0 in the most significant byte.
            v = (v << 8) | GfMul(kSBox[x], kDiffusion[k]);
        }
        for (unsigned j = 0; j < 8; ++j) {
            t.FRow[j][x] = RotateRight(v, 8 * j);
        }
    }
    for (int r = 0; r < kRounds; ++r) {
        std::uint64_t v = 0;
        for (int k = 0; k < 8; ++k) {
            // Round r's constant is S-box entries 8r to 8r+7 packed into row 0, so the ten rounds
            // use entries 0 to 79. The other rows are zero, which is why ProcessBlock adds the
            // constant to tmp[0] only.
            v = (v << 8) | kSBox[8 * r + k];
        }
        t.FRoundConstant[r] = v;
    }
    return t;
}

constexpr TTables kTables = MakeTables();

// Byte 0 lands in the most significant byte, which matches the column-0-first layout of a row.
std::uint64_t LoadBigEndian(const std::uint8_t* AP) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 8) | AP[i];
    }
    return v;
}

void StoreBigEndian(std::uint64_t AV, std::uint8_t* AP) {
    for (int i = 7; i >= 0; --i) {
        AP[i] = static_cast<std::uint8_t>(AV);
        AV >>= 8;
    }
}

// One round transformation without the key addition: substitution, the cyclical permutation
// (column j moves down by j rows) and the diffusion of each row.
void RoundCore(const std::uint64_t AIn[8], std::uint64_t AOut[8]) {
    for (int i = 0; i < 8; ++i) {
        std::uint64_t v = 0;
        for (int j = 0; j < 8; ++j) {
            // Output row i takes column j from row (i − j) mod 8; the & 7 wraps negatives, so i =
            // 1, j = 3 reads row 6. The shift 56 − 8j picks column j's byte.
            const auto byte = static_cast<std::uint8_t>(AIn[(i - j) & 7] >> (56 - 8 * j));
            v ^= kTables.FRow[j][byte];
        }
        AOut[i] = v;
    }
}

} // namespace

TWhirlpool0::~TWhirlpool0() {
    OPENSSL_cleanse(FHash.data(), FHash.size());
    OPENSSL_cleanse(FBuffer.data(), FBuffer.size());
}

void TWhirlpool0::Reset() {
    OPENSSL_cleanse(FHash.data(), FHash.size());
    OPENSSL_cleanse(FBuffer.data(), FBuffer.size());
    FBufferLen = 0;
    FBitLenLow = 0;
    FBitLenHigh = 0;
}

void TWhirlpool0::ProcessBlock(const std::uint8_t* ABlock) {
    // key starts as the chaining value H and state as m xor H. Each round advances the key first,
    // then uses the new key in the state round.
    std::uint64_t key[8];
    std::uint64_t state[8];
    std::uint64_t message[8];
    std::uint64_t tmp[8];
    for (int i = 0; i < 8; ++i) {
        key[i] = LoadBigEndian(FHash.data() + 8 * i);
        message[i] = LoadBigEndian(ABlock + 8 * i);
        state[i] = message[i] ^ key[i];
    }
    for (int r = 0; r < kRounds; ++r) {
        RoundCore(key, tmp);
        tmp[0] ^= kTables.FRoundConstant[r];
        // The next round key must be copied out of tmp before tmp is reused for the state round.
        std::memcpy(key, tmp, sizeof key);
        RoundCore(state, tmp);
        for (int i = 0; i < 8; ++i) {
            state[i] = tmp[i] ^ key[i];
        }
    }
    // Miyaguchi-Preneel: H = W_H(m) xor H xor m.
    for (int i = 0; i < 8; ++i) {
        // The feed-forward reads the old H before it is overwritten word by word. Each word uses
        // only its own index, so the order is safe.
        StoreBigEndian(state[i] ^ message[i] ^ LoadBigEndian(FHash.data() + 8 * i), FHash.data() + 8 * i);
    }
    // The locals hold values derived from the message, so they are cleansed before the stack frame
    // is reused.
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(state, sizeof state);
    OPENSSL_cleanse(message, sizeof message);
    OPENSSL_cleanse(tmp, sizeof tmp);
}

void TWhirlpool0::Update(const void* AData, std::size_t ASize) {
    const auto* p = static_cast<const std::uint8_t*>(AData);
    // The bit count is a 128-bit pair: the low word takes ASize·8 with a carry when it wraps.
    // ASize >> 61 adds the three top bits that the shift by 3 drops.
    const std::uint64_t bits = static_cast<std::uint64_t>(ASize) << 3;
    const std::uint64_t before = FBitLenLow;
    FBitLenLow += bits;
    FBitLenHigh += (static_cast<std::uint64_t>(ASize) >> 61) + (FBitLenLow < before ? 1 : 0);
    while (ASize > 0) {
        const std::size_t take = std::min(ASize, FBuffer.size() - FBufferLen);
        std::memcpy(FBuffer.data() + FBufferLen, p, take);
        FBufferLen += take;
        p += take;
        ASize -= take;
        // A block is processed as soon as the buffer is full, so FBufferLen stays below 64 between
        // calls and Final always has room for the 0x80 byte.
        if (FBufferLen == FBuffer.size()) {
            ProcessBlock(FBuffer.data());
            FBufferLen = 0;
        }
    }
}

void TWhirlpool0::Update(std::span<const std::uint8_t> AData) {
    Update(AData.data(), AData.size());
}

TWhirlpool0::TDigest TWhirlpool0::Final() {
    // The padding is a 0x80 byte followed by zeros. If it leaves more than 32 bytes pending, there
    // is no room for the 32-byte length field, so an extra block is processed. For example, 31
    // pending bytes become 32 and fit, but 32 become 33 and need the extra block.
    FBuffer[FBufferLen++] = 0x80;
    if (FBufferLen > 32) {
        std::memset(FBuffer.data() + FBufferLen, 0, FBuffer.size() - FBufferLen);
        ProcessBlock(FBuffer.data());
        FBufferLen = 0;
    }
    // Bytes 32 to 47 stay zero: the upper half of the 256-bit length field, which the 128-bit
    // count never fills.
    std::memset(FBuffer.data() + FBufferLen, 0, FBuffer.size() - FBufferLen);
    // The length field: 256 bits, big-endian, in the last 32 bytes.
    StoreBigEndian(FBitLenHigh, FBuffer.data() + 48);
    StoreBigEndian(FBitLenLow, FBuffer.data() + 56);
    ProcessBlock(FBuffer.data());
    TDigest digest{};
    std::memcpy(digest.data(), FHash.data(), digest.size());
    // Reset returns FHash to all zeros, the starting chaining value, so the same object can hash a
    // new message.
    Reset();
    return digest;
}

TWhirlpool0::TDigest TWhirlpool0::Hash(std::span<const std::uint8_t> AData) {
    TWhirlpool0 hash;
    hash.Update(AData);
    return hash.Final();
}

TWhirlpool0::TDigest TWhirlpool0::Hash(std::string_view AText) {
    TWhirlpool0 hash;
    hash.Update(AText.data(), AText.size());
    return hash.Final();
}

} // namespace xr::crypto
