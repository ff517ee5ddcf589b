/*
 * Builds the model's result tables from scenarios, simulation results and survey variables, and
 * turns their cells into text. Each builder sets a tagged title and the columns, then appends one
 * row of TKJCell per offer, group item, category, attribute level or report field, and ends by
 * copying the weight, filter and filtered N of the same TKJVars through SetSampleNotes. Reads from
 * a result's arrays go through the anonymous-namespace helpers, which give null, nullopt or 0 for
 * an index outside the arrays, so a result shorter than the scenario yields empty or zero cells
 * instead of reading out of range. MarketTable reuses PrefTable's rows and rearranges the columns
 * around the share, while ComparisonSheet and NumberedRows reshape tables that are already built.
 */
#include "model/results/KJResultTable.h"

#include <algorithm>
#include <cmath>

#include "model/data/KJConj.h"
#include "model/data/KJConjOffer.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJGroup.h"
#include "model/data/KJVars.h"
#include "model/engine/KJSimResult.h"
#include "model/report/KJUserRep.h"
#include "xr/XRStrings.h"
#include "yac/YACLangStr.h"

namespace kj {
namespace {

// The flexibility shares of offer AOffer over the levels in AFlex.
const std::vector<double>* OfferFlexShares(const TKJSimResult& AFlex, int AOffer) {
    // A negative AOffer becomes a huge size_t after the cast, so the single bound check below also
    // rejects negative indices.
    const auto i = static_cast<std::size_t>(AOffer);
    return i < AFlex.FPrefArr.size() ? &AFlex.FPrefArr[i] : nullptr;
}

// The source-of-business share of offer AOffer in category slot ASlot, and its preferrers; 0 where the
// result has none.
double OfferSofBShare(const TKJSimResult& AResult, int AOffer, std::size_t ASlot) {
    // Zero when either the offer or the category slot lies outside the result's arrays; a negative
    // offer fails the same check after the cast.
    const auto i = static_cast<std::size_t>(AOffer);
    return i < AResult.FSOBArr.size() && ASlot < AResult.FSOBArr[i].size() ? AResult.FSOBArr[i][ASlot] : 0.0;
}
// The offer's number of preferrers, or nullopt when the result has no base for it; SofBTable then
// writes "-" in column 0.
std::optional<int> OfferSofBBaseN(const TKJSimResult& AResult, int AOffer) {
    const auto i = static_cast<std::size_t>(AOffer);
    return i < AResult.FSOBBaseNArr.size() ? std::optional<int>(AResult.FSOBBaseNArr[i]) : std::nullopt;
}

// The share of item AItem of group AGroup, 0 where the result has none.
double GroupItemShare(const TKJSimResult& AResult, int AGroup, int AItem) {
    // Both indices are cast and bounded, so a missing group or item reads as a zero share.
    const auto g = static_cast<std::size_t>(AGroup);
    const auto i = static_cast<std::size_t>(AItem);
    return g < AResult.FPrefGroupArr.size() && i < AResult.FPrefGroupArr[g].size() ? AResult.FPrefGroupArr[g][i] : 0.0;
}

// A difference of shares: "-" where there is none, else signed and strong from a tenth of APositiveSum on.
TKJCell DiffCell(double ADiff, double APositiveSum) {
    // Only an exact zero gives "-"; a tiny nonzero difference is still written as a signed number.
    if (ADiff == 0) {
        return TKJCell::Label("-");
    }
    TKJCell cell = TKJCell::Number(TKJCellKind::Share, ADiff, 2, true);
    cell.FSigned = true;
    // Losses are measured against the same threshold as gains. With APositiveSum 0.3 the threshold
    // is 0.03, so a difference of -0.04 is strong and one of 0.02 is not.
    cell.FStrong = std::fabs(ADiff) >= 0.1 * APositiveSum;
    return cell;
}

} // namespace

// Share cells go through PercentStr, which uses FSigned, only when FWithUnit is set; without the
// unit FSigned has no effect. Every other numeric kind, including Percentage, Count and Money, is
// written as a plain fixed number with FDecimals.
std::string TKJCell::Text() const {
    if (FKind == TKJCellKind::Text) {
        return FText;
    }
    if (!FValue) {
        return {};
    }
    if (FKind == TKJCellKind::Share) {
        return FWithUnit ? xr::PercentStr(*FValue, FDecimals, FSigned) : xr::PercentNumStr(*FValue, FDecimals);
    }
    return xr::FloatToFixedStr(*FValue, FDecimals);
}

// A column outside the table gives an empty header. Bilingual names pass through LangStr to pick
// the current language, while study texts are returned as stored.
std::string TKJResultTable::Header(int ACol) const {
    if (ACol < 0 || ACol >= ColCount()) {
        return {};
    }
    const TKJColumn& column = FColumns[static_cast<std::size_t>(ACol)];
    return column.FBilingual ? yac::LangStr(column.FName) : column.FName;
}

const TKJCell& TKJResultTable::Cell(int ARow, int ACol) const {
    // A function-local static gives the reference a cell that outlives the call. The column is
    // checked against the row's own length rather than ColCount, because heading rows and rows
    // without flexibility shares hold fewer cells than the table has columns.
    static const TKJCell kEmpty;
    if (ARow < 0 || ARow >= RowCount()) {
        return kEmpty;
    }
    const std::vector<TKJCell>& row = FRows[static_cast<std::size_t>(ARow)];
    return ACol >= 0 && ACol < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(ACol)] : kEmpty;
}

