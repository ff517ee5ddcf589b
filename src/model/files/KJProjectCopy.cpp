/*
 * Checks whether a folder can take new files, finds the user's own folder for project copies, and
 * copies a project container with its side files. FolderIsWritable and UserProjectsFolder are
 * independent helpers a caller can use to pick a target. CopyProjectWithSideFiles then copies the
 * container first and each side file after it. It never overwrites anything, and it removes its
 * own copies when one of them fails. Paths in messages pass through PathText, so they come out as
 * UTF-8 bytes.
 */
#include "model/files/KJProjectCopy.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

namespace kj {

namespace {

// The path's char8_t text is copied byte for byte into a plain std::string, which u8string cannot
// return directly.
std::string PathText(const std::filesystem::path& APath) {
    const std::u8string text = APath.u8string();
    return {text.begin(), text.end()};
}

} // namespace

bool FolderIsWritable(const std::filesystem::path& AFolder) {
    std::error_code ec;
    // A path that is empty, that is not a folder, or whose status cannot be read is reported as
    // not writable, and no probe is made.
    if (AFolder.empty() || !std::filesystem::is_directory(AFolder, ec)) {
        return false;
    }
    std::random_device device;
    // Up to eight random names are tried. A name that is already taken is skipped, so no existing
    // file is ever opened and truncated. If all eight are taken, the folder counts as not
    // writable.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::filesystem::path probe = AFolder / (".quantello-write-test-" + std::to_string(device()));
        if (std::filesystem::exists(probe, ec)) {
            continue;
        }
        // The stream lives only inside the inner block, so the probe is closed before it is
        // removed.
        bool created = false;
        {
            std::ofstream file(probe, std::ios::binary | std::ios::out | std::ios::trunc);
            created = file.is_open();
        }
        // The first refusal decides; there is no retry under another name.
        if (!created) {
            return false;
        }
        std::filesystem::remove(probe, ec);
        return true;
    }
    return false;
}

std::filesystem::path UserProjectsFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME (one starting with '/') is used. A relative or empty value
    // falls through to HOME, as the XDG base directory convention asks.
    if (data != nullptr && *data == '/') {
        return std::filesystem::path(data) / "quantello" / "projects";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "quantello" / "projects";
    }
    return {};
}

bool CopyProjectWithSideFiles(const std::filesystem::path& AContainer, const std::filesystem::path& ATarget,
                              std::string* AError) {
    // Every failure goes through this lambda. It fills AError, when one is given, with both
    // languages and returns false, so each early exit is a single statement.
    const auto fail = [&](const std::string& APolish, const std::string& AEnglish) {
        if (AError != nullptr) {
            *AError = "[PL]" + APolish + "[EN]" + AEnglish;
        }
        return false;
    };
    std::error_code ec;
    // This check comes before any folder is created, so a refusal leaves the file system
    // untouched.
    if (std::filesystem::exists(ATarget, ec)) {
        return fail("Plik już istnieje i nie zostanie zastąpiony: " + PathText(ATarget),
                    "The file exists already and is not replaced: " + PathText(ATarget));
    }
    std::filesystem::create_directories(ATarget.parent_path(), ec);
    if (ec) {
        return fail("Nie można utworzyć folderu " + PathText(ATarget.parent_path()) + ": " + ec.message(),
                    "The folder " + PathText(ATarget.parent_path()) + " cannot be created: " + ec.message());
    }
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> files{{AContainer, ATarget}};
    // Side files share the container's stem. For example, "/opt/demo/shop.ztw" copied to
    // "/home/u/p/shop.ztw" sends "/opt/demo/shop.zwn" to "/home/u/p/shop.zwn". An absent side file
    // is skipped, and so is one whose target already exists; neither fails the copy.
    for (const char* ext : {".zwn", ".zwa", ".rep", ".zwp"}) {
        std::filesystem::path from = AContainer;
        from.replace_extension(ext);
        std::filesystem::path to = ATarget;
        to.replace_extension(ext);
        if (std::filesystem::is_regular_file(from, ec) && !std::filesystem::exists(to, ec)) {
            files.emplace_back(from, to);
        }
    }
    std::vector<std::filesystem::path> copied;
    for (const auto& [from, to] : files) {
        // copy_options::none makes the copy fail if a target has appeared since the checks, so
        // nothing is overwritten.
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, ec);
        if (ec) {
            // Only files this call created are removed. The target whose copy failed is not in the
            // list, and folders created above the target stay.
            for (const auto& done : copied) {
                std::error_code ignored;
                std::filesystem::remove(done, ignored);
            }
            return fail("Nie można skopiować " + PathText(from) + " do " + PathText(to) + ": " + ec.message(),
                        PathText(from) + " cannot be copied to " + PathText(to) + ": " + ec.message());
        }
        // The file is recorded before its permissions change, so a later failure removes it too. A
        // failed permission change is not reported, because the next copy_file resets ec.
        copied.push_back(to);
        // An installed file is read-only; the user's copy is theirs to change.
        std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
    }
    return true;
}

} // namespace kj
