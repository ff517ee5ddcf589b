#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// The subcommands of the command-line tool, each taking its parsed options. They throw ECli (or
// yac::EYAC) on failure and write their result to AOut; warnings go to AErr.
namespace cli {

struct TInfoOptions {
    std::string FProject;
    std::uint8_t FLang = 2;
};

struct TSimulateOptions {
    std::string FProject;
    std::string FBase;                   // --base; empty: the project's own .zwn when present
    std::string FReport;                 // --report
    std::string FWeight;                 // --weight INDEX|none; empty: the first weight
    std::vector<std::string> FFilter;    // --filter VARID=CODE[,CODE...]
    std::optional<double> FEpsilon;      // --epsilon
    int FThreads = 0;                    // --threads; 0: every core
    std::string FShareBase = "filtered"; // --share-base filtered|sample
    std::string FRule = "first-choice";  // --rule first-choice|logit|rfc
    std::optional<double> FScale;        // --scale (logit)
    bool FFitScale = false;              // --fit-scale
    std::optional<int> FDraws;           // --draws (rfc)
    std::optional<double> FAttrError;    // --attribute-error (rfc)
    std::optional<double> FProductError; // --product-error (rfc)
    // --seed N: the seed of every randomized computation, checked by SeedOption (empty: the rule's errors
    // take 1, the ranges' counts 0)
    std::string FSeed;
    std::string FFlex;    // --flex ATTRID
    std::string FCompare; // --compare K,L
    // Confidence ranges and segments, checked by RangeOptions and SegmentVariable.
    std::string FCi;         // --ci LEVEL: ranges at this level (empty: none)
    std::string FReplicates; // --replicates N (empty: 1000)
    std::string FBy;         // --by VARID: shares per value of this categorical variable
    std::uint8_t FLang = 2;
};

// `quantello sensitivity` and `quantello optimize`: an offer of a scenario, and the options of simulate.
struct TOfferOptions {
    TSimulateOptions FSim;
    int FScenario = 0; // --scenario K, counted as --compare counts (0: the current market)
    int FOffer = -1;   // --offer J, 0-based in the scenario
};

struct TOptimizeOptions {
    TOfferOptions FOffer;
    std::string FVary;                // --vary ATTRID[,ATTRID...]
    std::string FObjective = "share"; // --objective share|revenue|profit
    std::optional<double> FUnitCost;  // --unit-cost
    std::optional<double> FPriceStep; // --price-step
    int FTop = 10;                    // --top
    std::int64_t FLimit = 1'000'000;  // --limit
};

// `quantello export`: the options of simulate, then where to write.
struct TExportOptions {
    TSimulateOptions FSim;
    std::string FXlsx;         // --xlsx FILE: the workbook
    std::string FCsv;          // --csv FOLDER: one CSV file per table
    std::string FCsvSeparator; // --csv-separator comma|semicolon|tab; empty: the language's
    bool FForce = false;       // --force: replace existing files
};

struct TSideFileOptions {
    std::string FInput;
    std::string FOutput; // unpack: empty writes to AOut
    std::string FEncoding = "utf-8";
    std::uint8_t FLang = 2;
};

void RunInfo(const TInfoOptions& AOptions, std::ostream& AOut, std::ostream& AErr);
void RunSimulate(const TSimulateOptions& AOptions, std::ostream& AOut, std::ostream& AErr);
void RunSensitivity(const TOfferOptions& AOptions, std::ostream& AOut, std::ostream& AErr);
void RunOptimize(const TOptimizeOptions& AOptions, std::ostream& AOut, std::ostream& AErr);
void RunExport(const TExportOptions& AOptions, std::ostream& AOut, std::ostream& AErr);
void RunUnpack(const TSideFileOptions& AOptions, std::ostream& AOut, std::ostream& AErr);
void RunPack(const TSideFileOptions& AOptions, std::ostream& AOut, std::ostream& AErr);

} // namespace cli
