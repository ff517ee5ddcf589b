/*
 * Holds a scenario's offers, runs its market simulations, reads and writes its definition text,
 * keeps a list of scenarios, and builds a switching table from two scenarios' results. Each offer
 * is owned by a unique_ptr and bound to the shared TKJConj that FConj points to. The three Calc
 * methods fill the result arrays FUtilMaxArr and FUtilIsMaxArr (row-major, FUtilIsMaxStride bytes
 * per record), which UtilIsMax, GetSOBNLvl and CalcSwitchingTable later read. When a utility plan
 * can be built, the records are walked in blocks (WalkBlocks), split into chunks for several
 * threads (WalkRecords); otherwise the literal passes do the work.
 */
#include "model/KJConjScenario.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#if defined(_OPENMP)
#include <omp.h>
#endif

#include "model/KJConj.h"
#include "model/KJSimKernel.h"
#include "model/KJSimLiteral.h"
#include "model/KJSimPass.h"
#include "model/KJSimRun.h"
#include "model/KJVars.h"
#include "yac/YACClasses.h"
#include "yac/YDSScanner.h"
#include "yac/YDSWriter.h"

namespace kj {

// ---------------------------------------------------------------------------------------------------
// Scenario

TKJConjScenario::TKJConjScenario(TKJConj& AConj, std::string AName) : FName(std::move(AName)), FConj(&AConj) {}

// Each offer gets a new object built from the source's, so the two scenarios never share offers;
// the result arrays come along as well, and only FConj is shared.
TKJConjScenario::TKJConjScenario(const TKJConjScenario& AOther)
    : FName(AOther.FName), FMaxPref(AOther.FMaxPref), FPrefArr(AOther.FPrefArr), FUtilMaxArr(AOther.FUtilMaxArr),
      FUtilIsMaxArr(AOther.FUtilIsMaxArr), FUtilIsMaxStride(AOther.FUtilIsMaxStride),
      FPrefGroupArr(AOther.FPrefGroupArr), FSOBArr(AOther.FSOBArr), FSOBBaseArr(AOther.FSOBBaseArr),
      FSOBBaseNArr(AOther.FSOBBaseNArr), FConj(AOther.FConj) {
    FOffers.reserve(AOther.FOffers.size());
    for (const auto& offer : AOther.FOffers) {
        FOffers.push_back(std::make_unique<TKJConjOffer>(*offer));
    }
}

// The full copy is built before this object is touched, so a failure while copying leaves it as it
// was.
TKJConjScenario& TKJConjScenario::operator=(const TKJConjScenario& AOther) {
    if (this != &AOther) {
        TKJConjScenario copy(AOther);
        *this = std::move(copy);
    }
    return *this;
}

// Unlike the copy constructor, the offers are rebuilt on AOther's conj through TKJConjOffer::Copy,
// and the simulation results are cleared rather than copied. A new simulation is needed before
// UtilIsMax or the switching table say anything about this scenario.
void TKJConjScenario::Copy(const TKJConjScenario& AOther) {
    if (this == &AOther) {
        return;
    }
    // The new list is complete before any member changes, so a failure while copying offers leaves
    // this scenario untouched.
    std::vector<std::unique_ptr<TKJConjOffer>> offers;
    offers.reserve(AOther.FOffers.size());
    for (const auto& offer : AOther.FOffers) {
        // Built on AOther's conj, which becomes this scenario's FConj below, so offers and
        // scenario agree on the conj.
        auto copy = std::make_unique<TKJConjOffer>(*AOther.FConj);
        copy->Copy(*offer);
        offers.push_back(std::move(copy));
    }
    FConj = AOther.FConj;
    FOffers = std::move(offers);
    FName = AOther.FName;
    FMaxPref = AOther.FMaxPref;
    // With the stride at 0, UtilIsMax answers 0 for every record and offer until the next
    // simulation.
    FPrefArr.clear();
    FUtilMaxArr.clear();
    FUtilIsMaxArr.clear();
    FUtilIsMaxStride = 0;
    FPrefGroupArr.clear();
    FSOBArr.clear();
    FSOBBaseArr.clear();
    FSOBBaseNArr.clear();
}

// Out-of-range indices, negative ones included, give nullptr rather than failing.
TKJConjOffer* TKJConjScenario::Offer(int AIdx) const {
    if (AIdx < 0 || AIdx >= Count()) {
        return nullptr;
    }
    return FOffers[static_cast<std::size_t>(AIdx)].get();
}

// The offer lives on the heap, so the returned reference stays valid when the vector grows, until
// the offer is removed.
TKJConjOffer& TKJConjScenario::AddNew() {
    FOffers.push_back(std::make_unique<TKJConjOffer>(*FConj));
    return *FOffers.back();
}

TKJConjOffer& TKJConjScenario::Add(const TKJConjOffer& AOffer) {
    FOffers.push_back(std::make_unique<TKJConjOffer>(AOffer));
    return *FOffers.back();
}

// Only the offers go; the result arrays of the last simulation are left as they are.
void TKJConjScenario::Clear() {
    FOffers.clear();
}

// One offer per level of attribute 0, level b given to offer b; with no attribute 0 the scenario
// ends up empty. The costs are aligned once after all offers exist.
void TKJConjScenario::AddBaseAttrLevelsOffer() {
    Clear();
    const TKJConjAttr* brand = FConj->At(0);
    const int brands = brand != nullptr ? brand->FLvlCount : 0;
    for (int b = 0; b < brands; ++b) {
        AddNew().AddBaseAttrLevels(b, true);
    }
    AlignOfferCost();
}

// Duplicates offer AIdx and inserts it right after the original. With offers A, B, C, AddOffer(1)
// gives A, B, B', C. An invalid index is reported through Expects and nothing changes.
void TKJConjScenario::AddOffer(int AIdx) {
    const TKJConjOffer* source = Offer(AIdx);
    if (!yac::Expects(source != nullptr, "AddOffer: offer index")) {
        return;
    }
    auto copy = std::make_unique<TKJConjOffer>(*FConj);
    copy->Copy(*source);
    FOffers.insert(FOffers.begin() + AIdx + 1, std::move(copy));
}

// An invalid index is reported through Expects and nothing is removed.
void TKJConjScenario::DelOffer(int AIdx) {
    if (!yac::Expects(Offer(AIdx) != nullptr, "DelOffer: offer index")) {
        return;
    }
    FOffers.erase(FOffers.begin() + AIdx);
}

// Does nothing unless the conj allows cost alignment; each offer is then aligned without notes.
void TKJConjScenario::AlignOfferCost() {
    if (!FConj->FAllowCostRep) {
        return;
    }
    for (const auto& offer : FOffers) {
        offer->AlignOfferCostSilent();
    }
}

// Sums FPref over active offers whose level of attribute 0 equals AIdx; inactive offers and offers
// with no levels add nothing, and with no match the sum is 0.
double TKJConjScenario::GetPrefByAttr0Idx(int AIdx) const {
    double sum = 0;
    for (const auto& offer : FOffers) {
        if (offer->FActive && !offer->FAttrLvl.empty() && offer->FAttrLvl[0] == AIdx) {
            sum += offer->FPref;
        }
    }
    return sum;
}

bool TKJConjScenario::GetActiveByAttr0Idx(int AIdx) const {
    return std::any_of(FOffers.begin(), FOffers.end(), [AIdx](const auto& offer) {
        return offer->FActive && !offer->FAttrLvl.empty() && offer->FAttrLvl[0] == AIdx;
    });
}

int TKJConjScenario::GetActiveCount() const {
    return static_cast<int>(
        std::count_if(FOffers.begin(), FOffers.end(), [](const auto& offer) { return offer->FActive; }));
}

// n is the base count of AIdx, 0 when AIdx has no entry. It gives 0 when n exceeds AOfferNW, 1
// when it exceeds only AOfferNA, and 2 otherwise. With n = 30: NW = 20 gives 0; NW = 50, NA = 25
// gives 1; NW = 50, NA = 40 gives 2.
int TKJConjScenario::GetSOBNLvl(int AIdx, int AOfferNW, int AOfferNA) const {
    const std::int32_t n = AIdx >= 0 && static_cast<std::size_t>(AIdx) < FSOBBaseNArr.size()
                               ? FSOBBaseNArr[static_cast<std::size_t>(AIdx)]
                               : 0;
    if (n > AOfferNW) {
        return 0;
    }
    return n > AOfferNA ? 1 : 2;
}

// The flags are row-major, one row of FUtilIsMaxStride bytes per record. With stride 5, record 3
// and offer 2 the byte is 17. Indices outside the rows or past the array give 0.
std::uint8_t TKJConjScenario::UtilIsMax(int ARec, int AOffer) const {
    if (ARec < 0 || AOffer < 0 || AOffer >= FUtilIsMaxStride) {
        return 0;
    }
    const std::size_t i =
        static_cast<std::size_t>(ARec) * static_cast<std::size_t>(FUtilIsMaxStride) + static_cast<std::size_t>(AOffer);
    return i < FUtilIsMaxArr.size() ? FUtilIsMaxArr[i] : 0;
}

// ---------------------------------------------------------------------------------------------------
// Simulation: the fast engine. Per simulation each active offer's utility sources are resolved once
// (sim::TKJUtilPlan); the records are then summed and decided a block at a time (sim::TKJChoicePass).
// With one thread the blocks follow one another and every sum is formed in the order of the per-record
// rule. With more, the records are split into chunks of whole blocks that run on every thread, each
// chunk into sums of its own, and those are added in chunk order. When the model's utility arrays do
// not cover the records, the literal passes of KJSimLiteral do the work instead.

namespace {

// Copies AN flag bytes; a few fixed-size copies for short rows instead of a library call per record.
inline void CopyFlags(std::uint8_t* ADst, const std::uint8_t* ASrc, int AN) {
    // Two fixed-size copies that may overlap cover every byte. With AN = 11, bytes 0..7 and then
    // 3..10 are copied. Rows shorter than 8 or longer than 32 take a single copy.
    if (AN >= 8 && AN <= 16) {
        std::memcpy(ADst, ASrc, 8);
        std::memcpy(ADst + AN - 8, ASrc + AN - 8, 8);
    } else if (AN > 16 && AN <= 32) {
        std::memcpy(ADst, ASrc, 16);
        std::memcpy(ADst + AN - 16, ASrc + AN - 16, 16);
    } else {
        std::memcpy(ADst, ASrc, static_cast<std::size_t>(AN));
    }
}

// Where a walk stores each record's choices: FUtilMaxArr and the flag rows of the scenario.
struct TChoiceRows {
    // Indexed by record; one entry per record.
    std::vector<TKJUtilMax>& FUtilMax;
    // Start of the row-major flag rows, one row of FStride bytes per record.
    std::uint8_t* FFlagRows;
    // Bytes per flag row, the scenario's FUtilIsMaxStride.
    int FStride;
    // Maps the pass's offer index j to the scenario's offer index.
    const std::vector<int>& FActiveIdx;
};

// Walks the records AFrom .. ATo - 1 (AFrom a multiple of the block size) a block at a time: APass sums
// and decides the block, AVisit(first, recs, weights, n) receives the block's passing records (indices
// within the block, in order) and their weights, then their choices are stored. With every offer
// active, the records that do not pass get the empty entries too (the arrays need no zero-filling).
template <typename Visit>
void WalkBlocks(const TKJVars& AVars, sim::TKJChoicePass& APass, const TChoiceRows& ARows, std::int64_t AFrom,
                std::int64_t ATo, Visit&& AVisit) {
    // Identity means the pass's offers are exactly offers 0 .. k - 1 of rows k bytes wide. Their
    // flags can then be copied straight into the row instead of scattered.
    const std::vector<int>& activeIdx = ARows.FActiveIdx;
    const int k = APass.Offers();
    bool identity = k == ARows.FStride;
    for (int j = 0; j < k && identity; ++j) {
        identity = activeIdx[static_cast<std::size_t>(j)] == j;
    }
    // The filter and weight arrays when they cover the records; otherwise ask record by record.
    const auto records = static_cast<std::size_t>(std::max(AVars.FRecCount, 0));
    const bool allPass = AVars.FSkipRecFilter;
    // The raw arrays are used only when they reach every record; a shorter array falls back to the
    // per-record getters and is never indexed past its end.
    const std::uint8_t* filter = !allPass && AVars.FRecFilter.size() >= records ? AVars.FRecFilter.data() : nullptr;
    // Unit weights when weighting is skipped or there is no weight variable; every passing record
    // then weighs 1.0.
    const bool unit = AVars.FSkipRecWeight || AVars.FRecWeight == nullptr;
    const double* weight =
        !unit && AVars.FRecWeight->FData.size() >= records ? AVars.FRecWeight->FData.data() : nullptr;
    const auto stride = static_cast<std::size_t>(ARows.FStride);
    // Per-block buffers: the passing records' indices within the block and their weights.
    int recs[sim::kBlock];
    double weights[sim::kBlock];
    for (std::int64_t first = AFrom; first < ATo; first += sim::kBlock) {
        // The last block may be short: with ATo - first smaller than kBlock, only that many
        // records are taken.
        const int count = static_cast<int>(std::min<std::int64_t>(sim::kBlock, ATo - first));
        int n = 0;
        // recs keeps the passing records in block order, so the visitor and the store loop below
        // see them in record order.
        for (int i = 0; i < count; ++i) {
            const int r = static_cast<int>(first + i);
            const bool passes = allPass || (filter != nullptr ? filter[r] != 0 : AVars.GetRecFilter(r));
            if (passes) {
                recs[n] = i;
                weights[n] = unit ? 1.0 : (weight != nullptr ? weight[r] : AVars.GetRecWeight(r));
                ++n;
            }
        }
        // The whole block is cleared, passing records included; the passing ones are overwritten
        // below. Outside the identity case no clearing is done here.
        if (identity && n < count) {
            for (int i = 0; i < count; ++i) {
                const auto r = static_cast<std::size_t>(first + i);
                ARows.FUtilMax[r] = TKJUtilMax{};
                std::memset(ARows.FFlagRows + r * stride, 0, stride);
            }
        }
        // A block with no passing record is not run at all.
        if (n == 0) {
            continue;
        }
        // The pass runs over the whole block; only the entries of passing records are read
        // afterwards.
        APass.Run(first, count);
        // The visitor first: the flexibility sweep completes the pass's flags as it goes.
        AVisit(first, static_cast<const int*>(recs), static_cast<const double*>(weights), n);
        for (int q = 0; q < n; ++q) {
            const int i = recs[q];
            const auto r = static_cast<std::size_t>(first + i);
            TKJUtilMax& mx = ARows.FUtilMax[r];
            mx.FMax1 = APass.Max1(i);
            mx.FMax2 = APass.Max2(i);
            mx.FMax1Cnt = APass.Max1Cnt(i);
            mx.FMax2Cnt = APass.Max2Cnt(i);
            std::uint8_t* row = ARows.FFlagRows + r * stride;
            const std::uint8_t* flags = APass.Flags(i);
            if (identity) {
                CopyFlags(row, flags, k);
            } else {
                for (int j = 0; j < k; ++j) {
                    row[activeIdx[static_cast<std::size_t>(j)]] = flags[j];
                }
            }
        }
    }
}

// The chunks of the records for several threads: at most kMaxChunks runs of whole blocks, their bounds
// a function of the record count alone (never of the number of threads).
struct TChunks {
    // Bounds the number of parts, and so the memory for per-chunk sums.
    static constexpr std::int64_t kMaxChunks = 128;
    explicit TChunks(std::int64_t ARecords) : FRecords(ARecords) {
        // The chunk size is rounded to whole blocks. With 1000 blocks' worth of records, each
        // chunk takes ceil(1000 / 128) = 8 blocks, giving 125 chunks.
        const std::int64_t blocks = (ARecords + sim::kBlock - 1) / sim::kBlock;
        FSize = std::max<std::int64_t>(1, (blocks + kMaxChunks - 1) / kMaxChunks) * sim::kBlock;
        FCount = static_cast<int>((ARecords + FSize - 1) / FSize);
    }
    std::int64_t From(int c) const { return c * FSize; }
    // The last chunk is cut at the record count.
    std::int64_t To(int c) const { return std::min(FRecords, From(c) + FSize); }

