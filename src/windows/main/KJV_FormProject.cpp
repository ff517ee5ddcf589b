/*
 * Connects the main window to one opened project. PlaceProject decides which file is opened: a
 * project under the installed folder goes to the user's copy, and a project in an unwritable
 * folder sets FReadOnly and may be swapped for a copy the user saves. The hooks from Hooks() load,
 * expose, save and unload the project through FProject. FReadOnly, as left by the latest
 * PlaceProject call, decides whether the exit hook saves. The loaded project takes its calculation
 * and share settings from the shared user, once on load and again whenever the settings-changed
 * hook runs.
 */
#include "windows/main/KJV_FormProject.h"

#include "model/files/KJBinFile.h"
#include "model/files/KJProject.h"
#include "model/files/KJProjectCopy.h"
#include "windows/main/KJVBinFiles_Form.h"
#include "windows/survey/KJVSurvey_Form.h"
#include "xr/XRDialogs.h"
#include "yac/YACLangStr.h"

namespace kjv {

// The folder check defaults to kj::FolderIsWritable and the copies folder to
// kj::UserProjectsFolder(), and tests may replace both afterwards. FUser is held by reference, so
// the user object must outlive the session.
TKJVProjectSession::TKJVProjectSession(kj::TKJVUser& AUser)
    : FFolderWritable(kj::FolderIsWritable), FUserProjectsFolder(kj::UserProjectsFolder()), FUser(AUser) {}

namespace {

// Builds the path from the bytes taken as UTF-8 by way of u8string, so non-ASCII names are not
// read in the local code page.
std::filesystem::path Utf8Path(const std::string& AText) {
    return std::filesystem::path(std::u8string(AText.begin(), AText.end()));
}

// The reverse of Utf8Path: the path's UTF-8 form is copied byte for byte into a std::string.
std::string PathUtf8(const std::filesystem::path& APath) {
    const std::u8string text = APath.u8string();
    return {text.begin(), text.end()};
}

// APath relative to AFolder when it lies inside it (both as written and with links resolved).
std::optional<std::filesystem::path> InsideFolder(const std::filesystem::path& APath,
                                                  const std::filesystem::path& AFolder) {
    std::error_code ec;
    // weakly_canonical resolves links, '.' and '..' in the existing part of each path and keeps
    // the rest lexically, so a target that does not exist yet can still be compared.
    const std::filesystem::path path = std::filesystem::weakly_canonical(APath, ec);
    const std::filesystem::path folder = std::filesystem::weakly_canonical(AFolder, ec);
    if (ec || folder.empty()) {
        return std::nullopt;
    }
    // Example: path /inst/demo/a.ztw with folder /inst gives demo/a.ztw, while a path outside the
    // folder gives a result starting with '..' and is rejected.
    const std::filesystem::path relative = path.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..") {
        return std::nullopt;
    }
    return relative;
}

} // namespace

std::string TKJVProjectSession::PlaceProject(const std::string& AContainerPath, const std::string& AProgramFolder) {
    // Each call starts writable; only the unwritable-folder branch below sets FReadOnly.
    FReadOnly = false;
    const std::filesystem::path path = Utf8Path(AContainerPath);
    // A folder set by a test wins over the one derived from the program folder.
    const std::string installed =
        FInstalledProjectsFolder ? *FInstalledProjectsFolder : InstalledProjectsFolder(AProgramFolder);
    // An installed project: the user works on a copy of their own, made once.
    if (!installed.empty() && !FUserProjectsFolder.empty()) {
        // Example: with installed folder /prog/projects and file /prog/projects/x/a.ztw, the
        // user's copy is FUserProjectsFolder/x/a.ztw.
        if (const auto relative = InsideFolder(path, Utf8Path(installed))) {
            const std::filesystem::path copy = FUserProjectsFolder / *relative;
            std::error_code ec;
            std::string error;
            // An existing copy is reused untouched, so earlier changes survive, and the copy is
            // made only when it is missing. exists reports false on error, and then a copy is
            // attempted.
            if (std::filesystem::exists(copy, ec) || kj::CopyProjectWithSideFiles(path, copy, &error)) {
                return PathUtf8(copy);
            }
            // A failed copy shows its error and falls through to the normal folder check on the
            // installed original.
            xr::ShowErrorBox(yac::LangStr(error));
        }
    }
    // A bare file name has no parent, so the current folder is checked instead.
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    // An empty check function counts every folder as writable.
    if (!FFolderWritable || FFolderWritable(folder)) {
        return AContainerPath;
    }
    // The session stays read-only from here unless a copy is saved below; both refusals return
    // with the flag still set.
    FReadOnly = true;
    const std::string question = yac::LangStr(
        "[PL]W folderze projektu nie można zapisywać: " + PathUtf8(folder) +
        "\r\n\r\nZmiany obecnego rynku, grup produktów i raportu użytkownika nie zostaną tam zachowane."
        "\r\n\r\nCzy zapisać kopię projektu (z plikami obok niego) w wybranym folderze i pracować na kopii?"
        "[EN]The project's folder cannot be written: " +
        PathUtf8(folder) +
        "\r\n\r\nChanges of the current market, the product groups and the user report will not be kept "
        "there.\r\n\r\nDo you want to save a copy of the project (with the files beside it) to a folder of your "
        "choice and work on the copy?");
    if (!xr::AskYesNo(question)) {
        return AContainerPath;
    }
    // Repeats until a copy succeeds or the user cancels; a failed copy shows its error and asks
    // again.
    for (;;) {
        // The dialog starts in the user's copies folder when there is one, otherwise in the
        // project's own folder, and offers the ztw extension.
        const std::optional<std::string> chosen =
            xr::AskSaveFileName(yac::LangStr("[PL]Zapisz kopię projektu w...[EN]Save a copy to..."),
                                PathUtf8(FUserProjectsFolder.empty() ? folder : FUserProjectsFolder) + "/",
                                yac::LangStr("[PL]Projekt Quantello[EN]Quantello project"), "ztw");
        if (!chosen) {
            return AContainerPath; // stays read-only
        }
        std::string error;
        if (kj::CopyProjectWithSideFiles(path, Utf8Path(*chosen), &error)) {
            FReadOnly = false;
            return *chosen;
        }
        xr::ShowErrorBox(yac::LangStr(error));
    }
}

