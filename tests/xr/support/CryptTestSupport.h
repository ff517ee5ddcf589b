#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace xrtest {

// "00 0a ff" or "000aff" (spaces ignored) -> bytes. Bad digits fail the calling test's expectations.
std::string FromHex(std::string_view hex);
std::string ToHex(std::string_view bytes);

// Bytes i = (7 * i + 3) mod 256, the plaintext of the published stream vectors.
std::string VectorPlaintext(std::size_t size);

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// The folder of the golden sample files, or an empty path when they are not on this machine.
std::filesystem::path SamplesDir();

// A fresh, empty folder under the system's temporary folder, removed with the object.
class TTempDir {
public:
    TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    ~TTempDir();
    const std::filesystem::path& Path() const { return fPath; }
    std::filesystem::path operator/(std::string_view name) const { return fPath / name; }

private:
    std::filesystem::path fPath;
};

} // namespace xrtest
