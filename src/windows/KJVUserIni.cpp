/*
 * Loads and saves the user's settings in an INI file through QSettings. Loading looks first in the
 * per-user config folder and then in the program folder. It copies each known user-section key,
 * the main window placement, the pane width and the recent files into the TKJVUser, and any
 * missing key leaves its field unchanged. Saving writes to the per-user folder when that folder
 * can be made, otherwise to the program folder. Both sides name the file after
 * TKJVUser::INIFileName plus ".ini" and address keys as "Section/key".
 */
#include "windows/KJVUserIni.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace kjv {
namespace {

QString WithSeparator(QString folder) {
    // An empty folder stays empty instead of becoming "/".
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

QString IniFileName() {
    return QString::fromUtf8(kj::TKJVUser::INIFileName.data(), kj::TKJVUser::INIFileName.size()) +
           QStringLiteral(".ini");
}

QString Key(std::string_view section, const std::string& key) {
    // QSettings reads "section/key" as the key inside the [section] group.
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + QLatin1Char('/') +
           QString::fromStdString(key);
}

// A value as text. The INI reader splits an unquoted value at commas ("0,0005" becomes a list), so a
// list is joined back: the text stays what the file holds.
std::string ValueText(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(QLatin1Char(',')).toStdString();
    }
    return value.toString().toStdString();
}

} // namespace

QString UserSettingsFolder() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // writableLocation gives an empty string when it has no location, and then no user folder is
    // used.
    if (config.isEmpty()) {
        return {};
    }
    return WithSeparator(config) + QStringLiteral("ORVA Software/") +
           QString::fromUtf8(kj::TKJVUser::INIFileName.data(), kj::TKJVUser::INIFileName.size()) + QLatin1Char('/');
}

QString UserSettingsWriteFolder(const QString& AProgramFolder) {
    const QString folder = UserSettingsFolder();
    // mkpath also succeeds when the folder already exists. When it cannot be made, the program
    // folder is used instead.
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        return folder;
    }
    return WithSeparator(AProgramFolder);
}

std::uint8_t LanguageOfLocale(const QString& ALocaleName) {
    // "pl", "pl_PL" and "pl-PL" give Polish; any other name, "plx" included, gives English.
    return ALocaleName == QStringLiteral("pl") || ALocaleName.startsWith(QStringLiteral("pl_")) ||
                   ALocaleName.startsWith(QStringLiteral("pl-"))
               ? yac::LangPL
               : yac::LangEN;
}

bool LoadUserINI(kj::TKJVUser& AUser, const QString& AProgramFolder) {
    QString path;
    // A file in the user folder wins over one in the program folder.
    if (const QString folder = UserSettingsFolder(); !folder.isEmpty() && QFileInfo::exists(folder + IniFileName())) {
        path = folder + IniFileName();
    } else if (QFileInfo::exists(WithSeparator(AProgramFolder) + IniFileName())) {
        path = WithSeparator(AProgramFolder) + IniFileName();
    } else {
        // With no file, the user object is left untouched.
        return false;
    }
    QSettings ini(path, QSettings::IniFormat);
    // "Lang" first, then the rest in file order; a missing key keeps the field.
    for (const auto& [key, unused] : AUser.UserIniValues()) {
        const QVariant value = ini.value(Key(kj::TKJVUser::UserSection, key));
        if (value.isValid()) {
            AUser.SetIniValue(key, ValueText(value));
        }
    }
    if (const QVariant place = ini.value(Key(kj::TKJVUser::WindowSection, "Main")); place.isValid()) {
        AUser.FMainWindow = ValueText(place);
    }
    if (const QVariant pane = ini.value(Key(kj::TKJVUser::WindowSection, "ConjPane")); pane.isValid()) {
        bool ok = false;
        const int width = pane.toInt(&ok);
        // Text that is not a number, or a width of 0 or less such as "-5", is stored as 0.
        AUser.FConjPaneWidth = ok && width > 0 ? width : 0;
    }
    // Reads File0 up to File(FRecentFilesCount − 1). Missing entries are skipped, so the ones
    // found are appended in order without gaps.
    for (int i = 0; i < AUser.FRecentFilesCount; ++i) {
        const QVariant value = ini.value(Key(kj::TKJVUser::RecentFilesSection, "File" + std::to_string(i)));
        if (value.isValid()) {
            AUser.AppendRecentFile(ValueText(value));
        }
    }
    return true;
}

bool SaveUserINI(const kj::TKJVUser& AUser, const QString& AProgramFolder) {
    // This can be a different file from the one LoadUserINI read if the user folder has appeared
    // since.
    const QString path = UserSettingsWriteFolder(AProgramFolder) + IniFileName();
    QSettings ini(path, QSettings::IniFormat);
    // The file is written through QSaveFile (a temporary file renamed over the old one); with atomic
    // sync required QSettings refuses to write rather than leave a half-written file.
    ini.setAtomicSyncRequired(true);
    for (const auto& [key, value] : AUser.UserIniValues()) {
        ini.setValue(Key(kj::TKJVUser::UserSection, key), QString::fromStdString(value));
    }
    // A zero width or an empty placement is not written, so a value already in the file stays.
    if (AUser.FConjPaneWidth > 0) {
        ini.setValue(Key(kj::TKJVUser::WindowSection, "ConjPane"), AUser.FConjPaneWidth);
    }
    if (!AUser.FMainWindow.empty()) {
        ini.setValue(Key(kj::TKJVUser::WindowSection, "Main"), QString::fromStdString(AUser.FMainWindow));
    }
    const QString recent =
        QString::fromUtf8(kj::TKJVUser::RecentFilesSection.data(), kj::TKJVUser::RecentFilesSection.size());
    // The whole recent-files group is cleared first, so entries past the current list do not
    // survive.
    ini.remove(recent);
    for (const auto& [key, value] : AUser.RecentIniValues()) {
        ini.setValue(Key(kj::TKJVUser::RecentFilesSection, key), QString::fromStdString(value));
    }
    ini.sync();
    // Reports false when writing failed or the file could not be parsed.
    return ini.status() == QSettings::NoError;
}

} // namespace kjv
