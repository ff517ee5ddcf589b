// The project picker: which containers it lists and in what order, its texts, and what accepting,
// cancelling and double-clicking do, including files that fail the identifier test.

#include "windows/KJVBinFiles_Form.h"

#include <set>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "model/KJFileKinds.h"
#include "xr/XRDialogs.h"
#include "xr/XRFilesID.h"
#include "yac/YACLangStr.h"

using kjv::TBinFiles_Form;

namespace {

// Identifier every test passes to the picker as the one it accepts, and the one ProjectBytes
// starts with, so each written file passes or fails the check by its content alone.
const std::string kProjectID = kj::FileID(kj::FileKind::Project);

// Creates missing parent folders first, so nested paths such as sub/deeper/d.ztw can be written,
// and truncates any earlier file; a failed open is recorded as a test failure and nothing is
// written.
void WriteBytes(const QString& APath, const std::string& ABytes) {
    QDir().mkpath(QFileInfo(APath).absolutePath());
    QFile file(APath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ABytes.data(), static_cast<qint64>(ABytes.size()));
}

// A file that passes the project identifier test (its content beyond the identifier does not matter
// to the picker).
std::string ProjectBytes() {
    // The identifier bytes followed by 40 filler bytes, so the file is longer than the identifier
    // alone.
    return xr::FileIDBytes(kProjectID) + std::string(40, 'x');
}

// Reads the count label by its object name, e.g. "4 projects found" after four containers are
// listed.
QString Label(TBinFiles_Form& AForm) {
    return AForm.findChild<QLabel*>(QStringLiteral("BinFiles_Label"))->text();
}

QPushButton* Button(TBinFiles_Form& AForm, const char* AName) {
    return AForm.findChild<QPushButton*>(QString::fromLatin1(AName));
}

// What a real double-click sends: a click, then the double-click.
void DoubleClick(QTreeWidget* ATree, const QPoint& APos) {
    QTest::mouseClick(ATree->viewport(), Qt::LeftButton, Qt::NoModifier, APos);
    QTest::mouseDClick(ATree->viewport(), Qt::LeftButton, Qt::NoModifier, APos);
}

} // namespace

// Each test writes its own containers into a fresh temporary folder and builds the picker on it.
class KJVBinFiles_FormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> fDir;
    // Ends with a slash so expected paths can be built by appending a relative name, e.g. Folder()
    // + "a.ztw".
    std::string Folder() const { return fDir->path().toStdString() + "/"; }
    QString Path(const char* ARelative) const { return fDir->path() + QLatin1Char('/') + QLatin1String(ARelative); }

