#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/data/KJOwnedList.h"

namespace yac {
class TYDSScanner;
}

// The conjoint model: the product attributes of the study, their levels, and for every respondent
// record the part-worth utility of every level. The first attribute is categorical and names the
// brand of an offer; its level index (the brand level) keys the allowed level ranges of the others.
namespace kj {

class TKJVars;

// The missing-value marker of utilities and other doubles; a value is valid when it is greater.
inline constexpr double kKJMissingValue = -1.7e308;
// The start value of minimum searches.
inline constexpr double kKJMaxValue = 1.7e308;

inline bool IsValidValue(double AValue) {
    return AValue > kKJMissingValue;
}

enum class TKJAttrKind { CAT, NUM };

class TKJConjAttrCAT;
class TKJConjAttrNUM;

// Abstract attribute.
class TKJConjAttr {
public:
    TKJConjAttr() = default;
    virtual ~TKJConjAttr() = default;
    virtual std::unique_ptr<TKJConjAttr> Clone() const = 0;
    virtual TKJAttrKind Kind() const = 0;
    bool IsCAT() const { return Kind() == TKJAttrKind::CAT; }
    bool IsNUM() const { return Kind() == TKJAttrKind::NUM; }
    const TKJConjAttrCAT* AsCAT() const;
    const TKJConjAttrNUM* AsNUM() const;
    TKJConjAttrCAT* AsCAT();
    TKJConjAttrNUM* AsNUM();

    // The label in the current language.
    std::string GetName() const;

    // The label of a level in the current language: a categorical attribute takes the level index
    // nearest to AIdx, a numeric one takes a value.
    virtual std::string GetLvlLabel(double AIdx) const = 0;
    // The label of level AIdx (an index for both kinds).
    virtual std::string GetLvlLabelEx(int AIdx) const = 0;

    // First and last entry of FAllowed[ABrandLvl]; 0 when the list is absent or empty.
    int GetMinAllowed(int ABrandLvl) const;
    int GetMaxAllowed(int ABrandLvl) const;
    // Whether level ALvlIdx is in FAllowed[ABrandLvl].
    bool IsAllowed(int ABrandLvl, int ALvlIdx) const;

    // Index of the first level whose identifier equals AAttrLvlID without regard to case, else
    // AIdxIfNotFound.
    int GetLvlIdxByID(std::string_view AAttrLvlID, int AIdxIfNotFound) const;

    // Utility of level ALvl for record ARec; the missing-value marker outside the levels or records.
    double GetUtil(int ALvl, int ARec) const {
        const auto l = static_cast<std::size_t>(ALvl);
        const auto r = static_cast<std::size_t>(ARec);
        if (l < FLvlData.size() && r < FLvlData[l].size()) {
            return FLvlData[l][r];
        }
        return kKJMissingValue;
    }

    std::string FID;
    std::string FName;
    std::int32_t FLvlCount = 0;
    std::int32_t FLvlLen = 0;
    std::vector<std::int32_t> FLvlPos;
    std::vector<std::string> FLvlIDs;
    std::vector<double> FLvlCost;
    std::vector<std::vector<double>> FLvlData; // [level][record], one contiguous array per level
    std::vector<double> FLvlUtil;
    double FLvlMinUtil = kKJMaxValue;
    double FLvlMaxUtil = kKJMissingValue;
    double FAttrImportance = 0;
    std::vector<std::vector<std::int32_t>> FAllowed; // [brand level] -> ascending level indices

protected:
    TKJConjAttr(const TKJConjAttr&) = default;
    TKJConjAttr& operator=(const TKJConjAttr&) = default;
};

class TKJConjAttrCAT : public TKJConjAttr {
public:
    TKJConjAttrCAT() = default;
    TKJConjAttrCAT(const TKJConjAttrCAT&) = default;
    TKJConjAttrCAT& operator=(const TKJConjAttrCAT&) = default;
    std::unique_ptr<TKJConjAttr> Clone() const override { return std::make_unique<TKJConjAttrCAT>(*this); }
    TKJAttrKind Kind() const override { return TKJAttrKind::CAT; }

    std::string GetLvlLabel(double AIdx) const override;
    std::string GetLvlLabelEx(int AIdx) const override;

    std::vector<std::string> FLvlLabel;
};

class TKJConjAttrNUM : public TKJConjAttr {
public:
    TKJConjAttrNUM() = default;
    TKJConjAttrNUM(const TKJConjAttrNUM&) = default;
    TKJConjAttrNUM& operator=(const TKJConjAttrNUM&) = default;
    std::unique_ptr<TKJConjAttr> Clone() const override { return std::make_unique<TKJConjAttrNUM>(*this); }
    TKJAttrKind Kind() const override { return TKJAttrKind::NUM; }

    // FPrefix + the value with FDecimals decimals (locale decimal mark, at most 12 significant
    // digits) + FPostfix, in the current language.
    std::string GetLvlLabel(double AIdx) const override;
    std::string GetLvlLabelEx(int AIdx) const override;
    std::string GetValLabel(double AVal) const { return GetLvlLabel(AVal); }

