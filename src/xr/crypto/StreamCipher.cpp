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

TStreamCipher::TStreamCipher(const TDerivedKey& key, Direction direction) : FDirection(direction) {
    FChain = EVP_CIPHER_CTX_new();
    FBlock = EVP_CIPHER_CTX_new();
    if (FChain == nullptr || FBlock == nullptr) {
        EVP_CIPHER_CTX_free(FChain);
        EVP_CIPHER_CTX_free(FBlock);
        OpenSslFailure("context");
    }
    try {
        if (EVP_EncryptInit_ex(FBlock, EVP_aes_256_ecb(), nullptr, key.data(), nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(FBlock, 0) != 1) {
            OpenSslFailure("key");
        }
        std::array<std::uint8_t, kBlockSize> ones;
        ones.fill(0xFF);
        EncryptBlock(ones.data(), FFeedback.data());
        const int encrypt = direction == Direction::Encrypt ? 1 : 0;
        if (EVP_CipherInit_ex(FChain, EVP_aes_256_cbc(), nullptr, key.data(), FFeedback.data(), encrypt) != 1 ||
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

void TStreamCipher::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) {
    int outLen = 0;
    if (EVP_EncryptUpdate(FBlock, out, &outLen, in, static_cast<int>(kBlockSize)) != 1 ||
        outLen != static_cast<int>(kBlockSize)) {
        OpenSslFailure("block");
    }
}

void TStreamCipher::Process(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
    if (size == 0) {
        return;
    }
    if (FFinished) {
        throw std::logic_error("TStreamCipher::Process: no data may follow a partial block");
    }
    const std::size_t whole = size - size % kBlockSize;
    std::size_t done = 0;
    while (done < whole) {
        // EVP takes int lengths: feed at most 1 GiB at a time.
        const std::size_t piece = std::min<std::size_t>(whole - done, std::size_t{1} << 30);
        // The last ciphertext block of this piece becomes the feedback; when decrypting in place
        // it must be kept before it is overwritten.
        if (FDirection == Direction::Decrypt) {
            std::memcpy(FFeedback.data(), in + done + piece - kBlockSize, kBlockSize);
        }
        int outLen = 0;
        if (EVP_CipherUpdate(FChain, out + done, &outLen, in + done, static_cast<int>(piece)) != 1 ||
            outLen != static_cast<int>(piece)) {
            OpenSslFailure("CBC");
        }
        if (FDirection == Direction::Encrypt) {
            std::memcpy(FFeedback.data(), out + done + piece - kBlockSize, kBlockSize);
        }
        done += piece;
    }
    if (done < size) {
        // 8-bit cipher feedback over the remaining bytes; the register starts as the last
        // ciphertext block.
        std::array<std::uint8_t, kBlockSize> mask;
        for (; done < size; ++done) {
            EncryptBlock(FFeedback.data(), mask.data());
            const std::uint8_t inByte = in[done];
            const auto outByte = static_cast<std::uint8_t>(inByte ^ mask[0]);
            const std::uint8_t cipherByte = FDirection == Direction::Encrypt ? outByte : inByte;
            std::memmove(FFeedback.data(), FFeedback.data() + 1, kBlockSize - 1);
            FFeedback[kBlockSize - 1] = cipherByte;
            out[done] = outByte;
        }
        SecureWipe(mask.data(), mask.size());
        FFinished = true;
    }
}

} // namespace xr::crypto
