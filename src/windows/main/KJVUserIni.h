#pragma once

#include <cstdint>
#include <string>

#include <QString>

#include "model/settings/KJUser.h"

// The settings file 'ZTW.ini' of the user profile. It lives in the folder "ORVA Software/ZTW" under
// the user's configuration folder ($XDG_CONFIG_HOME, by default ~/.config): on Linux that is the
// application-data folder of the desktop conventions. When that folder cannot be created the
// program's own folder is used.
namespace kjv {

// "<config>/ORVA Software/ZTW/", with a trailing separator; empty when no configuration folder is known.
QString UserSettingsFolder();
// The folder the next save writes to: UserSettingsFolder() created with its parents, or AProgramFolder
// when it cannot be created.
QString UserSettingsWriteFolder(const QString& AProgramFolder);

// The interface language of a first start (no settings file yet) for a locale name such as "pl_PL":
// Polish for every Polish locale, English otherwise.
std::uint8_t LanguageOfLocale(const QString& ALocaleName);

// Reads 'ZTW.ini' from the settings folder, or when it is not there from AProgramFolder; when neither
// exists nothing changes and the result is false. A damaged file is read as far as it is valid and a
// refused value keeps its field (model/settings/KJUserIni.h); ADamage, when given, is then set to the bilingual
// note for the user, else cleared.
bool LoadUserINI(kj::TKJVUser& AUser, const QString& AProgramFolder, std::string* ADamage = nullptr);
// Writes 'ZTW.ini' into UserSettingsWriteFolder: the "User" section, and "RecentFiles" rewritten
// from the list (removed when there is nothing to keep); other sections of an existing file stay.
// The file is replaced atomically (xr/XRAtomicFile.h). Returns false when it could not be written.
bool SaveUserINI(const kj::TKJVUser& AUser, const QString& AProgramFolder);

} // namespace kjv
