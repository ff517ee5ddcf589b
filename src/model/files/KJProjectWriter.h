#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/data/KJStudyBuilder.h"
#include "model/files/KJBinFile.h"

// Writing a project container, the reverse of loading one: the survey and the conjoint model become
// the definitions block ("ZTWProject" with "SurveyID", "VarsDef" and "ConjDef") and the fixed-width
// record table that the project loader reads; a logo and survey descriptions may follow; the blocks
// are encrypted into the container under the application passphrase. The viewer never writes a
// container; the command line's `build` does, from a description.
//
//   TKJProjectContent content;  // survey identifier, variables, weights, attributes, records
//   TKJProjectWriter writer;
//   if (writer.Write(content) && writer.SetLogo(jpeg)) { ... writer.ContainerBytes() ... }
namespace kj {

// A categorical survey variable: its codes with their labels, and every record's value as it is written
// into the record table (the code's decimal text; empty for a missing value).
struct TKJProjectVar {
    std::string FID;
    std::string FName; // one text, or "[PL]…[EN]…"
    std::vector<std::int32_t> FCodes;
    std::vector<std::string> FLabels;
    std::vector<std::string> FRecords;
};

// A respondent weight: its value per record as written into the record table, or, when not FInData,
// no column at all (the market-calibrated weight derived at opening).
struct TKJProjectWeight {
    std::string FName;
    bool FInData = true;
    std::vector<std::string> FRecords;
};

// A level of an attribute with every record's utility as written into the record table (empty for a
// missing utility).
struct TKJProjectLevel {
    std::string FID;
    std::string FLabel; // categorical attributes
    double FValue = 0;  // numeric attributes: ascending
    double FCost = 0;
    std::vector<std::string> FUtils;
};

// An attribute; the first one is the brand. FAllowed[b] lists the levels brand level b may take
// (every attribute but the brand).
struct TKJProjectAttr {
    std::string FID;
    std::string FName;
    bool FNumeric = false;
    std::vector<TKJProjectLevel> FLevels;
    std::vector<std::vector<std::int32_t>> FAllowed;
    int FDecimals = 0; // numeric attributes: shown decimals, editor step, texts around the value
    double FStep = 1;
    std::string FPrefix;
    std::string FPostfix;
};

// A project to write. Texts are UTF-8 (written in Windows-1250); every per-record list holds
// FRecCount entries.
struct TKJProjectContent {
    std::string FSurveyID;
    std::int32_t FRecCount = 0;
    bool FAllowAvgUtils = false;
    bool FAllowNegUtils = false;
    bool FAllowUserRep = false;
    bool FAllowCostRep = false;
    std::int32_t FCostRepMinPerc = 0; // with FAllowCostRep
    std::int32_t FCostRepMaxPerc = 0;
    std::int32_t FCostRepAttrIdx = 0;
    std::vector<TKJProjectVar> FVars;
    std::vector<TKJProjectWeight> FWeights;
    std::vector<TKJProjectAttr> FAttrs;
};

class TKJProjectWriter {
public:
    // Lays out the record table and writes the definitions. Every field of a record is right-aligned
    // after at least one blank: the variables, the weights in the data, then the levels attribute by
    // attribute (all levels of an attribute as wide as its widest). False, with nothing written, when
    // the record table would not fit a block of the container (2 GB).
    bool Write(const TKJProjectContent& AContent);

    // Blocks 0 and 1 as written: Windows-1250 text with CR LF line ends.
    const std::string& Definitions() const { return FDefinitions; }
    const std::string& Records() const { return FRecords; }

    // The written blocks read back with the project loader: the study the viewer would open. Throws
    // yac::EYAC naming AFileName when the loader refuses them.
    TKJStudy ReadBack(const std::string& AFileName = {}) const;

    // The optional blocks. False, with nothing set, when the bytes are not a JPEG image (SetLogo) or
    // an RTF document (SetInfo), or ABlockID is not kBlockInfo, kBlockInfoPL or kBlockInfoEN.
    bool SetLogo(std::string AJpeg);
    bool SetInfo(std::uint8_t ABlockID, std::string ARtf);

    // The blocks in container order: definitions, data, then the logo and the survey descriptions (any
    // language, Polish, English) that are set.
    std::vector<TKJBinBlock> Blocks() const;
    // The container: the blocks encrypted under the application passphrase with ProjectFileID. Nothing
    // when the container would exceed 2 GB (its positions are signed 32-bit numbers).
    std::optional<std::string> ContainerBytes() const;

private:
    std::string FDefinitions;
    std::string FRecords;
    std::optional<std::string> FLogo;
    std::optional<std::string> FInfo;
    std::optional<std::string> FInfoPL;
    std::optional<std::string> FInfoEN;
};

} // namespace kj
