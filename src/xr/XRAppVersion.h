#pragma once

#include <string>

namespace xr {

// The application's identity: names, version, build, program code and the application passphrase,
// the password of every encrypted file. The passphrase is a build setting; never print or log it.
class TXRAppVersion {
public:
    TXRAppVersion() = default;
    TXRAppVersion(std::string AAppName, std::string AAppSubName, std::string AAppVersion, std::string AAppSubVersion,
                  std::string AAppRegID, std::string AAppPass);
    static TXRAppVersion CreateWith(std::string AAppName, std::string AAppSubName, std::string AAppVersion,
                                    std::string AAppSubVersion, std::string AAppRegID, std::string AAppPass);
    // This program: "Quantello", "[viewer]", "1.60", "0211", "ZTW" and the configured passphrase.
    static TXRAppVersion Viewer();

    // "ORVA " + FAppName.
    std::string GetAppName() const;
    // "v" + FAppVersion + "." + FAppSubVersion.
    std::string GetAppVersion() const;
    // GetAppName() + " " + FAppSubName + " " + GetAppVersion(): "ORVA Quantello [viewer] v1.60.0211".
    std::string GetFullAppName() const;

    std::string FAppName;
    std::string FAppSubName;
    std::string FAppVersion;
    std::string FAppSubVersion;
    std::string FAppRegID;
    std::string FAppPass;
};

} // namespace xr
