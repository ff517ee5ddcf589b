/*
 * Holds the conjoint model: attributes (the first is the brand and categorical; the others are
 * categorical or numeric) with their levels, field positions, per-brand allowed level lists and
 * per-record utilities. LoadStream reads the definition through a scanner and checks each
 * attribute as soon as it is read, because the brand's level count bounds how many Allowed lists
 * the later attributes carry. GetDataStream decodes every record's utility columns from a
 * fixed-width block through TKJConjDecoder in parallel runs. It then shifts them so the study's
 * smallest utility is 0 and moves them into the attributes. GetAttrUtils turns these into mean
 * level utilities and importances over the filtered records.
 */
#include "model/data/KJConj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "model/data/KJRecordTable.h"
#include "model/data/KJVars.h"
#include "xr/XRStrings.h"
#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"
#include "yac/YACLangStr.h"
#include "yac/YDSScanner.h"

namespace kj {

// ---------------------------------------------------------------------------------------------------
// TKJConjAttr

const TKJConjAttrCAT* TKJConjAttr::AsCAT() const {
    // A checked downcast: returns nullptr when the attribute is of the other kind, so callers test
    // the result instead of the kind.
    return IsCAT() ? static_cast<const TKJConjAttrCAT*>(this) : nullptr;
}

const TKJConjAttrNUM* TKJConjAttr::AsNUM() const {
    return IsNUM() ? static_cast<const TKJConjAttrNUM*>(this) : nullptr;
}

TKJConjAttrCAT* TKJConjAttr::AsCAT() {
    return IsCAT() ? static_cast<TKJConjAttrCAT*>(this) : nullptr;
}

TKJConjAttrNUM* TKJConjAttr::AsNUM() {
    return IsNUM() ? static_cast<TKJConjAttrNUM*>(this) : nullptr;
}

std::string TKJConjAttr::GetName() const {
    return yac::LangStr(FName);
}

int TKJConjAttr::GetMinAllowed(int ABrandLvl) const {
    const auto b = static_cast<std::size_t>(ABrandLvl);
    // A negative brand converts to a huge index and, like an unknown brand or an empty list, gives
    // 0.
    if (b >= FAllowed.size() || FAllowed[b].empty()) {
        return 0;
    }
    // Validation keeps each list strictly ascending, so the front is the lowest allowed level and
    // the back, below, the highest.
    return FAllowed[b].front();
}

int TKJConjAttr::GetMaxAllowed(int ABrandLvl) const {
    const auto b = static_cast<std::size_t>(ABrandLvl);
    if (b >= FAllowed.size() || FAllowed[b].empty()) {
        return 0;
    }
    return FAllowed[b].back();
}

bool TKJConjAttr::IsAllowed(int ABrandLvl, int ALvlIdx) const {
    const auto b = static_cast<std::size_t>(ABrandLvl);
    if (b >= FAllowed.size()) {
        return false;
    }
    // Linear search; a brand past the lists allows nothing.
    return std::find(FAllowed[b].begin(), FAllowed[b].end(), ALvlIdx) != FAllowed[b].end();
}

int TKJConjAttr::GetLvlIdxByID(std::string_view AAttrLvlID, int AIdxIfNotFound) const {
    for (std::size_t i = 0; i < FLvlIDs.size(); ++i) {
        // IDs are compared with SameIDText. The first match wins, so of two levels with the same
        // ID only the first can be found.
        if (SameIDText(FLvlIDs[i], AAttrLvlID)) {
            return static_cast<int>(i);
        }
    }
    return AIdxIfNotFound;
}

// ---------------------------------------------------------------------------------------------------
// TKJConjAttrCAT

std::string TKJConjAttrCAT::GetLvlLabel(double AIdx) const {
    if (!std::isfinite(AIdx)) {
        return {};
    }
    // Rounds to the nearest level, so 1.6 gives level 2's label; a non-finite or out-of-range
    // value gives an empty label.
    const double rounded = std::nearbyint(AIdx);
    if (rounded < 0 || rounded >= static_cast<double>(FLvlLabel.size())) {
        return {};
    }
    return GetLvlLabelEx(static_cast<int>(rounded));
}

std::string TKJConjAttrCAT::GetLvlLabelEx(int AIdx) const {
    if (AIdx < 0 || static_cast<std::size_t>(AIdx) >= FLvlLabel.size()) {
        return {};
    }
    return yac::LangStr(FLvlLabel[static_cast<std::size_t>(AIdx)]);
}

// ---------------------------------------------------------------------------------------------------
// TKJConjAttrNUM

std::string TKJConjAttrNUM::GetLvlLabel(double AIdx) const {
    // Formats the value itself rather than looking up a level, so values between levels get labels
    // too. The prefix and postfix pass through LangStr together with the number.
    return yac::LangStr(FPrefix + xr::FloatToFixedStr(AIdx, FDecimals) + FPostfix);
}

std::string TKJConjAttrNUM::GetLvlLabelEx(int AIdx) const {
    if (AIdx < 0 || static_cast<std::size_t>(AIdx) >= FLvlValue.size()) {
        return {};
    }
    return GetLvlLabel(FLvlValue[static_cast<std::size_t>(AIdx)]);
}

// ---------------------------------------------------------------------------------------------------
// TKJConj

TKJConjAttr* TKJConj::At(int AIdx) const {
    // An out-of-range index returns nullptr; ValidateModel relies on this to catch a bad price
    // index.
    if (AIdx < 0 || static_cast<std::size_t>(AIdx) >= FAttrs.size()) {
        return nullptr;
    }
    return FAttrs[static_cast<std::size_t>(AIdx)].get();
}

TKJConjAttr& TKJConj::Add(std::unique_ptr<TKJConjAttr> AAttr) {
    FAttrs.push_back(std::move(AAttr));
    return *FAttrs.back();
}

// Resets every field to its default by assigning a fresh model, which drops the attributes and
// their utilities.
void TKJConj::Clear() {
    *this = TKJConj();
}

int TKJConj::GetAttrIdxByID(std::string_view AAttrID) const {
    for (std::size_t i = 0; i < FAttrs.size(); ++i) {
        if (SameIDText(FAttrs[i]->FID, AAttrID)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TKJConjAttr* TKJConj::GetAttrByID(std::string_view AAttrID) const {
    // An unknown ID gives -1, which At turns into nullptr.
    return At(GetAttrIdxByID(AAttrID));
}

namespace {

// Where a refused definition stands: the file and, when read from text, the line and column.
struct TWhere {
    std::string FFile;
    int FLine = 0;
    int FCol = 0;
};

[[noreturn]] void Refuse(const TWhere& AWhere, const TKJConjAttr* AAttr, int AAttrIdx, const std::string& APL,
                         const std::string& AEN) {
    // When an attribute is given, both texts start with its 1-based number and ID. The thrown EYAC
    // carries the file and, when known, the line and column.
    std::string pl;
    std::string en;
    if (AAttr != nullptr) {
        pl = "atrybut " + std::to_string(AAttrIdx + 1) + " \"" + AAttr->FID + "\": ";
        en = "attribute " + std::to_string(AAttrIdx + 1) + " \"" + AAttr->FID + "\": ";
    }
    throw yac::EYAC("[PL]Nieprawidłowy model conjoint: " + pl + APL + "[EN]Invalid conjoint model: " + en + AEN,
                    AWhere.FFile, AWhere.FLine, AWhere.FCol);
}

std::string Num(long long AValue) {
    return std::to_string(AValue);
}

// The checks of one attribute that need no other attribute: levels, level lists, level values and
// field positions.
void ValidateAttrLevels(const TKJConjAttr& AAttr, int AIndex, const TWhere& AWhere) {
    if (AIndex == 0 && !AAttr.IsCAT()) {
        Refuse(AWhere, &AAttr, AIndex, "pierwszy atrybut (marka) musi być kategorialny.",
               "the first attribute (the brand) must be categorical.");
    }
    if (AAttr.FLvlCount < 1) {
        Refuse(AWhere, &AAttr, AIndex,
               "liczba poziomów (LvlCount = " + Num(AAttr.FLvlCount) + ") musi wynosić co najmniej 1.",
               "the level count (LvlCount = " + Num(AAttr.FLvlCount) + ") must be at least 1.");
    }
    const auto count = static_cast<std::size_t>(AAttr.FLvlCount);
    if (AAttr.FLvlLen < 0) {
        Refuse(AWhere, &AAttr, AIndex, "szerokość pola (LvlLen = " + Num(AAttr.FLvlLen) + ") jest ujemna.",
               "the field width (LvlLen = " + Num(AAttr.FLvlLen) + ") is negative.");
    }
    // Lists longer than the level count pass, since the loader trims them; only shorter ones are
    // refused. Example: LvlCount 4 with three LvlIDs fails.
    const auto checkList = [&](std::size_t ASize, const char* AEntry) {
        if (ASize < count) {
            Refuse(AWhere, &AAttr, AIndex,
                   std::string("lista ") + AEntry + " ma " + Num(static_cast<long long>(ASize)) +
                       " elementów, a liczba poziomów (LvlCount) wynosi " + Num(AAttr.FLvlCount) + ".",
                   std::string("the list ") + AEntry + " has " + Num(static_cast<long long>(ASize)) +
                       " items but the level count (LvlCount) is " + Num(AAttr.FLvlCount) + ".");
        }
    };
    checkList(AAttr.FLvlPos.size(), "LvlPos");
    checkList(AAttr.FLvlIDs.size(), "LvlIDs");
    checkList(AAttr.FLvlCost.size(), "LvlCosts");
    if (const auto* cat = AAttr.AsCAT()) {
        checkList(cat->FLvlLabel.size(), "LvlLabel");
    } else if (const auto* num = AAttr.AsNUM()) {
        checkList(num->FLvlValue.size(), "LvlValue");
        for (std::size_t j = 0; j < count; ++j) {
            const auto jj = static_cast<long long>(j);
            if (!std::isfinite(num->FLvlValue[j])) {
                Refuse(AWhere, &AAttr, AIndex, "wartość poziomu " + Num(jj) + " nie jest liczbą skończoną.",
                       "the value of level " + Num(jj) + " is not a finite number.");
            }
            // Values must be strictly ascending, so 1, 2, 2 fails at level 2. The price curves'
            // interpolation and crossing search depend on this order.
            if (j > 0 && !(num->FLvlValue[j] > num->FLvlValue[j - 1])) {
                Refuse(AWhere, &AAttr, AIndex,
                       "wartości poziomów (LvlValue) nie są rosnące: poziom " + Num(jj) +
                           " nie jest większy od poprzedniego.",
                       "the level values (LvlValue) are not ascending: level " + Num(jj) +
                           " is not greater than the one before it.");
            }
        }
    }
    for (std::size_t j = 0; j < count; ++j) {
        // Positions are 1-based and checked only when the field width is positive, so an attribute
        // of width 0 may keep positions of 0.
        if (AAttr.FLvlLen > 0 && AAttr.FLvlPos[j] < 1) {
            const auto jj = static_cast<long long>(j);
            Refuse(AWhere, &AAttr, AIndex,
                   "pole poziomu " + Num(jj) + " (LvlPos = " + Num(AAttr.FLvlPos[j]) + ") leży poza rekordem.",
                   "the field of level " + Num(jj) + " (LvlPos = " + Num(AAttr.FLvlPos[j]) +
                       ") lies outside the record.");
        }
    }
}

// The allowed lists of a later attribute: one per brand level, non-empty, ascending, naming levels.
void ValidateAttrAllowed(const TKJConjAttr& AAttr, int AA, int ABrandCount, const TWhere& AW) {
    // The message names the first missing list: with three brands and two lists it reports
    // Allowed2.
    if (AAttr.FAllowed.size() < static_cast<std::size_t>(ABrandCount)) {
        const auto b = static_cast<long long>(AAttr.FAllowed.size());
        Refuse(AW, &AAttr, AA, "brak listy Allowed" + Num(b) + " (dozwolone poziomy dla marki " + Num(b) + ").",
               "the list Allowed" + Num(b) + " (the levels allowed for brand " + Num(b) + ") is missing.");
    }
    for (std::size_t b = 0; b < AAttr.FAllowed.size(); ++b) {
        const auto& allowed = AAttr.FAllowed[b];
        const std::string entry = "Allowed" + Num(static_cast<long long>(b));
        if (allowed.empty()) {
            Refuse(AW, &AAttr, AA, "lista " + entry + " jest pusta.", "the list " + entry + " is empty.");
        }
        for (std::size_t k = 0; k < allowed.size(); ++k) {
            // Each entry must be a level of this attribute and the entries must be strictly
            // ascending, which also rules out duplicates. GetMinAllowed and GetMaxAllowed read the
            // first and last entries as bounds.
            if (allowed[k] < 0 || allowed[k] >= AAttr.FLvlCount) {
                Refuse(AW, &AAttr, AA,
                       "lista " + entry + " wskazuje poziom " + Num(allowed[k]) + ", którego atrybut nie ma.",
                       "the list " + entry + " names level " + Num(allowed[k]) +
                           ", which the attribute does not have.");
            }
            if (k > 0 && allowed[k] <= allowed[k - 1]) {
                Refuse(AW, &AAttr, AA, "lista " + entry + " nie jest rosnąca.",
                       "the list " + entry + " is not ascending.");
            }
        }
    }
}

// The checks of the whole model: at least one attribute, the price attribute.
void ValidateModel(const TKJConj& AConj, const TWhere& AW) {
    if (AConj.Count() == 0) {
        Refuse(AW, nullptr, 0, "projekt nie ma żadnego atrybutu.", "the project has no attribute.");
    }
    // The price index must name an attribute even when cost reporting is off; only when it is on
    // must that attribute be numeric.
    const int idx = AConj.FCostRepAttrIdx;
    if (AConj.At(idx) == nullptr) {
        Refuse(AW, nullptr, 0,
               "indeks atrybutu ceny (CostRepAttrIdx = " + Num(idx) + ") leży poza atrybutami (0-" +
                   Num(AConj.Count() - 1) + ").",
               "the price attribute index (CostRepAttrIdx = " + Num(idx) + ") lies outside the attributes (0-" +
                   Num(AConj.Count() - 1) + ").");
    }
    if (AConj.FAllowCostRep && !AConj.At(idx)->IsNUM()) {
        Refuse(AW, AConj.At(idx), idx, "atrybut ceny (CostRepAttrIdx) musi być liczbowy.",
               "the price attribute (CostRepAttrIdx) must be numeric.");
    }
}

} // namespace

void TKJConj::Validate(const std::string& AFileName) const {
    const TWhere where{AFileName};
    // Refuse never returns, so an empty model stops here and front() below always has an
    // attribute.
    if (FAttrs.empty()) {
        ValidateModel(*this, where);
    }
    const int brandCount = FAttrs.front()->FLvlCount;
    for (std::size_t i = 0; i < FAttrs.size(); ++i) {
        // Attribute 0 is the brand and has no allowed lists; every later attribute needs one list
        // per brand level.
        ValidateAttrLevels(*FAttrs[i], static_cast<int>(i), where);
        if (i > 0) {
            ValidateAttrAllowed(*FAttrs[i], static_cast<int>(i), brandCount, where);
        }
    }
    ValidateModel(*this, where);
}

namespace {

// Reads the entries of a "ConjCATDef" or "ConjNUMDef" body common to both kinds, up to LvlIDs.
void LoadAttrCommon(yac::TYDSScanner& AScanner, TKJConjAttr& AAttr, int ABrandCount) {
    // The entries are taken in this order. The level count read here bounds the trimming of every
    // list below; a negative count trims them all to nothing.
    AScanner.AcceptValueString("ID", AAttr.FID);
    AScanner.AcceptValueString("Label", AAttr.FName);
    AScanner.AcceptValueInteger("LvlCount", AAttr.FLvlCount);
    AScanner.AcceptValueInteger("LvlLen", AAttr.FLvlLen);
    const auto count = static_cast<std::size_t>(std::max(AAttr.FLvlCount, 0));
    yac::TYDSIntegerList pos;
    AScanner.AcceptValueIntegerList("LvlPos", pos);
    AScanner.ThrowIfFailed();
    AAttr.FLvlPos = pos.Values();
    if (AAttr.FLvlPos.size() > count) {
        AAttr.FLvlPos.resize(count);
    }
    // One "Allowed<b>" list per brand level, in brand-level order, for the later attributes only. The
    // reading stops at the first absent one (the check after reading refuses the attribute then).
    for (int b = 0; b < ABrandCount; ++b) {
        yac::TYDSIntegerList allowed;
        // The brand is called with ABrandCount 0 and so reads no Allowed list.
        if (!AScanner.AcceptValueIntegerList("Allowed" + std::to_string(b), allowed)) {
            break;
        }
        AScanner.ThrowIfFailed();
        AAttr.FAllowed.push_back(allowed.Values());
    }
    yac::TYDSNumberList costs;
    if (AScanner.AcceptValueNumberList("LvlCosts", costs)) {
        AScanner.ThrowIfFailed();
        AAttr.FLvlCost = costs.Values();
        if (AAttr.FLvlCost.size() > count) {
            AAttr.FLvlCost.resize(count);
        }
    } else {
        // Without LvlCosts every level costs 0, and without LvlIDs every level gets an empty ID;
        // both lists are sized to the level count.
        AAttr.FLvlCost.assign(count, 0.0);
    }
    yac::TYDSStringList ids;
    if (AScanner.AcceptValueStringList("LvlIDs", ids)) {
        AScanner.ThrowIfFailed();
        AAttr.FLvlIDs = ids.Values();
        if (AAttr.FLvlIDs.size() > count) {
            AAttr.FLvlIDs.resize(count);
        }
    } else {
        AAttr.FLvlIDs.assign(count, std::string());
    }
}

} // namespace

void TKJConj::LoadStream(yac::TYDSScanner& AScanner, const std::string& AFileName) {
    (void)AFileName; // messages name the scanner's file
    // Everything is read into a fresh model and assigned to *this only at the end, so a refused
    // definition leaves the current model as it was.
    TKJConj fresh;
    const yac::TYACTextPos defPos = AScanner.PrevToken().FPosBeg;
    bool allowCostRep = false;
    AScanner.AcceptValueBoolean("AllowAvgUtils", fresh.FAllowAvgUtils);
    AScanner.AcceptValueBoolean("AllowNegUtils", fresh.FAllowNegUtils);
    AScanner.AcceptValueBoolean("AllowUserRep", fresh.FAllowUserRep);
    // A present AllowCostRep entry overrides the default. The three CostRep entries are read only
    // when cost reporting is on.
    if (AScanner.AcceptValueBoolean("AllowCostRep", allowCostRep)) {
        fresh.FAllowCostRep = allowCostRep;
    }
    if (fresh.FAllowCostRep) {
        AScanner.AcceptValueInteger("CostRepMinPerc", fresh.FCostRepMinPerc);
        AScanner.AcceptValueInteger("CostRepMaxPerc", fresh.FCostRepMaxPerc);
        AScanner.AcceptValueInteger("CostRepAttrIdx", fresh.FCostRepAttrIdx);
    }
    int brandCount = 0;
    // Reads attribute definitions until the model definition ends; anything else is reported
    // through UnexpectedInDef and ends the loop.
    while (!AScanner.AcceptDefEnd()) {
        const bool cat = AScanner.AcceptDef("ConjCATDef");
        if (!cat && !AScanner.AcceptDef("ConjNUMDef")) {
            AScanner.UnexpectedInDef();
            break;
        }
        const yac::TYACTextPos pos = AScanner.PrevToken().FPosBeg;
        // Messages about this attribute point at the first token of its definition.
        const TWhere where{AScanner.FileName(), pos.Line(), pos.Col()};
        const int a = fresh.Count();
        std::unique_ptr<TKJConjAttr> attr;
        if (cat) {
            auto catAttr = std::make_unique<TKJConjAttrCAT>();
            // The brand (index 0) reads no Allowed lists; each later attribute reads one per level
            // of the brand, which has already been checked.
            LoadAttrCommon(AScanner, *catAttr, a == 0 ? 0 : brandCount);
            yac::TYDSStringList labels;
            AScanner.AcceptValueStringList("LvlLabel", labels);
            AScanner.ThrowIfFailed();
            catAttr->FLvlLabel = labels.Values();
            // Labels beyond the level count are dropped; a shorter list is kept as it is, for the
            // check to refuse.
            catAttr->FLvlLabel.resize(
                std::min(catAttr->FLvlLabel.size(), static_cast<std::size_t>(std::max(catAttr->FLvlCount, 0))));
            attr = std::move(catAttr);
        } else {
            auto numAttr = std::make_unique<TKJConjAttrNUM>();
            LoadAttrCommon(AScanner, *numAttr, a == 0 ? 0 : brandCount);
            yac::TYDSNumberList values;
            AScanner.AcceptValueNumberList("LvlValue", values);
            AScanner.ThrowIfFailed();
            numAttr->FLvlValue = values.Values();
            numAttr->FLvlValue.resize(
                std::min(numAttr->FLvlValue.size(), static_cast<std::size_t>(std::max(numAttr->FLvlCount, 0))));
            AScanner.AcceptValueNumber("IncValue", numAttr->FIncValue);
            AScanner.AcceptValueInteger("Decimals", numAttr->FDecimals);
            AScanner.AcceptValueString("Prefix", numAttr->FPrefix);
            AScanner.AcceptValueString("Postfix", numAttr->FPostfix);
            attr = std::move(numAttr);
        }
        // A short set of Allowed lists is refused here, before the end of the definition is
        // required.
        if (a > 0 && attr->FAllowed.size() < static_cast<std::size_t>(brandCount)) {
            ValidateAttrAllowed(*attr, a, brandCount, where); // names the first missing Allowed list
        }
        AScanner.AcceptDefEndInstrSep();
        AScanner.ThrowIfFailed();
        // Checked before the next attribute is read: the brand count bounds the reading of the others.
        ValidateAttrLevels(*attr, a, where);
        if (a == 0) {
            // The brand's level count becomes the number of Allowed lists every later attribute
            // must carry.
            brandCount = attr->FLvlCount;
        } else {
            ValidateAttrAllowed(*attr, a, brandCount, where);
        }
        fresh.Add(std::move(attr));
    }
    AScanner.ExpectInstrSep();
    AScanner.ThrowIfFailed();
    // The whole-model checks point at the start of the model definition.
    ValidateModel(fresh, TWhere{AScanner.FileName(), defPos.Line(), defPos.Col()});
    *this = std::move(fresh);
}

TKJConjDecoder::TKJConjDecoder(TKJConj& AConj, std::size_t AWidth, int ARecCount, const std::string& AFileName,
                               int AThreads)
    : FConj(AConj), FFileName(AFileName), FRecCount(ARecCount) {
    const auto n = static_cast<std::size_t>(std::max(ARecCount, 0));
    // Every utility column of a record table has at least one character of its own; a definition with
    // more columns than a record has characters describes another table (and would make the utilities
    // take many times the size of the block).
    std::size_t columnCount = 0;
    for (const auto& attr : FConj.FAttrs) {
        columnCount += static_cast<std::size_t>(std::max(attr->FLvlCount, 0));
    }
    // Example: a 30-character record with attributes of 4, 10 and 20 levels (34 columns) is
    // refused.
    if (columnCount > AWidth) {
        const std::string w = std::to_string(AWidth);
        const std::string c = std::to_string(columnCount);
        const auto chars = static_cast<long long>(AWidth);
        const auto columns = static_cast<long long>(columnCount);
        throw yac::EYAC("[PL]Rekord tabeli danych ma tylko " + w + " " +
                            std::string(yac::NounForm(chars, yac::kCharactersPL, yac::LangPL)) +
                            ", a model conjoint definiuje " + c + " " +
                            std::string(yac::NounForm(columns, {"kolumnę", "kolumny", "kolumn"}, yac::LangPL)) +
                            " użyteczności.[EN]A record of the data table holds only " + w + " " +
                            std::string(yac::NounForm(chars, yac::kCharactersEN, yac::LangEN)) +
                            " but the conjoint model defines " + c + " utility " +
                            std::string(yac::NounForm(columns, {"column", "columns", "columns"}, yac::LangEN)) + ".",
                        AFileName);
    }
    // One column per level: where its field lies and where its utilities go.
    FData.resize(FConj.FAttrs.size());
    // Levels with a field position get arrays to be decoded into. Levels past the LvlPos list have
    // no field and go to the second list, which SizeArrays receives together with the
    // missing-value marker.
    std::vector<std::vector<double>*> written;
    std::vector<std::vector<double>*> missing;
    for (std::size_t a = 0; a < FConj.FAttrs.size(); ++a) {
        const TKJConjAttr& attr = *FConj.FAttrs[a];
        const auto levels =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(attr.FLvlCount, 0)), attr.FLvlPos.size());
        FData[a].resize(static_cast<std::size_t>(std::max(attr.FLvlCount, 0)));
        for (std::size_t j = 0; j < FData[a].size(); ++j) {
            (j < levels ? written : missing).push_back(&FData[a][j]);
        }
    }
    SizeArrays(written, missing, n, kKJMissingValue, AThreads);
    for (std::size_t a = 0; a < FConj.FAttrs.size(); ++a) {
        const TKJConjAttr& attr = *FConj.FAttrs[a];
        const auto levels =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(attr.FLvlCount, 0)), attr.FLvlPos.size());
        for (std::size_t j = 0; j < levels; ++j) {
            // FDest points into FData's arrays, so FData must not be resized between here and
            // Commit.
            FColumns.push_back(TColumn{a, j, attr.FLvlPos[j], attr.FLvlLen, FData[a][j].data()});
        }
    }
}

