/*
 * Searches the levels of chosen attributes of one offer for the candidates with the best share,
 * revenue or profit. TSpace lists each varied attribute's options and precomputes per-record
 * utility rows, so a candidate's utility is a fixed part plus one row per dimension. TSearch feeds
 * those utilities to the incremental rule from KJCandidateEval, or runs a full simulation per
 * candidate when the rule has none. Small spaces are walked exhaustively in reflected Gray-code
 * order, split over threads by record blocks; large ones, or heuristic requests, use coordinate
 * ascent from seeded restarts. TTop keeps the ranked best, and Optimize runs only after
 * CheckOptimizeSpec passes.
 */
#include "model/analysis/KJOptimizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <omp.h>
#include <random>

#include "model/analysis/KJCandidateEval.h"
#include "model/analysis/KJSensitivity.h"
#include "model/data/KJConjScenario.h"
#include "model/engine/KJProgress.h"
#include "model/engine/KJSimPass.h"
#include "model/engine/KJSimulate.h"
#include "yac/YACStrings.h"

namespace kj {

namespace {

constexpr std::size_t kBlock = 1024;       // records whose running utilities stay in cache
constexpr std::int64_t kResync = 64;       // Gray steps between fresh sums of the running utilities
constexpr std::int64_t kCheckEvery = 4096; // Gray steps between looks at the progress
// CheckOptimizeSpec refuses a price step for which the allowed price span divided by the step
// exceeds this.
constexpr int kMaxPrices = 10'000;         // points of a price grid

using TOptions = std::vector<int>; // per varied attribute: the index of its option

std::string Num(int AValue) {
    return std::to_string(AValue);
}

// The search space of one offer: the options of every varied attribute, their utility arrays over the
// records of the evaluation and the utility of the fixed attributes.
class TSpace {
public:
    TSpace(const TKJSimInput& AInput, const TKJOptimizeSpec& ASpec)
        : FInput(AInput), FSpec(ASpec), FScratch(*AInput.FScenario->Offer(ASpec.FOffer)) {
        const TKJConj& conj = AInput.FScenario->Conj();
        const int brand = FScratch.GetBrandLvl();
        const int price = PriceAttrIdx(conj);
        FPriceAttr = price;
        // A price index of 0 or less counts as no price attribute; FFixedPrice is then 0, and
        // revenue or profit are refused by CheckOptimizeSpec.
        FFixedPrice = price > 0 ? FScratch.FAttrLvl[static_cast<std::size_t>(price)] : 0.0;
        // The price dimension takes PriceGrid values at the spec's step, or at the attribute's
        // FIncValue when none is given. Other numeric attributes take their allowed levels'
        // values, and the rest take the brand's allowed level indices themselves as values.
        for (std::size_t d = 0; d < ASpec.FVary.size(); ++d) {
            const int a = ASpec.FVary[d];
            const TKJConjAttr& attr = *conj.At(a);
            std::vector<double> values;
            if (a == price) {
                FPriceDim = static_cast<int>(d);
                values = PriceGrid(attr, brand, ASpec.FPriceStep.value_or(attr.AsNUM()->FIncValue));
            } else if (const auto* num = attr.AsNUM()) {
                for (int l = attr.GetMinAllowed(brand); l <= attr.GetMaxAllowed(brand); ++l) {
                    values.push_back(num->FLvlValue[static_cast<std::size_t>(l)]);
                }
            } else {
                for (const std::int32_t l : attr.FAllowed[static_cast<std::size_t>(brand)]) {
                    values.push_back(l);
                }
            }
            FValues.push_back(std::move(values));
        }
        // Range checks happen only when the price is varied and the conjoint has cost reporting;
        // otherwise Admissible accepts every candidate.
        FCheckRange = FPriceDim >= 0 && conj.FAllowCostRep;
    }

