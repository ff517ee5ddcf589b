#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "xr/crypto/KeyDerivation.h"

// OpenSSL's cipher context, kept out of this header.
struct evp_cipher_ctx_st;

namespace xr::crypto {

// AES-256 under a derived key in the mode of the encrypted streams: the initialization vector is the
// encryption of 16 bytes 0xFF; whole 16-byte blocks are chained in CBC; a final partial block is
// handled in 8-bit cipher feedback whose register starts as the last ciphertext block (or the
// initialization vector). Data may be fed in pieces: every piece but the last must be a multiple
// of 16 bytes; once a partial block has been processed the cipher takes no more data.
class TStreamCipher {
public:
    enum class TDirection { Encrypt, Decrypt };
    static constexpr std::size_t kBlockSize = 16;
    // The piece size in which streams are processed: a multiple of the block size.
    static constexpr std::size_t kChunkSize = 8192;

    TStreamCipher(const TDerivedKey& AKey, TDirection ADirection);
    TStreamCipher(const TStreamCipher&) = delete;
    TStreamCipher& operator=(const TStreamCipher&) = delete;
    // Frees the OpenSSL contexts (which wipe the expanded key) and wipes the feedback register.
    ~TStreamCipher();

    // Encrypts or decrypts size bytes from in to out (in == out allowed; otherwise they must not
    // overlap). Throws std::logic_error when called after a partial block.
    void Process(const std::uint8_t* AIn, std::uint8_t* AOut, std::size_t ASize);
    bool Finished() const { return FFinished; }

private:
    void EncryptBlock(const std::uint8_t* AIn, std::uint8_t* AOut);

    TDirection FDirection;
    evp_cipher_ctx_st* FChain = nullptr; // AES-256-CBC without padding over whole blocks
    evp_cipher_ctx_st* FBlock = nullptr; // the bare block cipher (ECB) for the vector and the feedback tail
    std::array<std::uint8_t, kBlockSize> FFeedback{};
    bool FFinished = false;
};

} // namespace xr::crypto
