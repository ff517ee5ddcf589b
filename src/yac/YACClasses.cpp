#include "yac/YACClasses.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "yac/YACLang.h"
#include "yac/YACLangStr.h"

namespace yac {

EYAC::EYAC(std::string bilingualText, std::string file, int line, int column)
    : FText(std::move(bilingualText)), FFile(std::move(file)), FLine(line), FColumn(column) {
    Refresh();
}

void EYAC::SetFile(std::string file) {
    FFile = std::move(file);
    Refresh();
}

void EYAC::SetPosition(int line, int column) {
    FLine = line;
    FColumn = column;
    Refresh();
}

std::string EYAC::TextFor(int lang) const {
    std::string result = LangStrFor(FText, static_cast<std::uint8_t>(lang));
    const bool polish = lang == LangPL;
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
    FWhat = TextFor(LangEN);
}

ESIGErr::ESIGErr(std::string file, int line, int column)
    : EYAC(LibStrBilingual("YACStreams", "SIGErr"), std::move(file), line, column) {}

EVERErr::EVERErr(std::string file, int line, int column)
    : EYAC(LibStrBilingual("YACStreams", "VERErr"), std::move(file), line, column) {}

namespace {
// Debug builds stop at a broken contract; release builds go on with the caller's safe fallback.
void DefaultContractHandler(const char* what) {
#ifndef NDEBUG
    std::fprintf(stderr, "Contract violation: %s\n", what != nullptr ? what : "");
    std::abort();
#else
    (void)what;
#endif
}
std::atomic<ContractHandler> gContractHandler{&DefaultContractHandler};
} // namespace

void ContractViolation(const char* what) {
    gContractHandler.load()(what);
}

ContractHandler SetContractHandler(ContractHandler handler) {
    return gContractHandler.exchange(handler != nullptr ? handler : &DefaultContractHandler);
}

} // namespace yac