    // The utility arrays over the records of AData (missing utilities count 0, as the simulation adds them).
    void Tables(const sim::TKJCandidateData& AData) {
        const std::size_t n = AData.Count();
        const int attrs = FInput.FScenario->Conj().Count();
        // FFixed sums, per record, the utilities of every attribute that is not varied. Each
        // varied dimension then gets one row of n utilities per option, read after setting that
        // attribute on a copy of the offer. Missing utilities count as 0, as the simulation adds
        // them.
        TKJConjOffer offer = FScratch;
        FFixed.assign(n, 0.0);
        for (int a = 0; a < attrs; ++a) {
            if (std::find(FSpec.FVary.begin(), FSpec.FVary.end(), a) != FSpec.FVary.end()) {
                continue;
            }
            for (std::size_t i = 0; i < n; ++i) {
                const double t = offer.GetRecAttrUtil(AData.FRecords[i], a);
                FFixed[i] += t > kKJMissingValue ? t : 0.0;
            }
        }
        FTable.resize(FValues.size());
        for (std::size_t d = 0; d < FValues.size(); ++d) {
            const auto a = static_cast<std::size_t>(FSpec.FVary[d]);
            FTable[d].assign(FValues[d].size() * n, 0.0);
            for (std::size_t o = 0; o < FValues[d].size(); ++o) {
                offer.FAttrLvl[a] = FValues[d][o];
                for (std::size_t i = 0; i < n; ++i) {
                    const double t = offer.GetRecAttrUtil(AData.FRecords[i], static_cast<int>(a));
                    FTable[d][o * n + i] = t > kKJMissingValue ? t : 0.0;
                }
            }
        }
        // FRecords is the row length Table uses to step from one option's row to the next.
        FRecords = n;
    }

    const double* Table(std::size_t AD, int AO) const {
        // With 5,000 records, option 3's row starts at element 15,000 of its dimension's table.
        return FTable[AD].data() + static_cast<std::size_t>(AO) * FRecords;
    }
    std::size_t Dims() const { return FValues.size(); }
    int Options(std::size_t AD) const { return static_cast<int>(FValues[AD].size()); }
    double Value(std::size_t AD, int AO) const { return FValues[AD][static_cast<std::size_t>(AO)]; }

    // The candidate's utilities of records AFrom .. ATo - 1 into AU.
    void Utilities(const TOptions& AOpt, std::size_t AFrom, std::size_t ATo, double* AU) const {
        // Tables are indexed by absolute record i while AU is written from 0, so AU[0] is record
        // AFrom and the buffer needs ATo - AFrom places.
        for (std::size_t i = AFrom; i < ATo; ++i) {
            AU[i - AFrom] = FFixed[i];
        }
        for (std::size_t d = 0; d < Dims(); ++d) {
            const double* t = Table(d, AOpt[d]);
            for (std::size_t i = AFrom; i < ATo; ++i) {
                AU[i - AFrom] += t[i];
            }
        }
    }

    // Whether the candidate's price lies in its acceptable range (always, without cost reporting or when
    // the price is not varied).
    bool Admissible(const TOptions& AOpt) {
        if (!FCheckRange) {
            return true;
        }
        // The candidate's values are written into FScratch, which afterwards holds the last
        // checked candidate. GetOfferCost is called before FCostMinInt and FCostMaxInt are read,
        // and both bounds are inclusive.
        for (std::size_t d = 0; d < Dims(); ++d) {
            FScratch.FAttrLvl[static_cast<std::size_t>(FSpec.FVary[d])] = Value(d, AOpt[d]);
        }
        FScratch.GetOfferCost();
        const double price = Value(static_cast<std::size_t>(FPriceDim), AOpt[static_cast<std::size_t>(FPriceDim)]);
        return price >= FScratch.FCostMinInt && price <= FScratch.FCostMaxInt;
    }

    double Objective(double AShare, const TOptions& AOpt) const {
        const double price = FPriceDim >= 0
                                 ? Value(static_cast<std::size_t>(FPriceDim), AOpt[static_cast<std::size_t>(FPriceDim)])
                                 : FFixedPrice;
        // Without a varied price, FFixedPrice is used, so revenue is the share times a constant.
        // Profit at price 10, unit cost 6 and share 0.2 gives 0.8.
        switch (FSpec.FObjective) {
        case TKJObjective::Share:
            break;
        case TKJObjective::Revenue:
            return AShare * price;
        case TKJObjective::Profit:
            return AShare * (price - FSpec.FUnitCost);
        }
        return AShare;
    }

    // The options nearest to the offer as it stands.
    TOptions Current() const {
        TOptions opt(Dims(), 0);
        for (std::size_t d = 0; d < Dims(); ++d) {
            // Per dimension, the option whose value is closest to FScratch's current level; the
            // strict test keeps the lower index on equal distances, so 2.50 on a grid of 2.49 and
            // 2.59 picks 2.49.
            const double v = FScratch.FAttrLvl[static_cast<std::size_t>(FSpec.FVary[d])];
            for (int o = 1; o < Options(d); ++o) {
                if (std::fabs(Value(d, o) - v) < std::fabs(Value(d, opt[d]) - v)) {
                    opt[d] = o;
                }
            }
        }
        return opt;
    }

