/*
 * Implements the process-wide dialogs service. A TXRConsoleDialogs is created on first use inside
 * Installed(), reached through Dialogs() and swapped out by SetDialogs. The console implementation
 * writes each message to stderr and answers with DefaultAnswer. The scripted implementation
 * records every call in FCalls and takes answers from three FIFO queues, falling back to default
 * answers when a queue is empty. TXRScriptedDialogsScope installs a scripted instance when
 * constructed and reinstalls the former one when destroyed, so nested scopes must end in reverse
 * order.
 */
#include "xr/XRDialogs.h"

#include <iostream>

namespace xr {
namespace {

// Confirmation prints as "Question"; Custom and any unlisted value fall through to "Message".
const char* KindName(TXRMsgDlgType AKind) {
    switch (AKind) {
    case TXRMsgDlgType::Warning:
        return "Warning";
    case TXRMsgDlgType::Error:
        return "Error";
    case TXRMsgDlgType::Information:
        return "Information";
    case TXRMsgDlgType::Confirmation:
        return "Question";
    case TXRMsgDlgType::Custom:
        break;
    }
    return "Message";
}

// A function-local static, so the default exists on first use whatever the static initialization
// order. It is returned by reference so SetDialogs can swap the owner in place.
std::unique_ptr<TXRDialogs>& Installed() {
    static std::unique_ptr<TXRDialogs> dialogs = std::make_unique<TXRConsoleDialogs>();
    return dialogs;
}

} // namespace

// The priority is No, then Cancel, then OK, then the table order. For example, mbYes|mbNo gives
// No, mbYes|mbCancel gives Cancel, mbRetry|mbAbort gives Abort, and 0 gives None.
TXRModalResult DefaultAnswer(TXRMsgDlgButtons AButtons) {
    if ((AButtons & mbNo) != 0) {
        return TXRModalResult::No;
    }
    if ((AButtons & mbCancel) != 0) {
        return TXRModalResult::Cancel;
    }
    if ((AButtons & mbOK) != 0) {
        return TXRModalResult::OK;
    }
    // DontSave is listed before Save, so mbSave|mbDontSave answers DontSave.
    const std::pair<TXRMsgDlgBtn, TXRModalResult> order[] = {
        {mbYes, TXRModalResult::Yes},           {mbAbort, TXRModalResult::Abort},
        {mbRetry, TXRModalResult::Retry},       {mbIgnore, TXRModalResult::Ignore},
        {mbAll, TXRModalResult::All},           {mbNoToAll, TXRModalResult::NoToAll},
        {mbYesToAll, TXRModalResult::YesToAll}, {mbDontSave, TXRModalResult::DontSave},
        {mbSave, TXRModalResult::Save},
    };
    for (const auto& [button, result] : order) {
        if ((AButtons & button) != 0) {
            return result;
        }
    }
    return TXRModalResult::None;
}

TXRModalResult TXRConsoleDialogs::ShowMessageBox(const std::string& AText, TXRMsgDlgType AKind,
                                                 TXRMsgDlgButtons AButtons) {
    std::cerr << KindName(AKind) << ": " << AText << '\n';
    return DefaultAnswer(AButtons);
}

// The caption and prompt are ignored; the prefilled text comes back as if OK were pressed.
std::optional<std::string> TXRConsoleDialogs::AskText(const std::string& ACaption, const std::string& APrompt,
                                                      const std::string& ADefaultText) {
    return ADefaultText;
}

// For AskText calls FText is the prompt; for file dialogs it is the folder.
std::vector<std::string> TXRScriptedDialogs::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(FCalls.size());
    for (const TCall& c : FCalls) {
        texts.push_back(c.FText);
    }
    return texts;
}

// Empties the record and all three queues, so PendingAnswers() becomes 0.
void TXRScriptedDialogs::Clear() {
    FCalls.clear();
    FAnswers.clear();
    FTexts.clear();
    FFileNames.clear();
}

// Used by every message-type call. A queued answer is returned even if its button was not offered.
TXRModalResult TXRScriptedDialogs::Answer(TXRMsgDlgButtons AButtons) {
    if (FAnswers.empty()) {
        return DefaultAnswer(AButtons);
    }
    const TXRModalResult a = FAnswers.front();
    FAnswers.pop_front();
    return a;
}

