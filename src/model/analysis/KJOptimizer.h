#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/engine/KJSimInput.h"

// Which combination of levels wins for one offer: every candidate the varied attributes allow is the
// offer's scenario with those levels (competitors as they are), scored by its share in a full simulation,
// or by the share times the price (revenue index) or times the price less a unit cost (profit index).
//
// Candidates are evaluated incrementally (KJCandidateEval.h): the competitors' part of every record is
// prepared once, so a candidate costs only its own utility per record. The whole space is searched when
// it holds at most FLimit candidates, in a reflected mixed-radix Gray-code order (one attribute changes
// per step, so a step adds one utility array and subtracts another) over blocks of records whose running
// utilities and totals stay in cache. A larger space is searched by coordinate ascent with seeded random
// restarts: one attribute at a time is set to its best level with the others fixed, which is exactly a
// sweep the incremental evaluation makes cheap, until no attribute improves; the first start is the
// offer as it stands, so the result is never worse than today's offer.
namespace kj {

class TKJConjAttr;
class TKJConjOffer;
class TKJProgress;

enum class TKJObjective { Share, Revenue, Profit };

struct TKJOptimizeSpec {
    int FOffer = 0;
    std::vector<int> FVary; // attribute indices (not the brand)
    TKJObjective FObjective = TKJObjective::Share;
    double FUnitCost = 0;             // profit: price - unit cost
    std::optional<double> FPriceStep; // the price grid's step; nothing: the attribute's editor step
    int FTop = 10;                    // candidates reported
    std::int64_t FLimit = 1'000'000;  // largest space searched exhaustively; the heuristic's budget above it
    std::uint64_t FSeed = 1;          // of the heuristic's restarts
    int FRestarts = 20;               // the heuristic's starts (the offer as it stands, then random ones)
    bool FHeuristic = false;          // the heuristic whatever the space (to compare it with the exhaustive search)
};

// One candidate: per varied attribute (in FVary's order) its value: a level index of a categorical
// attribute, the value of a numeric one.
struct TKJCandidate {
    std::vector<double> FValues;
    double FShare = 0;
    double FObjective = 0;
};

struct TKJOptimizeResult {
    std::vector<int> FVary;
    std::vector<TKJCandidate> FBest; // best first, distinct
    std::int64_t FEvaluated = 0;     // candidates whose share was computed (admissible ones)
    std::int64_t FSpace = 0;         // candidates of the space (admissible or not)
    bool FExhaustive = false;
    bool FCancelled = false;
};

// The options of every varied attribute: the brand's allowed levels (categorical or numeric other than the
// price), or for the price the allowed levels' values and the steps of AStep from the lowest of them, up to
// the highest.
std::vector<double> PriceGrid(const TKJConjAttr& APrice, int ABrand, double AStep);

// Why ASpec cannot run on AInput's scenario, as "[PL]...[EN]..." text; nothing when it can.
std::optional<std::string> CheckOptimizeSpec(const TKJSimInput& AInput, const TKJOptimizeSpec& ASpec);

// The search (ASpec must pass CheckOptimizeSpec, else the result is empty). AProgress is looked at between
// blocks of work; a cancelled search returns FCancelled and what it found so far.
TKJOptimizeResult Optimize(const TKJSimInput& AInput, const TKJOptimizeSpec& ASpec, TKJProgress* AProgress = nullptr);

// AInput's scenario offer ASpec.FOffer set to candidate ACandidate's values (prices aligned as the editor
// does only for attributes that are not varied).
void ApplyCandidate(TKJConjOffer& AOffer, const std::vector<int>& AVary, const TKJCandidate& ACandidate);

} // namespace kj
