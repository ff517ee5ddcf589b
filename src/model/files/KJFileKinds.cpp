/*
 * Maps each of the four file kinds to its fixed identifier prefix and its extension, and builds
 * the 13-character identifiers and the dotted extensions from them.
 */
#include "model/files/KJFileKinds.h"

namespace kj {

std::string FileID(TFileKind AKind, std::string_view AAppVersion) {
    std::string id;
    switch (AKind) {
    case TFileKind::Project:
        id = "ORVA ZTW ";
        break;
    case TFileKind::Report:
        id = "ORVA ZWP ";
        break;
    case TFileKind::Scenario:
        id = "ORVA ZWN ";
        break;
    case TFileKind::UserReport:
        id = "ORVA ZWA ";
        break;
    }
    id.append(AAppVersion);
    // Pads with spaces or cuts to 13 characters: version "1.6" gives "ORVA ZTW 1.6 " and "1.600"
    // gives "ORVA ZTW 1.60".
    id.resize(13, ' ');
    return id;
}

std::string_view FileExtension(TFileKind AKind) {
    switch (AKind) {
    case TFileKind::Project:
        return "ztw";
    case TFileKind::Report:
        return "zwp";
    case TFileKind::Scenario:
        return "zwn";
    case TFileKind::UserReport:
        return "zwa";
    }
    // Reached only for a value outside the four enumerators; returns an empty view.
    return {};
}

std::string FileExtensionWithDot(TFileKind AKind) {
    std::string result = ".";
    result += FileExtension(AKind);
    return result;
}

} // namespace kj
