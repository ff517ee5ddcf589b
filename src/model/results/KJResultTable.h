#pragma once

// Results as typed tables: what every result view shows (its title, the column headers in both
// languages, the rows of cells and the notes on the sample), built once by the model. The window's
// grids, the TXT copies and the command line's JSON are views of these tables, so that a number
// becomes text in exactly one place (TKJCell::Text).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kj {

class TKJAttrGroupList;
class TKJConj;
class TKJConjAttr;
class TKJConjScenario;
class TKJUserRep;
class TKJVars;
struct TKJSimResult;
struct TKJSwitchingTable;

// What a cell holds, which says how its number is written.
enum class TKJCellKind : std::uint8_t {
    Text,       // a label
    Share,      // a proportion (0.25), written as a number of percent ("25.00")
    Percentage, // a number of percent already (25.0 → "25.00")
    Utility,    // a mean utility
    Count,      // a number of respondents (weighted counts may have decimals)
    Money,      // an amount
};

struct TKJCell {
    TKJCellKind FKind = TKJCellKind::Text;
    std::string FText;            // Text cells: the label in the current language
    std::optional<double> FValue; // numeric cells; nothing where there is no value (an empty cell)
    int FDecimals = 2;
    bool FWithUnit = false; // a share written with its "%"
    bool FSigned = false;   // a difference: a gain written with "+"
    bool FStrong = false;   // stands out (a label heading its rows, a large difference): shown bold

    static TKJCell Label(std::string AText, bool AStrong = false) {
        TKJCell cell;
        cell.FText = std::move(AText);
        cell.FStrong = AStrong;
        return cell;
    }
    static TKJCell Number(TKJCellKind AKind, std::optional<double> AValue, int ADecimals, bool AWithUnit = false) {
        TKJCell cell;
        cell.FKind = AKind;
        cell.FValue = AValue;
        cell.FDecimals = ADecimals;
        cell.FWithUnit = AWithUnit;
        return cell;
    }
    bool IsNumber() const { return FKind != TKJCellKind::Text; }
    // The cell as every view writes it: the label, or the number with its decimals and the
    // program's decimal mark (empty without a value).
    std::string Text() const;
};

// A column's header: a word of the program in both languages ("[PL]...[EN]..."), or a text of the
// study in the current language (an offer's levels).
struct TKJColumn {
    std::string FName;
    bool FBilingual = false;
};

struct TKJResultTable {
    std::string FTitle; // tagged "[PL]...[EN]..."
    std::vector<TKJColumn> FColumns;
    std::vector<std::vector<TKJCell>> FRows;
    // The notes on the sample: the weight and filter descriptions as the copies end with them, and the
    // filtered number of respondents.
    std::string FWeightNote;
    std::string FFilterNote;
    int FFilteredN = 0;

    int RowCount() const { return static_cast<int>(FRows.size()); }
    int ColCount() const { return static_cast<int>(FColumns.size()); }
    // The header of column ACol in the current language.
    std::string Header(int ACol) const;
    // The cell at ARow, ACol; an empty text cell outside the table.
    const TKJCell& Cell(int ARow, int ACol) const;
    // The line the TXT copies end with: a line break, the weight and the filter descriptions.
    std::string NotesLine() const;
};

// The notes every table carries: the weight and the filter in the current language, and the filtered N.
void SetSampleNotes(TKJResultTable& ATable, const TKJVars& AVars);

// The comparison of two scenarios: column 0 holds the shown scenario's offers' shares, the columns after
// it the percentage of the sample preferring the row's offer in the shown scenario and the column's
// offer in the compared one (empty where nobody switches). The headers are the compared offers'
// descriptions (levels separated by line breaks); row AShown.Count() is not there: the compared
// offers' shares are in FColumnShares. The shares are those of each scenario's result.
struct TKJComparisonTable : TKJResultTable {
    std::vector<TKJCell> FColumnShares; // the compared offers' shares, column 1 on
};
TKJComparisonTable ComparisonTable(const TKJConjScenario& AShown, const TKJSimResult& AShownResult,
                                   const TKJConjScenario& ACompared, const TKJSimResult& AComparedResult,
                                   const TKJSwitchingTable& ASwitching, const TKJVars& AVars);
