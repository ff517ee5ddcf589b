// The main window over real project containers: the demo project opens with its logo, filter grid and
// survey window and is saved beside itself at exit; a container whose definitions are broken shows
// why (file, line, column) and leaves nothing written beside it; a project named on the command line
// opens without the picker, and one that is refused shows why and then offers the picker.

#include "windows/main/KJV_FormProject.h"

#include <filesystem>
#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "model/data/KJConjOffer.h"
#include "model/data/KJConjScenario.h"
#include "model/files/KJBinFile.h"
#include "model/files/KJFileKinds.h"
#include "model/files/KJProject.h"
#include "model/settings/KJUser.h"
#include "support/ModalDialogs.h"
#include "windows/grid/KJVGrid.h"
#include "windows/main/KJV_Form.h"
#include "windows/survey/KJVSurvey_Form.h"
#include "xr/XRAppVersion.h"
#include "xr/XRDialogs.h"
#include "xr/XRFilesID.h"
#include "yac/YACLangStr.h"

using kjv::TKJVMain_Form;
using kjv::TKJVProjectSession;

namespace {

using guitest::TModalWatch;
using guitest::WhenModalOpens;

// The demo container is a build product under the binary folder, and init skips every test when it
// is missing.
QString DemoContainer() {
    return QStringLiteral(QUANTELLO_BINARY_DIR "/projects/demo/demo.ztw");
}

// Reads one numbered block from a container. A missing block gives an empty string, which some
// tests check for before relying on the block.
std::string ReadBlock(const QString& AContainer, std::uint8_t ABlock) {
    return kj::TKJBinFile(AContainer.toStdString()).ExtractBlock(ABlock).value_or(std::string());
}

// Writes the bytes with an explicit size, so that zero bytes in a container do not cut the write
// short.
void WriteBytes(const QString& APath, const std::string& ABytes) {
    QFile file(APath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ABytes.data(), static_cast<qint64>(ABytes.size()));
}

// The demo's definitions cut in the middle: reading stops with a syntax error.
std::string BrokenContainerBytes() {
    // Halving the definitions cuts them mid-statement, and the appended closing braces make
    // reading fail at a known position. The data block is copied unchanged, and the container is
    // rebuilt with the viewer's pass and the project file identifier, so the file passes the
    // identity checks and the failure comes from the definitions alone.
    std::string definitions = ReadBlock(DemoContainer(), kj::kBlockDefinitions);
    definitions.resize(definitions.size() / 2);
    definitions += "\r\n}}}\r\n";
    return kj::TKJBinFile::MakeContainerBytes(
        {{kj::kBlockDefinitions, definitions}, {kj::kBlockData, ReadBlock(DemoContainer(), kj::kBlockData)}},
        xr::TXRAppVersion::Viewer().FAppPass, kj::FileID(kj::TFileKind::Project));
}

} // namespace

// Each test gets a temporary config folder and a temporary projects folder, both made in init.
class KJV_FormProjectTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<QTemporaryDir> FProjects;
    QString ProjectFile(const char* AName) const { return FProjects->path() + QLatin1Char('/') + QLatin1String(AName); }

