/*
 * Implements the command-line test helpers: temporary folders that are deleted with their owner,
 * finding and copying the golden sample set, building the demo project through the tool itself,
 * whole-file text input and output, and a recursive JSON comparison. BuildDemo calls RunTool in a
 * fixed order, one build and then three packs. Each non-zero exit is recorded as a test failure
 * without stopping the next step. ExpectJsonNear walks both trees together and extends a path
 * string such as "$.rows[2]" at each level, so every mismatch names where it occurred.
 */
#include "CliTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/Cli.h"

namespace clitest {

TTempDir::TTempDir() {
    // The static atomic counter makes two folders created in one process differ even if the random
    // device repeats a value; the random part keeps separate test processes apart.
    static std::atomic<int> counter{0};
    std::random_device rd;
    FPath = std::filesystem::temp_directory_path() /
            ("quantello-cli-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(FPath);
}

TTempDir::~TTempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

std::filesystem::path GoldenDir() {
    const std::filesystem::path dir = std::filesystem::path(QUANTELLO_SHARED_DIR) / "samples";
    std::error_code ec;
    // Only golden.ztw is checked for; an empty path tells callers the samples are absent.
    return std::filesystem::exists(dir / "golden.ztw", ec) ? dir : std::filesystem::path();
}

void CopyGolden(const std::filesystem::path& ADir) {
    for (const char* name : {"golden.ztw", "golden.zwn", "golden.zwp", "golden.zwa"}) {
        std::filesystem::copy_file(GoldenDir() / name, ADir / name, std::filesystem::copy_options::overwrite_existing);
        // The source's permissions travel with the copy, so owner write access is added to let
        // tests modify their copies.
        std::filesystem::permissions(ADir / name, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
}

std::filesystem::path DemoSourceDir() {
    return std::filesystem::path(QUANTELLO_SOURCE_DIR) / "samples" / "demo";
}

std::string BuildDemo(const std::filesystem::path& ADir) {
    const std::string ztw = (ADir / "demo.ztw").string();
    const TRun build = RunTool({"build", (DemoSourceDir() / "demo.json").string(), ztw});
    EXPECT_EQ(build.FCode, 0) << build.FErr;
    for (const char* ext : {"zwn", "zwa", "zwp"}) {
        // For ext "zwn" this packs samples/demo/demo.zwn.txt into ADir/demo.zwn.
        const TRun pack = RunTool({"pack", (DemoSourceDir() / (std::string("demo.") + ext + ".txt")).string(),
                                   (ADir / (std::string("demo.") + ext)).string()});
        EXPECT_EQ(pack.FCode, 0) << pack.FErr;
    }
    return ztw;
}

std::string ReadText(const std::filesystem::path& APath) {
    std::ifstream in(APath, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void WriteText(const std::filesystem::path& APath, const std::string& AText) {
    std::ofstream out(APath, std::ios::binary);
    out << AText;
}

void ExpectJsonNear(const nlohmann::ordered_json& AActual, const nlohmann::ordered_json& AExpected,
                    const std::string& APath) {
    if (AExpected.is_number() && AActual.is_number()) {
        const double a = AActual.get<double>();
        const double e = AExpected.get<double>();
        // Numbers are checked before types, so an integer and a float of the same value match.
        // Example: 1.0 against 1.0 + 1e-13 differs by 1e-13, within 1e-12 times 1.0; two zeros
        // pass because 0 <= 0.
        EXPECT_LE(std::fabs(a - e), 1e-12 * std::max(std::fabs(a), std::fabs(e))) << APath << ": " << a << " vs " << e;
        return;
    }
    if (AExpected.type() != AActual.type()) {
        ADD_FAILURE() << APath << ": expected " << AExpected.dump() << ", got " << AActual.dump();
        return;
    }
    if (AExpected.is_object()) {
        std::vector<std::string> expectedKeys;
        std::vector<std::string> actualKeys;
        for (auto it = AExpected.begin(); it != AExpected.end(); ++it) {
            expectedKeys.push_back(it.key());
        }
        for (auto it = AActual.begin(); it != AActual.end(); ++it) {
            actualKeys.push_back(it.key());
        }
        // Key order counts because ordered_json keeps insertion order; only keys present on both
        // sides are compared below, so a missing key is reported once here.
        EXPECT_EQ(actualKeys, expectedKeys) << APath;
        for (auto it = AExpected.begin(); it != AExpected.end(); ++it) {
            if (AActual.contains(it.key())) {
                ExpectJsonNear(AActual[it.key()], it.value(), APath + "." + it.key());
            }
        }
    } else if (AExpected.is_array()) {
        // ASSERT returns from this recursion level on a length mismatch, so AActual[i] below stays
        // within range.
        ASSERT_EQ(AActual.size(), AExpected.size()) << APath;
        for (std::size_t i = 0; i < AExpected.size(); ++i) {
            ExpectJsonNear(AActual[i], AExpected[i], APath + "[" + std::to_string(i) + "]");
        }
    } else {
        EXPECT_EQ(AActual, AExpected) << APath;
    }
}

int LineCount(const std::string& AText) {
    // Only '\n' is counted, so "a\nb" gives 1.
    return static_cast<int>(std::count(AText.begin(), AText.end(), '\n'));
}

} // namespace clitest
