#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// File helpers shared by the test programs of every layer.
namespace testfiles {

std::string ReadFileBytes(const std::filesystem::path& APath);
void WriteFileBytes(const std::filesystem::path& APath, std::string_view ABytes);

// The folder of the golden sample files, or an empty path when they are not on this machine.
std::filesystem::path SamplesDir();

// A fresh, empty folder under the system's temporary folder, removed with the object.
class TTempDir {
public:
    TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    ~TTempDir();
    const std::filesystem::path& Path() const { return FPath; }
    std::filesystem::path operator/(std::string_view AName) const { return FPath / AName; }

private:
    std::filesystem::path FPath;
};

} // namespace testfiles
