/*
 * Implements the seeded stream encryption and the identifier-framed file on top of a chunked
 * stream cipher. Every entry point reads or creates a 16-byte seed, derives a key from the
 * password bytes and that seed through MakeCipher, wipes the seed, and then runs the cipher over
 * the data one chunk at a time through a TChunk buffer that is wiped afterwards. ProcessStream
 * serves Encrypt and Decrypt. EncryptInto serves the byte and file writers. DecryptBytesInto and
 * DecryptStreamPieces serve the readers. A loader that appends to a caller's buffer cuts it back
 * to its old size when decryption throws.
 */
#include "xr/XRCrypt.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "xr/XRAtomicFile.h"
#include "xr/XRFilesID.h"
#include "xr/crypto/StreamCipher.h"
#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"

namespace xr {

namespace {

using crypto::kSeedSize;
using crypto::TStreamCipher;

// Shared bilingual messages, raised as yac::EYAC together with the file name where one is known.
const char* const kNoSeedText = "[PL]Zaszyfrowane dane są za krótkie: brakuje 16-bajtowego ziarna."
                                "[EN]The encrypted data is too short: the 16-byte seed is missing.";
const char* const kEarlyEndText = "[PL]Plik kończy się przed końcem zaszyfrowanych danych."
                                  "[EN]The file ends before the end of the encrypted data.";
const char* const kReadErrorText = "[PL]Błąd odczytu pliku.[EN]Error reading the file.";
const char* const kWriteErrorText = "[PL]Błąd zapisu danych.[EN]Error writing the data.";

// The password bytes: the passphrase in the 8-bit code page, wiped when no longer needed.
class TPasswordBytes {
public:
    // The UTF-8 passphrase is converted to the 8-bit code page first, so key derivation works on
    // code-page bytes and not on UTF-8.
    explicit TPasswordBytes(std::string_view APassword) : FBytes(yac::Utf8ToAnsi(APassword)) {}
    TPasswordBytes(const TPasswordBytes&) = delete;
    TPasswordBytes& operator=(const TPasswordBytes&) = delete;
    // Wipes the converted bytes on destruction; copying is deleted, so this class never holds a
    // second unwiped copy.
    ~TPasswordBytes() { crypto::SecureWipe(FBytes.data(), FBytes.size()); }
    std::span<const std::uint8_t> Span() const {
        return {reinterpret_cast<const std::uint8_t*>(FBytes.data()), FBytes.size()};
    }

private:
    std::string FBytes;
};

std::unique_ptr<TStreamCipher> MakeCipher(std::string_view APassword, const crypto::TSeed& ASeed,
                                          TStreamCipher::TDirection ADirection) {
    // The password bytes live only for this call: they are wiped when bytes goes out of scope,
    // after the key has been derived and the cipher built.
    const TPasswordBytes bytes(APassword);
    const crypto::TDerivedKey key = crypto::DeriveKey(bytes.Span(), ASeed.Span());
    return std::make_unique<TStreamCipher>(key, ADirection);
}

// A reusable chunk buffer that is wiped when it goes away (it holds plaintext).
class TChunk {
public:
    // The buffer is exactly one cipher chunk long, so each Process call works on at most
    // kChunkSize bytes.
    TChunk() : FData(TStreamCipher::kChunkSize) {}
    TChunk(const TChunk&) = delete;
    TChunk& operator=(const TChunk&) = delete;
    ~TChunk() { crypto::SecureWipe(FData.data(), FData.size()); }
    std::uint8_t* data() { return FData.data(); }
    char* Chars() { return reinterpret_cast<char*>(FData.data()); }

private:
    std::vector<std::uint8_t> FData;
};

// Reads up to size bytes; a short count only at the end of the stream.
std::size_t ReadSome(std::istream& AIn, char* AData, std::size_t ASize, const std::string& AFileName) {
    // A short read sets eof and fail but not bad. Only bad, a real I/O error, throws, so the
    // caller sees the end of the stream as a count below ASize.
    AIn.read(AData, static_cast<std::streamsize>(ASize));
    if (AIn.bad()) {
        throw yac::EYAC(kReadErrorText, AFileName);
    }
    return static_cast<std::size_t>(AIn.gcount());
}

void CheckDistinct(const std::ios& ASource, const std::ios& ADest, const char* AText) {
    // Compares the stream buffers, not the stream objects, so two streams that share one buffer
    // are refused as well.
    const bool distinct = ASource.rdbuf() != ADest.rdbuf();
    if (!distinct) {
#ifndef NDEBUG
        std::fprintf(stderr, "%s\n", text);
#endif
        assert(distinct && "contract violation");
        // Builds where the assert is compiled out still refuse, by throwing.
        throw yac::EYAC(AText);
    }
}

// Reads, transforms in place and writes chunk after chunk until a read comes back short. A source
// whose size is an exact multiple of kChunkSize ends with one empty read, which processes and
// writes zero bytes.
void ProcessStream(std::istream& ASource, std::ostream& ADest, TStreamCipher& ACipher, const std::string& AFileName) {
    TChunk chunk;
    for (;;) {
        const std::size_t got = ReadSome(ASource, chunk.Chars(), TStreamCipher::kChunkSize, AFileName);
        ACipher.Process(chunk.data(), chunk.data(), got);
        ADest.write(chunk.Chars(), static_cast<std::streamsize>(got));
        if (!ADest) {
            throw yac::EYAC(kWriteErrorText, AFileName);
        }
        if (got < TStreamCipher::kChunkSize) {
            break;
        }
    }
    // The short final read left eof and fail set on the source. Clearing only those two flags
    // leaves the stream usable for the caller and keeps bad, which ReadSome would already have
    // thrown on.
    ASource.clear(ASource.rdstate() & ~(std::ios::eofbit | std::ios::failbit));
}

void EncryptInto(std::string_view APlain, std::string& AOut, std::string_view APassword, const crypto::TSeed& ASeed) {
    const auto cipher = MakeCipher(APassword, ASeed, TStreamCipher::TDirection::Encrypt);
    // Appends to AOut instead of replacing it, so MakeEncryptedFileBytes can put the file
    // identifier in front. One reserve of seed plus plaintext size covers all of it, because the
    // ciphertext is as long as the plaintext.
    AOut.reserve(AOut.size() + kSeedSize + APlain.size());
    // The seed is stored in clear at the front, and the decrypting side reads it back to derive
    // the same key.
    AOut.append(reinterpret_cast<const char*>(ASeed.data()), kSeedSize);
    TChunk chunk;
    const auto* in = reinterpret_cast<const std::uint8_t*>(APlain.data());
    for (std::size_t done = 0; done < APlain.size(); done += TStreamCipher::kChunkSize) {
        const std::size_t piece = std::min(TStreamCipher::kChunkSize, APlain.size() - done);
        cipher->Process(in + done, chunk.data(), piece);
        AOut.append(chunk.Chars(), piece);
    }
}

} // namespace

void Encrypt(std::istream& ASource, std::ostream& ADest, std::string_view APassword, const std::string& AFileName) {
    CheckDistinct(ASource, ADest, "Encrypt(), ASource must be distinct to ADest");
    // A fresh random seed on each call makes two encryptions of the same data with the same
    // password differ.
    crypto::TSeed seed = crypto::RandomSeed();
    const auto cipher = MakeCipher(APassword, seed, TStreamCipher::TDirection::Encrypt);
    ADest.write(reinterpret_cast<const char*>(seed.data()), kSeedSize);
    if (!ADest) {
        throw yac::EYAC(kWriteErrorText, AFileName);
    }
    // The seed is wiped only after it has been written; the cipher already holds the key derived
    // from it.
    seed.Wipe();
    ProcessStream(ASource, ADest, *cipher, AFileName);
}

void Decrypt(std::istream& ASource, std::ostream& ADest, std::string_view APassword, const std::string& AFileName) {
    CheckDistinct(ASource, ADest, "Decrypt(), ASource must be distinct to ADest");
    crypto::TSeed seed;
    // Fewer than 16 bytes available means there is no complete seed, as with an empty stream.
    if (ReadSome(ASource, reinterpret_cast<char*>(seed.data()), kSeedSize, AFileName) < kSeedSize) {
        throw yac::EYAC(kNoSeedText, AFileName);
    }
    const auto cipher = MakeCipher(APassword, seed, TStreamCipher::TDirection::Decrypt);
    seed.Wipe();
    ProcessStream(ASource, ADest, *cipher, AFileName);
}

std::string EncryptBytes(std::string_view APlain, std::string_view APassword) {
    std::string out;
    EncryptInto(APlain, out, APassword, crypto::RandomSeed());
    return out;
}

std::string EncryptBytesWithSeed(std::string_view APlain, std::string_view APassword,
                                 std::span<const std::uint8_t, crypto::kSeedSize> ASeed) {
    crypto::TSeed seed;
    // Copies the caller's fixed-size seed into a TSeed, so EncryptInto treats it like a random
    // one.
    std::copy(ASeed.begin(), ASeed.end(), seed.data());
    std::string out;
    EncryptInto(APlain, out, APassword, seed);
    return out;
}

void DecryptBytesInto(std::string_view AEncrypted, std::string& ADest, std::string_view APassword,
                      const std::string& AFileName) {
    if (AEncrypted.size() < kSeedSize) {
        throw yac::EYAC(kNoSeedText, AFileName);
    }
    crypto::TSeed seed;
    // The first kSeedSize bytes are the seed; the rest, possibly empty, is ciphertext of plaintext
    // of equal length.
    std::copy(AEncrypted.begin(), AEncrypted.begin() + kSeedSize, reinterpret_cast<char*>(seed.data()));
    const auto cipher = MakeCipher(APassword, seed, TStreamCipher::TDirection::Decrypt);
    seed.Wipe();
    const std::string_view body = AEncrypted.substr(kSeedSize);
    ADest.reserve(ADest.size() + body.size());
    // Through a small buffer that stays in the cache: one pass over the output instead of a copy
    // followed by in-place decryption.
    TChunk chunk;
    const auto* in = reinterpret_cast<const std::uint8_t*>(body.data());
    for (std::size_t done = 0; done < body.size(); done += TStreamCipher::kChunkSize) {
        const std::size_t piece = std::min(TStreamCipher::kChunkSize, body.size() - done);
        cipher->Process(in + done, chunk.data(), piece);
        ADest.append(chunk.Chars(), piece);
    }
}

std::string DecryptBytes(std::string_view AEncrypted, std::string_view APassword, const std::string& AFileName) {
    std::string out;
    DecryptBytesInto(AEncrypted, out, APassword, AFileName);
    return out;
}

void DecryptStreamPieces(std::istream& ASource, std::uint64_t ASize, const std::function<void(std::uint64_t)>& ABegin,
                         const std::function<void(std::string_view)>& APiece, std::string_view APassword,
                         const std::string& AFileName) {
    crypto::TSeed seed;
    // ASize counts the seed, so a size of 16 means empty plaintext, and any smaller size is
    // refused before anything is read.
    if (ASize < kSeedSize ||
        ReadSome(ASource, reinterpret_cast<char*>(seed.data()), kSeedSize, AFileName) < kSeedSize) {
        throw yac::EYAC(kNoSeedText, AFileName);
    }
    const auto cipher = MakeCipher(APassword, seed, TStreamCipher::TDirection::Decrypt);
    seed.Wipe();
    // ABegin learns the plaintext size before any piece arrives, so a receiver can reserve space
    // once.
    ABegin(ASize - kSeedSize);
    TChunk chunk;
    for (std::uint64_t left = ASize - kSeedSize; left > 0;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, TStreamCipher::kChunkSize));
        // Each read must fill its request, because ASize promises how many bytes the source holds;
        // a short read means the source ended early.
        if (ReadSome(ASource, chunk.Chars(), want, AFileName) < want) {
            throw yac::EYAC(kEarlyEndText, AFileName);
        }
        cipher->Process(chunk.data(), chunk.data(), want);
        // The view points into the chunk buffer, which is reused for the next piece and wiped at
        // the end, so APiece must copy whatever it keeps.
        APiece(std::string_view(chunk.Chars(), want));
        left -= want;
    }
}

