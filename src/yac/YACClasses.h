#pragma once

#include <exception>
#include <string>

namespace yac {

// Base of every library exception, and the one error type that reaches callers when reading fails:
// a bilingual message (tagged "[PL]…[EN]…" text, or plain text common to both languages), the file it
// concerns and, for definition text, the 1-based line and column (0 when not known).
class EYAC : public std::exception {
public:
    EYAC() = default;
    explicit EYAC(std::string ABilingualText, std::string AFile = {}, int ALine = 0, int AColumn = 0);

    const std::string& BilingualText() const { return FText; }
    const std::string& File() const { return FFile; }
    int Line() const { return FLine; }
    int Column() const { return FColumn; }
    void SetFile(std::string AFile);
    void SetPosition(int ALine, int AColumn);

    // The message for one language (1 Polish, 2 English), with the file and position appended:
    // "<message> (file: <file>, line <l>, column <c>)" in that language.
    std::string TextFor(int ALang) const;
    // TextFor(CurrentLang()).
    std::string Text() const;
    // The English text.
    const char* what() const noexcept override { return FWhat.c_str(); }

private:
    void Refresh();

    std::string FText;
    std::string FFile;
    int FLine = 0;
    int FColumn = 0;
    std::string FWhat;
};

// A data signature that differs from the expected one / a data version outside the accepted range. The
// message is the library's "YACStreams" words "SIGErr" / "VERErr" in both languages.
class ESIGErr : public EYAC {
public:
    explicit ESIGErr(std::string AFile = {}, int ALine = 0, int AColumn = 0);
};
class EVERErr : public EYAC {
public:
    explicit EVERErr(std::string AFile = {}, int ALine = 0, int AColumn = 0);
};

// Broken internal contracts. `ContractViolation` reports one to the installed handler. The default
// handler prints the text and aborts in a debug build; in a release build it does nothing and the caller
// goes on with its documented safe fallback. Tests install a recording handler to check both the report
// and the fallback, in any build.
using TContractHandler = void (*)(const char* AWhat);
void ContractViolation(const char* AWhat);
// Installs a handler (nullptr restores the default) and returns the previous one.
TContractHandler SetContractHandler(TContractHandler AHandler);

// Installs a handler for its lifetime (tests: record instead of abort) and restores the former one.
class TContractHandlerScope {
public:
    explicit TContractHandlerScope(TContractHandler AHandler) : FPrevious(SetContractHandler(AHandler)) {}
    ~TContractHandlerScope() { SetContractHandler(FPrevious); }
    TContractHandlerScope(const TContractHandlerScope&) = delete;
    TContractHandlerScope& operator=(const TContractHandlerScope&) = delete;

private:
    TContractHandler FPrevious;
};

// `Expects(cond, what)`: true when the contract holds; otherwise reports the violation and returns false,
// so the caller can write `if (!yac::Expects(i < n, "index")) return {};`.
inline bool Expects(bool ACondition, const char* AWhat) {
    if (!ACondition) {
        ContractViolation(AWhat);
    }
    return ACondition;
}

} // namespace yac
