#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/data/KJOwnedList.h"
#include "yac/YACClasses.h"

namespace yac {
class TYDSScanner;
}

// The survey: categorical variables with coded values per respondent record, respondent weights, the
// record filter chosen over the variables' values, the active weight and the per-value frequencies.
namespace kj {

// A record's missing integer value.
inline constexpr std::int32_t kKJMissingInt = INT32_MIN;

class TKJRecWeight;
class TKJVars;
class TKJVarsDecoder;

// Abstract survey variable: one coded value per record.
class TKJVar {
public:
    TKJVar() = default;
    virtual ~TKJVar() = default;
    virtual std::unique_ptr<TKJVar> Clone() const = 0;

    std::string GetName() const; // LangStr of FName

    virtual std::string GetValLabel(int AIdx) const = 0;
    virtual int GetValIdx(std::int32_t AVal) const = 0;
    virtual int GetRecValIdx(int ARec) const = 0;
    // Frequencies with ARecWeight (1 per record when absent); AVars gives the records' filter.
    virtual void GetFreq(const TKJRecWeight* ARecWeight, const TKJVars& AVars) = 0;
    virtual void SetFilter() = 0;
    virtual bool NoFilter() const = 0;
    virtual std::string GetFilterText() const = 0;
    // Number of defined values (category slots of the variable).
    virtual int GetValCount() const = 0;

    std::string FID;
    std::string FName;
    std::int32_t FLen = 0;
    std::int32_t FPos = 0;
    std::vector<std::int32_t> FData;  // per record; KJMissingInt when missing
    std::vector<std::uint8_t> FDataF; // per record: passes this variable's filter (0/1)

protected:
    TKJVar(const TKJVar&) = default;
    TKJVar& operator=(const TKJVar&) = default;
};

// Categorical variable, the only kind a project holds.
class TKJVarCAT : public TKJVar {
public:
    TKJVarCAT() = default;
    TKJVarCAT(const TKJVarCAT&) = default;
    TKJVarCAT& operator=(const TKJVarCAT&) = default;
    std::unique_ptr<TKJVar> Clone() const override { return std::make_unique<TKJVarCAT>(*this); }

    // Reads the body of "VarsCATDef" (the keyword has been accepted) up to its end and separator.
    void LoadStream(yac::TYDSScanner& AScanner);

    // Sizes the value arrays to AValCount (frequencies 0, filter flags false).
    void SetValCount(int AValCount);

    std::string GetValLabel(int AIdx) const override;
    int GetValIdx(std::int32_t AVal) const override;
    int GetRecValIdx(int ARec) const override;
    void GetFreq(const TKJRecWeight* ARecWeight, const TKJVars& AVars) override;
    void SetFilter() override;
    bool NoFilter() const override;
    std::string GetFilterText() const override;
    int GetValCount() const override { return FValCount; }

    std::int32_t FValCount = 0;
    std::vector<std::string> FValLabel;
    std::vector<std::int32_t> FValValue;
    std::vector<double> FValFreqsU;
    std::vector<double> FValFreqsW;
    std::vector<double> FValFreqsWF;
    std::vector<std::uint8_t> FValFilter; // per value: chosen (0/1); changed through TKJVars::ChooseValue...
    // Per record: the index of the first value whose code is the record's, -1 for a missing or
    // undefined code. Built by IndexValues when the data are read (codes and values never change
    // afterwards); while it does not match FData in size, look-ups search FValValue.
    std::vector<std::int32_t> FDataValIdx;

    // Builds FDataValIdx from FData and FValValue (call after changing either).
    void IndexValues();
};

// One respondent weight; FLen 0 means the weight has no column in the data (its values stay 0 until
// they are derived from the current market).
class TKJRecWeight {
public:
    std::string GetName() const; // LangStr of FName

    // Reads the body of "RecWeight" (the keyword has been accepted) up to its end and separator.
    void LoadStream(yac::TYDSScanner& AScanner);

    std::string FName;
    std::int32_t FLen = 0;
    std::int32_t FPos = 0;
    std::vector<double> FData; // per record
};

// Owning list of the weights.
class TKJRecWeightList {
public:
    TKJRecWeightList() = default;
    TKJRecWeightList(const TKJRecWeightList&) = default;
    TKJRecWeightList& operator=(const TKJRecWeightList&) = default;
    TKJRecWeightList(TKJRecWeightList&&) noexcept = default;
    TKJRecWeightList& operator=(TKJRecWeightList&&) noexcept = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    TKJRecWeight* At(int AIdx) const; // nullptr when out of range
    TKJRecWeight& Add(std::unique_ptr<TKJRecWeight> AWeight);
    void Clear() { FItems.clear(); }
    int IndexOf(const TKJRecWeight* AWeight) const; // -1 when not held

private:
    TKJOwnedList<TKJRecWeight> FItems;
};

// The survey model: the variables in definition order and the records' filter and weights.
class TKJVars {
public:
    TKJVars() = default;
    // Written out because of the weights: the active weight FRecWeight points into FRecWeightList, so a
    // copy points it at its own list's copy of that weight. The variables copy as a TKJOwnedList.
    TKJVars(const TKJVars& AOther);
    TKJVars& operator=(const TKJVars& AOther);
    TKJVars(TKJVars&&) noexcept = default;
    TKJVars& operator=(TKJVars&&) noexcept = default;
    ~TKJVars() = default;