private slots:
    // QtTest calls init before each test, so replacing the pointer deletes the previous folder and
    // its files; English is set so the expected texts match unless a test picks another language.
    void init() {
        fDir = std::make_unique<QTemporaryDir>();
        yac::SetCurrentLang(yac::LangEN);
    }

    // Of the six files, four are listed: the extension matches regardless of case (B.ZTW is
    // listed), while .txt and .ztwx do not count.
    void listsContainersOfTheFolderBeforeThoseOfItsSubfolders() {
        WriteBytes(Path("sub/deeper/d.ztw"), ProjectBytes());
        WriteBytes(Path("sub/c.ztw"), ProjectBytes());
        WriteBytes(Path("a.ztw"), ProjectBytes());
        WriteBytes(Path("B.ZTW"), ProjectBytes());
        WriteBytes(Path("notes.txt"), "text");
        WriteBytes(Path("sub/x.ztwx"), ProjectBytes());
        TBinFiles_Form form(Folder(), kProjectID);
        form.FormShow();
        const std::vector<std::string>& list = form.BinFileList();
        QCOMPARE(list.size(), std::size_t(4));
        // The folder's own two, in the order the file system gives, then the subfolder's, depth first.
        const std::set<std::string> own(list.begin(), list.begin() + 2);
        // A set, because the order of the folder's own files depends on the file system.
        QCOMPARE(own, (std::set<std::string>{Folder() + "a.ztw", Folder() + "B.ZTW"}));
        QCOMPARE(list[2], Folder() + "sub/c.ztw");
        QCOMPARE(list[3], Folder() + "sub/deeper/d.ztw");
        QCOMPARE(form.Tree()->topLevelItemCount(), 4);
        // The tree shows paths relative to the folder, prefixed with ../, so the third row reads
        // ../sub/c.ztw.
        QCOMPARE(form.Tree()->topLevelItem(2)->text(0), QStringLiteral("../sub/c.ztw"));
        QCOMPARE(Label(form), QStringLiteral("4 projects found"));
        // After FormShow the first row is already selected and Accept is enabled, so accepting
        // needs no click in the list.
        QVERIFY(form.Tree()->topLevelItem(0)->isSelected());
        QVERIFY(Button(form, "Accept_Button")->isEnabled());
    }

    // Row names mark language 2 as English and 1 as Polish; the expected Polish label keeps the
    // same noun form for one and for two projects.
    void textsFollowTheLanguage_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("open");
        QTest::newRow("English, none") << 2 << 0 << QStringLiteral("0 projects found")
                                       << QStringLiteral("Select project...") << QStringLiteral("Open");
        QTest::newRow("Polish, one") << 1 << 1 << QStringLiteral("znaleziono 1 projektów")
                                     << QStringLiteral("Wybierz projekt...") << QStringLiteral("Otwórz");
        QTest::newRow("Polish, two") << 1 << 2 << QStringLiteral("znaleziono 2 projektów")
                                     << QStringLiteral("Wybierz projekt...") << QStringLiteral("Otwórz");
    }
    void textsFollowTheLanguage() {
        QFETCH(int, lang);
        QFETCH(int, count);
        QFETCH(QString, label);
        QFETCH(QString, caption);
        QFETCH(QString, open);
        yac::SetCurrentLang(static_cast<std::uint8_t>(lang));
        for (int i = 0; i < count; ++i) {
            // Writes p0.ztw, p1.ztw and so on; the name is turned into Latin-1 bytes because Path
            // takes a C string.
            WriteBytes(Path(QStringLiteral("p%1.ztw").arg(i).toLatin1().constData()), ProjectBytes());
        }
        TBinFiles_Form form(Folder(), kProjectID);
        form.FormShow();
        QCOMPARE(Label(form), label);
        QCOMPARE(form.windowTitle(), caption);
        QCOMPARE(Button(form, "Accept_Button")->text(), open);
        // Accept is enabled exactly when at least one project was found; the zero row checks that
        // it is disabled.
        QCOMPARE(Button(form, "Accept_Button")->isEnabled(), count > 0);
    }

    void acceptReturnsTheChosenPath() {
        WriteBytes(Path("only.ztw"), ProjectBytes());
        // Records any message the picker would show; for a file that passes the identifier test
        // the list must stay empty.
        xr::TXRScriptedDialogsScope dialogs;
        TBinFiles_Form form(Folder(), kProjectID);
        // show rather than exec, so the click is handled without a nested event loop and result()
        // can be read right after it.
        form.show();
        QTest::mouseClick(Button(form, "Accept_Button"), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.BinFileName(), Folder() + "only.ztw");
        QVERIFY(dialogs->Calls().empty());
    }

    void cancelReturnsCancel() {
        WriteBytes(Path("only.ztw"), ProjectBytes());
        TBinFiles_Form form(Folder(), kProjectID);
        form.show();
        QTest::mouseClick(Button(form, "Cancel_Button"), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!form.isVisible());
    }

    // Three contents that fail the identifier test: a different identifier, fewer bytes than an
    // identifier, and no bytes at all.
    void refusedFilesKeepThePickerOpen_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("foreign identifier") << QByteArray::fromStdString(xr::FileIDBytes("ORVA ZWP 1.60") + "xxxx");
        QTest::newRow("shorter than an identifier") << QByteArray("ORVA ZT");
        QTest::newRow("empty file") << QByteArray();
    }
    void refusedFilesKeepThePickerOpen() {
        QFETCH(QByteArray, bytes);
        WriteBytes(Path("bad.ztw"), bytes.toStdString());
        xr::TXRScriptedDialogsScope dialogs;
        TBinFiles_Form form(Folder(), kProjectID);
        form.show();
        QTest::mouseClick(Button(form, "Accept_Button"), Qt::LeftButton);
        // A refused file leaves the dialog open, and its result stays Rejected, the value QDialog
        // holds before any accept.
        QVERIFY(form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!dialogs->Calls().empty());
        // The first message is the identifier message.
        QVERIFY2(dialogs->Calls()[0].Text.find("identifier") != std::string::npos, dialogs->Calls()[0].Text.c_str());
    }

    void doubleClickOnANodeOpensIt() {
        WriteBytes(Path("one.ztw"), ProjectBytes());
        TBinFiles_Form form(Folder(), kProjectID);
        form.show();
        QTreeWidget* tree = form.Tree();
        // Item rectangles are in viewport coordinates, the same ones DoubleClick sends to the
        // viewport.
        const QRect rect = tree->visualItemRect(tree->topLevelItem(0));
        DoubleClick(tree, rect.center());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.BinFileName(), Folder() + "one.ztw");
    }

    void doubleClickBelowTheLastNodeDoesNothing() {
        WriteBytes(Path("one.ztw"), ProjectBytes());
        TBinFiles_Form form(Folder(), kProjectID);
        form.show();
        QTreeWidget* tree = form.Tree();
        const QRect rect = tree->visualItemRect(tree->topLevelItem(0));
        // Three row heights below the row's bottom edge, e.g. 60 pixels below for a 20-pixel row,
        // past the only item.
        const QPoint below(rect.center().x(), rect.bottom() + 3 * rect.height());
        QVERIFY(tree->itemAt(below) == nullptr);
        DoubleClick(tree, below);
        QVERIFY(form.isVisible());
        // No file was chosen, so the name stays empty and the form stays open.
        QVERIFY(form.BinFileName().empty());
    }
};

QTEST_MAIN(KJVBinFiles_FormTest)
#include "KJVBinFiles_FormTest.moc"
