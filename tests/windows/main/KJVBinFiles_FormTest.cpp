// The project picker: which containers it lists and in what order, its texts, and what accepting,
// cancelling and double-clicking do, including files that fail the identifier test; the recently
// opened projects, the projects of an installed tree and the browse button.

#include "windows/main/KJVBinFiles_Form.h"

#include <set>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "model/files/KJFileKinds.h"
#include "model/settings/KJUser.h"
#include "xr/XRDialogs.h"
#include "xr/XRFilesID.h"
#include "yac/YACLangStr.h"

using kjv::TBinFiles_Form;

namespace {

const std::string kProjectID = kj::FileID(kj::TFileKind::Project);

// Creates the parent folders first, since several tests write into nested paths such as
// sub/deeper/d.ztw that do not exist yet; Truncate makes a second write replace the content.
// QVERIFY in a void helper only returns from the helper, so a failed open reports without stopping
// the calling test.
void WriteBytes(const QString& APath, const std::string& ABytes) {
    QDir().mkpath(QFileInfo(APath).absolutePath());
    QFile file(APath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ABytes.data(), static_cast<qint64>(ABytes.size()));
}

// A file that passes the project identifier test (its content beyond the identifier does not matter
// to the picker).
std::string ProjectBytes() {
    // The project identifier bytes followed by 40 filler characters, so the file is longer than
    // the identifier alone.
    return xr::FileIDBytes(kProjectID) + std::string(40, 'x');
}

// Assumes the form owns a QLabel with this object name; findChild returns null when there is none.
QString Label(TBinFiles_Form& AForm) {
    return AForm.findChild<QLabel*>(QStringLiteral("BinFiles_Label"))->text();
}

// Returns null when the form has no button with that object name, which the callers do not check.
QPushButton* Button(TBinFiles_Form& AForm, const char* AName) {
    return AForm.findChild<QPushButton*>(QString::fromLatin1(AName));
}

// What a real double-click sends: a click, then the double-click.
void DoubleClick(QTreeWidget* ATree, const QPoint& APos) {
    // Mouse events go to the viewport because item rectangles from visualItemRect are in viewport
    // coordinates.
    QTest::mouseClick(ATree->viewport(), Qt::LeftButton, Qt::NoModifier, APos);
    QTest::mouseDClick(ATree->viewport(), Qt::LeftButton, Qt::NoModifier, APos);
}

} // namespace

// Each test slot builds its own form over files it writes into a fresh temporary folder; the form
// is given a folder, the project identifier and, for the recent-project tests, a user whose recent
// list it reads and prunes.
class KJVBinFiles_FormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FDir;
    // Ends with a slash, matching how the form is given folders and how expected paths are built
    // by plain concatenation.
    std::string Folder() const { return FDir->path().toStdString() + "/"; }
    // How the picker lists a project: its name, then its whole folder with the home folder as "~".
    static QString Shown(const std::string& APath) {
        const QString path = QString::fromStdString(APath);
        // Example: for "/home/u/sub/c.ztw" with home "/home/u", slash falls before "c.ztw", the
        // folder "/home/u/sub" becomes "~/sub" and the result is "c.ztw — ~/sub".
        const int slash = static_cast<int>(path.lastIndexOf(QLatin1Char('/')));
        QString folder = path.left(slash);
        // Adding the slash keeps a sibling folder such as "/home/u2" from being shortened when the
        // home folder is "/home/u".
        if (folder.startsWith(QDir::homePath() + QLatin1Char('/'))) {
            folder = QLatin1Char('~') + folder.mid(QDir::homePath().size());
        }
        return path.mid(slash + 1) + QStringLiteral(" \u2014 ") + folder;
    }
    // Gives an absolute path inside the test folder; unlike Folder it has no trailing slash,
    // because ARelative names a file.
    QString Path(const char* ARelative) const { return FDir->path() + QLatin1Char('/') + QLatin1String(ARelative); }