    // Values come out in FVary order, the order ApplyCandidate pairs them with attributes.
    TKJCandidate Candidate(const TOptions& AOpt, double AShare) const {
        TKJCandidate c;
        for (std::size_t d = 0; d < Dims(); ++d) {
            c.FValues.push_back(Value(d, AOpt[d]));
        }
        c.FShare = AShare;
        c.FObjective = Objective(AShare, AOpt);
        return c;
    }

private:
    const TKJSimInput& FInput;
    const TKJOptimizeSpec& FSpec;
    TKJConjOffer FScratch;
    std::vector<std::vector<double>> FValues;
    std::vector<std::vector<double>> FTable; // [dim][option * records + record]
    std::vector<double> FFixed;
    std::size_t FRecords = 0;
    int FPriceAttr = -1;
    int FPriceDim = -1;
    double FFixedPrice = 0;
    bool FCheckRange = false;
};

// The best candidates seen, at most ATop, best first: higher objective, then higher share, then the
// options in lexicographic order.
class TTop {
public:
    // A negative count clamps to 0, and such a TTop keeps nothing.
    explicit TTop(int ATop) : FTop(static_cast<std::size_t>(std::max(ATop, 0))) {}
    void Offer(const TOptions& AOpt, double AShare, double AObjective) {
        const TEntry e{AObjective, AShare, AOpt};
        // When the list is full, an entry that does not rank above the current last is dropped
        // without an insertion.
        if (FEntries.size() == FTop && (FTop == 0 || !Better(e, FEntries.back()))) {
            return;
        }
        // upper_bound puts the entry after any equal-ranked one; the list stays sorted by Better
        // and is cut back to FTop.
        FEntries.insert(std::upper_bound(FEntries.begin(), FEntries.end(), e, Better), e);
        if (FEntries.size() > FTop) {
            FEntries.pop_back();
        }
    }
    template <typename Make>
    std::vector<TKJCandidate> Take(Make&& AMake) const {
        std::vector<TKJCandidate> out;
        for (const TEntry& e : FEntries) {
            out.push_back(AMake(e.FOpt, e.FShare));
        }
        return out;
    }

private:
    struct TEntry {
        double FObjective;
        double FShare;
        TOptions FOpt;
    };
    // A strict order: objective descending, then share descending, then options ascending
    // lexicographically, so two distinct candidates never tie.
    static bool Better(const TEntry& ALeft, const TEntry& ARight) {
        if (ALeft.FObjective != ARight.FObjective) {
            return ALeft.FObjective > ARight.FObjective;
        }
        if (ALeft.FShare != ARight.FShare) {
            return ALeft.FShare > ARight.FShare;
        }
        return ALeft.FOpt < ARight.FOpt;
    }
    std::size_t FTop;
    std::vector<TEntry> FEntries;
};

// A reflected mixed-radix Gray code over the radices: step s (from 1) changes digit FDim[s - 1] from
// FFrom[s - 1] to FTo[s - 1]; digit 0 changes fastest.
struct TGraySteps {
    std::vector<std::uint8_t> FDim;
    std::vector<std::int32_t> FFrom;
    std::vector<std::int32_t> FTo;

