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
    std::string FRule = "first-choice";  // --rule first-choice|logit
    std::optional<double> FScale;        // --scale (logit)
    bool FFitScale = false;              // --fit-scale
    std::string FFlex;                   // --flex ATTRID
    std::string FCompare;                // --compare K,L
    std::uint8_t FLang = 2;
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
void RunExport(const TExportOptions& AOptions, std::ostream& AOut, std::ostream& AErr);
void RunUnpack(const TSideFileOptions& AOptions, std::ostream& AOut, std::ostream& AErr);
void RunPack(const TSideFileOptions& AOptions, std::ostream& AOut, std::ostream& AErr);

} // namespace cli
