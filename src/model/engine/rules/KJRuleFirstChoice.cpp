#include "model/engine/rules/KJRuleFirstChoice.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/data/KJConj.h"
#include "model/engine/KJSimRun.h"
#include "model/engine/KJSimWalk.h"

// First choice, the fast engine: each record's weight goes to its first choices (ties within the
// tolerance share it equally), added a block at a time by the pass code of the instruction set in use
// (AddShares, AddFlexGains of KJSimPass.h). The literal twin is KJRuleFirstChoiceLiteral.cpp.
namespace kj::sim {

namespace {

// The sums of a full simulation over some records: per active offer the share sums (offers side by
// side), the weight of all records, and the source of business (the result's own arrays when FSOB is
// empty).
struct TShareSums {
    TShareSums(const TKJShareRun& ARun, int AStride, bool AOwnSOB) : FSums(AStride) {
        for (int j = 0; j < ARun.ActiveCount(); ++j) {
            FSums.FScaled[static_cast<std::size_t>(j)] = ARun.FScaled[static_cast<std::size_t>(j)];
            FSums.FReach.data()[j] = ARun.Reach(j);
        }
        if (AOwnSOB) {
            FSOB = std::make_unique<TKJSOBSums>(ARun.FResult);
        }
    }
    // Adds the sums of APart (of the records after those summed so far).
    void Add(const TShareSums& APart) {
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

    TKJShareSums FSums;
    double FBase1 = 0;
    std::unique_ptr<TKJSOBSums> FSOB;
};

// The source of business of an unweighted sample, counted: every first choice adds 1.0 to its offer's
// base and to one slot per survey variable, so each of those sums is a whole number below 2^53 whatever
// the order of its additions. The walk counts them in integers, per active offer, and adds the counts
// to the sums once at its end: the same numbers as adding 1.0 record by record, without a chain of
// floating-point additions per first choice.
class TSOBCounts {
public:
    explicit TSOBCounts(const TKJShareRun& ARun)
        : FRun(ARun), FSlots(ARun.FResult.FSOBArr.empty() ? 0 : ARun.FResult.FSOBArr.front().size()),
          FBase(static_cast<std::size_t>(ARun.ActiveCount()), 0),
          FSlotCounts(static_cast<std::size_t>(ARun.ActiveCount()) * FSlots, 0) {
        for (int v = 0; v < ARun.VarCount(); ++v) {
            FVarSlots.push_back(ARun.SlotBase(v));
        }
        FRecord.resize(FVarSlots.size());
    }

    // Record r (of the sample) with first choices AFirst (bit j of word j / 64: active offer j).
    void Add(int AR, const std::uint64_t* AFirst, int AWords) {
        std::size_t* record = FRecord.data();
        int n = 0;
        const int vars = static_cast<int>(FVarSlots.size());
        for (int v = 0; v < vars; ++v) {
            const int t = FRun.RecValIdx(v, AR);
            const auto slot = static_cast<std::size_t>(FVarSlots[static_cast<std::size_t>(v)] + t);
            if (t >= 0 && slot < FSlots) {
                record[n++] = slot;
            }
        }
        for (int word = 0; word < AWords; ++word) {
            for (std::uint64_t b = AFirst[word]; b != 0; b &= b - 1) {
                const auto j = static_cast<std::size_t>(word * 64 + std::countr_zero(b));
                FBase[j] += 1;
                std::int64_t* counts = FSlotCounts.data() + j * FSlots;
                for (int q = 0; q < n; ++q) {
                    counts[record[q]] += 1;
                }
            }
        }
    }

    // Adds the counts to the sums (ABase, ABaseN, ASlots: per offer of the scenario).
    void AddTo(std::vector<double>& ABase, std::vector<std::int32_t>& ABaseN,
               std::vector<std::vector<double>>& ASlots) const {
        for (std::size_t j = 0; j < FBase.size(); ++j) {
            const auto oi = static_cast<std::size_t>(FRun.FActiveIdx[j]);
            ABase[oi] += static_cast<double>(FBase[j]);
            ABaseN[oi] += static_cast<std::int32_t>(FBase[j]);
            const std::int64_t* counts = FSlotCounts.data() + j * FSlots;
            std::vector<double>& slots = ASlots[oi];
            for (std::size_t t = 0; t < FSlots && t < slots.size(); ++t) {
                slots[t] += static_cast<double>(counts[t]);
            }
        }
    }

private:
    const TKJShareRun& FRun;
    std::size_t FSlots;
    std::vector<int> FVarSlots;            // per variable: its first slot
    std::vector<std::size_t> FRecord;      // the slots of the record being added
    std::vector<std::int64_t> FBase;       // per active offer: its first choices
    std::vector<std::int64_t> FSlotCounts; // per active offer FSlots counts
};

// The blocks of a full simulation into share sums: the visitor of WalkBlocks. Finish adds what it
// counted (an unweighted sample's source of business) to the sums after the walk.
class TShareBlocks {
public:
    TShareBlocks(const TKJShareRun& ARun, const TKJChoicePass& APass, TShareSums& ASums)
        : FRun(ARun), FPass(APass), FSums(ASums),
          FSOB(ASums.FSOB != nullptr ? TKJSOBAdder(ARun, *ASums.FSOB) : TKJSOBAdder(ARun)) {
        if (ARun.FSample.Weights() == nullptr) {
            FCounts = std::make_unique<TSOBCounts>(ARun);
        }
    }