    std::int64_t FRecords;
    std::int64_t FSize = sim::kBlock;
    int FCount = 0;
};

// The threads a simulation of ARecords records runs on: one, or several when there are several chunks.
int WalkThreads(const TKJSimContext& AContext, std::int64_t ARecords) {
    // Never more threads than chunks. With no records there are no chunks, the answer is 0, and
    // WalkRecords then takes its one-thread path.
    const int wanted = sim::SimThreadCount(AContext.FThreads);
    return wanted <= 1 ? 1 : std::min(wanted, TChunks(ARecords).FCount);
}

// Walks every record with passes over APlan (tolerance AEpsilon, split attribute ASplit).
// AWalk(pass, from, to, part) walks records from .. to - 1 into a part of the sums. With one thread
// one pass walks all records into ATotal. With more, every chunk is walked into a part of its own
// (AMakePart()) on one of the threads, and the parts are then added to ATotal in chunk order
// (AAddPart(total, part)).
template <typename Part, typename MakePart, typename Walk, typename AddPart>
void WalkRecords(int AThreads, std::int64_t ARecords, const sim::TKJUtilPlan& APlan, double AEpsilon, int ASplit,
                 Part& ATotal, MakePart&& AMakePart, Walk&& AWalk, AddPart&& AAddPart) {
    // One thread: one pass walks every record straight into ATotal, with no parts.
    if (AThreads <= 1) {
        sim::TKJChoicePass pass(APlan, AEpsilon, ASplit);
        AWalk(pass, 0, ARecords, ATotal);
        return;
    }
    const TChunks chunks(ARecords);
    // One pass per thread, picked by thread number below, so no two threads share a pass's block
    // state.
    std::vector<std::unique_ptr<sim::TKJChoicePass>> passes;
    for (int t = 0; t < AThreads; ++t) {
        passes.push_back(std::make_unique<sim::TKJChoicePass>(APlan, AEpsilon, ASplit));
    }
    // One part per chunk, not per thread: the chunk bounds depend on the record count alone, so
    // the parts and the order they are added in are the same for any number of threads above one.
    std::vector<Part> parts;
    parts.reserve(static_cast<std::size_t>(chunks.FCount));
    for (int c = 0; c < chunks.FCount; ++c) {
        parts.push_back(AMakePart());
    }
#if defined(_OPENMP)
#pragma omp parallel for schedule(dynamic, 1) num_threads(AThreads)
#endif
    // Chunks are handed out one at a time to whichever thread is free; every chunk writes only its
    // own part.
    for (int c = 0; c < chunks.FCount; ++c) {
#if defined(_OPENMP)
        // Indexes the pass of this thread; without OpenMP the loop is serial and pass 0 serves
        // every chunk.
        const auto t = static_cast<std::size_t>(omp_get_thread_num());
#else
        const std::size_t t = 0;
#endif
        AWalk(*passes[t], chunks.From(c), chunks.To(c), parts[static_cast<std::size_t>(c)]);
    }
    // Serial, in chunk order, after every chunk is done.
    for (const Part& part : parts) {
        AAddPart(ATotal, part);
    }
}

// The sums of a full simulation over some records: per active offer the share sums (offers side by
// side), the weight of all records, and the source of business (the scenario's own arrays when FSOB is
// empty).
struct TShareSums {
    // Scaling and reach per active offer are copied from the run, not summed; the sums start at
    // zero. Only parts own SOB sums; the one-thread total adds to the run's own arrays.
    TShareSums(const sim::TKJShareRun& ARun, int AStride, bool AOwnSOB) : FSums(AStride) {
        for (int j = 0; j < ARun.ActiveCount(); ++j) {
            FSums.FScaled[static_cast<std::size_t>(j)] = ARun.FScaled[static_cast<std::size_t>(j)];
            FSums.FReach.data()[j] = ARun.Reach(j);
        }
        if (AOwnSOB) {
            FSOB = std::make_unique<sim::TKJSOBSums>(ARun.FScenario);
        }
    }
    // Adds the sums of APart (of the records after those summed so far).
    void Add(const TShareSums& APart) {
        // Adds element by element over the full stride of each array. FScaled and FReach are
        // parameters and are not added.
        for (auto [to, from] :
             {std::pair{&FSums.FMean1, &APart.FSums.FMean1}, std::pair{&FSums.FMean2, &APart.FSums.FMean2},
              std::pair{&FSums.FMean3, &APart.FSums.FMean3}, std::pair{&FSums.FBase2, &APart.FSums.FBase2},
              std::pair{&FSums.FBase3, &APart.FSums.FBase3}, std::pair{&FSums.FPref, &APart.FSums.FPref}}) {
            for (std::size_t j = 0; j < to->size(); ++j) {
                to->data()[j] += from->data()[j];
            }
        }
        FBase1 += APart.FBase1;
    }

