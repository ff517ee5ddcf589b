// Screenshots of the viewer's windows for a visual check, on a real (virtual) screen: the main window
// over a copy of the demo project as a first start places it, with the filter panel open; the conjoint
// window on each tab with the mean utilities shown; the market window; the open-file dialog; the
// settings window and the project picker. Run by scripts/screenshots.sh under a virtual X server.
//   viewer_screenshots OUTPUT_FOLDER [pl|en]
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/files/KJFileKinds.h"
#include "model/files/KJProject.h"
#include "windows/common/KJVDialogs.h"
#include "windows/conjoint/KJVConjFlex.h"
#include "windows/conjoint/KJVConjPref.h"
#include "windows/conjoint/KJVConjRule.h"
#include "windows/conjoint/KJVConjSegments.h"
#include "windows/conjoint/KJVConjSens.h"
#include "windows/conjoint/KJVConjSession.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/conjoint/KJVOptimizer_Form.h"
#include "windows/grid/KJVGrid.h"
#include "windows/main/KJVBinFiles_Form.h"
#include "windows/main/KJVUser_Form.h"
#include "windows/main/KJV_Form.h"
#include "windows/main/KJV_FormProject.h"
#include "windows/market/KJVMarket_Form.h"
#include "windows/survey/KJVSurvey_Form.h"
#include "xr/XRDialogs.h"
#include "yac/YACLangStr.h"

namespace {

void Settle() {
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
    }
}

void Shoot(const QString& AFolder, const QString& AName) {
    Settle();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString path = AFolder + QLatin1Char('/') + AName + QStringLiteral(".png");
    shot.save(path);
    std::cout << path.toStdString() << '\n';
}

