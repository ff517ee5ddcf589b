#pragma once

#include "common/TestFiles.h"

// Helpers of the container and project-search tests.
namespace bintest {

using testfiles::ReadFileBytes;
using testfiles::SamplesDir;
using testfiles::TTempDir;
using testfiles::WriteFileBytes;

} // namespace bintest
