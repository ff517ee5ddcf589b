/*
 * Turns a TKJProjectContent into the two text blocks of a project container, and then into the
 * encrypted container. TRecordLayout decides, once per Write, where each variable, weight and
 * level sits in a record. The definition writers quote those positions and widths, and Records
 * renders the table from the same layout, so the two blocks always agree. Write must come before
 * ReadBack, Blocks or ContainerBytes, which only read what it stored. SetLogo and SetInfo may be
 * called in any order and add the optional blocks.
 */
#include "model/files/KJProjectWriter.h"

#include <algorithm>
#include <limits>

#include "model/data/KJRecordTable.h"
#include "model/files/KJFileKinds.h"
#include "xr/XRAppVersion.h"
#include "xr/crypto/KeyDerivation.h"
#include "yac/YACClasses.h"
#include "yac/YDSWriter.h"

namespace kj {

namespace {

// Positions and sizes in a container are signed 32-bit numbers.
constexpr std::uint64_t kMaxContainerBytes = std::numeric_limits<std::int32_t>::max();

// The shortest fixed form with at least AMinDecimals decimals that reads back as the same number.
std::string DotNumber(double AValue, int AMinDecimals) {
    // Starts at AMinDecimals and adds one decimal at a time until the text parses back to exactly
    // AValue. A value that never does so within twelve decimals is written with twelve.
    for (int d = AMinDecimals; d <= 12; ++d) {
        std::string text = yac::YDSFloatToDotStr(AValue, d);
        double back = 0;
        if (ParseFloatAnySep(text, back) && back == AValue) {
            return text;
        }
    }
    return yac::YDSFloatToDotStr(AValue, 12);
}

// The levels' numbers, each with DotNumber, separated by ", ".
template <typename Number>
std::string JoinDotNumbers(const std::vector<TKJProjectLevel>& ALevels, Number ANumber, int AMinDecimals) {
    std::string out;
    for (std::size_t i = 0; i < ALevels.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += DotNumber(ANumber(ALevels[i]), AMinDecimals);
    }
    return out;
}

template <typename Text>
std::vector<std::string> LevelTexts(const std::vector<TKJProjectLevel>& ALevels, Text AText) {
    std::vector<std::string> texts;
    texts.reserve(ALevels.size());
    for (const TKJProjectLevel& level : ALevels) {
        texts.push_back(AText(level));
    }
    return texts;
}

// Where every field lies in a record of the table: the variables, the weights in the data, then the
// levels attribute by attribute. A field is as wide as its longest text plus one blank before it; all
// levels of an attribute are as wide as the widest of them.
class TRecordLayout {
public:
    // A negative record count is clamped to zero, so it writes no records. Fields are added in
    // record order: variables, then weights that are in the data, then levels. Each Add returns
    // the field's index, which the per-variable, per-weight and per-level lists keep.
    explicit TRecordLayout(const TKJProjectContent& AContent) : FRecCount(std::max(AContent.FRecCount, 0)) {
        for (const TKJProjectVar& var : AContent.FVars) {
            FVarField.push_back(Add(var.FRecords));
        }
        for (const TKJProjectWeight& weight : AContent.FWeights) {
            FWeightField.push_back(weight.FInData ? Add(weight.FRecords) : kNone);
        }
        for (const TKJProjectAttr& attr : AContent.FAttrs) {
            std::vector<std::size_t> fields;
            std::size_t widest = 0;
            for (const TKJProjectLevel& level : attr.FLevels) {
                fields.push_back(Add(level.FUtils));
                widest = std::max(widest, FFields.back().FWidth);
            }
            // Widths are set only after all of an attribute's levels are measured. For example,
            // utilities of widths 1 and 3 give both fields width 3 before the blank.
            for (const std::size_t f : fields) {
                FFields[f].FWidth = widest;
            }
            FLevelFields.push_back(std::move(fields));
            FAttrWidth.push_back(widest + 1);
        }
        // Positions are 1-based, and each field gains its leading blank here. For example,
        // measured widths 2 and 3 become 3 and 4, at positions 1 and 4, and FEnd becomes 8.
        std::size_t pos = 1;
        for (TField& field : FFields) {
            field.FWidth += 1;
            field.FPos = pos;
            pos += field.FWidth;
        }
        FEnd = pos;
    }

