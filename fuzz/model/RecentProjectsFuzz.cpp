// The recently opened projects: a hostile sequence of opened paths, added names, prunes and cuts
// (one operation a line: "o PATH" opened, "a NAME" added, "p" prune, "c N" keep N) never crashes,
// and after each step the list holds what it promises: an opened project at the front, once (none
// kept when the count is not positive), the list no longer than its count after an opening or a prune, and the list
// read back from the settings text as it was written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "model/settings/KJUserIni.h"
#include "yac/YACCodePage.h"
#include "yac/YACStrings.h"

namespace {

void CheckWrittenList(const kj::TKJVUser& AUser) {
    kj::TKJVUser read;
    read.FRecentFilesCount = AUser.FRecentFilesCount;
    (void)kj::ReadUserIniText(kj::UserIniText(AUser), read);
    // Names that are not UTF-8 cannot be kept in the settings file and are left out.
    std::vector<std::string> kept;
    for (const std::string& name : AUser.FRecentFiles) {
        if (yac::IsUtf8(name) && static_cast<int>(kept.size()) < AUser.FRecentFilesCount) {
            kept.push_back(name);
        }
    }
    if (read.FRecentFiles != kept) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    if (ASize > 4096) {
        return 0; // every step touches the file system; bound the time per input
    }
    std::string_view text(AData == nullptr ? "" : reinterpret_cast<const char*>(AData), ASize);
    kj::TKJVUser user;
    int steps = 0;
    while (!text.empty() && steps++ < 64) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty()) {
            continue;
        }
        const std::string arg(line.size() > 2 ? line.substr(2) : std::string_view());
        switch (line[0]) {
        case 'o': {
            user.AddRecentProject(arg);
            const auto& list = user.FRecentFiles;
            const bool kept = user.FRecentFilesCount > 0
                                  ? !list.empty() && std::count(list.begin(), list.end(), list.front()) == 1 &&
                                        static_cast<int>(list.size()) <= user.FRecentFilesCount
                                  : list.empty();
            if (!kept) {
                std::abort();
            }
            break;
        }
        case 'a':
            user.AddRecentFile(arg);
            if (user.FRecentFiles.empty() || user.FRecentFiles.front() != arg) {
                std::abort();
            }
            break;
        case 'p':
            user.PruneRecentFiles();
            if (static_cast<int>(user.FRecentFiles.size()) > std::max(user.FRecentFilesCount, 0)) {
                std::abort();
            }
            break;
        case 'c': {
            std::int32_t count = 0;
            if (yac::ParseInt32(arg, count) && count >= -2 && count <= 20) {
                user.FRecentFilesCount = count;
                user.CutRecentFiles();
            }
            break;
        }
        default:
            break;
        }
        CheckWrittenList(user);
    }
    return 0;
}
