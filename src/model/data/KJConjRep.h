#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/data/KJConjScenario.h"

namespace yac {
class TYDSScanner;
class TYDSWriter;
} // namespace yac

// The report of the conjoint window: its list of scenarios (not the current market), the scenario it
// shows and the one it compares with; saved to and opened from a report file (".zwp"), an
// identifier-framed encrypted file holding "SurveyID" and the "ConjReport" definition.
namespace kj {

class TKJConj;

class TKJConjRep {
public:
    // An empty report over model AConj (which must outlive it).
    explicit TKJConjRep(TKJConj& AConj);
    TKJConjRep(const TKJConjRep&) = delete;
    TKJConjRep& operator=(const TKJConjRep&) = delete;
    TKJConjRep(TKJConjRep&&) noexcept = default;
    TKJConjRep& operator=(TKJConjRep&&) noexcept = default;
    ~TKJConjRep() = default;

    TKJConj& Conj() const { return *FConj; }

    // Reads the "ConjScenario" definitions of a "ConjReport" body (the keyword has been accepted), each
    // without market data, up to the end of the definition and its separator, and appends them. Nothing
    // is appended when the body does not read (yac::EYAC with file, line and column). What the project
    // lacks is read as described at TKJConjScenario::LoadStream, each change appended to ANotes.
    void LoadReport(yac::TYDSScanner& AScanner, TKJReadNotes* ANotes = nullptr);
    // The "ConjReport" definition: every scenario in list order, without market data.
    void SaveReportDef(yac::TYDSWriter& AWriter) const;
    // The report file's text (Windows-1250, CR LF): "SurveyID" then "ConjReport".
    std::string MakeReportText(std::string_view ASurveyID) const;

    // Saves the report. When ASaveAs is set or the report has no file yet, AAskFileName asks for one
    // (see ReportSaveDialog…); nullopt (cancelled) ends without writing and gives false. The file is
    // written atomically with the report identifier; FFileName becomes the path and FModified false
    // once it is written. A file-system failure raises yac::EYAC (FFileName and FModified then stay as
    // they were).
    bool SaveReport(bool ASaveAs, std::string_view ASurveyID, std::string_view APassword,
                    const std::function<std::optional<std::filesystem::path>()>& AAskFileName);

    // Opens a report file into a new report over AConj with FFileName set: nullptr when the file is
    // missing, has another identifier or belongs to another survey (the user has been told through the
    // dialogs service in the two latter cases); yac::EYAC when it is damaged or its text malformed.
    // The caller replaces its report only with a report this returns.
    // ANotes (when given) receives what was skipped, replaced or adjusted to fit the project.
    static std::unique_ptr<TKJConjRep> LoadReportFile(const std::filesystem::path& AFileName,
                                                      std::string_view AProjectSurveyID, std::string_view APassword,
                                                      TKJConj& AConj, TKJReadNotes* ANotes = nullptr);
    // The same for the decrypted text of a report file (Windows-1250 definition text) named AFileName in
    // messages: nullptr when it belongs to another survey (the user has been told), yac::EYAC when the
    // text is malformed. FFileName stays empty. ANotes as for LoadReportFile.
    static std::unique_ptr<TKJConjRep> ReadReportText(std::string_view AText, std::string_view AProjectSurveyID,
                                                      const std::string& AFileName, TKJConj& AConj,
                                                      TKJReadNotes* ANotes = nullptr);

    // One warning listing ANotes in language ALang (each with its file, line and column); empty when
    // there are none.
    static std::string ReadNotesText(const TKJReadNotes& ANotes, int ALang);

    std::string FFileName; // full path of the report file; empty until saved or opened
    TKJConjScenarioList FScenarioList;
    TKJConjScenario* FScenMain = nullptr; // the shown scenario: the current market or one of the list
    TKJConjScenario* FScenDiff = nullptr; // the compared scenario, or none
    // The scenarios changed since the report was created, opened or saved (scenarios added, copied,
    // renamed or deleted; offers added, removed, switched or edited): closing asks to save them.
    bool FModified = false;

private:
    TKJConj* FConj;
};

// Texts of the report file dialogs and of the confirmation before another report is opened, in the
// current language.
std::string ReportSaveDialogTitle();  // "Save Quantello report file"
std::string ReportOpenDialogTitle();  // "Open Quantello report file"
std::string ReportFileTypeName();     // "Quantello report file"
std::string ReportFileMask();         // "*.zwp"
std::string ReportFileFilter();       // "<type> (*.zwp)|*.zwp"
std::string ReportDefaultExtension(); // "zwp"
std::string ReportCloseConfirmText(); // "Active report will be closed! …"

} // namespace kj