    // Whether the positions and the whole table fit the container's 32-bit numbers.
    bool Fits() const {
        // FEnd - 1 is the sum of the field widths, and CR LF is added to it. The product is taken
        // in double, so a large record count times a wide record cannot wrap around. For example,
        // FEnd 8 gives 9 bytes per record, so 1000 records need 9000 bytes.
        const std::size_t recWidth = FEnd - 1 + 2; // the fields and CR LF
        return FEnd <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) &&
               static_cast<double>(recWidth) * static_cast<double>(FRecCount) <=
                   static_cast<double>(kMaxContainerBytes) - 64;
    }

    // The record table: every record's fields right-aligned in their widths, then CR LF.
    std::string Records() const {
        std::string records;
        // FEnd + 1 equals the record width (the fields plus CR LF), so this reserves exactly the
        // table's size.
        records.reserve((FEnd + 1) * static_cast<std::size_t>(FRecCount));
        for (std::size_t r = 0; r < static_cast<std::size_t>(FRecCount); ++r) {
            for (const TField& field : FFields) {
                // A text list shorter than the record count gives empty fields for the missing
                // records. Every width is at least one more than any text written into it, so at
                // least one blank always comes before a text.
                const std::string_view text = r < field.FTexts->size() ? (*field.FTexts)[r] : std::string_view();
                records.append(field.FWidth - text.size(), ' ');
                records += text;
            }
            records += "\r\n";
        }
        return records;
    }

    // Length and 1-based position of field AField in definition text; 0 and 0 for kNone.
    std::int32_t Len(std::size_t AField) const {
        return AField == kNone ? 0 : static_cast<std::int32_t>(FFields[AField].FWidth);
    }
    std::int32_t Pos(std::size_t AField) const {
        return AField == kNone ? 0 : static_cast<std::int32_t>(FFields[AField].FPos);
    }

    // Marks a weight that has no column; Len and Pos turn it into 0.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::vector<std::size_t> FVarField;                 // per variable
    std::vector<std::size_t> FWeightField;              // per weight; kNone when not in the data
    std::vector<std::vector<std::size_t>> FLevelFields; // per attribute, per level
    std::vector<std::size_t> FAttrWidth;                // per attribute: the width of each of its levels

private:
    struct TField {
        // Points into the content given to the constructor, so a layout must not outlive that
        // content. Write keeps both within one call.
        const std::vector<std::string>* FTexts;
        std::size_t FWidth; // the longest text, then with the blank before it
        std::size_t FPos = 0;
    };

    std::size_t Add(const std::vector<std::string>& ATexts) {
        yac::Expects(ATexts.size() == static_cast<std::size_t>(FRecCount),
                     "TKJProjectWriter: one text per record"); // missing ones are written empty
        std::size_t width = 0;
        // The loop also stops at the record count, so texts beyond it neither widen the field nor
        // get written.
        for (std::size_t r = 0; r < ATexts.size() && r < static_cast<std::size_t>(FRecCount); ++r) {
            width = std::max(width, ATexts[r].size());
        }
        FFields.push_back({&ATexts, width});
        return FFields.size() - 1;
    }

