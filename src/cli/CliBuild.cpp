/*
 * Turns a JSON build description and a CSV respondent table into a project container.
 * BuildFromText runs a fixed sequence: ReadBuildSpec checks the description and yields the
 * definitions with the table column of each variable, weight and level; ReadTable reads the table;
 * AddRecords fills the records through TTableReader. WriteProject then lays out and reads back the
 * definition and record blocks, and AddOptionalBlocks adds the logo and survey descriptions.
 * BuildProject serialises the result and writes it atomically. Each failure is an ECli naming the
 * file and, for table cells, the line and column.
 */
#include "cli/CliBuild.h"

#include <algorithm>
#include <limits>

#include "cli/CliBuildSpec.h"
#include "cli/CliCommon.h"
#include "cli/CliCsv.h"
#include "model/data/KJRecordTable.h"
#include "xr/XRAtomicFile.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"
#include "yac/YACStrings.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// The respondent table seen through the description: the column of a variable, weight or level, and
// its cells checked and turned into the texts of the record table. Messages name the table, the line
// and the column.
class TTableReader {
public:
    // Keeps a reference to ACsv, so the table must outlive the reader; in AddRecords both live for
    // the one call.
    TTableReader(const TCsv& ACsv, std::string AName, std::uint8_t ALang)
        : FCsv(ACsv), FName(std::move(AName)), FLang(ALang) {}

    // Returns the index of the first header exactly equal to AColumn. When no header matches,
    // AWhere names the variable, weight or level in the message.
    std::size_t Column(const std::string& AColumn, const std::string& AWhere) const {
        const auto it = std::find(FCsv.FHeader.begin(), FCsv.FHeader.end(), AColumn);
        if (it == FCsv.FHeader.end()) {
            throw ECli(FName + ": " +
                       Bilingual("brak kolumny " + Quoted(AColumn) + " (" + AWhere + ")",
                                 "no column " + Quoted(AColumn) + " (" + AWhere + ")", FLang));
        }
        return static_cast<std::size_t>(it - FCsv.FHeader.begin());
    }

    // A variable's codes: whole numbers; an empty cell is a missing value.
    std::vector<std::string> Codes(std::size_t ACol) const {
        // An empty cell gives an empty text, meaning missing. Any other cell gives the parsed code
        // rewritten by std::to_string, so the record table holds the number's decimal form rather
        // than the cell as typed. INT32_MIN is refused because it marks a missing value.
        return Texts(ACol, [&](std::size_t AR, std::string_view ACell) {
            if (ACell.empty()) {
                return std::string();
            }
            std::int32_t code = 0;
            if (!kj::ParseInt32(ACell, code) || code == std::numeric_limits<std::int32_t>::min()) {
                Fail(AR, ACol, Quoted(ACell) + " nie jest liczbą całkowitą", Quoted(ACell) + " is not a whole number");
            }
            return std::to_string(code);
        });
    }

    // A weight's values: numbers that are not negative, written as given.
    std::vector<std::string> Weights(std::size_t ACol) const {
        // Unlike Codes and Utilities, an empty cell is not taken as missing here; it goes to the
        // parser like any other. A valid cell is kept as its trimmed text, not as the parsed
        // double.
        return Texts(ACol, [&](std::size_t AR, std::string_view ACell) {
            double value = 0;
            if (!kj::ParseFloatAnySep(ACell, value)) {
                Fail(AR, ACol, "waga " + Quoted(ACell) + " nie jest liczbą",
                     "the weight " + Quoted(ACell) + " is not a number");
            }
            if (value < 0) {
                Fail(AR, ACol, "waga nie może być ujemna", "a weight must not be negative");
            }
            return std::string(ACell);
        });
    }

