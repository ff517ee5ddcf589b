/*
 * Checks the recursive file search and the project title text. FindFiles matches the extension
 * after the last dot, ignoring case. It lists a folder's files in name order, then descends into
 * its subfolders in name order, depth first. It never visits a folder twice through links, skips
 * dangling links and unreadable folders, and clears or appends to the list by flag.
 * ProjectDisplayName shows the file name, an em dash and the folder, with a leading home folder
 * written as a tilde.
 */
#include "model/files/KJProjectFiles.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/BinFileTestSupport.h"

namespace {

namespace fs = std::filesystem;
using bintest::TTempDir;
using bintest::WriteFileBytes;

// Creates the files (and their folders) named by relative paths; a name ending in '/' is a folder.
void MakeTree(const fs::path& ARoot, const std::vector<std::string>& ANames) {
    // Tree setup for the search tests; each file is written with a single byte of content.
    for (const std::string& name : ANames) {
        if (name.back() == '/') {
            fs::create_directories(ARoot / name);
        } else {
            fs::create_directories((ARoot / name).parent_path());
            WriteFileBytes(ARoot / name, "x");
        }
    }
}

// The found paths relative to the searched folder.
std::vector<std::string> Find(const fs::path& ARoot, const std::string& AExt) {
    std::vector<std::string> list;
    // The true flag clears the list first, so only this search's results come back.
    kj::FindFiles(ARoot.string(), AExt, list, true);
    std::vector<std::string> relative;
    const std::string prefix = ARoot.string() + "/";
    for (const std::string& path : list) {
        // Every result must start with the root plus one slash, or the cut below would be wrong.
        EXPECT_EQ(path.substr(0, prefix.size()), prefix);
        relative.push_back(path.substr(prefix.size()));
    }
    return relative;
}

TEST(FindFiles, FolderFilesFirstThenSubfoldersDepthFirstInNameOrder) {
    TTempDir dir;
    // Distractors: a file named ztw without a dot, a .bak ending, a folder named folder.ztw that
    // is searched but not listed, and an empty folder.
    MakeTree(dir.Path(), {"b.ztw", "a.ZTW", "c.txt", "ztw", "x.ztw.bak", "sub1/x.ztw", "sub1/deep/y.Ztw", "sub0/z.ztw",
                          "folder.ztw/inner.ztw", "empty/", "sub1/a.zwn"});
    // a.ZTW sorts before b.ztw; the folders follow in the order folder.ztw, sub0, sub1; within
    // sub1, x.ztw comes before the deep folder.
    EXPECT_EQ(Find(dir.Path(), "ztw"), (std::vector<std::string>{"a.ZTW", "b.ztw", "folder.ztw/inner.ztw", "sub0/z.ztw",
                                                                 "sub1/x.ztw", "sub1/deep/y.Ztw"}));
    EXPECT_EQ(Find(dir.Path(), "ZWN"), (std::vector<std::string>{"sub1/a.zwn"}));
    EXPECT_EQ(Find(dir.Path(), "rtf"), (std::vector<std::string>{}));
}

TEST(FindFiles, ClearFlagAndTrailingSeparator) {
    TTempDir dir;
    MakeTree(dir.Path(), {"p.ztw"});
    std::vector<std::string> list = {"kept"};
    // With false the kept entry stays and the result is appended; the trailing slash does not
    // produce a double separator.
    kj::FindFiles(dir.Path().string() + "/", "ztw", list, false);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", dir.Path().string() + "/p.ztw"}));
    kj::FindFiles(dir.Path().string(), "ztw", list, true);
    EXPECT_EQ(list, (std::vector<std::string>{dir.Path().string() + "/p.ztw"}));
}

TEST(FindFiles, MissingOrEmptyFolderGivesNothing) {
    TTempDir dir;
    std::vector<std::string> list = {"old"};
    // A missing folder still clears the list when asked, giving an empty result.
    kj::FindFiles((dir / "none").string(), "ztw", list, true);
    EXPECT_TRUE(list.empty());
    list = {"old"};
    // An empty folder path with false leaves the list exactly as it was.
    kj::FindFiles("", "ztw", list, false);
    EXPECT_EQ(list, std::vector<std::string>{"old"});
}

TEST(FindFiles, LinkLoopsAreNotFollowedTwice) {
    TTempDir dir;
    MakeTree(dir.Path(), {"a/p.ztw", "b/q.ztw"});
    // a/up leads back to the root and b/again to a, so a/p.ztw is reachable three ways but must be
    // listed once.
    fs::create_directory_symlink(dir.Path(), dir / "a" / "up");   // loop to the root
    fs::create_directory_symlink(dir / "a", dir / "b" / "again"); // the same folder by another path
    fs::create_symlink(dir / "missing.ztw", dir / "broken.ztw");  // a dangling link is no file
    EXPECT_EQ(Find(dir.Path(), "ztw"), (std::vector<std::string>{"a/p.ztw", "b/q.ztw"}));
}

TEST(FindFiles, UnreadableFolderIsSkipped) {
    // Permissions do not stop root from reading, so the case cannot be shown then.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "running as root: folder permissions do not stop reading";
    }
    TTempDir dir;
    MakeTree(dir.Path(), {"a/p.ztw", "closed/q.ztw", "z.ztw"});
    fs::permissions(dir / "closed", fs::perms::none);
    const auto found = Find(dir.Path(), "ztw");
    // Permissions are given back before checking, so the temporary folder can still be removed
    // after a failed expectation.
    fs::permissions(dir / "closed", fs::perms::owner_all);
    // Root files first, then a; the closed folder adds nothing and raises no error.
    EXPECT_EQ(found, (std::vector<std::string>{"z.ztw", "a/p.ztw"}));
}

