/*
 * Turns a project's definitions text and record table into a study, in one call or piece by piece
 * as the table arrives, and builds studies from plain values. The reader parses the definitions
 * and sizes the records when it is made, and creates a survey decoder and a model decoder. Add
 * feeds bytes, and Decode runs both decoders over whole records in one threaded pass. Finish
 * decodes what is left, reports problems in a fixed order (survey first) and commits. The builder
 * gathers attributes, variables, utilities and weights, then BuildInto fills brand defaults,
 * validates and derives the minimum utility and frequencies on a copy.
 */
#include "model/data/KJStudyBuilder.h"

#include <algorithm>
#include <utility>

#include "model/data/KJRecordTable.h"
#include "model/files/KJProject.h"
#include "yac/YACClasses.h"
#include "yac/YACMsgList.h"
#include "yac/YDSScanner.h"

namespace kj {

std::unique_ptr<TKJProject> MakeStudyProject(TKJStudy AStudy) {
    auto project = std::make_unique<TKJProject>();
    project->FSurveyID = std::move(AStudy.FSurveyID);
    project->FVars = std::make_unique<TKJVars>(std::move(AStudy.FVars));
    project->FConj = std::make_unique<TKJConj>(std::move(AStudy.FConj));
    // The scenario is made from the model the project now owns, which is why the model is moved in
    // first.
    project->FMarket = std::make_unique<TKJConjScenario>(*project->FConj, kKJCurrentMarketName);
    project->FMarket->AddBaseAttrLevelsOffer();
    return project;
}

TKJStudyReader::TKJStudyReader(std::string_view ADefText, std::uint64_t ADataSize, const std::string& AFileName,
                               int AThreads)
    : FFileName(AFileName), FThreads(AThreads), FMinUtil(kKJMaxValue) {
    {
        // The message list and scanner live in their own block, so they are gone before the
        // records are sized.
        yac::TYACMsgList msgs(0, 1);
        yac::TYDSScanner scanner(msgs, std::string(ADefText), AFileName);
        scanner.NextToken();
        // Each section is optional: a missing one leaves the study's default survey or model.
        if (scanner.AcceptDef("ZTWProject")) {
            scanner.AcceptValueString("SurveyID", FStudy.FSurveyID, false);
            if (scanner.AcceptDef("VarsDef")) {
                FStudy.FVars.LoadStream(scanner, AFileName);
            }
            if (scanner.AcceptDef("ConjDef")) {
                FStudy.FConj.LoadStream(scanner, AFileName);
            }
        }
        scanner.Finish();
    }
    // Validate is called here only for a model without attributes, so that error comes before any
    // record sizing.
    if (FStudy.FConj.Count() == 0) {
        FStudy.FConj.Validate(AFileName); // a project without attributes cannot be simulated
    }
    FRecCount = FStudy.FVars.FRecCount;
    FWidth = RecordWidth(ADataSize, FRecCount, AFileName);
    FVarsDecoder = std::make_unique<TKJVarsDecoder>(FStudy.FVars, FWidth, FRecCount, AFileName, FThreads);
    // The survey decoder's failure leaves the constructor at once, but the model decoder's
    // yac::EYAC is kept and rethrown by Finish only after every survey record has read, so survey
    // errors always come first.
    try {
        FConjDecoder =
            std::make_unique<TKJConjDecoder>(FStudy.FConj, FWidth, FStudy.FVars.FRecCount, AFileName, FThreads);
    } catch (const yac::EYAC&) {
        FConjFailure = std::current_exception();
    }
}

TKJStudyReader::~TKJStudyReader() = default;

void TKJStudyReader::Decode(const char* ARecords, std::int64_t ACount) {
    const std::size_t width = FWidth;
    TKJVarsDecoder& vars = *FVarsDecoder;
    // Once a malformed model record is known, later batches decode only the survey. Records arrive
    // in order, so that earlier record stays the first one.
    TKJConjDecoder* conj = FConjBad < 0 ? FConjDecoder.get() : nullptr;
    // Starts from the minimum utility of earlier batches. Runs execute on several threads and
    // share least and badConj, hence the critical section below.
    double least = FMinUtil;
    std::int64_t badConj = -1;
    // Each run decodes the survey's fields and then the model's, so that one pass over the records serves
    // both.
    const std::int64_t bad = DecodeRecordRuns(
        ARecords, width, FNext, ACount, FThreads, [&](const char* AP, std::int64_t AFirst, std::int64_t AN) {
            // The first malformed survey record of this run, or -1. DecodeRecordRuns keeps the
            // smallest over all runs.
            const std::int64_t found = vars.Decode(AP, width, AFirst, AN);
            if (conj != nullptr) {
                double runLeast = kKJMaxValue;
                const std::int64_t foundConj = conj->Decode(AP, width, AFirst, AN, runLeast);
#if defined(_OPENMP)
#pragma omp critical(KJStudyReaderModel)
#endif
                {
                    least = std::min(least, runLeast);
                    // Keeps the smallest index over the runs: runs finding 812 and 95 leave 95.
                    if (foundConj >= 0 && (badConj < 0 || foundConj < badConj)) {
                        badConj = foundConj;
                    }
                }
            }
            return found;
        });
    if (bad >= 0) {
        // The survey's first malformed record: no later record can come before it, and the survey's
        // errors come before the model's.
        vars.ThrowMalformed(std::string_view(ARecords + static_cast<std::size_t>(bad - FNext) * width, width), bad);
    }
    FMinUtil = least;
    if (badConj >= 0) {
        FConjBad = badConj;
        // A copy of the record's text, because the piece or buffer it lies in is gone by the time
        // Finish reports it.
        FConjBadText.assign(ARecords + static_cast<std::size_t>(badConj - FNext) * width, width);
    }
    // The next batch's record indexes continue from here.
    FNext += ACount;
}

void TKJStudyReader::Add(std::string_view APiece) {
    // Records arrive in batches large enough for every thread to have a share.
    constexpr std::size_t kBatchBytes = std::size_t{16} << 20;
    const auto left = [this] { return FRecCount - FNext; };
    if (FBuffer.empty()) {
        // Whole records straight from the piece; only a partial one is kept.
        const auto whole = std::min<std::int64_t>(static_cast<std::int64_t>(APiece.size() / FWidth), left());
        // Decoded in place only when the whole records fill a batch or the entire piece. With
        // width 100, a 40 MiB piece decodes 419430 records directly and keeps 40 bytes. A 1 MiB
        // piece (1048500 bytes of whole records) goes to the buffer whole.
        if (whole > 0 && static_cast<std::size_t>(whole) * FWidth >= std::min(kBatchBytes, APiece.size())) {
            Decode(APiece.data(), whole);
            APiece.remove_prefix(static_cast<std::size_t>(whole) * FWidth);
        }
    }
    if (left() == 0) {
        // Bytes after the last record are dropped.
        return; // bytes after the last record are not part of the table
    }
    FBuffer.append(APiece);
    // The buffer is decoded once it reaches a batch. Only whole records are erased, so a partial
    // record stays at its front for the next piece.
    if (FBuffer.size() >= kBatchBytes) {
        const auto whole = std::min<std::int64_t>(static_cast<std::int64_t>(FBuffer.size() / FWidth), left());
        Decode(FBuffer.data(), whole);
        FBuffer.erase(0, static_cast<std::size_t>(whole) * FWidth);
    }
}

TKJStudy TKJStudyReader::Finish() {
    // A partial record left at the end is not decoded and leads to the short-table error below.
    const auto whole = std::min<std::int64_t>(static_cast<std::int64_t>(FBuffer.size() / FWidth), FRecCount - FNext);
    if (whole > 0) {
        Decode(FBuffer.data(), whole);
    }
    FBuffer.clear();
    FBuffer.shrink_to_fit();
    if (FNext < FRecCount) {
        // FNext is 0-based: with 998 of 1000 records decoded, the message names record 999.
        throw yac::EYAC("[PL]Tabela rekordów kończy się przed rekordem " + std::to_string(FNext + 1) +
                            ".[EN]The record table ends before record " + std::to_string(FNext + 1) + ".",
                        FFileName);
    }
    // The survey is committed first. Then come the model's deferred constructor error and its
    // first malformed record. Only then is the model committed with the minimum utility across all
    // batches.
    FVarsDecoder->Commit();
    if (FConjFailure) {
        std::rethrow_exception(FConjFailure);
    }
    if (FConjBad >= 0) {
        FConjDecoder->ThrowMalformed(FConjBadText, FConjBad);
    }
    FConjDecoder->Commit(FMinUtil, FThreads);
    FStudy.FVars.SetActiveWeight(0);
    FStudy.FVars.SetFilter();
    FStudy.FVars.GetFreq();
    return std::move(FStudy);
}

TKJStudy ReadStudy(std::string_view ADefText, std::string_view ARecords, const std::string& AFileName, int AThreads) {
    TKJStudyReader reader(ADefText, ARecords.size(), AFileName, AThreads);
    // The whole table is one piece, so with an empty buffer it is decoded in place when whole
    // records fill it.
    reader.Add(ARecords);
    return reader.Finish();
}

void ReadStudyInto(std::string& ASurveyID, TKJVars& AVars, TKJConj& AConj, std::string_view ADefText,
                   std::string_view ARecords, const std::string& AFileName) {
    // Built into a local study and moved out only after ReadStudy returns, so a throw leaves the
    // outputs untouched.
    TKJStudy study = ReadStudy(ADefText, ARecords, AFileName);
    ASurveyID = std::move(study.FSurveyID);
    AVars = std::move(study.FVars);
    AConj = std::move(study.FConj);
}

// A negative count becomes 0. The survey and the model both get the count.
TKJStudyBuilder::TKJStudyBuilder(int ARecCount) : FRecCount(ARecCount < 0 ? 0 : ARecCount) {
    FStudy.FVars.FRecCount = FRecCount;
    FStudy.FConj.FRecCount = FRecCount;
}

TKJStudyBuilder& TKJStudyBuilder::SurveyID(std::string AID) {
    FStudy.FSurveyID = std::move(AID);
    return *this;
}

namespace {

// Costs are padded with 0 or cut to the level count. Missing identifiers become "L<index>" and
// extras are dropped: 3 levels with ids {"a"} give {"a","L1","L2"}. Every level gets position 1
// and length 0, and a utility of 0 for each record.
void FillLevels(TKJConjAttr& AAttr, std::string AID, std::size_t ACount, std::vector<double> ACosts,
                std::vector<std::string> ALvlIDs, int ARecCount) {
    AAttr.FID = std::move(AID);
    AAttr.FName = AAttr.FID;
    AAttr.FLvlCount = static_cast<std::int32_t>(ACount);
    AAttr.FLvlLen = 0;
    AAttr.FLvlPos.assign(ACount, 1);
    ACosts.resize(ACount, 0.0);
    AAttr.FLvlCost = std::move(ACosts);
    for (std::size_t j = ALvlIDs.size(); j < ACount; ++j) {
        std::string id = "L"; // appended, not "L" + ..., which GCC 12 -O3 misreports (-Wrestrict)
        id += std::to_string(j);
        ALvlIDs.push_back(std::move(id));
    }
    ALvlIDs.resize(ACount);
    AAttr.FLvlIDs = std::move(ALvlIDs);
    AAttr.FLvlData.assign(ACount, std::vector<double>(static_cast<std::size_t>(ARecCount), 0.0));
    AAttr.FLvlUtil.assign(ACount, 0.0);
}

} // namespace

TKJStudyBuilder& TKJStudyBuilder::CatAttr(std::string AID, std::vector<std::string> ALabels, std::vector<double> ACosts,
                                          std::vector<std::string> ALvlIDs) {
    auto attr = std::make_unique<TKJConjAttrCAT>();
    FillLevels(*attr, std::move(AID), ALabels.size(), std::move(ACosts), std::move(ALvlIDs), FRecCount);
    attr->FLvlLabel = std::move(ALabels);
    FStudy.FConj.Add(std::move(attr));
    return *this;
}

TKJStudyBuilder& TKJStudyBuilder::NumAttr(std::string AID, std::vector<double> AValues, std::vector<double> ACosts,
                                          int ADecimals, std::string APrefix, std::string APostfix,
                                          std::vector<std::string> ALvlIDs) {
    auto attr = std::make_unique<TKJConjAttrNUM>();
    FillLevels(*attr, std::move(AID), AValues.size(), std::move(ACosts), std::move(ALvlIDs), FRecCount);
    attr->FLvlValue = std::move(AValues);
    attr->FIncValue = 1.0;
    attr->FDecimals = ADecimals;
    attr->FPrefix = std::move(APrefix);
    attr->FPostfix = std::move(APostfix);
    FStudy.FConj.Add(std::move(attr));
    return *this;
}

TKJStudyBuilder& TKJStudyBuilder::Allowed(int AAttrIdx, int ABrandLvl, std::vector<std::int32_t> ALevels) {
    TKJConjAttr* attr = FStudy.FConj.At(AAttrIdx);
    // The list is written only when Expects passes; otherwise the call changes nothing. FAllowed
    // grows to reach the brand level.
    if (yac::Expects(attr != nullptr && ABrandLvl >= 0, "TKJStudyBuilder::Allowed: attribute or brand")) {
        const auto b = static_cast<std::size_t>(ABrandLvl);
        if (attr->FAllowed.size() <= b) {
            attr->FAllowed.resize(b + 1);
        }
        attr->FAllowed[b] = std::move(ALevels);
    }
    return *this;
}

TKJStudyBuilder& TKJStudyBuilder::CostRep(int AMinPerc, int AMaxPerc, int AAttrIdx) {
    FStudy.FConj.FAllowCostRep = true;
    FStudy.FConj.FCostRepMinPerc = AMinPerc;
    FStudy.FConj.FCostRepMaxPerc = AMaxPerc;
    FStudy.FConj.FCostRepAttrIdx = AAttrIdx;
    return *this;
}

TKJStudyBuilder& TKJStudyBuilder::Flags(bool AAllowAvgUtils, bool AAllowNegUtils, bool AAllowUserRep) {
    FStudy.FConj.FAllowAvgUtils = AAllowAvgUtils;
    FStudy.FConj.FAllowNegUtils = AAllowNegUtils;
    FStudy.FConj.FAllowUserRep = AAllowUserRep;
    return *this;
}

TKJStudyBuilder& TKJStudyBuilder::Util(int AAttrIdx, int ALvl, int ARec, double AValue) {
    TKJConjAttr* attr = FStudy.FConj.At(AAttrIdx);
    const auto l = static_cast<std::size_t>(ALvl);
    const auto r = static_cast<std::size_t>(ARec);
    // Indexes are checked against the level's per-record vector, so out-of-range values are
    // skipped, not written.
    if (yac::Expects(attr != nullptr && l < attr->FLvlData.size() && r < attr->FLvlData[l].size(),
                     "TKJStudyBuilder::Util: attribute, level or record")) {
        attr->FLvlData[l][r] = AValue;
    }
    return *this;
}

TKJStudyBuilder& TKJStudyBuilder::UtilRow(int ARec, const std::vector<double>& AValues) {
    // Values run attribute after attribute: with 2 and 3 levels, values 0–1 go to the first
    // attribute and 2–4 to the second. Too few values fill only the first levels. Extra values are
    // unused and fail the Expects below.
    std::size_t k = 0;
    for (int a = 0; a < FStudy.FConj.Count(); ++a) {
        TKJConjAttr& attr = *FStudy.FConj.At(a);
        for (int l = 0; l < attr.FLvlCount && k < AValues.size(); ++l) {
            Util(a, l, ARec, AValues[k++]);
        }
    }
    yac::Expects(k == AValues.size(), "TKJStudyBuilder::UtilRow: one value per level");
    return *this;
}

TKJStudyBuilder& TKJStudyBuilder::LevelUtils(int AAttrIdx, int ALvl, const std::vector<double>& APerRecord) {
    for (std::size_t r = 0; r < APerRecord.size(); ++r) {
        Util(AAttrIdx, ALvl, static_cast<int>(r), APerRecord[r]);
    }
    return *this;
}

TKJStudyBuilder& TKJStudyBuilder::CatVar(std::string AID, std::vector<std::int32_t> ACodes,
                                         std::vector<std::string> ALabels) {
    auto var = std::make_unique<TKJVarCAT>();
    var->FID = std::move(AID);
    var->FName = var->FID;
    var->SetValCount(static_cast<int>(ACodes.size()));
    var->FValValue = std::move(ACodes);
    // Labels are padded or cut to the number of codes. Every record starts missing.
    ALabels.resize(var->FValValue.size());
    var->FValLabel = std::move(ALabels);
    var->FData.assign(static_cast<std::size_t>(FRecCount), kKJMissingInt);
    var->FDataF.assign(static_cast<std::size_t>(FRecCount), 1);
    FStudy.FVars.Add(std::move(var));
    return *this;
}

TKJStudyBuilder& TKJStudyBuilder::VarData(int AVarIdx, const std::vector<std::int32_t>& APerRecord) {
    TKJVar* var = FStudy.FVars.At(AVarIdx);
    if (yac::Expects(var != nullptr, "TKJStudyBuilder::VarData: variable index")) {
        // At most FRecCount values are written; records beyond a shorter list stay missing.
        for (std::size_t r = 0; r < APerRecord.size() && r < var->FData.size(); ++r) {
            var->FData[r] = APerRecord[r];
        }
    }
    return *this;
}

TKJStudyBuilder& TKJStudyBuilder::Weight(std::string AName, const std::vector<double>& APerRecord) {
    // The weight list is created with the first weight. Values past the record count are ignored,
    // and records without a value get 0.
    if (!FStudy.FVars.FRecWeightList) {
        FStudy.FVars.FRecWeightList = std::make_unique<TKJRecWeightList>();
    }
    auto weight = std::make_unique<TKJRecWeight>();
    weight->FName = std::move(AName);
    weight->FData.assign(static_cast<std::size_t>(FRecCount), 0.0);
    for (std::size_t r = 0; r < APerRecord.size() && r < weight->FData.size(); ++r) {
        weight->FData[r] = APerRecord[r];
    }
    FStudy.FVars.FRecWeightList->Add(std::move(weight));
    return *this;
}

void TKJStudyBuilder::BuildInto(TKJVars& AVars, TKJConj& AConj) const {
    // Works on a copy, so the builder can build again. If Validate throws, the outputs have not
    // been assigned yet.
    TKJStudy study = FStudy;
    TKJConj& conj = study.FConj;
    // Every level allowed for every brand unless said otherwise.
    const int brandCount = conj.Count() > 0 ? conj.At(0)->FLvlCount : 0;
    for (int a = 1; a < conj.Count(); ++a) {
        TKJConjAttr& attr = *conj.At(a);
        attr.FAllowed.resize(static_cast<std::size_t>(std::max(brandCount, 0)));
        for (auto& allowed : attr.FAllowed) {
            if (allowed.empty()) {
                for (int l = 0; l < attr.FLvlCount; ++l) {
                    allowed.push_back(l);
                }
            }
        }
    }
    conj.Validate("TKJStudyBuilder");
    // Only values above kKJMissingValue count. With none, the minimum stays kKJMaxValue.
    double minUtil = kKJMaxValue;
    for (int a = 0; a < conj.Count(); ++a) {
        for (const auto& lvl : conj.At(a)->FLvlData) {
            for (double u : lvl) {
                if (u > kKJMissingValue) {
                    minUtil = std::min(minUtil, u);
                }
            }
        }
    }
    conj.FMinUtil = minUtil;
    conj.FShowAttrCostChangeMsg = true;

    TKJVars& vars = study.FVars;
    for (int v = 0; v < vars.Count(); ++v) {
        if (TKJVarCAT* cat = vars.AtCAT(v)) {
            cat->IndexValues();
        }
    }
    // Every record passes the filter.
    vars.FRecFilter.assign(static_cast<std::size_t>(FRecCount), 1);
    vars.SetFilterState(true);
    vars.SetActiveWeight(0);
    vars.SetFilter();
    vars.GetFreq();

    AVars = std::move(vars);
    AConj = std::move(conj);
}

TKJStudy TKJStudyBuilder::Build() const {
    TKJStudy study;
    // The identifier is copied here; the survey and model come from BuildInto, which leaves the
    // builder unchanged.
    study.FSurveyID = FStudy.FSurveyID;
    BuildInto(study.FVars, study.FConj);
    return study;
}

} // namespace kj
