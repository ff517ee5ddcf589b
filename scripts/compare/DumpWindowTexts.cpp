// Writes every TXT copy of the viewer's windows over one project, and the text of every cell of their
// grids, into a folder: one file per window state. scripts/compare-outputs.sh builds it on two
// revisions and compares the folders, so it uses only what both sides offer (the main window, its
// analysis windows and their copy texts).
//
//   dump_window_texts PROJECT.ztw REPORT.zwp OUTDIR
//
// The project folder must be a scratch copy: the main window writes its side files at exit.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTabWidget>

#include "model/files/KJProject.h"
#include "model/settings/KJUser.h"
#include "windows/conjoint/KJVConjCompare.h"
#include "windows/conjoint/KJVConjFlex.h"
#include "windows/conjoint/KJVConjPref.h"
#include "windows/conjoint/KJVConjSob.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/grid/KJVGrid.h"
#include "windows/main/KJV_Form.h"
#include "windows/main/KJV_FormProject.h"
#include "windows/market/KJVMarket_Form.h"
#include "windows/survey/KJVSurvey_Form.h"
#include "xr/XRDialogs.h"
#include "xr/XRLocale.h"
#include "yac/YACLangStr.h"

namespace {

// Set once by main from the third argument; Write puts every file under it.
QString GOutDir;
int GFiles = 0;

// Opens OUTDIR/AName.txt for writing and stores AText as UTF-8. A file that cannot be opened ends
// the whole run with status 1 rather than being skipped, so a folder never silently lacks a state.
void Write(const QString& AName, const QString& AText) {
    QFile file(GOutDir + QLatin1Char('/') + AName + QStringLiteral(".txt"));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "dump_window_texts: cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
    file.write(AText.toUtf8());
    ++GFiles;
}

// Every cell's text of every grid of AWindow, grid by grid in the order of their object names.
QString GridsText(const QWidget& AWindow) {
    // findChildren gives the grids in object-tree order. Sorting by object name gives both
    // revisions the same order, and stable_sort keeps the found order among grids whose names are
    // equal.
    QList<kjv::TKJVGrid*> grids = AWindow.findChildren<kjv::TKJVGrid*>();
    std::stable_sort(grids.begin(), grids.end(), [](const kjv::TKJVGrid* A_, const kjv::TKJVGrid* AB) {
        return A_->objectName() < AB->objectName();
    });
    QString text;
    for (const kjv::TKJVGrid* grid : grids) {
        // Header of each grid block: a grid named "Pref" with 3 rows and 4 columns gives "== Pref
        // 3x4".
        text += QStringLiteral("== %1 %2x%3\n").arg(grid->objectName()).arg(grid->RowCount()).arg(grid->ColCount());
        for (int row = 0; row < grid->RowCount(); ++row) {
            QStringList cells;
            for (int col = 0; col < grid->ColCount(); ++col) {
                cells << grid->Text(row, col);
            }
            // One line per row, with the cells separated by tabs.
            text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
        }
    }
    return text;
}

// Walks every tab of the survey's variable tabs, and on tab 0 every entry of the utility-show
// combo. Each state writes both the copy text and the grid text.
void DumpSurvey(kjv::TKJVSurveyMain_Form& ASurvey, const QString& APrefix) {
    for (int tab = 0; tab < ASurvey.SurveyVars_TabControl->count(); ++tab) {
        ASurvey.SurveyVars_TabControl->setCurrentIndex(tab);
        // Only tab 0 varies the scale. With a 3-entry combo it gives scale0 to scale2. With an
        // empty combo, max(1, 0) still gives one pass, named scale0.
        const int scales = tab == 0 ? std::max(1, ASurvey.ConjUtilShow_Combo->count()) : 1;
        for (int scale = 0; scale < scales; ++scale) {
            if (tab == 0 && ASurvey.ConjUtilShow_Combo->count() > 0) {
                ASurvey.ConjUtilShow_Combo->setCurrentIndex(scale);
            }
            const QString name = APrefix + QStringLiteral("survey-tab%1-scale%2").arg(tab).arg(scale);
            Write(name + QStringLiteral(".copy"), ASurvey.TableText());
            Write(name + QStringLiteral(".grids"), GridsText(ASurvey));
        }
    }
}

// Whether the tab page APage is or holds AView.
bool Holds(const QWidget* APage, const QWidget* AView) {
    // A view that was not found is nullptr and so matches no page.
    return AView != nullptr && (APage == AView || APage->isAncestorOf(AView));
}

void DumpConj(kjv::TKJVConjMain_Form& AConj, const QString& APrefix) {
    kjv::TKJVConjPrefView* pref = AConj.PrefView(); // not a Q_OBJECT: findChild cannot tell it
    // findChild returns nullptr when a view is absent, and Holds then skips it.
    auto* flex = AConj.findChild<kjv::TKJVConjFlexView*>();
    auto* sob = AConj.findChild<kjv::TKJVConjSofBView*>();
    auto* comp = AConj.findChild<kjv::TKJVConjCompView*>();
    QTabWidget& tabs = *AConj.ConjR_PageControl;
    // Every pair of shown and compared scenario, then every tab. Combos of 2 and 3 entries over 4
    // tabs give 24 tab states before the per-view variants.
    for (int shown = 0; shown < AConj.ConjScen_ComboBox->count(); ++shown) {
        AConj.ConjScen_ComboBox->setCurrentIndex(shown);
        for (int compared = 0; compared < AConj.ConjScenComp_ComboBox->count(); ++compared) {
            AConj.ConjScenComp_ComboBox->setCurrentIndex(compared);
            const QString state = APrefix + QStringLiteral("conj-s%1-c%2-").arg(shown).arg(compared);
            for (int tab = 0; tab < tabs.count(); ++tab) {
                tabs.setCurrentIndex(tab);
                QWidget* page = tabs.widget(tab);
                const QString name = state + QStringLiteral("tab%1").arg(tab);
                // The scenario view does not continue, so its page also gets the general grids
                // file below.
                if (Holds(page, pref)) {
                    Write(name + QStringLiteral(".scenario"), pref->ScenarioCopyText());
                    Write(name + QStringLiteral(".groups"), pref->GroupsCopyText());
                }
                if (Holds(page, flex)) {
                    // One set of files per flex attribute. If that combo is empty, nothing at all
                    // is written for this tab.
                    for (int attr = 0; attr < flex->ConjFlexAttr_ComboBox->count(); ++attr) {
                        flex->ConjFlexAttr_ComboBox->setCurrentIndex(attr);
                        const QString flexName = name + QStringLiteral("-attr%1").arg(attr);
                        Write(flexName + QStringLiteral(".all"), flex->FlexCopyText(false));
                        Write(flexName + QStringLiteral(".selected"), flex->FlexCopyText(true));
                        Write(flexName + QStringLiteral(".grids"), GridsText(AConj));
                    }
                    // Grids were already written per attribute, so the general grids file is
                    // skipped.
                    continue;
                }
                if (Holds(page, sob)) {
                    for (int show = 0; show < sob->ConjSofBShow_Combo->count(); ++show) {
                        sob->ConjSofBShow_Combo->setCurrentIndex(show);
                        const QString sobName = name + QStringLiteral("-show%1").arg(show);
                        Write(sobName + QStringLiteral(".sob"), sob->SofBCopyText());
                        Write(sobName + QStringLiteral(".grids"), GridsText(AConj));
                    }
                    // As for flex: grids were written per show entry.
                    continue;
                }
                if (Holds(page, comp)) {
                    Write(name + QStringLiteral(".comparison"), comp->CompCopyText());
                }
                Write(name + QStringLiteral(".grids"), GridsText(AConj));
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // A wrong argument count exits with 2; failures to open the project, windows or report exit
    // with 1.
    if (argc != 4) {
        std::fprintf(stderr, "usage: dump_window_texts PROJECT.ztw REPORT.zwp OUTDIR\n");
        return 2;
    }
    // Set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string project = argv[1];
    const std::string report = argv[2];
    GOutDir = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(GOutDir);

    // A fixed language and decimal mark keep the texts independent of the machine's locale.
    yac::SetCurrentLang(yac::LangEN);
    xr::SetDecimalMark('.');
    xr::TXRScriptedDialogsScope dialogs;
    // A fresh profile, not one read from a settings file, with a fixed row size.
    kj::TKJVUser user;
    user.FRowSize = 20;
    kjv::TKJVProjectSession session(user);
    // The main window gets the temporary folder, with a trailing separator, as its program folder.
    kjv::TKJVMain_Form form(QDir::tempPath().toStdString() + "/", session.Hooks(), user);
    session.InstallChildFactories(form);
    kjv::InstallConjForm(form, session, user);
    // A fixed window size, shown, so both runs lay the windows out alike.
    form.resize(1366, 768);
    form.show();
    if (!form.OpenProject(project)) {
        std::fprintf(stderr, "dump_window_texts: the project did not open\n");
        return 1;
    }
    form.ShowConjForm();
    // The conjoint window exists once ShowConjForm has run. dynamic_cast yields nullptr for a
    // missing or different child, and because of the short-circuit the report is only loaded when
    // both windows are there.
    auto* conj = dynamic_cast<kjv::TKJVConjMain_Form*>(form.ChildForm(kjv::TKJVChildKind::Conj));
    auto* survey = dynamic_cast<kjv::TKJVSurveyMain_Form*>(form.ChildForm(kjv::TKJVChildKind::Survey));
    if (conj == nullptr || survey == nullptr || !conj->ConjRepLoad(report)) {
        std::fprintf(stderr, "dump_window_texts: the windows or the report did not open\n");
        return 1;
    }
    kj::TKJProject& model = conj->Project();

    // Each state: the language, then the weight and the filter.
    for (const std::uint8_t lang : {yac::LangEN, yac::LangPL}) {
        form.SetLangSet(lang);
        const QString langName = lang == yac::LangPL ? QStringLiteral("pl") : QStringLiteral("en");
        const int weights = model.FVars->WeightCount();
        // weights + 2 states. With 2 weights they are weight0, weight1, noweight and filter.
        for (int variant = 0; variant <= weights + 1; ++variant) {
            QString name;
            if (variant < weights) {
                model.ChooseAllValues();
                model.ChooseWeight(variant);
                name = QStringLiteral("weight%1").arg(variant);
            } else if (variant == weights) {
                model.ChooseAllValues();
                model.ChooseWeight(-1);
                name = QStringLiteral("noweight");
            } else {
                // The first value of the first variable left out, under the first weight.
                model.ChooseWeight(0);
                // There is no ChooseAllValues here. This state follows noweight, which chose all
                // values, so exactly this one value is left out.
                model.ChooseValue(0, 0, false);
                name = QStringLiteral("filter");
            }
            // Refreshed after each weight or filter choice, before either window is shown and
            // dumped.
            form.RefreshFilterN();
            const QString prefix = langName + QLatin1Char('-') + name + QLatin1Char('-');
            // Each window is shown before its texts are read. The survey comes first, then the
            // conjoint window.
            form.ShowSurveyForm();
            DumpSurvey(*survey, prefix);
            form.ShowConjForm();
            DumpConj(*conj, prefix);
        }
    }
    // The count lets a run with too few states be noticed.
    std::printf("dump_window_texts: %d files\n", GFiles);
    return 0;
}
