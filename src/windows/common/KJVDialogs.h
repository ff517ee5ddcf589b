#pragma once

#include <cstdint>
#include <string>

#include <QString>

class QWidget;

#include "xr/XRDialogs.h"

namespace kjv {

// The dialogs service on Qt: modal message boxes and an input box over the active window, titles
// and button captions in the current language.
class TKJVQtDialogs : public xr::TXRDialogs {
public:
    xr::TXRModalResult ShowMessageBox(const std::string& AText, xr::TXRMsgDlgType AKind,
                                      xr::TXRMsgDlgButtons AButtons) override;
    std::optional<std::string> AskText(const std::string& ACaption, const std::string& APrompt,
                                       const std::string& ADefaultText) override;
    // The reason a text cannot be taken shows under the prompt as it is typed, and OK waits for a text
    // without one.
    std::optional<std::string> AskCheckedText(const std::string& ACaption, const std::string& APrompt,
                                              const std::string& ADefaultText, const TTextCheck& ACheck) override;
    std::optional<std::string> AskOpenFileName(const std::string& ACaption, const std::string& AFolder,
                                               const std::string& AFilterName, const std::string& AExtension) override;
    std::optional<std::string> AskSaveFileName(const std::string& ACaption, const std::string& AFolder,
                                               const std::string& AFilterName, const std::string& AExtension) override;
};

// A file-name pattern that matches the extension in any letter case: "ztw" gives "*.[zZ][tT][wW]"
// (file dialogs of the desktop compare patterns case-sensitively).
QString AnyCasePattern(const std::string& AExtension);

// Installs TKJVQtDialogs as the process-wide dialogs service.
void InstallQtDialogs();

// The caption of a dialog button / the title of a dialog kind in the current language.
QString DialogButtonCaption(xr::TXRMsgDlgBtn AButton);
QString DialogTitle(xr::TXRMsgDlgType AKind);

// Loads the toolkit's own translations (file dialogs, standard buttons, context menus of edits) for
// ALang from the system's Qt translations folder and makes them current; English removes them. False
// when the Polish catalogue is not installed (the toolkit's texts then stay English).
bool ApplyToolkitLanguage(std::uint8_t ALang);

// The Polish text when the current language is Polish, otherwise the English one (UTF-8 literals).
QString LangText(const char* APolish, const char* AEnglish);
// LangStr of a tagged bilingual text, as a QString.
QString LangQStr(const std::string& ATagged);

// Gives a control its accessible name (what a screen reader says, and the only name of a button that
// shows an icon or a sign) and its tooltip (AHint; the name again when empty). Windows call it with
// texts in the current language whenever the language changes.
void SetControlHint(QWidget* AControl, const QString& AName, const QString& AHint = {});

// Names the scroll arrows of every tab bar under ARoot (the toolkit names them once, in English, when
// the bar is made) in the current language.
void NameTabScrollButtons(QWidget* ARoot);

} // namespace kjv
