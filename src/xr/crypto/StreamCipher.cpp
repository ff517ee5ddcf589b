/*
 * Implements TStreamCipher with two OpenSSL contexts under one key: an AES-256-ECB context used as
 * a bare block function, and an AES-256-CBC context in the chosen direction. The constructor
 * encrypts a block of 0xFF bytes to get the initialization vector, which also seeds FFeedback.
 * Process sends the whole blocks of each call through CBC and copies the last ciphertext block
 * into FFeedback. It then runs any trailing bytes through 8-bit cipher feedback from that register
 * and sets FFinished, so a later non-empty call throws.
 */
#include "xr/crypto/StreamCipher.h"

#include <algorithm>
#include <cstring>
#include <openssl/evp.h>
#include <stdexcept>
#include <string>

namespace xr::crypto {

namespace {

// Each OpenSSL failure becomes a std::runtime_error that names the failing step.
[[noreturn]] void OpenSslFailure(const char* AWhat) {
    throw std::runtime_error(std::string("AES (OpenSSL) failed: ") + AWhat);
}

} // namespace

TStreamCipher::TStreamCipher(const TDerivedKey& AKey, TDirection ADirection) : FDirection(ADirection) {
    FChain = EVP_CIPHER_CTX_new();
    FBlock = EVP_CIPHER_CTX_new();
    // Both contexts are freed because only one may have been allocated, and the destructor does
    // not run when a constructor throws.
    if (FChain == nullptr || FBlock == nullptr) {
        EVP_CIPHER_CTX_free(FChain);
        EVP_CIPHER_CTX_free(FBlock);
        OpenSslFailure("context");
    }
    // Any throw from here on, including one from EncryptBlock, frees both contexts and wipes the
    // vector before it propagates.
    try {
        // Padding is off so that every 16 input bytes give exactly 16 output bytes, which
        // EncryptBlock checks.
        if (EVP_EncryptInit_ex(FBlock, EVP_aes_256_ecb(), nullptr, AKey.data(), nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(FBlock, 0) != 1) {
            OpenSslFailure("key");
        }
        std::array<std::uint8_t, kBlockSize> ones;
        ones.fill(0xFF);
        // The vector is AES(key, 16 × 0xFF). Keeping it in FFeedback lets a stream shorter than
        // one block start its cipher feedback from it.
        EncryptBlock(ones.data(), FFeedback.data());
        const int encrypt = ADirection == TDirection::Encrypt ? 1 : 0;
        // Padding is off because Process only passes whole blocks to CBC and handles the tail
        // itself.
        if (EVP_CipherInit_ex(FChain, EVP_aes_256_cbc(), nullptr, AKey.data(), FFeedback.data(), encrypt) != 1 ||
            EVP_CIPHER_CTX_set_padding(FChain, 0) != 1) {
            OpenSslFailure("key");
        }
    } catch (...) {
        EVP_CIPHER_CTX_free(FChain);
        EVP_CIPHER_CTX_free(FBlock);
        SecureWipe(FFeedback.data(), FFeedback.size());
        throw;
    }
}

TStreamCipher::~TStreamCipher() {
    EVP_CIPHER_CTX_free(FChain);
    EVP_CIPHER_CTX_free(FBlock);
    SecureWipe(FFeedback.data(), FFeedback.size());
}

// The ECB context always encrypts, because cipher feedback uses the forward cipher in both
// directions.
void TStreamCipher::EncryptBlock(const std::uint8_t* AIn, std::uint8_t* AOut) {
    int outLen = 0;
    if (EVP_EncryptUpdate(FBlock, AOut, &outLen, AIn, static_cast<int>(kBlockSize)) != 1 ||
        outLen != static_cast<int>(kBlockSize)) {
        OpenSslFailure("block");
    }
}

// For example, ASize 40 gives whole 32: two blocks go through CBC, the last 8 bytes go through
// cipher feedback, and the cipher is then finished.
void TStreamCipher::Process(const std::uint8_t* AIn, std::uint8_t* AOut, std::size_t ASize) {
    // An empty call returns before the finished check, so it is accepted even after a partial
    // block.
    if (ASize == 0) {
        return;
    }
    if (FFinished) {
        throw std::logic_error("TStreamCipher::Process: no data may follow a partial block");
    }
    const std::size_t whole = ASize - ASize % kBlockSize;
    std::size_t done = 0;
    while (done < whole) {
        // EVP takes int lengths: feed at most 1 GiB at a time.
        const std::size_t piece = std::min<std::size_t>(whole - done, std::size_t{1} << 30);
        // The last ciphertext block of this piece becomes the feedback; when decrypting in place
        // it must be kept before it is overwritten.
        if (FDirection == TDirection::Decrypt) {
            // This copy is taken before CipherUpdate because with in == out that block would
            // already be plaintext afterwards.
            std::memcpy(FFeedback.data(), AIn + done + piece - kBlockSize, kBlockSize);
        }
        int outLen = 0;
        if (EVP_CipherUpdate(FChain, AOut + done, &outLen, AIn + done, static_cast<int>(piece)) != 1 ||
            outLen != static_cast<int>(piece)) {
            OpenSslFailure("CBC");
        }
        if (FDirection == TDirection::Encrypt) {
            // When encrypting, the ciphertext is the output, so it is read after the update.
            std::memcpy(FFeedback.data(), AOut + done + piece - kBlockSize, kBlockSize);
        }
        done += piece;
    }
    if (done < ASize) {
        // 8-bit cipher feedback over the remaining bytes; the register starts as the last
        // ciphertext block.
        std::array<std::uint8_t, kBlockSize> mask;
        for (; done < ASize; ++done) {
            // Each byte costs one block encryption of the register, and only the mask's first byte
            // is used.
            EncryptBlock(FFeedback.data(), mask.data());
            const std::uint8_t inByte = AIn[done];
            const auto outByte = static_cast<std::uint8_t>(inByte ^ mask[0]);
            // The register always takes the ciphertext byte: the output when encrypting, the input
            // when decrypting.
            const std::uint8_t cipherByte = FDirection == TDirection::Encrypt ? outByte : inByte;
            std::memmove(FFeedback.data(), FFeedback.data() + 1, kBlockSize - 1);
            FFeedback[kBlockSize - 1] = cipherByte;
            AOut[done] = outByte;
        }
        SecureWipe(mask.data(), mask.size());
        // This is set only after a tail is processed; calls with only whole blocks leave the
        // cipher open.
        FFinished = true;
    }
}

} // namespace xr::crypto