    // A level's utilities: numbers inside (-1e12, 1e12), written as given; an empty cell is a missing
    // utility.
    std::vector<std::string> Utilities(std::size_t ACol) const {
        return Texts(ACol, [&](std::size_t AR, std::string_view ACell) {
            double value = 0;
            if (!ACell.empty() && !kj::ParseFloatAnySep(ACell, value)) {
                Fail(AR, ACol, "użyteczność " + Quoted(ACell) + " nie jest liczbą",
                     "the utility " + Quoted(ACell) + " is not a number");
            }
            // The range test is negated so any value not strictly inside the bounds fails, NaN
            // included. An empty cell skips both tests and stays empty.
            if (!ACell.empty() && !(value > -kMaxMagnitude && value < kMaxMagnitude)) {
                Fail(AR, ACol, "użyteczność poza przedziałem (-1e12, 1e12)", "the utility lies outside (-1e12, 1e12)");
            }
            return std::string(ACell);
        });
    }

private:
    // The record table's text of every cell of column ACol: ACell(row, cell without surrounding blanks).
    template <typename Cell>
    std::vector<std::string> Texts(std::size_t ACol, Cell ACell) const {
        // Produces one text per row, in row order, each from the trimmed cell at ACol; every row
        // must have a cell at that index.
        std::vector<std::string> texts(FCsv.FRows.size());
        for (std::size_t r = 0; r < texts.size(); ++r) {
            texts[r] = ACell(r, yac::TrimStr(FCsv.FRows[r][ACol], yac::TTrim::Controls));
        }
        return texts;
    }

    [[noreturn]] void Fail(std::size_t ARow, std::size_t ACol, const std::string& APolish,
                           const std::string& AEnglish) const {
        // Reports the row through FLines, which holds the file line of each row, rather than its
        // position in FRows, and names the column by its header.
        throw ECli(FName + ", " + Bilingual("wiersz ", "line ", FLang) + std::to_string(FCsv.FLines[ARow]) + ", " +
                   Bilingual("kolumna ", "column ", FLang) + Quoted(FCsv.FHeader[ACol]) + ": " +
                   Bilingual(APolish, AEnglish, FLang));
    }

    const TCsv& FCsv;
    std::string FName;
    std::uint8_t FLang;
};

// The respondent table of the description (ACsv when given, else its file).
TCsv ReadTable(const TBuildSpec& ASpec, const std::string* ACsv, std::uint8_t ALang) {
    const std::string name = PathText(ASpec.FRecords);
    const TCsv csv = ReadCsv(ACsv != nullptr ? *ACsv : ReadFileBytes(ASpec.FRecords, ALang), name, ALang);
    // The row count must fit std::int32_t because AddRecords stores it in FRecCount as one.
    if (csv.FRows.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw ECli(name + ": " + Bilingual("zbyt wielu respondentów", "too many respondents", ALang));
    }
    return csv;
}

// The records of the project from the table: the variables' codes, the weights in the data, the levels'
// utilities, each from the column the description names.
void AddRecords(TBuildSpec& ASpec, const TCsv& ACsv, std::uint8_t ALang) {
    // Each column list in ASpec is parallel to its list in the project: FVarColumns to FVars,
    // FWeightColumns to FWeights, and FLevelColumns[a][l] to level l of attribute a.
    const TTableReader table(ACsv, PathText(ASpec.FRecords), ALang);
    kj::TKJProjectContent& project = ASpec.FProject;
    project.FRecCount = static_cast<std::int32_t>(ACsv.FRows.size());
    for (std::size_t v = 0; v < project.FVars.size(); ++v) {
        kj::TKJProjectVar& var = project.FVars[v];
        var.FRecords =
            table.Codes(table.Column(ASpec.FVarColumns[v], Bilingual("zmienna ", "variable ", ALang) + var.FID));
    }
    for (std::size_t w = 0; w < project.FWeights.size(); ++w) {
        kj::TKJProjectWeight& weight = project.FWeights[w];
        // A weight whose description names no column has FInData false and takes no records from
        // the table.
        if (weight.FInData) {
            weight.FRecords = table.Weights(
                table.Column(ASpec.FWeightColumns[w], Bilingual("waga ", "weight ", ALang) + weight.FName));
        }
    }
    for (std::size_t a = 0; a < project.FAttrs.size(); ++a) {
        kj::TKJProjectAttr& attr = project.FAttrs[a];
        for (std::size_t l = 0; l < attr.FLevels.size(); ++l) {
            kj::TKJProjectLevel& level = attr.FLevels[l];
            const std::string where = Bilingual("poziom ", "level ", ALang) + attr.FID + "." + level.FID;
            level.FUtils = table.Utilities(table.Column(ASpec.FLevelColumns[a][l], where));
        }
    }
}