void DecryptStreamPart(std::istream& ASource, std::uint64_t ASize, std::string& ADest, std::string_view APassword,
                       const std::string& AFileName) {
    const std::size_t before = ADest.size();
    try {
        DecryptStreamPieces(
            ASource, ASize, [&ADest, before](std::uint64_t ASizeOut) { ADest.reserve(before + ASizeOut); },
            [&ADest](std::string_view APiece) { ADest.append(APiece); }, APassword, AFileName);
    } catch (...) {
        // Cuts ADest back to the caller's original length, dropping any partial plaintext appended
        // before the failure.
        ADest.resize(before);
        throw;
    }
}

bool LoadEncryptedBytes(std::string_view AFileBytes, std::string& AStream, std::string_view APassword,
                        std::string_view AFileID, bool AShowMessage, const std::string& AFileName) {
    // On an identifier mismatch, AStream is left untouched.
    if (!CheckFileIDOfBytes(AFileBytes, AFileID, AShowMessage, AFileName)) {
        return false;
    }
    const std::size_t before = AStream.size();
    try {
        // Skips the kFileIDSize identifier bytes; what remains is one encrypted stream.
        DecryptBytesInto(AFileBytes.substr(kFileIDSize), AStream, APassword, AFileName);
    } catch (...) {
        AStream.resize(before);
        throw;
    }
    return true;
}

