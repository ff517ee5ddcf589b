#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The dialogs service: how the model and the command line talk to the user. Callers pass texts already
// resolved for the current language. The viewer installs a Qt implementation, tests a scripted one;
// the default one is non-interactive (see TXRConsoleDialogs).
namespace xr {

enum class TXRMsgDlgType : std::uint8_t { Warning, Error, Information, Confirmation, Custom };

// Buttons, combinable into a set: TXRMsgDlgButtons(Yes) | No.
enum TXRMsgDlgBtn : std::uint16_t {
    mbYes = 1 << 0,
    mbNo = 1 << 1,
    mbOK = 1 << 2,
    mbCancel = 1 << 3,
    mbAbort = 1 << 4,
    mbRetry = 1 << 5,
    mbIgnore = 1 << 6,
    mbAll = 1 << 7,
    mbNoToAll = 1 << 8,
    mbYesToAll = 1 << 9,
    mbSave = 1 << 10,
    mbDontSave = 1 << 11,
};
using TXRMsgDlgButtons = std::uint16_t;

// The button that closed a dialog (None: closed without a button).
enum class TXRModalResult : std::uint8_t {
    None,
    OK,
    Cancel,
    Abort,
    Retry,
    Ignore,
    Yes,
    No,
    All,
    NoToAll,
    YesToAll,
    Save,
    DontSave
};

class TXRDialogs {
public:
    virtual ~TXRDialogs() = default;

    // A modal message of the given kind with the given buttons; the button pressed.
    virtual TXRModalResult ShowMessageBox(const std::string& AText, TXRMsgDlgType AKind, TXRMsgDlgButtons AButtons) = 0;
    // An input box with OK and Cancel: the text in the box, or nullopt on Cancel.
    virtual std::optional<std::string> AskText(const std::string& ACaption, const std::string& APrompt,
                                               const std::string& ADefaultText) = 0;

    // An input box whose text is checked as it is typed: ACheck gives why a text cannot be taken (empty
    // when it can). A window shows the reason and offers OK only for a text without one; the default
    // asks with AskText and, for a text that cannot be taken, shows the reason as an error and answers
    // nullopt.
    using TTextCheck = std::function<std::string(const std::string&)>;
    virtual std::optional<std::string> AskCheckedText(const std::string& ACaption, const std::string& APrompt,
                                                      const std::string& ADefaultText, const TTextCheck& ACheck) {
        std::optional<std::string> text = AskText(ACaption, APrompt, ADefaultText);
        if (text && ACheck) {
            const std::string problem = ACheck(*text);
            if (!problem.empty()) {
                ShowErrorBox(problem);
                return std::nullopt;
            }
        }
        return text;
    }

    // An error message with OK.
    virtual TXRModalResult ShowErrorBox(const std::string& AText) {
        return ShowMessageBox(AText, TXRMsgDlgType::Error, mbOK);
    }
    // A confirmation with Yes and No: true for Yes.
    virtual bool AskYesNo(const std::string& AText) {
        return ShowMessageBox(AText, TXRMsgDlgType::Confirmation, mbYes | mbNo) == TXRModalResult::Yes;
    }
    // An information message with OK.
    virtual TXRModalResult ShowInfoBox(const std::string& AText) {
        return ShowMessageBox(AText, TXRMsgDlgType::Information, mbOK);
    }
    // An open-file dialog starting in folder that lists the files whose extension is extension (without
    // the dot, in any letter case) under the filter name filterName: the chosen file's path, or nullopt
    // when cancelled. Without a person to ask (this default) nothing is chosen.
    virtual std::optional<std::string> AskOpenFileName(const std::string& ACaption, const std::string& AFolder,
                                                       const std::string& AFilterName, const std::string& AExtension) {
        return std::nullopt;
    }
    // A save-file dialog like the open-file one: a name typed without an extension gets extension, and
    // an existing file is chosen only after the person confirms overwriting it. Nothing by default.
    virtual std::optional<std::string> AskSaveFileName(const std::string& ACaption, const std::string& AFolder,
                                                       const std::string& AFilterName, const std::string& AExtension) {
        return std::nullopt;
    }
};

// The non-interactive dialogs: messages are written to stderr as "<Kind>: <text>" (kind in English),
// nobody is asked anything. Message boxes answer No when No is offered, else Cancel when offered, else
// OK when offered, else the first button offered; AskYesNo therefore answers No (nothing is changed,
// overwritten or discarded without a person's consent); AskText answers the default text.
class TXRConsoleDialogs : public TXRDialogs {
public:
    TXRModalResult ShowMessageBox(const std::string& AText, TXRMsgDlgType AKind, TXRMsgDlgButtons AButtons) override;
    std::optional<std::string> AskText(const std::string& ACaption, const std::string& APrompt,
                                       const std::string& ADefaultText) override;
};

// For tests: records every call and answers from queues.
class TXRScriptedDialogs : public TXRDialogs {
public:
    enum class TCallKind : std::uint8_t { MessageBox, ErrorBox, YesNo, InfoBox, AskText, OpenFileName, SaveFileName };
    struct TCall {
        TCallKind FCall;
        TXRMsgDlgType FType; // the dialog kind shown (Confirmation for YesNo, AskText and the file dialogs)
        std::string FText;   // the message, AskText's prompt, or a file dialog's starting folder
        std::string FCaption;
        TXRMsgDlgButtons FButtons = 0;
        std::string FFilter = {}; // a file dialog's filter: its name, then " (*." + extension + ")"
    };

