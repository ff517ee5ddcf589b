#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace xr::crypto {

inline constexpr std::size_t kSeedSize = 16;
inline constexpr std::size_t kKeySize = 32;

// A fixed-size secret (derived key, seed) whose bytes are wiped when it goes away.
template <std::size_t N>
class TSecretBytes {
public:
    TSecretBytes() = default;
    TSecretBytes(const TSecretBytes& AOther) = default;
    TSecretBytes& operator=(const TSecretBytes& AOther) = default;
    ~TSecretBytes() { Wipe(); }

    std::uint8_t* data() { return FBytes.data(); }
    const std::uint8_t* data() const { return FBytes.data(); }
    static constexpr std::size_t size() { return N; }
    std::span<const std::uint8_t, N> Span() const { return std::span<const std::uint8_t, N>(FBytes); }
    std::uint8_t& operator[](std::size_t AI) { return FBytes[AI]; }
    std::uint8_t operator[](std::size_t AI) const { return FBytes[AI]; }

    void Wipe();

private:
    std::array<std::uint8_t, N> FBytes{};
};

using TSeed = TSecretBytes<kSeedSize>;
using TDerivedKey = TSecretBytes<kKeySize>;

// Overwrites memory so that the compiler cannot drop the writes.
void SecureWipe(void* AData, std::size_t ASize);

template <std::size_t N>
void TSecretBytes<N>::Wipe() {
    SecureWipe(FBytes.data(), FBytes.size());
}

// The 32-byte key of one encrypted stream. For each key byte i: Whirlpool-0 over i (4 bytes
// big-endian), the i key bytes made so far, 1, the seed length, the seed, the password length
// (each 4 bytes big-endian) and the password bytes; key byte i is the xor of the 64 digest bytes.
TDerivedKey DeriveKey(std::span<const std::uint8_t> APassword, std::span<const std::uint8_t, kSeedSize> ASeed);

// 16 unpredictable bytes for the seed of a new stream.
TSeed RandomSeed();

} // namespace xr::crypto
