#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJGroup.h"
#include "model/data/KJVars.h"
#include "model/files/KJBinFile.h"
#include "model/report/KJUserRep.h"

// The opened project: what the program holds from project loading to exit (its folder and name, the
// survey identifier, the survey, the conjoint model, the current market, the product groups and the
// user report), how it is loaded from the container and the saved side files beside it, the
// market-calibrated weight, and what is saved at exit. The viewer and the command-line tool share it.
namespace kj {

struct TKJStudy;

// How a project is loaded.
struct TKJProjectLoadOptions {
    // Utility tolerance of the user settings, in force from loading on (also for the market weight).
    double FCalcEpsilon = 0.001;
    // Threads of the simulations (0: every core; see TKJSimContext::FThreads), from loading on.
    int FThreads = 0;
    // What the simulations' shares are proportions of (see TKJShareBase), from loading on.
    TKJShareBase FShareBase = TKJShareBase::Filtered;
    // Base scenario file to read instead of the project's own ".zwn" beside the container (empty: the
    // project's own). The project's own file is skipped with a message when refused; a file named
    // here is required: missing or refused, the load fails.
    std::string FBaseScenarioFile;
    // Whether the saved user report (".zwa") is read when the project allows user reports.
    bool FLoadUserReport = true;
};

class TKJProject {
public:
    TKJProject() = default;
    TKJProject(const TKJProject&) = delete;
    TKJProject& operator=(const TKJProject&) = delete;
    ~TKJProject();

    // Opens the container AContainerPath (any letter case of its extension): its definitions and
    // record table, the current market built from the brands, then the saved base scenario and
    // product groups, the saved user report when the project allows it, and the market weight. The
    // project is built in a new object and returned only when all of it loaded, so a refused project
    // never leaves anything half-loaded. A refused side file beside the project is skipped: the
    // dialogs service shows why (wrong identifier, another survey, malformed text) and loading goes
    // on. Throws yac::EYAC naming the file (and, for definition text, line and column) when the
    // container cannot be loaded or the explicitly named base scenario file is missing or refused.
    static std::unique_ptr<TKJProject> LoadProject(const std::string& AContainerPath,
                                                   const TKJProjectLoadOptions& AOptions = {});
    // A project over a study built in memory (no folder, no side files, no market weight): the survey,
    // the conjoint model with its mean utilities, the current market built from the brands and an
    // empty user report.
    static std::unique_ptr<TKJProject> FromStudy(TKJStudy&& AStudy);

    // The filter and weight operations of the survey (TKJVars::ChooseValue and the others, with the
    // same arguments and results). Besides what the survey recomputes, a filter change recomputes the
    // attributes' mean utilities and importances once; the weight does not enter them.
    bool ChooseValue(int AVarIdx, int AValIdx, bool AChosen);
    bool ChooseValues(int AVarIdx, const std::vector<std::uint8_t>& AChosen);
    bool ChooseAllValues(int AVarIdx = -1);
    bool ChooseWeight(int AIdx);

    // The values of the first weight without a column in the data (length 0), derived from the
    // current market's shares (FBaseParams[0], in percent): each record's weight is the share of the
    // offer it prefers divided by that offer's simulated share of all records (× 100). Runs with the
    // filter and the weights switched off (restored also on failure), then recomputes frequencies.
    void CalcMarketWeight();

    // Block ABlockID of the container the project was loaded from (kBlockLogo, kBlockInfo...), read
    // through the container as loading opened it (its directory is not read again); nothing when the
    // container has no such block or the project was not loaded from a container. Throws yac::EYAC
    // naming the file when the block's entry points past the end of the file.
    std::optional<std::string> ReadContainerBlock(std::uint8_t ABlockID) const;

    // What a simulation of this project reads: the survey, the current market, the groups, the
    // tolerance, the threads and the share base.
    TKJSimContext SimContext() const;
    // The input of a simulation of AScenario: the survey's filter and weight as they stand, the current
    // market with AMarketChoices (its result's choices; empty for the current market itself), the
    // groups, the tolerance, the share base and the threads.
    TKJSimInput SimInput(const TKJConjScenario& AScenario, const TKJChoiceRows& AMarketChoices) const;

    // Paths of the container and of the files beside it: FProjectFolder + FProjectName + ".ztw",
    // ".zwn", ".zwa" and the plain user report copy ".rep".
    std::string ContainerPath() const;
    std::string BaseScenarioPath() const;
    std::string UserReportPath() const;
    std::string PlainUserReportPath() const;

    // Exit saving: the current market with its market data and the product groups (".zwn"); the user
    // report (".zwa", only when the project allows user reports) and its plain copy (".rep"). Each
    // writes atomically (an old file stays intact on failure) and returns false with a bilingual
    // message in AError when the file cannot be written.
    bool SaveBaseScenario(std::string* AError = nullptr) const;
    bool SaveUserReport(std::string* AError = nullptr) const;
    bool SavePlainUserReport(std::string* AError = nullptr) const;
    // SaveBaseScenario, then SaveUserReport and SavePlainUserReport when allowed; false when any failed
    // (the messages joined by a line break). A side file that was refused at loading (another survey's,
    // wrong identifier, unreadable) is not overwritten: it may hold the user's work.
    bool SaveOnExit(std::string* AError = nullptr) const;

private:
    // The saved base scenario (with the product groups) and, when allowed, the saved user report.
    void LoadSideFiles(const TKJProjectLoadOptions& AOptions);
    // The attributes' mean utilities and importances over the records that pass the filter; returns
    // AChanged so that the operations can pass their result on.
    bool RecalcAttrUtils(bool AChanged = true);

public:
    std::string FProjectFolder; // folder of the container, with a trailing separator
    std::string FProjectName;   // file name of the container without its last 4 characters
    std::string FSurveyID;
    TKJBinFile FContainer; // opened by LoadProject, kept open for its other blocks
    std::unique_ptr<TKJVars> FVars;
    std::unique_ptr<TKJConj> FConj;
    std::unique_ptr<TKJConjScenario> FMarket; // the current market, named "[PL]Aktualny rynek[EN]Current market"
    TKJAttrGroupList FGroups;                 // the product groups (empty until the base scenario file has some)
    std::unique_ptr<TKJUserRep> FUserRep;     // empty until a saved user report is read
    double FCalcEpsilon = 0.001;
    int FThreads = 0; // threads of the simulations (0: every core)
    TKJShareBase FShareBase = TKJShareBase::Filtered;
    // The share rule of the simulations and its scale (the market weight is calibrated on first choice
    // whatever they are).
    TKJShareRuleKind FShareRule = TKJShareRuleKind::FirstChoice;
    double FShareScale = 1;
    TKJRfcParams FShareRfc;
    // The project's own side file was there but refused at loading (SaveOnExit then leaves it alone).
    bool FBaseScenarioRefused = false;
    bool FUserReportRefused = false;
};

// The name of the current market.
inline constexpr const char* kKJCurrentMarketName = "[PL]Aktualny rynek[EN]Current market";

} // namespace kj
