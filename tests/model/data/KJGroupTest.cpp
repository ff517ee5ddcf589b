/*
 * Tests groups of attribute levels. A TKJAttrGroupList holds TKJAttrGroup objects, each tied to an
 * attribute by FAttrIdx, whose TKJAttrGroupItem entries list level indices in FAttrArr. Load wraps
 * written group text in a ConjUserDef definition, converts it from UTF-8, and hands it to
 * LoadStream, which turns level identifiers into indices using the study's TKJConj. SaveStream
 * writes the reverse, naming each level by its identifier. The other tests edit groups directly:
 * moving and deleting groups and items, reassigning levels to items, and looking up which item
 * holds a level.
 */
#include "model/data/KJGroup.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/data/KJStudyBuilder.h"
#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"
#include "yac/YACLangStr.h"
#include "yac/YACMsgList.h"
#include "yac/YDSScanner.h"
#include "yac/YDSWriter.h"

namespace {

// The study has two categorical attributes: BRAND with level identifiers ZORZA, BEAN, MOCCA and
// ŻUBR (indices 0..3), and SIZE with S and L.
kj::TKJStudy MakeStudy() {
    return kj::TKJStudyBuilder(1)
        .CatAttr("BRAND", {"Zorza", "Bean", "Mocca", "Żubr"}, {}, {"ZORZA", "BEAN", "MOCCA", "ŻUBR"})
        .CatAttr("SIZE", {"S", "L"}, {}, {"S", "L"})
        .Build();
}

// Reads the body of a "ConjUserDef" definition (UTF-8 text) into AList.
void Load(kj::TKJAttrGroupList& AList, const kj::TKJConj& AConj, const std::string& ABody) {
    yac::TYACMsgList msgs(0, 1);
    // The definition is written in UTF-8 and converted with Utf8ToAnsi, because the scanner reads
    // code-page bytes.
    yac::TYDSScanner scanner(msgs, yac::Utf8ToAnsi("Set ConjUserDef\r\n" + ABody + "End;\r\n"), "groups.zwn");
    // The scanner is moved onto its first token before AcceptDef checks for the ConjUserDef
    // header.
    scanner.NextToken();
    // An ASSERT inside a void helper returns only from Load, not from the calling test, which then
    // goes on with the list as it is.
    ASSERT_TRUE(scanner.AcceptDef("ConjUserDef"));
    AList.LoadStream(scanner, AConj);
}

// AItems is inserted as given, so an empty string makes a group without items. AName is quoted
// without doubling inner quotes, so names passed here must hold no quote.
std::string Group(const std::string& AName, int AAttrIdx, const std::string& AItems) {
    return "Set AttrGroup\r\nName = \"" + AName + "\";\r\nAttrIdx = " + std::to_string(AAttrIdx) + ";\r\n" + AItems +
           "End;\r\n";
}

// AIDs is written raw after "AttrLvlIDs = ", so callers pass a quoted, comma-separated list such
// as "\"MOCCA\", \"ZORZA\"".
std::string Item(const std::string& AName, const std::string& AIDs) {
    return "Set AttrGroupItem\r\nName = \"" + AName + "\";\r\nAttrLvlIDs = " + AIDs + ";\r\nEnd;\r\n";
}

class KJGroupTest : public ::testing::Test {
protected:
    void SetUp() override { yac::SetCurrentLang(yac::LangEN); }
    // Each test gets a new fixture object, so every test starts from a freshly built study.
    kj::TKJStudy FStudy = MakeStudy();
};

TEST_F(KJGroupTest, ItemsKeepTheLevelsWhoseIdentifiersMatch) {
    struct Case {
        const char* FName;
        std::string FIDs;
        std::vector<int> FLevels;
    };
    // The written order is kept: MOCCA then ZORZA gives {2, 0}. Case is ignored even for Polish
    // letters, so "żubr" finds ŻUBR at index 3. Unknown identifiers and "" are dropped silently
    // rather than refusing the file, and an item can end up with no level.
    const std::vector<Case> cases = {
        {"in list order", "\"MOCCA\", \"ZORZA\"", {2, 0}},
        {"case ignored", "\"bean\", \"żubr\"", {1, 3}},
        {"unknown dropped", "\"NONE\", \"BEAN\", \"\"", {1}},
        {"nothing matches", "\"X\", \"Y\"", {}},
        {"empty written form", "\"\"", {}},
    };
    for (const Case& c : cases) {
        kj::TKJAttrGroupList list;
        // Each case reads into a fresh list, so the one-group checks see only that case's group.
        Load(list, FStudy.FConj, Group("G", 0, Item("I", c.FIDs)));
        ASSERT_EQ(list.Count(), 1) << c.FName;
        ASSERT_EQ(list.At(0)->Count(), 1) << c.FName;
        EXPECT_EQ(list.At(0)->At(0)->FAttrArr, c.FLevels) << c.FName;
    }
}

TEST_F(KJGroupTest, ReadsGroupsOfAnyAttribute) {
    kj::TKJAttrGroupList list;
    // Names tagged "[PL]...[EN]..." are kept whole, and GetName returns the part for the current
    // language.
    Load(list, FStudy.FConj,
         Group("[PL]Segment[EN]Segment", 0,
               Item("[PL]Premium PL[EN]Premium", "\"ZORZA\", \"MOCCA\"") + Item("Eco", "\"BEAN\"")) +
             Group("Sizes", 1, Item("Small", "\"s\"")) + Group("Empty", 0, "") +
             Group("Unknown attribute", 7, Item("X", "\"ZORZA\"")));
    ASSERT_EQ(list.Count(), 4);
    const kj::TKJAttrGroup& segment = *list.At(0);
    EXPECT_EQ(segment.GetName(), "Segment");
    EXPECT_EQ(segment.FAttrIdx, 0);
    ASSERT_EQ(segment.Count(), 2);
    EXPECT_EQ(segment.At(0)->GetName(), "Premium");
    EXPECT_EQ(list.At(1)->At(0)->FAttrArr, (std::vector<int>{0}));
    EXPECT_EQ(list.At(2)->Count(), 0);
    // No identifier resolves for the missing attribute 7, so its item holds no level.
    EXPECT_EQ(list.At(3)->At(0)->FAttrArr, (std::vector<int>{}));
    yac::SetCurrentLang(yac::LangPL);
    EXPECT_EQ(segment.At(0)->GetName(), "Premium PL");
}

TEST_F(KJGroupTest, ItemLookUps) {
    kj::TKJAttrGroupList list;
    // Add returns a reference to the stored group, which receives its items in place.
    kj::TKJAttrGroup& group = list.Add(kj::TKJAttrGroup("G"));
    group.Add(kj::TKJAttrGroupItem("A", {0, 2}));
    group.Add(kj::TKJAttrGroupItem("B", {2, 3}));
    group.Add(kj::TKJAttrGroupItem("C", {}));
    struct Case {
        int FLevel;
        int FFirst; // simulation: first item
        int FLast;  // editors: last item
        int FGroupItemIdx;
    };
    // Each case is {level, FirstItemWith, LastItemWith, GetGroupItemIdx}. Level 2 is in A and B,
    // giving 0 and 1. Level 1 is in no item: both item searches give -1, but GetGroupItemIdx gives
    // 0.
    const std::vector<Case> cases = {{0, 0, 0, 0}, {2, 0, 1, 1}, {3, 1, 1, 1}, {1, -1, -1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(group.FirstItemWith(c.FLevel), c.FFirst) << c.FLevel;
        EXPECT_EQ(group.LastItemWith(c.FLevel), c.FLast) << c.FLevel;
        EXPECT_EQ(list.GetGroupItemIdx(0, c.FLevel), c.FGroupItemIdx) << c.FLevel;
    }
    EXPECT_TRUE(group.At(1)->IsAttrUsed(3));
    EXPECT_FALSE(group.At(2)->IsAttrUsed(0));
    // For a group index outside the list, GetGroupItemIdx also gives 0, the same as for a level
    // that no item holds.
    EXPECT_EQ(list.GetGroupItemIdx(5, 0), 0);
    EXPECT_EQ(list.GetGroupItemIdx(-1, 0), 0);
}

TEST_F(KJGroupTest, EditingOperations) {
    kj::TKJAttrGroupList list;
    list.Add(kj::TKJAttrGroup("A"));
    list.Add(kj::TKJAttrGroup("B"));
    list.Add(kj::TKJAttrGroup("C"));
    // Move takes an index and an offset. Moving 0 by +1 swaps A and B. Moving 2 by +1 passes the
    // end, and moving 0 by -1 passes the start. Moving 0 by +2 is refused although position 2
    // exists.
    EXPECT_TRUE(list.Move(0, 1));
    EXPECT_FALSE(list.Move(2, 1));
    EXPECT_FALSE(list.Move(0, -1));
    EXPECT_FALSE(list.Move(0, 2));
    EXPECT_EQ(list.At(0)->FName, "B");
    EXPECT_EQ(list.At(1)->FName, "A");
    // The second Delete(2) fails because only indices 0 and 1 remain, and At past the end returns
    // nullptr.
    EXPECT_TRUE(list.Delete(2));
    EXPECT_FALSE(list.Delete(2));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(2), nullptr);
    // Group B has no items, so deleting its item 0 fails.
    EXPECT_FALSE(list.At(0)->Delete(0));
}

TEST_F(KJGroupTest, ItemsMoveWithinTheirGroup) {
    kj::TKJAttrGroup group("G");
    group.Add(kj::TKJAttrGroupItem("a", {0}));
    group.Add(kj::TKJAttrGroupItem("b", {1, 2}));
    group.Add(kj::TKJAttrGroupItem("c"));
    // Moving c up one place puts it before b. The refused calls (0 up, 2 down, 0 by 2, index 7)
    // leave the order alone.
    EXPECT_TRUE(group.MoveItem(2, -1));
    EXPECT_FALSE(group.MoveItem(0, -1));
    EXPECT_FALSE(group.MoveItem(2, 1));
    EXPECT_FALSE(group.MoveItem(0, 2));
    EXPECT_FALSE(group.MoveItem(7, -1));
    ASSERT_EQ(group.Count(), 3);
    EXPECT_EQ(group.At(0)->FName, "a");
    EXPECT_EQ(group.At(1)->FName, "c");
    EXPECT_EQ(group.At(2)->FName, "b");
    // A moved item keeps its levels.
    EXPECT_EQ(group.At(2)->FAttrArr, (std::vector<int>{1, 2}));
}

TEST_F(KJGroupTest, LevelAssignmentRebuildsEveryItem) {
    kj::TKJAttrGroup group("G");
    // A hand-made file may put level 3 into two items; level 1 comes before level 0.
    group.Add(kj::TKJAttrGroupItem("a", {1, 0, 3}));
    group.Add(kj::TKJAttrGroupItem("b", {3}));
    group.Add(kj::TKJAttrGroupItem("c", {2}));
    // Entry i names the item for level i. Levels 0 and 1 go to item 0, level 2 to none (-1), level
    // 3 to item 1, level 4 to item 2, and level 5 to item 9, which does not exist, so it goes
    // nowhere. Old contents are dropped, so item a loses 3 and its levels come out in level order,
    // {0, 1}.
    group.SetLevelItems({0, 0, -1, 1, 2, 9});
    EXPECT_EQ(group.At(0)->FAttrArr, (std::vector<int>{0, 1}));
    EXPECT_EQ(group.At(1)->FAttrArr, (std::vector<int>{3}));
    EXPECT_EQ(group.At(2)->FAttrArr, (std::vector<int>{4}));
    // Neither level 2 (-1) nor level 5 (item 9 is missing) is held by any item.
    EXPECT_EQ(group.FirstItemWith(2), -1);
    EXPECT_EQ(group.FirstItemWith(5), -1);
    // An empty assignment leaves every item without levels.
    group.SetLevelItems({});
    for (int i = 0; i < group.Count(); ++i) {
        EXPECT_TRUE(group.At(i)->FAttrArr.empty());
    }
}

TEST_F(KJGroupTest, WritesLevelsByIdentifierAndReadsBack) {
    kj::TKJAttrGroupList list;
    kj::TKJAttrGroup& group = list.Add(kj::TKJAttrGroup("[PL]Pochodzenie[EN]Origin", 0));
    group.Add(kj::TKJAttrGroupItem("Polskie \"PL\"", {3, 0}));
    group.Add(kj::TKJAttrGroupItem("Brak", {}));
    yac::TYDSWriter writer;
    // Levels are written by identifier in item order, so {3, 0} becomes "ŻUBR", "ZORZA". A quote
    // inside a name is doubled, and an item without levels writes a single "". Each nesting level
    // indents by two spaces. The writer's code-page bytes are turned back into UTF-8 for the
    // comparison.
    list.SaveStream(writer, FStudy.FConj);
    const std::string text = yac::AnsiToUtf8(writer.TakeBytes());
    EXPECT_EQ(text, "Set AttrGroup\r\n"
                    "  Name = \"[PL]Pochodzenie[EN]Origin\";\r\n"
                    "  AttrIdx = 0;\r\n"
                    "  Set AttrGroupItem\r\n"
                    "    Name = \"Polskie \"\"PL\"\"\";\r\n"
                    "    AttrLvlIDs = \"ŻUBR\", \"ZORZA\";\r\n"
                    "  End;\r\n"
                    "  Set AttrGroupItem\r\n"
                    "    Name = \"Brak\";\r\n"
                    "    AttrLvlIDs = \"\";\r\n"
                    "  End;\r\n"
                    "End;\r\n");
    kj::TKJAttrGroupList back;
    // The saved text is the body Load expects. Reading it back must restore the tagged name, the
    // quoted item name, the order {3, 0} and the empty item.
    Load(back, FStudy.FConj, text);
    ASSERT_EQ(back.Count(), 1);
    ASSERT_EQ(back.At(0)->Count(), 2);
    EXPECT_EQ(back.At(0)->FName, group.FName);
    EXPECT_EQ(back.At(0)->At(0)->FName, "Polskie \"PL\"");
    EXPECT_EQ(back.At(0)->At(0)->FAttrArr, (std::vector<int>{3, 0}));
    EXPECT_EQ(back.At(0)->At(1)->FAttrArr, (std::vector<int>{}));
}

TEST_F(KJGroupTest, AnEmptyIdentifierNamesNoLevelEvenWithoutLevelIdentifiers) {
    // Both levels have empty identifiers, yet reading "" still resolves to no level rather than
    // matching them.
    const kj::TKJStudy bare = kj::TKJStudyBuilder(1).CatAttr("BRAND", {"A", "B"}, {}, {"", ""}).Build();
    kj::TKJAttrGroupList list;
    Load(list, bare.FConj, Group("G", 0, Item("I", "\"\"")));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0)->At(0)->FAttrArr, (std::vector<int>{}));
}

TEST_F(KJGroupTest, AFailedReadingKeepsTheGroups) {
    kj::TKJAttrGroupList list;
    list.Add(kj::TKJAttrGroup("Kept"));
    // The body ends with an unknown "Set Other" definition, and LoadStream throws yac::EYAC. The
    // list then holds only the group it had before; group G, read before the bad definition, is
    // not kept.
    EXPECT_THROW(Load(list, FStudy.FConj, Group("G", 0, Item("I", "\"ZORZA\"")) + "Set Other\r\nEnd;\r\n"), yac::EYAC);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0)->FName, "Kept");
}

} // namespace
