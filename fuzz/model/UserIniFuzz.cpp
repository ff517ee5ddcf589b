// Hostile bytes as the settings file ZTW.ini: reading ends with every field either read or at its
// default, never a crash or a hang; what was read, written out and read again is the same profile and
// the same other sections, and the written file reads whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/settings/KJUserIni.h"

namespace {

bool SameProfile(const kj::TKJVUser& ALeft, const kj::TKJVUser& ARight) {
    return ALeft.UserIniValues() == ARight.UserIniValues() && ALeft.FRecentFiles == ARight.FRecentFiles;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    const std::string_view text(AData == nullptr ? "" : reinterpret_cast<const char*>(AData), ASize);
    kj::TKJVUser user;
    const kj::TKJUserIniRead read = kj::ReadUserIniText(text, user);
    if (static_cast<int>(user.FRecentFiles.size()) > user.FRecentFilesCount ||
        user.FFontSize < kj::TKJVUser::kFontSizeMin || user.FFontSize > kj::TKJVUser::kFontSizeMax ||
        user.FRowSize < kj::TKJVUser::kRowSizeMin || user.FRowSize > kj::TKJVUser::kRowSizeMax ||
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
