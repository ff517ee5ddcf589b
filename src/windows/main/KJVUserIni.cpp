/*
 * Finds, reads and writes the user's settings file. The per-user configuration folder comes first;
 * the program's folder is the fallback, both when reading and when that folder cannot be created
 * for writing. Loading tolerates an unreadable or damaged file and reports the damage through
 * ADamage. Saving re-reads the current file into a scratch user only to keep its other sections,
 * then replaces it atomically.
 */
#include "windows/main/KJVUserIni.h"

#include <filesystem>
#include <optional>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "model/settings/KJUserIni.h"
#include "xr/XRAtomicFile.h"

namespace kjv {
namespace {

QString WithSeparator(QString AFolder) {
    // An empty folder stays empty rather than becoming "/".
    if (!AFolder.isEmpty() && !AFolder.endsWith(QLatin1Char('/'))) {
        AFolder += QLatin1Char('/');
    }
    return AFolder;
}

QString IniFileName() {
    return QString::fromUtf8(kj::TKJVUser::kINIFileName.data(), kj::TKJVUser::kINIFileName.size()) +
           QStringLiteral(".ini");
}

} // namespace

QString UserSettingsFolder() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Without a known configuration folder, loading falls back to the program folder and saving
    // uses it.
    if (config.isEmpty()) {
        return {};
    }
    return WithSeparator(config) + QStringLiteral("ORVA Software/") +
           QString::fromUtf8(kj::TKJVUser::kINIFileName.data(), kj::TKJVUser::kINIFileName.size()) + QLatin1Char('/');
}

QString UserSettingsWriteFolder(const QString& AProgramFolder) {
    const QString folder = UserSettingsFolder();
    // mkpath creates any missing parents. Only when that fails is the program folder used.
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        return folder;
    }
    return WithSeparator(AProgramFolder);
}

std::uint8_t LanguageOfLocale(const QString& ALocaleName) {
    // "pl", "pl_PL" and "pl-PL" give Polish; "plx" or "en_US" give English.
    return ALocaleName == QStringLiteral("pl") || ALocaleName.startsWith(QStringLiteral("pl_")) ||
                   ALocaleName.startsWith(QStringLiteral("pl-"))
               ? yac::LangPL
               : yac::LangEN;
}

namespace {

// The file's bytes; nullopt when it cannot be read.
std::optional<std::string> ReadBytes(const QString& APath) {
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

bool LoadUserINI(kj::TKJVUser& AUser, const QString& AProgramFolder, std::string* ADamage) {
    QString path;
    // The settings folder wins even when the program folder holds a file too.
    if (const QString folder = UserSettingsFolder(); !folder.isEmpty() && QFileInfo::exists(folder + IniFileName())) {
        path = folder + IniFileName();
    } else if (QFileInfo::exists(WithSeparator(AProgramFolder) + IniFileName())) {
        path = WithSeparator(AProgramFolder) + IniFileName();
    } else {
        return false;
    }
    const std::optional<std::string> text = ReadBytes(path);
    // An unreadable file is parsed as empty text, so AUser keeps its fields. The result is still
    // true, because the file exists.
    const kj::TKJUserIniRead read = kj::ReadUserIniText(text.value_or(std::string()), AUser);
    if (ADamage != nullptr) {
        if (!text) {
            *ADamage = kj::UserIniDamageMessage(path.toStdString(), kj::TKJUserIniRead{1, 0, {}});
        } else if (read.Damaged()) {
            *ADamage = kj::UserIniDamageMessage(path.toStdString(), read);
        } else {
            ADamage->clear();
        }
    }
    return true;
}

bool SaveUserINI(const kj::TKJVUser& AUser, const QString& AProgramFolder) {
    const QString path = UserSettingsWriteFolder(AProgramFolder) + IniFileName();
    // Other sections of the file stay as far as they read; a damaged rest is not carried on.
    kj::TKJVUser scratch;
    // The scratch user absorbs the parsed values so AUser is not touched. Only the other sections
    // are carried over, and a missing or unreadable file carries none.
    const kj::TKJUserIniRead kept = kj::ReadUserIniText(ReadBytes(path).value_or(std::string()), scratch);
    return xr::WriteFileAtomically(std::filesystem::path(path.toStdString()),
                                   kj::UserIniText(AUser, kept.FOtherSections));
}

} // namespace kjv
