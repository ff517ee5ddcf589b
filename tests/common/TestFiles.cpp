/*
 * Test file helpers: byte-exact reads and writes that throw std::runtime_error on failure, the
 * golden samples folder when it exists, and a uniquely named temporary folder.
 */
#include "TestFiles.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testfiles {

std::string ReadFileBytes(const std::filesystem::path& APath) {
    std::ifstream in(APath, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + APath.string());
    }
    // The binary stream and the buffer iterators return the file byte for byte, line endings
    // included.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& APath, std::string_view ABytes) {
    std::ofstream out(APath, std::ios::binary | std::ios::trunc);
    out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + APath.string());
    }
}

std::filesystem::path SamplesDir() {
    const std::filesystem::path dir = std::filesystem::path(QUANTELLO_SHARED_DIR) / "samples";
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path();
}

TTempDir::TTempDir() {
    std::random_device device;
    for (;;) {
        FPath = std::filesystem::temp_directory_path() / ("quantello-test-" + std::to_string(device()));
        // create_directory returns false when the name already exists, so the loop draws new
        // random names until it creates a folder of its own.
        if (std::filesystem::create_directory(FPath)) {
            break;
        }
    }
}

TTempDir::~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

} // namespace testfiles