TKJVProjectSession::~TKJVProjectSession() = default;

TKJVProjectHooks TKJVProjectSession::Hooks() {
    TKJVProjectHooks hooks;
    // Load options are taken from the user before loading; the share rule, scale and Rfc are set
    // on the project afterwards, and only when loading returned a project.
    hooks.FLoad = [this](const std::string& AContainerPath) {
        kj::TKJProjectLoadOptions options;
        options.FCalcEpsilon = FUser.FCalcEpsilon;
        options.FThreads = FUser.FThreads;
        options.FShareBase = FUser.FShareBase;
        // Replaces any previous project; a failed load leaves FProject null, which the other hooks
        // test for.
        FProject = kj::TKJProject::LoadProject(AContainerPath, options);
        if (FProject) {
            FProject->FShareRule = FUser.FShareRule;
            FProject->FShareScale = FUser.FLogitScale;
            FProject->FShareRfc = FUser.FRfc;
        }
    };
    hooks.FUnload = [this] { FProject.reset(); };
    hooks.FProject = [this] { return FProject.get(); };
    hooks.FLogoBytes = [this]() -> std::string {
        if (!FProject) {
            return {};
        }
        // A project without a logo block gives empty bytes.
        return FProject->ReadContainerBlock(kj::kBlockLogo).value_or(std::string());
    };
    hooks.FPlaceProject = [this](const std::string& APath, const std::string& AProgramFolder) {
        return PlaceProject(APath, AProgramFolder);
    };
    // Saves only when there is a project and the session is not read-only; a failed save shows its
    // error, and the hook returns normally.
    hooks.FSaveOnExit = [this] {
        std::string error;
        // A read-only folder: the user was told at opening that nothing is kept there.
        if (FProject && !FReadOnly && !FProject->SaveOnExit(&error)) {
            xr::ShowErrorBox(yac::LangStr(error));
        }
    };
    // Copies the same user settings as FLoad does, so an already loaded project follows later
    // changes of the user's settings.
    hooks.FSettingsChanged = [this] {
        if (FProject) {
            FProject->FCalcEpsilon = FUser.FCalcEpsilon;
            FProject->FThreads = FUser.FThreads;
            FProject->FShareBase = FUser.FShareBase;
            FProject->FShareRule = FUser.FShareRule;
            FProject->FShareScale = FUser.FLogitScale;
            FProject->FShareRfc = FUser.FRfc;
        }
    };
    return hooks;
}

void TKJVProjectSession::InstallChildFactories(TKJVMain_Form& AForm) {
    AForm.SetChildFactory(TKJVChildKind::Survey, [this]() -> TKJVAnalysisForm* {
        // Without a project, its variables or its conjoint data, no survey window is made and
        // nullptr is returned.
        if (!FProject || !FProject->FVars || !FProject->FConj) {
            return nullptr;
        }
        // The block reader captures the raw project pointer, not the session, so it reads the
        // project that was loaded when the window was made.
        const kj::TKJProject* project = FProject.get();
        auto* form = new TKJVSurveyMain_Form(
            *FProject->FVars, *FProject->FConj,
            [project](int ABlockID) -> std::optional<std::string> {
                return project->ReadContainerBlock(static_cast<std::uint8_t>(ABlockID));
            },
            FUser);
        // Its table takes the user's look like every other table.
        form->RefreshGrids();
        return form;
    });
}

} // namespace kjv