void SetSampleNotes(TKJResultTable& ATable, const TKJVars& AVars) {
    ATable.FWeightNote = AVars.GetRecWeightText();
    ATable.FFilterNote = AVars.GetRecFilterText();
    ATable.FFilteredN = AVars.FRecCountFN;
}

std::string TKJResultTable::NotesLine() const {
    // The weight and filter texts are joined with nothing between them, after a leading line
    // break.
    return "\n" + FWeightNote + FFilterNote;
}

TKJComparisonTable ComparisonTable(const TKJConjScenario& AShown, const TKJSimResult& AShownResult,
                                   const TKJConjScenario& ACompared, const TKJSimResult& AComparedResult,
                                   const TKJSwitchingTable& ASwitching, const TKJVars& AVars) {
    TKJComparisonTable table;
    table.FTitle = "[PL]Porównanie[EN]Comparison";
    // Column 0 gets an empty header here, and its "%" goes into FColumnShares; ComparisonSheet
    // later renames the header.
    table.FColumns.push_back({std::string(), false}); // over the shown offers' shares
    table.FColumnShares.push_back(TKJCell::Label("%"));
    for (int l = 0; l < ACompared.Count(); ++l) {
        const TKJConjOffer& offer = *ACompared.Offer(l);
        table.FColumns.push_back({offer.GetAllAttrText(-1), false});
        table.FColumnShares.push_back(TKJCell::Number(TKJCellKind::Share, AComparedResult.Offer(l).FPref, 2));
    }
    for (int k = 0; k < AShown.Count(); ++k) {
        std::vector<TKJCell> row{TKJCell::Number(TKJCellKind::Share, AShownResult.Offer(k).FPref, 2)};
        for (int l = 0; l < ACompared.Count(); ++l) {
            // A shown or compared index beyond the switching table's size, or a pair with no
            // value, gives an empty Percentage cell, which Text() writes as an empty string.
            const bool has = k < ASwitching.FRows && l < ASwitching.FCols && ASwitching.HasValue(k, l);
            row.push_back(TKJCell::Number(TKJCellKind::Percentage,
                                          has ? std::optional<double>(ASwitching.Value(k, l)) : std::nullopt, 2));
        }
        table.FRows.push_back(std::move(row));
    }
    SetSampleNotes(table, AVars);
    return table;
}

TKJResultTable ComparisonSheet(const TKJComparisonTable& ATable) {
    // The copy keeps only the TKJResultTable part, so FColumnShares has to be inserted below as
    // row 0. Shown offer k then lands in row k+1.
    TKJResultTable sheet = ATable;
    if (!sheet.FColumns.empty()) {
        sheet.FColumns[0].FName = "%";
    }
    sheet.FRows.insert(sheet.FRows.begin(), ATable.FColumnShares);
    return sheet;
}