    // Reads the body of "VarsDef" (the keyword has been accepted) up to its end and separator. Builds
    // into a fresh model and replaces this one only when the whole definition is valid; otherwise
    // throws yac::EYAC naming AFileName and leaves this model unchanged.
    void LoadStream(yac::TYDSScanner& AScanner, const std::string& AFileName = {});

    // Decodes the record table (the decrypted data block, Windows-1250 bytes): FRecCount records of
    // equal width. Afterwards every value is chosen and every record passes. Throws yac::EYAC (file,
    // record as line, field position as column) on a record count of 0 or less, a block too small for
    // the records, records with fewer characters than the variables and weights have columns, or a field
    // that does not convert; the model is then unchanged.
    // The records are decoded on AThreads threads (0: every core).
    void GetDataStream(std::string_view ABlock, const std::string& AFileName = {}, int AThreads = 1);

    // Recompute steps of the filter and weight operations below: the frequencies with the active weight,
    // the records' filter with its counts (after each variable's own SetFilter), and every flag at once.
    void GetFreq();
    void SetFilter();
    void SetFilterState(bool AState);

    // The filter and the weight change only through these operations. Each one changes the choice,
    // then recomputes once what depends on it (the per-record flags of the variables it changed, the
    // records' filter and counts, the frequencies) and returns whether anything changed; a call that
    // changes nothing recomputes nothing. Indexes outside the variables, their values or the weights
    // change nothing.
    //
    // Chooses (AChosen) or clears value AValIdx of variable AVarIdx. The last chosen value of a
    // variable stays chosen: clearing it changes nothing.
    bool ChooseValue(int AVarIdx, int AValIdx, bool AChosen);
    // Chooses exactly the values of variable AVarIdx whose flag in AChosen is set (values beyond the
    // flags are cleared). Changes nothing when no value would stay chosen.
    bool ChooseValues(int AVarIdx, const std::vector<std::uint8_t>& AChosen);
    // Chooses every value of variable AVarIdx (its filter is then cleared); of every variable when
    // AVarIdx is -1.
    bool ChooseAllValues(int AVarIdx = -1);
    // Makes weight AIdx the active one; -1 (or an index outside the list) makes none active.
    bool ChooseWeight(int AIdx);
    // Counts the recomputations of the operations above: whoever keeps numbers derived from the
    // filter or the weight can tell from it whether they are still current.
    std::uint64_t ChoiceVersion() const { return FChoiceVersion; }

    // Whether record ARecIdx passes the filter (every record while FSkipRecFilter is set). A record
    // index outside the records is a contract violation (yac::Expects), and false in release builds.
    bool GetRecFilter(int ARecIdx) const {
        if (FSkipRecFilter) {
            return true;
        }
        const auto i = static_cast<std::size_t>(ARecIdx);
        return yac::Expects(i < FRecFilter.size(), "GetRecFilter: record index") && FRecFilter[i] != 0;
    }
    // The record's active weight; 1 while FSkipRecWeight is set or no weight is active. A record index
    // outside the records is a contract violation, and weighs 0 in release builds.
    double GetRecWeight(int ARecIdx) const {
        if (FSkipRecWeight || FRecWeight == nullptr) {
            return 1.0;
        }
        const auto i = static_cast<std::size_t>(ARecIdx);
        return yac::Expects(i < FRecWeight->FData.size(), "GetRecWeight: record index") ? FRecWeight->FData[i] : 0.0;
    }

    std::string GetRecFilterText() const;
    // "Weight: <name>. " (in the current language); empty while no weight is active.
    std::string GetRecWeightText() const;

    int Count() const { return static_cast<int>(FVars.size()); }
    TKJVar* At(int AIdx) const;       // nullptr when out of range
    TKJVarCAT* AtCAT(int AIdx) const; // nullptr when out of range or not categorical
    TKJVar& Add(std::unique_ptr<TKJVar> AVar);
    int WeightCount() const { return FRecWeightList ? FRecWeightList->Count() : 0; }
    // Makes weight AIdx of the list the active one; -1 (or an index outside the list) makes none active.
    // Recomputes nothing (ChooseWeight does).
    void SetActiveWeight(int AIdx);
    int ActiveWeightIdx() const; // -1 when none
    // Total of the FValCount of all variables (the category slots of the source-of-business profile).
    int GetValCountSum() const;

