// The conjoint window inside the main window over the demo project: the report buttons (open, save,
// save as) with their dialogs and the report label, the unsaved-changes question before another report
// replaces the scenarios and before the program ends, and the current market's shares against the
// command-line tool's simulation of the same project.

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "model/data/KJConjRep.h"
#include "model/files/KJProject.h"
#include "model/settings/KJUser.h"
#include "windows/conjoint/KJVConjPref.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/grid/KJVGrid.h"
#include "windows/main/KJV_Form.h"
#include "windows/main/KJV_FormProject.h"
#include "xr/XRDialogs.h"
#include "xr/XRLocale.h"
#include "xr/XRStrings.h"
#include "yac/YACLangStr.h"

using kjv::TKJVConjMain_Form;
using kjv::TKJVMain_Form;
using kjv::TKJVProjectSession;
using TCallKind = xr::TXRScriptedDialogs::TCallKind;

namespace {

QString DemoFile(const char* AExt) {
    return QStringLiteral(QUANTELLO_BINARY_DIR "/projects/demo/demo.") + QLatin1String(AExt);
}

// The main window over a copy of the demo project with the conjoint window installed and open.
struct TDemo {
    TDemo() {
        for (const char* ext : {"ztw", "zwn", "zwa", "zwp"}) {
            QFile::copy(DemoFile(ext), Path(QStringLiteral("demo.") + QLatin1String(ext)));
        }
        Form = std::make_unique<TKJVMain_Form>(Folder.path().toStdString() + "/", Session.Hooks(), User);
        Session.InstallChildFactories(*Form);
        kjv::InstallConjForm(*Form, Session, User);
        Form->resize(1300, 800);
        Form->show();
        Loaded = Form->OpenProject(Path(QStringLiteral("demo.ztw")).toStdString());
        if (Loaded) {
            Button("Conj_Button")->click();
        }
    }
    ~TDemo() {
        Dialogs->PushAnswer(xr::TXRModalResult::DontSave);
        Form.reset();
    }

    QString Path(const QString& AName) const { return Folder.path() + QLatin1Char('/') + AName; }
    QToolButton* Button(const char* AName) const { return Form->findChild<QToolButton*>(QLatin1String(AName)); }
    QLabel* ReportLabel() const { return Form->findChild<QLabel*>(QStringLiteral("ConjRep_Label")); }
    TKJVConjMain_Form* Conj() const {
        return qobject_cast<TKJVConjMain_Form*>(Form->ChildForm(kjv::TKJVChildKind::Conj));
    }
    void AddScenario(const std::string& AName) const {
        Dialogs->PushText(AName);
        Conj()->AddScenario_Button->click();
    }

    QTemporaryDir Folder;
    xr::TXRScriptedDialogsScope Dialogs;
    kj::TKJVUser User;
    TKJVProjectSession Session{User};
    std::unique_ptr<TKJVMain_Form> Form;
    bool Loaded = false;
};

} // namespace

class KJVConjReportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FConfig;

