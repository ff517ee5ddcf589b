// Copying a project out of a folder the user cannot write, and finding out whether one can.

#include "model/files/KJProjectCopy.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "common/TestFiles.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& APath, const std::string& AText) {
    // Opened in binary mode and truncated, so a second call replaces the content.
    std::ofstream(APath, std::ios::binary) << AText;
}

std::string Read(const fs::path& APath) {
    std::ifstream file(APath, std::ios::binary);
    // A missing file gives an empty string, since a failed stream yields no characters.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ProjectCopy, WritableIsFoundByTrying) {
    const testfiles::TTempDir temp;
    Write(temp.Path() / "file", "x");
    // Only an existing folder counts as writable; a missing path, a plain file and an empty path
    // do not.
    const struct {
        const char* FName;
        fs::path FFolder;
        bool FWritable;
    } cases[] = {
        {"a folder of the user", temp.Path(), true},
        {"a folder that does not exist", temp.Path() / "missing", false},
        {"a file, not a folder", temp.Path() / "file", false},
        {"no folder", fs::path(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kj::FolderIsWritable(c.FFolder), c.FWritable) << c.FName;
    }
    // Trying leaves nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1);
}

TEST(ProjectCopy, CopiesTheContainerWithItsSideFilesAndNeverOverwrites) {
    const testfiles::TTempDir temp;
    const fs::path from = temp.Path() / "ro";
    fs::create_directories(from);
    // One project and its side files, plus a side file of another name that must not be copied.
    for (const char* ext : {".ztw", ".zwn", ".zwa", ".rep", ".zwp"}) {
        Write(from / (std::string("demo") + ext), ext);
    }
    Write(from / "other.zwn", "not this project's");
    // Neither mine nor sub exists yet, so the copy must create both folders.
    const fs::path target = temp.Path() / "mine" / "sub" / "copy.ztw";
    std::string error;
    ASSERT_TRUE(kj::CopyProjectWithSideFiles(from / "demo.ztw", target, &error)) << error;
    for (const char* ext : {".ztw", ".zwn", ".zwa", ".rep", ".zwp"}) {
        // Each side file arrives under the target's stem with its own extension and unchanged
        // content.
        EXPECT_EQ(Read(temp.Path() / "mine" / "sub" / (std::string("copy") + ext)), ext);
    }
    EXPECT_FALSE(fs::exists(temp.Path() / "mine" / "sub" / "other.zwn"));
    // A second copy to the same place is refused, the first one kept.
    Write(target, "changed");
    // The refusal leaves the changed target as it was and puts its reason into error.
    EXPECT_FALSE(kj::CopyProjectWithSideFiles(from / "demo.ztw", target, &error));
    EXPECT_NE(error.find("is not replaced"), std::string::npos) << error;
    EXPECT_EQ(Read(target), "changed");
}

TEST(ProjectCopy, UserProjectsFolderFollowsXdgDataHome) {
    // Both variables are saved and put back at the end, since setenv changes the environment of
    // the whole test process.
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string keep = saved != nullptr ? saved : "";
    const char* savedHome = std::getenv("HOME");
    const std::string keepHome = savedHome != nullptr ? savedHome : "";
    setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    EXPECT_EQ(kj::UserProjectsFolder(), fs::path("/tmp/xdg-data/quantello/projects"));
    setenv("XDG_DATA_HOME", "relative", 1); // not absolute: ignored
    setenv("HOME", "/home/u", 1);
    // A relative XDG_DATA_HOME is passed over in favour of HOME plus .local/share.
    EXPECT_EQ(kj::UserProjectsFolder(), fs::path("/home/u/.local/share/quantello/projects"));
    if (savedHome != nullptr) {
        setenv("HOME", keepHome.c_str(), 1);
    }
    if (saved != nullptr) {
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

} // namespace
