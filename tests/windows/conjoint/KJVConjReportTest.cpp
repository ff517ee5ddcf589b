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
        FForm = std::make_unique<TKJVMain_Form>(FFolder.path().toStdString() + "/", FSession.Hooks(), FUser);
        FSession.InstallChildFactories(*FForm);
        kjv::InstallConjForm(*FForm, FSession, FUser);
        FForm->resize(1300, 800);
        FForm->show();
        FLoaded = FForm->OpenProject(Path(QStringLiteral("demo.ztw")).toStdString());
        if (FLoaded) {
            Button("Conj_Button")->click();
        }
    }
    ~TDemo() {
        FDialogs->PushAnswer(xr::TXRModalResult::DontSave);
        FForm.reset();
    }

    QString Path(const QString& AName) const { return FFolder.path() + QLatin1Char('/') + AName; }
    QToolButton* Button(const char* AName) const { return FForm->findChild<QToolButton*>(QLatin1String(AName)); }
    QLabel* ReportLabel() const { return FForm->findChild<QLabel*>(QStringLiteral("ConjRep_Label")); }
    TKJVConjMain_Form* Conj() const {
        return qobject_cast<TKJVConjMain_Form*>(FForm->ChildForm(kjv::TKJVChildKind::Conj));
    }
    void AddScenario(const std::string& AName) const {
        FDialogs->PushText(AName);
        Conj()->AddScenario_Button->click();
    }

    QTemporaryDir FFolder;
    xr::TXRScriptedDialogsScope FDialogs;
    kj::TKJVUser FUser;
    TKJVProjectSession FSession{FUser};
    std::unique_ptr<TKJVMain_Form> FForm;
    bool FLoaded = false;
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
        QVERIFY(demo.FLoaded);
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
        demo.FDialogs->PushFileName(demo.Path(QStringLiteral("first.zwp")).toStdString());
        save->click();
        const xr::TXRScriptedDialogs::TCall saved = demo.FDialogs->Calls().back();
        QVERIFY(saved.FCall == TCallKind::SaveFileName);
        QCOMPARE(saved.FCaption, std::string("Save Quantello report file"));
        QCOMPARE(saved.FFilter, std::string("Quantello report file (*.zwp)"));
        QCOMPARE(saved.FText, demo.FFolder.path().toStdString() + "/");
        QVERIFY(QFile::exists(demo.Path(QStringLiteral("first.zwp"))));
        QCOMPARE(demo.ReportLabel()->text(), QStringLiteral("first.zwp"));

        // Unsaved changes: opening another report asks first; Cancel keeps everything.
        demo.AddScenario("Mine");
        demo.FDialogs->Clear();
        demo.FDialogs->PushAnswer(xr::TXRModalResult::Cancel);
        open->click();
        QCOMPARE(demo.FDialogs->Calls().size(), std::size_t(1));
        QVERIFY(demo.FDialogs->Calls()[0].FButtons == (xr::mbSave | xr::mbDontSave | xr::mbCancel));
        QCOMPARE(conj->ConjScen_ComboBox->currentText(), QStringLiteral("Mine"));
        // Don't save: the open dialog starts in the project's folder; the demo report's three scenarios
        // replace the one made here.
        demo.FDialogs->Clear();
        demo.FDialogs->PushAnswer(xr::TXRModalResult::DontSave);
        demo.FDialogs->PushFileName(demo.Path(QStringLiteral("demo.zwp")).toStdString());
        open->click();
        QCOMPARE(demo.FDialogs->Calls().size(), std::size_t(2));
        const xr::TXRScriptedDialogs::TCall& opened = demo.FDialogs->Calls()[1];
        QVERIFY(opened.FCall == TCallKind::OpenFileName);
        QCOMPARE(opened.FCaption, std::string("Open Quantello report file"));
        QCOMPARE(opened.FFilter, std::string("Quantello report file (*.zwp)"));
        QCOMPARE(opened.FText, demo.FFolder.path().toStdString() + "/");
        QCOMPARE(conj->ConjScen_ComboBox->count(), 4);
        QCOMPARE(conj->ConjScen_ComboBox->currentIndex(), 0);
        QCOMPARE(conj->ConjScenComp_ComboBox->currentIndex(), 0);
        QCOMPARE(demo.ReportLabel()->text(), QStringLiteral("demo.zwp"));
        // The market window's report preview reads the shown scenario from the window's session.
        QVERIFY(kjv::ConjShownScenarioOf(*demo.FForm)().FScenario == demo.FSession.Project()->FMarket.get());

        // Unchanged: opening asks nothing before its dialog; a cancelled dialog keeps the report.
        demo.FDialogs->Clear();
        open->click();
        QCOMPARE(demo.FDialogs->Calls().size(), std::size_t(1));
        QVERIFY(demo.FDialogs->Calls()[0].FCall == TCallKind::OpenFileName);
        QCOMPARE(conj->ConjScen_ComboBox->count(), 4);

        // Save as always asks; Save then writes to the same file without asking.
        demo.FDialogs->Clear();
        demo.FDialogs->PushFileName(demo.Path(QStringLiteral("copy.zwp")).toStdString());
        save->menu()->actions().constFirst()->trigger();
        QCOMPARE(demo.ReportLabel()->text(), QStringLiteral("copy.zwp"));
        save->click();
        QCOMPARE(demo.FDialogs->Calls().size(), std::size_t(1));
        QVERIFY(QFile::exists(demo.Path(QStringLiteral("copy.zwp"))));

        // The report goes with the window.
        conj->CloseMe();
        QTRY_VERIFY(demo.FForm->ChildForm(kjv::TKJVChildKind::Conj) == nullptr);
        QCOMPARE(demo.ReportLabel()->text(), QStringLiteral("No report..."));
        QVERIFY(kjv::ConjShownScenarioOf(*demo.FForm)().FScenario == nullptr);
    }

    void ProgramExitAsksAboutUnsavedScenarios() {
        TDemo demo;
        QVERIFY(demo.FLoaded);
        demo.AddScenario("Unsaved");
        demo.FDialogs->Clear();
        const auto bytes = [&demo] {
            QFile file(demo.Path(QStringLiteral("demo.zwn")));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        // Cancel: the program stays open and writes nothing at all beside the project.
        demo.FDialogs->PushAnswer(xr::TXRModalResult::Cancel);
        QVERIFY(!demo.FForm->close());
        QVERIFY(demo.FForm->isVisible());
        QVERIFY(demo.Conj() != nullptr);
        QCOMPARE(demo.FDialogs->Calls().size(), std::size_t(1));
        QCOMPARE(bytes(), before);
        // Save: the report is written, then the program ends as usual (the current market saved again).
        demo.FDialogs->PushAnswer(xr::TXRModalResult::Save);
        demo.FDialogs->PushFileName(demo.Path(QStringLiteral("exit.zwp")).toStdString());
        QVERIFY(demo.FForm->close());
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
        QVERIFY(demo.FLoaded);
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