// The comparison as one plain table, as a file holds it: the compared offers' shares are its first row
// (under "%" in column 0).
TKJResultTable ComparisonSheet(const TKJComparisonTable& ATable);

// The table with a first column "No." numbering its rows from 1 (the offers of the tables whose rows
// are a scenario's offers).
TKJResultTable NumberedRows(TKJResultTable ATable);

// The flexibility of the shown scenario over the levels of an attribute: one column per level (its
// label), one row per offer with its share at each level (written with "%"), from AFlex, the scenario's
// flexibility result for that attribute (SimulateFlex).
// The shares of the product groups' items in the shown scenario: columns group, share and difference
// (its cells only with a compared scenario). Each group is a heading row of one cell (its name, strong),
// followed by its items: name, share (with "%") and the difference ("+" for a gain; "-" where there
// is none; strong from a tenth of the group's gains on), from the results of the two scenarios.
struct TKJGroupsTable : TKJResultTable {
    bool FCompared = false; // the difference column holds cells
};
TKJGroupsTable GroupsTable(const TKJSimResult& AShown, const TKJSimResult* ACompared, const TKJAttrGroupList& AGroups,
                           const TKJVars& AVars);

// The source of business of the shown scenario's offers: column 0 the number of respondents who prefer
// the offer, then one column per category of every categorical survey variable (its label), the
// variables end to end, holding the share of the offer's preferrers in that category (whole
// percents with "%"). An offer off the market has "-" in every column.
struct TKJSofBVariable {
    std::string FName; // in the current language
    int FFirstCol = 1; // the table column of its first category
    int FValCount = 0;
};
struct TKJSofBTable : TKJResultTable {
    std::vector<TKJSofBVariable> FVariables;
};
TKJSofBTable SofBTable(const TKJConjScenario& AShown, const TKJSimResult& AResult, const TKJVars& AVars);

TKJResultTable FlexTable(const TKJConjScenario& AShown, const TKJSimResult& AFlex, const TKJConjAttr& AAttr,
                         const TKJVars& AVars);

// The preferences of the shown scenario: the offer's number and its level of every attribute, its share
// ("-" off the market), its brand's difference against the compared scenario (with one; "^" in the
// brand's further offers, which share the first one's), and, when the project has them, the mean
// utilities over all, the choosers and the non-choosers ("-" where undefined), from the scenario's
// result (and the compared one's: no comparison unless both ACompared and AComparedResult are given).
TKJResultTable PrefTable(const TKJConjScenario& AShown, const TKJSimResult& AShownResult,
                         const TKJConjScenario* ACompared, const TKJSimResult* AComparedResult, const TKJConj& AConj,
                         const TKJVars& AVars);

// The survey window's tables. The variables: for every categorical variable a heading row (its name,
// strong), then per category its code, label and the weighted share of the filtered records (one
// decimal; "-" without filtered weight). The attributes: per attribute a heading row (its name and
// importance), then per level its number, label and mean utility (three decimals), raw (the smallest
// utility added back, as the raw view shows them) when ARaw.
TKJResultTable SurveyVarsTable(const TKJVars& AVars);
TKJResultTable AttributesTable(const TKJConj& AConj, bool ARaw, const TKJVars& AVars);

// The current market as the market window keeps it, beside its simulation: per offer its number, its
// level of every attribute, whether it is on the market, its cost range (when the project reports costs),
// the current share entered for it (a percentage; empty where none was entered) and its simulated share.
// AResult is the market's result.
TKJResultTable MarketTable(const TKJConjScenario& AMarket, const TKJSimResult& AResult, const TKJConj& AConj,
                           const TKJVars& AVars);

// The user report as last calculated (CalcRep): one row per visible field, its name (a section's
// name alone, strong), its value (two decimals; an empty cell where the field was not calculated) and
// its reference ("F3", as equations name it). An attribute field holds the picked offer's level as text.
TKJResultTable UserReportTable(const TKJUserRep& ARep, const TKJVars& AVars);

} // namespace kj
