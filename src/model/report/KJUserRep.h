#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yac {
class TYDSScanner;
class TYDSWriter;
} // namespace yac

// The user report: an ordered list of fields F0, F1, … that turns the simulation of one offer into
// business figures. Fields are inputs (global, run-time, per level of an attribute), figures taken
// from the simulation (shares, their difference, a cannibalisation rate), the levels of the picked
// offer, equations over other fields ("F2*F3/1000") and section headings.
namespace kj {

// The figures a share field derives from the simulation.
enum class TKJScenCalcKind { sckShareA, sckShareB, sckShareDiff, sckGrpCanibalRate };

enum class TKJUserRepFieldKind { Section, InputG, InputRT, InputA, Equation, ScenCalc, Attribute };

// What the report reads from one simulated scenario. The caller fills it after simulating the
// scenario (and the current market before it).
struct TKJUserRepScenInput {
    // FAttrLvl of every offer, in scenario order (level index of a categorical attribute, value of a
    // numeric one); the brand level of an offer is its rounded entry 0.
    std::vector<std::vector<double>> FOfferAttrLvl;
    // GetPrefByAttr0Idx(b) for every brand level b (a proportion); brands beyond the list count 0.
    std::vector<double> FPrefByBrand;
    // FPrefGroupArr[0]: the share of every item of the first product group (empty without groups).
    std::vector<double> FPrefGroup0;
};

// Everything CalcRep needs besides the fields themselves.
struct TKJUserRepInput {
    // The model allows user reports (FAllowUserRep); without it CalcRep does nothing.
    bool FAllowUserRep = false;
    // A report is open in the conjoint window and shows a scenario; without one no field is
    // calculated and the preview stays empty.
    bool FHasScenario = false;
    TKJUserRepScenInput FShown;   // the shown scenario S
    TKJUserRepScenInput FCurrent; // the current market C
    // Per attribute: whether it is numeric.
    std::vector<bool> FAttrNumeric;
    // At least one product group exists.
    bool FHasGroups = false;
    // GetGroupItemIdx(0, b) of the product groups for every brand level b (0 beyond the list).
    std::vector<int> FGroup0ItemByBrand;
    // GetLvlLabel of attribute AAttrIdx in the current language (a level index for a categorical
    // attribute, a value for a numeric one). May be empty: labels are then left empty.
    std::function<std::string(int AAttrIdx, double AValue)> FLvlLabel;
};

class TKJUserRep;
class TKJConj;
class TKJConjScenario;
class TKJAttrGroupList;
struct TKJSimResult;

// The input of CalcRep from simulated scenarios: AShown the scenario the conjoint window shows
// (nullptr when no report is open or it shows none) with its result AShownResult, ACurrent the current
// market with its result ACurrentResult, AGroups the product groups (nullptr or empty: none). The label
// function refers to AConj, which must outlive the input.
TKJUserRepInput MakeUserRepInput(const TKJConj& AConj, const TKJConjScenario* AShown, const TKJSimResult* AShownResult,
                                 const TKJConjScenario& ACurrent, const TKJSimResult& ACurrentResult,
                                 const TKJAttrGroupList* AGroups);

// The picked offer as the fields see it while the report is calculated.
struct TKJUserRepCalcArgs {
    const TKJUserRepInput& FInput;
    const std::vector<double>* FOffer; // the picked offer O of S; nullptr when S has no such offer
    int FBrand;                        // brand level of O; -1 without an offer
};

// One field of the user report.
class TKJUserRepField {
public:
    virtual ~TKJUserRepField() = default;
    virtual std::unique_ptr<TKJUserRepField> Clone() const = 0;
    virtual TKJUserRepFieldKind Kind() const = 0;
    // The name of the stored definition ("UserRepSection", …); empty for attribute fields, which are
    // never stored.
    virtual std::string_view DefName() const = 0;

    // Reads Name, Visible, the field's own entries, the end of the definition and the separator
    // (the definition's keyword has been accepted).
    void LoadStream(yac::TYDSScanner& AScanner);
    virtual void LoadPrivateStream(yac::TYDSScanner& AScanner) = 0;
    // Writes the whole definition.
    void SaveStream(yac::TYDSWriter& AWriter) const;
    virtual void SavePrivateStream(yac::TYDSWriter& AWriter) const;

    // The text of the editor's value column, in the current language (AOwner gives attribute names).
    virtual std::string GetGridEditText(const TKJUserRep& AOwner) const = 0;
    // Calculates the field's number (FCalcResult) for the picked offer. Equation fields are
    // calculated by the report itself, not here.
    virtual void Calc(const TKJUserRepCalcArgs& AArgs) = 0;
    // The preview text: the number with two decimals and the locale's decimal mark; empty when the
    // field is not calculated or holds the missing-value marker.
    virtual std::string GetGridCalcText() const;