template <bool Throw>
bool TKJConjDecoder::DecodeRecord(std::string_view ARecord, std::size_t AR, double& AMin) {
    for (const TColumn& col : FColumns) {
        const std::string_view field = RecordField(ARecord, col.FPos, col.FLen);
        // An empty field is a missing utility, not an error.
        if (field.empty()) {
            col.FDest[AR] = kKJMissingValue;
            continue;
        }
        double value = 0;
        // A plain decimal is tried first, then the parse that accepts either decimal separator;
        // the record is malformed only when both fail.
        if (!yac::ParsePlainDecimal(field, value) && !ParseFloatAnySep(field, value)) {
            // The throwing variant, called from ThrowMalformed, builds a message with the 1-based
            // record, the attribute, the level and the field position; the fast path only returns
            // false.
            if constexpr (Throw) {
                const TKJConjAttr& attr = *FConj.FAttrs[col.FAttr];
                const std::string text = yac::AnsiToUtf8(field);
                const std::string line = std::to_string(AR + 1);
                const std::string lvl = std::to_string(col.FLvl);
                throw yac::EYAC("[PL]Rekord " + line + ", atrybut \"" + attr.FID + "\", poziom " + lvl +
                                    ": użyteczność \"" + text + "\" nie jest liczbą.[EN]Record " + line +
                                    ", attribute \"" + attr.FID + "\", level " + lvl + ": the utility \"" + text +
                                    "\" is not a number.",
                                FFileName, static_cast<int>(AR + 1), col.FPos);
            }
            return false;
        }
        col.FDest[AR] = value;
        // Only parsed values feed the minimum; missing fields do not.
        AMin = std::min(AMin, value);
    }
    return true;
}