private slots:
    // Runs before every test: replacing the pointer drops the previous temporary folder, and the
    // language goes back to English because data-driven tests switch it.
    void init() {
        FDir = std::make_unique<QTemporaryDir>();
        yac::SetCurrentLang(yac::LangEN);
    }

    void ListsContainersOfTheFolderBeforeThoseOfItsSubfolders() {
        WriteBytes(Path("sub/deeper/d.ztw"), ProjectBytes());
        WriteBytes(Path("sub/c.ztw"), ProjectBytes());
        // The mixed-case names check that the extension test ignores case, while notes.txt and
        // x.ztwx must be left out.
        WriteBytes(Path("a.ztw"), ProjectBytes());
        WriteBytes(Path("B.ZTW"), ProjectBytes());
        WriteBytes(Path("notes.txt"), "text");
        WriteBytes(Path("sub/x.ztwx"), ProjectBytes());
        // FormShow alone is enough here for the list, the label, the selection and the Accept
        // button state to be filled.
        TBinFiles_Form form(Folder(), kProjectID);
        form.FormShow();
        const std::vector<std::string>& list = form.BinFileList();
        // Four entries: a.ztw and B.ZTW in the folder itself, then sub/c.ztw and sub/deeper/d.ztw.
        QCOMPARE(list.size(), std::size_t(4));
        // The folder's own two, in the order the file system gives, then the subfolder's, depth first.
        const std::set<std::string> own(list.begin(), list.begin() + 2);
        QCOMPARE(own, (std::set<std::string>{Folder() + "a.ztw", Folder() + "B.ZTW"}));
        QCOMPARE(list[2], Folder() + "sub/c.ztw");
        QCOMPARE(list[3], Folder() + "sub/deeper/d.ztw");
        QCOMPARE(form.Tree()->topLevelItemCount(), 4);
        // The tree shows the Shown form of each path, here for the first subfolder entry at index
        // 2.
        QCOMPARE(form.Tree()->topLevelItem(2)->text(0), Shown(Folder() + "sub/c.ztw"));
        QCOMPARE(Label(form), QStringLiteral("4 projects found"));
        // With no recent list the first found project starts selected, so Accept can be pressed at
        // once.
        QVERIFY(form.Tree()->topLevelItem(0)->isSelected());
        QVERIFY(Button(form, "Accept_Button")->isEnabled());
    }

    // Languages are passed as ints, 1 for the Polish rows and 2 for the English ones, and cast
    // back before use.
    void TextsFollowTheLanguage_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("open");
        // Zero takes the plural in English, and one takes the singular.
        QTest::newRow("English, none") << 2 << 0 << QStringLiteral("0 projects found")
                                       << QStringLiteral("Select project...") << QStringLiteral("Open");
        QTest::newRow("English, one") << 2 << 1 << QStringLiteral("1 project found")
                                      << QStringLiteral("Select project...") << QStringLiteral("Open");
        // The noun takes the Polish plural form of the count.
        QTest::newRow("Polish, none") << 1 << 0 << QStringLiteral("znaleziono 0 projektów")
                                      << QStringLiteral("Wybierz projekt...") << QStringLiteral("Otwórz");
        QTest::newRow("Polish, one") << 1 << 1 << QStringLiteral("znaleziono 1 projekt")
                                     << QStringLiteral("Wybierz projekt...") << QStringLiteral("Otwórz");
        // Two and five take different Polish plural forms, so both are checked.
        QTest::newRow("Polish, two") << 1 << 2 << QStringLiteral("znaleziono 2 projekty")
                                     << QStringLiteral("Wybierz projekt...") << QStringLiteral("Otwórz");
        QTest::newRow("Polish, five") << 1 << 5 << QStringLiteral("znaleziono 5 projektów")
                                      << QStringLiteral("Wybierz projekt...") << QStringLiteral("Otwórz");
    }
    void TextsFollowTheLanguage() {
        QFETCH(int, lang);
        QFETCH(int, count);
        QFETCH(QString, label);
        QFETCH(QString, caption);
        QFETCH(QString, open);
        yac::SetCurrentLang(static_cast<std::uint8_t>(lang));
        for (int i = 0; i < count; ++i) {
            // Writes count projects named p0.ztw, p1.ztw, ...; the name goes through Latin-1
            // because Path takes a const char*.
            WriteBytes(Path(QStringLiteral("p%1.ztw").arg(i).toLatin1().constData()), ProjectBytes());
        }
        TBinFiles_Form form(Folder(), kProjectID);
        form.FormShow();
        QCOMPARE(Label(form), label);
        QCOMPARE(form.windowTitle(), caption);
        QCOMPARE(Button(form, "Accept_Button")->text(), open);
        // Accept is enabled only when at least one project was found.
        QCOMPARE(Button(form, "Accept_Button")->isEnabled(), count > 0);
    }

    void AcceptReturnsTheChosenPath() {
        WriteBytes(Path("only.ztw"), ProjectBytes());
        // The scripted dialogs scope records every message and file dialog the form asks for, so
        // the test can check that none was shown.
        xr::TXRScriptedDialogsScope dialogs;
        TBinFiles_Form form(Folder(), kProjectID);
        form.show();
        QTest::mouseClick(Button(form, "Accept_Button"), Qt::LeftButton);
        // Accept with the single listed project closes the dialog as accepted and hands back that
        // project's full path.
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.BinFileName(), Folder() + "only.ztw");
        QVERIFY(dialogs->Calls().empty());
    }

    void CancelReturnsCancel() {
        WriteBytes(Path("only.ztw"), ProjectBytes());
        TBinFiles_Form form(Folder(), kProjectID);
        form.show();
        QTest::mouseClick(Button(form, "Cancel_Button"), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        // Cancel both sets the Rejected result and hides the form.
        QVERIFY(!form.isVisible());
    }

    void RefusedFilesKeepThePickerOpen_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Every row is written as bad.ztw, so it passes the extension test and is listed; it fails
        // only when accepted: a different identifier, too few bytes to hold one, or no bytes at
        // all.
        QTest::newRow("foreign identifier") << QByteArray::fromStdString(xr::FileIDBytes("ORVA ZWP 1.60") + "xxxx");
        QTest::newRow("shorter than an identifier") << QByteArray("ORVA ZT");
        QTest::newRow("empty file") << QByteArray();
    }
    void RefusedFilesKeepThePickerOpen() {
        QFETCH(QByteArray, bytes);
        WriteBytes(Path("bad.ztw"), bytes.toStdString());
        xr::TXRScriptedDialogsScope dialogs;
        TBinFiles_Form form(Folder(), kProjectID);
        form.show();
        QTest::mouseClick(Button(form, "Accept_Button"), Qt::LeftButton);
        // A refused file leaves the form shown with a Rejected result and exactly one message.
        QVERIFY(form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(dialogs->Calls().size(), std::size_t(1));
        // The identifier message, naming the file.
        const std::string& text = dialogs->Calls()[0].FText;
        QVERIFY2(text.find("identifier") != std::string::npos, text.c_str());
        QVERIFY2(text.find(Folder() + "bad.ztw") != std::string::npos, text.c_str());
    }

    void DoubleClickOnANodeOpensIt() {
        WriteBytes(Path("one.ztw"), ProjectBytes());
        TBinFiles_Form form(Folder(), kProjectID);
        form.show();
        QTreeWidget* tree = form.Tree();
        // The centre of the first item's rectangle is a point that itemAt maps to that item.
        const QRect rect = tree->visualItemRect(tree->topLevelItem(0));
        DoubleClick(tree, rect.center());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.BinFileName(), Folder() + "one.ztw");
    }

    void DoubleClickBelowTheLastNodeDoesNothing() {
        WriteBytes(Path("one.ztw"), ProjectBytes());
        TBinFiles_Form form(Folder(), kProjectID);
        form.show();
        QTreeWidget* tree = form.Tree();
        const QRect rect = tree->visualItemRect(tree->topLevelItem(0));
        // Three row heights below the only item, where itemAt finds nothing, as the next line
        // asserts before the double-click.
        const QPoint below(rect.center().x(), rect.bottom() + 3 * rect.height());
        QVERIFY(tree->itemAt(below) == nullptr);
        DoubleClick(tree, below);
        QVERIFY(form.isVisible());
        // Nothing was chosen, so no file name was set.
        QVERIFY(form.BinFileName().empty());
    }

    void RecentProjectsComeFirstAndThoseGoneArePruned() {
        WriteBytes(Path("program/found.ztw"), ProjectBytes());
        WriteBytes(Path("elsewhere/latest.ztw"), ProjectBytes());
        WriteBytes(Path("elsewhere/older.ztw"), ProjectBytes());
        kj::TKJVUser user;
        // The recent list keeps the order of appending, so latest comes first; gone.ztw is never
        // written and must be pruned.
        for (const char* name : {"elsewhere/latest.ztw", "elsewhere/gone.ztw", "elsewhere/older.ztw"}) {
            user.AppendRecentFile(Path(name).toStdString());
        }
        const std::vector<std::string> kept{Path("elsewhere/latest.ztw").toStdString(),
                                            Path("elsewhere/older.ztw").toStdString()};
        xr::TXRScriptedDialogsScope dialogs;
        // The program folder is apart from elsewhere, so the recent projects do not also appear in
        // the main tree, which lists only found.ztw.
        TBinFiles_Form form(Folder() + "program/", kProjectID, &user);
        form.show();
        QCOMPARE(form.RecentFileList(), kept);
        // Pruning is written back into the user's list, not only into the form's copy.
        QCOMPARE(user.FRecentFiles, kept);
        QTreeWidget* recent = form.RecentTree();
        QVERIFY(recent->isVisible());
        QCOMPARE(recent->topLevelItemCount(), 2);
        QCOMPARE(recent->topLevelItem(1)->text(0), Shown(kept[1]));
        // The recent item shows the short Shown form, and its tooltip carries the full path.
        QCOMPARE(recent->topLevelItem(1)->toolTip(0), QString::fromStdString(kept[1]));
        // The latest is chosen; choosing in the other list clears it, and back.
        QVERIFY(recent->topLevelItem(0)->isSelected());
        QCOMPARE(form.Tree()->topLevelItemCount(), 1);
        // When a recent project is selected, the main tree starts with nothing selected.
        QVERIFY(form.Tree()->selectedItems().isEmpty());
        // A selection in either tree clears the other, so at most one project is chosen at a time.
        form.Tree()->topLevelItem(0)->setSelected(true);
        QVERIFY(recent->selectedItems().isEmpty());
        recent->topLevelItem(1)->setSelected(true);
        QVERIFY(form.Tree()->selectedItems().isEmpty());
        QTest::mouseClick(Button(form, "Accept_Button"), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // Accept takes the project selected in the recent tree.
        QCOMPARE(form.BinFileName(), kept[1]);
        QVERIFY(dialogs->Calls().empty());
    }

    void WithoutRecentProjectsTheirListIsHidden() {
        WriteBytes(Path("found.ztw"), ProjectBytes());
        kj::TKJVUser user;
        user.AppendRecentFile(Path("gone.ztw").toStdString());
        TBinFiles_Form form(Folder(), kProjectID, &user);
        form.show();
        // The only recent entry was gone, so pruning empties the list, the recent tree is hidden
        // and the first found project is selected instead.
        QVERIFY(user.FRecentFiles.empty());
        QVERIFY(!form.RecentTree()->isVisible());
        QVERIFY(form.Tree()->topLevelItem(0)->isSelected());
    }

    void ProjectsOfAnInstalledTreeAreListedAfterTheProgramFolders() {
        // <prefix>/bin holds the program, <prefix>/share/quantello/projects the projects installed with it.
        WriteBytes(Path("bin/mine.ztw"), ProjectBytes());
        WriteBytes(Path("share/quantello/projects/demo/demo.ztw"), ProjectBytes());
        // Projects under share folders other than the one InstalledProjectsFolder names are not
        // scanned.
        WriteBytes(Path("share/other/skipped.ztw"), ProjectBytes());
        const std::string installed = Folder() + "share/quantello/projects/";
        QCOMPARE(kjv::InstalledProjectsFolder(Folder() + "bin/"), installed);
        // A program folder given with or without its trailing slash maps to the same installed
        // folder.
        QCOMPARE(kjv::InstalledProjectsFolder(Folder() + "bin"), installed);
        // Here the result is empty; the prefix share/other holds no share/quantello/projects
        // folder.
        QCOMPARE(kjv::InstalledProjectsFolder(Folder() + "share/other/bin/"), std::string());
        TBinFiles_Form form(Folder() + "bin/", kProjectID);
        form.FormShow();
        // The program folder's own projects come first, then the installed tree's, whose subfolder
        // demo is scanned too.
        QCOMPARE(form.BinFileList(),
                 (std::vector<std::string>{Folder() + "bin/mine.ztw", installed + "demo/demo.ztw"}));
        QCOMPARE(Label(form), QStringLiteral("2 projects found"));
        QCOMPARE(form.Tree()->topLevelItem(1)->text(0), Shown(installed + "demo/demo.ztw"));
    }

    void BrowseTakesAFileThatPassesTheIdentifierTest_data() {
        QTest::addColumn<QString>("chosen"); // relative to the test folder; empty: the dialog is cancelled
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message"); // the start of the message shown, empty: none
        // The upper-case extension is accepted, the report fails the identifier test, the missing
        // file fails to open, and the last row cancels the file dialog.
        QTest::newRow("a project, upper-case extension") << QStringLiteral("far/away/Study.ZTW") << true << QString();
        QTest::newRow("a report under a project's name")
            << QStringLiteral("far/report.ztw") << false << QStringLiteral("Invalid file identifier!");
        QTest::newRow("a file that is gone")
            << QStringLiteral("far/gone.ztw") << false << QStringLiteral("Cannot open the file.");
        QTest::newRow("cancelled") << QString() << false << QString();
    }
    void BrowseTakesAFileThatPassesTheIdentifierTest() {
        QFETCH(QString, chosen);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        WriteBytes(Path("far/away/Study.ZTW"), ProjectBytes());
        // A report's identifier under a project extension, so only the identifier test can refuse
        // it.
        WriteBytes(Path("far/report.ztw"), xr::FileIDBytes(kj::FileID(kj::TFileKind::Report)) + "xxxx");
        WriteBytes(Path("program/listed.ztw"), ProjectBytes());
        xr::TXRScriptedDialogsScope dialogs;
        // An empty chosen string means no path and a scripted cancel: pushing nullopt makes the
        // open-file dialog return nothing.
        const std::string path = chosen.isEmpty() ? std::string() : Path(chosen.toLatin1().constData()).toStdString();
        dialogs->PushFileName(chosen.isEmpty() ? std::nullopt : std::optional<std::string>(path));
        TBinFiles_Form form(Folder() + "program/", kProjectID);
        form.show();
        QPushButton* browse = Button(form, "Browse_Button");
        QCOMPARE(browse->text(), QStringLiteral("Browse..."));
        QTest::mouseClick(browse, Qt::LeftButton);

        const auto& calls = dialogs->Calls();
        QVERIFY(!calls.empty());
        // The first recorded call must be the open-file dialog; its text field holds the start
        // folder.
        QCOMPARE(int(calls[0].FCall), int(xr::TXRScriptedDialogs::TCallKind::OpenFileName));
        QCOMPARE(calls[0].FFilter, std::string("Projects (*.ztw)"));
        QCOMPARE(calls[0].FText, Folder() + "program/"); // no recent project: it starts in the program folder
        QCOMPARE(form.result(), int(accepted ? QDialog::Accepted : QDialog::Rejected));
        // An accepted file closes the form, while a refusal or cancel leaves it open.
        QCOMPARE(form.isVisible(), !accepted);
        if (accepted) {
            QCOMPARE(form.BinFileName(), path);
        }
        // Two calls when a message follows the file dialog, otherwise the file dialog alone.
        QCOMPARE(calls.size(), std::size_t(message.isEmpty() ? 1 : 2));
        if (!message.isEmpty()) {
            const std::string& text = calls[1].FText;
            // rfind from position 0 tests that the message begins with the expected words; the
            // path must also appear somewhere in it.
            QVERIFY2(text.rfind(message.toStdString(), 0) == 0, text.c_str());
            QVERIFY2(text.find(path) != std::string::npos, text.c_str());
        }
    }

    void BrowseStartsInTheFolderOfTheLatestProject() {
        WriteBytes(Path("studies/latest.ztw"), ProjectBytes());
        kj::TKJVUser user;
        user.AppendRecentFile(Path("studies/latest.ztw").toStdString());
        xr::TXRScriptedDialogsScope dialogs;
        TBinFiles_Form form(Folder(), kProjectID, &user);
        form.show();
        // Calls the slot directly instead of clicking; no file name is pushed, so the form stays
        // open afterwards.
        form.Browse_ButtonClick();
        QCOMPARE(dialogs->Calls().size(), std::size_t(1));
        // With a recent project the dialog starts in that project's folder, given here without a
        // trailing slash, unlike the program folder used when there is none.
        QCOMPARE(dialogs->Calls()[0].FText, Folder() + "studies");
        QVERIFY(form.isVisible());
    }

    void EveryControlHasANameAndATipInTheCurrentLanguage_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("browse");
        QTest::newRow("Polish") << 1 << QStringLiteral("Przeglądaj...");
        QTest::newRow("English") << 2 << QStringLiteral("Browse...");
    }
    void EveryControlHasANameAndATipInTheCurrentLanguage() {
        QFETCH(int, lang);
        QFETCH(QString, browse);
        yac::SetCurrentLang(static_cast<std::uint8_t>(lang));
        TBinFiles_Form form(Folder(), kProjectID);
        form.FormShow();
        QCOMPARE(Button(form, "Browse_Button")->text(), browse);
        QCOMPARE(Button(form, "Browse_Button")->accessibleName(), browse);
        // Collects every control's tooltip to check afterwards that they are in the current
        // language.
        QStringList tips;
        for (QWidget* control :
             std::initializer_list<QWidget*>{Button(form, "Browse_Button"), Button(form, "Accept_Button"),
                                             Button(form, "Cancel_Button"), form.Tree(), form.RecentTree()}) {
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
            QVERIFY2(!control->toolTip().isEmpty(), qPrintable(control->objectName()));
            tips << control->toolTip();
        }
        // Exactly one language's Accept tip appears, the one for the language in force.
        QCOMPARE(tips.contains(QStringLiteral("Open the selected project")), lang == 2);
        QCOMPARE(tips.contains(QStringLiteral("Otwórz wybrany projekt")), lang == 1);
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn; the moc include is needed
// because the Q_OBJECT class is defined in this file.
QTEST_MAIN(KJVBinFiles_FormTest)
#include "KJVBinFiles_FormTest.moc"
