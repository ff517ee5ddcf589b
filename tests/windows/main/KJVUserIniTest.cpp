// The settings file ZTW.ini: where it lives, what a first start writes, how each value is read back.

#include "windows/main/KJVUserIni.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "model/settings/KJUser.h"

using kj::TKJVUser;

namespace {

// Creates the missing parent folders first, because a fresh temporary folder has none. A failed
// open records a test failure and returns from this helper only, so the calling test keeps
// running.
void WriteText(const QString& APath, const QByteArray& AText) {
    QDir().mkpath(QFileInfo(APath).absolutePath());
    QFile file(APath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(AText);
}

// A file that cannot be opened reads as an empty array, so later "contains" checks fail cleanly
// instead of stopping the test.
QByteArray ReadText(const QString& APath) {
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

} // namespace

// Each test gets its own config folder and program folder, made fresh in init, so no settings file
// carries over from one test to the next.
class KJVUserIniTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FConfig;
    // The program's own folder: the second place a settings file may be read from, and where
    // saving falls back to.
    std::unique_ptr<QTemporaryDir> FProgram;

    // The settings file is expected under two fixed subfolders of the config folder that init
    // points XDG_CONFIG_HOME to.
    QString SettingsIni() const { return FConfig->path() + QStringLiteral("/ORVA Software/ZTW/ZTW.ini"); }
    // The trailing slash matters: LoadUserINI and SaveUserINI take the folder in this form, and
    // the tests append the file name to it directly.
    QString ProgramFolder() const { return FProgram->path() + QLatin1Char('/'); }

    // Loads an INI whose "User" section holds ALines into a default profile.
    TKJVUser LoadUserSection(const QByteArray& ALines) {
        // Writes a settings file holding only a [User] section with ALines, so every key not named
        // in ALines keeps the TKJVUser default.
        WriteText(SettingsIni(), "[User]\n" + ALines + "\n");
        TKJVUser user;
        kjv::LoadUserINI(user, ProgramFolder());
        return user;
    }

private slots:
    // Assigning new QTemporaryDir objects destroys the previous ones, and with them their folders.
    // Setting XDG_CONFIG_HOME sends the settings folder into the fresh temporary folder.
    void init() {
        FConfig = std::make_unique<QTemporaryDir>();
        FProgram = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", FConfig->path().toLocal8Bit());
    }

    void SettingsFolderIsUnderTheConfigFolder() {
        QCOMPARE(kjv::UserSettingsFolder(), FConfig->path() + QStringLiteral("/ORVA Software/ZTW/"));
    }

    void FirstStartWritesTheDefaults() {
        TKJVUser user;
        // No settings file exists yet, so loading reports false; the save that follows must write
        // every default.
        QVERIFY(!kjv::LoadUserINI(user, ProgramFolder()));
        QVERIFY(kjv::SaveUserINI(user, ProgramFolder()));
        const QByteArray text = ReadText(SettingsIni());
        for (const char* line :
             {"Lang=EN", "CalcEpsilon=0.001", "FilterNW=200", "FilterNA=75", "OfferNW=50", "OfferNA=20", "FontSize=8",
              "RowSize=18", "FixedColor=16117995", "ActiveRowColor=15129318", "Threads=0"}) {
            // Each key=value pair is matched as a substring, and the pair itself is the failure
            // message, so a missing key is named in the log.
            QVERIFY2(text.contains(line), line);
        }
        QVERIFY(text.contains("[User]"));
        // A profile with no recent files writes no RecentFiles section at all.
        QVERIFY(!text.contains("RecentFiles"));
        // When the settings folder is usable, nothing is written into the program folder.
        QVERIFY(!QFile::exists(ProgramFolder() + QStringLiteral("ZTW.ini")));
    }

    // Every field is set away from its default, so a field that is not saved, or not read back,
    // would return its default and fail the comparison.
    void EveryValueRoundTrips() {
        TKJVUser user;
        user.FLangSet = yac::LangPL;
        user.FCalcEpsilon = 0.0005;
        user.FFilterNW = 150;
        user.FFilterNA = 40;
        user.FOfferNW = 35;
        user.FOfferNA = 10;
        user.FFontSize = 11;
        user.FRowSize = 24;
        user.FFixedColor = kj::ColorRGB(1, 2, 3);
        user.FActiveRowColor = kj::ColorRGB(200, 100, 50);
        user.FThreads = 3;
        user.FMainWindow = "10,20,1300,700,max";
        user.FConjPaneWidth = 612;
        user.FConjRanges = true;
        QVERIFY(kjv::SaveUserINI(user, ProgramFolder()));
        TKJVUser read;
        // Loading returns true when a settings file was found and read.
        QVERIFY(kjv::LoadUserINI(read, ProgramFolder()));
        QCOMPARE(read.FLangSet, user.FLangSet);
        QCOMPARE(read.FCalcEpsilon, user.FCalcEpsilon);
        QCOMPARE(read.FFilterNW, 150);
        QCOMPARE(read.FFilterNA, 40);
        QCOMPARE(read.FOfferNW, 35);
        QCOMPARE(read.FOfferNA, 10);
        QCOMPARE(read.FFontSize, 11);
        QCOMPARE(read.FRowSize, 24);
        QCOMPARE(read.FFixedColor, kj::ColorRGB(1, 2, 3));
        QCOMPARE(read.FActiveRowColor, kj::ColorRGB(200, 100, 50));
        QCOMPARE(read.FThreads, 3);
        QCOMPARE(read.FMainWindow, std::string("10,20,1300,700,max"));
        QCOMPARE(read.FConjPaneWidth, 612);
        QCOMPARE(read.FConjRanges, true);
    }

    // A first start (no settings file) speaks the system's language: Polish for every Polish locale.
    void FirstStartLanguageFollowsTheLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("lang");
        // "pl", "pl_PL" and "pl-PL" all count as Polish. "plx_XX" does not, so the match is on the
        // whole language part, not on a prefix of the text.
        QTest::newRow("pl_PL") << QStringLiteral("pl_PL") << int(yac::LangPL);
        QTest::newRow("pl") << QStringLiteral("pl") << int(yac::LangPL);
        QTest::newRow("pl-PL") << QStringLiteral("pl-PL") << int(yac::LangPL);
        QTest::newRow("en_US") << QStringLiteral("en_US") << int(yac::LangEN);
        QTest::newRow("de_DE") << QStringLiteral("de_DE") << int(yac::LangEN);
        // The "C" locale has no language part and falls back to English.
        QTest::newRow("C") << QStringLiteral("C") << int(yac::LangEN);
        QTest::newRow("plx") << QStringLiteral("plx_XX") << int(yac::LangEN);
    }
    void FirstStartLanguageFollowsTheLocale() {
        QFETCH(QString, locale);
        QFETCH(int, lang);
        QCOMPARE(int(kjv::LanguageOfLocale(locale)), lang);
    }