std::int64_t TKJConjDecoder::Decode(const char* ARecords, std::size_t AWidth, std::int64_t AFirst, std::int64_t ACount,
                                    double& AMin) {
    // Stops at the first malformed record and returns its absolute index, or -1 when all ACount
    // records decode. Values of the records before it are already written.
    for (std::int64_t i = 0; i < ACount; ++i) {
        const std::string_view record(ARecords + static_cast<std::size_t>(i) * AWidth, AWidth);
        if (!DecodeRecord<false>(record, static_cast<std::size_t>(AFirst + i), AMin)) {
            return AFirst + i;
        }
    }
    return -1;
}

void TKJConjDecoder::ThrowMalformed(std::string_view ARecord, std::int64_t AIndex) {
    double unused = kKJMaxValue;
    // Decodes the bad record again with the throwing variant to report its exact field; if that
    // pass succeeds, the generic message below is thrown instead.
    DecodeRecord<true>(ARecord, static_cast<std::size_t>(AIndex), unused);
    throw yac::EYAC("[PL]Rekord " + std::to_string(AIndex + 1) + " jest nieprawidłowy.[EN]Record " +
                        std::to_string(AIndex + 1) + " is malformed.",
                    FFileName);
}

void TKJConjDecoder::Commit(double AMinUtil, int AThreads) {
    // Shift every valid utility so that the smallest of the study becomes 0.
    if (AMinUtil < 0) {
        for (auto& attrData : FData) {
            for (auto& lvlData : attrData) {
                double* u = lvlData.data();
                const auto n = static_cast<std::int64_t>(lvlData.size());
#if defined(_OPENMP)
#pragma omp parallel for schedule(static) num_threads(RecordThreads(AThreads)) if (n >= 65536)
#endif
                for (std::int64_t r = 0; r < n; ++r) {
                    // Missing markers (not above kKJMissingValue) are left as they are, so they
                    // stay recognisable.
                    u[r] = u[r] > kKJMissingValue ? u[r] - AMinUtil : u[r];
                }
            }
        }
    }
    for (std::size_t a = 0; a < FConj.FAttrs.size(); ++a) {
        // Moves the decoded arrays into the attributes.
        FConj.FAttrs[a]->FLvlData = std::move(FData[a]);
    }
    FConj.FRecCount = FRecCount;
    // FMinUtil records the raw minimum, whether or not it caused a shift.
    FConj.FMinUtil = AMinUtil;
    FConj.FShowAttrCostChangeMsg = true;
}