struct DisplayCase {
    const char* FName;
    const char* FPath;
    // The home folder whose prefix is shown as a tilde; it may end in a slash or be empty.
    const char* FProgramFolder;
    const char* FShown;
};

// Names the row in test listings.
void PrintTo(const DisplayCase& AX, std::ostream* AOs) {
    *AOs << AX.FName;
}

class ProjectDisplayNames : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(ProjectDisplayNames, ShowsTheNameAndTheWholeFolder) {
    EXPECT_EQ(kj::ProjectDisplayName(GetParam().FPath, GetParam().FProgramFolder), GetParam().FShown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectDisplayNames,
    ::testing::Values(
        DisplayCase{"InHome", "/home/ala/demo.ztw", "/home/ala", "demo.ztw \u2014 ~"},
        DisplayCase{"BelowHome", "/home/ala/studies/2026/a.ztw", "/home/ala/", "a.ztw \u2014 ~/studies/2026"},
        DisplayCase{"SiblingWithSamePrefix", "/home/alan/demo.ztw", "/home/ala", "demo.ztw \u2014 /home/alan"},
        DisplayCase{"CaseDiffers", "/HOME/ala/demo.ztw", "/home/ala", "demo.ztw \u2014 /HOME/ala"},
        DisplayCase{"Elsewhere", "/opt/q/projects/demo/demo.ztw", "/home/ala", "demo.ztw \u2014 /opt/q/projects/demo"},
        DisplayCase{"InRoot", "/demo.ztw", "/home/ala", "demo.ztw \u2014 /"},
        DisplayCase{"HomeIsRoot", "/opt/demo.ztw", "/", "demo.ztw \u2014 /opt"},
        DisplayCase{"NoHome", "/home/ala/demo.ztw", "", "demo.ztw \u2014 /home/ala"},
        DisplayCase{"NoFolder", "demo.ztw", "/home/ala", "demo.ztw"}),
    [](const auto& testInfo) { return std::string(testInfo.param.FName); });

} // namespace
