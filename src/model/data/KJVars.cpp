/*
 * Holds the survey model: categorical variables and respondent weights read from a definition
 * stream, their per-record values decoded from a fixed-width record table, and the value and
 * weight choices that decide which records pass and what the per-value frequencies are.
 * TKJVars::LoadStream builds a fresh model from "VarsCATDef" and "RecWeight" definitions and swaps
 * it in only once the whole definition is read. GetDataStream hands the record block to a
 * TKJVarsDecoder, which fills its own arrays and, through Commit, moves them into the variables
 * and weights and resets every filter to pass. Each Choose operation changes FValFilter or
 * FRecWeight and then recomputes in a fixed order: each affected variable's per-record flags, then
 * the records' filter and counts, then the frequencies, which read that record filter. Each such
 * recomputation also bumps FChoiceVersion.
 */
#include "model/data/KJVars.h"

#include <algorithm>
#include <utility>

#include "model/data/KJRecordTable.h"
#include "xr/XRDialogs.h"
#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"
#include "yac/YACLangStr.h"
#include "yac/YDSScanner.h"

namespace kj {

// ---------------------------------------------------------------------------------------------------
// TKJVar, TKJVarCAT

std::string TKJVar::GetName() const {
    return yac::LangStr(FName);
}

// A negative count is clamped to 0. Labels and codes keep their existing entries on resize, while
// frequencies and filter flags are zeroed in every slot, so each value is unchosen until
// SetFilterState or a Choose operation sets its flag.
void TKJVarCAT::SetValCount(int AValCount) {
    const auto n = static_cast<std::size_t>(AValCount < 0 ? 0 : AValCount);
    FValCount = static_cast<std::int32_t>(n);
    FValLabel.resize(n);
    FValValue.resize(n);
    FValFreqsU.assign(n, 0.0);
    FValFreqsW.assign(n, 0.0);
    FValFreqsWF.assign(n, 0.0);
    FValFilter.assign(n, 0);
}

// An index outside the labels is reported through yac::Expects, and the result is then an empty
// string.
std::string TKJVarCAT::GetValLabel(int AIdx) const {
    if (!yac::Expects(AIdx >= 0 && static_cast<std::size_t>(AIdx) < FValLabel.size(), "GetValLabel: value index")) {
        return {};
    }
    return yac::LangStr(FValLabel[static_cast<std::size_t>(AIdx)]);
}

// Linear search where the first matching value wins. With FValValue {3, 5, 3}, code 3 gives 0,
// code 4 gives -1.
int TKJVarCAT::GetValIdx(std::int32_t AVal) const {
    for (std::size_t i = 0; i < FValValue.size(); ++i) {
        if (FValValue[i] == AVal) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Pairs each code with its value index and sorts the pairs by code, then maps every record to a
// value index. Two paths produce the same result: a direct lookup table when the codes span fewer
// than 65536, otherwise a binary search per record.
void TKJVarCAT::IndexValues() {
    // The first value of every code, then one search per record.
    std::vector<std::pair<std::int32_t, std::int32_t>> byCode;
    byCode.reserve(FValValue.size());
    for (std::size_t i = 0; i < FValValue.size(); ++i) {
        byCode.emplace_back(FValValue[i], static_cast<std::int32_t>(i));
    }
    // The sort is stable, so duplicate codes keep definition order and the lower index comes first
    // among equal codes.
    std::stable_sort(byCode.begin(), byCode.end(),
                     [](const auto& ALeft, const auto& ARight) { return ALeft.first < ARight.first; });
    // Records start at -1, which stays the answer for missing codes and for codes that no value
    // defines.
    FDataValIdx.assign(FData.size(), -1);
    // Codes within a short range (the usual case): one table entry per code.
    if (!byCode.empty() && static_cast<std::int64_t>(byCode.back().first) - byCode.front().first < 65536) {
        const std::int32_t low = byCode.front().first;
        std::vector<std::int32_t> table(static_cast<std::size_t>(byCode.back().first - low + 1), -1);
        // Walking the pairs in reverse writes the lowest index of a duplicated code last. Pairs
        // (3,0) and (3,2) write 2 first and then 0, leaving 0.
        for (auto it = byCode.rbegin(); it != byCode.rend(); ++it) {
            table[static_cast<std::size_t>(it->first - low)] = it->second; // the first value of a code last
        }
        const std::int64_t size = static_cast<std::int64_t>(table.size());
        for (std::size_t r = 0; r < FData.size(); ++r) {
            // The offset is taken in 64 bits, and codes outside [low, low + size) stay -1. Code 12
            // against low 1 and size 9 gives 11, which is out of range.
            const std::int64_t at = static_cast<std::int64_t>(FData[r]) - low;
            if (at >= 0 && at < size) {
                FDataValIdx[r] = table[static_cast<std::size_t>(at)];
            }
        }
        return;
    }
    // The wide-span path skips the missing marker explicitly before searching.
    for (std::size_t r = 0; r < FData.size(); ++r) {
        const std::int32_t code = FData[r];
        if (code == kKJMissingInt) {
            continue;
        }
        // lower_bound yields the first pair whose code is not below the record's code. The
        // equality test then rejects the case where the code itself is absent.
        const auto it = std::lower_bound(byCode.begin(), byCode.end(), code,
                                         [](const auto& ALeft, std::int32_t ARight) { return ALeft.first < ARight; });
        if (it != byCode.end() && it->first == code) {
            FDataValIdx[r] = it->second;
        }
    }
}

// A negative ARec becomes a huge size_t and fails the Expects check. The precomputed index is used
// only while it has FData's length; otherwise the value is found by linear search.
int TKJVarCAT::GetRecValIdx(int ARec) const {
    const auto r = static_cast<std::size_t>(ARec);
    if (!yac::Expects(r < FData.size(), "GetRecValIdx: record index")) {
        return -1;
    }
    if (FDataValIdx.size() == FData.size()) {
        return FDataValIdx[r];
    }
    const std::int32_t value = FData[r];
    return value == kKJMissingInt ? -1 : GetValIdx(value);
}

// The three frequency arrays are rebuilt from zero, sized like FValValue. Records with a missing
// or undefined code are skipped. A record weighs 1 without a weight and 0 past the end of the
// weight's data. Only records passing AVars.GetRecFilter add to FValFreqsWF, so the model's record
// filter must already be current. For example, a passing record with weight 2.5 adds 1 to U and
// 2.5 to W and to WF.
void TKJVarCAT::GetFreq(const TKJRecWeight* ARecWeight, const TKJVars& AVars) {
    FValFreqsU.assign(FValValue.size(), 0.0);
    FValFreqsW.assign(FValValue.size(), 0.0);
    FValFreqsWF.assign(FValValue.size(), 0.0);
    const std::size_t n = FData.size();
    for (std::size_t r = 0; r < n; ++r) {
        const int v = GetRecValIdx(static_cast<int>(r));
        if (v < 0) {
            continue;
        }
        const auto vi = static_cast<std::size_t>(v);
        double w = 1.0;
        if (ARecWeight != nullptr) {
            w = r < ARecWeight->FData.size() ? ARecWeight->FData[r] : 0.0;
        }
        FValFreqsU[vi] += 1.0;
        FValFreqsW[vi] += w;
        if (AVars.GetRecFilter(static_cast<int>(r))) {
            FValFreqsWF[vi] += w;
        }
    }
}

// When every value is chosen, all records pass, including those with missing or undefined codes.
// Otherwise a record passes only if its value's flag is set. With flags {1, 0}, a record with
// value 1 fails and one with a missing code fails.
void TKJVarCAT::SetFilter() {
    if (NoFilter()) {
        FDataF.assign(FData.size(), 1);
        return;
    }
    FDataF.assign(FData.size(), 0);
    for (std::size_t r = 0; r < FData.size(); ++r) {
        const int v = GetRecValIdx(static_cast<int>(r));
        if (v >= 0 && static_cast<std::size_t>(v) < FValFilter.size()) {
            FDataF[r] = FValFilter[static_cast<std::size_t>(v)] != 0 ? 1 : 0;
        }
    }
}

bool TKJVarCAT::NoFilter() const {
    // Only the first FValCount flags are checked. An empty flag list counts as no filter.
    for (std::size_t i = 0; i < FValFilter.size() && i < static_cast<std::size_t>(FValCount); ++i) {
        if (FValFilter[i] == 0) {
            return false;
        }
    }
    return true;
}

// Joins the labels of the chosen values with ", " and ends the text with "; ". With values A, B, C
// and only A and C chosen, the result is "A, C; ".
std::string TKJVarCAT::GetFilterText() const {
    if (NoFilter()) {
        return {};
    }
    std::string text;
    bool first = true;
    for (std::size_t i = 0; i < FValFilter.size(); ++i) {
        if (FValFilter[i] == 0) {
            continue;
        }
        if (!first) {
            text += ", ";
        }
        first = false;
        text += GetValLabel(static_cast<int>(i));
    }
    return text + "; ";
}

namespace {

// Throws one bilingual yac::EYAC at the definition's position in the scanner's file. Every refusal
// of a variable or weight definition goes through here.
[[noreturn]] void RefuseDef(const yac::TYDSScanner& AScanner, const yac::TYACTextPos& APos, const std::string& APL,
                            const std::string& AEN) {
    throw yac::EYAC("[PL]Nieprawidłowa definicja zmiennych badania: " + APL + "[EN]Invalid survey variables: " + AEN,
                    AScanner.FileName(), APos.Line(), APos.Col());
}

} // namespace

// Entries must come in the order accepted below. Scanner failures are raised by ThrowIfFailed
// before the semantic checks run. Lists longer than ValCount are accepted, and only their first
// ValCount items are kept.
void TKJVarCAT::LoadStream(yac::TYDSScanner& AScanner) {
    // The position of the token before the body is recorded so refusals point at the definition
    // itself.
    const yac::TYACTextPos defPos = AScanner.PrevToken().FPosBeg;
    AScanner.AcceptValueString("Id", FID);
    AScanner.AcceptValueString("Name", FName);
    AScanner.AcceptValueInteger("Len", FLen);
    AScanner.AcceptValueInteger("Pos", FPos);
    std::int32_t valCount = 0;
    AScanner.AcceptValueInteger("ValCount", valCount);
    yac::TYDSIntegerList values;
    // Captured before the list is accepted, so a short-list error points at where the list starts.
    const yac::TYACTextPos valuesPos = AScanner.CurToken().FPosBeg;
    AScanner.AcceptValueIntegerList("ValValue", values);
    yac::TYDSStringList labels;
    const yac::TYACTextPos labelsPos = AScanner.CurToken().FPosBeg;
    AScanner.AcceptValueStringList("ValLabel", labels);
    AScanner.ThrowIfFailed();
    const std::string who = "\"" + FID + "\": ";
    if (valCount < 0) {
        RefuseDef(AScanner, defPos, "zmienna " + who + "liczba wartości (ValCount) jest ujemna.",
                  "variable " + who + "the value count (ValCount) is negative.");
    }
    // A length of 0 means no column and allows any Pos. A positive length needs a 1-based Pos of
    // at least 1.
    if (FLen < 0 || (FLen > 0 && FPos < 1)) {
        RefuseDef(AScanner, defPos, "zmienna " + who + "pole (Pos, Len) leży poza rekordem.",
                  "variable " + who + "the field (Pos, Len) lies outside the record.");
    }
    // ValCount 3 with a 2-item ValValue throws; with a 4-item list, the fourth item is ignored.
    const auto checkList = [&](int ACount, const char* AEntry, const yac::TYACTextPos& APos) {
        if (ACount < valCount) {
            RefuseDef(AScanner, APos,
                      "zmienna " + who + "lista " + AEntry + " ma " + std::to_string(ACount) +
                          " elementów, a ValCount wynosi " + std::to_string(valCount) + ".",
                      "variable " + who + "the list " + AEntry + " has " + std::to_string(ACount) +
                          " items but ValCount is " + std::to_string(valCount) + ".");
        }
    };
    checkList(values.Count(), "ValValue", valuesPos);
    checkList(labels.Count(), "ValLabel", labelsPos);
    SetValCount(valCount);
    for (int i = 0; i < valCount; ++i) {
        FValValue[static_cast<std::size_t>(i)] = values.At(i);
        FValLabel[static_cast<std::size_t>(i)] = labels.At(i);
    }
    AScanner.AcceptDefEndInstrSep();
}

void TKJRecWeight::LoadStream(yac::TYDSScanner& AScanner) {
    const yac::TYACTextPos defPos = AScanner.PrevToken().FPosBeg;
    AScanner.AcceptValueString("Name", FName);
    AScanner.AcceptValueInteger("Len", FLen);
    AScanner.AcceptValueInteger("Pos", FPos);
    AScanner.ThrowIfFailed();
    // Uses the same field rule as variables; a weight with FLen 0 has no column in the record
    // table.
    if (FLen < 0 || (FLen > 0 && FPos < 1)) {
        const std::string who = "\"" + FName + "\": ";
        RefuseDef(AScanner, defPos, "waga " + who + "pole (Pos, Len) leży poza rekordem.",
                  "weight " + who + "the field (Pos, Len) lies outside the record.");
    }
    AScanner.AcceptDefEndInstrSep();
}

// ---------------------------------------------------------------------------------------------------
// TKJRecWeight, TKJRecWeightList

std::string TKJRecWeight::GetName() const {
    return yac::LangStr(FName);
}

TKJRecWeight* TKJRecWeightList::At(int AIdx) const {
    if (AIdx < 0 || static_cast<std::size_t>(AIdx) >= FItems.size()) {
        return nullptr;
    }
    return FItems[static_cast<std::size_t>(AIdx)].get();
}

TKJRecWeight& TKJRecWeightList::Add(std::unique_ptr<TKJRecWeight> AWeight) {
    FItems.push_back(std::move(AWeight));
    return *FItems.back();
}

// Compares pointers, not contents. A null pointer or one this list does not hold gives -1.
int TKJRecWeightList::IndexOf(const TKJRecWeight* AWeight) const {
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].get() == AWeight) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------------
// TKJVars

TKJVars::TKJVars(const TKJVars& AOther)
    : FRecCount(AOther.FRecCount), FRecCountWN(AOther.FRecCountWN), FRecCountFN(AOther.FRecCountFN),
      FRecCountW(AOther.FRecCountW), FRecCountF(AOther.FRecCountF), FRecCountWF(AOther.FRecCountWF),
      FRecFilter(AOther.FRecFilter), FSkipRecFilter(AOther.FSkipRecFilter), FSkipRecWeight(AOther.FSkipRecWeight),
      FVars(AOther.FVars), FChoiceVersion(AOther.FChoiceVersion) {
    // The active weight is re-pointed by its index in the source list. When the source has no
    // active weight, IndexOf gives -1 and At(-1) gives nullptr. Without a source list, FRecWeight
    // stays nullptr.
    if (AOther.FRecWeightList) {
        FRecWeightList = std::make_unique<TKJRecWeightList>(*AOther.FRecWeightList);
        FRecWeight = FRecWeightList->At(AOther.FRecWeightList->IndexOf(AOther.FRecWeight));
    }
}

TKJVars& TKJVars::operator=(const TKJVars& AOther) {
    if (this != &AOther) {
        // The copy is built first, so a throwing copy leaves this model untouched before the
        // move-assignment.
        TKJVars copy(AOther);
        *this = std::move(copy);
    }
    return *this;
}

void TKJVars::LoadStream(yac::TYDSScanner& AScanner, const std::string& AFileName) {
    (void)AFileName; // messages name the scanner's file
    // Everything is read into a separate model and moved in only after ThrowIfFailed succeeds.
    // Records, filter flags and the active weight of the old model are all replaced by the fresh,
    // data-less state.
    TKJVars fresh;
    // "RecCount" must precede the definitions.
    AScanner.AcceptValueInteger("RecCount", fresh.FRecCount);
    while (!AScanner.AcceptDefEnd()) {
        if (AScanner.AcceptDef("VarsCATDef")) {
            auto var = std::make_unique<TKJVarCAT>();
            var->LoadStream(AScanner);
            fresh.Add(std::move(var));
        } else if (AScanner.AcceptDef("RecWeight")) {
            // The list is created on the first weight, so a project without weights keeps
            // FRecWeightList null and WeightCount 0.
            if (!fresh.FRecWeightList) {
                fresh.FRecWeightList = std::make_unique<TKJRecWeightList>();
            }
            auto weight = std::make_unique<TKJRecWeight>();
            weight->LoadStream(AScanner);
            fresh.FRecWeightList->Add(std::move(weight));
        } else {
            // The loop stops at the first definition it does not know.
            AScanner.UnexpectedInDef();
            break;
        }
    }
    AScanner.ExpectInstrSep();
    AScanner.ThrowIfFailed();
    *this = std::move(fresh);
}

// Also resets FChoiceVersion to 0 and drops the weight list.
void TKJVars::Clear() {
    *this = TKJVars();
}

TKJVar* TKJVars::At(int AIdx) const {
    if (AIdx < 0 || static_cast<std::size_t>(AIdx) >= FVars.size()) {
        return nullptr;
    }
    return FVars[static_cast<std::size_t>(AIdx)].get();
}

TKJVarCAT* TKJVars::AtCAT(int AIdx) const {
    // A non-categorical variable casts to nullptr, and an out-of-range index already gives nullptr
    // from At.
    return dynamic_cast<TKJVarCAT*>(At(AIdx));
}

TKJVar& TKJVars::Add(std::unique_ptr<TKJVar> AVar) {
    FVars.push_back(std::move(AVar));
    return *FVars.back();
}

void TKJVars::SetActiveWeight(int AIdx) {
    FRecWeight = FRecWeightList ? FRecWeightList->At(AIdx) : nullptr;
}

int TKJVars::ActiveWeightIdx() const {
    if (!FRecWeightList || FRecWeight == nullptr) {
        return -1;
    }
    return FRecWeightList->IndexOf(FRecWeight);
}

int TKJVars::GetValCountSum() const {
    int sum = 0;
    for (const auto& var : FVars) {
        sum += var->GetValCount();
    }
    return sum;
}

// Must follow SetFilter, because each variable's GetFreq reads the record filter through
// GetRecFilter.
void TKJVars::GetFreq() {
    for (auto& var : FVars) {
        var->GetFreq(FRecWeight, *this);
    }
}

// Recomputes the record flags and counts. The loop runs over FRecFilter's length, and FRecCountF
// and FRecCountW are simply copied from FRecCount. With flags 1, 0, 1 and weights 2, 5, 0.5,
// FRecCountFN is 2 and FRecCountWF is 2.5.
void TKJVars::SetFilter() {
    FRecCountWN = 0;
    FRecCountFN = 0;
    FRecCountF = FRecCount;
    FRecCountW = FRecCount;
    FRecCountWF = 0;
    const auto n = FRecFilter.size();
    for (std::size_t r = 0; r < n; ++r) {
        bool pass = true;
        for (const auto& var : FVars) {
            // A record passes only if every variable passes it, and a variable whose flags are
            // shorter fails it. With no variables, every record passes.
            if (r >= var->FDataF.size() || var->FDataF[r] == 0) {
                pass = false;
                break;
            }
        }
        FRecFilter[r] = pass ? 1 : 0;
        ++FRecCountWN;
        // GetRecFilter and GetRecWeight apply FSkipRecFilter and FSkipRecWeight, which the
        // per-record FRecFilter flag above does not.
        if (GetRecFilter(static_cast<int>(r))) {
            ++FRecCountFN;
            FRecCountWF += GetRecWeight(static_cast<int>(r));
        }
    }
}

// Sets every record, per-record variable and value flag at once but recomputes neither counts nor
// frequencies. Passing false leaves every value unchosen.
void TKJVars::SetFilterState(bool AState) {
    const std::uint8_t flag = AState ? 1 : 0;
    FRecFilter.assign(FRecFilter.size(), flag);
    for (auto& var : FVars) {
        var->FDataF.assign(var->FDataF.size(), flag);
        if (auto* cat = dynamic_cast<TKJVarCAT*>(var.get())) {
            cat->FValFilter.assign(cat->FValFilter.size(), flag);
        }
    }
}

// Any negative AVarIdx refreshes every variable. The order matters: variable flags feed the record
// filter, which GetFreq then reads.
void TKJVars::RecalcFilter(int AVarIdx) {
    for (int v = 0; v < Count(); ++v) {
        if (AVarIdx < 0 || v == AVarIdx) {
            FVars[static_cast<std::size_t>(v)]->SetFilter();
        }
    }
    SetFilter();
    GetFreq();
    ++FChoiceVersion;
}

// The index must lie within both FValCount and the flag array. Only one flag is changed on a copy,
// and ChooseValues applies the last-value rule and the recompute.
bool TKJVars::ChooseValue(int AVarIdx, int AValIdx, bool AChosen) {
    TKJVarCAT* var = AtCAT(AVarIdx);
    if (var == nullptr || AValIdx < 0 || AValIdx >= var->FValCount ||
        static_cast<std::size_t>(AValIdx) >= var->FValFilter.size()) {
        return false;
    }
    std::vector<std::uint8_t> chosen(var->FValFilter);
    chosen[static_cast<std::size_t>(AValIdx)] = AChosen ? 1 : 0;
    return ChooseValues(AVarIdx, chosen);
}

bool TKJVars::ChooseValues(int AVarIdx, const std::vector<std::uint8_t>& AChosen) {
    TKJVarCAT* var = AtCAT(AVarIdx);
    if (var == nullptr) {
        return false;
    }
    // A negative FValCount counts as 0. Flags past this count keep their old state.
    const auto count = std::min(var->FValFilter.size(), static_cast<std::size_t>(std::max(var->FValCount, 0)));
    std::vector<std::uint8_t> flags(var->FValFilter);
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
        // AChosen entries that are missing clear the flag. Flags {1, 1, 0} with AChosen {0, 1}
        // become {0, 1, 0}; AChosen {0, 0} leaves no value chosen and is refused.
        flags[i] = i < AChosen.size() && AChosen[i] != 0 ? 1 : 0;
        any = any || flags[i] != 0;
    }
    if (!any || flags == var->FValFilter) {
        return false; // the last chosen value stays chosen; or nothing to change
    }
    var->FValFilter = std::move(flags);
    RecalcFilter(AVarIdx);
    return true;
}

bool TKJVars::ChooseAllValues(int AVarIdx) {
    // Only a non-negative index is checked. Any negative index selects every categorical variable.
    if (AVarIdx >= 0 && AtCAT(AVarIdx) == nullptr) {
        return false;
    }
    bool changed = false;
    for (int v = 0; v < Count(); ++v) {
        TKJVarCAT* var = AtCAT(v);
        if (var == nullptr || (AVarIdx >= 0 && v != AVarIdx)) {
            continue;
        }
        // Sets every flag, including any beyond FValCount. The recompute runs only if some flag
        // was 0.
        for (std::uint8_t& flag : var->FValFilter) {
            changed = changed || flag == 0;
            flag = 1;
        }
    }
    if (changed) {
        RecalcFilter(AVarIdx);
    }
    return changed;
}

bool TKJVars::ChooseWeight(int AIdx) {
    // An out-of-range index yields nullptr, meaning no active weight, and choosing the current
    // weight again changes nothing.
    TKJRecWeight* weight = FRecWeightList ? FRecWeightList->At(AIdx) : nullptr;
    if (weight == FRecWeight) {
        return false;
    }
    FRecWeight = weight;
    // Per-variable flags do not depend on the weight, so only the record counts and frequencies
    // are redone.
    SetFilter();
    GetFreq();
    ++FChoiceVersion;
    return true;
}

// Each filtered variable adds "name: labels; ". The text is empty when no variable is filtered.
std::string TKJVars::GetRecFilterText() const {
    std::string text;
    for (const auto& var : FVars) {
        const std::string part = var->GetFilterText();
        if (!part.empty()) {
            text += var->GetName() + ": " + part;
        }
    }
    return text;
}

std::string TKJVars::GetRecWeightText() const {
    if (FRecWeight == nullptr) {
        return {};
    }
    return yac::LangStr("[PL]Waga[EN]Weight") + ": " + FRecWeight->GetName() + ". ";
}

namespace {

std::string FieldForMessage(std::string_view AField) {
    // Record fields are code-page bytes, while message text is UTF-8.
    return yac::AnsiToUtf8(AField);
}

} // namespace

TKJVarsDecoder::TKJVarsDecoder(TKJVars& AVars, std::size_t AWidth, std::int64_t ARecCount, const std::string& AFileName,
                               int AThreads)
    : FVars(AVars), FFileName(AFileName), FRecCount(static_cast<std::size_t>(std::max<std::int64_t>(ARecCount, 0))) {
    // Every column of a record table has at least one character of its own; more variables than a
    // record has characters describe another table (and would take many times the size of the block).
    const std::size_t columnCount = FVars.FVars.size() + static_cast<std::size_t>(FVars.WeightCount());
    if (columnCount > AWidth) {
        const std::string w = std::to_string(AWidth);
        const std::string c = std::to_string(columnCount);
        const auto chars = static_cast<long long>(AWidth);
        throw yac::EYAC("[PL]Rekord tabeli danych ma tylko " + w + " " +
                            std::string(yac::NounForm(chars, yac::kCharactersPL, yac::LangPL)) +
                            ", a liczba zmiennych i wag w projekcie wynosi " + c +
                            ".[EN]A record of the data table holds only " + w + " " +
                            std::string(yac::NounForm(chars, yac::kCharactersEN, yac::LangEN)) +
                            " but the project defines " + c + " variables and weights.",
                        AFileName);
    }
    // Decode into fresh arrays; the model takes them only when every record has been read.
    const int weightCount = FVars.WeightCount();
    // One array per weight. Weights with a column are listed apart from those without one (FLen
    // 0), which DecodeRecord never writes.
    FWeightData.resize(static_cast<std::size_t>(weightCount));
    std::vector<std::vector<double>*> weights;
    std::vector<std::vector<double>*> unread;
    for (int w = 0; w < weightCount; ++w) {
        (FVars.FRecWeightList->At(w)->FLen > 0 ? weights : unread).push_back(&FWeightData[static_cast<std::size_t>(w)]);
    }
    SizeArrays(weights, unread, FRecCount, 0.0, AThreads);
    // One code array per variable.
    FVarData.resize(FVars.FVars.size());
    std::vector<std::vector<std::int32_t>*> codes;
    for (auto& data : FVarData) {
        codes.push_back(&data);
    }
    SizeArrays(codes, {}, FRecCount, 0, AThreads);
}

template <bool Throw>
bool TKJVarsDecoder::DecodeRecord(std::string_view ARecord, std::size_t AR) {
    // Records are reported 1-based. Weights are decoded before variables, so the message names the
    // first bad field in that order.
    const int line = static_cast<int>(AR + 1);
    for (std::size_t w = 0; w < FWeightData.size(); ++w) {
        const TKJRecWeight& weight = *FVars.FRecWeightList->At(static_cast<int>(w));
        if (weight.FLen <= 0) {
            continue;
        }
        const std::string_view field = RecordField(ARecord, weight.FPos, weight.FLen);
        double value = 0;
        // A plain decimal is tried first, then a float with any decimal separator.
        if (!yac::ParsePlainDecimal(field, value) && !ParseFloatAnySep(field, value)) {
            if constexpr (Throw) {
                const std::string name = weight.FName;
                throw yac::EYAC("[PL]Rekord " + std::to_string(line) + ", waga \"" +
                                    yac::LangStrFor(name, yac::LangPL) + "\": wartość \"" + FieldForMessage(field) +
                                    "\" nie jest liczbą.[EN]Record " + std::to_string(line) + ", weight \"" +
                                    yac::LangStrFor(name, yac::LangEN) + "\": the value \"" + FieldForMessage(field) +
                                    "\" is not a number.",
                                FFileName, line, weight.FPos);
            }
            return false;
        }
        // Each record writes only its own slot in the pre-sized arrays, so runs decoded on
        // different threads touch separate elements.
        FWeightData[w][AR] = value;
    }
    for (std::size_t v = 0; v < FVarData.size(); ++v) {
        const TKJVar& var = *FVars.FVars[v];
        const std::string_view field = RecordField(ARecord, var.FPos, var.FLen);
        std::int32_t value = kKJMissingInt;
        // An empty field stays kKJMissingInt, while any other text must parse as an int32.
        if (!field.empty() && !ParseInt32(field, value)) {
            if constexpr (Throw) {
                throw yac::EYAC("[PL]Rekord " + std::to_string(line) + ", zmienna \"" + var.FID + "\": wartość \"" +
                                    FieldForMessage(field) + "\" nie jest liczbą całkowitą.[EN]Record " +
                                    std::to_string(line) + ", variable \"" + var.FID + "\": the value \"" +
                                    FieldForMessage(field) + "\" is not an integer.",
                                FFileName, line, var.FPos);
            }
            return false;
        }
        FVarData[v][AR] = value;
    }
    return true;
}

// Records lie back to back at a stride of AWidth. The returned index is absolute (AFirst-based),
// matching what ThrowMalformed expects.
std::int64_t TKJVarsDecoder::Decode(const char* ARecords, std::size_t AWidth, std::int64_t AFirst,
                                    std::int64_t ACount) {
    for (std::int64_t i = 0; i < ACount; ++i) {
        const std::string_view record(ARecords + static_cast<std::size_t>(i) * AWidth, AWidth);
        if (!DecodeRecord<false>(record, static_cast<std::size_t>(AFirst + i))) {
            return AFirst + i;
        }
    }
    return -1;
}

void TKJVarsDecoder::ThrowMalformed(std::string_view ARecord, std::int64_t AIndex) {
    // Reruns the record in throwing mode so the message names the field. The generic message below
    // is used only if that rerun raises nothing.
    DecodeRecord<true>(ARecord, static_cast<std::size_t>(AIndex));
    throw yac::EYAC("[PL]Rekord " + std::to_string(AIndex + 1) + " jest nieprawidłowy.[EN]Record " +
                        std::to_string(AIndex + 1) + " is malformed.",
                    FFileName);
}

// Moves the arrays out of the decoder, so it is to be called once. Categorical variables are then
// indexed, every value is chosen, and the counts are computed.
void TKJVarsDecoder::Commit() {
    const int weightCount = FVars.WeightCount();
    for (int w = 0; w < weightCount; ++w) {
        FVars.FRecWeightList->At(w)->FData = std::move(FWeightData[static_cast<std::size_t>(w)]);
    }
    for (std::size_t v = 0; v < FVars.FVars.size(); ++v) {
        FVars.FVars[v]->FData = std::move(FVarData[v]);
        FVars.FVars[v]->FDataF.assign(FRecCount, 1);
        if (auto* cat = dynamic_cast<TKJVarCAT*>(FVars.FVars[v].get())) {
            cat->IndexValues();
        }
    }
    // FRecFilter must be sized to the record count because SetFilter loops over its length.
    FVars.FRecFilter.assign(FRecCount, 1);
    FVars.SetFilterState(true);
    FVars.SetFilter();
}

void TKJVars::GetDataStream(std::string_view ABlock, const std::string& AFileName, int AThreads) {
    const std::size_t width = RecordWidth(ABlock, FRecCount, AFileName);
    TKJVarsDecoder decoder(*this, width, FRecCount, AFileName);
    // The model stays unchanged until Commit, so a malformed record (bad is 0 or more) throws
    // before anything is replaced.
    const std::int64_t bad =
        DecodeRecordRuns(ABlock.data(), width, 0, FRecCount, AThreads,
                         [&decoder, width](const char* ARecords, std::int64_t AFirst, std::int64_t ACount) {
                             return decoder.Decode(ARecords, width, AFirst, ACount);
                         });
    if (bad >= 0) {
        // The bad record's text is taken at bad times width within the block.
        decoder.ThrowMalformed(ABlock.substr(static_cast<std::size_t>(bad) * width, width), bad);
    }
    decoder.Commit();
}

bool CheckSurveyID(std::string_view AFileSurveyID, std::string_view AProjectSurveyID, bool AShowMsg) {
    // Identifiers that are equal apart from case pass without any message.
    if (SameIDText(AFileSurveyID, AProjectSurveyID)) {
        return true;
    }
    if (AShowMsg) {
        const std::string ids = std::string(AFileSurveyID) + " <> " + std::string(AProjectSurveyID);
        // The identifiers are put in after the language is chosen, so that they are shown as they are.
        const bool polish = yac::CurrentLang() == yac::LangPL;
        xr::ShowErrorBox(polish ? "Nieprawidłowy identyfikator badania!\r\n\r\n" + ids +
                                      "\r\n\r\nPlik nie zostanie wczytany."
                                : "Invalid survey identifier!\r\n\r\n" + ids + "\r\n\r\nFile cannot be loaded.");
    }
    return false;
}

bool SameIDText(std::string_view ALeft, std::string_view ARight) {
    // The pure-ASCII path folds only a-z to upper case, so "abc1" equals "ABC1" and texts of
    // different length differ. Other texts are converted to the code page and compared by
    // yac::AnsiSameText.
    if (yac::IsAscii(ALeft) && yac::IsAscii(ARight)) {
        if (ALeft.size() != ARight.size()) {
            return false;
        }
        for (std::size_t i = 0; i < ALeft.size(); ++i) {
            char a = ALeft[i];
            char b = ARight[i];
            if (a >= 'a' && a <= 'z') {
                a = static_cast<char>(a - 'a' + 'A');
            }
            if (b >= 'a' && b <= 'z') {
                b = static_cast<char>(b - 'a' + 'A');
            }
            if (a != b) {
                return false;
            }
        }
        return true;
    }
    return yac::AnsiSameText(yac::Utf8ToAnsi(ALeft), yac::Utf8ToAnsi(ARight));
}

} // namespace kj