private slots:
    // Skips the test when the demo is not built. Otherwise it makes fresh folders, points the
    // settings file into the temporary config folder, and sets English so the message texts match.
    void init() {
        if (!QFile::exists(DemoContainer())) {
            QSKIP("the demo project is not built (target demo_project)");
        }
        FConfig = std::make_unique<QTemporaryDir>();
        FProjects = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", FConfig->path().toLocal8Bit());
        yac::SetCurrentLang(yac::LangEN);
    }

    void DemoProjectOpensAndIsSavedBesideItselfAtExit() {
        // An upper-case extension: the side files are still the name + ".zwn" / ".zwa".
        QVERIFY(QFile::copy(DemoContainer(), ProjectFile("Demo.ZTW")));
        // Every message shown is recorded, and the list is checked to be empty at the end, so
        // neither opening nor the exit shows anything.
        xr::TXRScriptedDialogsScope dialogs;
        kj::TKJVUser user;
        // A font size other than the default, so the test can check that child windows take their
        // look from the profile.
        user.FFontSize = 12;
        {
            TKJVProjectSession session(user);
            // The form takes the program folder with a trailing slash, the session's hooks and the
            // profile. InstallChildFactories comes before OpenProject so that opening can create
            // the survey window.
            TKJVMain_Form form(FProjects->path().toStdString() + "/", session.Hooks(), user);
            session.InstallChildFactories(form);
            QVERIFY(form.OpenProject(ProjectFile("Demo.ZTW").toStdString()));
            auto* survey = qobject_cast<kjv::TKJVSurveyMain_Form*>(form.ChildForm(kjv::TKJVChildKind::Survey));
            QVERIFY(survey != nullptr);
            QCOMPARE(survey->SurveyVars_Grid->Look().FFontSize, 12);
            // The project name is the file name without its extension, with its case kept.
            QCOMPARE(form.ProjectName(), std::string("Demo"));
            QVERIFY(form.FilterGrid()->RowCount() > 1);
            QVERIFY(form.findChild<QToolButton*>(QStringLiteral("Filter_Button"))->isEnabled());
            QVERIFY(form.ChildForm(kjv::TKJVChildKind::Survey) != nullptr);
            QVERIFY(form.findChild<QLabel*>(QStringLiteral("N_Label"))->text().startsWith(QStringLiteral("N = ")));
            QVERIFY(session.Project() != nullptr);
            // The project's logo replaced the designed one (120 x 48).
            QVERIFY(!ReadBlock(DemoContainer(), kj::kBlockLogo).empty());
            const QPixmap logo = form.findChild<QLabel*>(QStringLiteral("Logo_Image"))->pixmap();
            QVERIFY(!logo.isNull());
            QVERIFY(logo.size() != QSize(120, 48));
            form.close();
        }
        QVERIFY(dialogs->Calls().empty());
        // The side files use lower-case extensions even though the container's extension is upper
        // case.
        QVERIFY(QFile::exists(ProjectFile("Demo.zwn")));
        QVERIFY(QFile::exists(ProjectFile("Demo.zwa")));
    }

    // A project in a folder the user cannot write (the check is injected: a test run as root could write
    // anywhere) opens; the user is told once that changes are not kept there and may continue on a copy.
    // An installed project opens from the user's own copy, made without asking.
    void ProjectWhereTheUserCannotWrite_data() {
        QTest::addColumn<QString>("place");     // "read-only" or "installed"
        QTest::addColumn<bool>("copyAccepted"); // read-only: Yes to the question, a file chosen
        QTest::newRow("read-only, continue on a copy") << "read-only" << true;
        QTest::newRow("read-only, stay") << "read-only" << false;
        QTest::newRow("installed demo") << "installed" << false;
    }
    void ProjectWhereTheUserCannotWrite() {
        QFETCH(QString, place);
        QFETCH(bool, copyAccepted);
        // Two folders inside the temporary folder: one plays the installed projects folder, the
        // other the user's own projects folder.
        const QString installed = FProjects->path() + QStringLiteral("/share/quantello/projects");
        const QString data = FProjects->path() + QStringLiteral("/data/quantello/projects");
        const QString origin = place == "installed" ? installed + QStringLiteral("/demo") : FProjects->path() + "/ro";
        QVERIFY(QDir().mkpath(origin));
        // Copies the container and whichever side files exist beside the built demo; a missing
        // side file is simply skipped.
        for (const char* ext : {"ztw", "zwn", "zwa", "zwp"}) {
            const QString from = QString(DemoContainer()).replace(QStringLiteral(".ztw"), QStringLiteral(".") + ext);
            if (QFile::exists(from)) {
                QVERIFY(QFile::copy(from, origin + QStringLiteral("/demo.") + ext));
            }
        }
        // Snapshots of the origin folder's file list and of its market file, compared after exit
        // to show that nothing was written there.
        const QStringList originFiles = QDir(origin).entryList(QDir::Files);
        const QByteArray originMarket = [&] {
            QFile f(origin + "/demo.zwn");
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const QString copy = data + QStringLiteral("/mine/demo.ztw");
        xr::TXRScriptedDialogsScope dialogs;
        // For the read-only case, the answer to the question and the file name to be returned by
        // the file dialog are queued up front.
        if (place == "read-only") {
            dialogs->PushAnswer(copyAccepted ? xr::TXRModalResult::Yes : xr::TXRModalResult::No);
            dialogs->PushFileName(copy.toStdString());
        }
        kj::TKJVUser user;
        std::string opened;
        {
            TKJVProjectSession session(user);
            session.FInstalledProjectsFolder = installed.toStdString() + "/";
            session.FUserProjectsFolder = data.toStdString();
            const std::string readOnly = (FProjects->path() + "/ro").toStdString();
            // Replaces the write check so the result does not depend on who runs the test.
            // rfind(readOnly, 0) is a prefix test, so any path starting with the "ro" folder
            // counts as not writable.
            session.FFolderWritable = [readOnly](const std::filesystem::path& AFolder) {
                return AFolder.string().rfind(readOnly, 0) != 0; // the "ro" folder cannot be written
            };
            TKJVMain_Form form(FProjects->path().toStdString() + "/", session.Hooks(), user);
            session.InstallChildFactories(form);
            QVERIFY(form.OpenProject((origin + "/demo.ztw").toStdString()));
            // FProjectFolder records the folder the project was finally opened from, after any
            // copy was made.
            opened = session.Project()->FProjectFolder;
            // The market changes, so that exit has something to keep.
            session.Project()->FMarket->Offer(0)->FBaseParams[0] = 12.5;
            form.close();
        }
        // Expected folders: an installed project opens from a demo folder under the user's
        // projects folder; an accepted copy opens from the chosen file's folder; a refused copy
        // stays at the origin, with its changes not kept.
        const QString expected = place == "installed" ? data + QStringLiteral("/demo/")
                                 : copyAccepted       ? data + QStringLiteral("/mine/")
                                                      : origin + QStringLiteral("/");
        QCOMPARE(QString::fromStdString(opened), expected);
        // The original folder is as it was: nothing written beside it.
        QCOMPARE(QDir(origin).entryList(QDir::Files), originFiles);
        QFile market(origin + "/demo.zwn");
        QVERIFY(market.open(QIODevice::ReadOnly));
        QCOMPARE(market.readAll(), originMarket);
        if (place == "installed" || copyAccepted) {
            // The copy holds the container and its side files, and the changes went there.
            for (const char* ext : {"ztw", "zwn", "zwa"}) {
                QVERIFY2(QFile::exists(expected + QStringLiteral("demo.") + ext), ext);
            }
            QFile kept(expected + "demo.zwn");
            QVERIFY(kept.open(QIODevice::ReadOnly));
            // The copy's market file differs from the original, so the change made before exit was
            // saved to the copy.
            QVERIFY(kept.readAll() != originMarket);
        }
        // Asked once at most, nothing else shown (no error at exit); the installed demo is copied silently.
        int questions = 0;
        // No error box at all, and any Yes/No question must be the notice that changes will not be
        // kept.
        for (const auto& call : dialogs->Calls()) {
            QVERIFY2(call.FCall != xr::TXRScriptedDialogs::TCallKind::ErrorBox, call.FText.c_str());
            if (call.FCall == xr::TXRScriptedDialogs::TCallKind::YesNo) {
                ++questions;
                QVERIFY2(QString::fromStdString(call.FText).contains(QStringLiteral("will not be kept there")),
                         call.FText.c_str());
            }
        }
        QCOMPARE(questions, place == "read-only" ? 1 : 0);
    }

    void FirstIdleOpensThePickedProject_data() {
        QTest::addColumn<bool>("pick");
        QTest::newRow("Open") << true;
        QTest::newRow("Cancel") << false;
    }
    void FirstIdleOpensThePickedProject() {
        QFETCH(bool, pick);
        // The demo is placed under projects/demo in the program folder, so the picker has a
        // project to offer.
        QDir().mkpath(ProjectFile("projects/demo"));
        QVERIFY(QFile::copy(DemoContainer(), ProjectFile("projects/demo/demo.ztw")));
        kj::TKJVUser user;
        TKJVProjectSession session(user);
        TKJVMain_Form form(FProjects->path().toStdString() + "/", session.Hooks(), user);
        session.InstallChildFactories(form);
        form.show();
        QString pickerTitle;
        // Handles the modal window opened by FirstIdle: it records the title, then presses OK or
        // Cancel.
        WhenModalOpens([pick, &pickerTitle](QWidget* AModal) {
            pickerTitle = AModal->windowTitle();
            AModal->findChild<QPushButton*>(QLatin1String(pick ? "Accept_Button" : "Cancel_Button"))->click();
        });
        // Called with no path, FirstIdle shows the picker.
        form.FirstIdle();
        QCOMPARE(pickerTitle, QStringLiteral("Select project..."));
        QCOMPARE(form.ProjectLoaded(), pick);
        // After Cancel, no project is loaded and the main window is not shown.
        QCOMPARE(form.isVisible(), pick);
        if (pick) {
            QCOMPARE(form.ProjectFolder(), FProjects->path().toStdString() + "/projects/demo/");
            QCOMPARE(form.ProjectName(), std::string("demo"));
            form.close();
        }
        // Only a loaded project is written back beside itself.
        QCOMPARE(QFile::exists(ProjectFile("projects/demo/demo.zwn")), pick);
        // The settings file is written in both cases.
        QVERIFY(QFile::exists(FConfig->path() + QStringLiteral("/ORVA Software/ZTW/ZTW.ini")));
    }

    void BrokenDefinitionsShowWhereAndWriteNothing() {
        // The demo must have a definitions block, or cutting it would not produce a broken
        // container.
        QVERIFY(!ReadBlock(DemoContainer(), kj::kBlockDefinitions).empty());
        WriteBytes(ProjectFile("broken.ztw"), BrokenContainerBytes());

        xr::TXRScriptedDialogsScope dialogs;
        kj::TKJVUser user;
        {
            TKJVProjectSession session(user);
            TKJVMain_Form form(FProjects->path().toStdString() + "/", session.Hooks(), user);
            session.InstallChildFactories(form);
            // Opening fails, and it leaves neither a project nor a survey window behind.
            QVERIFY(!form.OpenProject(ProjectFile("broken.ztw").toStdString()));
            QVERIFY(session.Project() == nullptr);
            QVERIFY(form.ChildForm(kjv::TKJVChildKind::Survey) == nullptr);
            form.close();
        }
        QCOMPARE(dialogs->Calls().size(), std::size_t(1));
        const std::string& text = dialogs->Calls()[0].FText;
        // Prints the message to the test log so it can be read.
        qInfo("%s", text.c_str());
        QVERIFY2(text.find("broken.ztw") != std::string::npos, text.c_str());
        QVERIFY2(text.find("line") != std::string::npos, text.c_str());
        QVERIFY2(text.find("column") != std::string::npos, text.c_str());
        // The folder still holds only the container: no side files were written beside it.
        const QStringList written = QDir(FProjects->path()).entryList(QDir::Files);
        QCOMPARE(written, QStringList{QStringLiteral("broken.ztw")});
    }

    void CommandLineProjectOpensWithoutThePicker() {
        QDir().mkpath(ProjectFile("my studies"));
        QVERIFY(QFile::copy(DemoContainer(), ProjectFile("my studies/Tea.ztw")));
        xr::TXRScriptedDialogsScope dialogs;
        kj::TKJVUser user;
        // An older recent entry, used to check that the new project goes ahead of it.
        user.AppendRecentFile("/elsewhere/older.ztw");
        TKJVProjectSession session(user);
        TKJVMain_Form form(FProjects->path().toStdString() + "/", session.Hooks(), user);
        session.InstallChildFactories(form);
        form.show();
        QStringList modals;
        // While this watch lives it records the title of any modal window and closes it, so an
        // unexpected dialog cannot block the test.
        const TModalWatch watch([&modals](QWidget* AModal) {
            modals << AModal->windowTitle();
            AModal->close();
        });
        // As given on the command line: not canonical.
        form.FirstIdle(ProjectFile("my studies/../my studies/Tea.ztw").toStdString());
        QVERIFY(form.ProjectLoaded());
        QVERIFY(form.isVisible());
        QCOMPARE(form.ProjectName(), std::string("Tea"));
        QVERIFY(form.ChildForm(kjv::TKJVChildKind::Survey) != nullptr);
        // Processes pending events so that any queued modal window would appear before the check
        // that none did.
        QCoreApplication::processEvents();
        QCOMPARE(modals, QStringList());
        QVERIFY(dialogs->Calls().empty());
        // The project heads the recent list under its canonical path.
        const std::string canonical = std::filesystem::canonical(ProjectFile("my studies/Tea.ztw").toStdString());
        // The project heads the recent list under its canonical path, and the older entry is kept
        // after it.
        QCOMPARE(user.FRecentFiles, (std::vector<std::string>{canonical, "/elsewhere/older.ztw"}));
        form.close();
    }

    void RefusedCommandLineProjectShowsWhyThenThePicker_data() {
        QTest::addColumn<QString>("file");     // under the projects folder
        QTest::addColumn<QByteArray>("bytes"); // written there; empty: no file
        QTest::addColumn<QString>("message");  // the start of the message shown
        QTest::addColumn<bool>("pick");        // the picker's answer: Open (the demo it lists) or Cancel
        // The file starts with the report file identifier followed by two bytes: a valid
        // identifier, but of the wrong kind for a project.
        const QByteArray report = QByteArray::fromStdString(xr::FileIDBytes(kj::FileID(kj::TFileKind::Report)) + "xx");
        QTest::newRow("missing, then Open")
            << QStringLiteral("missing.ztw") << QByteArray() << QStringLiteral("Cannot open the file.") << true;
        QTest::newRow("missing, then Cancel")
            << QStringLiteral("missing.ztw") << QByteArray() << QStringLiteral("Cannot open the file.") << false;
        QTest::newRow("another kind of file")
            << QStringLiteral("report.ztw") << report << QStringLiteral("Invalid file identifier!") << true;
        QTest::newRow("broken definitions")
            << QStringLiteral("broken.ztw") << QByteArray::fromStdString(BrokenContainerBytes())
            << QStringLiteral("line") << true;
    }
    void RefusedCommandLineProjectShowsWhyThenThePicker() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QFETCH(bool, pick);
        // The demo sits under the program folder's projects folder, so the picker that follows the
        // refusal can offer it.
        QDir().mkpath(ProjectFile("program/projects/demo"));
        QVERIFY(QFile::copy(DemoContainer(), ProjectFile("program/projects/demo/demo.ztw")));
        const QString path = ProjectFile(file.toLatin1().constData());
        // An empty bytes column writes nothing, which leaves the file missing.
        if (!bytes.isEmpty()) {
            WriteBytes(path, bytes.toStdString());
        }
        xr::TXRScriptedDialogsScope dialogs;
        kj::TKJVUser user;
        TKJVProjectSession session(user);
        TKJVMain_Form form(ProjectFile("program/").toStdString(), session.Hooks(), user);
        session.InstallChildFactories(form);
        form.show();
        QStringList modals;
        std::size_t messagesBeforePicker = 0;
        // Records how many messages had been shown when the picker opened, which shows the message
        // came before the picker.
        const TModalWatch watch([&](QWidget* AModal) {
            modals << AModal->windowTitle();
            messagesBeforePicker = dialogs->Calls().size();
            AModal->findChild<QPushButton*>(QLatin1String(pick ? "Accept_Button" : "Cancel_Button"))->click();
        });
        form.FirstIdle(path.toStdString());
        // Exactly one modal window is opened, and it is the picker.
        QCOMPARE(modals, QStringList{QStringLiteral("Select project...")});
        QCOMPARE(messagesBeforePicker, std::size_t(1));
        QCOMPARE(dialogs->Calls().size(), std::size_t(1));
        const std::string& text = dialogs->Calls()[0].FText;
        qInfo("%s", text.c_str());
        QVERIFY2(text.find(message.toStdString()) != std::string::npos, text.c_str());
        // The message also names the path as it was given.
        QVERIFY2(text.find(path.toStdString()) != std::string::npos, text.c_str());
        QCOMPARE(form.ProjectLoaded(), pick);
        QCOMPARE(form.isVisible(), pick);
        if (pick) {
            QCOMPARE(form.ProjectFolder(), ProjectFile("program/projects/demo/").toStdString());
            QCOMPARE(user.FRecentFiles.size(), std::size_t(1)); // the refused one is not remembered
            form.close();
        }
        // After Cancel the recent list stays empty, and after Open it holds just the project
        // picked.
        QVERIFY(user.FRecentFiles.empty() != pick);
        // Nothing was written beside the refused file.
        QCOMPARE(QDir(FProjects->path()).entryList(QDir::Files), bytes.isEmpty() ? QStringList() : QStringList{file});
    }
};

QTEST_MAIN(KJV_FormProjectTest)
#include "KJV_FormProjectTest.moc"
