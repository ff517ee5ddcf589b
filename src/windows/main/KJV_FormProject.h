#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/settings/KJUser.h"
#include "windows/main/KJV_Form.h"

namespace kj {
class TKJProject;
}

namespace kjv {

// The program's opened project as the main window uses it: loads it with the user's tolerance, gives
// the window its survey, logo and exit saving, and opens the survey window over it. Lives as long
// as the main window.
class TKJVProjectSession {
public:
    explicit TKJVProjectSession(kj::TKJVUser& AUser = kj::ViewerUser());
    ~TKJVProjectSession();
    TKJVProjectSession(const TKJVProjectSession&) = delete;
    TKJVProjectSession& operator=(const TKJVProjectSession&) = delete;

    TKJVProjectHooks Hooks();
    // The analysis windows this build has (the survey window).
    void InstallChildFactories(TKJVMain_Form& AForm);

    // The loaded project; nullptr before loading and after a failed load.
    kj::TKJProject* Project() const { return FProject.get(); }

    // Where a project is opened from (the PlaceProject hook):
    // - a project of the installed projects folder is opened from the user's copy under
    //   UserProjectsFolder(), made first (without asking) when there is none yet;
    // - a project in a folder the user cannot write is opened where it is; the user is told once that
    //   changes of the current market and the user report will not be kept there and is offered to
    //   save a copy to a folder of their own, opened instead. Nothing is then written beside the
    //   original at exit.
    std::string PlaceProject(const std::string& AContainerPath, const std::string& AProgramFolder);
    // Whether the opened project's side files are kept at exit (false for a read-only folder).
    bool KeepsSideFiles() const { return !FReadOnly; }

    // For tests: the check whether a folder can be written, the installed projects folder (instead of
    // the one beside the program) and the user's folder for copies.
    std::function<bool(const std::filesystem::path&)> FFolderWritable;
    std::optional<std::string> FInstalledProjectsFolder;
    std::filesystem::path FUserProjectsFolder;

private:
    kj::TKJVUser& FUser;
    std::unique_ptr<kj::TKJProject> FProject;
    bool FReadOnly = false;
};

} // namespace kjv
