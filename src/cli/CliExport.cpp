// `quantello export`: the workbook of the window's "Export all" (or one CSV file per table), from
// the same simulations as `quantello simulate`.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/CliCommands.h"
#include "cli/CliCommon.h"
#include "cli/CliSimulateOptions.h"
#include "cli/CliSimulation.h"
#include "model/engine/KJSimulate.h"
#include "model/results/KJExport.h"
#include "model/results/KJExportBook.h"
#include "model/settings/KJUser.h"
#include "yac/YACLangStr.h"

namespace cli {
namespace {

std::filesystem::path PathOf(const std::string& AText) {
    // The text's bytes are taken as UTF-8 through std::u8string, so non-ASCII names keep their
    // meaning in the path.
    return std::filesystem::path(std::u8string(AText.begin(), AText.end()));
}

// An existing file is replaced only with --force.
void RefuseExisting(const std::filesystem::path& APath, const std::string& AShown, bool AForce, std::uint8_t ALang) {
    std::error_code ec;
    // With the error_code overload, a failed existence check counts as no file, so the file is
    // then written.
    if (!AForce && std::filesystem::exists(APath, ec)) {
        throw ECli(AShown + ": " +
                   Bilingual("plik już istnieje (--force go zastąpi)", "the file exists (--force replaces it)", ALang));
    }
}

} // namespace

void RunExport(const TExportOptions& AOptions, std::ostream& AOut, std::ostream& AErr) {
    const std::uint8_t lang = AOptions.FSim.FLang;
    // Exactly one of the two is required: giving both or neither fails.
    if (AOptions.FXlsx.empty() == AOptions.FCsv.empty()) {
        throw ECli(
            Bilingual("podaj jedno z --xlsx PLIK i --csv FOLDER", "give one of --xlsx FILE and --csv FOLDER", lang));
    }
    // The separator is checked even when only a workbook is written.
    if (!kj::IsCsvSeparatorSetting(AOptions.FCsvSeparator)) {
        throw ECli("--csv-separator: " + OneLine(AOptions.FCsvSeparator));
    }
    if (!AOptions.FXlsx.empty()) {
        // The workbook path is refused before anything is simulated, so an existing file fails
        // fast without --force.
        RefuseExisting(PathOf(AOptions.FXlsx), AOptions.FXlsx, AOptions.FForce, lang);
    }
    // The ranges' options are checked before anything is simulated, as simulate checks them.
    TRangeOptions ranges = RangeOptions(AOptions.FSim.FCi, AOptions.FSim.FReplicates, AOptions.FSim.FSeed, lang);
    // The bootstrap runs with the same thread count as the simulation.
    ranges.FBoot.FThreads = AOptions.FSim.FThreads;
    int flexAttr = -1; // every attribute goes into the workbook
    TCliSimulation sim = PrepareSimulation(AOptions.FSim, AErr, &flexAttr, true);
    const kj::TKJVarCAT* byVar = SegmentVariable(*sim.FProject->FVars, AOptions.FSim.FBy, lang);
    sim.FRule.FCalcEpsilon = sim.FProject->FCalcEpsilon;
    const auto [compareK, compareL] =
        CompareScenarios(AOptions.FSim.FCompare, static_cast<int>(sim.FScenarios.size()), lang);
    // The current market first: every other scenario's new brands read its choices.
    std::vector<kj::TKJSimResult> results;
    results.reserve(sim.FScenarios.size());
    for (kj::TKJConjScenario* scen : sim.FScenarios) {
        // The first scenario gets empty choice rows; each later one reads the first result's
        // choices.
        results.push_back(
            kj::Simulate(sim.InputFor(*scen, results.empty() ? kj::TKJChoiceRows{} : results.front().Choices())));
    }
    kj::TKJExportRun run;
    run.FProject = sim.FProject.get();
    run.FScenarios = sim.FScenarios;
    // The results are moved here, so from now on only run.FResults holds them, and the lambda
    // below reads it.
    run.FResults = std::move(results);
    run.FSample = sim.FSample;
    run.FRule = sim.FRule;
    // The lambda captures sim and run by reference, so it can be called only while both are alive,
    // which is within this function.
    run.FInputFor = [&sim, &run](const kj::TKJConjScenario& AScen) {
        return sim.InputFor(AScen, run.FResults.front().Choices());
    };
    run.FCompared = compareL;
    run.FReportFile = AOptions.FSim.FReport;
    run.FRanges = ranges.FRanges;
    run.FBoot = ranges.FBoot;
    run.FSegmentVar = byVar;
    // A small segment is marked as the viewer's default settings mark it.
    const kj::TKJVUser user;
    run.FWarnN = user.FFilterNW;
    run.FAlertN = user.FFilterNA;
    // The workbook is built once, and the same book is then written either as the xlsx file or as
    // CSV files.
    const kj::TKJWorkbook book = kj::ExportBook(run);

    nlohmann::ordered_json out;
    std::string error;
    if (!AOptions.FXlsx.empty()) {
        if (!kj::WriteXlsx(PathOf(AOptions.FXlsx), book, &error)) {
            // On failure the writer fills error, and LangStrFor takes its version in the tool's
            // language.
            throw ECli(yac::LangStrFor(error, lang));
        }
        out["xlsx"] = AOptions.FXlsx;
        nlohmann::ordered_json sheets = nlohmann::ordered_json::array();
        for (const std::string& name : kj::CsvFileNames(book)) {
            // Each sheet's name is its CSV file name with the last four characters dropped, so
            // "Shares.csv" gives "Shares".
            sheets.push_back(name.substr(0, name.size() - 4));
        }
        out["sheets"] = std::move(sheets);
    } else {
        const std::filesystem::path folder = PathOf(AOptions.FCsv);
        // Every target file is checked before any is written, so one existing file stops the
        // export before the folder is touched.
        for (const std::string& name : kj::CsvFileNames(book)) {
            RefuseExisting(folder / PathOf(name), (folder / PathOf(name)).string(), AOptions.FForce, lang);
        }
        std::vector<std::filesystem::path> written;
        if (!kj::WriteCsvFolder(folder, book, kj::CsvFormatFor(lang, AOptions.FCsvSeparator), &written, &error)) {
            throw ECli(yac::LangStrFor(error, lang));
        }
        out["csv"] = AOptions.FCsv;
        nlohmann::ordered_json files = nlohmann::ordered_json::array();
        for (const std::filesystem::path& path : written) {
            // Only the file names are reported, as UTF-8 text.
            const std::u8string name = path.filename().u8string();
            files.push_back(std::string(name.begin(), name.end()));
        }
        out["files"] = std::move(files);
    }
    // The JSON is indented by one blank and keeps non-ASCII as is; invalid UTF-8 is replaced
    // instead of making dump throw.
    AOut << out.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

} // namespace cli