    sim::TKJShareSums FSums;
    double FBase1 = 0;
    std::unique_ptr<sim::TKJSOBSums> FSOB;
};

// The blocks of a full simulation into share sums: the visitor of WalkBlocks.
class TShareBlocks {
public:
    TShareBlocks(const sim::TKJShareRun& ARun, const sim::TKJChoicePass& APass, TShareSums& ASums)
        : FRun(ARun), FPass(APass), FSums(ASums),
          FSOB(ASums.FSOB != nullptr ? sim::TKJSOBAdder(ARun, *ASums.FSOB) : sim::TKJSOBAdder(ARun)) {}

    // Turns the passing records of one block into base weight, source of business and share sums.
    void operator()(std::int64_t first, const int* recs, const double* weights, int n) {
        // Each record's share per first choice: its weight divided by the number of first choices as the
        // share rule counts them (w / 1 is w itself).
        const sim::TKJPassState& S = FPass.State();
        for (int q = 0; q < n; ++q) {
            const int i = recs[q];
            // c is the tie count the share rule uses: c1 when the record is marked moved, c1 + 1
            // otherwise. A weight of 2 with c1 = 3 gives 2 / 3 when moved and 2 / 4 = 0.5 when
            // not.
            const double c1 = S.FMax1Cnt.data()[i];
            const double c = S.FMoved.data()[i] != 0 ? c1 : c1 + 1;
            FShares[q] = c == 1 ? weights[q] : weights[q] / c;
        }
        // Summed in a local first and stored once per block.
        double base1 = FSums.FBase1;
        for (int q = 0; q < n; ++q) {
            base1 += weights[q];
        }
        FSums.FBase1 = base1;
        const std::vector<int>& activeIdx = FRun.FActiveIdx;
        for (int q = 0; q < n; ++q) {
            const int i = recs[q];
            const int r = static_cast<int>(first + i);
            const double w = weights[q];
            // Opens the record in the SOB adder before its first choices are added.
            FSOB.NextRecord();
            const std::uint64_t* bits = FPass.FirstBits(i);
            // Visits the set bits of the first-choice bit set, lowest first; b &= b - 1 drops each
            // visited bit. A word 1 of binary 1010 gives offers j = 65 and then 67, mapped to
            // scenario offers through activeIdx.
            for (int word = 0; word < FPass.FirstWords(); ++word) {
                for (std::uint64_t b = bits[word]; b != 0; b &= b - 1) {
                    const int j = word * 64 + std::countr_zero(b);
                    FSOB.Add(r, w, static_cast<std::size_t>(activeIdx[static_cast<std::size_t>(j)]));
                }
            }
        }
        sim::TKJShareSums& sums = FSums.FSums;
        // Without remainders the whole block's shares are added in one call.
        if (!FRun.FRemainders) {
            sim::AddShares(FPass, recs, weights, FShares, n, sums);
            return;
        }
        // Record by record, so that the shares a record hands back follow its own.
        const int k = FRun.ActiveCount();
        // Reach is read after the record's own shares are added, so the remainder a record hands
        // back depends on the sums up to and including that record.
        for (int q = 0; q < n; ++q) {
            sim::AddShares(FPass, recs + q, weights + q, FShares + q, 1, sums);
            const std::uint8_t* flags = FPass.Flags(recs[q]);
            for (int j = 0; j < k; ++j) {
                const auto jj = static_cast<std::size_t>(j);
                const double reach = sums.FReach.data()[j];
                // For each first choice of the record (flag 1) with nonzero scaling and reach
                // below 1, the remainder goes back into FPref, spread over that record's own first
                // choices as the predicate marks them.
                if (flags[j] == 1 && FRun.FScaled[jj] != 0 && reach < 1) {
                    FRun.ReturnRemainder(
                        static_cast<std::size_t>(first + recs[q]), FShares[q], reach,
                        [flags](int m) { return flags[m] == 1; }, sums.FPref.data());
                }
            }
        }
    }

private:
    const sim::TKJShareRun& FRun;
    const sim::TKJChoicePass& FPass;
    TShareSums& FSums;
    sim::TKJSOBAdder FSOB;
    // Shares of the current block's passing records, in the order of recs.
    double FShares[sim::kBlock] = {};
};

// The records of a full simulation, a block at a time, into the sums of ARun.
void FastSharePass(sim::TKJShareRun& ARun, const sim::TKJUtilPlan& APlan, int AThreads) {
    // The choice arrays are prepared for ARun.FRecCount records; the last argument tells
    // ResetChoices whether every offer is active.
    TKJConjScenario& scenario = ARun.FScenario;
    const int k = ARun.ActiveCount();
    sim::ResetChoices(scenario, ARun.FRecCount, k == scenario.Count());
    const TChoiceRows rows{scenario.FUtilMaxArr, scenario.FUtilIsMaxArr.data(), scenario.FUtilIsMaxStride,
                           ARun.FActiveIdx};
    // Pass-sized sums; the stride may exceed k, and only the first k entries are copied out at the
    // end.
    const int stride = sim::TKJChoicePass::StrideFor(k);
    // Owns no SOB sums: with one thread the visitor adds to the run's own arrays. With more, every
    // part carries its own sums, added to the run in chunk order.
    TShareSums total(ARun, stride, false);
    WalkRecords(
        AThreads, static_cast<std::int64_t>(ARun.FRecCount), APlan, ARun.FEpsilon, -1, total,
        [&] { return TShareSums(ARun, stride, true); },
        [&](sim::TKJChoicePass& pass, std::int64_t from, std::int64_t to, TShareSums& sums) {
            WalkBlocks(ARun.FVars, pass, rows, from, to, TShareBlocks(ARun, pass, sums));
        },
        [&](TShareSums& sums, const TShareSums& part) {
            sums.Add(part);
            ARun.AddSOBSums(*part.FSOB);
        });
    // Only the first k entries, one per active offer, are copied into the run.
    ARun.FBase1 = total.FBase1;
    for (int j = 0; j < k; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        ARun.FPref[jj] = total.FSums.FPref.data()[j];
        ARun.FMean1[jj] = total.FSums.FMean1.data()[j];
        ARun.FMean2[jj] = total.FSums.FMean2.data()[j];
        ARun.FMean3[jj] = total.FSums.FMean3.data()[j];
        ARun.FBase2[jj] = total.FSums.FBase2.data()[j];
        ARun.FBase3[jj] = total.FSums.FBase3.data()[j];
    }
}

// The choices of the unchanged scenario and the flexibility sweep, block by block in one pass.
void FastFlexPass(sim::TKJFlexRun& ARun, const sim::TKJUtilPlan& APlan, int AThreads) {
    TKJConjScenario& scenario = ARun.FScenario;
    sim::ResetChoices(scenario, static_cast<std::size_t>(ARun.FRecCount),
                      static_cast<int>(ARun.FActive.size()) == scenario.Count());
    // Every offer's FPref is zeroed first, inactive ones included.
    for (int i = 0; i < scenario.Count(); ++i) {
        scenario.Offer(i)->FPref = 0;
    }
    const TChoiceRows rows{scenario.FUtilMaxArr, scenario.FUtilIsMaxArr.data(), scenario.FUtilIsMaxStride,
                           ARun.FActiveIdx};
    // One data pointer per level of the flex attribute; CalcPrefFlex has checked that each array
    // reaches every record.
    const std::size_t L = ARun.FLevels;
    const int levels = static_cast<int>(L);
    std::vector<const double*> levelData(L);
    for (std::size_t l = 0; l < L; ++l) {
        levelData[l] = ARun.FAttr->FLvlData[l].data();
    }
    // Gains sit per active offer, FlexGainStride(levels) apart; the buffer holds at least one
    // element even with no active offers.
    const auto stride = static_cast<std::size_t>(sim::FlexGainStride(levels));
    const std::size_t size = std::max<std::size_t>(ARun.FActive.size() * stride, 1);
    sim::TKJAlignedDoubles gains(size);
    // The flex attribute goes to each pass as its split attribute, and the tolerance is the
    // context's FCalcEpsilon.
    WalkRecords(
        AThreads, ARun.FRecCount, APlan, ARun.FContext.FCalcEpsilon, ARun.FAttrIdx, gains,
        [&] { return sim::TKJAlignedDoubles(size); },
        [&](sim::TKJChoicePass& pass, std::int64_t from, std::int64_t to, sim::TKJAlignedDoubles& sums) {
            WalkBlocks(ARun.FVars, pass, rows, from, to,
                       [&](std::int64_t first, const int* recs, const double* weights, int count) {
                           sim::AddFlexGains(pass, first, levelData.data(), levels, recs, weights, count, sums.data());
                       });
        },
        [](sim::TKJAlignedDoubles& sums, const sim::TKJAlignedDoubles& part) {
            // Each part is added element by element in chunk order; the buffers all have the same
            // size.
            for (std::size_t i = 0; i < sums.size(); ++i) {
                sums.data()[i] += part.data()[i];
            }
        });
    for (std::size_t j = 0; j < ARun.FActive.size(); ++j) {
        for (std::size_t l = 0; l < L; ++l) {
            // Only the first L entries of each offer's stride are gains; the rest of the stride is
            // not read.
            ARun.Gain(j, l) = gains.data()[j * stride + l];
        }
    }
}

// Nothing to sum: the walk of the choices alone.
struct TNoSums {};

} // namespace

// Decides choices and flags only, with no share sums. It falls back to the literal pass when no
// offer is active or the plan cannot be built for the records. Every offer's FPref is zeroed
// before the walk.
void TKJConjScenario::CalcPrefAndUtilFlex(const TKJSimContext& AContext) {
    const auto recCount = static_cast<std::size_t>(std::max(AContext.FVars->FRecCount, 0));
    std::vector<int> activeIdx;
    const auto active = sim::ActiveOffers(*this, activeIdx);
    sim::TKJUtilPlan plan;
    if (active.empty() || !plan.Build(*FConj, active, static_cast<int>(recCount))) {
        sim::LiteralCalcPrefAndUtilFlex(*this, AContext);
        return;
    }
    for (const auto& offer : FOffers) {
        offer->FPref = 0;
    }
    sim::ResetChoices(*this, recCount, static_cast<int>(active.size()) == Count());
    const TChoiceRows rows{FUtilMaxArr, FUtilIsMaxArr.data(), FUtilIsMaxStride, activeIdx};
    const auto records = static_cast<std::int64_t>(recCount);
    TNoSums none;
    // TNoSums has nothing to add, so the walk only stores choices, in parallel when there are
    // several chunks.
    WalkRecords(
        WalkThreads(AContext, records), records, plan, AContext.FCalcEpsilon, -1, none, [] { return TNoSums{}; },
        [&](sim::TKJChoicePass& pass, std::int64_t from, std::int64_t to, TNoSums&) {
            WalkBlocks(*AContext.FVars, pass, rows, from, to, [](std::int64_t, const int*, const double*, int) {});
        },
        [](TNoSums&, const TNoSums&) {});
}

// Share simulation: the fast pass when some offer is active and the plan builds, the literal pass
// otherwise. Finish runs after either.
void TKJConjScenario::CalcPrefAndUtil(const TKJSimContext& AContext) {
    sim::TKJShareRun run(*this, AContext);
    sim::TKJUtilPlan plan;
    if (run.ActiveCount() > 0 && plan.Build(*FConj, run.FActive, static_cast<int>(run.FRecCount))) {
        FastSharePass(run, plan, WalkThreads(AContext, static_cast<std::int64_t>(run.FRecCount)));
    } else {
        sim::LiteralSharePass(run);
    }
    run.Finish();
}

// Flexibility sweep over attribute AAttrIdx. An invalid run returns before Finish. The fast pass
// also needs every level's data to reach each record.
void TKJConjScenario::CalcPrefFlex(int AAttrIdx, const TKJSimContext& AContext) {
    sim::TKJFlexRun run(*this, AAttrIdx, AContext);
    if (!run.Valid()) {
        return;
    }
    sim::TKJUtilPlan plan;
    bool fast = !run.FActive.empty() && plan.Build(*FConj, run.FActive, run.FRecCount);
    for (std::size_t l = 0; l < run.FLevels && fast; ++l) {
        fast = run.FAttr->FLvlData[l].size() >= static_cast<std::size_t>(run.FRecCount);
    }
    if (fast) {
        FastFlexPass(run, plan, WalkThreads(AContext, run.FRecCount));
    } else {
        sim::LiteralFlexPass(run);
    }
    run.Finish();
}

// ---------------------------------------------------------------------------------------------------
// Definition text

void TKJConjScenario::LoadStream(yac::TYDSScanner& AScanner, bool ABase, TKJReadNotes* ANotes) {
    // The header (name and attribute IDs) is read and checked before any offer.
    AScanner.AcceptValueString("Name", FName);
    yac::TYDSStringList ids;
    AScanner.AcceptValueStringList("AttrIDs", ids);
    AScanner.ThrowIfFailed();
    const std::vector<std::string> attrIDs = ids.Values();
    // Notes are written only when ANotes is given, each in Polish and English with the file and
    // position.
    const auto note = [&](const yac::TYACTextPos& APos, const std::string& APolish, const std::string& AEnglish) {
        if (ANotes != nullptr) {
            ANotes->emplace_back("[PL]" + APolish + "[EN]" + AEnglish, AScanner.FileName(), APos.Line(), APos.Col());
        }
    };
    // Every listed ID that the conj lacks is noted.
    for (int i = 0; i < ids.Count(); ++i) {
        if (FConj->GetAttrIdxByID(ids.At(i)) < 0) {
            note(ids.Elem(i).PosBeg,
                 "Pominięto atrybut \"" + ids.At(i) + "\": projekt go nie zawiera; jego wartości nie są czytane.",
                 "Skipped the attribute \"" + ids.At(i) +
                     "\": the project has no such attribute; its values are not read.");
        }
    }
    // When attribute 0 is absent from a nonempty ID list, the note names the first level of
    // attribute 0 as every offer's brand.
    if (FConj->Count() > 0 && ids.Count() > 0 &&
        std::none_of(attrIDs.begin(), attrIDs.end(),
                     [this](const std::string& AID) { return FConj->GetAttrIdxByID(AID) == 0; })) {
        const TKJConjAttr& brand = *FConj->At(0);
        const std::string first = brand.FLvlIDs.empty() ? std::string() : brand.FLvlIDs.front();
        note(ids.Elem(0).PosBeg,
             "Scenariusz nie wymienia atrybutu marki \"" + brand.FID + "\": każda oferta ma markę \"" + first + "\".",
             "The scenario does not name the brand attribute \"" + brand.FID + "\": every offer takes brand \"" +
                 first + "\".");
    }
    // Offers are read into a local list and installed only after the closing separator and the
    // failure check, so a failed read keeps the old offers.
    std::vector<std::unique_ptr<TKJConjOffer>> offers;
    std::vector<yac::TYACTextPos> offerPos;
    // Reads offers until the definition ends; anything else is reported and stops the loop.
    while (!AScanner.AcceptDefEnd()) {
        if (AScanner.AcceptDef("ConjOffer")) {
            offers.push_back(std::make_unique<TKJConjOffer>(*FConj));
            offerPos.push_back(offers.back()->LoadStream(AScanner, attrIDs, ABase, ANotes));
        } else {
            AScanner.UnexpectedInDef();
            break;
        }
    }
    AScanner.ExpectInstrSep();
    AScanner.ThrowIfFailed();
    FOffers = std::move(offers);
    // Prices the cost range moves are told as well.
    const int priceIdx = FConj->FCostRepAttrIdx;
    const TKJConjAttr* price = FConj->At(priceIdx);
    // An offer without that attribute counts as price 0.
    const auto priceOf = [priceIdx](const TKJConjOffer& AOffer) {
        const auto p = static_cast<std::size_t>(priceIdx);
        return p < AOffer.FAttrLvl.size() ? AOffer.FAttrLvl[p] : 0.0;
    };
    std::vector<double> written;
    for (const auto& offer : FOffers) {
        written.push_back(priceOf(*offer));
    }
    AlignOfferCost();
    // Runs only when price is non-null. Differences above 1e-7 are noted with the offer numbered
    // from 1, shown with the attribute's decimals, or 2 when it has no NUM form.
    for (std::size_t o = 0; price != nullptr && o < FOffers.size(); ++o) {
        const double now = priceOf(*FOffers[o]);
        if (std::fabs(now - written[o]) > 1e-7) {
            const int decimals = price->AsNUM() != nullptr ? price->AsNUM()->FDecimals : 2;
            const std::string from = yac::YDSFloatToDotStr(written[o], decimals);
            const std::string to = yac::YDSFloatToDotStr(now, decimals);
            note(offerPos[o],
                 "Cenę oferty " + std::to_string(o + 1) + " (\"" + price->FID + "\") zmieniono z " + from + " na " +
                     to + ", do zakresu kosztów oferty.",
                 "The price of offer " + std::to_string(o + 1) + " (\"" + price->FID + "\") was adjusted from " + from +
                     " to " + to + ", into the offer's cost range.");
        }
    }
}

// Writes every attribute ID of the conj, whichever the scenario was read with, then each offer in
// order.
void TKJConjScenario::SaveStream(yac::TYDSWriter& AWriter, bool ASaveBaseParams) const {
    AWriter.WriteDefStart("ConjScenario");
    AWriter.WriteStringValue("Name", FName);
    std::vector<std::string> ids;
    for (int a = 0; a < FConj->Count(); ++a) {
        ids.push_back(FConj->At(a)->FID);
    }
    AWriter.WriteStringListValue("AttrIDs", ids);
    for (const auto& offer : FOffers) {
        offer->SaveStream(AWriter, ASaveBaseParams);
    }
    AWriter.WriteDefEnd();
}

// ---------------------------------------------------------------------------------------------------
// Scenario list

TKJConjScenarioList::TKJConjScenarioList(const TKJConjScenarioList& AOther) {
    // Each scenario is deep-copied through its copy constructor, result arrays included.
    FItems.reserve(AOther.FItems.size());
    for (const auto& item : AOther.FItems) {
        FItems.push_back(std::make_unique<TKJConjScenario>(*item));
    }
}

// The full copy is made before this list is touched.
TKJConjScenarioList& TKJConjScenarioList::operator=(const TKJConjScenarioList& AOther) {
    if (this != &AOther) {
        TKJConjScenarioList copy(AOther);
        *this = std::move(copy);
    }
    return *this;
}

// Out-of-range indices give nullptr.
TKJConjScenario* TKJConjScenarioList::At(int AIdx) const {
    if (AIdx < 0 || AIdx >= Count()) {
        return nullptr;
    }
    return FItems[static_cast<std::size_t>(AIdx)].get();
}

TKJConjScenario& TKJConjScenarioList::Add(std::unique_ptr<TKJConjScenario> AScenario) {
    FItems.push_back(std::move(AScenario));
    return *FItems.back();
}

// An invalid index is reported through Expects and nothing is removed.
void TKJConjScenarioList::Delete(int AIdx) {
    if (yac::Expects(At(AIdx) != nullptr, "TKJConjScenarioList::Delete: index")) {
        FItems.erase(FItems.begin() + AIdx);
    }
}

// Scenarios are written in list order, always without base parameters.
void TKJConjScenarioList::SaveStream(yac::TYDSWriter& AWriter) const {
    for (const auto& item : FItems) {
        item->SaveStream(AWriter, false);
    }
}

// ---------------------------------------------------------------------------------------------------
// Switching between two scenarios

TKJSwitchingTable CalcSwitchingTable(const TKJConjScenario& AShown, const TKJConjScenario& ACompared,
                                     const TKJVars& AVars) {
    // Rows are the shown scenario's offers, columns the compared one's. Each cell is the
    // percentage of weight whose first choice moved from the shown offer to the compared one.
    TKJSwitchingTable table;
    table.FRows = AShown.Count();
    table.FCols = ACompared.Count();
    const auto cells = static_cast<std::size_t>(table.FRows) * static_cast<std::size_t>(table.FCols);
    table.FValue.assign(cells, 0.0);
    table.FHasValue.assign(cells, 0);
    // The flag rows are read in place; offers and records the last simulation did not flag count as
    // not preferred, as UtilIsMax answers for them.
    const auto strideS = static_cast<std::size_t>(std::max(AShown.FUtilIsMaxStride, 0));
    const auto strideC = static_cast<std::size_t>(std::max(ACompared.FUtilIsMaxStride, 0));
    const auto flagRows = [](const TKJConjScenario& AScen, std::size_t AStride) {
        return AStride == 0 ? std::size_t(0) : AScen.FUtilIsMaxArr.size() / AStride;
    };
    // The records read are limited by the record count, both FUtilMaxArr sizes, and the flag rows
    // present in both scenarios.
    const auto recCount =
        static_cast<std::size_t>(std::min({std::max(AVars.FRecCount, 0), static_cast<int>(AShown.FUtilMaxArr.size()),
                                           static_cast<int>(ACompared.FUtilMaxArr.size())}));
    const std::size_t records = std::min({recCount, flagRows(AShown, strideS), flagRows(ACompared, strideC)});
    // Rows and columns past a scenario's stride have no flags and stay 0.
    const std::size_t rows = std::min(static_cast<std::size_t>(table.FRows), strideS);
    const std::size_t cols = std::min(static_cast<std::size_t>(table.FCols), strideC);
    const auto width = static_cast<std::size_t>(table.FCols);
    std::vector<std::size_t> comparedFirst;
    comparedFirst.reserve(cols);
    // The first choices (flag 1) of a flag row, found with memchr: a record has few among many offers.
    const auto firstChoices = [](const std::uint8_t* AFlags, std::size_t ACount, std::vector<std::size_t>& AOut) {
        AOut.clear();
        const std::uint8_t* end = AFlags + ACount;
        for (const void* hit = std::memchr(AFlags, 1, ACount); hit != nullptr;) {
            const auto* at = static_cast<const std::uint8_t*>(hit);
            AOut.push_back(static_cast<std::size_t>(at - AFlags));
            hit = at + 1 < end ? std::memchr(at + 1, 1, static_cast<std::size_t>(end - at - 1)) : nullptr;
        }
    };
    std::vector<std::size_t> shownFirst;
    shownFirst.reserve(rows);
    for (std::size_t r = 0; r < records; ++r) {
        // Records with no compared first choice add nothing.
        firstChoices(ACompared.FUtilIsMaxArr.data() + r * strideC, cols, comparedFirst);
        if (comparedFirst.empty()) {
            continue;
        }
        firstChoices(AShown.FUtilIsMaxArr.data() + r * strideS, rows, shownFirst);
        // The split uses the shown scenario's stored tie count, which may differ from the number
        // of flags found within rows.
        const int tied = AShown.FUtilMaxArr[r].FMax1Cnt;
        if (shownFirst.empty() || tied <= 0) {
            continue;
        }
        // Split among the shown scenario's tied first choices, in full for each compared one.
        const double share = AVars.GetRecWeight(static_cast<int>(r)) / tied;
        for (const std::size_t k : shownFirst) {
            double* row = table.FValue.data() + k * width;
            for (const std::size_t l : comparedFirst) {
                row[l] += share;
            }
        }
    }
    // Sums become percentages of FRecCountF: 1.5 of 300 gives 0.5. Only cells above 0 are marked;
    // with n = 0 every cell stays 0 and unmarked.
    const double n = AVars.FRecCountF;
    for (std::size_t i = 0; i < cells; ++i) {
        if (table.FValue[i] > 0 && n != 0) {
            table.FValue[i] = table.FValue[i] / n * 100;
            table.FHasValue[i] = 1;
        } else {
            table.FValue[i] = 0;
        }
    }
    return table;
}

} // namespace kj
