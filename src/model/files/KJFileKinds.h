#pragma once

#include <string>
#include <string_view>

namespace kj {

// The four kinds of encrypted file, their 13-character identifiers and their extensions.
enum class TFileKind { Project, Report, Scenario, UserReport };

// The version part of the identifiers this program writes.
inline constexpr std::string_view kFileIDVersion = "1.60";

// "ORVA ZTW " + version, cut to 13 characters (version "1.60" gives "ORVA ZTW 1.60"). Only the first
// 8 characters are compared when a file is opened, so files of other versions of a kind are read.
std::string FileID(TFileKind AKind, std::string_view AAppVersion = kFileIDVersion);
// "ztw", "zwp", "zwn", "zwa" (without the dot).
std::string_view FileExtension(TFileKind AKind);
// "." + FileExtension(kind).
std::string FileExtensionWithDot(TFileKind AKind);

// The identifiers by their program names: "ORVA ZTW 1.60", "ORVA ZWP 1.60", "ORVA ZWN 1.60",
// "ORVA ZWA 1.60".
inline std::string ProjectFileID() {
    return FileID(TFileKind::Project);
}
inline std::string ReportFileID() {
    return FileID(TFileKind::Report);
}
inline std::string ScenarioFileID() {
    return FileID(TFileKind::Scenario);
}
inline std::string UserReportFileID() {
    return FileID(TFileKind::UserReport);
}

} // namespace kj