void TKJConj::GetDataStream(std::string_view ABlock, int ARecCount, const std::string& AFileName, int AThreads) {
    const std::size_t width = RecordWidth(ABlock, ARecCount, AFileName);
    TKJConjDecoder decoder(*this, width, ARecCount, AFileName);
    double minUtil = kKJMaxValue;
    // Each run decodes into the shared arrays at its own record indices and keeps its own minimum;
    // a critical section merges the minimums so parallel runs do not race on minUtil.
    const std::int64_t bad = DecodeRecordRuns(ABlock.data(), width, 0, ARecCount, AThreads,
                                              [&](const char* ARecords, std::int64_t AFirst, std::int64_t ACount) {
                                                  double least = kKJMaxValue;
                                                  const std::int64_t found =
                                                      decoder.Decode(ARecords, width, AFirst, ACount, least);
#if defined(_OPENMP)
#pragma omp critical(KJConjMinUtil)
#endif
                                                  minUtil = std::min(minUtil, least);
                                                  return found;
                                              });
    // Commit runs only when every record decoded, so a malformed block leaves the model's
    // utilities and record count unchanged.
    if (bad >= 0) {
        decoder.ThrowMalformed(ABlock.substr(static_cast<std::size_t>(bad) * width, width), bad);
    }
    decoder.Commit(minUtil, AThreads);
}

