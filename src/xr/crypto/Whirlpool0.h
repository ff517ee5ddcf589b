#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace xr::crypto {

// Whirlpool-0: the Whirlpool hash as first published in 2000 (its own S-box, diffusion matrix
// cir(1, 1, 3, 1, 5, 8, 9, 5), 10 rounds, 256-bit length field). The key derivation of every
// encrypted file is built on it. The later revisions of Whirlpool give different digests and cannot
// take its place.
class TWhirlpool0 {
public:
    static constexpr std::size_t kDigestSize = 64;
    using TDigest = std::array<std::uint8_t, kDigestSize>;

    TWhirlpool0() = default;
    TWhirlpool0(const TWhirlpool0&) = delete;
    TWhirlpool0& operator=(const TWhirlpool0&) = delete;
    // The state depends on what was hashed (the passphrase among it): wiped on destruction.
    ~TWhirlpool0();

    void Update(std::span<const std::uint8_t> AData);
    void Update(const void* AData, std::size_t ASize);
    // Pads, processes the last block(s) and returns the digest. The object is then reset.
    TDigest Final();
    // Starts a new computation.
    void Reset();

    // One-shot digest of a message.
    static TDigest Hash(std::span<const std::uint8_t> AData);
    static TDigest Hash(std::string_view AText);

private:
    void ProcessBlock(const std::uint8_t* ABlock);

    std::array<std::uint8_t, 64> FHash{};   // chaining state H
    std::array<std::uint8_t, 64> FBuffer{}; // pending message bytes
    std::size_t FBufferLen = 0;
    std::uint64_t FBitLenLow = 0;  // message length in bits, low 64 bits
    std::uint64_t FBitLenHigh = 0; // and the bits above (messages over 2 EiB)
};

} // namespace xr::crypto