    std::int32_t FRecCount;
    std::vector<TField> FFields;
    std::size_t FEnd = 1; // the position after the last field
};

// "VarsDef": the record count, the variables and the weights with their fields.
void WriteVarsDef(yac::TYDSWriter& AW, const TKJProjectContent& AContent, const TRecordLayout& ALayout) {
    AW.WriteDefStart("VarsDef");
    AW.WriteIntegerValue("RecCount", AContent.FRecCount);
    for (std::size_t v = 0; v < AContent.FVars.size(); ++v) {
        const TKJProjectVar& var = AContent.FVars[v];
        AW.WriteDefStart("VarsCATDef");
        AW.WriteStringValue("Id", var.FID);
        AW.WriteStringValue("Name", var.FName);
        AW.WriteIntegerValue("Len", ALayout.Len(ALayout.FVarField[v]));
        AW.WriteIntegerValue("Pos", ALayout.Pos(ALayout.FVarField[v]));
        AW.WriteIntegerValue("ValCount", static_cast<std::int32_t>(var.FCodes.size()));
        AW.WriteIntegerListValue("ValValue", var.FCodes);
        AW.WriteStringListValue("ValLabel", var.FLabels);
        AW.WriteDefEnd();
    }
    for (std::size_t i = 0; i < AContent.FWeights.size(); ++i) {
        AW.WriteDefStart("RecWeight");
        AW.WriteStringValue("Name", AContent.FWeights[i].FName);
        AW.WriteIntegerValue("Len", ALayout.Len(ALayout.FWeightField[i]));
        AW.WriteIntegerValue("Pos", ALayout.Pos(ALayout.FWeightField[i]));
        AW.WriteDefEnd();
    }
    AW.WriteDefEnd();
}

// One "ConjCATDef" or "ConjNUMDef": the attribute, its levels' fields, allowed levels, costs and
// identifiers, and its labels or values.
void WriteAttrDef(yac::TYDSWriter& AW, const TKJProjectAttr& AAttr, std::size_t AAttrIdx,
                  const TRecordLayout& ALayout) {
    AW.WriteDefStart(AAttr.FNumeric ? "ConjNUMDef" : "ConjCATDef");
    AW.WriteStringValue("ID", AAttr.FID);
    AW.WriteStringValue("Label", AAttr.FName);
    AW.WriteIntegerValue("LvlCount", static_cast<std::int32_t>(AAttr.FLevels.size()));
    // Equal to each level field's width, blank included, because the constructor gave all of an
    // attribute's levels the widest width.
    AW.WriteIntegerValue("LvlLen", static_cast<std::int32_t>(ALayout.FAttrWidth[AAttrIdx]));
    std::vector<std::int32_t> positions;
    for (const std::size_t f : ALayout.FLevelFields[AAttrIdx]) {
        positions.push_back(ALayout.Pos(f));
    }
    AW.WriteIntegerListValue("LvlPos", positions);
    if (AAttrIdx > 0) { // the brand has no allowed lists
        for (std::size_t b = 0; b < AAttr.FAllowed.size(); ++b) {
            AW.WriteIntegerListValue("Allowed" + std::to_string(b), AAttr.FAllowed[b]);
        }
    }
    // Costs are written raw, as numbers joined by ", ", each with at least two decimals.
    AW.WriteRawValue("LvlCosts", JoinDotNumbers(
                                     AAttr.FLevels, [](const TKJProjectLevel& AL) { return AL.FCost; }, 2));
    AW.WriteStringListValue("LvlIDs", LevelTexts(AAttr.FLevels, [](const TKJProjectLevel& AL) { return AL.FID; }));
    if (AAttr.FNumeric) {
        // Values keep at least the attribute's shown decimals, and never fewer than two.
        AW.WriteRawValue("LvlValue", JoinDotNumbers(
                                         AAttr.FLevels, [](const TKJProjectLevel& AL) { return AL.FValue; },
                                         std::max(2, AAttr.FDecimals)));
        AW.WriteRawValue("IncValue", DotNumber(AAttr.FStep, 2));
        AW.WriteIntegerValue("Decimals", AAttr.FDecimals);
        AW.WriteStringValue("Prefix", AAttr.FPrefix);
        AW.WriteStringValue("Postfix", AAttr.FPostfix);
    } else {
        AW.WriteStringListValue("LvlLabel",
                                LevelTexts(AAttr.FLevels, [](const TKJProjectLevel& AL) { return AL.FLabel; }));
    }
    AW.WriteDefEnd();
}

// "ConjDef": the switches, the cost reporting and the attributes.
void WriteConjDef(yac::TYDSWriter& AW, const TKJProjectContent& AContent, const TRecordLayout& ALayout) {
    AW.WriteDefStart("ConjDef");
    AW.WriteBooleanValue("AllowAvgUtils", AContent.FAllowAvgUtils);
    AW.WriteBooleanValue("AllowNegUtils", AContent.FAllowNegUtils);
    AW.WriteBooleanValue("AllowUserRep", AContent.FAllowUserRep);
    AW.WriteBooleanValue("AllowCostRep", AContent.FAllowCostRep);
    // The three cost report settings are written only when cost reporting is on.
    if (AContent.FAllowCostRep) {
        AW.WriteIntegerValue("CostRepMinPerc", AContent.FCostRepMinPerc);
        AW.WriteIntegerValue("CostRepMaxPerc", AContent.FCostRepMaxPerc);
        AW.WriteIntegerValue("CostRepAttrIdx", AContent.FCostRepAttrIdx);
    }
    for (std::size_t a = 0; a < AContent.FAttrs.size(); ++a) {
        WriteAttrDef(AW, AContent.FAttrs[a], a, ALayout);
    }
    AW.WriteDefEnd();
}

bool IsJpeg(const std::string& ABytes) {
    // Requires at least four bytes and checks the first three against a fixed signature.
    return ABytes.size() >= 4 && ABytes.compare(0, 3, "\xFF\xD8\xFF") == 0;
}

bool IsRtf(const std::string& ABytes) {
    // On a text shorter than five bytes, compare just reports a mismatch, so short or empty input
    // is refused.
    return ABytes.compare(0, 5, "{\\rtf") == 0;
}

} // namespace