    void operator()(std::int64_t AFirst, const int* ARecs, const double* AWeights, int AN) {
        // Each record's share per first choice: its weight divided by the number of first choices as the
        // share rule counts them (w / 1 is w itself).
        const TKJPassState& S = FPass.State();
        for (int q = 0; q < AN; ++q) {
            const int i = ARecs[q];
            const double c1 = S.FMax1Cnt.data()[i];
            const double c = S.FMoved.data()[i] != 0 ? c1 : c1 + 1;
            FShares[q] = c == 1 ? AWeights[q] : AWeights[q] / c;
        }
        double base1 = FSums.FBase1;
        for (int q = 0; q < AN; ++q) {
            base1 += AWeights[q];
        }
        FSums.FBase1 = base1;
        if (FCounts != nullptr) {
            for (int q = 0; q < AN; ++q) {
                const int i = ARecs[q];
                FCounts->Add(static_cast<int>(AFirst + i), FPass.FirstBits(i), FPass.FirstWords());
            }
        } else {
            const std::vector<int>& activeIdx = FRun.FActiveIdx;
            for (int q = 0; q < AN; ++q) {
                const int i = ARecs[q];
                const int r = static_cast<int>(AFirst + i);
                const double w = AWeights[q];
                FSOB.NextRecord();
                const std::uint64_t* bits = FPass.FirstBits(i);
                for (int word = 0; word < FPass.FirstWords(); ++word) {
                    for (std::uint64_t b = bits[word]; b != 0; b &= b - 1) {
                        const int j = word * 64 + std::countr_zero(b);
                        FSOB.Add(r, w, static_cast<std::size_t>(activeIdx[static_cast<std::size_t>(j)]));
                    }
                }
            }
        }
        TKJShareSums& sums = FSums.FSums;
        if (!FRun.FRemainders) {
            AddShares(FPass, ARecs, AWeights, FShares, AN, sums);
            return;
        }
        // Record by record, so that the shares a record hands back follow its own.
        const int k = FRun.ActiveCount();
        for (int q = 0; q < AN; ++q) {
            AddShares(FPass, ARecs + q, AWeights + q, FShares + q, 1, sums);
            const std::uint8_t* flags = FPass.Flags(ARecs[q]);
            for (int j = 0; j < k; ++j) {
                const auto jj = static_cast<std::size_t>(j);
                const double reach = sums.FReach.data()[j];
                if (flags[j] == 1 && FRun.FScaled[jj] != 0 && reach < 1) {
                    FRun.ReturnRemainder(
                        static_cast<std::size_t>(AFirst + ARecs[q]), FShares[q], reach,
                        [flags](int AM) { return flags[AM] == 1; }, sums.FPref.data());
                }
            }
        }
    }

