#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/TestFiles.h"

namespace xrtest {

// "00 0a ff" or "000aff" (spaces ignored) -> bytes. Bad digits fail the calling test's expectations.
std::string FromHex(std::string_view AHex);
std::string ToHex(std::string_view ABytes);

// Bytes i = (7 * i + 3) mod 256, the plaintext of the published stream vectors.
std::string VectorPlaintext(std::size_t ASize);

using testfiles::ReadFileBytes;
using testfiles::SamplesDir;
using testfiles::TTempDir;
using testfiles::WriteFileBytes;

} // namespace xrtest
