#include "xr/XRDialogs.h"

#include <iostream>

namespace xr {
namespace {

const char* KindName(TXRMsgDlgType kind) {
    switch (kind) {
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

std::unique_ptr<TXRDialogs>& Installed() {
    static std::unique_ptr<TXRDialogs> dialogs = std::make_unique<TXRConsoleDialogs>();
    return dialogs;
}

} // namespace

TXRModalResult DefaultAnswer(TXRMsgDlgButtons buttons) {
    if ((buttons & mbNo) != 0) {
        return TXRModalResult::No;
    }
    if ((buttons & mbCancel) != 0) {
        return TXRModalResult::Cancel;
    }
    if ((buttons & mbOK) != 0) {
        return TXRModalResult::OK;
    }
    const std::pair<TXRMsgDlgBtn, TXRModalResult> order[] = {
        {mbYes, TXRModalResult::Yes},           {mbAbort, TXRModalResult::Abort},
        {mbRetry, TXRModalResult::Retry},       {mbIgnore, TXRModalResult::Ignore},
        {mbAll, TXRModalResult::All},           {mbNoToAll, TXRModalResult::NoToAll},
        {mbYesToAll, TXRModalResult::YesToAll}, {mbDontSave, TXRModalResult::DontSave},
        {mbSave, TXRModalResult::Save},
    };
    for (const auto& [button, result] : order) {
        if ((buttons & button) != 0) {
            return result;
        }
    }
    return TXRModalResult::None;
}

TXRModalResult TXRConsoleDialogs::ShowMessageBox(const std::string& text, TXRMsgDlgType kind,
                                                 TXRMsgDlgButtons buttons) {
    std::cerr << KindName(kind) << ": " << text << '\n';
    return DefaultAnswer(buttons);
}

std::optional<std::string> TXRConsoleDialogs::AskText(const std::string& caption, const std::string& prompt,
                                                      const std::string& defaultText) {
    return defaultText;
}

std::vector<std::string> TXRScriptedDialogs::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(FCalls.size());
    for (const TCall& c : FCalls) {
        texts.push_back(c.Text);
    }
    return texts;
}

void TXRScriptedDialogs::Clear() {
    FCalls.clear();
    FAnswers.clear();
    FTexts.clear();
    FFileNames.clear();
}

TXRModalResult TXRScriptedDialogs::Answer(TXRMsgDlgButtons buttons) {
    if (FAnswers.empty()) {
        return DefaultAnswer(buttons);
    }
    const TXRModalResult a = FAnswers.front();
    FAnswers.pop_front();
    return a;
}

TXRModalResult TXRScriptedDialogs::ShowMessageBox(const std::string& text, TXRMsgDlgType kind,
                                                  TXRMsgDlgButtons buttons) {
    FCalls.push_back({TCallKind::MessageBox, kind, text, {}, buttons, {}});
    return Answer(buttons);
}

std::optional<std::string> TXRScriptedDialogs::AskText(const std::string& caption, const std::string& prompt,
                                                       const std::string& defaultText) {
    FCalls.push_back({TCallKind::AskText, TXRMsgDlgType::Confirmation, prompt, caption, mbOK | mbCancel, {}});
    if (FTexts.empty()) {
        return defaultText;
    }
    std::optional<std::string> a = std::move(FTexts.front());
    FTexts.pop_front();
    return a;
}

TXRModalResult TXRScriptedDialogs::ShowErrorBox(const std::string& text) {
    FCalls.push_back({TCallKind::ErrorBox, TXRMsgDlgType::Error, text, {}, mbOK, {}});
    return Answer(mbOK);
}

bool TXRScriptedDialogs::AskYesNo(const std::string& text) {
    FCalls.push_back({TCallKind::YesNo, TXRMsgDlgType::Confirmation, text, {}, mbYes | mbNo, {}});
    return Answer(mbYes | mbNo) == TXRModalResult::Yes;
}

TXRModalResult TXRScriptedDialogs::ShowInfoBox(const std::string& text) {
    FCalls.push_back({TCallKind::InfoBox, TXRMsgDlgType::Information, text, {}, mbOK, {}});
    return Answer(mbOK);
}

std::optional<std::string> TXRScriptedDialogs::FileAnswer(TCallKind kind, const std::string& caption,
                                                          const std::string& folder, const std::string& filterName,
                                                          const std::string& extension) {
    FCalls.push_back(
        {kind, TXRMsgDlgType::Confirmation, folder, caption, mbOK | mbCancel, filterName + " (*." + extension + ")"});
    if (FFileNames.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> a = std::move(FFileNames.front());
    FFileNames.pop_front();
    return a;
}

std::optional<std::string> TXRScriptedDialogs::AskOpenFileName(const std::string& caption, const std::string& folder,
                                                               const std::string& filterName,
                                                               const std::string& extension) {
    return FileAnswer(TCallKind::OpenFileName, caption, folder, filterName, extension);
}

std::optional<std::string> TXRScriptedDialogs::AskSaveFileName(const std::string& caption, const std::string& folder,
                                                               const std::string& filterName,
                                                               const std::string& extension) {
    return FileAnswer(TCallKind::SaveFileName, caption, folder, filterName, extension);
}

TXRDialogs& Dialogs() {
    return *Installed();
}

std::unique_ptr<TXRDialogs> SetDialogs(std::unique_ptr<TXRDialogs> dialogs) {
    if (!dialogs) {
        dialogs = std::make_unique<TXRConsoleDialogs>();
    }
    std::swap(Installed(), dialogs);
    return dialogs;
}

TXRScriptedDialogsScope::TXRScriptedDialogsScope() {
    auto scripted = std::make_unique<TXRScriptedDialogs>();
    FScripted = scripted.get();
    FPrevious = SetDialogs(std::move(scripted));
}

TXRScriptedDialogsScope::~TXRScriptedDialogsScope() {
    SetDialogs(std::move(FPrevious));
}

} // namespace xr
