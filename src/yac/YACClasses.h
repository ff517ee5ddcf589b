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
    explicit EYAC(std::string bilingualText, std::string file = {}, int line = 0, int column = 0);

    const std::string& BilingualText() const { return fText; }
    const std::string& File() const { return fFile; }
    int Line() const { return fLine; }
    int Column() const { return fColumn; }
    void SetFile(std::string file);
    void SetPosition(int line, int column);

    // The message for one language (1 Polish, 2 English), with the file and position appended:
    // "<message> (file: <file>, line <l>, column <c>)" in that language.
    std::string TextFor(int lang) const;
    // TextFor(CurrentLang()).
    std::string Text() const;
    // The English text.
    const char* what() const noexcept override { return fWhat.c_str(); }

private:
    void Refresh();

    std::string fText;
    std::string fFile;
    int fLine = 0;
    int fColumn = 0;
    std::string fWhat;
};

} // namespace yac
