#include "xr/crypto/KeyDerivation.h"

#include <openssl/crypto.h>
#include <random>
#include <stdexcept>
#ifdef QUANTELLO_FUZZ_CHEAP_KEY_DERIVATION
#include <map>
#include <mutex>
#include <string>
#endif

#include "xr/crypto/Whirlpool0.h"

namespace xr::crypto {

namespace {

void FeedUInt32(TWhirlpool0& AHash, std::uint32_t AValue) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(AValue >> 24), static_cast<std::uint8_t>(AValue >> 16),
                                   static_cast<std::uint8_t>(AValue >> 8), static_cast<std::uint8_t>(AValue)};
    AHash.Update(bytes, sizeof bytes);
}

TDerivedKey DeriveKeyStandard(std::span<const std::uint8_t> APassword, std::span<const std::uint8_t, kSeedSize> ASeed) {
    if (APassword.size() > 0xFFFFFFFFu) {
        throw std::length_error("password too long");
    }
    TDerivedKey key;
    TWhirlpool0 hash;
    for (std::uint32_t i = 0; i < kKeySize; ++i) {
        FeedUInt32(hash, i);
        hash.Update(key.data(), i);
        FeedUInt32(hash, 1);
        FeedUInt32(hash, static_cast<std::uint32_t>(ASeed.size()));
        hash.Update(ASeed.data(), ASeed.size());
        FeedUInt32(hash, static_cast<std::uint32_t>(APassword.size()));
        hash.Update(APassword.data(), APassword.size());
        TWhirlpool0::TDigest digest = hash.Final();
        std::uint8_t folded = 0;
        for (const std::uint8_t b : digest) {
            folded ^= b;
        }
        key[i] = folded;
        SecureWipe(digest.data(), digest.size());
    }
    return key;
}

} // namespace

void SecureWipe(void* AData, std::size_t ASize) {
    OPENSSL_cleanse(AData, ASize);
}

#ifdef QUANTELLO_FUZZ_CHEAP_KEY_DERIVATION
// Fuzz builds only (such a build makes no programs): every key is derived once per password and seed
// and then remembered, so the fuzz targets of encrypted files, whose inputs mostly keep the seeds of
// their corpus, spend their time in the readers. The keys are the real ones, so every input behaves as
// in a release build and the corpus stays the one every other build replays.
TDerivedKey DeriveKey(std::span<const std::uint8_t> password, std::span<const std::uint8_t, kSeedSize> seed) {
    static std::mutex guard;
    static std::map<std::string, TDerivedKey, std::less<>> remembered;
    std::string id(reinterpret_cast<const char*>(seed.data()), seed.size());
    id.append(reinterpret_cast<const char*>(password.data()), password.size());
    const std::lock_guard lock(guard);
    if (const auto found = remembered.find(id); found != remembered.end()) {
        return found->second;
    }
    if (remembered.size() >= 65536) {
        remembered.clear(); // mutated seeds: bound the memory; the corpus seeds come back at once
    }
    return remembered.emplace(std::move(id), DeriveKeyStandard(password, seed)).first->second;
}
#else
TDerivedKey DeriveKey(std::span<const std::uint8_t> APassword, std::span<const std::uint8_t, kSeedSize> ASeed) {
    return DeriveKeyStandard(APassword, ASeed);
}
#endif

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
