#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "model/files/KJProject.h"
#include "xr/XRDialogs.h"

// Opening a project for a subcommand: messages the model shows through the dialogs service are
// collected, so a refused side file beside the project becomes a warning line and a refused file
// named on the command line becomes the error.
namespace cli {

// Records the messages of the dialogs service and answers like the non-interactive dialogs.
class TCliDialogs : public xr::TXRDialogs {
public:
    xr::TXRModalResult ShowMessageBox(const std::string& AText, xr::TXRMsgDlgType AKind,
                                      xr::TXRMsgDlgButtons AButtons) override;
    std::optional<std::string> AskText(const std::string& ACaption, const std::string& APrompt,
                                       const std::string& ADefaultText) override;

    std::vector<std::string> FMessages;
};

// Installs TCliDialogs for its lifetime.
class TCliDialogsScope {
public:
    TCliDialogsScope();
    ~TCliDialogsScope();
    TCliDialogsScope(const TCliDialogsScope&) = delete;
    TCliDialogsScope& operator=(const TCliDialogsScope&) = delete;
    TCliDialogs& Dialogs() const { return *FDialogs; }
    // The collected messages as one line each, removed from the list.
    std::vector<std::string> Take();

private:
    TCliDialogs* FDialogs;
    std::unique_ptr<xr::TXRDialogs> FPrevious;
};

// Loads the project (kj::TKJProject::LoadProject); messages of skipped side files are written to AErr
// as "quantello: warning: …". A failure is ECli with the message (and the messages shown on the way).
std::unique_ptr<kj::TKJProject> OpenProject(const std::string& APath, const kj::TKJProjectLoadOptions& AOptions,
                                            std::uint8_t ALang, std::ostream& AErr);

} // namespace cli
