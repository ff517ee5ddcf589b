/*
 * Builds the application's identity from six strings and formats its display names from them.
 * GetFullAppName is made from GetAppName and GetAppVersion with the sub name between them, so
 * changing the prefix of either one also changes the full name.
 */
#include "xr/XRAppVersion.h"

#include <utility>

#include "xr/XRBuildConfig.h"

namespace xr {

TXRAppVersion::TXRAppVersion(std::string AAppName, std::string AAppSubName, std::string AAppVersion,
                             std::string AAppSubVersion, std::string AAppRegID, std::string AAppPass)
    : FAppName(std::move(AAppName)), FAppSubName(std::move(AAppSubName)), FAppVersion(std::move(AAppVersion)),
      FAppSubVersion(std::move(AAppSubVersion)), FAppRegID(std::move(AAppRegID)), FAppPass(std::move(AAppPass)) {}

TXRAppVersion TXRAppVersion::CreateWith(std::string AAppName, std::string AAppSubName, std::string AAppVersion,
                                        std::string AAppSubVersion, std::string AAppRegID, std::string AAppPass) {
    return TXRAppVersion(std::move(AAppName), std::move(AAppSubName), std::move(AAppVersion), std::move(AAppSubVersion),
                         std::move(AAppRegID), std::move(AAppPass));
}

TXRAppVersion TXRAppVersion::Viewer() {
    // The sixth field, the passphrase for encrypted files, comes from the build configuration
    // instead of a literal in this call.
    return CreateWith("Quantello", "[viewer]", "1.60", "0211", "ZTW", build::kAppPassphrase);
}

std::string TXRAppVersion::GetAppName() const {
    return "ORVA " + FAppName;
}

std::string TXRAppVersion::GetAppVersion() const {
    // With version "1.60" and sub version "0211" this yields "v1.60.0211".
    return "v" + FAppVersion + "." + FAppSubVersion;
}

std::string TXRAppVersion::GetFullAppName() const {
    return GetAppName() + " " + FAppSubName + " " + GetAppVersion();
}

} // namespace xr