    // Each step moves the lowest digit that can still move one place in its direction; a digit at
    // its end reverses direction and the next digit is tried. For radices 2 and 3 from (0,0) the
    // steps give (1,0), (1,1), (0,1), (0,2), (1,2): five steps for six states, each changing one
    // digit by one. ACount - 1 steps are stored.
    TGraySteps(const std::vector<int>& ARadix, std::int64_t ACount) {
        const std::size_t dims = ARadix.size();
        std::vector<int> digit(dims, 0);
        std::vector<int> dir(dims, 1);
        const auto steps = static_cast<std::size_t>(std::max<std::int64_t>(ACount - 1, 0));
        FDim.reserve(steps);
        FFrom.reserve(steps);
        FTo.reserve(steps);
        for (std::size_t s = 0; s < steps; ++s) {
            for (std::size_t j = 0; j < dims; ++j) {
                const int next = digit[j] + dir[j];
                if (next >= 0 && next < ARadix[j]) {
                    FDim.push_back(static_cast<std::uint8_t>(j));
                    FFrom.push_back(digit[j]);
                    FTo.push_back(next);
                    digit[j] = next;
                    break;
                }
                dir[j] = -dir[j];
            }
        }
    }
};

// The evaluation of candidates by full simulations, for a share rule without an incremental evaluator.
double FullShare(const TKJSimInput& AInput, const TKJOptimizeSpec& ASpec, const TKJCandidate& ACandidate) {
    // The scenario is copied and the copy changed. When the current market is the scenario itself,
    // the copy replaces it there as well, so both see the candidate; groups are dropped and only
    // the offer's FPref is read.
    TKJConjScenario changed = *AInput.FScenario;
    ApplyCandidate(*changed.Offer(ASpec.FOffer), ASpec.FVary, ACandidate);
    TKJSimInput input = AInput;
    input.FScenario = &changed;
    if (AInput.FCurrentMarket == AInput.FScenario) {
        input.FCurrentMarket = &changed;
    }
    input.FGroups = nullptr;
    input.FShareRows = false; // the share alone is read
    const TKJSimResult result = Simulate(input);
    return result.FOffers[static_cast<std::size_t>(ASpec.FOffer)].FPref;
}

class TSearch {
public:
    // Members are built in declaration order, so FData exists before FRule, which keeps a
    // reference to it, and is destroyed after it. Tables then fills FSpace's rows over FData's
    // records.
    TSearch(const TKJSimInput& AInput, const TKJOptimizeSpec& ASpec, TKJProgress* AProgress)
        : FInput(AInput), FSpec(ASpec), FProgress(AProgress), FSpace(AInput, ASpec),
          FData(sim::PrepareCandidateData(AInput, ASpec.FOffer)), FRule(sim::MakeCandidateRule(AInput, FData)),
          FTop(ASpec.FTop) {
        FSpace.Tables(FData);
    }

    std::int64_t SpaceSize() const {
        // The product of the option counts: 0 when a dimension has no option, and the int64
        // maximum when the next factor would overflow. The bound is checked by division before
        // multiplying, so 10, 4 and 250 options give 10,000.
        std::int64_t size = 1;
        for (std::size_t d = 0; d < FSpace.Dims(); ++d) {
            const int n = FSpace.Options(d);
            if (n == 0) {
                return 0;
            }
            if (size > std::numeric_limits<std::int64_t>::max() / n) {
                return std::numeric_limits<std::int64_t>::max();
            }
            size *= n;
        }
        return size;
    }

    TKJOptimizeResult Run() {
        TKJOptimizeResult result;
        result.FVary = FSpec.FVary;
        result.FSpace = SpaceSize();
        // Exhaustive only when no heuristic is requested and the whole space fits within FLimit.
        result.FExhaustive = !FSpec.FHeuristic && result.FSpace <= FSpec.FLimit;
        if (result.FSpace == 0) {
            return result;
        }
        if (result.FExhaustive) {
            Exhaustive(result);
        } else {
            Heuristic(result);
        }
        result.FBest = FTop.Take([&](const TOptions& AOpt, double AShare) { return FSpace.Candidate(AOpt, AShare); });
        return result;
    }

private:
    // The divisor for exhaustive totals; a zero share base falls back to 1.
    double Base() const { return FData.FBase != 0 ? FData.FBase : 1.0; }

    // The share of one candidate.
    double Share(const TOptions& AOpt) {
        // Without an incremental rule, each candidate costs one full simulation. Otherwise records
        // pass in blocks of kBlock through Utilities and BlockSum, and the weighted sum is divided
        // by the share base; a zero base gives a share of 0.
        if (!FRule) {
            return FullShare(FInput, FSpec, FSpace.Candidate(AOpt, 0));
        }
        std::vector<double> u(kBlock);
        double sum = 0;
        for (std::size_t from = 0; from < FData.Count(); from += kBlock) {
            const std::size_t to = std::min(from + kBlock, FData.Count());
            FSpace.Utilities(AOpt, from, to, u.data());
            sum += FRule->BlockSum(u.data(), from, to);
        }
        return FData.FBase != 0 ? sum / FData.FBase : 0.0;
    }

