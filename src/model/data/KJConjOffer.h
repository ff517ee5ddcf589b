#pragma once

#include <array>
#include <string>
#include <vector>

#include "yac/YACClasses.h"
#include "yac/YACTextPos.h"

namespace yac {
class TYDSScanner;
class TYDSWriter;
} // namespace yac

// An offer: one product on a simulated market, with one level (or, for a numeric attribute, one value)
// of every attribute of the conjoint model it belongs to.
namespace kj {

class TKJConj;

// What reading a stored file changed to make it fit the project (a skipped attribute, a replaced level
// or brand, an adjusted price): one bilingual note each, with the file, line and column it concerns.
using TKJReadNotes = std::vector<yac::EYAC>;

// Where an offer's attribute value lies on the attribute's levels: level L1 weighs LProp, level L2
// weighs 1 - LProp. For a value equal to a level, L1 = L2 and LProp = 1.
struct TKJAttrIntLvl {
    int FL1 = 0;
    int FL2 = 0;
    double FLProp = 1.0;
};

class TKJConjOffer {
public:
    // An offer of model AConj (which must outlive it) with no attribute entries yet.
    explicit TKJConjOffer(TKJConj& AConj);
    // Value copies are full copies (market data and cost included); Copy() is the offer copy of the
    // editors, which starts the new offer without market data.
    TKJConjOffer(const TKJConjOffer&) = default;
    TKJConjOffer& operator=(const TKJConjOffer&) = default;
    TKJConjOffer(TKJConjOffer&&) noexcept = default;
    TKJConjOffer& operator=(TKJConjOffer&&) noexcept = default;
    ~TKJConjOffer() = default;

    TKJConj& Conj() const { return *FConj; }

    // One entry per attribute: brand level AAttr0Lvl, every later attribute at the lowest level
    // allowed for that brand (a numeric one at that level's value). Sets FActive.
    void AddBaseAttrLevels(int AAttr0Lvl, bool AActive);

    // Locates the value of attribute AAttrIdx on its levels. A categorical index is rounded and held
    // inside the levels; a numeric value below the first level gives the first level, above the last
    // the last (both with LProp 1).
    TKJAttrIntLvl GetAttrLvlInt(int AAttrIdx) const;
    // The brand level (L1 of attribute 0), 0 when the offer has no entries.
    int GetBrandLvl() const;

    // The utility of the offer's level or value of attribute AAttrIdx for record ARec, or the missing
    // marker (also when an interpolation needs a missing utility).
    double GetRecAttrUtil(int ARec, int AAttrIdx) const;
    // The levels GetRecAttrUtil takes attribute AAttrIdx's utility from, whatever the record: one level
    // (FLo, FHi -1), or two neighbouring levels weighed FP (FLo) and 1 - FP (FHi) for a numeric value
    // between them; FLo -1 when there is none (no allowed level, a value that is not a number).
    struct TLevelMix {
        int FLo = -1;
        int FHi = -1;
        double FP = 1;
    };
    TLevelMix GetAttrLevelMix(int AAttrIdx) const;

    void GetOfferCost();
    // After the user changed attribute AAttrIdx: moves the price into [FCostMinInt, FCostMaxInt];
    // returns whether it changed (and then asks, once per project, whether to keep announcing it).
    bool AlignOfferCost(int AAttrIdx);
    // Moves the price into the range without any message, whatever attribute changed; returns whether
    // the price changed. Does nothing (false) without cost reporting.
    bool AlignOfferCostSilent();
    // "%d-%d" of FCostMinInt and FCostMaxInt.
    std::string GetOfferCostText() const;
    // The labels of all levels, joined by ": ", with a line feed before attribute ALineBreakBeforeIdx
    // (before every attribute when it is -1).
    std::string GetAllAttrText(int ALineBreakBeforeIdx) const;

    // Sets the offer's value of attribute AAttrIdx when the offer's brand allows it: a categorical level
    // in the attribute's allowed list for the brand, a numeric value between the brand's lowest and
    // highest allowed level values, a brand level among the brand attribute's levels. False (nothing
    // changed) otherwise.
    bool SetAttrValue(int AAttrIdx, double AValue);

    // Makes this offer a value copy of AOther, then clears its market data (ClearMarketData).
    void Copy(const TKJConjOffer& AOther);
    // Resets the market data (FBaseParams) and the cost fields to 0.
    void ClearMarketData();

    // Reads the body of "ConjOffer" (keyword accepted): Active, AttrLvlIDs (by AAttrIDs), BaseParams
    // when ABase, end and separator. A value of an attribute the project does not know (or beyond
    // AAttrIDs) is skipped and the attribute keeps brand level 0's default; a level identifier the
    // attribute does not know takes level 0; a number is taken as written. Each such change is
    // appended to ANotes (when given) with the value's position, so a file saved before the project
    // changed still opens and the user learns what differs. Text that is not a number raises
    // yac::EYAC. Returns the position of the AttrLvlIDs entry.
    yac::TYACTextPos LoadStream(yac::TYDSScanner& AScanner, const std::vector<std::string>& AAttrIDs, bool ABase,
                                TKJReadNotes* ANotes = nullptr);
    // Writes the "ConjOffer" definition (BaseParams when ASaveBaseParams).
    void SaveStream(yac::TYDSWriter& AWriter, bool ASaveBaseParams) const;
    // The same appended to AStream (Windows-1250 bytes) with every line indented by AIndent spaces.
    void SaveStream(std::string& AStream, int& AIndent, bool ASaveBaseParams) const;

    bool FActive = false;
    std::vector<double> FAttrLvl; // per attribute: level index (categorical) or value (numeric)
    bool FFlexSel = false;
    std::array<double, 9> FBaseParams{}; // percent: 0 share, 1-4 distribution, 5-8 awareness
    double FCost = 0;
    double FCostMin = 0;
    double FCostMax = 0;
    int FCostMinInt = 0;
    int FCostMaxInt = 0;

private:
    TKJConj* FConj;
};

} // namespace kj
