// A simulation's progress token (TKJSimInput::FProgress): given and never cancelled it changes no figure
// and counts every record once (the simulation and the flexibility sweep); cancelled before the start it sums no
// record; cancelled during a run the walk stops between chunks of records, with one thread as with several. Over every
// rule, one and two threads. (Cancel from the window: the conjoint session's GUI test.)

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/data/KJVars.h"
#include "model/engine/KJProgress.h"
#include "model/engine/KJSimulate.h"

namespace {

using namespace kj;

constexpr int kRecords = 20'000;

TKJStudy MakeStudy() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> util(-1.5, 1.5);
    TKJStudyBuilder builder(kRecords);
    builder.SurveyID("PROGRESS")
        .CatAttr("BRAND", {"a", "b", "c"})
        .CatAttr("SIZE", {"s", "m", "l"})
        .NumAttr("PRICE", {10, 20, 30});
    const int levels[] = {3, 3, 3};
    std::vector<double> values(kRecords);
    for (int a = 0; a < 3; ++a) {
        for (int l = 0; l < levels[a]; ++l) {
            for (double& v : values) {
                v = util(rng);
            }
            builder.LevelUtils(a, l, values);
        }
    }
    TKJStudy study = builder.Build();
    study.FVars.SetFilter();
    return study;
}

TKJStudy& Study() {
    static TKJStudy study = MakeStudy();
    return study;
}

struct TCase {
    const char* FName;
    TKJShareRuleKind FRule;
    int FThreads;
};

class KJSimProgressTest : public ::testing::TestWithParam<TCase> {
protected:
    KJSimProgressTest() : FScenario(Study().FConj) {
        for (int k = 0; k < 6; ++k) {
            TKJConjOffer& offer = FScenario.AddNew();
            offer.AddBaseAttrLevels(k % 3, true);
            offer.FAttrLvl[1] = (k / 3) % 3;
            offer.FAttrLvl[2] = 10 + 3.5 * k;
        }
    }

    TKJSimInput Input(TKJProgress* AProgress) const {
        TKJSimInput input;
        input.FSample = TKJSampleView::Of(Study().FVars);
        input.FScenario = &FScenario;
        input.FRule.FKind = GetParam().FRule;
        input.FRule.FScale = 0.7;
        input.FRule.FRfc.FDraws = FDraws;
        input.FThreads = GetParam().FThreads;
        input.FProgress = AProgress;
        return input;
    }

    // The records the progress counts as summed.
    static std::int64_t Done(const TKJProgress& AProgress) {
        return static_cast<std::int64_t>(AProgress.Fraction() * kRecords + 0.5);
    }

    TKJConjScenario FScenario;
    int FDraws = 20;
};

TEST_P(KJSimProgressTest, AWatchedRunGivesTheSameFiguresAndCountsEveryRecord) {
    const TKJSimResult plain = Simulate(Input(nullptr));
    TKJProgress progress;
    progress.SetTotal(kRecords);
    const TKJSimResult watched = Simulate(Input(&progress));
    ASSERT_EQ(watched.FOffers.size(), plain.FOffers.size());
    for (std::size_t k = 0; k < plain.FOffers.size(); ++k) {
        EXPECT_EQ(watched.FOffers[k].FPref, plain.FOffers[k].FPref) << k;
        EXPECT_EQ(watched.FOffers[k].FMeanUtil, plain.FOffers[k].FMeanUtil) << k;
    }
    EXPECT_GT(plain.FOffers[0].FPref, 0);
    EXPECT_EQ(Done(progress), kRecords);
    EXPECT_FALSE(progress.Cancelled());
}

TEST_P(KJSimProgressTest, AWatchedSweepGivesTheSameFiguresAndCountsEveryRecord) {
    const TKJSimResult plain = SimulateFlex(Input(nullptr), 1);
    TKJProgress progress;
    progress.SetTotal(kRecords);
    const TKJSimResult watched = SimulateFlex(Input(&progress), 1);
    EXPECT_EQ(watched.FPrefArr, plain.FPrefArr);
    ASSERT_FALSE(plain.FPrefArr.empty());
    EXPECT_GT(plain.FPrefArr[0][0], 0);
    EXPECT_EQ(Done(progress), kRecords);
}

TEST_P(KJSimProgressTest, CancelledBeforeTheStartSumsNoRecord) {
    TKJProgress progress;
    progress.SetTotal(kRecords);
    progress.Cancel();
    (void)Simulate(Input(&progress));
    (void)SimulateFlex(Input(&progress), 1);
    EXPECT_EQ(Done(progress), 0);
}

TEST_P(KJSimProgressTest, CancelledDuringTheRunStopsBetweenChunks) {
    // Long enough (for randomized first choice, many draws; for the others, runs again and again) that
    // the run is still going when the watcher, having seen the first chunk counted, cancels it.
    FDraws = 5000;
    TKJProgress progress;
    progress.SetTotal(kRecords);
    std::thread watcher([&progress] {
        while (progress.Fraction() == 0) {
            std::this_thread::yield();
        }
        progress.Cancel();
    });
    const bool slow = GetParam().FRule == TKJShareRuleKind::Rfc;
    const TKJSimInput input = Input(&progress);
    // Every run after the first is cancelled before its start and counts nothing more.
    for (int run = 0; run < (slow ? 1 : 100000) && !progress.Cancelled(); ++run) {
        (void)Simulate(input);
    }
    watcher.join();
    EXPECT_TRUE(progress.Cancelled());
    if (slow) {
        EXPECT_GT(Done(progress), 0);
        EXPECT_LT(Done(progress), kRecords);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, KJSimProgressTest,
                         ::testing::Values(TCase{"FirstChoice1", TKJShareRuleKind::FirstChoice, 1},
                                           TCase{"FirstChoice2", TKJShareRuleKind::FirstChoice, 2},
                                           TCase{"Logit1", TKJShareRuleKind::Logit, 1},
                                           TCase{"Logit2", TKJShareRuleKind::Logit, 2},
                                           TCase{"Rfc1", TKJShareRuleKind::Rfc, 1},
                                           TCase{"Rfc2", TKJShareRuleKind::Rfc, 2}),
                         [](const ::testing::TestParamInfo<TCase>& AInfo) { return std::string(AInfo.param.FName); });

} // namespace
