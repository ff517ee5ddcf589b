#pragma once

#include <string>

#include <QString>

namespace kjv {

// Installs the Qt implementation of the dialogs service as the process-wide one.
void InstallQtDialogs();

// The Polish text when the current language is Polish, otherwise the English one (UTF-8 literals).
QString LangText(const char* APolish, const char* AEnglish);
// LangStr of a tagged bilingual text, as a QString.
QString LangQStr(const std::string& ATagged);

} // namespace kjv