// Grabs the screen while a modal dialog runs, then closes the dialog.
void ShootModal(const QString& AFolder, const QString& AName, const std::function<void()>& ARun) {
    QTimer::singleShot(600, [AFolder, AName] {
        Shoot(AFolder, AName);
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    ARun();
}

// Ticks the first AOffers offers of the flexibility tab, so that their curves are drawn.
void TickOffers(kjv::TKJVConjFlexView& AFlex, int AOffers) {
    kjv::TKJVGrid& grid = *AFlex.ConjFlex_Grid;
    int ticked = 0;
    for (int r = grid.FixedRows(); r < grid.RowCount() && ticked < AOffers; ++r) {
        for (int c = 0; c < grid.ColCount(); ++c) {
            if (grid.HasCheckBox(r, c)) {
                grid.SetChecked(r, c, true, true);
                ++ticked;
            }
        }
    }
}

// Opens AMenu under AButton as a click on it would, grabs the screen, and closes the menu.
void ShootMenu(const QString& AFolder, const QString& AName, QMenu* AMenu, QWidget* AButton) {
    if (AMenu == nullptr || AButton == nullptr) {
        return;
    }
    AMenu->popup(AButton->mapToGlobal(QPoint(0, AButton->height())));
    Shoot(AFolder, AName);
    AMenu->hide();
    Settle();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: viewer_screenshots OUTPUT_FOLDER [pl|en]\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    const bool polish = argc < 3 || std::string(argv[2]) == "pl";
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QTemporaryDir folder;
    for (const char* ext : {"ztw", "zwn", "zwa", "zwp"}) {
        QFile::copy(QStringLiteral(QUANTELLO_BINARY_DIR "/projects/demo/demo.") + QLatin1String(ext),
                    folder.filePath(QStringLiteral("demo.") + QLatin1String(ext)));
    }
    kjv::InstallQtDialogs();
    kj::TKJVUser user;
    kjv::TKJVProjectSession session{user};
    kjv::TKJVMain_Form form(folder.path().toStdString() + "/", session.Hooks(), user);
    session.InstallChildFactories(form);
    form.SetChildFactory(kjv::TKJVChildKind::Market,
                         kjv::MarketFormFactory(session, user, kjv::ConjShownScenarioOf(form)));
    kjv::InstallConjForm(form, session, user);
    form.SetLangSet(polish ? yac::LangPL : yac::LangEN);
    form.ShowAtSavedPlace();
    if (!form.OpenProject(folder.filePath(QStringLiteral("demo.ztw")).toStdString())) {
        return 1;
    }
    const QString lang = polish ? QStringLiteral("pl") : QStringLiteral("en");
    form.findChild<QToolButton*>(QStringLiteral("Filter_Button"))->click();
    Shoot(out, lang + QStringLiteral("-main-filter"));

    form.findChild<QToolButton*>(QStringLiteral("Conj_Button"))->click();
    auto* conj = qobject_cast<kjv::TKJVConjMain_Form*>(form.ChildForm(kjv::TKJVChildKind::Conj));
    conj->PrefView()->ShowAU_CheckBox->setChecked(true);
    conj->ConjScenComp_ComboBox->setCurrentIndex(conj->ConjScenComp_ComboBox->count() - 1);
    for (int tab = 0; tab < conj->ConjR_PageControl->count(); ++tab) {
        conj->ConjR_PageControl->setCurrentIndex(tab);
        if (auto* flex = qobject_cast<kjv::TKJVConjFlexView*>(conj->ConjR_PageControl->widget(tab))) {
            TickOffers(*flex, 3);
        }
        Shoot(out, lang + QStringLiteral("-conj-tab%1").arg(tab + 1));
        // The copy menu with its exports.
        ShootMenu(out, lang + QStringLiteral("-conj-tab%1-export-menu").arg(tab + 1), conj->ConjTableCopy_Menu,
                  conj->ConjTableCopy_Button);
        if (auto* flex = qobject_cast<kjv::TKJVConjFlexView*>(conj->ConjR_PageControl->widget(tab))) {
            ShootMenu(out, lang + QStringLiteral("-conj-flex-chart-menu"), flex->ConjFlexChart_Menu,
                      flex->ConjFlexChartCopy_Button);
        }
    }
    // The new brand of the demo's report: its sensitivity, and the optimiser's best by revenue.
    if (conj->ConjRepLoad(folder.filePath(QStringLiteral("demo.zwp")).toStdString())) {
        conj->ConjScen_ComboBox->setCurrentIndex(1);
        conj->ConjScenComp_ComboBox->setCurrentIndex(0);
        auto* sens = conj->findChild<kjv::TKJVConjSensView*>();
        conj->ConjR_PageControl->setCurrentWidget(sens);
        conj->ConjScen_Grid->SelectRow(5);
        Shoot(out, lang + QStringLiteral("-conj-sensitivity-new-brand"));
        // With ranges on: every end of the tornado with its interval, the table with low and high (the
        // filter panel closed to give the tab room).
        auto* filter = form.findChild<QToolButton*>(QStringLiteral("Filter_Button"));
        filter->click();
        conj->ShowRanges_CheckBox->click();
        // The conjoint window is wider than the screen: scrolled to its right edge, where the tab is.
        QScrollBar* across = form.findChild<QMdiArea*>(QStringLiteral("Client_Area"))->horizontalScrollBar();
        Settle();
        across->setValue(across->maximum());
        Shoot(out, lang + QStringLiteral("-conj-sensitivity-new-brand-ranges"));
        across->setValue(0);
        conj->ShowRanges_CheckBox->click();
        filter->click();
        ShootModal(out, lang + QStringLiteral("-optimizer-new-brand"), [conj] {
            kj::TKJProject& project = conj->Project();
            conj->Session().SimulateMarketNow();
            kjv::TKJVOptimizer_Form dialog(conj->Session().InputFor(*conj->ScenMain()), 4, true, conj);
            const kj::TKJConj& model = *project.FConj;
            for (int row = 0; row < dialog.OptAttrs_List->count(); ++row) {
                const std::string id = model.At(row + 1)->FID;
                if (id != "FLAVOUR" && id != "PACK" && id != "PRICE") {
                    dialog.OptAttrs_List->item(row)->setCheckState(Qt::Unchecked);
                }
            }
            dialog.OptObjective_ComboBox->setCurrentIndex(1);
            QTimer::singleShot(50, &dialog, [&dialog] { dialog.Run(); });
            dialog.exec();
        });
        conj->ConjScen_ComboBox->setCurrentIndex(0);
    }
    // With the filter panel closed too.
    form.findChild<QToolButton*>(QStringLiteral("Filter_Button"))->click();
    conj->ConjR_PageControl->setCurrentIndex(0);
    Shoot(out, lang + QStringLiteral("-conj-nofilter"));
    // The Preferences tab under each share rule (logit at its fitted scale), the rule's parameters and the
    // fit to the market shares; then first choice again.
    kjv::TKJVConjRulePanel& rule = *conj->ConjRule_Panel;
    for (const kj::TKJShareRuleKind kind :
         {kj::TKJShareRuleKind::FirstChoice, kj::TKJShareRuleKind::Logit, kj::TKJShareRuleKind::Rfc}) {
        rule.ConjRule_ComboBox->setCurrentIndex(static_cast<int>(kind));
        if (kind == kj::TKJShareRuleKind::Logit) {
            QTimer::singleShot(2500, [&out, &lang] {
                Shoot(out, lang + QStringLiteral("-conj-rule-logit-fit"));
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    modal->close(); // closed without an answer: discarded
                }
            });
            rule.FitToMarket();
        }
        Shoot(out, lang + QStringLiteral("-conj-rule-") + QString::fromLatin1(kj::ShareRuleName(kind).data()));
    }
    ShootModal(out, lang + QStringLiteral("-conj-rule-parameters"), [&rule] { rule.EditParameters(); });
    rule.ConjRule_ComboBox->setCurrentIndex(0);
    // Confidence ranges on the Preferences tab (the mean utilities hidden to make room), then the
    // Segments tab by region with its ranges.
    // The demo's report: its first scenario against the current market, so that the changes have ranges.
    conj->PrefView()->ShowAU_CheckBox->setChecked(false);
    if (conj->ConjRepLoad(folder.filePath(QStringLiteral("demo.zwp")).toStdString())) {
        conj->ConjScen_ComboBox->setCurrentIndex(1);
        conj->ConjScenComp_ComboBox->setCurrentIndex(1);
    }
    conj->ShowRanges_CheckBox->click();
    conj->ConjPanes_Splitter->setSizes({440, 900}); // as a user makes room for the ranges
    Shoot(out, lang + QStringLiteral("-conj-ranges"));
    if (auto* segments = conj->findChild<kjv::TKJVConjSegView*>()) {
        conj->ConjR_PageControl->setCurrentWidget(segments);
        Shoot(out, lang + QStringLiteral("-conj-segments-ranges"));
    }
    if (auto* flex = conj->findChild<kjv::TKJVConjFlexView*>()) {
        conj->ConjR_PageControl->setCurrentWidget(flex);
        TickOffers(*flex, 3);
        Shoot(out, lang + QStringLiteral("-conj-flex-ranges"));
        conj->ConjR_PageControl->setCurrentIndex(0);
    }
    conj->ShowRanges_CheckBox->click();
    // The user report calculated for an offer, beside the shares.
    conj->PrefView()->ConjPrefSub_PageControl->setCurrentIndex(1);
    Shoot(out, lang + QStringLiteral("-conj-user-report"));

    form.findChild<QToolButton*>(QStringLiteral("Market_Button"))->click();
    Shoot(out, lang + QStringLiteral("-market"));
    if (auto* forecasts = form.findChild<QCheckBox*>(QStringLiteral("ShowForecasts_Check"))) {
        forecasts->setChecked(true);
        Shoot(out, lang + QStringLiteral("-market-forecasts"));
    }
    if (auto* market = qobject_cast<kjv::TKJVMarketMain_Form*>(form.ChildForm(kjv::TKJVChildKind::Market))) {
        for (int tab = 1; tab < market->Market_PageControl->count(); ++tab) {
            market->Market_PageControl->setCurrentIndex(tab);
            Shoot(out, lang + QStringLiteral("-market-tab%1").arg(tab + 1));
        }
        market->Market_PageControl->setCurrentIndex(0);
    }

    ShootModal(out, lang + QStringLiteral("-file-dialog"), [&folder] {
        xr::Dialogs().AskOpenFileName(yac::LangStr("[PL]Otwórz plik raportu Quantello[EN]Open Quantello report file"),
                                      folder.path().toStdString(), yac::LangStr("[PL]Plik raportu[EN]Report file"),
                                      "zwp");
    });
    ShootModal(out, lang + QStringLiteral("-settings"), [&user, &form] {
        kjv::TKJVUserMain_Form settings(user, &form);
        settings.exec();
    });
    ShootModal(out, lang + QStringLiteral("-picker"), [&user, &form] {
        kjv::TBinFiles_Form picker(QStringLiteral(QUANTELLO_BINARY_DIR "/").toStdString(), kj::ProjectFileID(), &user,
                                   &form);
        picker.exec();
    });
    form.findChild<QToolButton*>(QStringLiteral("Survey_Button"))->click();
    Shoot(out, lang + QStringLiteral("-survey"));
    if (auto* survey = qobject_cast<kjv::TKJVSurveyMain_Form*>(form.ChildForm(kjv::TKJVChildKind::Survey))) {
        ShootMenu(out, lang + QStringLiteral("-survey-export-menu"), survey->ConjVarsCopy_Menu,
                  survey->ConjVarsCopy_Button);
    }
    // Leaving without the question whether to save the scenarios.
    QTimer::singleShot(300, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    form.close();
    return 0;
}
