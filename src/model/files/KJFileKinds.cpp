#include "model/files/KJFileKinds.h"

namespace kj {

std::string FileID(FileKind kind, std::string_view appVersion) {
    std::string id;
    switch (kind) {
    case FileKind::Project:
        id = "ORVA ZTW ";
        break;
    case FileKind::Report:
        id = "ORVA ZWP ";
        break;
    case FileKind::Scenario:
        id = "ORVA ZWN ";
        break;
    case FileKind::UserReport:
        id = "ORVA ZWA ";
        break;
    }
    id.append(appVersion);
    id.resize(13, ' ');
    return id;
}

std::string_view FileExtension(FileKind kind) {
    switch (kind) {
    case FileKind::Project:
        return "ztw";
    case FileKind::Report:
        return "zwp";
    case FileKind::Scenario:
        return "zwn";
    case FileKind::UserReport:
        return "zwa";
    }
    return {};
}

std::string FileExtensionWithDot(FileKind kind) {
    std::string result = ".";
    result += FileExtension(kind);
    return result;
}

} // namespace kj
