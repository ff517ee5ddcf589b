/*
 * Picks Polish or English UTF-8 text by the current yac language, and turns yac tagged text into a
 * QString.
 */
#include "windows/KJVDialogs.h"

#include "yac/YACLangStr.h"

namespace kjv {

void InstallQtDialogs() {}

QString LangText(const char* APolish, const char* AEnglish) {
    return QString::fromUtf8(yac::CurrentLang() == yac::LangPL ? APolish : AEnglish);
}

QString LangQStr(const std::string& ATagged) {
    return QString::fromStdString(yac::LangStr(ATagged));
}

} // namespace kjv
