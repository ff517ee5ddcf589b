#pragma once

// The full workbook of a project's results: which tables it holds, in which order, and the provenance
// on its "About" sheet. The window's "Export all" and `quantello export` both build it here, so they
// write the same workbook. The list of tables is kSheetMakers in the source: a new result view (a tab)
// adds its sheets with one line there.

#include <functional>
#include <string>
#include <vector>

#include "model/analysis/KJBootstrap.h"
#include "model/analysis/KJScenarioRanges.h"
#include "model/engine/KJSimInput.h"
#include "model/engine/KJSimResult.h"
#include "model/results/KJExport.h"

namespace kj {

class TKJConjScenario;
class TKJProject;
class TKJProgress;
class TKJVarCAT;
class TKJVars;

// What the workbook is made of: the project, its scenarios (the current market first), the result of
// each, and how a further simulation of a scenario is set up.
struct TKJExportRun {
    TKJProject* FProject = nullptr;
    std::vector<TKJConjScenario*> FScenarios;
    std::vector<TKJSimResult> FResults; // one per scenario, in the same order
    TKJSampleView FSample;
    TKJShareRule FRule;
    // The input of a simulation of a scenario (the flexibility passes run per attribute).
    std::function<TKJSimInput(const TKJConjScenario&)> FInputFor;
    // The scenario every other one is compared with (preference differences and the comparison
    // sheets); -1: the current market.
    int FCompared = -1;
    std::string FReportFile;    // the report file the scenarios came from; empty when none
    bool FRawUtilities = false; // the attributes' utilities in the raw scale
    // The shares' bootstrap ranges (the window's "Show ranges", `--ci`): low and high columns beside every
    // share of the preferences sheets, and the settings on the About sheet.
    bool FRanges = false;
    TKJBootOptions FBoot;
    // The segments variable (the Segments tab's, `--by`): a segments sheet per scenario; nullptr: none.
    // A segment at or below FWarnN (FAlertN) records is marked in its header, as the tab marks it.
    const TKJVarCAT* FSegmentVar = nullptr;
    int FWarnN = 0;
    int FAlertN = 0;
    TKJProgress* FProgress = nullptr;
    // Filled by ExportBook: the ranges of every scenario's shares when FRanges is on.
    std::vector<TKJScenarioRanges> FShareRanges;
};

// The provenance of an export of ARun: project file, survey identifier, date and time, program
// version, language, report file, weight and filter, N and effective N (Kish), the share rule with
// its parameters (the logit scale; the rfc draws, error magnitudes and seed) and the share base, and the
// range settings (shown or not; level, replicates and seed) and the segments variable.
TKJProvenance ExportProvenance(const TKJExportRun& ARun);

// The facts of a provenance that the survey alone gives: date and time, program, language, weight,
// filter, N and effective N over ASample (ExportProvenance holds them too).
TKJProvenance SurveyProvenance(const TKJVars& AVars, const TKJSampleView& ASample);

// Builds every table of ARun into one workbook (the flexibility of every offer over every attribute is
// simulated here; the scenarios are only read). Stops early, returning what it
// has, when ARun's progress is cancelled.
TKJWorkbook ExportBook(TKJExportRun& ARun);

// The effective sample size of Kish over the records of ASample passing its filter: (sum w)^2 / sum w^2
// (0 without weight).
double EffectiveN(const TKJSampleView& ASample);

} // namespace kj
