/*
 * Opens projects for the subcommands without any interactive prompt. A TCliDialogsScope installs a
 * TCliDialogs that records each message-box text and answers with defaults, and OpenProject loads
 * the project inside that scope. Messages collected during a failed load are added to the thrown
 * error, and messages from a successful load become warning lines on AErr. The scope's destructor
 * puts back the previous dialogs, so the scope must last through the whole load.
 */
#include "cli/CliProject.h"

#include <filesystem>
#include <ostream>

#include "cli/CliCommon.h"
#include "yac/YACClasses.h"

namespace cli {

xr::TXRModalResult TCliDialogs::ShowMessageBox(const std::string& AText, xr::TXRMsgDlgType,
                                               xr::TXRMsgDlgButtons AButtons) {
    FMessages.push_back(AText);
    // Never waits for input; the answer is whatever xr::DefaultAnswer gives for these buttons.
    return xr::DefaultAnswer(AButtons);
}

std::optional<std::string> TCliDialogs::AskText(const std::string&, const std::string&,
                                                const std::string& ADefaultText) {
    // Accepts the default text unchanged.
    return ADefaultText;
}

TCliDialogsScope::TCliDialogsScope() {
    auto dialogs = std::make_unique<TCliDialogs>();
    // The raw pointer is taken before ownership moves into SetDialogs. It stays usable for the
    // scope's lifetime, while these dialogs remain installed.
    FDialogs = dialogs.get();
    FPrevious = xr::SetDialogs(std::move(dialogs));
}

TCliDialogsScope::~TCliDialogsScope() {
    // Reinstalls the dialogs that were active before the scope, handing ownership back.
    xr::SetDialogs(std::move(FPrevious));
}

std::vector<std::string> TCliDialogsScope::Take() {
    std::vector<std::string> out;
    for (const std::string& message : FDialogs->FMessages) {
        out.push_back(OneLine(message));
    }
    FDialogs->FMessages.clear();
    return out;
}

std::unique_ptr<kj::TKJProject> OpenProject(const std::string& APath, const kj::TKJProjectLoadOptions& AOptions,
                                            std::uint8_t ALang, std::ostream& AErr) {
    // The string's bytes are taken as UTF-8 through u8string, so non-ASCII paths keep their
    // meaning.
    const std::filesystem::path path(std::u8string(APath.begin(), APath.end()));
    std::error_code ec;
    // The error_code overloads keep filesystem errors from throwing. A failed check counts as "not
    // a regular file", and exists then decides which message is shown.
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw ECli(APath + ": " +
                   (std::filesystem::exists(path, ec) ? Bilingual("to nie jest plik", "not a file", ALang)
                                                      : Bilingual("plik nie istnieje", "file not found", ALang)));
    }
    TCliDialogsScope dialogs;
    std::unique_ptr<kj::TKJProject> project;
    try {
        project = kj::TKJProject::LoadProject(APath, AOptions);
    } catch (const yac::EYAC& e) {
        std::string message = OneLine(e, ALang);
        for (const std::string& shown : dialogs.Take()) {
            // A shown message is appended in parentheses only if the exception text does not
            // already contain it.
            if (message.find(shown) == std::string::npos) {
                message += " (" + shown + ")";
            }
        }
        throw ECli(message);
    }
    for (const std::string& shown : dialogs.Take()) {
        AErr << "quantello: " << Bilingual("ostrzeżenie: ", "warning: ", ALang) << shown << "\n";
    }
    return project;
}

} // namespace cli
