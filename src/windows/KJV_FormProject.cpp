/*
 * Connects project loading to the main window through callbacks that capture this session, so the
 * session must outlive the window holding them. Load copies the user's calculation settings into
 * the load options and the loaded project, and SettingsChanged repeats that copy for a project
 * already open. The logo and survey blocks are read by reopening the container file at its stored
 * path on each call.
 */
#include "windows/KJV_FormProject.h"

#include "model/KJBinFile.h"
#include "model/KJProject.h"
#include "windows/KJVSurvey_Form.h"
#include "xr/XRDialogs.h"
#include "yac/YACLangStr.h"

namespace kjv {

TKJVProjectSession::TKJVProjectSession(kj::TKJVUser& AUser) : FUser(AUser) {}

TKJVProjectSession::~TKJVProjectSession() = default;

TKJVProjectHooks TKJVProjectSession::Hooks() {
    TKJVProjectHooks hooks;
    hooks.Load = [this](const std::string& AContainerPath) {
        kj::TKJProjectLoadOptions options;
        options.FCalcEpsilon = FUser.FCalcEpsilon;
        options.FThreads = FUser.FThreads;
        options.FShareBase = FUser.FShareBase;
        // A failed load leaves FProject null while the path below is still recorded. Every other
        // hook checks for null first.
        FProject = kj::TKJProject::LoadProject(AContainerPath, options);
        if (FProject) {
            FProject->FShareRule = FUser.FShareRule;
            FProject->FShareScale = FUser.FLogitScale;
        }
        FContainerPath = AContainerPath;
    };
    hooks.Unload = [this] { FProject.reset(); };
    hooks.Project = [this] { return FProject.get(); };
    hooks.LogoBytes = [this]() -> std::string {
        if (!FProject) {
            return {};
        }
        // A container without a logo block gives an empty string.
        return kj::TKJBinFile(FContainerPath).ExtractBlock(kj::kBlockLogo).value_or(std::string());
    };
    hooks.SaveOnExit = [this] {
        std::string error;
        if (FProject && !FProject->SaveOnExit(&error)) {
            // The error text is passed through LangStr before it is shown.
            xr::ShowErrorBox(yac::LangStr(error));
        }
    };
    hooks.SettingsChanged = [this] {
        if (FProject) {
            FProject->FCalcEpsilon = FUser.FCalcEpsilon;
            FProject->FThreads = FUser.FThreads;
            FProject->FShareBase = FUser.FShareBase;
            FProject->FShareRule = FUser.FShareRule;
            FProject->FShareScale = FUser.FLogitScale;
        }
    };
    return hooks;
}

void TKJVProjectSession::InstallChildFactories(TKJVMain_Form& AForm) {
    AForm.SetChildFactory(TKJVChildKind::Survey, [this]() -> TKJVAnalysisForm* {
        // No survey window is made unless the project has both FVars and FConj.
        if (!FProject || !FProject->FVars || !FProject->FConj) {
            return nullptr;
        }
        // The block reader captures its own copy of the path, so a later load does not change
        // which file it reads.
        const std::string path = FContainerPath;
        auto* form = new TKJVSurveyMain_Form(
            *FProject->FVars, *FProject->FConj,
            [path](int ABlockID) -> std::optional<std::string> {
                return kj::TKJBinFile(path).ExtractBlock(static_cast<std::uint8_t>(ABlockID));
            },
            FUser);
        // Its table takes the user's look like every other table.
        form->RefreshGrids();
        return form;
    });
}

} // namespace kjv
