#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/data/KJConj.h"
#include "model/data/KJVars.h"

// Small studies built in memory: for tests, benchmarks and tools that need a survey and a conjoint
// model without a project container.
namespace kj {

// A survey identifier with its survey and conjoint model.
struct TKJStudy {
    std::string FSurveyID;
    TKJVars FVars;
    TKJConj FConj;
};

class TKJProject;

// A project around a study, as if opened from a container without side files: the survey, the model
// and the current market with one active offer per brand (no groups, no user report).
std::unique_ptr<TKJProject> MakeStudyProject(TKJStudy AStudy);

// Reads a project's definitions text (Windows-1250 bytes, "ZTWProject" with "SurveyID", "VarsDef"
// and "ConjDef") and its record table (Windows-1250 bytes) into a study: the steps of a project load
// without the container. Afterwards every record passes, the first weight (if any) is active and the
// frequencies are computed. Throws yac::EYAC naming AFileName on any reading or validation problem
// (a project without attributes included).
// The records are decoded on AThreads threads (0: every core).
TKJStudy ReadStudy(std::string_view ADefText, std::string_view ARecords, const std::string& AFileName = {},
                   int AThreads = 1);

// ReadStudy for a record table that arrives in pieces, as the data block is decrypted: the definitions
// are read when the reader is made (ADataSize: the size of the whole table), then every piece is added
// in order, then Finish gives the study. Whole records are decoded as they come, on AThreads threads,
// so that the table's text is never held whole. The errors are those of ReadStudy.
class TKJStudyReader {
public:
    TKJStudyReader(std::string_view ADefText, std::uint64_t ADataSize, const std::string& AFileName, int AThreads);
    TKJStudyReader(const TKJStudyReader&) = delete;
    TKJStudyReader& operator=(const TKJStudyReader&) = delete;
    ~TKJStudyReader();

    void Add(std::string_view APiece);
    TKJStudy Finish();

private:
    // Decodes ACount whole records whose text starts at ARecords.
    void Decode(const char* ARecords, std::int64_t ACount);

    TKJStudy FStudy;
    std::string FFileName;
    int FThreads;
    std::size_t FWidth = 0;
    std::int64_t FRecCount = 0;
    std::int64_t FNext = 0; // the next record to decode
    std::string FBuffer;    // text of records not yet decoded
    std::unique_ptr<TKJVarsDecoder> FVarsDecoder;
    std::unique_ptr<TKJConjDecoder> FConjDecoder;
    // The conjoint model's own problem, reported only when the survey's records all read (as when the
    // survey's table is read before the model's): its column check, or its first malformed record.
    std::exception_ptr FConjFailure;
    std::int64_t FConjBad = -1;
    std::string FConjBadText;
    double FMinUtil;
};
// ReadStudy into existing objects: they are replaced only when the whole study reads; on failure
// (yac::EYAC raised) they stay exactly as they were.
void ReadStudyInto(std::string& ASurveyID, TKJVars& AVars, TKJConj& AConj, std::string_view ADefText,
                   std::string_view ARecords, const std::string& AFileName = {});

// Builds a study from values instead of text. Attributes get every level allowed for every brand
// unless Allowed() says otherwise; level identifiers default to "L0", "L1", ...; records have no
// variable value (missing) unless VarData() gives one, and utility 0 unless Util()/UtilRow() do.
// Build() validates the model like a project load does (yac::EYAC on failure).
class TKJStudyBuilder {
public:
    explicit TKJStudyBuilder(int ARecCount);

    TKJStudyBuilder& SurveyID(std::string AID);
    // A categorical attribute with these labels (its level count), costs and identifiers.
    TKJStudyBuilder& CatAttr(std::string AID, std::vector<std::string> ALabels, std::vector<double> ACosts = {},
                             std::vector<std::string> ALvlIDs = {});
    // A numeric attribute with these level values.
    TKJStudyBuilder& NumAttr(std::string AID, std::vector<double> AValues, std::vector<double> ACosts = {},
                             int ADecimals = 2, std::string APrefix = {}, std::string APostfix = {},
                             std::vector<std::string> ALvlIDs = {});
    // FAllowed[ABrandLvl] of attribute AAttrIdx.
    TKJStudyBuilder& Allowed(int AAttrIdx, int ABrandLvl, std::vector<std::int32_t> ALevels);
    TKJStudyBuilder& CostRep(int AMinPerc, int AMaxPerc, int AAttrIdx);
    TKJStudyBuilder& Flags(bool AAllowAvgUtils, bool AAllowNegUtils, bool AAllowUserRep);
    // Utility of level ALvl of attribute AAttrIdx for record ARec (stored as given: no shift).
    TKJStudyBuilder& Util(int AAttrIdx, int ALvl, int ARec, double AValue);
    // All utilities of record ARec, attribute after attribute, level after level.
    TKJStudyBuilder& UtilRow(int ARec, const std::vector<double>& AValues);
    // Utilities of one level for every record.
    TKJStudyBuilder& LevelUtils(int AAttrIdx, int ALvl, const std::vector<double>& APerRecord);
    // A categorical variable with these codes and labels.
    TKJStudyBuilder& CatVar(std::string AID, std::vector<std::int32_t> ACodes, std::vector<std::string> ALabels);
    // Codes of variable AVarIdx for every record (KJMissingInt for missing).
    TKJStudyBuilder& VarData(int AVarIdx, const std::vector<std::int32_t>& APerRecord);
    // A weight with these values (one per record).
    TKJStudyBuilder& Weight(std::string AName, const std::vector<double>& APerRecord);

    // The study: every value chosen, every record passing, frequencies computed, first weight (if any)
    // active. The utilities are taken as given; FMinUtil is their minimum without any shift.
    TKJStudy Build() const;
    // Builds into the given objects.
    void BuildInto(TKJVars& AVars, TKJConj& AConj) const;

private:
    int FRecCount;
    TKJStudy FStudy;
};

} // namespace kj