    std::vector<double> FLvlValue; // strictly ascending
    double FIncValue = 0;
    std::int32_t FDecimals = 0;
    std::string FPrefix;
    std::string FPostfix;
};

class TKJConj {
public:
    // Copies hold copies of the attributes (TKJOwnedList).
    TKJConj() = default;
    TKJConj(const TKJConj&) = default;
    TKJConj& operator=(const TKJConj&) = default;
    TKJConj(TKJConj&&) noexcept = default;
    TKJConj& operator=(TKJConj&&) noexcept = default;
    ~TKJConj() = default;

    // Reads the body of "ConjDef" (the keyword has been accepted) up to its end and separator, and
    // checks the model (see Validate). Builds into a fresh model and replaces this one only on
    // success; otherwise throws yac::EYAC naming AFileName and leaves this model unchanged.
    void LoadStream(yac::TYDSScanner& AScanner, const std::string& AFileName = {});

    // Checks what the rest of the system relies on: at least one attribute, the first categorical,
    // every attribute with at least one level and level lists as long as the level count, numeric
    // level values strictly ascending, the allowed lists of every later attribute present for every
    // brand level, non-empty, ascending and naming existing levels, the price attribute inside the
    // attributes (and numeric when cost reporting is on), field positions inside a record. Throws
    // yac::EYAC naming AFileName and the attribute concerned.
    void Validate(const std::string& AFileName = {}) const;

    // Decodes the utilities of ARecCount records from the record table (the same block the survey
    // read), shifts them by a negative FMinUtil and sets FShowAttrCostChangeMsg. Throws yac::EYAC
    // (file, record as line, field position as column) on a record count of 0 or less, a block too
    // small for the records, records with fewer characters than the model has utility columns, or a
    // field that does not convert; the model is then unchanged.
    // The records are decoded on AThreads threads (0: every core).
    void GetDataStream(std::string_view ABlock, int ARecCount, const std::string& AFileName = {}, int AThreads = 1);

    // Mean utilities, their minimum and maximum and the importances over the records that pass the
    // filter of AVars. With no record passing, or when every attribute's levels have the same mean,
    // every importance is 0.
    void GetAttrUtils(const TKJVars& AVars);

    int Count() const { return static_cast<int>(FAttrs.size()); }
    // The attribute at AIdx; nullptr for an index outside the attributes (negative included).
    TKJConjAttr* At(int AIdx) const;
    TKJConjAttr& Add(std::unique_ptr<TKJConjAttr> AAttr);
    void Clear();

    int GetAttrIdxByID(std::string_view AAttrID) const;
    TKJConjAttr* GetAttrByID(std::string_view AAttrID) const;

    // The price attribute (the attribute at FCostRepAttrIdx), nullptr when outside the attributes.
    TKJConjAttr* GetCostRepAttr() const { return At(FCostRepAttrIdx); }

    // Number of records the utilities were read for.
    int RecCount() const { return FRecCount; }

    bool FAllowAvgUtils = false;
    bool FAllowNegUtils = false;
    bool FAllowUserRep = false;
    bool FAllowCostRep = false;
    double FMinUtil = kKJMaxValue;
    std::int32_t FCostRepMinPerc = 0;
    std::int32_t FCostRepMaxPerc = 0;
    std::int32_t FCostRepAttrIdx = 0;
    bool FShowAttrCostChangeMsg = false;
    std::int32_t FRecCount = 0; // records the utilities are held for (FLvlData[level].size())

private:
    friend class TKJConjDecoder;
    TKJOwnedList<TKJConjAttr> FAttrs;
};

// Decodes the utilities of the record table into fresh arrays, a run of records at a time: runs may be
// decoded side by side on several threads, or as the table arrives in pieces. Commit shifts them by a
// negative smallest utility and hands them to the model.
class TKJConjDecoder {
public:
    // Throws yac::EYAC naming AFileName when a record of AWidth characters cannot hold the columns.
    TKJConjDecoder(TKJConj& AConj, std::size_t AWidth, int ARecCount, const std::string& AFileName, int AThreads = 1);

    // Records AFirst .. AFirst + ACount - 1, whose text (AWidth characters each) starts at ARecords;
    // AMin becomes the smallest of itself and the utilities read. Returns the first record with a field
    // that does not convert, or -1.
    std::int64_t Decode(const char* ARecords, std::size_t AWidth, std::int64_t AFirst, std::int64_t ACount,
                        double& AMin);
    // Throws the message (record as line, field position as column) of record AIndex, whose text is
    // ARecord, found malformed by Decode.
    [[noreturn]] void ThrowMalformed(std::string_view ARecord, std::int64_t AIndex);
    // AMinUtil: the smallest utility of all records (on AThreads threads).
    void Commit(double AMinUtil, int AThreads);

private:
    struct TColumn {
        std::size_t FAttr;
        std::size_t FLvl;
        std::int32_t FPos;
        std::int32_t FLen;
        double* FDest;
    };
    template <bool Throw>
    bool DecodeRecord(std::string_view ARecord, std::size_t AR, double& AMin);

    TKJConj& FConj;
    std::string FFileName;
    int FRecCount;
    std::vector<std::vector<std::vector<double>>> FData;
    std::vector<TColumn> FColumns;
};

} // namespace kj
