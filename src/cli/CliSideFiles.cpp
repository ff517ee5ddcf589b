// `quantello unpack` and `quantello pack`: the user's side files to and from their definition text.

#include <fstream>
#include <optional>
#include <ostream>

#include "cli/CliCommands.h"
#include "cli/CliCommon.h"
#include "model/files/KJFileKinds.h"
#include "xr/XRAppVersion.h"
#include "xr/XRAtomicFile.h"
#include "xr/XRCrypt.h"
#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"
#include "yac/YACLangStr.h"
#include "yac/YDSTree.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Converts the encrypted side files (reports, base scenarios, user reports) to their definition
// text and back. RunUnpack takes the kind from the input's extension and decrypts the file. It
// checks the text with CheckSideText, then writes either the raw Windows-1250 bytes or, by
// default, UTF-8 with CRLF turned into LF. RunPack takes the kind from the output's extension and
// turns UTF-8 into Windows-1250 with CRLF line ends, then checks and encrypts the result. Unpack
// writes to the stream when no output path is given, and both commands otherwise write through an
// atomic file write.
fs::path ToPath(const std::string& AText) {
    return fs::path(std::u8string(AText.begin(), AText.end()));
}

// The kind of side file named by the extension of APath.
kj::TFileKind KindOf(const fs::path& APath, std::uint8_t ALang) {
    // Only ASCII letters are lower-cased, so .ZWP and .zwp name the same kind.
    std::string ext = PathText(APath.extension());
    for (char& ch : ext) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    // Only these three kinds are tried, so a project container's extension is rejected here.
    for (const kj::TFileKind kind : {kj::TFileKind::Report, kj::TFileKind::Scenario, kj::TFileKind::UserReport}) {
        if (ext == "." + std::string(kj::FileExtension(kind))) {
            return kind;
        }
    }
    throw ECli(PathText(APath) + ": " +
               Bilingual("nieznany rodzaj pliku: oczekiwano rozszerzenia .zwp, .zwn lub .zwa",
                         "unknown kind of file: expected the extension .zwp, .zwn or .zwa", ALang));
}

std::string KindName(kj::TFileKind AKind, std::uint8_t ALang) {
    switch (AKind) {
    case kj::TFileKind::Report:
        return Bilingual("plik raportu", "a report file", ALang);
    case kj::TFileKind::Scenario:
        return Bilingual("plik scenariusza bazowego", "a base scenario file", ALang);
    case kj::TFileKind::UserReport:
        return Bilingual("plik raportu użytkownika", "a user report file", ALang);
    // Project falls out of the switch and gets the container name below.
    case kj::TFileKind::Project:
        break;
    }
    return Bilingual("kontener projektu", "a project container", ALang);
}

// The top-level definition each kind of side file holds after its survey identifier.
std::string_view TopDefinition(kj::TFileKind AKind) {
    switch (AKind) {
    case kj::TFileKind::Report:
        return "ConjReport";
    case kj::TFileKind::Scenario:
        return "ConjBaseDef";
    case kj::TFileKind::UserReport:
        return "ConjUserRep";
    case kj::TFileKind::Project:
        break;
    }
    return "ZTWProject";
}

bool SameName(std::string_view ALeft, std::string_view ARight) {
    return yac::AnsiSameText(ALeft, ARight);
}

// Reads the definition text (Windows-1250 bytes) and checks that it is what a side file of AKind
// holds: "SurveyID" first, then the kind's definition. ECli naming the file, line and column.
void CheckSideText(const std::string& AAnsi, kj::TFileKind AKind, const std::string& AName, std::uint8_t ALang) {
    std::optional<yac::EYAC> error;
    const std::optional<yac::TYDSNode> root = yac::TryReadYDSTree(AAnsi, &error);
    if (!root) {
        // If the parser reported no error, a generic syntax error is used; either way the file
        // name is attached.
        yac::EYAC e = error ? *error : yac::EYAC("[PL]Błąd składni[EN]Syntax error");
        e.SetFile(AName);
        throw ECli(OneLine(e, ALang));
    }
    const auto& items = root->FItems;
    // Formats a location as "name (line L, column C)", or as the bare file name when there is no
    // node, such as in an empty text.
    const auto where = [&](const yac::TYDSNode* ANode) {
        if (ANode == nullptr) {
            return AName;
        }
        return AName + " (" + Bilingual("wiersz ", "line ", ALang) + std::to_string(ANode->FLine) + ", " +
               Bilingual("kolumna ", "column ", ALang) + std::to_string(ANode->FCol) + ")";
    };
    const yac::TYDSNode* first = items.empty() ? nullptr : &items.front();
    // The first item must be a plain entry, not a definition, named SurveyID in any letter case,
    // with exactly one string value.
    if (first == nullptr || first->FIsDef || !SameName(first->FName, "SurveyID") || first->FValues.size() != 1 ||
        first->FValues[0].FKind != yac::TYDSScalar::TKind::String) {
        throw ECli(where(first) + ": " +
                   Bilingual("tekst musi zaczynać się od wpisu SurveyID = \"...\";",
                             "the text must begin with the entry SurveyID = \"...\";", ALang));
    }
    const std::string_view top = TopDefinition(AKind);
    // The second item must be the kind's top definition, for example Set ConjReport in a report
    // file.
    const yac::TYDSNode* def = items.size() > 1 ? &items[1] : nullptr;
    if (def == nullptr || !def->FIsDef || !SameName(def->FName, top)) {
        throw ECli(
            where(def) + ": " +
            Bilingual("po SurveyID oczekiwano definicji Set " + std::string(top) + " (" + KindName(AKind, ALang) + ")",
                      "expected the definition Set " + std::string(top) + " after SurveyID (" + KindName(AKind, ALang) +
                          ")",
                      ALang));
    }
    // Nothing else may follow, except a ConjUserDef definition in third place, and that only in a
    // base scenario file.
    for (std::size_t i = 2; i < items.size(); ++i) {
        const bool groups =
            AKind == kj::TFileKind::Scenario && i == 2 && items[i].FIsDef && SameName(items[i].FName, "ConjUserDef");
        if (!groups) {
            throw ECli(
                where(&items[i]) + ": " +
                Bilingual("nieoczekiwany element " + items[i].FName, "unexpected item " + items[i].FName, ALang));
        }
    }
}

