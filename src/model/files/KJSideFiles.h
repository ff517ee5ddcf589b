#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "model/files/KJFileKinds.h"

namespace yac {
class TYDSScanner;
class TYDSWriter;
} // namespace yac

// The files kept beside a project: the base scenario (".zwn": the current market with its market data
// and the product groups) and the user report (".zwa"), each an identifier-framed encrypted file whose
// body is definition text beginning with the survey identifier; and the plain copy of the user report
// (".rep"). The report file (".zwp") is TKJConjRep's.
//
// Reading never changes the objects it reads into unless the whole file was accepted: a missing file,
// a wrong identifier, another survey's file and malformed text all leave them as they were.
namespace kj {

class TKJConj;
class TKJConjScenario;
class TKJAttrGroupList;
class TKJUserRep;

enum class TKJSideFileLoad {
    Loaded,  // read into the objects
    Missing, // no such file: not an error
    Refused, // wrong file identifier or survey identifier: the user has been told (dialogs service)
};

// AProjectFolder / (AProjectName + "." + the kind's extension).
std::filesystem::path SideFilePath(const std::filesystem::path& AProjectFolder, std::string_view AProjectName,
                                   TFileKind AKind);

// ---- the frame shared by every side file ---------------------------------------------------------

// The definition text of a side file (Windows-1250, CR LF): "SurveyID = "…";" then what AWriteBody
// writes.
std::string MakeSideFileText(std::string_view ASurveyID, const std::function<void(yac::TYDSWriter&)>& AWriteBody);

// Reads the survey identifier at the start of AText (Windows-1250 definition text) and compares it with
// AProjectSurveyID (CheckSurveyID: a mismatch shows the message and gives false). When it matches,
// AReadBody reads the rest and the result is true. Malformed text raises yac::EYAC naming AFileName,
// the line and the column.
bool ReadSideFileText(std::string_view AText, std::string_view AProjectSurveyID, const std::string& AFileName,
                      const std::function<void(yac::TYDSScanner&)>& AReadBody);

// Reads the identifier-framed file AFileName of kind AKind and then its text as ReadSideFileText does.
// Damaged files and malformed text raise yac::EYAC.
TKJSideFileLoad LoadSideFile(const std::filesystem::path& AFileName, TFileKind AKind, std::string_view AProjectSurveyID,
                             std::string_view APassword, const std::function<void(yac::TYDSScanner&)>& AReadBody);

// Writes AText framed with the kind's identifier and encrypted, atomically: the previous file stays
// intact until the new one is complete. A file-system failure raises yac::EYAC naming the file.
void SaveSideFile(const std::filesystem::path& AFileName, TFileKind AKind, std::string_view AText,
                  std::string_view APassword);

// ---- base scenario (".zwn") ----------------------------------------------------------------------

// "SurveyID", the "ConjBaseDef" definition holding the current market with its market data, and, only
// when a product group exists, the "ConjUserDef" definition holding the groups.
std::string MakeBaseScenarioText(std::string_view ASurveyID, const TKJConjScenario& ACurrent,
                                 const TKJAttrGroupList& AGroups);
// Replaces the current market (emptied: the market of the file's "ConjScenario" with its market data,
// prices aligned, or no offers when the file holds none) and the product groups (those of the file's
// "ConjUserDef", or none). False (message shown, both unchanged) for another survey's text; yac::EYAC
// when malformed (both unchanged).
bool ReadBaseScenarioText(std::string_view AText, std::string_view AProjectSurveyID, const std::string& AFileName,
                          TKJConjScenario& ACurrent, TKJAttrGroupList& AGroups);
// The file. A missing file leaves the built current market and the groups as they are.
TKJSideFileLoad LoadBaseScenario(const std::filesystem::path& AFileName, std::string_view AProjectSurveyID,
                                 std::string_view APassword, TKJConjScenario& ACurrent, TKJAttrGroupList& AGroups);
void SaveBaseScenario(const std::filesystem::path& AFileName, std::string_view ASurveyID, std::string_view APassword,
                      const TKJConjScenario& ACurrent, const TKJAttrGroupList& AGroups);

// ---- user report (".zwa") ------------------------------------------------------------------------

// "SurveyID" and the "ConjUserRep" definition.
std::string MakeUserReportText(std::string_view ASurveyID, const TKJUserRep& AUserRep);
// Rebuilds AUserRep from the text: the fixed leading fields of AConj's attributes, then the stored
// fields. False (message shown, AUserRep unchanged) for another survey's text; yac::EYAC when malformed.
bool ReadUserReportText(std::string_view AText, std::string_view AProjectSurveyID, const std::string& AFileName,
                        const TKJConj& AConj, TKJUserRep& AUserRep);
// The file: callers read and write it only when the model allows user reports (FAllowUserRep).
TKJSideFileLoad LoadUserReport(const std::filesystem::path& AFileName, std::string_view AProjectSurveyID,
                               std::string_view APassword, const TKJConj& AConj, TKJUserRep& AUserRep);
void SaveUserReport(const std::filesystem::path& AFileName, std::string_view ASurveyID, std::string_view APassword,
                    const TKJUserRep& AUserRep);

} // namespace kj