    std::string FName; // bilingual label
    bool FVisible = true;
    int FActOfferIdx = 0;
    bool FCalculated = false;
    double FCalcResult = 0;
    std::string FErrStr; // in the current language; empty when none

protected:
    TKJUserRepField() = default;
    TKJUserRepField(const TKJUserRepField&) = default;
    TKJUserRepField& operator=(const TKJUserRepField&) = default;
};

class TKJUserRepField_Section : public TKJUserRepField {
public:
    TKJUserRepField_Section() = default;
    std::unique_ptr<TKJUserRepField> Clone() const override;
    TKJUserRepFieldKind Kind() const override { return TKJUserRepFieldKind::Section; }
    std::string_view DefName() const override { return "UserRepSection"; }
    void LoadPrivateStream(yac::TYDSScanner&) override {}
    std::string GetGridEditText(const TKJUserRep&) const override { return {}; }
    void Calc(const TKJUserRepCalcArgs&) override {}
    std::string GetGridCalcText() const override { return {}; }
};

// A global value of the report (InputG) or a run-time value the user may change in the preview
// (InputRT).
class TKJUserRepField_InputG : public TKJUserRepField {
public:
    TKJUserRepField_InputG() = default;
    std::unique_ptr<TKJUserRepField> Clone() const override;
    TKJUserRepFieldKind Kind() const override { return TKJUserRepFieldKind::InputG; }
    std::string_view DefName() const override { return "UserRepInputG"; }
    void LoadPrivateStream(yac::TYDSScanner& AScanner) override;
    void SavePrivateStream(yac::TYDSWriter& AWriter) const override;
    std::string GetGridEditText(const TKJUserRep& AOwner) const override;
    void Calc(const TKJUserRepCalcArgs& AArgs) override;

    double FValue = 0;
};

class TKJUserRepField_InputRT : public TKJUserRepField_InputG {
public:
    TKJUserRepField_InputRT() = default;
    std::unique_ptr<TKJUserRepField> Clone() const override;
    TKJUserRepFieldKind Kind() const override { return TKJUserRepFieldKind::InputRT; }
    std::string_view DefName() const override { return "UserRepInputRT"; }
};

// A value per level of a categorical attribute.
class TKJUserRepField_InputA : public TKJUserRepField {
public:
    TKJUserRepField_InputA() = default;
    std::unique_ptr<TKJUserRepField> Clone() const override;
    TKJUserRepFieldKind Kind() const override { return TKJUserRepFieldKind::InputA; }
    std::string_view DefName() const override { return "UserRepInputA"; }
    void LoadPrivateStream(yac::TYDSScanner& AScanner) override;
    void SavePrivateStream(yac::TYDSWriter& AWriter) const override;
    // "per " (Polish "wg atrybutu: ") and the attribute's name.
    std::string GetGridEditText(const TKJUserRep& AOwner) const override;
    // The value of the offer's level; 0 for a level beyond FValueArr.
    void Calc(const TKJUserRepCalcArgs& AArgs) override;

    int FAttrIdx = 0;
    std::vector<double> FValueArr;
};

class TKJUserRepField_Equation : public TKJUserRepField {
public:
    TKJUserRepField_Equation() = default;
    std::unique_ptr<TKJUserRepField> Clone() const override;
    TKJUserRepFieldKind Kind() const override { return TKJUserRepFieldKind::Equation; }
    std::string_view DefName() const override { return "UserRepEquation"; }
    void LoadPrivateStream(yac::TYDSScanner& AScanner) override;
    void SavePrivateStream(yac::TYDSWriter& AWriter) const override;
    std::string GetGridEditText(const TKJUserRep&) const override { return FEquation; }
    void Calc(const TKJUserRepCalcArgs&) override {}

    std::string FEquation;
};

class TKJUserRepField_ScenCalc : public TKJUserRepField {
public:
    TKJUserRepField_ScenCalc() = default;
    std::unique_ptr<TKJUserRepField> Clone() const override;
    TKJUserRepFieldKind Kind() const override { return TKJUserRepFieldKind::ScenCalc; }
    std::string_view DefName() const override { return "UserRepScenCalc"; }
    void LoadPrivateStream(yac::TYDSScanner& AScanner) override;
    void SavePrivateStream(yac::TYDSWriter& AWriter) const override;
    std::string GetGridEditText(const TKJUserRep& AOwner) const override;
    void Calc(const TKJUserRepCalcArgs& AArgs) override;

