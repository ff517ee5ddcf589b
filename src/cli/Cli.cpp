/*
 * Parses a quantello command line with CLI11 and runs the one subcommand it names, turning every
 * outcome into an exit code and at most one error line. Each subcommand binds its options into its
 * own options object and its own --lang string. The shared helpers bind the simulation and offer
 * options into the nested FSim and FOffer members, so sensitivity, optimize and export read them
 * from the same fields simulate does. After parsing, RunCli sets the process-wide decimal mark and
 * language, calls the matching Run function or BuildProject, and maps exceptions to exit code 1.
 * TStateGuard puts both settings back on every return.
 */
#include "cli/Cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <iterator>
#include <new>
#include <ostream>

#include "cli/CliBuild.h"
#include "cli/CliCommands.h"
#include "cli/CliCommon.h"
#include "xr/XRLocale.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"

namespace cli {
namespace {

// Exit code for a well-formed command whose input is refused or whose operation fails; malformed
// command lines use kExitUsage instead.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Names checked before parsing, to give a specific message for an unknown subcommand. The list
// must hold every name passed to add_subcommand in RunCli, or that subcommand is refused with exit
// code 2 before CLI11 sees it.
constexpr const char* kSubcommands[] = {"info",     "simulate", "export", "sensitivity",
                                        "optimize", "build",    "unpack", "pack"};

// Only "pl" gives Polish and any other text gives English; the IsMember check in AddLangOption
// already limits the text to en or pl.
std::uint8_t LangIndex(const std::string& ALang) {
    return ALang == "pl" ? yac::LangPL : yac::LangEN;
}

// Binds --lang by reference to ALang, which RunCli starts at "en", so a missing --lang leaves
// English.
void AddLangOption(CLI::App& ASub, std::string& ALang) {
    ASub.add_option("--lang", ALang, "Language of names, labels and messages")
        ->check(CLI::IsMember({"en", "pl"}))
        ->default_str("en");
}

// Restores the process-wide language and decimal mark the tool changes while it runs.
class TStateGuard {
public:
    // Captures the language and decimal mark before RunCli changes either, so the destructor can
    // restore them whether RunCli returns normally, returns early or unwinds.
    TStateGuard() : FLang(yac::CurrentLang()), FMark(xr::DecimalMark()) {}
    ~TStateGuard() {
        yac::SetCurrentLang(FLang);
        xr::SetDecimalMark(FMark);
    }
    // Copying is deleted so exactly one guard restores the saved state, and only once.
    TStateGuard(const TStateGuard&) = delete;
    TStateGuard& operator=(const TStateGuard&) = delete;

private:
    std::uint8_t FLang;
    char FMark;
};

// --scenario K and --offer J.
void AddOfferOptions(CLI::App& ACmd, TOfferOptions& AOptions) {
    ACmd.add_option("--scenario", AOptions.FScenario, "Scenario: 0 the current market, 1 on the report's (default 0)");
    // --offer is required, so sensitivity and optimize end with a parse error and exit code 2 when
    // it is missing.
    ACmd.add_option("--offer", AOptions.FOffer, "The offer: its 0-based index in the scenario")->required();
}

// The options of simulate that every simulating subcommand takes.
void AddSimulateOptions(CLI::App& ACmd, TSimulateOptions& ASim) {
    ACmd.add_option("--base", ASim.FBase,
                    "Base scenario file (.zwn) to use as the current market instead of the project's own");
    ACmd.add_option("--report", ASim.FReport, "Report file (.zwp) whose scenarios follow the current market");
    ACmd.add_option("--weight", ASim.FWeight, "Weight: its 0-based index in the project, or none")->default_str("0");
    ACmd.add_option("--filter", ASim.FFilter, "Keep only these codes of a variable: VARID=CODE[,CODE...]")
        ->allow_extra_args(false);
    // CLI::Range rejects out-of-range values during parsing, so a bad epsilon or thread count ends
    // as a usage error with exit code 2, not inside the Run functions.
    ACmd.add_option("--epsilon", ASim.FEpsilon, "Utility tolerance (default 0.001)")->check(CLI::Range(0.0, 1.0e6));
    ACmd.add_option("--threads", ASim.FThreads, "Threads of the simulations (0, the default: every core)")
        ->check(CLI::Range(0, 4096));
    ACmd.add_option("--share-base", ASim.FShareBase,
                    "What shares are proportions of: the weighted records passing the filter (filtered, the "
                    "default) or the whole sample's record count (sample)")
        ->check(CLI::IsMember({"filtered", "sample"}))
        ->default_str("filtered");
    // IsMember limits the rule to the three listed words. The rfc options below are accepted
    // whatever --rule says, because no CLI11 check ties them to it.
    ACmd.add_option("--rule", ASim.FRule,
                    "Share rule: first-choice (the default: each respondent's weight to the highest utility), "
                    "logit (share of preference) or rfc (randomized first choice)")
        ->check(CLI::IsMember({"first-choice", "logit", "rfc"}))
        ->default_str("first-choice");
    ACmd.add_option("--scale", ASim.FScale, "Scale of the logit rule: a number above 0 (default 1)");
    ACmd.add_flag("--fit-scale", ASim.FFitScale,
                  "Fit the logit scale (rfc: one factor on both error magnitudes) to the current shares entered "
                  "for the current market, print it and use it");
    ACmd.add_option("--draws", ASim.FDraws, "Draws per respondent of the rfc rule: 1 to 100000 (default 100)");
    ACmd.add_option("--attribute-error", ASim.FAttrError,
                    "Magnitude of the rfc rule's attribute-level errors: a number of at least 0 (default 1)");
    ACmd.add_option("--product-error", ASim.FProductError,
                    "Magnitude of the rfc rule's product errors: a number of at least 0 (default 1)");
    ACmd.add_option("--seed", ASim.FSeed,
                    "Seed of the randomized computations: the rfc rule's errors (default 1), the ranges' replicates "
                    "(default 0), the optimiser's restarts (default 1); the same seed, the same results");
}

} // namespace

int RunCli(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr) {
    // Declared first so it is destroyed last, after every stream write and subcommand run, on each
    // return path below.
    TStateGuard guard;
    CLI::App app{"quantello: conjoint market simulations in batch, and project containers from JSON and CSV"};
    app.name("quantello");
    // A command line with no subcommand fails parsing and is reported with exit code 2.
    app.require_subcommand(1);
    // CLI11 handles --version by throwing CallForVersion out of parse; it is caught below.
    app.set_version_flag("--version", "quantello 1.60.0211");

    // Each subcommand gets its own options object and --lang string, bound by reference. They must
    // outlive app.parse and the dispatch below, which they do as locals of RunCli.
    TInfoOptions info;
    std::string infoLang = "en";
    CLI::App* infoCmd = app.add_subcommand("info", "Print the survey and the conjoint model of a project as JSON");
    infoCmd->add_option("PROJECT", info.FProject, "Project container (.ztw)")->required();
    AddLangOption(*infoCmd, infoLang);

    TSimulateOptions sim;
    std::string simLang = "en";
    CLI::App* simCmd = app.add_subcommand(
        "simulate", "Simulate the current market and the scenarios of a report and print the results as JSON");
    simCmd->add_option("PROJECT", sim.FProject, "Project container (.ztw)")->required();
    AddSimulateOptions(*simCmd, sim);
    simCmd->add_option("--flex", sim.FFlex, "Flexibility of every offer over the levels of this attribute");
    simCmd->add_option("--compare", sim.FCompare, "Switching between scenarios K and L (0 is the current market): K,L");
    simCmd->add_option("--ci", sim.FCi,
                       "Bootstrap confidence ranges of every share at this level, above 0 and below 1 (e.g. 0.95)");
    simCmd->add_option("--replicates", sim.FReplicates, "Bootstrap replicates of --ci (default 1000)");
    simCmd->add_option("--by", sim.FBy, "Shares per value of this categorical survey variable (its identifier)");
    AddLangOption(*simCmd, simLang);

    TOfferOptions sens;
    std::string sensLang = "en";
    CLI::App* sensCmd = app.add_subcommand(
        "sensitivity",
        "Share of one offer at every allowed level of every attribute, and the willingness to pay, as JSON");
    sensCmd->add_option("PROJECT", sens.FSim.FProject, "Project container (.ztw)")->required();
    AddOfferOptions(*sensCmd, sens);
    // --ci and --replicates are added per subcommand rather than in AddSimulateOptions, so each
    // can carry its own help text; they still bind to the same FSim fields that simulate uses.
    AddSimulateOptions(*sensCmd, sens.FSim);
    sensCmd->add_option("--ci", sens.FSim.FCi,
                        "Bootstrap confidence range of the share at every level at this level, above 0 and below 1 "
                        "(first choice; e.g. 0.95)");
    sensCmd->add_option("--replicates", sens.FSim.FReplicates, "Bootstrap replicates of --ci (default 1000)");
    AddLangOption(*sensCmd, sensLang);

    TOptimizeOptions opt;
    std::string optLang = "en";
    CLI::App* optCmd = app.add_subcommand(
        "optimize", "The best levels of one offer against fixed competitors, by share, revenue or profit, as JSON");
    optCmd->add_option("PROJECT", opt.FOffer.FSim.FProject, "Project container (.ztw)")->required();
    AddOfferOptions(*optCmd, opt.FOffer);
    optCmd->add_option("--vary", opt.FVary, "Attributes that may vary: ATTRID[,ATTRID...]")->required();
    optCmd
        ->add_option("--objective", opt.FObjective,
                     "share, revenue (share x price) or profit (share x (price - unit cost))")
        ->check(CLI::IsMember({"share", "revenue", "profit"}))
        ->default_str("share");
    optCmd->add_option("--unit-cost", opt.FUnitCost, "Unit cost of the profit objective (default 0)");
    optCmd->add_option("--price-step", opt.FPriceStep, "Step of the price grid (default: the attribute's step)");
    optCmd->add_option("--top", opt.FTop, "Candidates listed (default 10)")->check(CLI::Range(1, 1000000));
    // The bounds are std::int64_t so that the upper one, 2^40, does not overflow int.
    optCmd->add_option("--limit", opt.FLimit, "Largest number of candidates searched exhaustively (default 1000000)")
        ->check(CLI::Range(std::int64_t{0}, std::int64_t{1} << 40));
    AddSimulateOptions(*optCmd, opt.FOffer.FSim);
    AddLangOption(*optCmd, optLang);

    TExportOptions exp;
    std::string expLang = "en";
    CLI::App* expCmd = app.add_subcommand(
        "export", "Simulate as simulate does and write every result table to a workbook (XLSX) or to CSV files");
    expCmd->add_option("PROJECT", exp.FSim.FProject, "Project container (.ztw)")->required();
    AddSimulateOptions(*expCmd, exp.FSim);
    expCmd->add_option("--flex", exp.FSim.FFlex, "Accepted as simulate takes it; the workbook holds every attribute");
    expCmd->add_option("--compare", exp.FSim.FCompare,
                       "Scenarios K,L (0 is the current market): L is the scenario every other is compared with");
    expCmd->add_option("--ci", exp.FSim.FCi,
                       "Bootstrap confidence ranges of every share at this level, above 0 and below 1 (e.g. 0.95): "
                       "low and high columns on the preferences sheets");
    expCmd->add_option("--replicates", exp.FSim.FReplicates, "Bootstrap replicates of --ci (default 1000)");
    expCmd->add_option("--by", exp.FSim.FBy,
                       "Shares per value of this categorical survey variable (its identifier): a segments sheet per "
                       "scenario");
    CLI::Option* xlsxOpt = expCmd->add_option("--xlsx", exp.FXlsx, "Workbook to write (.xlsx)");
    CLI::Option* csvOpt = expCmd->add_option("--csv", exp.FCsv, "Folder to write one CSV file per table into");
    // CLI11 raises a parse error when both --xlsx and --csv are given, so export then exits with
    // code 2.
    xlsxOpt->excludes(csvOpt);
    expCmd
        ->add_option("--csv-separator", exp.FCsvSeparator,
                     "CSV separator: comma (with . decimals), semicolon or tab (default: the language's, "
                     "comma for en, semicolon with , decimals for pl)")
        ->check(CLI::IsMember({"comma", "semicolon", "tab"}));
    expCmd->add_flag("--force", exp.FForce, "Replace files that exist");
    AddLangOption(*expCmd, expLang);

    std::string buildSpec;
    std::string buildOut;
    std::string buildLang = "en";
    CLI::App* buildCmd =
        app.add_subcommand("build", "Write a project container from a JSON build description and a CSV table");
    buildCmd->add_option("SPEC", buildSpec, "Build description (.json)")->required();
    buildCmd->add_option("OUT", buildOut, "Project container to write (.ztw)")->required();
    AddLangOption(*buildCmd, buildLang);

    TSideFileOptions unpack;
    std::string unpackLang = "en";
    CLI::App* unpackCmd =
        app.add_subcommand("unpack", "Decrypt a report, base scenario or user report file into its definition text");
    unpackCmd->add_option("FILE", unpack.FInput, "Side file (.zwp, .zwn or .zwa)")->required();
    unpackCmd->add_option("OUT", unpack.FOutput, "Text file to write (standard output when omitted)");
    unpackCmd->add_option("--encoding", unpack.FEncoding, "Encoding of the text file")
        ->check(CLI::IsMember({"utf-8", "cp1250"}))
        ->default_str("utf-8");
    AddLangOption(*unpackCmd, unpackLang);

    TSideFileOptions pack;
    std::string packLang = "en";
    CLI::App* packCmd =
        app.add_subcommand("pack", "Encrypt definition text into a report, base scenario or user report file");
    packCmd->add_option("IN", pack.FInput, "Definition text file")->required();
    packCmd->add_option("FILE", pack.FOutput, "Side file to write (.zwp, .zwn or .zwa)")->required();
    packCmd->add_option("--encoding", pack.FEncoding, "Encoding of the text file")
        ->check(CLI::IsMember({"utf-8", "cp1250"}))
        ->default_str("utf-8");
    AddLangOption(*packCmd, packLang);

    // Refuses an unknown subcommand before CLI11 does: a first argument that is non-empty, does
    // not start with '-' and is not in kSubcommands. For example "simualte x.ztw" gets the list of
    // valid names and exit code 2, while "--help" or "--version" start with '-' and go on to
    // CLI11.
    if (!AArgs.empty() && !AArgs.front().empty() && AArgs.front()[0] != '-' &&
        std::none_of(std::begin(kSubcommands), std::end(kSubcommands),
                     [&](const char* AName) { return AArgs.front() == AName; })) {
        AErr << "quantello: unknown subcommand '" << OneLine(AArgs.front())
             << "': expected info, simulate, export, sensitivity, optimize, build, unpack or pack (--help)\n";
        return kExitUsage;
    }
    // CLI11's vector overload of parse takes the arguments last first and consumes them from the
    // back, so it is given a reversed, modifiable copy.
    std::vector<std::string> reversed(AArgs.rbegin(), AArgs.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        // Help and version requests reach here as CLI11 parse errors. They are caught before the
        // general ParseError so that app.exit prints the help or version text and returns CLI11's
        // code for them instead of 2.
        return app.exit(e, AOut, AErr);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, AOut, AErr);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, AOut, AErr);
    } catch (const CLI::ParseError& e) {
        // Any other parse failure, such as a missing required option or a value failing a check,
        // becomes one line on AErr with a pointer to --help, and exit code 2.
        AErr << "quantello: " << OneLine(e.what()) << " (--help)\n";
        return kExitUsage;
    }

    // Declared outside the try so the catch clauses can word their messages in the chosen
    // language; it stays English if the failure comes before a subcommand sets it.
    std::uint8_t lang = yac::LangEN;
    try {
        // Every subcommand runs with the period as decimal mark; the guard restores the previous
        // mark when RunCli returns.
        xr::SetDecimalMark('.');
        // Tests each subcommand's parsed() in turn, and the one required subcommand selects the
        // branch. Each branch works out lang, stores it in its options where they have a field for
        // it, and makes it the process-wide language before running.
        if (infoCmd->parsed()) {
            lang = info.FLang = LangIndex(infoLang);
            yac::SetCurrentLang(lang);
            RunInfo(info, AOut, AErr);
        } else if (simCmd->parsed()) {
            lang = sim.FLang = LangIndex(simLang);
            yac::SetCurrentLang(lang);
            RunSimulate(sim, AOut, AErr);
        } else if (expCmd->parsed()) {
            lang = exp.FSim.FLang = LangIndex(expLang);
            yac::SetCurrentLang(lang);
            RunExport(exp, AOut, AErr);
        } else if (sensCmd->parsed()) {
            lang = sens.FSim.FLang = LangIndex(sensLang);
            yac::SetCurrentLang(lang);
            RunSensitivity(sens, AOut, AErr);
        } else if (optCmd->parsed()) {
            lang = opt.FOffer.FSim.FLang = LangIndex(optLang);
            yac::SetCurrentLang(lang);
            RunOptimize(opt, AOut, AErr);
        } else if (buildCmd->parsed()) {
            lang = LangIndex(buildLang);
            yac::SetCurrentLang(lang);
            // The argument bytes are copied into std::u8string so std::filesystem reads the paths
            // as UTF-8.
            BuildProject(std::filesystem::path(std::u8string(buildSpec.begin(), buildSpec.end())),
                         std::filesystem::path(std::u8string(buildOut.begin(), buildOut.end())), lang);
        } else if (unpackCmd->parsed()) {
            lang = unpack.FLang = LangIndex(unpackLang);
            yac::SetCurrentLang(lang);
            RunUnpack(unpack, AOut, AErr);
        } else if (packCmd->parsed()) {
            lang = pack.FLang = LangIndex(packLang);
            yac::SetCurrentLang(lang);
            RunPack(pack, AOut, AErr);
        }
        // Flushes the results inside the try, so they are written before RunCli reports success
        // with 0.
        AOut.flush();
    } catch (const ECli& e) {
        // Handlers are tried in order: ECli and yac::EYAC first, then std::bad_alloc before the
        // std::exception it derives from, so each gets its own wording. Every one of them returns
        // exit code 1.
        AErr << "quantello: " << OneLine(e.what()) << "\n";
        return kExitFailure;
    } catch (const yac::EYAC& e) {
        AErr << "quantello: " << OneLine(e, lang) << "\n";
        return kExitFailure;
    } catch (const std::bad_alloc&) {
        // Out of memory gets a fixed message in the chosen language instead of the exception's
        // what() text.
        AErr << "quantello: " << Bilingual("brak pamięci", "out of memory", lang) << "\n";
        return kExitFailure;
    } catch (const std::exception& e) {
        AErr << "quantello: " << OneLine(e.what()) << "\n";
        return kExitFailure;
    }
    return 0;
}

} // namespace cli