bool LoadEncryptedFile(const std::filesystem::path& AFileName, std::string& AStream, std::string_view APassword,
                       std::string_view AFileID) {
    std::error_code ec;
    // A missing file gives a quiet false, and an error from the existence check counts as missing
    // too.
    if (!std::filesystem::exists(AFileName, ec)) {
        return false;
    }
    const std::string name = AFileName.string();
    std::ifstream file;
    // Only regular files: a pipe or a device under a file's name would block or never end.
    if (std::filesystem::is_regular_file(AFileName, ec)) {
        file.open(AFileName, std::ios::binary);
    }
    // A non-regular file is never opened, so it gets the same cannot-open error as an unreadable
    // one.
    if (!file.is_open() || !file) {
        throw yac::EYAC("[PL]Nie można otworzyć pliku.[EN]Cannot open the file.", name);
    }
    if (!CheckFileID(file, AFileID, true, name)) {
        return false;
    }
    // Decrypt chunk by chunk from the file straight into the caller's buffer.
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    file.seekg(static_cast<std::streamoff>(kFileIDSize));
    if (!file || end < static_cast<std::streamoff>(kFileIDSize)) {
        throw yac::EYAC(kReadErrorText, name);
    }
    DecryptStreamPart(file, static_cast<std::uint64_t>(end) - kFileIDSize, AStream, APassword, name);
    return true;
}

std::string MakeEncryptedFileBytes(std::string_view ASource, std::string_view AFileID, std::string_view APassword) {
    std::string out = FileIDBytes(AFileID);
    // The identifier bytes come first, then EncryptInto appends the seed and the ciphertext after
    // them.
    EncryptInto(ASource, out, APassword, crypto::RandomSeed());
    return out;
}

bool SaveEncryptedFile(std::string_view ASource, const std::filesystem::path& AFileName, std::string_view AFileID,
                       std::string_view APassword) {
    std::string bytes = MakeEncryptedFileBytes(ASource, AFileID, APassword);
    // A failure throws instead of returning false, so the returned true only ever means success.
    WriteFileAtomicallyOrThrow(AFileName, bytes);
    return true;
}

} // namespace xr
