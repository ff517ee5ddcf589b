#pragma once

#include <string>
#include <string_view>

namespace kj {

// The four kinds of encrypted file, their 13-character identifiers and their extensions.
enum class FileKind { Project, Report, Scenario, UserReport };

// The version part of the identifiers this program writes.
inline constexpr std::string_view kFileIDVersion = "1.60";

// "ORVA ZTW " + version, cut to 13 characters (version "1.60" gives "ORVA ZTW 1.60"). Only the first
// 8 characters are compared when a file is opened, so files of other versions of a kind are read.
std::string FileID(FileKind kind, std::string_view appVersion = kFileIDVersion);
// "ztw", "zwp", "zwn", "zwa" (without the dot).
std::string_view FileExtension(FileKind kind);
// "." + FileExtension(kind).
std::string FileExtensionWithDot(FileKind kind);

// The identifiers by their program names: "ORVA ZTW 1.60", "ORVA ZWP 1.60", "ORVA ZWN 1.60",
// "ORVA ZWA 1.60".
inline std::string ProjectFileID() {
    return FileID(FileKind::Project);
}
inline std::string ReportFileID() {
    return FileID(FileKind::Report);
}
inline std::string ScenarioFileID() {
    return FileID(FileKind::Scenario);
}
inline std::string UserReportFileID() {
    return FileID(FileKind::UserReport);
}

} // namespace kj
