/*
 * Loads a project by opening its container once, reading the definitions block whole and streaming
 * the record table into a study reader, then building the project from the finished study. The
 * project keeps the opened container for later block reads. It then reads the side files beside it
 * and calibrates the market weight from the loaded market. The order matters because the current
 * market must exist before the base scenario fills it, and the weight reads the market's loaded
 * base parameters. The project also assembles simulation inputs and contexts from its settings,
 * builds the side-file paths and saves those files at exit.
 */
#include "model/files/KJProject.h"

#include <filesystem>
#include <utility>

#include "model/data/KJStudyBuilder.h"
#include "model/engine/KJSimulate.h"
#include "model/engine/rules/KJShareRule.h"
#include "model/files/KJBinFile.h"
#include "model/files/KJFileKinds.h"
#include "model/files/KJSideFiles.h"
#include "xr/XRAppVersion.h"
#include "xr/XRDialogs.h"
#include "xr/XRFilesID.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"

namespace kj {
namespace {

// u8string gives a std::u8string, which is copied byte for byte so the rest of the code keeps
// UTF-8 text in plain std::string.
std::string PathToUtf8(const std::filesystem::path& APath) {
    const auto text = APath.u8string();
    return std::string(text.begin(), text.end());
}

// Building the path from a std::u8string makes the bytes read as UTF-8 rather than in the native
// narrow encoding.
std::filesystem::path Utf8ToPath(const std::string& AText) {
    return std::filesystem::path(std::u8string(AText.begin(), AText.end()));
}

// The message carries both languages between [PL] and [EN] markers and names the container file as
// the second argument.
[[noreturn]] void NoBlock(const TKJBinFile& ABin, const char* APolish, const char* AEnglish) {
    throw yac::EYAC(std::string("[PL]Kontener projektu nie zawiera bloku ") + APolish +
                        ".[EN]The project container has no " + AEnglish + " block.",
                    ABin.FBinFileName);
}

// Either returns the whole decrypted block, moved out of the optional, or throws through NoBlock.
std::string Block(const TKJBinFile& ABin, std::uint8_t ABlockID, const char* APolish, const char* AEnglish) {
    std::optional<std::string> block = ABin.ExtractBlock(ABlockID);
    if (!block) {
        NoBlock(ABin, APolish, AEnglish);
    }
    return std::move(*block);
}

// The viewer's application passphrase, used for reading and writing every side file.
std::string Password() {
    return xr::TXRAppVersion::Viewer().FAppPass;
}

// A side file beside the project that cannot be read is skipped, as a refused one is: the user is told
// why and the objects stay as they were.
void WarnSkipped(const yac::EYAC& AError) {
    xr::ShowMessageBox(AError.Text(), xr::TXRMsgDlgType::Warning, xr::mbOK);
}

} // namespace

TKJProject::~TKJProject() = default;

std::unique_ptr<TKJProject> TKJProject::LoadProject(const std::string& AContainerPath,
                                                    const TKJProjectLoadOptions& AOptions) {
    const std::filesystem::path path = Utf8ToPath(AContainerPath);
    std::string folder = PathToUtf8(path.parent_path());
    // A bare file name has an empty parent path, so the folder stays empty and the side-file paths
    // are relative. The check for '/' also covers generic separators where the preferred one
    // differs.
    if (!folder.empty() && folder.back() != '/' && folder.back() != std::filesystem::path::preferred_separator) {
        folder.push_back(static_cast<char>(std::filesystem::path::preferred_separator));
    }
    const std::string fileName = PathToUtf8(path.filename());

    // The container is opened once: its identifier checked and its directory read here, then kept by
    // the project for the blocks read later (logo, descriptions). A file that is not a project
    // container at all is refused before its blocks are looked for.
    TKJBinFile bin(AContainerPath);
    // Open(false) suppresses the message box, and a wrong identifier becomes an exception here
    // instead.
    if (!bin.Open(false)) {
        throw yac::EYAC(
            "[PL]Nieprawidłowy identyfikator pliku! Plik nie zostanie wczytany.[EN]Invalid file identifier! "
            "File cannot be loaded.",
            AContainerPath);
    }
    // The definitions are read first because the reader that decodes the record table is built
    // from them.
    const std::string defs = Block(bin, kBlockDefinitions, "definicji", "definitions");
    // The record table is decoded as it is decrypted, a batch of records at a time on every thread, so
    // that its text is never held whole.
    std::unique_ptr<TKJStudyReader> reader;
    // ABegin runs before any piece, so the reader exists when APiece calls Add. When the block is
    // missing, neither callback runs and the reader stays null.
    const bool hasData = bin.ExtractBlockPieces(
        kBlockData,
        [&](std::uint64_t ASize) {
            reader = std::make_unique<TKJStudyReader>(defs, ASize, AContainerPath, AOptions.FThreads);
        },
        [&reader](std::string_view APiece) { reader->Add(APiece); });
    if (!hasData) {
        NoBlock(bin, "danych", "data");
    }
    // The reader is released right after Finish, freeing its buffers before the side files are
    // read.
    std::unique_ptr<TKJProject> project = FromStudy(reader->Finish());
    reader.reset();
    project->FProjectFolder = folder;
    // Strips the last 4 characters whatever the extension's case, so "Survey.ZTW" gives "Survey".
    // A name of 4 characters or fewer gives an empty name.
    project->FProjectName = fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : std::string();
    project->FCalcEpsilon = AOptions.FCalcEpsilon;
    project->FThreads = AOptions.FThreads;
    project->FShareBase = AOptions.FShareBase;
    // Moving the file moves its shared opened state, so later block reads use this open file and
    // do not read the directory again.
    project->FContainer = std::move(bin);
    project->LoadSideFiles(AOptions);
    project->CalcMarketWeight();
    return project;
}

std::unique_ptr<TKJProject> TKJProject::FromStudy(TKJStudy&& AStudy) {
    auto project = std::make_unique<TKJProject>();
    project->FSurveyID = std::move(AStudy.FSurveyID);
    project->FVars = std::make_unique<TKJVars>(std::move(AStudy.FVars));
    project->FConj = std::make_unique<TKJConj>(std::move(AStudy.FConj));
    project->FUserRep = std::make_unique<TKJUserRep>();

    // The market is built over *FConj, so the conjoint model must be set before this line.
    project->FMarket = std::make_unique<TKJConjScenario>(*project->FConj, kKJCurrentMarketName);
    project->FMarket->AddBaseAttrLevelsOffer();
    project->RecalcAttrUtils();
    return project;
}

std::optional<std::string> TKJProject::ReadContainerBlock(std::uint8_t ABlockID) const {
    // A project from FromStudy has no opened container, and this returns nothing instead of trying
    // to open an empty file name.
    if (!FContainer.IsOpen()) {
        return std::nullopt;
    }
    return FContainer.ExtractBlock(ABlockID);
}

bool TKJProject::RecalcAttrUtils(bool AChanged) {
    if (AChanged && FConj && FVars) {
        FConj->GetAttrUtils(*FVars);
    }
    return AChanged;
}

bool TKJProject::ChooseValue(int AVarIdx, int AValIdx, bool AChosen) {
    // With no survey this returns false without calling anything. Otherwise the survey's result
    // decides whether utilities are recomputed.
    return FVars && RecalcAttrUtils(FVars->ChooseValue(AVarIdx, AValIdx, AChosen));
}

bool TKJProject::ChooseValues(int AVarIdx, const std::vector<std::uint8_t>& AChosen) {
    return FVars && RecalcAttrUtils(FVars->ChooseValues(AVarIdx, AChosen));
}

bool TKJProject::ChooseAllValues(int AVarIdx) {
    return FVars && RecalcAttrUtils(FVars->ChooseAllValues(AVarIdx));
}

bool TKJProject::ChooseWeight(int AIdx) {
    // The weight does not enter the mean utilities, so they are not recomputed here.
    return FVars && FVars->ChooseWeight(AIdx);
}

void TKJProject::LoadSideFiles(const TKJProjectLoadOptions& AOptions) {
    const bool explicitBase = !AOptions.FBaseScenarioFile.empty();
    const std::string basePath = explicitBase ? AOptions.FBaseScenarioFile : BaseScenarioPath();
    if (explicitBase) {
        std::error_code ec;
        // The error_code overload does not throw, so a path that cannot be examined counts as not
        // a regular file and is reported as not found.
        if (!std::filesystem::is_regular_file(Utf8ToPath(basePath), ec)) {
            throw yac::EYAC("[PL]Plik nie istnieje.[EN]File not found.", basePath);
        }
        if (LoadBaseScenario(Utf8ToPath(basePath), FSurveyID, Password(), *FMarket, FGroups) !=
            TKJSideFileLoad::Loaded) {
            throw yac::EYAC("[PL]Plik scenariusza bazowego został odrzucony.[EN]The base scenario file was refused.",
                            basePath);
        }
    } else {
        try {
            // A refused own file, or one that throws, is marked so that SaveOnExit leaves it
            // untouched. A missing file is not refused.
            FBaseScenarioRefused = LoadBaseScenario(Utf8ToPath(basePath), FSurveyID, Password(), *FMarket, FGroups) ==
                                   TKJSideFileLoad::Refused;
        } catch (const yac::EYAC& e) {
            WarnSkipped(e);
            FBaseScenarioRefused = true;
        }
    }
    if (FConj->FAllowUserRep && AOptions.FLoadUserReport) {
        try {
            FUserReportRefused = LoadUserReport(Utf8ToPath(UserReportPath()), FSurveyID, Password(), *FConj,
                                                *FUserRep) == TKJSideFileLoad::Refused;
        } catch (const yac::EYAC& e) {
            WarnSkipped(e);
            FUserReportRefused = true;
        }
    }
}

void TKJProject::CalcMarketWeight() {
    if (!FVars || !FMarket || !FVars->FRecWeightList) {
        return;
    }
    // Only the first weight with no data column (FLen 0) is calibrated; any others are left as
    // they are.
    TKJRecWeight* weight = nullptr;
    for (int i = 0; i < FVars->FRecWeightList->Count(); ++i) {
        TKJRecWeight* candidate = FVars->FRecWeightList->At(i);
        if (candidate != nullptr && candidate->FLen == 0) {
            weight = candidate;
            break;
        }
    }
    if (weight == nullptr) {
        return;
    }
    {
        // Every record, unweighted, whatever the filter and the weight: the offers each record prefers are
        // those its share row (of the rule's unit) gives a share.
        TKJSimInput input = SimInput(*FMarket, {});
        input.FRule.FKind = TKJShareRuleKind::FirstChoice; // calibrated on first choice, whatever the rule
        input.FSample = TKJSampleView::Whole(*FVars);
        input.FShareBase = TKJShareBase::Sample;
        const TKJSimResult market = Simulate(input);
        const sim::TKJShareRuleUnit& rule = sim::ShareRuleUnit(market.FRule);
        const TKJChoiceRows choices = market.Choices();
        const int recCount = FVars->FRecCount;
        // A negative record count is treated as zero records.
        const auto records = static_cast<std::size_t>(recCount > 0 ? recCount : 0);
        // resize keeps existing values. A record that prefers no offer keeps what FData held, or
        // 0.0 when the vector grew.
        weight->FData.resize(records, 0.0);
        // Per offer the records that prefer it, then each such record's weight (the last such offer's,
        // in offer order).
        const auto offers = static_cast<std::size_t>(FMarket->Count());
        // When the choice rows do not have one column per offer, both loops are skipped and no
        // weight value is written.
        const bool rows = choices.FStride == FMarket->Count();
        // At least one element, so row.data() points to a real buffer even with no offers.
        std::vector<double> row(std::max<std::size_t>(offers, 1));
        std::vector<double> n(offers, 0.0);
        for (int r = 0; r < recCount && rows; ++r) {
            if (rule.FShareRow(choices, r, 1.0, row.data())) {
                for (std::size_t i = 0; i < offers; ++i) {
                    n[i] += row[i] != 0 ? 1.0 : 0.0;
                }
            }
        }
        std::vector<double> w(offers, 0.0);
        for (std::size_t i = 0; i < offers; ++i) {
            // Share in percent over the percentage of records preferring the offer. For example, a
            // share of 30 with 200 of 1000 records gives 30 / (200 / 1000 × 100) = 1.5. An offer
            // nobody prefers gets 0.
            w[i] = n[i] > 0 ? FMarket->Offer(static_cast<int>(i))->FBaseParams[0] / (n[i] / recCount * 100) : 0.0;
        }
        for (int r = 0; r < recCount && rows; ++r) {
            if (rule.FShareRow(choices, r, 1.0, row.data())) {
                for (std::size_t i = 0; i < offers; ++i) {
                    if (row[i] != 0) {
                        weight->FData[static_cast<std::size_t>(r)] = w[i];
                    }
                }
            }
        }
    }
    // The filter and frequencies are recomputed after the weight's values change.
    FVars->SetFilter();
    FVars->GetFreq();
}

TKJSimContext TKJProject::SimContext() const {
    TKJSimContext context;
    // The context holds raw pointers into this project, so it is valid only while the project
    // lives.
    context.FVars = FVars.get();
    context.FCurrentMarket = FMarket.get();
    context.FGroups = &FGroups;
    context.FCalcEpsilon = FCalcEpsilon;
    context.FThreads = FThreads;
    context.FShareBase = FShareBase;
    context.FRule = FShareRule;
    context.FScale = FShareScale;
    context.FRfc = FShareRfc;
    return context;
}

TKJSimInput TKJProject::SimInput(const TKJConjScenario& AScenario, const TKJChoiceRows& AMarketChoices) const {
    TKJSimInput input;
    if (FVars) {
        // Without a survey the sample stays default; CalcMarketWeight then replaces it with the
        // whole sample.
        input.FSample = TKJSampleView::Of(*FVars);
    }
    input.FScenario = &AScenario;
    input.FCurrentMarket = FMarket.get();
    input.FCurrentMarketChoices = AMarketChoices;
    input.FGroups = &FGroups;
    input.FRule.FCalcEpsilon = FCalcEpsilon;
    input.FRule.FKind = FShareRule;
    input.FRule.FScale = FShareScale;
    input.FRule.FRfc = FShareRfc;
    input.FShareBase = FShareBase;
    input.FThreads = FThreads;
    return input;
}

std::string TKJProject::ContainerPath() const {
    // Always the lower-case extension, even when the container was opened under another case. For
    // example, folder "/data/" and name "Survey" give "/data/Survey.ztw".
    return FProjectFolder + FProjectName + "." + std::string(FileExtension(TFileKind::Project));
}

std::string TKJProject::BaseScenarioPath() const {
    return FProjectFolder + FProjectName + "." + std::string(FileExtension(TFileKind::Scenario));
}

std::string TKJProject::UserReportPath() const {
    return FProjectFolder + FProjectName + "." + std::string(FileExtension(TFileKind::UserReport));
}

std::string TKJProject::PlainUserReportPath() const {
    return FProjectFolder + FProjectName + ".rep";
}

bool TKJProject::SaveBaseScenario(std::string* AError) const {
    if (!FConj || !FMarket) {
        // With no model or market there is nothing to save, and this counts as success.
        return true;
    }
    try {
        kj::SaveBaseScenario(Utf8ToPath(BaseScenarioPath()), FSurveyID, Password(), *FMarket, FGroups);
    } catch (const yac::EYAC& e) {
        if (AError != nullptr) {
            *AError = e.Text();
        }
        return false;
    }
    return true;
}

bool TKJProject::SaveUserReport(std::string* AError) const {
    if (!FConj || !FUserRep || !FConj->FAllowUserRep) {
        return true;
    }
    try {
        kj::SaveUserReport(Utf8ToPath(UserReportPath()), FSurveyID, Password(), *FUserRep);
    } catch (const yac::EYAC& e) {
        if (AError != nullptr) {
            *AError = e.Text();
        }
        return false;
    }
    return true;
}

bool TKJProject::SavePlainUserReport(std::string* AError) const {
    if (!FUserRep || !FConj || !FConj->FAllowUserRep) {
        return true;
    }
    return FUserRep->SaveUserReportFile(Utf8ToPath(PlainUserReportPath()), AError);
}

bool TKJProject::SaveOnExit(std::string* AError) const {
    if (!FConj) {
        return true;
    }
    std::string errors;
    // Runs one save and appends its message to errors, separating messages by a line break.
    const auto run = [&](bool (TKJProject::*ASave)(std::string*) const) {
        std::string error;
        if (!(this->*ASave)(&error)) {
            if (!errors.empty()) {
                errors += "\n";
            }
            errors += error;
            return false;
        }
        return true;
    };
    // A refused base scenario is not written, and ok stays true for it.
    bool ok = FBaseScenarioRefused || run(&TKJProject::SaveBaseScenario);
    if (FConj->FAllowUserRep && !FUserReportRefused) {
        // The save runs before "&& ok", so every save is tried even after an earlier one failed.
        ok = run(&TKJProject::SaveUserReport) && ok;
        ok = run(&TKJProject::SavePlainUserReport) && ok;
    }
    if (AError != nullptr) {
        *AError = errors;
    }
    return ok;
}

} // namespace kj
