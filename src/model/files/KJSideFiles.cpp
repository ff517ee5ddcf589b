/*
 * Reads and writes the encrypted side files kept beside a project: the base scenario with the
 * user's attribute groups, and the user report. Each side file's text starts with the survey
 * identifier. MakeSideFileText writes it before the body, and ReadSideFileText checks it against
 * the open project before the body is parsed, so a file made for another survey is refused. The
 * Load functions add the existence check and decryption and report Missing, Refused or Loaded. The
 * Read functions fill temporaries and hand them over only when the file is accepted.
 */
#include "model/files/KJSideFiles.h"

#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJGroup.h"
#include "model/data/KJVars.h"
#include "model/report/KJUserRep.h"
#include "xr/XRCrypt.h"
#include "yac/YACMsgList.h"
#include "yac/YDSScanner.h"
#include "yac/YDSWriter.h"

namespace kj {

std::filesystem::path SideFilePath(const std::filesystem::path& AProjectFolder, std::string_view AProjectName,
                                   TFileKind AKind) {
    // The name is built as UTF-8 bytes and turned into a path through u8string, so non-ASCII
    // project names keep their characters whatever the locale.
    const std::string name = std::string(AProjectName) + FileExtensionWithDot(AKind);
    return AProjectFolder / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string MakeSideFileText(std::string_view ASurveyID, const std::function<void(yac::TYDSWriter&)>& AWriteBody) {
    yac::TYDSWriter writer;
    writer.WriteStringValue("SurveyID", ASurveyID);
    AWriteBody(writer);
    return writer.TakeBytes();
}

bool ReadSideFileText(std::string_view AText, std::string_view AProjectSurveyID, const std::string& AFileName,
                      const std::function<void(yac::TYDSScanner&)>& AReadBody) {
    yac::TYACMsgList messages(0, 1);
    yac::TYDSScanner scanner(messages, std::string(AText), AFileName);
    scanner.NextToken();
    std::string surveyID;
    scanner.AcceptValueString("SurveyID", surveyID, false);
    // A scanner failure while reading the identifier stops the read here, before the identifier is
    // compared.
    scanner.ThrowIfFailed();
    // A mismatching identifier refuses the file without reading its body, so AReadBody never sees
    // another survey's content.
    if (!CheckSurveyID(surveyID, AProjectSurveyID, true)) {
        return false;
    }
    AReadBody(scanner);
    scanner.ThrowIfFailed();
    return true;
}

TKJSideFileLoad LoadSideFile(const std::filesystem::path& AFileName, TFileKind AKind, std::string_view AProjectSurveyID,
                             std::string_view APassword, const std::function<void(yac::TYDSScanner&)>& AReadBody) {
    std::error_code ec;
    // A file whose existence cannot be checked counts as missing, not refused.
    if (!std::filesystem::exists(AFileName, ec)) {
        return TKJSideFileLoad::Missing;
    }
    std::string text;
    // Any false from decryption refuses the file; the text is then never parsed.
    if (!xr::LoadEncryptedFile(AFileName, text, APassword, FileID(AKind))) {
        return TKJSideFileLoad::Refused;
    }
    return ReadSideFileText(text, AProjectSurveyID, AFileName.string(), AReadBody) ? TKJSideFileLoad::Loaded
                                                                                   : TKJSideFileLoad::Refused;
}

void SaveSideFile(const std::filesystem::path& AFileName, TFileKind AKind, std::string_view AText,
                  std::string_view APassword) {
    xr::SaveEncryptedFile(AText, AFileName, FileID(AKind), APassword);
}

// ---- base scenario ---------------------------------------------------------------------------------

std::string MakeBaseScenarioText(std::string_view ASurveyID, const TKJConjScenario& ACurrent,
                                 const TKJAttrGroupList& AGroups) {
    return MakeSideFileText(ASurveyID, [&](yac::TYDSWriter& AWriter) {
        AWriter.WriteDefStart("ConjBaseDef");
        ACurrent.SaveStream(AWriter, true);
        AWriter.WriteDefEnd();
        // The groups definition is written only when there are groups, and the reader treats it as
        // optional.
        if (!AGroups.Empty()) {
            AWriter.WriteDefStart("ConjUserDef");
            AGroups.SaveStream(AWriter, ACurrent.Conj());
            AWriter.WriteDefEnd();
        }
    });
}

bool ReadBaseScenarioText(std::string_view AText, std::string_view AProjectSurveyID, const std::string& AFileName,
                          TKJConjScenario& ACurrent, TKJAttrGroupList& AGroups) {
    // Parsing fills a fresh scenario on the same conjoint model and an empty group list. ACurrent
    // and AGroups are replaced only after acceptance, so a refused or throwing read leaves them as
    // they were.
    TKJConjScenario market(ACurrent.Conj(), ACurrent.FName);
    TKJAttrGroupList groups;
    const bool accepted = ReadSideFileText(AText, AProjectSurveyID, AFileName, [&](yac::TYDSScanner& AScanner) {
        // Both parts are optional. Without ConjBaseDef the fresh scenario stays as constructed,
        // and without ConjUserDef there are no groups.
        if (AScanner.AcceptDef("ConjBaseDef")) {
            if (AScanner.AcceptDef("ConjScenario")) {
                market.LoadStream(AScanner, true);
            }
            AScanner.AcceptDefEndInstrSep();
        }
        if (AScanner.AcceptDef("ConjUserDef")) {
            groups.LoadStream(AScanner, ACurrent.Conj());
        }
    });
    if (accepted) {
        ACurrent = std::move(market);
        AGroups = std::move(groups);
    }
    return accepted;
}

TKJSideFileLoad LoadBaseScenario(const std::filesystem::path& AFileName, std::string_view AProjectSurveyID,
                                 std::string_view APassword, TKJConjScenario& ACurrent, TKJAttrGroupList& AGroups) {
    std::error_code ec;
    if (!std::filesystem::exists(AFileName, ec)) {
        return TKJSideFileLoad::Missing;
    }
    std::string text;
    // Follows the same steps as LoadSideFile, using the scenario file ID.
    if (!xr::LoadEncryptedFile(AFileName, text, APassword, ScenarioFileID())) {
        return TKJSideFileLoad::Refused;
    }
    return ReadBaseScenarioText(text, AProjectSurveyID, AFileName.string(), ACurrent, AGroups)
               ? TKJSideFileLoad::Loaded
               : TKJSideFileLoad::Refused;
}

void SaveBaseScenario(const std::filesystem::path& AFileName, std::string_view ASurveyID, std::string_view APassword,
                      const TKJConjScenario& ACurrent, const TKJAttrGroupList& AGroups) {
    SaveSideFile(AFileName, TFileKind::Scenario, MakeBaseScenarioText(ASurveyID, ACurrent, AGroups), APassword);
}

// ---- user report -----------------------------------------------------------------------------------

std::string MakeUserReportText(std::string_view ASurveyID, const TKJUserRep& AUserRep) {
    return MakeSideFileText(ASurveyID, [&](yac::TYDSWriter& AWriter) { AUserRep.SaveStream(AWriter); });
}

bool ReadUserReportText(std::string_view AText, std::string_view AProjectSurveyID, const std::string& AFileName,
                        const TKJConj& AConj, TKJUserRep& AUserRep) {
    TKJUserRep fresh;
    const bool accepted = ReadSideFileText(AText, AProjectSurveyID, AFileName, [&](yac::TYDSScanner& AScanner) {
        std::vector<std::string> names;
        // The fixed fields are the attribute names in the model's order. They are added before
        // loading, so a file without ConjUserRep still yields a report that has them.
        for (int a = 0; a < AConj.Count(); ++a) {
            names.push_back(AConj.At(a)->FName);
        }
        fresh.AddFixedFields(names);
        if (AScanner.AcceptDef("ConjUserRep")) {
            fresh.LoadStream(AScanner);
        }
    });
    // The caller's report is replaced only when the file is accepted; on refusal or an exception
    // it stays as it was.
    if (accepted) {
        AUserRep = std::move(fresh);
    }
    return accepted;
}

TKJSideFileLoad LoadUserReport(const std::filesystem::path& AFileName, std::string_view AProjectSurveyID,
                               std::string_view APassword, const TKJConj& AConj, TKJUserRep& AUserRep) {
    std::error_code ec;
    if (!std::filesystem::exists(AFileName, ec)) {
        return TKJSideFileLoad::Missing;
    }
    std::string text;
    if (!xr::LoadEncryptedFile(AFileName, text, APassword, UserReportFileID())) {
        return TKJSideFileLoad::Refused;
    }
    return ReadUserReportText(text, AProjectSurveyID, AFileName.string(), AConj, AUserRep) ? TKJSideFileLoad::Loaded
                                                                                           : TKJSideFileLoad::Refused;
}

void SaveUserReport(const std::filesystem::path& AFileName, std::string_view ASurveyID, std::string_view APassword,
                    const TKJUserRep& AUserRep) {
    SaveSideFile(AFileName, TFileKind::UserReport, MakeUserReportText(ASurveyID, AUserRep), APassword);
}

} // namespace kj
