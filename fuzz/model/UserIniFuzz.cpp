// Hostile bytes as the settings file ZTW.ini: reading ends with every field either read or at its
// default, never a crash or a hang; what was read, written out and read again is the same profile and
// the same other sections, and the written file reads whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/settings/KJUserIni.h"

namespace {

bool SameProfile(const kj::TKJVUser& A, const kj::TKJVUser& B) {
    return A.UserIniValues() == B.UserIniValues() && A.FRecentFiles == B.FRecentFiles;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    const std::string_view text(AData == nullptr ? "" : reinterpret_cast<const char*>(AData), ASize);
    kj::TKJVUser user;
    const kj::TKJUserIniRead read = kj::ReadUserIniText(text, user);
    if (static_cast<int>(user.FRecentFiles.size()) > user.FRecentFilesCount ||
        user.FFontSize < kj::TKJVUser::FontSizeMin || user.FFontSize > kj::TKJVUser::FontSizeMax ||
        user.FRowSize < kj::TKJVUser::RowSizeMin || user.FRowSize > kj::TKJVUser::RowSizeMax ||
        !(user.FCalcEpsilon >= 0)) {
        std::abort();
    }
    const std::string written = kj::UserIniText(user, read.FOtherSections);
    kj::TKJVUser again;
    const kj::TKJUserIniRead reread = kj::ReadUserIniText(written, again);
    if (reread.Damaged() || !SameProfile(user, again) || reread.FOtherSections != read.FOtherSections) {
        std::abort();
    }
    return 0;
}
