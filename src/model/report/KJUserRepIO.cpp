// The stored form of the user report: the body of the "ConjUserRep" definition.

#include "model/report/KJUserRep.h"
#include "xr/XRAtomicFile.h"
#include "yac/YDSScanner.h"
#include "yac/YDSWriter.h"

namespace kj {

// NewStoredField has already accepted the definition start. Here the common entries come first,
// then the subtype's own entries, then the end of the definition, in the same order SaveStream
// writes them.
void TKJUserRepField::LoadStream(yac::TYDSScanner& AScanner) {
    AScanner.AcceptValueString("Name", FName);
    AScanner.AcceptValueBoolean("Visible", FVisible);
    LoadPrivateStream(AScanner);
    AScanner.AcceptDefEndInstrSep();
}

void TKJUserRepField::SaveStream(yac::TYDSWriter& AWriter) const {
    // DefName() is the subtype's definition name; the file reads back only if it is one of the
    // names NewStoredField accepts.
    AWriter.WriteDefStart(DefName());
    AWriter.WriteStringValue("Name", FName);
    AWriter.WriteBooleanValue("Visible", FVisible);
    SavePrivateStream(AWriter);
    AWriter.WriteDefEnd();
}

// By default a field writes no entries of its own.
void TKJUserRepField::SavePrivateStream(yac::TYDSWriter&) const {}

void TKJUserRepField_InputG::LoadPrivateStream(yac::TYDSScanner& AScanner) {
    AScanner.AcceptValueNumber("Value", FValue);
}

void TKJUserRepField_InputG::SavePrivateStream(yac::TYDSWriter& AWriter) const {
    AWriter.WriteNumberValue("Value", FValue, 2);
}

void TKJUserRepField_InputA::LoadPrivateStream(yac::TYDSScanner& AScanner) {
    // The scanner works on a std::int32_t, so the index passes through a local of that type that
    // starts from the current value.
    std::int32_t attrIdx = FAttrIdx;
    AScanner.AcceptValueInteger("AttrIdx", attrIdx);
    FAttrIdx = attrIdx;
    yac::TYDSNumberList values;
    // FValueArr is replaced only when a list is present, which matches SaveStream leaving out the
    // entry for an empty list.
    if (AScanner.AcceptValueNumberList("Values", values) && values.Present()) {
        FValueArr = values.Values();
    }
}

void TKJUserRepField_InputA::SavePrivateStream(yac::TYDSWriter& AWriter) const {
    AWriter.WriteIntegerValue("AttrIdx", FAttrIdx);
    // A list cannot be empty in definition text: no values, no entry (it reads back as no values).
    if (!FValueArr.empty()) {
        AWriter.WriteNumberListValue("Values", FValueArr, 2);
    }
}

void TKJUserRepField_Equation::LoadPrivateStream(yac::TYDSScanner& AScanner) {
    AScanner.AcceptValueString("Equation", FEquation);
}

void TKJUserRepField_Equation::SavePrivateStream(yac::TYDSWriter& AWriter) const {
    AWriter.WriteStringValue("Equation", FEquation);
}

void TKJUserRepField_ScenCalc::LoadPrivateStream(yac::TYDSScanner& AScanner) {
    std::string kind;
    // With no Kind entry, FKind keeps its current value.
    if (!AScanner.AcceptValueIdentifier("Kind", kind)) {
        return;
    }
    // The identifier comes lower-cased; any other identifier leaves ShareA.
    FKind = TKJScenCalcKind::sckShareA;
    // Each kind's name is lower-cased and compared with the identifier. If no name matches,
    // sckShareA remains.
    for (const auto k : {TKJScenCalcKind::sckShareA, TKJScenCalcKind::sckShareB, TKJScenCalcKind::sckShareDiff,
                         TKJScenCalcKind::sckGrpCanibalRate}) {
        std::string name(ScenCalcKindName(k));
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        if (name == kind) {
            FKind = k;
        }
    }
}

void TKJUserRepField_ScenCalc::SavePrivateStream(yac::TYDSWriter& AWriter) const {
    // The kind is written raw, without quotes, so it reads back as the identifier that
    // LoadPrivateStream expects.
    AWriter.WriteRawValue("Kind", ScenCalcKindName(FKind));
}

namespace {
std::unique_ptr<TKJUserRepField> NewStoredField(yac::TYDSScanner& AScanner) {
    if (AScanner.AcceptDef("UserRepSection")) {
        return std::make_unique<TKJUserRepField_Section>();
    }
    if (AScanner.AcceptDef("UserRepInputG")) {
        return std::make_unique<TKJUserRepField_InputG>();
    }
    if (AScanner.AcceptDef("UserRepInputRT")) {
        return std::make_unique<TKJUserRepField_InputRT>();
    }
    if (AScanner.AcceptDef("UserRepInputA")) {
        return std::make_unique<TKJUserRepField_InputA>();
    }
    if (AScanner.AcceptDef("UserRepEquation")) {
        return std::make_unique<TKJUserRepField_Equation>();
    }
    if (AScanner.AcceptDef("UserRepScenCalc")) {
        return std::make_unique<TKJUserRepField_ScenCalc>();
    }
    // The next definition is none of the six known ones, and the caller reports it as unexpected.
    return nullptr;
}
} // namespace

void TKJUserRep::LoadStream(yac::TYDSScanner& AScanner) {
    // Fields are collected in a local list and appended to FFields only after ThrowIfFailed
    // returns. If it throws, FFields receives none of them. Loaded fields follow any fields
    // already present.
    std::vector<std::unique_ptr<TKJUserRepField>> fields;
    while (!AScanner.AcceptDefEnd()) {
        auto field = NewStoredField(AScanner);
        if (!field) {
            AScanner.UnexpectedInDef();
            break;
        }
        field->LoadStream(AScanner);
        fields.push_back(std::move(field));
    }
    AScanner.ExpectInstrSep();
    AScanner.ThrowIfFailed();
    for (auto& field : fields) {
        FFields.push_back(std::move(field));
    }
}

void TKJUserRep::SaveStream(yac::TYDSWriter& AWriter) const {
    AWriter.WriteDefStart("ConjUserRep");
    // The first FFixedCount fields and every Attribute field are not stored. For example, with
    // FFixedCount 3 and 8 fields, only fields 3 to 7 that are not attributes are written.
    for (std::size_t i = static_cast<std::size_t>(FFixedCount); i < FFields.size(); ++i) {
        const TKJUserRepField& field = *FFields[i];
        if (field.Kind() != TKJUserRepFieldKind::Attribute) {
            field.SaveStream(AWriter);
        }
    }
    AWriter.WriteDefEnd();
}

bool TKJUserRep::SaveUserReportFile(const std::filesystem::path& AFileName, std::string* AError) const {
    yac::TYDSWriter writer;
    SaveStream(writer);
    // The whole report is serialised into memory first, and the bytes are then given to
    // xr::WriteFileAtomically, whose result and AError are returned to the caller.
    return xr::WriteFileAtomically(AFileName, writer.Bytes(), AError);
}

} // namespace kj