    // Answers of the next message boxes (AskYesNo included: Yes or No), in order. When the queue is
    // empty, the answer is the one TXRConsoleDialogs would give.
    void PushAnswer(TXRModalResult AAnswer) { FAnswers.push_back(AAnswer); }
    // Answers of the next AskText calls (nullopt: Cancel). When empty, the default text.
    void PushText(std::optional<std::string> AAnswer) { FTexts.push_back(std::move(AAnswer)); }
    // Answers of the next open-file and save-file dialogs (nullopt: Cancel). When empty, nothing is chosen.
    void PushFileName(std::optional<std::string> AAnswer) { FFileNames.push_back(std::move(AAnswer)); }

    const std::vector<TCall>& Calls() const { return FCalls; }
    // The texts of all calls, in order.
    std::vector<std::string> Texts() const;
    std::size_t PendingAnswers() const { return FAnswers.size() + FTexts.size() + FFileNames.size(); }
    void Clear();

    TXRModalResult ShowMessageBox(const std::string& AText, TXRMsgDlgType AKind, TXRMsgDlgButtons AButtons) override;
    std::optional<std::string> AskText(const std::string& ACaption, const std::string& APrompt,
                                       const std::string& ADefaultText) override;
    TXRModalResult ShowErrorBox(const std::string& AText) override;
    bool AskYesNo(const std::string& AText) override;
    TXRModalResult ShowInfoBox(const std::string& AText) override;
    std::optional<std::string> AskOpenFileName(const std::string& ACaption, const std::string& AFolder,
                                               const std::string& AFilterName, const std::string& AExtension) override;
    std::optional<std::string> AskSaveFileName(const std::string& ACaption, const std::string& AFolder,
                                               const std::string& AFilterName, const std::string& AExtension) override;

private:
    TXRModalResult Answer(TXRMsgDlgButtons AButtons);
    std::optional<std::string> FileAnswer(TCallKind AKind, const std::string& ACaption, const std::string& AFolder,
                                          const std::string& AFilterName, const std::string& AExtension);

    std::vector<TCall> FCalls;
    std::deque<TXRModalResult> FAnswers;
    std::deque<std::optional<std::string>> FTexts;
    std::deque<std::optional<std::string>> FFileNames;
};

// The answer the non-interactive dialogs give for a set of buttons.
TXRModalResult DefaultAnswer(TXRMsgDlgButtons AButtons);

// The process-wide dialogs (a TXRConsoleDialogs until another is installed).
TXRDialogs& Dialogs();
// Installs an implementation (nullptr: the non-interactive one again); returns the one it replaces.
std::unique_ptr<TXRDialogs> SetDialogs(std::unique_ptr<TXRDialogs> ADialogs);

// Installs a TXRScriptedDialogs for the lifetime of the object and restores the former dialogs after.
class TXRScriptedDialogsScope {
public:
    TXRScriptedDialogsScope();
    ~TXRScriptedDialogsScope();
    TXRScriptedDialogsScope(const TXRScriptedDialogsScope&) = delete;
    TXRScriptedDialogsScope& operator=(const TXRScriptedDialogsScope&) = delete;
    TXRScriptedDialogs& operator*() const { return *FScripted; }
    TXRScriptedDialogs* operator->() const { return FScripted; }

private:
    TXRScriptedDialogs* FScripted;
    std::unique_ptr<TXRDialogs> FPrevious;
};

// Shortcuts to Dialogs().
inline TXRModalResult ShowMessageBox(const std::string& AText, TXRMsgDlgType AKind, TXRMsgDlgButtons AButtons) {
    return Dialogs().ShowMessageBox(AText, AKind, AButtons);
}
inline std::optional<std::string> AskCheckedText(const std::string& ACaption, const std::string& APrompt,
                                                 const std::string& ADefaultText,
                                                 const TXRDialogs::TTextCheck& ACheck) {
    return Dialogs().AskCheckedText(ACaption, APrompt, ADefaultText, ACheck);
}
inline TXRModalResult ShowErrorBox(const std::string& AText) {
    return Dialogs().ShowErrorBox(AText);
}
inline bool AskYesNo(const std::string& AText) {
    return Dialogs().AskYesNo(AText);
}
inline TXRModalResult ShowInfoBox(const std::string& AText) {
    return Dialogs().ShowInfoBox(AText);
}
inline std::optional<std::string> AskText(const std::string& ACaption, const std::string& APrompt,
                                          const std::string& ADefaultText) {
    return Dialogs().AskText(ACaption, APrompt, ADefaultText);
}
inline std::optional<std::string> AskOpenFileName(const std::string& ACaption, const std::string& AFolder,
                                                  const std::string& AFilterName, const std::string& AExtension) {
    return Dialogs().AskOpenFileName(ACaption, AFolder, AFilterName, AExtension);
}
inline std::optional<std::string> AskSaveFileName(const std::string& ACaption, const std::string& AFolder,
                                                  const std::string& AFilterName, const std::string& AExtension) {
    return Dialogs().AskSaveFileName(ACaption, AFolder, AFilterName, AExtension);
}

} // namespace xr
