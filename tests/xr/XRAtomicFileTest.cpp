#include "xr/XRAtomicFile.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/CryptTestSupport.h"
#include "yac/YACClasses.h"

namespace {

namespace fs = std::filesystem;
using xrtest::ReadFileBytes;
using xrtest::TTempDir;
using xrtest::WriteFileBytes;

// Names in the folder, so a leftover temporary file shows up.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFile, CreatesAndReplaces) {
    TTempDir dir;
    ASSERT_TRUE(xr::WriteFileAtomically(dir / "a.txt", "first version"));
    EXPECT_EQ(ReadFileBytes(dir / "a.txt"), "first version");
    ASSERT_TRUE(xr::WriteFileAtomically(dir / "a.txt", "2"));
    EXPECT_EQ(ReadFileBytes(dir / "a.txt"), "2");
    ASSERT_TRUE(xr::WriteFileAtomically(dir / "a.txt", ""));
    EXPECT_EQ(ReadFileBytes(dir / "a.txt"), "");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"a.txt"});
}

TEST(AtomicFile, KeepsThePermissionsOfTheReplacedFile) {
    TTempDir dir;
    WriteFileBytes(dir / "p.ini", "old");
    fs::permissions(dir / "p.ini", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(xr::WriteFileAtomically(dir / "p.ini", "new"));
    EXPECT_EQ(fs::status(dir / "p.ini").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(AtomicFile, WritesThroughASymbolicLink) {
    TTempDir dir;
    WriteFileBytes(dir / "target.txt", "old");
    fs::create_symlink(dir / "target.txt", dir / "link.txt");
    ASSERT_TRUE(xr::WriteFileAtomically(dir / "link.txt", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(ReadFileBytes(dir / "target.txt"), "new");
}

// Places where no file can be written (the tests may run as root, so permissions are not used).
struct FailureCase {
    const char* name;
    const char* relativePath; // under the temp folder, which holds a file "file" and a folder "folder"
};

// Names the row in test listings.
void PrintTo(const FailureCase& x, std::ostream* os) {
    *os << x.name;
}

class AtomicFileFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AtomicFileFailures, ReportsAndLeavesTheFolderAsItWas) {
    TTempDir dir;
    WriteFileBytes(dir / "file", "old content");
    fs::create_directory(dir / "folder");
    WriteFileBytes(dir / "folder" / "inside", "kept");
    const auto before = Listing(dir.Path());
    const fs::path target = dir / GetParam().relativePath;

    std::string error;
    EXPECT_FALSE(xr::WriteFileAtomically(target, "new content", &error));
    EXPECT_NE(error.find("[PL]"), std::string::npos) << error;
    EXPECT_NE(error.find("[EN]Cannot write the file"), std::string::npos) << error;
    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
    EXPECT_THROW(xr::WriteFileAtomicallyOrThrow(target, "new content"), yac::EYAC);

    EXPECT_EQ(Listing(dir.Path()), before);
    EXPECT_EQ(ReadFileBytes(dir / "file"), "old content");
    EXPECT_EQ(Listing(dir / "folder"), std::vector<std::string>{"inside"});
}

INSTANTIATE_TEST_SUITE_P(Cases, AtomicFileFailures,
                         ::testing::Values(FailureCase{"ParentIsAFile", "file/x.txt"},
                                           FailureCase{"MissingFolder", "nofolder/x.txt"},
                                           FailureCase{"TargetIsAFolder", "folder"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A write that fails half-way (the file-size limit stands in for a full disk): the old file keeps
// its content and no temporary file is left behind.
TEST(AtomicFile, FailedWriteKeepsTheOldFile) {
    TTempDir dir;
    WriteFileBytes(dir / "report.zwp", "the old report");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written = xr::WriteFileAtomically(dir / "report.zwp", std::string(100000, 'n'), &error);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("writing the data"), std::string::npos) << error;
    EXPECT_EQ(ReadFileBytes(dir / "report.zwp"), "the old report");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"report.zwp"});
}

} // namespace