TXRModalResult TXRScriptedDialogs::ShowMessageBox(const std::string& AText, TXRMsgDlgType AKind,
                                                  TXRMsgDlgButtons AButtons) {
    FCalls.push_back({TCallKind::MessageBox, AKind, AText, {}, AButtons, {}});
    return Answer(AButtons);
}

std::optional<std::string> TXRScriptedDialogs::AskText(const std::string& ACaption, const std::string& APrompt,
                                                       const std::string& ADefaultText) {
    // The default text is not recorded; the prompt goes into FText and the caption into FCaption.
    FCalls.push_back({TCallKind::AskText, TXRMsgDlgType::Confirmation, APrompt, ACaption, mbOK | mbCancel, {}});
    if (FTexts.empty()) {
        return ADefaultText;
    }
    // A queued nullopt is returned unchanged and stands for Cancel.
    std::optional<std::string> a = std::move(FTexts.front());
    FTexts.pop_front();
    return a;
}

// Overridden so the record says ErrorBox rather than MessageBox; AskCheckedText's rejection path
// also ends here.
TXRModalResult TXRScriptedDialogs::ShowErrorBox(const std::string& AText) {
    FCalls.push_back({TCallKind::ErrorBox, TXRMsgDlgType::Error, AText, {}, mbOK, {}});
    return Answer(mbOK);
}

bool TXRScriptedDialogs::AskYesNo(const std::string& AText) {
    // Any queued answer other than Yes counts as false. With an empty queue,
    // DefaultAnswer(mbYes|mbNo) gives No, so the result is false.
    FCalls.push_back({TCallKind::YesNo, TXRMsgDlgType::Confirmation, AText, {}, mbYes | mbNo, {}});
    return Answer(mbYes | mbNo) == TXRModalResult::Yes;
}

TXRModalResult TXRScriptedDialogs::ShowInfoBox(const std::string& AText) {
    FCalls.push_back({TCallKind::InfoBox, TXRMsgDlgType::Information, AText, {}, mbOK, {}});
    return Answer(mbOK);
}

std::optional<std::string> TXRScriptedDialogs::FileAnswer(TCallKind AKind, const std::string& ACaption,
                                                          const std::string& AFolder, const std::string& AFilterName,
                                                          const std::string& AExtension) {
    // For example, filter name "Text" with extension "txt" is recorded as "Text (*.txt)". Unlike
    // AskText, an empty queue answers nullopt.
    FCalls.push_back({AKind, TXRMsgDlgType::Confirmation, AFolder, ACaption, mbOK | mbCancel,
                      AFilterName + " (*." + AExtension + ")"});
    if (FFileNames.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> a = std::move(FFileNames.front());
    FFileNames.pop_front();
    return a;
}

std::optional<std::string> TXRScriptedDialogs::AskOpenFileName(const std::string& ACaption, const std::string& AFolder,
                                                               const std::string& AFilterName,
                                                               const std::string& AExtension) {
    return FileAnswer(TCallKind::OpenFileName, ACaption, AFolder, AFilterName, AExtension);
}

std::optional<std::string> TXRScriptedDialogs::AskSaveFileName(const std::string& ACaption, const std::string& AFolder,
                                                               const std::string& AFilterName,
                                                               const std::string& AExtension) {
    return FileAnswer(TCallKind::SaveFileName, ACaption, AFolder, AFilterName, AExtension);
}

// The reference stays valid until a later SetDialogs swaps this instance out and its return value
// is dropped.
TXRDialogs& Dialogs() {
    return *Installed();
}

// A null argument is replaced by a fresh console instance, so Installed() never holds null and
// Dialogs() can always dereference. After the swap, ADialogs holds the former instance, which goes
// back to the caller.
std::unique_ptr<TXRDialogs> SetDialogs(std::unique_ptr<TXRDialogs> ADialogs) {
    if (!ADialogs) {
        ADialogs = std::make_unique<TXRConsoleDialogs>();
    }
    std::swap(Installed(), ADialogs);
    return ADialogs;
}

// The raw pointer is taken before ownership moves into the service.
TXRScriptedDialogsScope::TXRScriptedDialogsScope() {
    auto scripted = std::make_unique<TXRScriptedDialogs>();
    FScripted = scripted.get();
    FPrevious = SetDialogs(std::move(scripted));
}

// The instance swapped out (the scripted one, unless something else was installed meanwhile) is
// destroyed with the discarded return value.
TXRScriptedDialogsScope::~TXRScriptedDialogsScope() {
    SetDialogs(std::move(FPrevious));
}

} // namespace xr