    // Every candidate in Gray-code order, each thread over its own blocks of records.
    void Exhaustive(TKJOptimizeResult& AResult) {
        // Each dimension's radix is its option count; totals[s] collects, from every record block,
        // the weight of candidate s in Gray order.
        std::vector<int> radix;
        for (std::size_t d = 0; d < FSpace.Dims(); ++d) {
            radix.push_back(FSpace.Options(d));
        }
        const std::int64_t count = AResult.FSpace;
        const TGraySteps gray(radix, count);
        std::vector<double> totals(static_cast<std::size_t>(count), 0.0);
        const std::size_t records = FData.Count();
        std::atomic<bool> stop{false};
        if (FRule && records > 0) {
            const int threads = std::max(1, sim::SimThreadCount(FInput.FThreads));
            // The block size is records per thread rounded up and kept between 64 and kBlock. With
            // 10,000 records on 8 threads, 1,250 becomes 1,024, giving 10 blocks; thread t takes
            // blocks 10t/8 up to 10(t+1)/8, so threads 3 and 7 get two each.
            const std::size_t block = std::clamp<std::size_t>(
                (records + static_cast<std::size_t>(threads) - 1) / static_cast<std::size_t>(threads), 64, kBlock);
            const std::size_t blocks = (records + block - 1) / block;
            const int used = static_cast<int>(std::min<std::size_t>(blocks, static_cast<std::size_t>(threads)));
            if (FProgress != nullptr) {
                // Each block reports ceil(count / kCheckEvery) units, so the total is the block
                // count times that.
                FProgress->SetTotal(static_cast<std::int64_t>(blocks) * ((count + kCheckEvery - 1) / kCheckEvery));
            }
            // Each thread writes only its own part vector of count values, so no locking is
            // needed. The parts are added in thread order after the region, so the rounding of
            // totals does not depend on scheduling.
            std::vector<std::vector<double>> parts(static_cast<std::size_t>(used));
#pragma omp parallel num_threads(used)
            {
                const auto t = static_cast<std::size_t>(omp_get_thread_num());
                std::vector<double>& part = parts[t];
                part.assign(static_cast<std::size_t>(count), 0.0);
                std::vector<double> u(block);
                const std::size_t first = blocks * t / static_cast<std::size_t>(used);
                const std::size_t last = blocks * (t + 1) / static_cast<std::size_t>(used);
                for (std::size_t b = first; b < last && !stop.load(std::memory_order_relaxed); ++b) {
                    WalkBlock(gray, b * block, std::min(records, (b + 1) * block), u.data(), part, stop);
                }
            }
            for (const std::vector<double>& part : parts) {
                for (std::size_t s = 0; s < totals.size(); ++s) {
                    totals[s] += part[s];
                }
            }
        }
        // A cancellation from any block discards the whole walk, since partial totals would miss
        // records.
        if (stop.load()) {
            AResult.FCancelled = true;
            return;
        }
        // The candidates in the same order: admissible ones scored, the best kept.
        TOptions opt(FSpace.Dims(), 0);
        for (std::int64_t s = 0; s < count; ++s) {
            if (s > 0) {
                opt[gray.FDim[static_cast<std::size_t>(s - 1)]] = gray.FTo[static_cast<std::size_t>(s - 1)];
            }
            if (!FSpace.Admissible(opt)) {
                continue;
            }
            // With a rule but no records, totals stay 0, and every admissible candidate scores a
            // share of 0.
            const double share = FRule ? totals[static_cast<std::size_t>(s)] / Base() : Share(opt);
            ++AResult.FEvaluated;
            FTop.Offer(opt, share, FSpace.Objective(share, opt));
            // Without a rule, cancellation is polled only at admissible candidates whose index is
            // a multiple of 64.
            if (!FRule && s % 64 == 0 && Cancelled(FProgress)) {
                AResult.FCancelled = true;
                return;
            }
        }
    }