void TKJConj::GetAttrUtils(const TKJVars& AVars) {
    double sum = 0;
    for (auto& attrPtr : FAttrs) {
        TKJConjAttr& attr = *attrPtr;
        // The minimum starts above and the maximum below any mean, so a level without valid
        // records changes neither. An attribute with no mean at all keeps its maximum below its
        // minimum and gets importance 0.
        attr.FLvlMinUtil = kKJMaxValue;
        attr.FLvlMaxUtil = kKJMissingValue;
        attr.FLvlUtil.assign(attr.FLvlData.size(), 0.0);
        for (std::size_t j = 0; j < attr.FLvlData.size(); ++j) {
            const auto& lvl = attr.FLvlData[j];
            double total = 0;
            long long count = 0;
            // Reads no more records than both the level array and the variables hold.
            const std::size_t n =
                std::min<std::size_t>(lvl.size(), static_cast<std::size_t>(std::max(AVars.FRecCount, 0)));
            for (std::size_t r = 0; r < n; ++r) {
                // Missing utilities and records failing the filter stay out of the mean; a level
                // with none of either keeps utility 0.
                if (lvl[r] > kKJMissingValue && AVars.GetRecFilter(static_cast<int>(r))) {
                    total += lvl[r];
                    ++count;
                }
            }
            if (count == 0) {
                continue;
            }
            const double mean = total / static_cast<double>(count);
            attr.FLvlUtil[j] = mean;
            attr.FLvlMinUtil = std::min(attr.FLvlMinUtil, mean);
            attr.FLvlMaxUtil = std::max(attr.FLvlMaxUtil, mean);
        }
        // Importance is the spread of the level means: means 1, 3 and 4 give 3.
        attr.FAttrImportance =
            attr.FLvlMaxUtil >= attr.FLvlMinUtil ? attr.FLvlMaxUtil - attr.FLvlMinUtil : 0.0; // no mean: 0
        sum += attr.FAttrImportance;
    }
    for (auto& attr : FAttrs) {
        // Normalised to sum to 1: spreads of 2 and 6 become 0.25 and 0.75. If every spread is 0,
        // all stay 0.
        attr->FAttrImportance = sum > 0 ? attr->FAttrImportance / sum : 0.0;
    }
}

} // namespace kj
