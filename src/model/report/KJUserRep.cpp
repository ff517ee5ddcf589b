/*
 * Calculates the user report's fields for one picked offer and keeps the report's owned field
 * list. Each non-equation field computes its own number in Calc from a TKJUserRepCalcArgs that
 * MakeArgs builds from the shown scenario's offer. Equation fields are evaluated by TCalcPass,
 * which walks references with an explicit stack, calculates referenced fields on demand and turns
 * a parse failure, evaluation failure or cycle into an error on the field. CalcRep resets every
 * field and runs one pass over all fields in order, and CalcEquation evaluates a free text against
 * the fields' current state. TestEquation checks references and cycles without computing any
 * value.
 */
#include "model/report/KJUserRep.h"

#include <cmath>
#include <limits>

#include "model/data/KJConj.h"
#include "model/report/KJUserRepEquation.h"
#include "xr/XRStrings.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"
#include "yac/YACStrings.h"

namespace kj {

namespace {

constexpr std::string_view kOfferDependent = "[PL]<<zależy od oferty>>[EN]<<offer dependent>>";
constexpr std::string_view kErrCalc =
    "[PL]Niewłaściwa operacja. Sprawdź wprowadzone dane.[EN]Unproper operation. Check your input data.";
constexpr std::string_view kErrSyntax = "[PL]Błąd składni[EN]Syntax error";
constexpr std::string_view kErrFieldDef = "[PL]Niepoprawna definicja pola: %s[EN]Unproper field definition: %s";
constexpr std::string_view kErrNoField = "[PL]Pole %s nie istnieje[EN]Field %s does not exists";
constexpr std::string_view kErrSection =
    "[PL]Pole %s nie ma wartości (pole sekcji)[EN]Field %s does not have a value (section field)";
constexpr std::string_view kErrCycle = "[PL]Odwołanie cykliczne w F%d[EN]Circular reference in F%d";

// Takes the current-language part of a bilingual text with yac::LangStr, then replaces every
// occurrence of APattern with AValue; an empty pattern leaves the text as it is.
std::string LangMsg(std::string_view AText, std::string_view APattern = {}, std::string_view AValue = {}) {
    std::string text = yac::LangStr(AText);
    if (!APattern.empty()) {
        text = yac::ReplaceAllStr(text, APattern, AValue);
    }
    return text;
}

// The entry of AValues at AIdx; 0 outside the list.
double ValueAt(const std::vector<double>& AValues, int AIdx) {
    // A negative index, such as the -1 from LevelIndex, falls outside the list and also gives 0.
    return (AIdx >= 0 && static_cast<std::size_t>(AIdx) < AValues.size()) ? AValues[static_cast<std::size_t>(AIdx)]
                                                                          : 0.0;
}

// The nearest whole number to AValue as a level index; -1 when it is not a usable index.
int LevelIndex(double AValue) {
    // NaN and infinities are rejected, as are values below -0.5 and above INT_MAX, so lround
    // cannot overflow; for example 2.4 gives 2, 2.5 gives 3 and -0.3 gives 0.
    if (!std::isfinite(AValue) || AValue < -0.5 || AValue > static_cast<double>(std::numeric_limits<int>::max())) {
        return -1;
    }
    return static_cast<int>(std::lround(AValue));
}

// An attribute beyond FAttrNumeric counts as categorical.
bool AttrIsNumeric(const TKJUserRepInput& AInput, int AAttrIdx) {
    return AAttrIdx >= 0 && static_cast<std::size_t>(AAttrIdx) < AInput.FAttrNumeric.size() &&
           AInput.FAttrNumeric[static_cast<std::size_t>(AAttrIdx)];
}

// An empty FLvlLabel function gives an empty label rather than a call through an empty
// std::function.
std::string LvlLabel(const TKJUserRepInput& AInput, int AAttrIdx, double AValue) {
    return AInput.FLvlLabel ? AInput.FLvlLabel(AAttrIdx, AValue) : std::string{};
}

// The offer's entry for attribute AAttrIdx, when it has one.
std::optional<double> OfferValue(const std::vector<double>* AOffer, int AAttrIdx) {
    // AOffer is nullptr when MakeArgs found no picked offer, and an index past the offer's entries
    // also gives none.
    if (AOffer == nullptr || AAttrIdx < 0 || static_cast<std::size_t>(AAttrIdx) >= AOffer->size()) {
        return std::nullopt;
    }
    return (*AOffer)[static_cast<std::size_t>(AAttrIdx)];
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Fields

std::string TKJUserRepField::GetGridCalcText() const {
    // The test is written as a negated ">" so that a NaN result, for which every comparison is
    // false, also gives an empty text, as do results at or below kKJMissingValue.
    if (!FCalculated || !(FCalcResult > kKJMissingValue)) {
        return {};
    }
    return xr::FloatToFixedStr(FCalcResult, 2);
}

std::unique_ptr<TKJUserRepField> TKJUserRepField_Section::Clone() const {
    return std::make_unique<TKJUserRepField_Section>(*this);
}

std::unique_ptr<TKJUserRepField> TKJUserRepField_InputG::Clone() const {
    return std::make_unique<TKJUserRepField_InputG>(*this);
}

std::string TKJUserRepField_InputG::GetGridEditText(const TKJUserRep&) const {
    return xr::FloatToFixedStr(FValue, 2);
}

void TKJUserRepField_InputG::Calc(const TKJUserRepCalcArgs&) {
    FCalcResult = FValue;
}

std::unique_ptr<TKJUserRepField> TKJUserRepField_InputRT::Clone() const {
    return std::make_unique<TKJUserRepField_InputRT>(*this);
}

std::unique_ptr<TKJUserRepField> TKJUserRepField_InputA::Clone() const {
    return std::make_unique<TKJUserRepField_InputA>(*this);
}

std::string TKJUserRepField_InputA::GetGridEditText(const TKJUserRep& AOwner) const {
    const auto& names = AOwner.AttrNames();
    std::string name;
    if (FAttrIdx >= 0 && static_cast<std::size_t>(FAttrIdx) < names.size()) {
        name = yac::LangStr(names[static_cast<std::size_t>(FAttrIdx)]);
    }
    // The name stays in its nominative case after a colon in Polish.
    return yac::LangStr("[PL]wg atrybutu: [EN]per ") + name;
}

void TKJUserRepField_InputA::Calc(const TKJUserRepCalcArgs& AArgs) {
    // The result is reset before the early returns, so a numeric attribute or a missing offer
    // leaves 0.
    FCalcResult = 0;
    // Only a categorical attribute has a level per value; a list shorter than the attribute's levels
    // yields 0 for the missing levels.
    if (AttrIsNumeric(AArgs.FInput, FAttrIdx)) {
        return;
    }
    if (const auto value = OfferValue(AArgs.FOffer, FAttrIdx)) {
        // For example, with FValueArr {5, 7, 9} an offer entry of 1.0 gives 7, an entry of 3 gives
        // 0 and a NaN entry gives 0 through index -1.
        FCalcResult = ValueAt(FValueArr, LevelIndex(*value));
    }
}

std::unique_ptr<TKJUserRepField> TKJUserRepField_Equation::Clone() const {
    return std::make_unique<TKJUserRepField_Equation>(*this);
}

std::unique_ptr<TKJUserRepField> TKJUserRepField_ScenCalc::Clone() const {
    return std::make_unique<TKJUserRepField_ScenCalc>(*this);
}

std::string TKJUserRepField_ScenCalc::GetGridEditText(const TKJUserRep&) const {
    // The value depends on the picked offer, so the editor shows a fixed bilingual placeholder
    // instead of a number.
    return yac::LangStr(kOfferDependent);
}

void TKJUserRepField_ScenCalc::Calc(const TKJUserRepCalcArgs& AArgs) {
    const TKJUserRepInput& in = AArgs.FInput;
    // These are the shares of the picked offer's brand in S and C; with no offer, FBrand is -1 and
    // both are 0.
    const double shareS = ValueAt(in.FShown.FPrefByBrand, AArgs.FBrand);
    const double shareC = ValueAt(in.FCurrent.FPrefByBrand, AArgs.FBrand);
    switch (FKind) {
    case TKJScenCalcKind::sckShareA:
        // Shares are proportions, so ShareA and ShareB are scaled to percent: a share of 0.30
        // gives 30.
        FCalcResult = 100.0 * shareS;
        break;
    case TKJScenCalcKind::sckShareB:
        FCalcResult = 100.0 * shareC;
        break;
    case TKJScenCalcKind::sckShareDiff:
        // ShareDiff is not scaled, so shares of 0.30 and 0.25 give 0.05.
        FCalcResult = shareS - shareC;
        break;
    case TKJScenCalcKind::sckGrpCanibalRate: {
        if (!in.FHasGroups) {
            // The missing-value marker makes GetGridCalcText show an empty cell.
            FCalcResult = kKJMissingValue;
            break;
        }
        const double a = shareS - shareC;
        int item = 0;
        // A brand beyond FGroup0ItemByBrand uses item 0 of the first group.
        if (AArgs.FBrand >= 0 && static_cast<std::size_t>(AArgs.FBrand) < in.FGroup0ItemByBrand.size()) {
            item = in.FGroup0ItemByBrand[static_cast<std::size_t>(AArgs.FBrand)];
        }
        const double g = ValueAt(in.FShown.FPrefGroup0, item) - ValueAt(in.FCurrent.FPrefGroup0, item);
        // a is the brand's share change and g is the change of its group item. For example, shares
        // 0.30 against 0.20 give a = 0.10, item shares 0.50 against 0.46 give g = 0.04, and the
        // result is 100 * 0.06 / 0.10 = 60. When a is 0 the result is 0, which avoids a division
        // by zero.
        FCalcResult = (a == 0) ? 0.0 : 100.0 * (a - g) / a;
        break;
    }
    }
}

std::unique_ptr<TKJUserRepField> TKJUserRepField_Attribute::Clone() const {
    return std::make_unique<TKJUserRepField_Attribute>(*this);
}

std::string TKJUserRepField_Attribute::GetGridEditText(const TKJUserRep&) const {
    return yac::LangStr(kOfferDependent);
}

void TKJUserRepField_Attribute::Calc(const TKJUserRepCalcArgs& AArgs) {
    const TKJUserRepInput& in = AArgs.FInput;
    // Both outputs are cleared first, so every early return leaves an empty label and 0.
    FActOfferCalcText.clear();
    FCalcResult = 0;
    const bool numeric = AttrIsNumeric(in, FAttrIdx);
    // For the picked offer's own level, the label is always set, but only a numeric attribute also
    // gives a number; a categorical level index is never used as a figure.
    if (FActScen) {
        const auto value = OfferValue(AArgs.FOffer, FAttrIdx);
        if (!value) {
            return;
        }
        FActOfferCalcText = LvlLabel(in, FAttrIdx, *value);
        if (numeric) {
            FCalcResult = *value;
        }
        return;
    }
    // The brand field names the picked offer's brand: it is the offer choice itself, and "(active
    // scenario)" in its name promises what it shows.
    if (FAttrIdx == 0) {
        if (AArgs.FBrand >= 0) {
            FActOfferCalcText = LvlLabel(in, 0, AArgs.FBrand);
        }
        return;
    }
    // The current market's offer of the same brand; only a numeric attribute yields something.
    if (!numeric || AArgs.FBrand < 0) {
        return;
    }
    // The first current-market offer whose rounded entry 0 equals the brand is taken. If that
    // offer lacks the attribute, the search still stops there, with result 0 and an empty label.
    for (const auto& offer : in.FCurrent.FOfferAttrLvl) {
        if (!offer.empty() && LevelIndex(offer[0]) == AArgs.FBrand) {
            if (const auto value = OfferValue(&offer, FAttrIdx)) {
                FCalcResult = *value;
                FActOfferCalcText = LvlLabel(in, FAttrIdx, *value);
            }
            return;
        }
    }
}

std::string_view ScenCalcKindName(TKJScenCalcKind AKind) {
    switch (AKind) {
    case TKJScenCalcKind::sckShareA:
        return "ShareA";
    case TKJScenCalcKind::sckShareB:
        return "ShareB";
    case TKJScenCalcKind::sckShareDiff:
        return "ShareDiff";
    case TKJScenCalcKind::sckGrpCanibalRate:
        return "GrpCanibalRate";
    }
    // A value outside the enumerators falls back to the first name.
    return "ShareA";
}

// ---------------------------------------------------------------------------------------------------
// The report

TKJUserRep::TKJUserRep(const TKJUserRep& AOther)
    : FDirty(AOther.FDirty), FAttrNames(AOther.FAttrNames), FFixedCount(AOther.FFixedCount) {
    // Fields are cloned through their virtual Clone, so the copy owns separate objects of the same
    // concrete kinds.
    FFields.reserve(AOther.FFields.size());
    for (const auto& field : AOther.FFields) {
        FFields.push_back(field->Clone());
    }
}

TKJUserRep& TKJUserRep::operator=(const TKJUserRep& AOther) {
    if (this != &AOther) {
        // The copy is built before *this is touched, so if a Clone throws, the report keeps its
        // old fields; the move then takes over the copy's fields.
        TKJUserRep copy(AOther);
        *this = std::move(copy);
    }
    return *this;
}

TKJUserRepField* TKJUserRep::At(int AIdx) const {
    if (AIdx < 0 || static_cast<std::size_t>(AIdx) >= FFields.size()) {
        return nullptr;
    }
    return FFields[static_cast<std::size_t>(AIdx)].get();
}

// Ownership passes to the report. The returned reference stays valid when the vector grows,
// because only the pointer moves.
TKJUserRepField& TKJUserRep::Add(std::unique_ptr<TKJUserRepField> AField) {
    FFields.push_back(std::move(AField));
    return *FFields.back();
}

// FDirty is also reset, so an emptied report carries no error flag from an earlier calculation.
void TKJUserRep::Clear() {
    FFields.clear();
    FAttrNames.clear();
    FFixedCount = 0;
    FDirty = false;
}

void TKJUserRep::AddField_Section(std::string AName, bool AVisible) {
    auto field = std::make_unique<TKJUserRepField_Section>();
    field->FName = std::move(AName);
    field->FVisible = AVisible;
    Add(std::move(field));
}

void TKJUserRep::AddField_Attribute(std::string AName, int AAttrIdx, bool AActScen, bool AVisible) {
    auto field = std::make_unique<TKJUserRepField_Attribute>();
    field->FName = std::move(AName);
    field->FAttrIdx = AAttrIdx;
    field->FActScen = AActScen;
    field->FVisible = AVisible;
    Add(std::move(field));
}

// For example, the names {Brand, Price} give F0 "Scenario data", F1 Brand, F2 Price and F3
// "Report", so FFixedCount is 4. The call empties the report first, so any stored fields must be
// loaded afterwards.
void TKJUserRep::AddFixedFields(const std::vector<std::string>& AAttrNames) {
    Clear();
    AddField_Section("[PL]Dane scenariusza[EN]Scenario data", true);
    for (std::size_t a = 0; a < AAttrNames.size(); ++a) {
        // Only attribute 0 gets FActScen false, which sends its Calc into the brand-label branch.
        AddField_Attribute(AAttrNames[a] + "[PL] (aktywny scenariusz)[EN] (active scenario)", static_cast<int>(a),
                           a != 0, true);
    }
    AddField_Section("[PL]Raport[EN]Report", true);
    FAttrNames = AAttrNames;
    FFixedCount = Count();
}

namespace {
// Kind() Attribute identifies the concrete type for the static_cast. The first attribute field of
// attribute 0 holds the picked offer's index for the whole report.
TKJUserRepField_Attribute* OfferChoiceField(const std::vector<std::unique_ptr<TKJUserRepField>>& AFields) {
    for (const auto& field : AFields) {
        if (field->Kind() == TKJUserRepFieldKind::Attribute) {
            auto* attr = static_cast<TKJUserRepField_Attribute*>(field.get());
            if (attr->FAttrIdx == 0) {
                return attr;
            }
        }
    }
    return nullptr;
}
} // namespace

// With no offer-choice field the report is calculated for offer 0.
int TKJUserRep::GetActOfferIdx() const {
    const auto* field = OfferChoiceField(FFields);
    return field != nullptr ? field->FActOfferIdx : 0;
}

void TKJUserRep::SetActOfferIdx(int AIdx) {
    if (auto* field = OfferChoiceField(FFields)) {
        field->FActOfferIdx = AIdx;
    }
}

int TKJUserRep::GetVisibleCount() const {
    int count = 0;
    for (const auto& field : FFields) {
        count += field->FVisible ? 1 : 0;
    }
    return count;
}

// For example, five fields, one of them an InputA with three values, give 8 rows.
int TKJUserRep::GetEditElemCount() const {
    int count = 0;
    for (const auto& field : FFields) {
        ++count;
        if (field->Kind() == TKJUserRepFieldKind::InputA) {
            count += static_cast<int>(static_cast<const TKJUserRepField_InputA&>(*field).FValueArr.size());
        }
    }
    return count;
}

// ---------------------------------------------------------------------------------------------------
// Calculation

namespace {

// NotStarted is a field not yet reached, Running an equation whose frame is on the stack, and Done
// a field with its result or error set.
enum class TCalcState : unsigned char { NotStarted, Running, Done };

// One pass of the report: the fields' states, and on-demand calculation of fields that equations
// reference. Equations are evaluated with an explicit stack, so a long chain of references cannot
// exhaust the call stack; a field reached again while it is still running is a reference cycle.
class TCalcPass {
public:
    // The pass keeps references only, so the report, the arguments and the state vector must
    // outlive it.
    TCalcPass(TKJUserRep& AReport, const TKJUserRepCalcArgs& AArgs, std::vector<TCalcState>& AState)
        : FReport(AReport), FArgs(AArgs), FState(AState) {}

    // Calculates field AIdx and everything it needs.
    void CalcField(int AIdx) {
        // Done covers fields calculated before the pass and those already calculated as a
        // dependency earlier in the loop.
        if (FState[static_cast<std::size_t>(AIdx)] == TCalcState::Done) {
            return;
        }
        // Start returns false only when an equation fails to parse, which has already marked it.
        // Otherwise Run drains whatever was pushed, and the stack is empty for a non-equation.
        if (!Start(AIdx)) {
            return;
        }
        Run();
    }

    // Evaluates AText within the pass; none when it fails.
    std::optional<double> EvalText(std::string_view AText) {
        // A free text gets a frame with index -1, so Run puts its value in FOuterResult instead of
        // a field.
        FStack.push_back(TFrame{-1, std::make_unique<TKJUserRepEquation>(), 0, false});
        if (!FStack.back().FEq->Parse(AText)) {
            FStack.pop_back();
            return std::nullopt;
        }
        Run();
        return FOuterResult;
    }

private:
    struct TFrame {
        int FIdx; // -1 for a free text (EvalText)
        std::unique_ptr<TKJUserRepEquation> FEq;
        std::size_t FNext;
        bool FFailed;
    };

    // A free text (index -1) has no field to mark, so only PopFailed's reset of FOuterResult
    // reports its failure.
    void Fail(int AIdx) {
        if (AIdx < 0) {
            return;
        }
        TKJUserRepField& field = *FReport.At(AIdx);
        // A failed field holds infinity with an error text, is Done, and sets the report's FDirty.
        field.FCalcResult = std::numeric_limits<double>::infinity();
        field.FErrStr = LangMsg(kErrCalc);
        field.FCalculated = true;
        FReport.FDirty = true;
        FState[static_cast<std::size_t>(AIdx)] = TCalcState::Done;
    }

    void Finish(int AIdx, double AValue) {
        TKJUserRepField& field = *FReport.At(AIdx);
        field.FCalcResult = AValue;
        field.FCalculated = true;
        FState[static_cast<std::size_t>(AIdx)] = TCalcState::Done;
    }

    // Starts field AIdx: a non-equation is calculated at once (true: nothing left to run); an
    // equation is parsed and pushed (true), or fails to parse (false: it is done with an error).
    bool Start(int AIdx) {
        // A non-equation runs its own Calc at once, with no dependencies.
        TKJUserRepField& field = *FReport.At(AIdx);
        if (field.Kind() != TKJUserRepFieldKind::Equation) {
            field.Calc(FArgs);
            field.FCalculated = true;
            FState[static_cast<std::size_t>(AIdx)] = TCalcState::Done;
            return true;
        }
        // The field is marked Running before its frame is pushed, so a reference back to it from a
        // deeper frame is seen as a cycle.
        FState[static_cast<std::size_t>(AIdx)] = TCalcState::Running;
        auto eq = std::make_unique<TKJUserRepEquation>();
        if (!eq->Parse(static_cast<const TKJUserRepField_Equation&>(field).FEquation)) {
            Fail(AIdx);
            return false;
        }
        FStack.push_back(TFrame{AIdx, std::move(eq), 0, false});
        return true;
    }

    // Only the top frame fails here. A frame below that was waiting for it then finds a Done field
    // with an error and fails in its turn, so the failure climbs up the chain.
    void PopFailed() {
        const int idx = FStack.back().FIdx;
        FStack.pop_back();
        Fail(idx);
        if (idx < 0) {
            FOuterResult.reset();
        }
    }

    // Each round either resolves one variable of the top frame or finishes that frame. Because a
    // variable's index advances only once its value is set, a frame may revisit the same name.
    void Run() {
        while (!FStack.empty()) {
            TFrame& frame = FStack.back();
            const auto& names = frame.FEq->VarNames();
            // All variables are set, so the equation is evaluated; no value from Eval fails the
            // field.
            if (frame.FNext >= names.size()) {
                const auto value = frame.FEq->Eval();
                const int idx = frame.FIdx;
                FStack.pop_back();
                if (idx < 0) {
                    FOuterResult = value;
                } else if (value) {
                    Finish(idx, *value);
                } else {
                    Fail(idx);
                }
                continue;
            }
            const std::string& name = names[frame.FNext];
            // Names that TKJUserRepEquation defines itself take their fixed value before any field
            // lookup.
            if (const auto predefined = TKJUserRepEquation::PredefinedVar(name)) {
                frame.FEq->SetVarValue(frame.FNext++, *predefined);
                continue;
            }
            // A name that does not start with F or f is neither predefined nor a field, and counts
            // as 0.
            if (name.empty() || (name[0] != 'F' && name[0] != 'f')) {
                frame.FEq->SetVarValue(frame.FNext++, 0.0);
                continue;
            }
            // A name that FieldRefNumber gives no index for, or whose index has no field, fails
            // the frame.
            const auto ref = TKJUserRepEquation::FieldRefNumber(name);
            if (!ref || FReport.At(*ref) == nullptr) {
                PopFailed();
                continue;
            }
            const auto k = static_cast<std::size_t>(*ref);
            // For example, with F5 = F6 and F6 = F5, F6 finds F5 Running and fails, and then F5
            // finds F6 Done with an error and fails as well.
            switch (FState[k]) {
            case TCalcState::Done: {
                const TKJUserRepField& field = *FReport.At(*ref);
                if (!field.FErrStr.empty()) {
                    PopFailed(); // a failed field makes every equation over it fail
                } else {
                    frame.FEq->SetVarValue(frame.FNext++, field.FCalcResult);
                }
                break;
            }
            case TCalcState::Running:
                PopFailed(); // reference cycle
                break;
            case TCalcState::NotStarted:
                // frame is not used after Start, because a push may move the stack's frames. If
                // Start fails to parse, the field is Done with an error, and the next round fails
                // this frame.
                Start(*ref); // the frame reads the value on the next round
                break;
            }
        }
    }

    TKJUserRep& FReport;
    const TKJUserRepCalcArgs& FArgs;
    std::vector<TCalcState>& FState;
    std::vector<TFrame> FStack;
    std::optional<double> FOuterResult;
};

// An offer index outside S's offers gives no offer and brand -1; an empty offer gives the offer
// but brand -1. The offer pointer refers into AInput, which must outlive the arguments.
TKJUserRepCalcArgs MakeArgs(const TKJUserRepInput& AInput, int AOfferIdx) {
    const std::vector<double>* offer = nullptr;
    int brand = -1;
    if (AOfferIdx >= 0 && static_cast<std::size_t>(AOfferIdx) < AInput.FShown.FOfferAttrLvl.size()) {
        offer = &AInput.FShown.FOfferAttrLvl[static_cast<std::size_t>(AOfferIdx)];
        if (!offer->empty()) {
            brand = LevelIndex((*offer)[0]);
        }
    }
    return TKJUserRepCalcArgs{AInput, offer, brand};
}

// Fields calculated before count as Done, so an evaluation reuses their results and calculates
// only the rest.
std::vector<TCalcState> CurrentStates(const TKJUserRep& AReport) {
    std::vector<TCalcState> state(static_cast<std::size_t>(AReport.Count()), TCalcState::NotStarted);
    for (int i = 0; i < AReport.Count(); ++i) {
        if (AReport.At(i)->FCalculated) {
            state[static_cast<std::size_t>(i)] = TCalcState::Done;
        }
    }
    return state;
}

} // namespace

void TKJUserRep::CalcRep(const TKJUserRepInput& AInput) {
    if (!AInput.FAllowUserRep) {
        return;
    }
    // The offer index is read once from the offer-choice field and copied to every field.
    const int offerIdx = GetActOfferIdx();
    for (auto& field : FFields) {
        field->FActOfferIdx = offerIdx;
        // Every field is reset before anything is calculated, so no result from an earlier offer
        // or scenario survives; without a scenario the fields stay uncalculated and the preview
        // empty.
        field->FCalculated = false;
        field->FCalcResult = 0;
        field->FErrStr.clear();
        if (field->Kind() == TKJUserRepFieldKind::Attribute) {
            static_cast<TKJUserRepField_Attribute&>(*field).FActOfferCalcText.clear();
        }
    }
    FDirty = false;
    if (!AInput.FHasScenario) {
        return;
    }
    const TKJUserRepCalcArgs args = MakeArgs(AInput, offerIdx);
    // Every field was just reset, so all states start as NotStarted.
    std::vector<TCalcState> state(FFields.size(), TCalcState::NotStarted);
    TCalcPass pass(*this, args, state);
    for (int i = 0; i < Count(); ++i) {
        pass.CalcField(i);
    }
}

std::optional<double> TKJUserRep::CalcEquation(std::string_view AEquation, const TKJUserRepInput& AInput) {
    const TKJUserRepCalcArgs args = MakeArgs(AInput, GetActOfferIdx());
    // Fields this evaluation calculates keep their results and FCalculated flags after it returns.
    std::vector<TCalcState> state = CurrentStates(*this);
    TCalcPass pass(*this, args, state);
    return pass.EvalText(AEquation);
}

// ---------------------------------------------------------------------------------------------------
// Equation test

std::string TKJUserRep::TestEquation(int AIdx) {
    // Checks the equation statically: references and cycles are followed, but no value is
    // computed.
    TKJUserRepField* tested = At(AIdx);
    if (tested == nullptr || tested->Kind() != TKJUserRepFieldKind::Equation) {
        return {};
    }
    // The old error is cleared first, so a self-reference reports a cycle rather than the field's
    // own earlier error.
    tested->FErrStr.clear();

    // White means not visited, Grey means an equation on the current reference path, and Black
    // means an equation whose references are all checked.
    enum : unsigned char { White, Grey, Black };
    std::vector<unsigned char> colour(FFields.size(), White);
    struct TFrame {
        int FIdx;
        std::unique_ptr<TKJUserRepEquation> FEq;
        std::size_t FNext;
    };
    std::vector<TFrame> stack;

    std::string error;
    auto eq = std::make_unique<TKJUserRepEquation>();
    if (!eq->Parse(static_cast<const TKJUserRepField_Equation&>(*tested).FEquation)) {
        error = LangMsg(kErrSyntax);
    } else {
        colour[static_cast<std::size_t>(AIdx)] = Grey;
        stack.push_back(TFrame{AIdx, std::move(eq), 0});
    }
    while (error.empty() && !stack.empty()) {
        TFrame& frame = stack.back();
        const auto& names = frame.FEq->VarNames();
        if (frame.FNext >= names.size()) {
            colour[static_cast<std::size_t>(frame.FIdx)] = Black;
            stack.pop_back();
            continue;
        }
        // Every variable name must be a field reference here; each goes straight to
        // FieldRefNumber.
        const std::string& name = names[frame.FNext++];
        const auto ref = TKJUserRepEquation::FieldRefNumber(name);
        if (!ref) {
            error = LangMsg(kErrFieldDef, "%s", name);
            break;
        }
        const TKJUserRepField* field = At(*ref);
        if (field == nullptr) {
            error = LangMsg(kErrNoField, "%s", name);
            break;
        }
        // A referenced field that holds an error from an earlier test or calculation makes this
        // equation unsound too.
        if (!field->FErrStr.empty()) {
            error = LangMsg(kErrFieldDef, "%s", name);
            break;
        }
        if (field->Kind() == TKJUserRepFieldKind::Section) {
            error = LangMsg(kErrSection, "%s", name);
            break;
        }
        const auto k = static_cast<std::size_t>(*ref);
        if (colour[k] == Grey) {
            // The message names the frame whose reference closes the cycle. For example, testing
            // F5 = F6 with F6 = F5 reports F6.
            error = LangMsg(kErrCycle, "%d", std::to_string(frame.FIdx));
            break;
        }
        // Only unvisited equations are descended into: other kinds have no references, and Black
        // equations were already checked.
        if (colour[k] == White && field->Kind() == TKJUserRepFieldKind::Equation) {
            auto refEq = std::make_unique<TKJUserRepEquation>();
            if (!refEq->Parse(static_cast<const TKJUserRepField_Equation&>(*field).FEquation)) {
                // The referenced equation cannot be read, so it does not define a value.
                error = LangMsg(kErrFieldDef, "%s", name);
                break;
            }
            colour[k] = Grey;
            stack.push_back(TFrame{*ref, std::move(refEq), 0});
        }
    }
    // The error is stored in the field, so a later test of an equation that references this field
    // fails on it.
    tested->FErrStr = error;
    return error;
}

} // namespace kj
