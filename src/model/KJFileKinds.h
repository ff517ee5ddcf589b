#pragma once

#include <string>
#include <string_view>

namespace kj {

// The four kinds of encrypted file, their 13-character identifiers and their extensions.
enum class FileKind { Project, Report, Scenario, UserReport };

// "ORVA ZTW " + version, cut to 13 characters (version "1.60" gives "ORVA ZTW 1.60").
std::string FileID(FileKind kind, std::string_view appVersion = "1.60");
// "ztw", "zwp", "zwn", "zwa" (without the dot).
std::string_view FileExtension(FileKind kind);

} // namespace kj
