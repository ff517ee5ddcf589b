// The conjoint window's exports: the active tab's tables to a file, and every table of every scenario
// to one workbook (the model's export book, simulated on a worker).

#include <memory>

#include <QComboBox>
#include <QMenu>

#include "model/data/KJConjRep.h"
#include "model/data/KJConjScenario.h"
#include "model/engine/KJProgress.h"
#include "model/engine/KJSimulate.h"
#include "model/files/KJProject.h"
#include "model/results/KJExportBook.h"
#include "windows/common/KJVBackgroundWork.h"
#include "windows/common/KJVDialogs.h"
#include "windows/common/KJVExport.h"
#include "windows/conjoint/KJVConjResultView.h"
#include "windows/conjoint/KJVConjSegments.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "xr/XRDialogs.h"
#include "yac/YACLangStr.h"

namespace kjv {
namespace {

// What every export of the window takes from it: the share rule with its parameters, the report file, the
// ranges as the "Show ranges" switch has them (the window's bootstrap options) and the Segments tab's
// variable once the tab has been shown.
void SetExportSettings(const TKJVConjMain_Form& AForm, const kj::TKJConjRep& AReport, kj::TKJExportRun& ARun) {
    const kj::TKJProject& project = AForm.Project();
    ARun.FRule.FKind = project.FShareRule;
    ARun.FRule.FScale = project.FShareScale;
    ARun.FRule.FRfc = project.FShareRfc;
    ARun.FRule.FCalcEpsilon = project.FCalcEpsilon;
    ARun.FReportFile = AReport.FFileName;
    ARun.FRanges = AForm.ShowRanges();
    ARun.FBoot.FThreads = project.FThreads;
    // The segments once the Segments tab has shown them for its variable.
    if (const auto* segments = AForm.findChild<TKJVConjSegView*>();
        segments != nullptr && segments->Table().has_value() && segments->SegVar_ComboBox->count() > 0) {
        ARun.FSegmentVar = project.FVars->AtCAT(segments->SegVar_ComboBox->currentData().toInt());
    }
    ARun.FWarnN = AForm.User().FFilterNW;
    ARun.FAlertN = AForm.User().FFilterNA;
}

} // namespace

// The menu is rebuilt each time: first the active tab's copy actions, then a separator and the two
// export items. With no active tab it holds only the separator and the export items.
void TKJVConjMain_Form::RefillCopyMenu() {
    ConjTableCopy_Menu->clear();
    if (TKJVConjResultView* view = ActiveView()) {
        view->FillCopyMenu(*ConjTableCopy_Menu);
    }
    ConjTableCopy_Menu->addSeparator();
    ConjTableCopy_Menu->addAction(ExportTable_MenuItem);
    ConjTableCopy_Menu->addAction(ExportAll_MenuItem);
}

// A run with the export settings but no scenarios or results, used only to describe where an
// export comes from.
kj::TKJProvenance TKJVConjMain_Form::Provenance() const {
    kj::TKJExportRun run;
    run.FProject = &FProject;
    run.FSample = kj::TKJSampleView::Of(*FProject.FVars);
    SetExportSettings(*this, ConjRep(), run);
    return kj::ExportProvenance(run);
}

void TKJVConjMain_Form::ExportTable_MenuItemClick() {
    if (TKJVConjResultView* view = ActiveView()) {
        ExportTablesToFile(view->ExportTables(), Provenance(), ReportDialogFolder(), FUser.FCsvSeparator);
    }
}

bool TKJVConjMain_Form::ExportAllTo(const std::string& APath, std::string* AError) {
    CloseGridEditors();
    // The worker simulates copies: the window's scenarios stay as the tabs show them.
    std::vector<std::unique_ptr<kj::TKJConjScenario>> copies;
    copies.push_back(std::make_unique<kj::TKJConjScenario>(*FProject.FMarket));
    // The market is scenario 0 of the run, so list scenario i is run scenario i + 1; for example,
    // a compared scenario at list index 1 becomes 2. The value stays -1 when the session's
    // compared scenario is not in the list.
    int compared = -1;
    for (int i = 0; i < ConjRep().FScenarioList.Count(); ++i) {
        if (ConjRep().FScenarioList.At(i) == ScenDiff()) {
            compared = i + 1;
        }
        copies.push_back(std::make_unique<kj::TKJConjScenario>(*ConjRep().FScenarioList.At(i)));
    }
    kj::TKJExportRun run;
    run.FProject = &FProject;
    run.FSample = kj::TKJSampleView::Of(*FProject.FVars).Own();
    SetExportSettings(*this, ConjRep(), run);
    run.FCompared = compared;
    for (const auto& copy : copies) {
        run.FScenarios.push_back(copy.get());
    }
    const kj::TKJConjScenario* market = copies.front().get();
    // The market is simulated without choice rows. Every other scenario gets the choices of the
    // first result, which is the market's because the market is simulated first. The lambda
    // captures run and market by reference and is used only while this call runs.
    run.FInputFor = [&](const kj::TKJConjScenario& AScenario) {
        kj::TKJSimInput input =
            FProject.SimInput(AScenario, &AScenario == market || run.FResults.empty() ? kj::TKJChoiceRows{}
                                                                                      : run.FResults.front().Choices());
        input.FSample = run.FSample;
        input.FCurrentMarket = market;
        return input;
    };
    kj::TKJWorkbook book;
    const bool done = RunInBackground(this, LangText("Eksport wyników...", "Exporting the results..."),
                                      [&](kj::TKJProgress& AProgress) {
                                          // Results are appended in scenario order, so FResults[i]
                                          // belongs to FScenarios[i]. Cancelling is checked after
                                          // each simulation, and returning early leaves the book
                                          // empty.
                                          for (kj::TKJConjScenario* scenario : run.FScenarios) {
                                              run.FResults.push_back(kj::Simulate(run.FInputFor(*scenario)));
                                              if (AProgress.Cancelled()) {
                                                  return;
                                              }
                                          }
                                          run.FProgress = &AProgress;
                                          book = kj::ExportBook(run);
                                      });
    if (!done) {
        if (AError != nullptr) {
            *AError = "[PL]Eksport przerwany[EN]Export cancelled";
        }
        return false;
    }
    // The path's bytes are taken as UTF-8.
    return kj::WriteXlsx(std::filesystem::path(std::u8string(APath.begin(), APath.end())), book, AError);
}

// A cancelled file dialog does nothing. A reported failure or a thrown exception ends in an error
// box; the reported message is a language-tagged string, so it goes through LangStr first.
void TKJVConjMain_Form::ExportAll_MenuItemClick() {
    const std::optional<std::string> path =
        xr::AskSaveFileName(yac::LangStr("[PL]Eksportuj wszystko do XLSX[EN]Export all to XLSX"), ReportDialogFolder(),
                            yac::LangStr("[PL]Skoroszyt Excel[EN]Excel workbook"), "xlsx");
    if (!path) {
        return;
    }
    std::string error;
    try {
        if (!ExportAllTo(*path, &error)) {
            xr::ShowErrorBox(yac::LangStr(error));
        }
    } catch (const std::exception& e) {
        xr::ShowErrorBox(e.what());
    }
}

} // namespace kjv
