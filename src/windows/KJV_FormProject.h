#pragma once

#include <memory>
#include <string>

#include "model/KJUser.h"
#include "windows/KJV_Form.h"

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

private:
    kj::TKJVUser& FUser;
    std::unique_ptr<kj::TKJProject> FProject;
};

} // namespace kjv