private slots:
    void init() {
        if (!QFile::exists(DemoFile("ztw"))) {
            QSKIP("the demo project is not built (target demo_project)");
        }
        FConfig = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", FConfig->path().toLocal8Bit());
        yac::SetCurrentLang(yac::LangEN);
        xr::SetDecimalMark('.');
    }

    void ReportButtonsOpenAndSaveWithTheirDialogs() {
        TDemo demo;
        QVERIFY(demo.Loaded);
        TKJVConjMain_Form* conj = demo.Conj();
        QVERIFY(conj != nullptr);
        QToolButton* open = demo.Button("ConjRepOpen_Button");
        QToolButton* save = demo.Button("ConjRepSave_Button");
        QVERIFY(open->isVisible() && open->isEnabled());
        QVERIFY(save->isVisible() && save->isEnabled());
        QCOMPARE(open->toolTip(), QStringLiteral("Load report"));
        QVERIFY(!open->accessibleName().isEmpty() && !save->accessibleName().isEmpty());
        QCOMPARE(demo.ReportLabel()->text(), QStringLiteral("No report..."));

        // A never-saved report asks for its file, starting in the program's folder.
        demo.Dialogs->PushFileName(demo.Path(QStringLiteral("first.zwp")).toStdString());
        save->click();
        const xr::TXRScriptedDialogs::TCall saved = demo.Dialogs->Calls().back();
        QVERIFY(saved.Call == TCallKind::SaveFileName);
        QCOMPARE(saved.Caption, std::string("Save Quantello report file"));
        QCOMPARE(saved.Filter, std::string("Quantello report file (*.zwp)"));
        QCOMPARE(saved.Text, demo.Folder.path().toStdString() + "/");
        QVERIFY(QFile::exists(demo.Path(QStringLiteral("first.zwp"))));
        QCOMPARE(demo.ReportLabel()->text(), QStringLiteral("first.zwp"));

        // Unsaved changes: opening another report asks first; Cancel keeps everything.
        demo.AddScenario("Mine");
        demo.Dialogs->Clear();
        demo.Dialogs->PushAnswer(xr::TXRModalResult::Cancel);
        open->click();
        QCOMPARE(demo.Dialogs->Calls().size(), std::size_t(1));
        QVERIFY(demo.Dialogs->Calls()[0].Buttons == (xr::mbSave | xr::mbDontSave | xr::mbCancel));
        QCOMPARE(conj->ConjScen_ComboBox->currentText(), QStringLiteral("Mine"));
        // Don't save: the open dialog starts in the project's folder; the demo report's three scenarios
        // replace the one made here.
        demo.Dialogs->Clear();
        demo.Dialogs->PushAnswer(xr::TXRModalResult::DontSave);
        demo.Dialogs->PushFileName(demo.Path(QStringLiteral("demo.zwp")).toStdString());
        open->click();
        QCOMPARE(demo.Dialogs->Calls().size(), std::size_t(2));
        const xr::TXRScriptedDialogs::TCall& opened = demo.Dialogs->Calls()[1];
        QVERIFY(opened.Call == TCallKind::OpenFileName);
        QCOMPARE(opened.Caption, std::string("Open Quantello report file"));
        QCOMPARE(opened.Filter, std::string("Quantello report file (*.zwp)"));
        QCOMPARE(opened.Text, demo.Folder.path().toStdString() + "/");
        QCOMPARE(conj->ConjScen_ComboBox->count(), 4);
        QCOMPARE(conj->ConjScen_ComboBox->currentIndex(), 0);
        QCOMPARE(conj->ConjScenComp_ComboBox->currentIndex(), 0);
        QCOMPARE(demo.ReportLabel()->text(), QStringLiteral("demo.zwp"));
        // The market window's report preview reads the shown scenario from the window's session.
        QVERIFY(kjv::ConjShownScenarioOf(*demo.Form)().FScenario == demo.Session.Project()->FMarket.get());

        // Unchanged: opening asks nothing before its dialog; a cancelled dialog keeps the report.
        demo.Dialogs->Clear();
        open->click();
        QCOMPARE(demo.Dialogs->Calls().size(), std::size_t(1));
        QVERIFY(demo.Dialogs->Calls()[0].Call == TCallKind::OpenFileName);
        QCOMPARE(conj->ConjScen_ComboBox->count(), 4);

        // Save as always asks; Save then writes to the same file without asking.
        demo.Dialogs->Clear();
        demo.Dialogs->PushFileName(demo.Path(QStringLiteral("copy.zwp")).toStdString());
        save->menu()->actions().constFirst()->trigger();
        QCOMPARE(demo.ReportLabel()->text(), QStringLiteral("copy.zwp"));
        save->click();
        QCOMPARE(demo.Dialogs->Calls().size(), std::size_t(1));
        QVERIFY(QFile::exists(demo.Path(QStringLiteral("copy.zwp"))));

        // The report goes with the window.
        conj->CloseMe();
        QTRY_VERIFY(demo.Form->ChildForm(kjv::TKJVChildKind::Conj) == nullptr);
        QCOMPARE(demo.ReportLabel()->text(), QStringLiteral("No report..."));
        QVERIFY(kjv::ConjShownScenarioOf(*demo.Form)().FScenario == nullptr);
    }

    void ProgramExitAsksAboutUnsavedScenarios() {
        TDemo demo;
        QVERIFY(demo.Loaded);
        demo.AddScenario("Unsaved");
        demo.Dialogs->Clear();
        const auto bytes = [&demo] {
            QFile file(demo.Path(QStringLiteral("demo.zwn")));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        // Cancel: the program stays open and writes nothing at all beside the project.
        demo.Dialogs->PushAnswer(xr::TXRModalResult::Cancel);
        QVERIFY(!demo.Form->close());
        QVERIFY(demo.Form->isVisible());
        QVERIFY(demo.Conj() != nullptr);
        QCOMPARE(demo.Dialogs->Calls().size(), std::size_t(1));
        QCOMPARE(bytes(), before);
        // Save: the report is written, then the program ends as usual (the current market saved again).
        demo.Dialogs->PushAnswer(xr::TXRModalResult::Save);
        demo.Dialogs->PushFileName(demo.Path(QStringLiteral("exit.zwp")).toStdString());
        QVERIFY(demo.Form->close());
        QVERIFY(QFile::exists(demo.Path(QStringLiteral("exit.zwp"))));
        QVERIFY(bytes() != before);
    }

    // The shares the window shows for the current market are those of the command-line tool on the
    // same project, weight and (no) filter.
    void CurrentMarketSharesEqualTheCommandLine() {
        const QString cli = QStringLiteral(QUANTELLO_BINARY_DIR "/quantello");
        if (!QFile::exists(cli)) {
            QSKIP("the command-line tool is not built");
        }
        TDemo demo;
        QVERIFY(demo.Loaded);
        QProcess process;
        process.start(cli, {QStringLiteral("simulate"), demo.Path(QStringLiteral("demo.ztw"))});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QJsonObject market = QJsonDocument::fromJson(process.readAllStandardOutput())
                                       .object()[QStringLiteral("scenarios")][0]
                                       .toObject();
        const QJsonArray offers = market[QStringLiteral("offers")].toArray();
        const kjv::TKJVGrid& pref = *demo.Conj()->PrefView()->ConjPref_Grid;
        QCOMPARE(pref.RowCount(), offers.size() + 1);
        for (int i = 0; i < offers.size(); ++i) {
            const QJsonObject offer = offers[i].toObject();
            const QString expected =
                offer[QStringLiteral("active")].toBool()
                    ? QString::fromStdString(xr::PercentStr(offer[QStringLiteral("share")].toDouble(), 2))
                    : QStringLiteral("-");
            QCOMPARE(pref.Text(i + 1, 0), expected);
        }
    }
};

QTEST_MAIN(KJVConjReportTest)
#include "KJVConjReportTest.moc"
