/*
 * Manages a report: a list of scenarios over one conjoint model, read from and written to a report
 * side file. Loading goes through ReadReportBody, which insists on the ConjReport definition and
 * hands its body to LoadReport. LoadReport builds the scenarios in a local list and appends them
 * only once the body has read to its end. The static loaders build a fresh report, so a failed
 * load never touches the caller's report. Saving renders the definition through MakeReportText and
 * writes it with SaveSideFile; the free functions give dialog texts in the current language.
 */
#include "model/data/KJConjRep.h"

#include "model/data/KJConj.h"
#include "model/files/KJSideFiles.h"
#include "yac/YACClasses.h"
#include "yac/YACLang.h"
#include "yac/YACLangStr.h"
#include "yac/YDSScanner.h"
#include "yac/YDSWriter.h"

namespace kj {

TKJConjRep::TKJConjRep(TKJConj& AConj) : FConj(&AConj) {}

void TKJConjRep::LoadReport(yac::TYDSScanner& AScanner, TKJReadNotes* ANotes) {
    std::vector<std::unique_ptr<TKJConjScenario>> scenarios;
    // Every entry up to the definition end must be a ConjScenario. Anything else goes to
    // UnexpectedInDef and ends the loop before the separator check and ThrowIfFailed.
    while (!AScanner.AcceptDefEnd()) {
        if (!AScanner.AcceptDef("ConjScenario")) {
            AScanner.UnexpectedInDef();
            break;
        }
        auto scenario = std::make_unique<TKJConjScenario>(*FConj);
        // Each scenario is read with its second argument false, which the header describes as
        // reading without market data, matching SaveReportDef.
        scenario->LoadStream(AScanner, false, ANotes);
        scenarios.push_back(std::move(scenario));
    }
    AScanner.ExpectInstrSep();
    AScanner.ThrowIfFailed();
    // Appended only after ThrowIfFailed, so a body that fails to read adds nothing to the list.
    for (auto& scenario : scenarios) {
        FScenarioList.Add(std::move(scenario));
    }
}

void TKJConjRep::SaveReportDef(yac::TYDSWriter& AWriter) const {
    AWriter.WriteDefStart("ConjReport");
    FScenarioList.SaveStream(AWriter);
    AWriter.WriteDefEnd();
}

std::string TKJConjRep::MakeReportText(std::string_view ASurveyID) const {
    return MakeSideFileText(ASurveyID, [this](yac::TYDSWriter& AWriter) { SaveReportDef(AWriter); });
}

bool TKJConjRep::SaveReport(bool ASaveAs, std::string_view ASurveyID, std::string_view APassword,
                            const std::function<std::optional<std::filesystem::path>()>& AAskFileName) {
    // The stored name is read as UTF-8 bytes when it is turned into a path.
    std::filesystem::path fileName = std::filesystem::path(std::u8string(FFileName.begin(), FFileName.end()));
    // Asks for a name on Save As or when the report has never been saved; a missing callback
    // counts as cancelled.
    if (ASaveAs || FFileName.empty()) {
        const auto chosen = AAskFileName ? AAskFileName() : std::nullopt;
        if (!chosen) {
            return false;
        }
        fileName = *chosen;
    }
    // The file name and modified flag change only after the write returns, so a throwing write
    // leaves them as they were.
    SaveSideFile(fileName, TFileKind::Report, MakeReportText(ASurveyID), APassword);
    const std::u8string path = fileName.u8string();
    FFileName.assign(path.begin(), path.end());
    FModified = false;
    return true;
}

namespace {

// Reads the body of a report file: its "ConjReport" definition into AReport.
// What was skipped, replaced or adjusted to fit the project goes to ANotes (when given).
void ReadReportBody(yac::TYDSScanner& AScanner, TKJConjRep& AReport, TKJReadNotes* ANotes) {
    if (!AScanner.AcceptDef("ConjReport")) {
        // Every report file holds its definition, an empty report too.
        const yac::TYACTextPos& pos = AScanner.CurToken().FPosBeg;
        throw yac::EYAC("[PL]Oczekiwano definicji \"ConjReport\".[EN]The \"ConjReport\" definition is expected.",
                        AScanner.FileName(), pos.Line(), pos.Col());
    }
    AReport.LoadReport(AScanner, ANotes);
}

} // namespace

std::unique_ptr<TKJConjRep> TKJConjRep::LoadReportFile(const std::filesystem::path& AFileName,
                                                       std::string_view AProjectSurveyID, std::string_view APassword,
                                                       TKJConj& AConj, TKJReadNotes* ANotes) {
    auto report = std::make_unique<TKJConjRep>(AConj);
    // Notes gather locally and reach ANotes only for a successful load, so a refused file adds
    // none.
    TKJReadNotes notes;
    const TKJSideFileLoad result =
        LoadSideFile(AFileName, TFileKind::Report, AProjectSurveyID, APassword,
                     [&](yac::TYDSScanner& AScanner) { ReadReportBody(AScanner, *report, &notes); });
    if (result != TKJSideFileLoad::Loaded) {
        return nullptr;
    }
    const std::u8string path = AFileName.u8string();
    report->FFileName.assign(path.begin(), path.end());
    if (ANotes != nullptr) {
        ANotes->insert(ANotes->end(), notes.begin(), notes.end());
    }
    return report;
}

std::unique_ptr<TKJConjRep> TKJConjRep::ReadReportText(std::string_view AText, std::string_view AProjectSurveyID,
                                                       const std::string& AFileName, TKJConj& AConj,
                                                       TKJReadNotes* ANotes) {
    auto report = std::make_unique<TKJConjRep>(AConj);
    // Here notes go straight into ANotes, and FFileName stays empty.
    if (!ReadSideFileText(AText, AProjectSurveyID, AFileName,
                          [&](yac::TYDSScanner& AScanner) { ReadReportBody(AScanner, *report, ANotes); })) {
        return nullptr;
    }
    return report;
}

std::string TKJConjRep::ReadNotesText(const TKJReadNotes& ANotes, int ALang) {
    if (ANotes.empty()) {
        return {};
    }
    // Any language other than Polish gets the English heading; each note then becomes one dashed
    // line in the requested language.
    std::string text = ALang == yac::LangPL ? "Raport otwarto, ale nie wszystko w nim pasuje do projektu:"
                                            : "The report was opened, but not all of it fits the project:";
    for (const yac::EYAC& note : ANotes) {
        text += "\n- " + note.TextFor(ALang);
    }
    return text;
}

std::string ReportSaveDialogTitle() {
    return yac::LangStr("[PL]Zapisz plik raportu Quantello[EN]Save Quantello report file");
}

std::string ReportOpenDialogTitle() {
    return yac::LangStr("[PL]Otwórz plik raportu Quantello[EN]Open Quantello report file");
}

std::string ReportFileTypeName() {
    return yac::LangStr("[PL]Plik raportu Quantello[EN]Quantello report file");
}

std::string ReportFileMask() {
    return "*." + std::string(FileExtension(TFileKind::Report));
}

std::string ReportFileFilter() {
    const std::string mask = ReportFileMask();
    // Builds the filter as the type name, the mask in parentheses, a bar, then the mask again.
    return ReportFileTypeName() + " (" + mask + ")|" + mask;
}

std::string ReportDefaultExtension() {
    return std::string(FileExtension(TFileKind::Report));
}

std::string ReportCloseConfirmText() {
    return yac::LangStr("[PL]Aktywny raport zostanie zamknięty!\r\n\r\nNiezapisane zmiany zostaną utracone!\r\n\r\n"
                        "Czy chcesz kontynuować?[EN]Active report will be closed!\r\n\r\nNot saved changes will be "
                        "lost!\r\n\r\nDo you want to continue?");
}

} // namespace kj