// ATable is taken by value, so the caller's table is left untouched. Heading rows are numbered
// too, so with three rows the new cells read "1", "2" and "3".
TKJResultTable NumberedRows(TKJResultTable ATable) {
    ATable.FColumns.insert(ATable.FColumns.begin(), {"[PL]Nr[EN]No.", true});
    for (std::size_t r = 0; r < ATable.FRows.size(); ++r) {
        ATable.FRows[r].insert(ATable.FRows[r].begin(), TKJCell::Label(std::to_string(r + 1)));
    }
    return ATable;
}

TKJResultTable FlexTable(const TKJConjScenario& AShown, const TKJSimResult& AFlex, const TKJConjAttr& AAttr,
                         const TKJVars& AVars) {
    TKJResultTable table;
    table.FTitle = "[PL]Elastyczność[EN]Flexibility";
    // One column per level, from FLvlCount; a row's length follows its share vector instead, which
    // can differ from the column count.
    for (int f = 0; f < AAttr.FLvlCount; ++f) {
        table.FColumns.push_back({AAttr.GetLvlLabelEx(f), false});
    }
    for (int i = 0; i < AShown.Count(); ++i) {
        std::vector<TKJCell> row;
        // An offer that AFlex has no shares for still gets a row, but with no cells.
        if (const std::vector<double>* shares = OfferFlexShares(AFlex, i)) {
            for (const double share : *shares) {
                row.push_back(TKJCell::Number(TKJCellKind::Share, share, 2, true));
            }
        }
        table.FRows.push_back(std::move(row));
    }
    SetSampleNotes(table, AVars);
    return table;
}

TKJGroupsTable GroupsTable(const TKJSimResult& AShown, const TKJSimResult* ACompared, const TKJAttrGroupList& AGroups,
                           const TKJVars& AVars) {
    TKJGroupsTable table;
    table.FTitle = "[PL]Grupy produktów[EN]Product groups";
    table.FColumns = {{"[PL]Grupa[EN]Group", true}, {"[PL]Udział[EN]Share", true}, {"[PL]Różnica[EN]Diff.", true}};
    table.FCompared = ACompared != nullptr;
    for (int g = 0; g < AGroups.Count(); ++g) {
        const TKJAttrGroup& group = *AGroups.At(g);
        table.FRows.push_back({TKJCell::Label(group.GetName(), true)});
        double positiveSum = 0;
        // Because the loop condition includes ACompared, positiveSum stays 0 without a comparison.
        // It sums the group's positive differences only: shown 0.4/0.6 against compared 0.3/0.7
        // gives +0.1 and -0.1, so positiveSum is 0.1, the threshold is 0.01, and both cells are
        // strong.
        for (int i = 0; ACompared != nullptr && i < group.Count(); ++i) {
            positiveSum += std::max(GroupItemShare(AShown, g, i) - GroupItemShare(*ACompared, g, i), 0.0);
        }
        for (int i = 0; i < group.Count(); ++i) {
            const double share = GroupItemShare(AShown, g, i);
            std::vector<TKJCell> row{TKJCell::Label(group.At(i)->GetName()),
                                     TKJCell::Number(TKJCellKind::Share, share, 2, true)};
            if (ACompared != nullptr) {
                row.push_back(DiffCell(share - GroupItemShare(*ACompared, g, i), positiveSum));
            }
            table.FRows.push_back(std::move(row));
        }
    }
    SetSampleNotes(table, AVars);
    return table;
}

TKJSofBTable SofBTable(const TKJConjScenario& AShown, const TKJSimResult& AResult, const TKJVars& AVars) {
    TKJSofBTable table;
    table.FTitle = "[PL]Źródła preferencji[EN]Source of business";
    table.FColumns.push_back({"N", false});
    for (int v = 0; v < AVars.Count(); ++v) {
        if (const TKJVarCAT* var = AVars.AtCAT(v)) {
            const int values = std::max(var->FValCount, 0);
            // FFirstCol is taken before the categories are pushed. With two categorical variables
            // of 2 and 3 categories, they start at columns 1 and 3, and ColCount ends at 6.
            table.FVariables.push_back({var->GetName(), table.ColCount(), values});
            for (int c = 0; c < values; ++c) {
                table.FColumns.push_back({var->GetValLabel(c), false});
            }
        }
    }
    for (int i = 0; i < AShown.Count(); ++i) {
        const bool active = AShown.Offer(i)->FActive;
        const std::optional<int> n = OfferSofBBaseN(AResult, i);
        // The N cell needs both an active offer and a base in the result; otherwise it holds "-".
        std::vector<TKJCell> row{active && n ? TKJCell::Number(TKJCellKind::Count, *n, 0) : TKJCell::Label("-")};
        for (int c = 1; c < table.ColCount(); ++c) {
            // Column c reads category slot c-1, which numbers the categories of all variables end
            // to end, in the same order as the columns.
            row.push_back(active ? TKJCell::Number(TKJCellKind::Share,
                                                   OfferSofBShare(AResult, i, static_cast<std::size_t>(c - 1)), 0, true)
                                 : TKJCell::Label("-"));
        }
        table.FRows.push_back(std::move(row));
    }
    SetSampleNotes(table, AVars);
    return table;
}

} // namespace kj

