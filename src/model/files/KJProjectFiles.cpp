/*
 * Lists project containers under a folder tree and formats a container's path for the picker.
 * FindFiles starts a depth-first Search that carries one set of canonical folder paths through the
 * whole walk, so each real folder is listed only once, even when links point back up the tree.
 * HasExtension and AsciiLower compare extensions without regard to case and without locale rules.
 * ProjectDisplayName does not depend on the search.
 */
#include "model/files/KJProjectFiles.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace kj {

namespace {

namespace fs = std::filesystem;

// The native separator. Paths here are joined by string concatenation, not by path operators.
constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);

std::string WithSeparator(std::string_view AFolder) {
    std::string result(AFolder);
    if (result.empty() || result.back() != kSeparator) {
        result += kSeparator;
    }
    return result;
}

char AsciiLower(char AC) {
    return (AC >= 'A' && AC <= 'Z') ? static_cast<char>(AC - 'A' + 'a') : AC;
}

// name matches "*." + ext without regard to case.
bool HasExtension(std::string_view AName, std::string_view AExt) {
    // A dot must sit right before the extension. For "Demo.ZTW" and "ztw", the character at 8 - 3
    // - 1 = 4 is the dot and the tail "ZTW" matches. "ztw" alone is too short, and "demoztw" has
    // 'o' at that place, so neither matches.
    if (AName.size() < AExt.size() + 1 || AName[AName.size() - AExt.size() - 1] != '.') {
        return false;
    }
    const std::string_view tail = AName.substr(AName.size() - AExt.size());
    return std::equal(tail.begin(), tail.end(), AExt.begin(), AExt.end(),
                      [](char AA, char AB) { return AsciiLower(AA) == AsciiLower(AB); });
}

void Search(const std::string& AFolder, std::string_view AExt, std::vector<std::string>& AList,
            std::set<fs::path>& AVisited) {
    std::error_code ec;
    // A folder reached a second time (through a link) is not searched again: no loops.
    const fs::path real = fs::canonical(AFolder, ec);
    // canonical resolves links, so two routes to the same folder give one entry in AVisited. A
    // folder whose real path cannot be resolved is skipped.
    if (ec || !AVisited.insert(real).second) {
        return;
    }
    fs::directory_iterator it(AFolder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        return;
    }
    std::vector<std::string> files;
    std::vector<std::string> folders;
    // An error part-way through the listing ends it: what was read so far is kept.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        // is_directory and is_regular_file follow links, so a link to a folder is searched. An
        // entry whose status check fails counts as neither a folder nor a file.
        if (it->is_directory(statError)) {
            folders.push_back(name);
        } else if (HasExtension(name, AExt) && it->is_regular_file(statError)) {
            files.push_back(name);
        }
    }
    // Sorting std::string compares bytes, so the result does not depend on the order the system
    // lists entries in.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : files) {
        AList.push_back(AFolder + name);
    }
    for (const std::string& name : folders) {
        // AFolder already ends with a separator and each subfolder is passed with one, so joined
        // paths never double or miss it.
        Search(AFolder + name + kSeparator, AExt, AList, AVisited);
    }
}

} // namespace

void FindFiles(const std::string& AFolder, std::string_view AExt, std::vector<std::string>& AList, bool AClear) {
    if (AClear) {
        AList.clear();
    }
    if (AFolder.empty()) {
        return; // no folder given: never fall back to searching the whole file system from its root
    }
    std::set<fs::path> visited;
    Search(WithSeparator(AFolder), AExt, AList, visited);
}

std::string ProjectDisplayName(std::string_view APath, std::string_view AHomeFolder) {
    const auto slash = APath.find_last_of(kSeparator);
    if (slash == std::string_view::npos) {
        return std::string(APath);
    }
    // A path right under the root keeps "/" as its folder instead of an empty text.
    std::string folder(APath.substr(0, slash == 0 ? 1 : slash));
    std::string home(AHomeFolder);
    // Trailing separators are dropped, but a lone "/" is kept; a home of just "/" is then ignored.
    while (home.size() > 1 && home.back() == kSeparator) {
        home.pop_back();
    }
    // The home is matched with a separator appended, so "/home/u2" is not taken as inside
    // "/home/u". For example, "/home/u/studies/demo.ztw" with home "/home/u/" gives the folder
    // "~/studies".
    if (!home.empty() && home != std::string(1, kSeparator) &&
        (folder == home || folder.compare(0, home.size() + 1, home + kSeparator) == 0)) {
        folder = "~" + folder.substr(home.size());
    }
    return std::string(APath.substr(slash + 1)) + " \u2014 " + folder;
}

} // namespace kj
