#include "xr/crypto/KeyDerivation.h"

#include <openssl/crypto.h>
#include <random>
#include <stdexcept>

#include "xr/crypto/Whirlpool0.h"

namespace xr::crypto {

namespace {

void FeedUInt32(TWhirlpool0& hash, std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    hash.Update(bytes, sizeof bytes);
}

} // namespace

void SecureWipe(void* data, std::size_t size) {
    OPENSSL_cleanse(data, size);
}

TDerivedKey DeriveKey(std::span<const std::uint8_t> password, std::span<const std::uint8_t, kSeedSize> seed) {
    if (password.size() > 0xFFFFFFFFu) {
        throw std::length_error("password too long");
    }
    TDerivedKey key;
    TWhirlpool0 hash;
    for (std::uint32_t i = 0; i < kKeySize; ++i) {
        FeedUInt32(hash, i);
        hash.Update(key.data(), i);
        FeedUInt32(hash, 1);
        FeedUInt32(hash, static_cast<std::uint32_t>(seed.size()));
        hash.Update(seed.data(), seed.size());
        FeedUInt32(hash, static_cast<std::uint32_t>(password.size()));
        hash.Update(password.data(), password.size());
        TWhirlpool0::Digest digest = hash.Final();
        std::uint8_t folded = 0;
        for (const std::uint8_t b : digest) {
            folded ^= b;
        }
        key[i] = folded;
        SecureWipe(digest.data(), digest.size());
    }
    return key;
}

TSeed RandomSeed() {
    // std::random_device reads the operating system's generator (getrandom / /dev/urandom) here.
    std::random_device device;
    TSeed seed;
    for (std::size_t i = 0; i < seed.size(); i += 4) {
        const std::uint32_t r = device();
        for (std::size_t k = 0; k < 4; ++k) {
            seed[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
        }
    }
    return seed;
}

} // namespace xr::crypto