bool TKJProjectWriter::Write(const TKJProjectContent& AContent) {
    // The layout is checked before any member is assigned, so a refused Write leaves the earlier
    // definitions and records as they were.
    const TRecordLayout layout(AContent);
    if (!layout.Fits()) {
        return false;
    }
    FRecords = layout.Records();
    yac::TYDSWriter writer;
    writer.WriteDefStart("ZTWProject");
    writer.WriteStringValue("SurveyID", AContent.FSurveyID);
    WriteVarsDef(writer, AContent, layout);
    WriteConjDef(writer, AContent, layout);
    writer.WriteDefEnd();
    FDefinitions = writer.TakeBytes();
    return true;
}

TKJStudy TKJProjectWriter::ReadBack(const std::string& AFileName) const {
    // Reads the stored blocks, not any content, so it shows exactly what the definitions and data
    // blocks hold.
    return ReadStudy(FDefinitions, FRecords, AFileName);
}

bool TKJProjectWriter::SetLogo(std::string AJpeg) {
    if (!IsJpeg(AJpeg)) {
        return false;
    }
    FLogo = std::move(AJpeg);
    return true;
}

bool TKJProjectWriter::SetInfo(std::uint8_t ABlockID, std::string ARtf) {
    // Picks the member for the block ID. Any other ID finds no slot and is refused before the text
    // is checked.
    std::optional<std::string>* slot = ABlockID == kBlockInfo     ? &FInfo
                                       : ABlockID == kBlockInfoPL ? &FInfoPL
                                       : ABlockID == kBlockInfoEN ? &FInfoEN
                                                                  : nullptr;
    if (slot == nullptr || !IsRtf(ARtf)) {
        return false;
    }
    *slot = std::move(ARtf);
    return true;
}

std::vector<TKJBinBlock> TKJProjectWriter::Blocks() const {
    // The two required blocks are always listed, even before Write, when they are empty.
    std::vector<TKJBinBlock> blocks = {{kBlockDefinitions, FDefinitions}, {kBlockData, FRecords}};
    const std::pair<std::uint8_t, const std::optional<std::string>*> optional[] = {
        {kBlockLogo, &FLogo}, {kBlockInfo, &FInfo}, {kBlockInfoPL, &FInfoPL}, {kBlockInfoEN, &FInfoEN}};
    for (const auto& [id, bytes] : optional) {
        if (bytes->has_value()) {
            blocks.push_back({id, **bytes});
        }
    }
    return blocks;
}

std::optional<std::string> TKJProjectWriter::ContainerBytes() const {
    const std::vector<TKJBinBlock> blocks = Blocks();
    // The size is estimated from each block's plain text plus one directory entry and one seed per
    // block. The sum is kept in 64 bits so it cannot overflow, and the check is made before any
    // encryption work.
    std::uint64_t total = kBinHeaderSize;
    for (const TKJBinBlock& block : blocks) {
        total += kBinDirEntrySize + xr::crypto::kSeedSize + block.FPlain.size();
    }
    if (total > kMaxContainerBytes) {
        return std::nullopt;
    }
    // The passphrase is the viewer's application passphrase, taken from its version record.
    return TKJBinFile::MakeContainerBytes(blocks, xr::TXRAppVersion::Viewer().FAppPass, ProjectFileID());
}

} // namespace kj