    // After the walk: the counted source of business into the sums.
    void Finish() {
        if (FCounts == nullptr) {
            return;
        }
        if (FSums.FSOB != nullptr) {
            FCounts->AddTo(FSums.FSOB->FBase, FSums.FSOB->FBaseN, FSums.FSOB->FSlots);
        } else {
            TKJSimResult& result = FRun.FResult;
            FCounts->AddTo(result.FSOBBaseArr, result.FSOBBaseNArr, result.FSOBArr);
        }
    }

private:
    const TKJShareRun& FRun;
    const TKJChoicePass& FPass;
    TShareSums& FSums;
    TKJSOBAdder FSOB;
    std::unique_ptr<TSOBCounts> FCounts; // an unweighted sample's source of business, counted
    double FShares[kBlock] = {};
};

// The records of a full simulation, a block at a time, into the sums of ARun.
void FastSharePass(TKJShareRun& ARun, const TKJUtilPlan& APlan, int AThreads) {
    TKJSimResult& result = ARun.FResult;
    const int k = ARun.ActiveCount();
    const int offers = ARun.FScenario.Count();
    ResetChoices(result, offers, ARun.FRecCount, k == offers);
    const TKJChoiceTargets rows{result.FUtilMaxArr, result.FUtilIsMaxArr.data(), result.FUtilIsMaxStride,
                                ARun.FActiveIdx};
    const int stride = TKJChoicePass::StrideFor(k);
    TShareSums total(ARun, stride, false);
    WalkRecords(
        AThreads, static_cast<std::int64_t>(ARun.FRecCount), APlan, ARun.FEpsilon, -1, ARun.FInput.FProgress, total,
        [&] { return TShareSums(ARun, stride, true); },
        [&](TKJChoicePass& APass, std::int64_t AFrom, std::int64_t ATo, TKJProgress* AProgress, TShareSums& ASums) {
            TShareBlocks blocks(ARun, APass, ASums);
            WalkBlocks(ARun.FSample, APass, rows, AFrom, ATo, AProgress, blocks);
            blocks.Finish();
        },
        [&](TShareSums& ASums, const TShareSums& APart) {
            ASums.Add(APart);
            ARun.AddSOBSums(*APart.FSOB);
        });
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
void FastFlexPass(TKJFlexRun& ARun, const TKJUtilPlan& APlan, int AThreads) {
    TKJSimResult& result = ARun.FResult;
    const int offers = ARun.FScenario.Count();
    ResetChoices(result, offers, static_cast<std::size_t>(ARun.FRecCount),
                 static_cast<int>(ARun.FActive.size()) == offers);
    const TKJChoiceTargets rows{result.FUtilMaxArr, result.FUtilIsMaxArr.data(), result.FUtilIsMaxStride,
                                ARun.FActiveIdx};
    const std::size_t L = ARun.FLevels;
    const int levels = static_cast<int>(L);
    std::vector<const double*> levelData(L);
    for (std::size_t l = 0; l < L; ++l) {
        levelData[l] = ARun.FAttr->FLvlData[l].data();
    }
    const auto stride = static_cast<std::size_t>(FlexGainStride(levels));
    const std::size_t size = std::max<std::size_t>(ARun.FActive.size() * stride, 1);
    TKJAlignedDoubles gains(size);
    WalkRecords(
        AThreads, ARun.FRecCount, APlan, ARun.FInput.FRule.FCalcEpsilon, ARun.FAttrIdx, ARun.FInput.FProgress, gains,
        [&] { return TKJAlignedDoubles(size); },
        [&](TKJChoicePass& APass, std::int64_t AFrom, std::int64_t ATo, TKJProgress* AProgress,
            TKJAlignedDoubles& ASums) {
            WalkBlocks(ARun.FSample, APass, rows, AFrom, ATo, AProgress,
                       [&](std::int64_t AFirst, const int* ARecs, const double* AWeights, int ACount) {
                           AddFlexGains(APass, AFirst, levelData.data(), levels, ARecs, AWeights, ACount, ASums.data());
                       });
        },
        [](TKJAlignedDoubles& ASums, const TKJAlignedDoubles& APart) {
            for (std::size_t i = 0; i < ASums.size(); ++i) {
                ASums.data()[i] += APart.data()[i];
            }
        });
    for (std::size_t j = 0; j < ARun.FActive.size(); ++j) {
        for (std::size_t l = 0; l < L; ++l) {
            ARun.Gain(j, l) = gains.data()[j * stride + l];
        }
    }
}

} // namespace

TKJSimResult FirstChoiceSimulate(const TKJSimInput& AInput, TKJSimResult AReuse) {
    TKJShareRun run(AInput, AReuse);
    TKJUtilPlan plan;
    if (run.ActiveCount() > 0 && plan.Build(AInput.FScenario->Conj(), run.FActive, static_cast<int>(run.FRecCount))) {
        FastSharePass(run, plan, WalkThreads(AInput.FThreads, static_cast<std::int64_t>(run.FRecCount)));
    } else {
        FirstChoiceLiteralSharePass(run);
    }
    run.Finish();
    return AReuse;
}

TKJSimResult FirstChoiceSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse) {
    TKJFlexRun run(AInput, AAttrIdx, AReuse);
    if (!run.Valid()) {
        return AReuse;
    }
    TKJUtilPlan plan;
    bool fast = !run.FActive.empty() && plan.Build(AInput.FScenario->Conj(), run.FActive, run.FRecCount);
    for (std::size_t l = 0; l < run.FLevels && fast; ++l) {
        fast = run.FAttr->FLvlData[l].size() >= static_cast<std::size_t>(run.FRecCount);
    }
    if (fast) {
        FastFlexPass(run, plan, WalkThreads(AInput.FThreads, run.FRecCount));
    } else {
        FirstChoiceLiteralFlexPass(run);
    }
    run.Finish();
    return AReuse;
}

bool FirstChoiceShareRow(const TKJChoiceRows& AChoices, int ARec, double AWeight, double* ARow) {
    const auto stride = static_cast<std::size_t>(std::max(AChoices.FStride, 0));
    const auto r = static_cast<std::size_t>(ARec);
    if (ARec < 0 || stride == 0 || r >= AChoices.FUtilMaxCount || (r + 1) * stride > AChoices.FFlagCount) {
        return false;
    }
    const int tied = AChoices.FUtilMax[r].FMax1Cnt;
    if (tied <= 0) {
        return false;
    }
    const double share = AWeight / tied;
    const std::uint8_t* flags = AChoices.FFlags + r * stride;
    for (std::size_t o = 0; o < stride; ++o) {
        ARow[o] = flags[o] == 1 ? share : 0.0;
    }
    return true;
}

} // namespace kj::sim
