// The project's filter and weight operations: besides the survey's counts and frequencies they keep
// the attributes' mean utilities and importances current, recomputed once per filter change.

#include <gtest/gtest.h>

#include "model/data/KJStudyBuilder.h"
#include "model/files/KJProject.h"

namespace {

// Four respondents; region codes 1 1 2 2, weights 1 1 2 2. Brand level means 1 / 0 in region 1 and
// 3 / 0 in region 2; size level means 0 / 1 everywhere.
std::unique_ptr<kj::TKJProject> MakeProject() {
    kj::TKJStudyBuilder builder(4);
    builder.CatAttr("BRAND", {"A", "B"})
        .CatAttr("SIZE", {"S", "L"})
        .LevelUtils(0, 0, {1, 1, 3, 3})
        .LevelUtils(0, 1, {0, 0, 0, 0})
        .LevelUtils(1, 0, {0, 0, 0, 0})
        .LevelUtils(1, 1, {1, 1, 1, 1})
        .CatVar("REGION", {1, 2}, {"North", "South"})
        .VarData(0, {1, 1, 2, 2})
        .Weight("W", {1, 1, 2, 2});
    return kj::TKJProject::FromStudy(builder.Build());
}

double Importance(const kj::TKJProject& AProject, int AAttr) {
    return AProject.FConj->At(AAttr)->FAttrImportance;
}

TEST(KJProjectChoice, AStudyOpensWithTheMeansOfEveryRecord) {
    const auto project = MakeProject();
    EXPECT_EQ(project->FConj->At(0)->FLvlUtil, (std::vector<double>{2, 0}));
    EXPECT_DOUBLE_EQ(Importance(*project, 0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(Importance(*project, 1), 1.0 / 3.0);
    EXPECT_EQ(project->FMarket->Count(), 2); // one offer per brand
}

TEST(KJProjectChoice, AFilterChangeRecomputesTheMeansOnce) {
    const auto project = MakeProject();
    const std::uint64_t version = project->FVars->ChoiceVersion();
    ASSERT_TRUE(project->ChooseValue(0, 1, false)); // North only
    EXPECT_EQ(project->FVars->ChoiceVersion(), version + 1);
    EXPECT_EQ(project->FVars->FRecCountFN, 2);
    EXPECT_EQ(project->FConj->At(0)->FLvlUtil, (std::vector<double>{1, 0}));
    EXPECT_DOUBLE_EQ(Importance(*project, 0), 0.5);
    EXPECT_DOUBLE_EQ(Importance(*project, 1), 0.5);

    // What changes nothing recomputes nothing: the last chosen value stays chosen, and the weight does
    // not enter the means. A marker in an importance shows whether they were recomputed.
    project->FConj->At(0)->FAttrImportance = -1;
    EXPECT_FALSE(project->ChooseValue(0, 0, false));
    EXPECT_FALSE(project->ChooseValues(0, {0, 0}));
    EXPECT_TRUE(project->ChooseWeight(-1));
    EXPECT_EQ(project->FVars->FRecCountWF, 2.0);
    EXPECT_EQ(Importance(*project, 0), -1);

    ASSERT_TRUE(project->ChooseAllValues());
    EXPECT_EQ(project->FVars->FRecCountFN, 4);
    EXPECT_DOUBLE_EQ(Importance(*project, 0), 2.0 / 3.0);
    ASSERT_TRUE(project->ChooseValues(0, {0, 1})); // South only
    EXPECT_EQ(project->FConj->At(0)->FLvlUtil, (std::vector<double>{3, 0}));
    EXPECT_DOUBLE_EQ(Importance(*project, 0), 0.75);
}

} // namespace
