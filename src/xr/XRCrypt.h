#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "xr/crypto/KeyDerivation.h"

// The encrypted stream (16-byte seed + ciphertext as long as the plaintext) and the
// identifier-framed file (13-byte file identifier + one encrypted stream) that every side file of
// a project uses. Byte buffers are std::string holding raw bytes (not UTF-8 text). Passwords and
// identifiers are program text (UTF-8); they are turned into Windows-1250 bytes before use.
//
// Errors: damaged or short input raises yac::EYAC with a bilingual message naming the file.
namespace xr {

// Encrypt: writes a fresh seed and the ciphertext of everything from the source's current position
// to its end, at the destination's current position. Decrypt: reads the 16-byte seed at the source's
// current position and writes the plaintext of the rest. Neither rewinds a stream. Source and
// destination must be different streams (contract; EYAC in release builds). fileName only names the
// file in error messages.
void Encrypt(std::istream& ASource, std::ostream& ADest, std::string_view APassword, const std::string& AFileName = {});
void Decrypt(std::istream& ASource, std::ostream& ADest, std::string_view APassword, const std::string& AFileName = {});

// The same over memory. EncryptBytesWithSeed exists for reproducible tests.
std::string EncryptBytes(std::string_view APlain, std::string_view APassword);
std::string EncryptBytesWithSeed(std::string_view APlain, std::string_view APassword,
                                 std::span<const std::uint8_t, crypto::kSeedSize> ASeed);
// Appends the plaintext to ADest. Throws EYAC when the input is shorter than the seed.
void DecryptBytesInto(std::string_view AEncrypted, std::string& ADest, std::string_view APassword,
                      const std::string& AFileName = {});
std::string DecryptBytes(std::string_view AEncrypted, std::string_view APassword, const std::string& AFileName = {});
// Decrypts the encrypted stream of exactly ASize bytes (seed included) that starts at the source's
// current position, chunk by chunk, and appends the plaintext to ADest. Raises EYAC when ASize is
// below the seed size or the source ends early; ADest then keeps what it held.
void DecryptStreamPart(std::istream& ASource, std::uint64_t ASize, std::string& ADest, std::string_view APassword,
                       const std::string& AFileName = {});
// The same handing the plaintext on as it is decrypted: ABegin(plaintext size) once the seed has been
// read, then APiece(piece) for every piece in order (the pieces are wiped afterwards).
void DecryptStreamPieces(std::istream& ASource, std::uint64_t ASize, const std::function<void(std::uint64_t)>& ABegin,
                         const std::function<void(std::string_view)>& APiece, std::string_view APassword,
                         const std::string& AFileName = {});

// Reads an identifier-framed file: false without a message when the file does not exist; false
// after the invalid-identifier message when the identifier does not match; otherwise appends the
// plaintext to AStream and returns true. A file too short for its identifier or seed, or one that
// cannot be read, raises EYAC; AStream then keeps what it held.
bool LoadEncryptedFile(const std::filesystem::path& AFileName, std::string& AStream, std::string_view APassword,
                       std::string_view AFileID);
// The same over the bytes of such a file (no existence test). AFileName names it in messages.
bool LoadEncryptedBytes(std::string_view AFileBytes, std::string& AStream, std::string_view APassword,
                        std::string_view AFileID, bool AShowMessage = true, const std::string& AFileName = {});

// Writes an identifier-framed file atomically: the old file of that name stays intact until the new
// one is complete. Returns true; a file-system error raises EYAC naming the file.
bool SaveEncryptedFile(std::string_view ASource, const std::filesystem::path& AFileName, std::string_view AFileID,
                       std::string_view APassword);
// The bytes SaveEncryptedFile writes.
std::string MakeEncryptedFileBytes(std::string_view ASource, std::string_view AFileID, std::string_view APassword);

} // namespace xr
