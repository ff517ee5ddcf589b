#include "xr/crypto/StreamCipher.h"

#include <algorithm>
#include <cstring>
#include <openssl/evp.h>
#include <stdexcept>
#include <string>

namespace xr::crypto {

namespace {

[[noreturn]] void OpenSslFailure(const char* what) {
    throw std::runtime_error(std::string("AES (OpenSSL) failed: ") + what);
}

} // namespace

TStreamCipher::TStreamCipher(const TDerivedKey& key, Direction direction) : fDirection(direction) {
    fChain = EVP_CIPHER_CTX_new();
    fBlock = EVP_CIPHER_CTX_new();
    if (fChain == nullptr || fBlock == nullptr) {
        EVP_CIPHER_CTX_free(fChain);
        EVP_CIPHER_CTX_free(fBlock);
        OpenSslFailure("context");
    }
    try {
        if (EVP_EncryptInit_ex(fBlock, EVP_aes_256_ecb(), nullptr, key.data(), nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(fBlock, 0) != 1) {
            OpenSslFailure("key");
        }
        std::array<std::uint8_t, kBlockSize> ones;
        ones.fill(0xFF);
        EncryptBlock(ones.data(), fFeedback.data());
        const int encrypt = direction == Direction::Encrypt ? 1 : 0;
        if (EVP_CipherInit_ex(fChain, EVP_aes_256_cbc(), nullptr, key.data(), fFeedback.data(), encrypt) != 1 ||
            EVP_CIPHER_CTX_set_padding(fChain, 0) != 1) {
            OpenSslFailure("key");
        }
    } catch (...) {
        EVP_CIPHER_CTX_free(fChain);
        EVP_CIPHER_CTX_free(fBlock);
        SecureWipe(fFeedback.data(), fFeedback.size());
        throw;
    }
}

TStreamCipher::~TStreamCipher() {
    EVP_CIPHER_CTX_free(fChain);
    EVP_CIPHER_CTX_free(fBlock);
    SecureWipe(fFeedback.data(), fFeedback.size());
}

void TStreamCipher::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) {
    int outLen = 0;
    if (EVP_EncryptUpdate(fBlock, out, &outLen, in, static_cast<int>(kBlockSize)) != 1 ||
        outLen != static_cast<int>(kBlockSize)) {
        OpenSslFailure("block");
    }
}

void TStreamCipher::Process(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
    if (size == 0) {
        return;
    }
    if (fFinished) {
        throw std::logic_error("TStreamCipher::Process: no data may follow a partial block");
    }
    const std::size_t whole = size - size % kBlockSize;
    std::size_t done = 0;
    while (done < whole) {
        // EVP takes int lengths: feed at most 1 GiB at a time.
        const std::size_t piece = std::min<std::size_t>(whole - done, std::size_t{1} << 30);
        // The last ciphertext block of this piece becomes the feedback; when decrypting in place
        // it must be kept before it is overwritten.
        if (fDirection == Direction::Decrypt) {
            std::memcpy(fFeedback.data(), in + done + piece - kBlockSize, kBlockSize);
        }
        int outLen = 0;
        if (EVP_CipherUpdate(fChain, out + done, &outLen, in + done, static_cast<int>(piece)) != 1 ||
            outLen != static_cast<int>(piece)) {
            OpenSslFailure("CBC");
        }
        if (fDirection == Direction::Encrypt) {
            std::memcpy(fFeedback.data(), out + done + piece - kBlockSize, kBlockSize);
        }
        done += piece;
    }
    if (done < size) {
        // 8-bit cipher feedback over the remaining bytes; the register starts as the last
        // ciphertext block.
        std::array<std::uint8_t, kBlockSize> mask;
        for (; done < size; ++done) {
            EncryptBlock(fFeedback.data(), mask.data());
            const std::uint8_t inByte = in[done];
            const auto outByte = static_cast<std::uint8_t>(inByte ^ mask[0]);
            const std::uint8_t cipherByte = fDirection == Direction::Encrypt ? outByte : inByte;
            std::memmove(fFeedback.data(), fFeedback.data() + 1, kBlockSize - 1);
            fFeedback[kBlockSize - 1] = cipherByte;
            out[done] = outByte;
        }
        SecureWipe(mask.data(), mask.size());
        fFinished = true;
    }
}

} // namespace xr::crypto