    // Walks every candidate over one record block. The first candidate, all options 0, is summed
    // afresh; each later one adds the new option's row and subtracts the old one's for the single
    // changed dimension. A step therefore costs n additions and one BlockSum instead of a sum over
    // every dimension.
    void WalkBlock(const TGraySteps& AGray, std::size_t AFrom, std::size_t ATo, double* AU, std::vector<double>& APart,
                   std::atomic<bool>& AStop) const {
        const std::int64_t count = static_cast<std::int64_t>(APart.size());
        const std::size_t n = ATo - AFrom;
        TOptions opt(FSpace.Dims(), 0);
        FSpace.Utilities(opt, AFrom, ATo, AU);
        APart[0] += FRule->BlockSum(AU, AFrom, ATo);
        // The block's share of the progress, whatever part of it the looks below report.
        std::int64_t reported = 0;
        // With count 10,000, the looks at steps 4096 and 8192 report 2 units, and finish adds the
        // third.
        const auto finish = [&] {
            if (FProgress != nullptr) {
                FProgress->Advance((count + kCheckEvery - 1) / kCheckEvery - reported);
            }
        };
        for (std::int64_t s = 1; s < count; ++s) {
            const auto k = static_cast<std::size_t>(s - 1);
            const std::size_t d = AGray.FDim[k];
            opt[d] = AGray.FTo[k];
            if (s % kResync == 0) {
                // A fresh sum now and then keeps the running utilities from drifting by rounding.
                FSpace.Utilities(opt, AFrom, ATo, AU);
            } else {
                const double* add = FSpace.Table(d, AGray.FTo[k]) + AFrom;
                const double* sub = FSpace.Table(d, AGray.FFrom[k]) + AFrom;
                for (std::size_t i = 0; i < n; ++i) {
                    AU[i] += add[i] - sub[i];
                }
            }
            APart[static_cast<std::size_t>(s)] += FRule->BlockSum(AU, AFrom, ATo);
            // Every kCheckEvery steps a thread reports progress, raises the shared stop flag on
            // cancellation, and returns once any thread has raised it. The flag is read with
            // relaxed ordering, and the end of the parallel region joins the threads before
            // Exhaustive reads it again.
            if (s % kCheckEvery == 0) {
                if (FProgress != nullptr) {
                    FProgress->Advance();
                    ++reported;
                }
                if (Cancelled(FProgress)) {
                    AStop.store(true, std::memory_order_relaxed);
                }
                if (AStop.load(std::memory_order_relaxed)) {
                    return;
                }
            }
        }
        finish();
    }

    // Coordinate ascent from the offer as it stands, then from seeded random starts.
    void Heuristic(TKJOptimizeResult& AResult) {
        // seen caches every admissible candidate evaluated, so revisits cost no new evaluation;
        // its size is what the budget counts. Inadmissible candidates are never stored and are
        // checked again each time.
        std::map<TOptions, double> seen; // admissible candidates and their shares
        // The generator is seeded from the spec, so the same spec draws the same starts and
        // shuffles.
        std::mt19937_64 rng(FSpec.FSeed);
        // FLimit, at least 1, caps distinct evaluations. Once seen is full, unseen candidates come
        // back empty, so ascent can only move among cached ones and ends.
        const std::int64_t budget = std::max<std::int64_t>(FSpec.FLimit, 1);
        const int restarts = std::max(FSpec.FRestarts, 1);
        if (FProgress != nullptr) {
            FProgress->SetTotal(restarts);
        }
        const auto evaluate = [&](const TOptions& AOpt) -> std::optional<double> {
            if (const auto it = seen.find(AOpt); it != seen.end()) {
                return it->second;
            }
            if (static_cast<std::int64_t>(seen.size()) >= budget || !FSpace.Admissible(AOpt)) {
                return std::nullopt;
            }
            const double share = Share(AOpt);
            seen.emplace(AOpt, share);
            return share;
        };
        for (int start = 0; start < restarts; ++start) {
            if (Cancelled(FProgress)) {
                AResult.FCancelled = true;
                break;
            }
            // Start 0 begins at the options nearest the offer. Later starts draw uniform options
            // up to 100 times until one is admissible; otherwise they keep the last draw, which
            // then fails evaluate, and the start is skipped.
            TOptions opt = FSpace.Current();
            for (int tries = 0; start > 0 && tries < 100; ++tries) {
                for (std::size_t d = 0; d < FSpace.Dims(); ++d) {
                    opt[d] = std::uniform_int_distribution<int>(0, FSpace.Options(d) - 1)(rng);
                }
                if (FSpace.Admissible(opt)) {
                    break;
                }
            }
            std::optional<double> share = evaluate(opt);
            if (!share) {
                if (FProgress != nullptr) {
                    FProgress->Advance(); // no admissible start found: this start is done
                }
                continue;
            }
            double best = FSpace.Objective(*share, opt);
            std::vector<std::size_t> order(FSpace.Dims());
            for (std::size_t d = 0; d < order.size(); ++d) {
                order[d] = d;
            }
            // Rounds repeat until one changes nothing. Each round takes the dimensions in a fresh
            // random order and tries every option of one with the others held. opt takes each
            // strictly better trial, so after a dimension it holds that dimension's best option.
            for (bool improved = true; improved && !Cancelled(FProgress);) {
                improved = false;
                std::shuffle(order.begin(), order.end(), rng);
                for (const std::size_t d : order) {
                    TOptions trial = opt;
                    for (int o = 0; o < FSpace.Options(d); ++o) {
                        trial[d] = o;
                        const std::optional<double> s = evaluate(trial);
                        if (s && FSpace.Objective(*s, trial) > best) {
                            best = FSpace.Objective(*s, trial);
                            opt = trial;
                            improved = true;
                        }
                    }
                }
            }
            if (FProgress != nullptr) {
                FProgress->Advance();
            }
        }
        // Every cached candidate competes for the top list, not only the optima the ascents
        // reached.
        AResult.FEvaluated = static_cast<std::int64_t>(seen.size());
        for (const auto& [opt, share] : seen) {
            FTop.Offer(opt, share, FSpace.Objective(share, opt));
        }
    }