    TKJScenCalcKind FKind = TKJScenCalcKind::sckShareA;
};

// A level of the picked offer (FActScen) or of the current market's offer of the same brand; the
// brand attribute's field (FAttrIdx 0) shows the picked offer's brand label. Built, never stored.
class TKJUserRepField_Attribute : public TKJUserRepField {
public:
    TKJUserRepField_Attribute() = default;
    std::unique_ptr<TKJUserRepField> Clone() const override;
    TKJUserRepFieldKind Kind() const override { return TKJUserRepFieldKind::Attribute; }
    std::string_view DefName() const override { return {}; }
    void LoadPrivateStream(yac::TYDSScanner&) override {}
    std::string GetGridEditText(const TKJUserRep& AOwner) const override;
    void Calc(const TKJUserRepCalcArgs& AArgs) override;
    std::string GetGridCalcText() const override { return FActOfferCalcText; }

    int FAttrIdx = 0;
    bool FActScen = false;
    std::string FActOfferCalcText;
};

// "ShareA", "ShareB", "ShareDiff", "GrpCanibalRate".
std::string_view ScenCalcKindName(TKJScenCalcKind AKind);

// The report: owns its fields.
class TKJUserRep {
public:
    TKJUserRep() = default;
    TKJUserRep(const TKJUserRep& AOther);
    TKJUserRep& operator=(const TKJUserRep& AOther);
    TKJUserRep(TKJUserRep&&) noexcept = default;
    TKJUserRep& operator=(TKJUserRep&&) noexcept = default;
    ~TKJUserRep() = default;

    int Count() const { return static_cast<int>(FFields.size()); }
    // The field at AIdx; nullptr outside the fields.
    TKJUserRepField* At(int AIdx) const;
    TKJUserRepField& Add(std::unique_ptr<TKJUserRepField> AField);
    // No fields, no attribute names.
    void Clear();

    void AddField_Section(std::string AName, bool AVisible);
    void AddField_Attribute(std::string AName, int AAttrIdx, bool AActScen, bool AVisible);
    // Empties the report and builds the fixed leading fields for attributes with the bilingual names
    // AAttrNames: F0 the "Scenario data" section, one attribute field per attribute, then the
    // "Report" section. The stored fields follow from F(n+2) on.
    void AddFixedFields(const std::vector<std::string>& AAttrNames);
    // Number of fixed leading fields (n + 2 after AddFixedFields, else 0).
    int FixedFieldCount() const { return FFixedCount; }
    // The bilingual attribute names given to AddFixedFields.
    const std::vector<std::string>& AttrNames() const { return FAttrNames; }

    // The offer the report is calculated for: FActOfferIdx of the first attribute field of attribute 0
    // (0 when there is none). SetActOfferIdx sets it there (nothing happens without such a field).
    int GetActOfferIdx() const;
    void SetActOfferIdx(int AIdx);

    // Calculates every field for the picked offer (see TKJUserRepInput).
    void CalcRep(const TKJUserRepInput& AInput);
    // Evaluates one equation text within the current calculation, calculating referenced fields
    // that are not calculated yet with AInput. No value when the evaluation fails.
    std::optional<double> CalcEquation(std::string_view AEquation, const TKJUserRepInput& AInput);
    // Checks the equation of field AIdx: the error text in the current language (empty when sound),
    // also stored in the field's FErrStr. An index that is not an equation field gives an empty text.
    std::string TestEquation(int AIdx);

    int GetVisibleCount() const;
    // Rows of the editor grid: one per field plus one per value of every InputA field.
    int GetEditElemCount() const;

    // Reads the body of "ConjUserRep" (keyword accepted): one field per definition up to the end of
    // the definition, then the separator. The fields are appended only when the whole body reads;
    // otherwise yac::EYAC is thrown and the report is unchanged.
    void LoadStream(yac::TYDSScanner& AScanner);
    // Writes the "ConjUserRep" definition: every field after the fixed leading ones, attribute fields
    // left out.
    void SaveStream(yac::TYDSWriter& AWriter) const;
    // Writes the "ConjUserRep" definition as plain text (Windows-1250, CR LF) to AFileName,
    // atomically; false with a bilingual message in AError when it cannot be written.
    bool SaveUserReportFile(const std::filesystem::path& AFileName, std::string* AError = nullptr) const;

    // The last calculation met an error in an equation.
    bool FDirty = false;

private:
    std::vector<std::unique_ptr<TKJUserRepField>> FFields;
    std::vector<std::string> FAttrNames;
    int FFixedCount = 0;
};

} // namespace kj