    // Empties the model (no variables, no weights, FRecCount 0).
    void Clear();

    // The counts, as SetFilter leaves them ("filtered": the records for which GetRecFilter holds, so
    // every record while FSkipRecFilter is set; "weighted": summed GetRecWeight, so 1 a record while no
    // weight is active or FSkipRecWeight is set):
    //   FRecCount    records of the survey ("RecCount" of the definition): unweighted, unfiltered
    //   FRecCountWN  records counted by the last SetFilter: unweighted, unfiltered (equals FRecCount)
    //   FRecCountFN  records passing the filter: unweighted, filtered (the main window's N)
    //   FRecCountW   FRecCount as a double: unweighted, unfiltered
    //   FRecCountF   FRecCount as a double: unweighted, unfiltered; the simulation divides its
    //                preference sums by it under the share base "the whole sample"
    //   FRecCountWF  summed weight of the records passing the filter: weighted, filtered (the survey
    //                window divides FValFreqsWF by it, the simulation its preference sums under the
    //                default share base "the filtered sample")
    // Per value of a variable (TKJVarCAT, computed by GetFreq with the active weight, read directly,
    // so FSkipRecWeight does not apply; missing and undefined codes are not counted):
    //   FValFreqsU   records with that code: unweighted, unfiltered
    //   FValFreqsW   their summed weight (their number without an active weight): weighted, unfiltered
    //   FValFreqsWF  the same over the records passing the filter: weighted, filtered
    std::int32_t FRecCount = 0;
    std::int32_t FRecCountWN = 0;
    std::int32_t FRecCountFN = 0;
    double FRecCountW = 0;
    double FRecCountF = 0;
    double FRecCountWF = 0;
    std::vector<std::uint8_t> FRecFilter;             // per record (0/1)
    std::unique_ptr<TKJRecWeightList> FRecWeightList; // absent when the project has no weight
    TKJRecWeight* FRecWeight = nullptr;               // the active weight (held by FRecWeightList)
    bool FSkipRecFilter = false;
    bool FSkipRecWeight = false;

private:
    friend class TKJVarsDecoder;
    // The variable's own SetFilter (every variable's when AVarIdx is -1), then SetFilter and GetFreq.
    void RecalcFilter(int AVarIdx);

    TKJOwnedList<TKJVar> FVars;
    std::uint64_t FChoiceVersion = 0;
};

// Decodes the record table into fresh arrays for the variables and weights of a survey, a run of
// records at a time: runs may be decoded side by side on several threads, or as the table arrives in
// pieces. Commit hands the arrays to the survey (every value chosen, every record passing).
class TKJVarsDecoder {
public:
    // Throws yac::EYAC naming AFileName when a record of AWidth characters cannot hold the columns.
    TKJVarsDecoder(TKJVars& AVars, std::size_t AWidth, std::int64_t ARecCount, const std::string& AFileName,
                   int AThreads = 1);

    // Records AFirst .. AFirst + ACount - 1, whose text (AWidth characters each) starts at ARecords.
    // Returns the first record with a field that does not convert, or -1.
    std::int64_t Decode(const char* ARecords, std::size_t AWidth, std::int64_t AFirst, std::int64_t ACount);
    // Throws the message (record as line, field position as column) of record AIndex, whose text is
    // ARecord, found malformed by Decode.
    [[noreturn]] void ThrowMalformed(std::string_view ARecord, std::int64_t AIndex);
    void Commit();

private:
    template <bool Throw>
    bool DecodeRecord(std::string_view ARecord, std::size_t AR);

    TKJVars& FVars;
    std::string FFileName;
    std::size_t FRecCount;
    std::vector<std::vector<double>> FWeightData;
    std::vector<std::vector<std::int32_t>> FVarData;
};

// Compares a file's survey identifier with the project's, without regard to case. When they differ
// and AShowMsg is set, shows the bilingual "Invalid survey identifier!" error box through the dialogs
// service. Returns whether they are equal.
bool CheckSurveyID(std::string_view AFileSurveyID, std::string_view AProjectSurveyID, bool AShowMsg);

// Case-insensitive equality of two UTF-8 texts under the Windows-1250 letter rules (identifiers of
// attributes, levels and survey identifiers).
bool SameIDText(std::string_view ALeft, std::string_view ARight);

} // namespace kj