    const TKJSimInput& FInput;
    const TKJOptimizeSpec& FSpec;
    TKJProgress* FProgress;
    TSpace FSpace;
    sim::TKJCandidateData FData;
    std::unique_ptr<sim::TKJCandidateRule> FRule;
    TTop FTop;
};

} // namespace

// Returns the brand's allowed level values plus points low + k * step strictly below the highest
// level, sorted and with near-equal values merged. Levels 1.99, 2.49 and 2.99 with step 0.1 give
// 1.99, 2.09, ..., 2.89, 2.99, with the grid's 2.49 merged into the level. A non-numeric attribute
// or an invalid level range gives an empty grid.
std::vector<double> PriceGrid(const TKJConjAttr& APrice, int ABrand, double AStep) {
    std::vector<double> values;
    const auto* num = APrice.AsNUM();
    if (num == nullptr) {
        return values;
    }
    const int lo = APrice.GetMinAllowed(ABrand);
    const int hi = APrice.GetMaxAllowed(ABrand);
    if (lo < 0 || hi < lo || static_cast<std::size_t>(hi) >= num->FLvlValue.size()) {
        return values;
    }
    const double low = num->FLvlValue[static_cast<std::size_t>(lo)];
    const double high = num->FLvlValue[static_cast<std::size_t>(hi)];
    for (int l = lo; l <= hi; ++l) {
        values.push_back(num->FLvlValue[static_cast<std::size_t>(l)]);
    }
    if (AStep > 0 && std::isfinite(AStep)) {
        // Grid points are rounded to 1e-9 so that steps of 0.1 land on the values typed.
        for (std::int64_t k = 1;; ++k) {
            const double v = std::round((low + static_cast<double>(k) * AStep) * 1e9) / 1e9;
            // The grid stops at the top level or after 1,000,000 points, whichever comes first.
            if (v >= high || k > 1'000'000) {
                break;
            }
            values.push_back(v);
        }
    }
    std::sort(values.begin(), values.end());
    // The tolerance is relative, 1e-9 times the value, and absolute below 1; unique keeps the
    // first of each run of near-equal sorted values.
    values.erase(std::unique(values.begin(), values.end(),
                             [](double ALeft, double ARight) {
                                 return std::fabs(ALeft - ARight) <= 1e-9 * std::max(1.0, std::fabs(ALeft));
                             }),
                 values.end());
    return values;
}

// Returns the first problem found as a message with a [PL] part then an [EN] part, or nullopt when
// the spec can run. The checks run in order, so earlier ones guard later ones: the offer must
// exist before its brand is read.
std::optional<std::string> CheckOptimizeSpec(const TKJSimInput& AInput, const TKJOptimizeSpec& ASpec) {
    if (AInput.FScenario == nullptr || AInput.FScenario->Offer(ASpec.FOffer) == nullptr) {
        return "[PL]Oferta " + Num(ASpec.FOffer) + " nie istnieje w scenariuszu[EN]Offer " + Num(ASpec.FOffer) +
               " does not exist in the scenario";
    }
    const TKJConjOffer& offer = *AInput.FScenario->Offer(ASpec.FOffer);
    if (!offer.FActive) {
        return "[PL]Oferta " + Num(ASpec.FOffer) + " jest poza rynkiem[EN]Offer " + Num(ASpec.FOffer) +
               " is off the market";
    }
    const TKJConj& conj = AInput.FScenario->Conj();
    if (ASpec.FVary.empty()) {
        return std::string("[PL]Nie wybrano atrybutu do zmiany[EN]No attribute to vary was chosen");
    }
    const int brand = offer.GetBrandLvl();
    const int price = PriceAttrIdx(conj);
    for (std::size_t d = 0; d < ASpec.FVary.size(); ++d) {
        const int a = ASpec.FVary[d];
        const TKJConjAttr* attr = conj.At(a);
        if (attr == nullptr) {
            return "[PL]Atrybut " + Num(a) + " nie istnieje[EN]Attribute " + Num(a) + " does not exist";
        }
        // Attribute 0 is treated as the offer's brand and cannot be varied.
        if (a == 0) {
            return "[PL]Marki oferty nie można zmieniać (" + attr->FID + ")[EN]The offer's brand cannot be varied (" +
                   attr->FID + ")";
        }
        if (std::count(ASpec.FVary.begin(), ASpec.FVary.end(), a) > 1) {
            return "[PL]Atrybut " + attr->FID + " wybrano dwa razy[EN]Attribute " + attr->FID + " was chosen twice";
        }
        // An attribute cannot be varied when the brand allows at most one level. Numeric ones are
        // judged by their min and max allowed levels, others by the brand's entry in FAllowed, and
        // a missing entry counts as none.
        const bool single = attr->IsNUM() ? attr->GetMinAllowed(brand) >= attr->GetMaxAllowed(brand)
                                          : attr->FAllowed.size() <= static_cast<std::size_t>(brand) ||
                                                attr->FAllowed[static_cast<std::size_t>(brand)].size() <= 1;
        if (single) {
            return "[PL]Marka oferty dopuszcza tylko jeden poziom atrybutu " + attr->FID +
                   ", nie można go zmieniać[EN]The offer's brand allows one level of attribute " + attr->FID +
                   " only: it cannot be varied";
        }
    }
    if (ASpec.FPriceStep && !(*ASpec.FPriceStep > 0 && std::isfinite(*ASpec.FPriceStep))) {
        return std::string("[PL]Krok ceny musi być liczbą większą od 0[EN]The price step must be a number above 0");
    }
    // Every price of the grid holds a utility per record: a step that makes the grid huge is refused rather
    // than filling the memory.
    if (ASpec.FPriceStep && price > 0 &&
        std::find(ASpec.FVary.begin(), ASpec.FVary.end(), price) != ASpec.FVary.end()) {
        const TKJConjAttr& attr = *conj.At(price);
        const auto& values = attr.AsNUM()->FLvlValue;
        const double span = values[static_cast<std::size_t>(attr.GetMaxAllowed(brand))] -
                            values[static_cast<std::size_t>(attr.GetMinAllowed(brand))];
        // span / step estimates the grid size: a span of 100 with a step of 0.005 gives 20,000
        // points and is refused.
        if (span / *ASpec.FPriceStep > kMaxPrices) {
            return "[PL]Krok ceny jest za mały: siatka miałaby ponad " + std::to_string(kMaxPrices) +
                   " cen[EN]The price step is too small: the grid would hold more than " + std::to_string(kMaxPrices) +
                   " prices";
        }
    }
    if (ASpec.FObjective != TKJObjective::Share && price <= 0) {
        return std::string("[PL]Przychód i zysk wymagają liczbowego atrybutu ceny, którego projekt nie ma[EN]Revenue "
                           "and profit need a numeric price attribute, which the project lacks");
    }
    if (!std::isfinite(ASpec.FUnitCost)) {
        return std::string("[PL]Koszt jednostkowy musi być liczbą[EN]The unit cost must be a number");
    }
    if (ASpec.FTop < 1) {
        return std::string("[PL]Liczba kandydatów musi być co najmniej 1[EN]The number of candidates must be at "
                           "least 1");
    }
    if (ASpec.FLimit < 0) {
        return std::string("[PL]Limit nie może być ujemny[EN]The limit must not be negative");
    }
    return std::nullopt;
}

TKJOptimizeResult Optimize(const TKJSimInput& AInput, const TKJOptimizeSpec& ASpec, TKJProgress* AProgress) {
    // An invalid spec yields an empty result; its reason comes from CheckOptimizeSpec.
    if (CheckOptimizeSpec(AInput, ASpec)) {
        return {};
    }
    TSearch search(AInput, ASpec, AProgress);
    return search.Run();
}

void ApplyCandidate(TKJConjOffer& AOffer, const std::vector<int>& AVary, const TKJCandidate& ACandidate) {
    // Values pair with attributes by position up to the shorter list, and attribute indices beyond
    // the offer's levels are skipped.
    for (std::size_t d = 0; d < AVary.size() && d < ACandidate.FValues.size(); ++d) {
        const auto a = static_cast<std::size_t>(AVary[d]);
        if (a < AOffer.FAttrLvl.size()) {
            AOffer.FAttrLvl[a] = ACandidate.FValues[d];
        }
    }
}

} // namespace kj