void WriteOutput(const std::string& AOutput, const std::string& ABytes, std::ostream& AOut, std::uint8_t ALang) {
    // An empty output path writes the bytes to the output stream.
    if (AOutput.empty()) {
        AOut << ABytes;
        return;
    }
    std::string error;
    if (!xr::WriteFileAtomically(ToPath(AOutput), ABytes, &error)) {
        throw ECli(OneLine(yac::LangStrFor(error, ALang)));
    }
}

} // namespace

void RunUnpack(const TSideFileOptions& AOptions, std::ostream& AOut, std::ostream&) {
    const std::uint8_t lang = AOptions.FLang;
    const fs::path input = ToPath(AOptions.FInput);
    const kj::TFileKind kind = KindOf(input, lang);
    const std::string name = PathText(input);
    const std::string bytes = ReadFileBytes(input, lang);
    std::string plain;
    const std::string fileID = kj::FileID(kind);
    // Decryption is checked against the kind's file identifier, and a mismatch is reported as "not
    // this kind of file".
    if (!xr::LoadEncryptedBytes(bytes, plain, xr::TXRAppVersion::Viewer().FAppPass, fileID, false, name)) {
        throw ECli(name + ": " +
                   Bilingual("nieprawidłowy identyfikator pliku: to nie jest " + KindName(kind, lang) + " (" +
                                 fileID.substr(0, 8) + ")",
                             "invalid file identifier: not " + KindName(kind, lang) + " (" + fileID.substr(0, 8) + ")",
                             lang));
    }
    // The text is checked before anything is written, so a malformed file produces no output at
    // all.
    CheckSideText(plain, kind, name, lang);
    if (AOptions.FEncoding == "cp1250") {
        WriteOutput(AOptions.FOutput, plain, AOut, lang);
        return;
    }
    std::string text = yac::AnsiToUtf8(plain);
    std::string lf;
    lf.reserve(text.size());
    // Only a CR directly followed by LF is dropped, and a lone CR is kept; "a\r\nb\r" becomes
    // "a\nb\r".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        lf.push_back(text[i]);
    }
    WriteOutput(AOptions.FOutput, lf, AOut, lang);
}

void RunPack(const TSideFileOptions& AOptions, std::ostream&, std::ostream&) {
    const std::uint8_t lang = AOptions.FLang;
    const fs::path input = ToPath(AOptions.FInput);
    const fs::path output = ToPath(AOptions.FOutput);
    // The kind comes from the output's extension, because the input is plain text.
    const kj::TFileKind kind = KindOf(output, lang);
    const std::string name = PathText(input);
    std::string text = ReadFileBytes(input, lang);
    std::string ansi;
    if (AOptions.FEncoding == "cp1250") {
        ansi = std::move(text);
    } else {
        // A leading UTF-8 byte-order mark is removed before the text is checked and converted.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            text.erase(0, 3);
        }
        // If a round trip through Windows-1250 changes the text, the text holds invalid UTF-8 or a
        // character outside the code page.
        if (yac::AnsiToUtf8(yac::Utf8ToAnsi(text)) != text) {
            int line = 1;
            // Finds the first line that fails the same round trip, so the error can name it. Lines
            // are split on LF and counted from 1, and i == size closes the last line.
            for (std::size_t i = 0, start = 0; i <= text.size(); ++i) {
                if (i == text.size() || text[i] == '\n') {
                    const std::string piece = text.substr(start, i - start);
                    if (yac::AnsiToUtf8(yac::Utf8ToAnsi(piece)) != piece) {
                        break;
                    }
                    ++line;
                    start = i + 1;
                }
            }
            throw ECli(name + ", " + Bilingual("wiersz ", "line ", lang) + std::to_string(line) + ": " +
                       Bilingual("tekst nie jest poprawnym UTF-8 albo zawiera znaki spoza strony kodowej Windows-1250",
                                 "the text is not valid UTF-8 or holds characters outside the Windows-1250 code page",
                                 lang));
        }
        // Reserves extra room for the CRs about to be inserted.
        ansi.reserve(text.size() + text.size() / 16);
        for (std::size_t i = 0; i < text.size(); ++i) {
            // An LF gets a CR in front unless one is already there, so LF and CRLF line ends both
            // come out as CRLF.
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
                ansi.push_back('\r');
            }
            ansi.push_back(text[i]);
        }
        // The CR insertion works on UTF-8 bytes before the conversion; CR and LF are the same
        // single bytes in both encodings.
        ansi = yac::Utf8ToAnsi(ansi);
    }
    // The check runs on exactly the bytes that are then encrypted.
    CheckSideText(ansi, kind, name, lang);
    const std::string bytes = xr::MakeEncryptedFileBytes(ansi, kj::FileID(kind), xr::TXRAppVersion::Viewer().FAppPass);
    std::string error;
    if (!xr::WriteFileAtomically(output, bytes, &error)) {
        throw ECli(OneLine(yac::LangStrFor(error, lang)));
    }
}

} // namespace cli