namespace kj {

TKJResultTable PrefTable(const TKJConjScenario& AShown, const TKJSimResult& AShownResult,
                         const TKJConjScenario* ACompared, const TKJSimResult* AComparedResult, const TKJConj& AConj,
                         const TKJVars& AVars) {
    // Dropping ACompared when its result is missing lets the single ACompared check below govern
    // the difference column, the brand lookups and positiveSum.
    if (AComparedResult == nullptr) {
        ACompared = nullptr;
    }
    TKJResultTable table;
    table.FTitle = "[PL]Preferencje[EN]Preferences";
    table.FColumns.push_back({"[PL]Nr[EN]No.", true});
    for (int a = 0; a < AConj.Count(); ++a) {
        table.FColumns.push_back({AConj.At(a)->GetName(), false});
    }
    table.FColumns.push_back({"[PL]Udział[EN]Share", true});
    if (ACompared != nullptr) {
        table.FColumns.push_back({"[PL]Różnica[EN]Diff.", true});
    }
    if (AConj.FAllowAvgUtils) {
        for (const char* name : {"[PL]ŚU ogółem[EN]AU Total", "[PL]ŚU P[EN]AU P", "[PL]ŚU NP[EN]AU NP"}) {
            table.FColumns.push_back({name, true});
        }
    }
    const auto brandOf = [&AShown](int AIdx) { return AShown.Offer(AIdx)->GetBrandLvl(); };
    const auto brandDiff = [&](int AIdx) {
        // Compares the preference that each scenario gives to the brand level of the shown
        // scenario's offer AIdx.
        return AShown.GetPrefByAttr0Idx(AShownResult, brandOf(AIdx)) -
               ACompared->GetPrefByAttr0Idx(*AComparedResult, brandOf(AIdx));
    };
    // The brand differences count once per run of offers of one brand.
    double positiveSum = 0;
    // Only the first offer of a run of adjacent offers with the same brand is counted. For brands
    // A, A, B with differences +0.05 for A and -0.05 for B, positiveSum is 0.05. A brand that
    // recurs after a different one is counted again.
    for (int i = 0; ACompared != nullptr && i < AShown.Count(); ++i) {
        if (i == 0 || brandOf(i) != brandOf(i - 1)) {
            positiveSum += std::max(brandDiff(i), 0.0);
        }
    }
    for (int i = 0; i < AShown.Count(); ++i) {
        const TKJConjOffer& offer = *AShown.Offer(i);
        const TKJOfferResult& figures = AShownResult.Offer(i);
        std::vector<TKJCell> row{TKJCell::Label(std::to_string(i + 1))};
        for (int a = 0; a < AConj.Count(); ++a) {
            const TKJConjAttr* attr = AConj.At(a);
            const auto ai = static_cast<std::size_t>(a);
            // The cell is empty when the offer holds fewer levels than the project has attributes.
            // NUM attributes take their label from the stored level value; the others take it from
            // GetAttrLvlInt(a).FL1.
            row.push_back(TKJCell::Label(ai >= offer.FAttrLvl.size() ? std::string()
                                         : attr->IsNUM()             ? attr->GetLvlLabel(offer.FAttrLvl[ai])
                                                         : attr->GetLvlLabelEx(offer.GetAttrLvlInt(a).FL1)));
        }
        row.push_back(offer.FActive ? TKJCell::Number(TKJCellKind::Share, figures.FPref, 2, true)
                                    : TKJCell::Label("-"));
        if (ACompared != nullptr) {
            // "^" marks an offer whose brand equals the one directly above it, because the
            // difference shown in the run's first row already covers it.
            row.push_back(i > 0 && brandOf(i) == brandOf(i - 1) ? TKJCell::Label("^")
                                                                : DiffCell(brandDiff(i), positiveSum));
        }
        // Reads slots 1 to 3 of FMeanUtil and FMeanUtilBase, in the order of the columns Total, P
        // and NP. A mean is written only for an active offer with a nonzero base.
        for (std::size_t j = 1; AConj.FAllowAvgUtils && j <= 3; ++j) {
            const bool defined = offer.FActive && figures.FMeanUtilBase[j] != 0;
            row.push_back(defined ? TKJCell::Number(TKJCellKind::Utility, figures.FMeanUtil[j], 2)
                                  : TKJCell::Label("-"));
        }
        table.FRows.push_back(std::move(row));
    }
    SetSampleNotes(table, AVars);
    return table;
}

TKJResultTable SurveyVarsTable(const TKJVars& AVars) {
    TKJResultTable table;
    table.FTitle = "[PL]Zmienne[EN]Variables";
    table.FColumns = {
        {"[PL]Kod[EN]Code", true}, {"[PL]Zmienne[EN]Variables", true}, {"[PL]Liczebność[EN]Frequency", true}};
    for (int v = 0; v < AVars.Count(); ++v) {
        const TKJVarCAT* var = AVars.AtCAT(v);
        if (var == nullptr) {
            continue;
        }
        // A heading row has two cells: an empty code and the variable's name in bold.
        table.FRows.push_back({TKJCell::Label({}), TKJCell::Label(var->GetName(), true)});
        for (int k = 0; k < std::max(0, var->FValCount); ++k) {
            const auto i = static_cast<std::size_t>(k);
            std::vector<TKJCell> row{
                TKJCell::Label(i < var->FValValue.size() ? std::to_string(var->FValValue[i]) : std::string()),
                TKJCell::Label(var->GetValLabel(k))};
            // With no weight in the filtered records the shares are undefined.
            if (AVars.FRecCountWF > 0 && i < var->FValFreqsWF.size()) {
                // A weighted frequency of 30 out of a filtered weight of 120 gives 0.25, which is
                // written with one decimal as a percentage with "%".
                row.push_back(TKJCell::Number(TKJCellKind::Share, var->FValFreqsWF[i] / AVars.FRecCountWF, 1, true));
            } else {
                row.push_back(TKJCell::Label("-"));
            }
            table.FRows.push_back(std::move(row));
        }
    }
    SetSampleNotes(table, AVars);
    return table;
}

TKJResultTable AttributesTable(const TKJConj& AConj, bool ARaw, const TKJVars& AVars) {
    TKJResultTable table;
    table.FTitle = "[PL]Atrybuty conjoint[EN]Conjoint Attributes";
    table.FColumns = {{"[PL]Nr[EN]No.", true},
                      {"[PL]Atrybuty conjoint[EN]Conjoint Attributes", true},
                      {"[PL]Ważność / Użyteczność[EN]Importance / Utility", true}};
    for (int a = 0; a < AConj.Count(); ++a) {
        const TKJConjAttr& attr = *AConj.At(a);
        TKJCell importance = TKJCell::Number(TKJCellKind::Share, attr.FAttrImportance, 2, true);
        importance.FStrong = true;
        table.FRows.push_back({TKJCell::Label({}), TKJCell::Label(attr.GetName(), true), importance});
        for (int l = 0; l < std::max(0, attr.FLvlCount); ++l) {
            const auto li = static_cast<std::size_t>(l);
            double u = li < attr.FLvlUtil.size() ? attr.FLvlUtil[li] : 0.0;
            // A level utility that is not finite or fails IsValidValue is written as 0, just like
            // a level missing from FLvlUtil.
            if (!std::isfinite(u) || !IsValidValue(u)) {
                u = 0.0;
            }
            // The raw scale adds FMinUtil only when it is negative and valid. For example, a
            // utility of 0.5 with FMinUtil -1.2 becomes -0.7.
            if (ARaw && AConj.FMinUtil < 0 && IsValidValue(AConj.FMinUtil)) {
                u += AConj.FMinUtil;
            }
            table.FRows.push_back({TKJCell::Label(std::to_string(l + 1)), TKJCell::Label(attr.GetLvlLabelEx(l)),
                                   TKJCell::Number(TKJCellKind::Utility, u, 3)});
        }
    }
    SetSampleNotes(table, AVars);
    return table;
}

TKJResultTable MarketTable(const TKJConjScenario& AMarket, const TKJSimResult& AResult, const TKJConj& AConj,
                           const TKJVars& AVars) {
    TKJResultTable table = PrefTable(AMarket, AResult, nullptr, nullptr, AConj, AVars);
    table.FTitle = "[PL]Aktualny rynek[EN]Current market";
    // In PrefTable's layout the share sits after "No." and one column per attribute, so with 3
    // attributes shareCol is 4. Without a comparison there is no difference column before it, and
    // the average-utility columns after it are dropped because only the share column is carried
    // over.
    const auto shareCol = static_cast<std::size_t>(1 + AConj.Count());
    // After the levels: on the market, the cost range, the entered share; the simulated share stays.
    std::vector<TKJColumn> columns(table.FColumns.begin(),
                                   table.FColumns.begin() + static_cast<std::ptrdiff_t>(shareCol));
    columns.push_back({"[PL]Na rynku[EN]On the market", true});
    if (AConj.FAllowCostRep) {
        columns.push_back({"[PL]Min – maks.[EN]Min - Max", true});
    }
    columns.push_back({"[PL]Aktualny udział[EN]Current share", true});
    columns.push_back(table.FColumns[shareCol]);
    table.FColumns = std::move(columns);
    for (int i = 0; i < AMarket.Count(); ++i) {
        const TKJConjOffer& offer = *AMarket.Offer(i);
        // Relies on PrefTable having built one row per market offer, in the same order, with at
        // least shareCol+1 cells.
        std::vector<TKJCell>& row = table.FRows[static_cast<std::size_t>(i)];
        std::vector<TKJCell> cells(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(shareCol));
        cells.push_back(TKJCell::Label(yac::LangStr(offer.FActive ? "[PL]tak[EN]yes" : "[PL]nie[EN]no")));
        if (AConj.FAllowCostRep) {
            cells.push_back(TKJCell::Label(offer.GetOfferCostText()));
        }
        // The entered share is FBaseParams[0]; a value of zero or less leaves the cell empty.
        const double entered = offer.FBaseParams[0];
        cells.push_back(
            TKJCell::Number(TKJCellKind::Percentage, entered > 0 ? std::optional<double>(entered) : std::nullopt, 2));
        cells.push_back(row[shareCol]);
        row = std::move(cells);
    }
    return table;
}

TKJResultTable UserReportTable(const TKJUserRep& ARep, const TKJVars& AVars) {
    TKJResultTable table;
    table.FTitle = "[PL]Raport użytkownika[EN]User report";
    table.FColumns = {{"[PL]Pole[EN]Field", true}, {"[PL]Wartość[EN]Value", true}, {"[PL]Odn.[EN]Ref.", true}};
    for (int i = 0; i < ARep.Count(); ++i) {
        const TKJUserRepField& field = *ARep.At(i);
        // Hidden fields are skipped, but each reference keeps the field's index i. A field at
        // index 3 is "F3" even when an earlier field is hidden.
        if (!field.FVisible) {
            continue;
        }
        if (field.Kind() == TKJUserRepFieldKind::Section) {
            table.FRows.push_back({TKJCell::Label(yac::LangStr(field.FName), true)});
            continue;
        }
        // An attribute field shows the picked offer's level; the others their number.
        const std::string text = field.GetGridCalcText();
        // A non-empty calculated text marks a calculated field, whose number is FCalcResult
        // written as Money with two decimals. An uncalculated field carries its empty text as a
        // label.
        const bool number = !text.empty() && field.Kind() != TKJUserRepFieldKind::Attribute;
        table.FRows.push_back(
            {TKJCell::Label(yac::LangStr(field.FName)),
             number ? TKJCell::Number(TKJCellKind::Money, field.FCalcResult, 2) : TKJCell::Label(text),
             TKJCell::Label("F" + std::to_string(i))});
    }
    SetSampleNotes(table, AVars);
    return table;
}

} // namespace kj
