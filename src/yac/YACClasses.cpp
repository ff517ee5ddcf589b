/*
 * Implements EYAC and the contract-violation hooks. EYAC keeps its bilingual text, file and
 * position, and the constructor and each setter call Refresh, so what() always shows the English
 * form of the current values. TextFor chooses the language part with LangStrFor and appends the
 * location in that language. ESIGErr and EVERErr take their words from the library catalogue. The
 * contract handler lives in one atomic pointer that never holds null.
 */
#include "yac/YACClasses.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "yac/YACLang.h"
#include "yac/YACLangStr.h"

namespace yac {

EYAC::EYAC(std::string ABilingualText, std::string AFile, int ALine, int AColumn)
    : FText(std::move(ABilingualText)), FFile(std::move(AFile)), FLine(ALine), FColumn(AColumn) {
    // Refresh runs here so that what() is valid from construction on.
    Refresh();
}

void EYAC::SetFile(std::string AFile) {
    FFile = std::move(AFile);
    Refresh();
}

void EYAC::SetPosition(int ALine, int AColumn) {
    FLine = ALine;
    FColumn = AColumn;
    Refresh();
}

std::string EYAC::TextFor(int ALang) const {
    std::string result = LangStrFor(FText, static_cast<std::uint8_t>(ALang));
    // Any language other than LangPL gets the English location words.
    const bool polish = ALang == LangPL;
    std::string where;
    if (!FFile.empty()) {
        where = (polish ? "plik: " : "file: ") + FFile;
    }
    if (FLine > 0) {
        if (!where.empty()) {
            where += ", ";
        }
        where += (polish ? "wiersz " : "line ") + std::to_string(FLine);
        if (FColumn > 0) {
            where += (polish ? ", kolumna " : ", column ") + std::to_string(FColumn);
        }
    }
    if (!where.empty()) {
        result += " (" + where + ")";
    }
    return result;
}

std::string EYAC::Text() const {
    return TextFor(CurrentLang());
}

void EYAC::Refresh() {
    // FWhat is cached because what() returns its c_str(). A later SetFile or SetPosition rebuilds
    // it, which invalidates earlier pointers.
    FWhat = TextFor(LangEN);
}

ESIGErr::ESIGErr(std::string AFile, int ALine, int AColumn)
    : EYAC(LibStrBilingual("YACStreams", "SIGErr"), std::move(AFile), ALine, AColumn) {}

EVERErr::EVERErr(std::string AFile, int ALine, int AColumn)
    : EYAC(LibStrBilingual("YACStreams", "VERErr"), std::move(AFile), ALine, AColumn) {}

namespace {
// Debug builds stop at a broken contract; release builds go on with the caller's safe fallback.
void DefaultContractHandler(const char* AWhat) {
#ifndef NDEBUG
    std::fprintf(stderr, "Contract violation: %s\n", what != nullptr ? what : "");
    std::abort();
#else
    (void)AWhat;
#endif
}
// The pointer is atomic, so installing a handler and reporting a violation from different threads
// never tear it.
std::atomic<TContractHandler> gContractHandler{&DefaultContractHandler};
} // namespace

void ContractViolation(const char* AWhat) {
    gContractHandler.load()(AWhat);
}

TContractHandler SetContractHandler(TContractHandler AHandler) {
    // A null argument is replaced by the default, so ContractViolation never calls a null handler.
    return gContractHandler.exchange(AHandler != nullptr ? AHandler : &DefaultContractHandler);
}

} // namespace yac