    // Each row writes the given lines and names the single field to compare. The expected value is
    // a double so that one column can hold language codes, integers, colours and the epsilon.
    void ReadsEachValue_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("expected");
        const auto row = [](const char* AName, const char* ALines, const char* AField, double AExpected) {
            QTest::newRow(AName) << QByteArray(ALines) << QString::fromLatin1(AField) << AExpected;
        };
        // The row names give Polish as 1 and English as 2. "pl" in lower case is not Polish, an
        // unlisted code such as DE falls back to English, and XX reads as 0.
        row("Lang=PL is Polish", "Lang=PL", "Lang", 1);
        row("Lang=pl is English", "Lang=pl", "Lang", 2);
        row("Lang=DE is English", "Lang=DE", "Lang", 2);
        row("Lang=XX is language 0", "Lang=XX", "Lang", 0);
        row("no Lang keeps English", "FontSize=9", "Lang", 2);
        // The epsilon accepts either a comma or a point as the decimal mark. An empty, malformed
        // or negative value keeps the default 0.001.
        row("epsilon with comma", "CalcEpsilon=0,0005", "CalcEpsilon", 0.0005);
        row("epsilon with point", "CalcEpsilon=0.0005", "CalcEpsilon", 0.0005);
        row("empty epsilon keeps", "CalcEpsilon=", "CalcEpsilon", 0.001);
        row("malformed epsilon keeps", "CalcEpsilon=abc", "CalcEpsilon", 0.001);
        row("negative epsilon keeps", "CalcEpsilon=-1", "CalcEpsilon", 0.001);
        // A bad value does not stop reading: FontSize, which comes after the bad epsilon, is still
        // read.
        row("malformed epsilon, later values still read", "CalcEpsilon=x\nFontSize=12", "FontSize", 12);
        row("integer", "FilterNW=105", "FilterNW", 105);
        // "1x5" is refused as a whole rather than read as 1, so the default 200 stays.
        row("malformed integer keeps", "FilterNW=1x5", "FilterNW", 200);
        // Each level and size has a range. FilterNA 1001 lies above its range and FontSize 5 below
        // its range, so both keep their defaults, while RowSize 50, the top of its range, is
        // taken.
        row("level above the range keeps", "FilterNA=1001", "FilterNA", 75);
        row("offer levels", "OfferNW=45\nOfferNA=15", "OfferNA", 15);
        row("font below the range keeps", "FontSize=5", "FontSize", 8);
        row("row height at the top of the range", "RowSize=50", "RowSize", 50);
        row("colour", "FixedColor=255", "FixedColor", 255);
        // 16777216 is one more than the largest 24-bit colour, 0xFFFFFF, so it is refused.
        row("colour beyond RGB keeps", "ActiveRowColor=16777216", "ActiveRowColor", 15129318);
        row("threads", "Threads=2", "Threads", 2);
        // A negative or non-numeric thread count falls back to 0, which the row names call every
        // core.
        row("negative threads keep every core", "Threads=-1", "Threads", 0);
        row("malformed threads keep every core", "Threads=two", "Threads", 0);
    }

    void ReadsEachValue() {
        QFETCH(QByteArray, lines);
        QFETCH(QString, field);
        QFETCH(double, expected);
        const TKJVUser user = LoadUserSection(lines);
        // OfferNW has no entry here, so the "offer levels" row checks only OfferNA.
        const std::map<QString, double> values = {
            {QStringLiteral("Lang"), user.FLangSet},
            {QStringLiteral("CalcEpsilon"), user.FCalcEpsilon},
            {QStringLiteral("FilterNW"), user.FFilterNW},
            {QStringLiteral("FilterNA"), user.FFilterNA},
            {QStringLiteral("OfferNA"), user.FOfferNA},
            {QStringLiteral("FontSize"), user.FFontSize},
            {QStringLiteral("RowSize"), user.FRowSize},
            {QStringLiteral("FixedColor"), user.FFixedColor},
            {QStringLiteral("ActiveRowColor"), user.FActiveRowColor},
            {QStringLiteral("Threads"), user.FThreads},
        };
        // Catches a misspelt field name in the data rows, which would otherwise make at() throw.
        QVERIFY(values.count(field) == 1);
        QCOMPARE(values.at(field), expected);
    }

    // A file found only in the program folder is still read, but the next save goes to the
    // settings folder.
    void ProgramFolderFileIsReadAndTheNextSaveGoesToTheSettingsFolder() {
        WriteText(ProgramFolder() + QStringLiteral("ZTW.ini"), "[User]\nFontSize=14\n");
        TKJVUser user;
        QVERIFY(kjv::LoadUserINI(user, ProgramFolder()));
        QCOMPARE(user.FFontSize, 14);
        QVERIFY(kjv::SaveUserINI(user, ProgramFolder()));
        QVERIFY(ReadText(SettingsIni()).contains("FontSize=14"));
    }

    // When both files exist, the one in the settings folder is read and the program folder's is
    // ignored.
    void SettingsFolderFileWinsOverTheProgramFolder() {
        WriteText(ProgramFolder() + QStringLiteral("ZTW.ini"), "[User]\nFontSize=14\n");
        WriteText(SettingsIni(), "[User]\nFontSize=10\n");
        TKJVUser user;
        QVERIFY(kjv::LoadUserINI(user, ProgramFolder()));
        QCOMPARE(user.FFontSize, 10);
    }

    void UnusableSettingsFolderFallsBackToTheProgramFolder() {
        // A file where the folder "ORVA Software" should be: the folder cannot be created.
        WriteText(FConfig->path() + QStringLiteral("/ORVA Software"), "not a folder");
        TKJVUser user;
        user.FRowSize = 30;
        // Saving still reports success, because it fell back to writing into the program folder.
        QVERIFY(kjv::SaveUserINI(user, ProgramFolder()));
        QVERIFY(ReadText(ProgramFolder() + QStringLiteral("ZTW.ini")).contains("RowSize=30"));
    }

    void SaveKeepsOtherSectionsAndDropsRecentFiles() {
        // Besides [User], the file also holds an unrelated section and a recent files list, so the
        // test can check what a save keeps and what it drops.
        WriteText(SettingsIni(), "[Other]\nKey=1\n[RecentFiles]\nFile0=/a.ztw\n[User]\nFontSize=9\n");
        TKJVUser user;
        QVERIFY(kjv::SaveUserINI(user, ProgramFolder()));
        const QByteArray text = ReadText(SettingsIni());
        QVERIFY(text.contains("[Other]"));
        QVERIFY(!text.contains("RecentFiles"));
        // [User] is rewritten from the profile, so the default FontSize 8 replaces the 9 that was
        // on disk.
        QVERIFY(text.contains("FontSize=8"));
    }

    void RecentFilesAreKeptUpToTheirCount_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("added");
        // Each row gives the number of recent files kept, then the number added; ten is the
        // profile's default count.
        QTest::newRow("the viewer's ten of twelve") << 10 << 12;
        QTest::newRow("all of three") << 10 << 3;
        QTest::newRow("two of three") << 2 << 3;
    }
    void RecentFilesAreKeptUpToTheirCount() {
        QFETCH(int, count);
        QFETCH(int, added);
        TKJVUser user;
        QCOMPARE(user.FRecentFilesCount, 10);
        user.FRecentFilesCount = count;
        for (int i = 0; i < added; ++i) {
            user.AddRecentFile("/studies/p" + std::to_string(i) + ".ztw");
        }
        QVERIFY(kjv::SaveUserINI(user, ProgramFolder()));
        const QByteArray text = ReadText(SettingsIni());
        QVERIFY(text.contains("[RecentFiles]"));
        // Keys run from File0 upward, so the last key written is File(min-1) and File(min) is
        // absent. For example, count 10 with 12 added writes File9 but no File10.
        QVERIFY(text.contains(QByteArray("File") + QByteArray::number(std::min(count, added) - 1) + "="));
        QVERIFY(!text.contains(QByteArray("File") + QByteArray::number(std::min(count, added)) + "="));
        TKJVUser read;
        // The reading profile gets the same count before loading, so it keeps as many entries as
        // were written.
        read.FRecentFilesCount = count;
        QVERIFY(kjv::LoadUserINI(read, ProgramFolder()));
        std::vector<std::string> expected;
        // The expected list runs newest first: adding puts the latest at the head. With count 2
        // and 3 added it is p2, p1.
        for (int i = added - 1; i >= 0 && static_cast<int>(expected.size()) < count; --i) {
            expected.push_back("/studies/p" + std::to_string(i) + ".ztw");
        }
        QCOMPARE(read.FRecentFiles, expected);
    }
};

QTEST_MAIN(KJVUserIniTest)
#include "KJVUserIniTest.moc"