// The definitions and the record table, read back by the viewer's own loader.
kj::TKJProjectWriter WriteProject(const TBuildSpec& ASpec, const std::string& ASpecName, std::uint8_t ALang) {
    kj::TKJProjectWriter writer;
    // Write fails when the record table would exceed 2 GB. ReadBack then parses the written blocks
    // with the loader; only its success matters, and any loader error becomes an ECli in ALang.
    if (!writer.Write(ASpec.FProject)) {
        throw ECli(PathText(ASpec.FRecords) + ": " +
                   Bilingual("tabela respondentów przekracza 2 GB", "the respondent table exceeds 2 GB", ALang));
    }
    try {
        (void)writer.ReadBack(ASpecName);
    } catch (const yac::EYAC& e) {
        throw ECli(OneLine(e, ALang));
    }
    return writer;
}

// The logo and the survey descriptions the description names.
void AddOptionalBlocks(kj::TKJProjectWriter& AWriter, const TBuildSpec& ASpec, std::uint8_t ALang) {
    // Each optional file is read only when the description names it; SetLogo or SetInfo refusing
    // the bytes is reported as the wrong file type. These blocks are added after ReadBack, so that
    // check does not cover them.
    if (!ASpec.FLogo.empty() && !AWriter.SetLogo(ReadFileBytes(ASpec.FLogo, ALang))) {
        throw ECli(PathText(ASpec.FLogo) + ": " + Bilingual("to nie jest obraz JPEG", "not a JPEG image", ALang));
    }
    // Pairs each survey-description block id with its path; an empty path means the entry was
    // absent.
    const std::pair<std::uint8_t, const fs::path*> rtfs[] = {
        {kj::kBlockInfo, &ASpec.FRtfAny}, {kj::kBlockInfoPL, &ASpec.FRtfPL}, {kj::kBlockInfoEN, &ASpec.FRtfEN}};
    for (const auto& [id, path] : rtfs) {
        if (!path->empty() && !AWriter.SetInfo(id, ReadFileBytes(*path, ALang))) {
            throw ECli(PathText(*path) + ": " + Bilingual("to nie jest dokument RTF", "not an RTF document", ALang));
        }
    }
}

// The order is fixed: the records need the spec's column names, and WriteProject needs the records
// filled.
kj::TKJProjectWriter BuildFromText(std::string_view AJson, const std::string& ASpecName, const fs::path& AFolder,
                                   const std::string* ACsv, std::uint8_t ALang) {
    TBuildSpec spec = ReadBuildSpec(AJson, ASpecName, AFolder, ALang);
    AddRecords(spec, ReadTable(spec, ACsv, ALang), ALang);
    kj::TKJProjectWriter writer = WriteProject(spec, ASpecName, ALang);
    AddOptionalBlocks(writer, spec, ALang);
    return writer;
}

} // namespace

kj::TKJProjectWriter BuildProjectBlocks(const std::filesystem::path& ASpecPath, std::uint8_t ALang) {
    const std::string text = ReadFileBytes(ASpecPath, ALang);
    // Relative logo and description paths are resolved against the description file's folder, and
    // the description's own path names it in messages.
    return BuildFromText(text, PathText(ASpecPath), ASpecPath.parent_path(), nullptr, ALang);
}

kj::TKJProjectWriter BuildProjectBlocksFromText(std::string_view AJson, const std::string& ACsv,
                                                const std::filesystem::path& AFolder, std::uint8_t ALang) {
    // build.json names the description in messages. Passing &ACsv makes ReadTable use the given
    // text instead of reading the records file.
    return BuildFromText(AJson, "build.json", AFolder, &ACsv, ALang);
}

void BuildProject(const std::filesystem::path& ASpecPath, const std::filesystem::path& AOutPath, std::uint8_t ALang) {
    const kj::TKJProjectWriter project = BuildProjectBlocks(ASpecPath, ALang);
    // ContainerBytes has no value when the container would exceed 2 GB, and that case is refused
    // before anything is written.
    const std::optional<std::string> bytes = project.ContainerBytes();
    if (!bytes) {
        throw ECli(PathText(AOutPath) + ": " +
                   Bilingual("kontener projektu przekroczyłby 2 GB", "the project container would exceed 2 GB", ALang));
    }
    std::string error;
    if (!xr::WriteFileAtomically(AOutPath, *bytes, &error)) {
        // The writer's error text is passed through yac::LangStrFor with ALang before it becomes
        // the message.
        throw ECli(OneLine(yac::LangStrFor(error, ALang)));
    }
}

} // namespace cli
