#include "xr/XRAtomicFile.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/CryptTestSupport.h"
#include "yac/YACClasses.h"

namespace {

namespace fs = std::filesystem;
using xrtest::ReadFileBytes;
using xrtest::TTempDir;
using xrtest::WriteFileBytes;

// Names in the folder, so a leftover temporary file shows up.
std::vector<std::string> Listing(const fs::path& ADir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ADir)) {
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
    const char* FName;
    const char* FRelativePath; // under the temp folder, which holds a file "file" and a folder "folder"
};

// Names the row in test listings.
void PrintTo(const FailureCase& AX, std::ostream* AOs) {
    *AOs << AX.FName;
}

class AtomicFileFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AtomicFileFailures, ReportsAndLeavesTheFolderAsItWas) {
    TTempDir dir;
    WriteFileBytes(dir / "file", "old content");
    fs::create_directory(dir / "folder");
    WriteFileBytes(dir / "folder" / "inside", "kept");
    const auto before = Listing(dir.Path());
    const fs::path target = dir / GetParam().FRelativePath;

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
                         [](const auto& testInfo) { return std::string(testInfo.param.FName); });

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

// A save that stops half-way in a child process: the child opens the writer, writes APart, reports the
// temporary file's name through a pipe and waits to be killed.
struct TStalledSave {
    pid_t FPid = -1;
    std::string FTempName;
};

TStalledSave StartStalledSave(const fs::path& ATarget, const std::string& APart) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        xr::TXRAtomicWriter writer(ATarget);
        if (!writer.Open() || !writer.Write(APart)) {
            ::_exit(1);
        }
        const std::string name = writer.TempName() + "\n";
        if (::write(channel[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) {
            ::_exit(1);
        }
        for (;;) {
            ::pause();
        }
    }
    ::close(channel[1]);
    TStalledSave save{pid, {}};
    char c = 0;
    while (::read(channel[0], &c, 1) == 1 && c != '\n') {
        save.FTempName += c;
    }
    ::close(channel[0]);
    return save;
}

void KillAndReap(pid_t APid) {
    ::kill(APid, SIGKILL);
    int status = 0;
    ::waitpid(APid, &status, 0);
}

// A save killed with SIGKILL half-way leaves its temporary file; the next save of the same file
// removes it and leaves the folder clean and the file complete, but never takes the temporary file of
// a save that is still running, nor a file that only looks like one.
TEST(AtomicFile, NextSaveRemovesTheLeftoversOfAKilledSave) {
    TTempDir dir;
    const fs::path target = dir / "demo.zwn";
    WriteFileBytes(target, "old content");
    WriteFileBytes(dir / ".demo.zwn.tmp-not-a-save", "someone else's");
    WriteFileBytes(dir / ".other.zwn.tmp-1-2-3", "another file's leftover");
    const std::string complete(1 << 20, 'c');

    const TStalledSave killed = StartStalledSave(target, complete.substr(0, complete.size() / 2));
    const TStalledSave running = StartStalledSave(target, "still being written");
    ASSERT_GT(killed.FPid, 0);
    ASSERT_GT(running.FPid, 0);
    ASSERT_FALSE(killed.FTempName.empty());
    ASSERT_FALSE(running.FTempName.empty());
    KillAndReap(killed.FPid);
    ASSERT_TRUE(fs::exists(killed.FTempName)) << "the killed save left nothing to clean";
    EXPECT_EQ(Listing(dir.Path()).size(), 5U);

    ASSERT_TRUE(xr::WriteFileAtomically(target, complete));
    EXPECT_EQ(ReadFileBytes(target), complete);
    EXPECT_FALSE(fs::exists(killed.FTempName));
    EXPECT_TRUE(fs::exists(running.FTempName)) << "a running save lost its temporary file";

    KillAndReap(running.FPid);
    ASSERT_TRUE(xr::WriteFileAtomically(target, "final"));
    EXPECT_EQ(ReadFileBytes(target), "final");
    EXPECT_EQ(Listing(dir.Path()),
              (std::vector<std::string>{".demo.zwn.tmp-not-a-save", ".other.zwn.tmp-1-2-3", "demo.zwn"}));
}

// The writer in steps: nothing changes before Commit, and a writer dropped before it leaves nothing.
TEST(AtomicFile, WriterInStepsReplacesOnlyOnCommit) {
    TTempDir dir;
    WriteFileBytes(dir / "a.zwp", "old");
    {
        xr::TXRAtomicWriter writer(dir / "a.zwp");
        ASSERT_TRUE(writer.Open());
        ASSERT_TRUE(writer.Write("ne"));
        ASSERT_TRUE(writer.Write("w"));
        EXPECT_EQ(ReadFileBytes(dir / "a.zwp"), "old");
        EXPECT_EQ(Listing(dir.Path()).size(), 2U);
        ASSERT_TRUE(writer.Commit());
        EXPECT_TRUE(writer.TempName().empty());
    }
    EXPECT_EQ(ReadFileBytes(dir / "a.zwp"), "new");
    {
        xr::TXRAtomicWriter writer(dir / "a.zwp");
        ASSERT_TRUE(writer.Open());
        ASSERT_TRUE(writer.Write("abandoned"));
    }
    EXPECT_EQ(ReadFileBytes(dir / "a.zwp"), "new");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"a.zwp"});
}

} // namespace
