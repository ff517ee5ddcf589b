// Writing a project container: the definitions and the record table as the loader reads them, the
// optional blocks, and a written container opened by the project loader.

#include "model/files/KJProjectWriter.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/TestFiles.h"
#include "model/files/KJFileKinds.h"
#include "model/files/KJProject.h"
#include "xr/XRAppVersion.h"
#include "xr/XRDialogs.h"
#include "yac/YACCodePage.h"

namespace {

using kj::TKJProjectWriter;

// Three respondents: a variable with a missing value, a weight in the data (one value with a decimal
// comma) and one derived from the market, a categorical brand with a missing utility, and a numeric
// price with allowed levels per brand, cost reporting and a cost that needs three decimals.
kj::TKJProjectContent TinyProject() {
    kj::TKJProjectContent p;
    p.FSurveyID = "TINY-1";
    // Three records: every data list below holds one entry per respondent in record order, and
    // RecCount = 3 in VarsDef comes from here.
    p.FRecCount = 3;
    p.FAllowUserRep = true;
    p.FAllowCostRep = true;
    // The cost-report settings go into ConjDef as given and are read back unchanged by the loader
    // test.
    p.FCostRepMinPerc = 10;
    p.FCostRepMaxPerc = 25;
    p.FCostRepAttrIdx = 1;
    // REGION has two coded values with their labels; the second respondent's empty entry is
    // written as a blank field and loads as kKJMissingInt.
    p.FVars.push_back({"REGION", "[PL]Region[EN]Area", {1, 2}, {"Północ", "South"}, {"1", "", "2"}});
    // W keeps its data strings as given, so "1,5" goes into the records with its comma and loads
    // as 1.5. Each field is one wider than its longest string: "0.5" has 3 characters, so W is 4
    // wide.
    p.FWeights.push_back({"W", true, {"0.5", "1,5", "1"}});
    // Market has no data (the false flag), so it is written with Len 0 and Pos 0 and takes no
    // place in the records.
    p.FWeights.push_back({"Market", false, {}});
    kj::TKJProjectAttr brand;
    brand.FID = "BRAND";
    brand.FName = "Brand";
    // Level entries hold ID, label, value, cost and one utility string per respondent; BRAND is
    // categorical, and no LvlValue line is written for it.
    brand.FLevels.push_back({"A", "Alfa", 0, 0, {"1", "0.5", "2"}});
    // B's cost is printed as 1.25 and A's 0 as 0.00; B's third utility is empty and loads as
    // kKJMissingValue.
    brand.FLevels.push_back({"B", "Beta", 0, 1.25, {"0", "2.25", ""}});
    kj::TKJProjectAttr price;
    price.FID = "PRICE";
    price.FName = "Price";
    price.FNumeric = true;
    // PRICE's values 9.99 and 19.5 are written with two decimals as 9.99 and 19.50; cost 0.1
    // becomes 0.10 while 0.125 keeps its third decimal.
    price.FLevels.push_back({"P1", "", 9.99, 0.1, {"0.1", "0.2", "0.3"}});
    price.FLevels.push_back({"P2", "", 19.5, 0.125, {"0", "0", "0"}});
    // One allowed list per entry, written in order as Allowed0 and Allowed1.
    price.FAllowed = {{0, 1}, {1}};
    price.FDecimals = 2;
    // The step is written as IncValue with two decimals, so 0.5 becomes 0.50.
    price.FStep = 0.5;
    price.FPostfix = " zł";
    // Attribute order fixes both the order of the definition sets and the record positions, which
    // is why BRAND's fields come before PRICE's.
    p.FAttrs = {brand, price};
    return p;
}

TEST(ProjectWriter, DefinitionsAndRecordTableOfATinyProject) {
    TKJProjectWriter writer;
    // Write must succeed before Records and Definitions are read. Values are right-aligned in
    // their fields and an empty entry stays blank, so the first record begins " 1" for REGION
    // (width 2), then " 0.5" for W (width 4). Each line is 24 characters before CRLF.
    ASSERT_TRUE(writer.Write(TinyProject()));
    // Fields: REGION at 1 (2 wide), W at 3 (4), BRAND's levels at 7 and 12 (5 each: the widest, "2.25",
    // and a blank), PRICE's at 17 and 21 (4 each); the market weight has no field.
    EXPECT_EQ(writer.Records(), " 1 0.5    1    0 0.1   0\r\n"
                                "   1,5  0.5 2.25 0.2   0\r\n"
                                " 2   1    2      0.3   0\r\n");
    // Written in UTF-8 here and converted with Utf8ToAnsi before the comparison, since the
    // definitions hold "Północ" and " zł" in the ANSI code page.
    const std::string expected = "Set ZTWProject\r\n"
                                 "  SurveyID = \"TINY-1\";\r\n"
                                 "  Set VarsDef\r\n"
                                 "    RecCount = 3;\r\n"
                                 "    Set VarsCATDef\r\n"
                                 "      Id = \"REGION\";\r\n"
                                 "      Name = \"[PL]Region[EN]Area\";\r\n"
                                 "      Len = 2;\r\n"
                                 "      Pos = 1;\r\n"
                                 "      ValCount = 2;\r\n"
                                 "      ValValue = 1, 2;\r\n"
                                 "      ValLabel = \"Północ\", \"South\";\r\n"
                                 "    End;\r\n"
                                 "    Set RecWeight\r\n"
                                 "      Name = \"W\";\r\n"
                                 "      Len = 4;\r\n"
                                 "      Pos = 3;\r\n"
                                 "    End;\r\n"
                                 "    Set RecWeight\r\n"
                                 "      Name = \"Market\";\r\n"
                                 "      Len = 0;\r\n"
                                 "      Pos = 0;\r\n"
                                 "    End;\r\n"
                                 "  End;\r\n"
                                 "  Set ConjDef\r\n"
                                 "    AllowAvgUtils = 0;\r\n"
                                 "    AllowNegUtils = 0;\r\n"
                                 "    AllowUserRep = 1;\r\n"
                                 "    AllowCostRep = 1;\r\n"
                                 "    CostRepMinPerc = 10;\r\n"
                                 "    CostRepMaxPerc = 25;\r\n"
                                 "    CostRepAttrIdx = 1;\r\n"
                                 "    Set ConjCATDef\r\n"
                                 "      ID = \"BRAND\";\r\n"
                                 "      Label = \"Brand\";\r\n"
                                 "      LvlCount = 2;\r\n"
                                 "      LvlLen = 5;\r\n"
                                 "      LvlPos = 7, 12;\r\n"
                                 "      LvlCosts = 0.00, 1.25;\r\n"
                                 "      LvlIDs = \"A\", \"B\";\r\n"
                                 "      LvlLabel = \"Alfa\", \"Beta\";\r\n"
                                 "    End;\r\n"
                                 "    Set ConjNUMDef\r\n"
                                 "      ID = \"PRICE\";\r\n"
                                 "      Label = \"Price\";\r\n"
                                 "      LvlCount = 2;\r\n"
                                 "      LvlLen = 4;\r\n"
                                 "      LvlPos = 17, 21;\r\n"
                                 "      Allowed0 = 0, 1;\r\n"
                                 "      Allowed1 = 1;\r\n"
                                 "      LvlCosts = 0.10, 0.125;\r\n"
                                 "      LvlIDs = \"P1\", \"P2\";\r\n"
                                 "      LvlValue = 9.99, 19.50;\r\n"
                                 "      IncValue = 0.50;\r\n"
                                 "      Decimals = 2;\r\n"
                                 "      Prefix = \"\";\r\n"
                                 "      Postfix = \" zł\";\r\n"
                                 "    End;\r\n"
                                 "  End;\r\n"
                                 "End;\r\n";
    EXPECT_EQ(writer.Definitions(), yac::Utf8ToAnsi(expected));
}

TEST(ProjectWriter, WrittenContainerOpensWithTheProjectLoader) {
    // Captures any dialog the load shows, so the last check can require that none appeared.
    xr::TXRScriptedDialogsScope dialogs;
    TKJProjectWriter writer;
    ASSERT_TRUE(writer.Write(TinyProject()));
    // An empty optional would mean no container was built. The loader takes only a file path,
    // hence the write into a temporary folder.
    const std::optional<std::string> bytes = writer.ContainerBytes();
    ASSERT_TRUE(bytes.has_value());
    const testfiles::TTempDir dir;
    testfiles::WriteFileBytes(dir / "tiny.ztw", *bytes);

    const auto project = kj::TKJProject::LoadProject((dir / "tiny.ztw").string());
    EXPECT_EQ(project->FSurveyID, "TINY-1");
    const kj::TKJVars& vars = *project->FVars;
    ASSERT_EQ(vars.FRecCount, 3);
    // Only REGION counts as a variable; weights are counted separately by WeightCount.
    ASSERT_EQ(vars.Count(), 1);
    EXPECT_EQ(vars.AtCAT(0)->FValLabel, (std::vector<std::string>{"Północ", "South"}));
    // The blank REGION field of the second record reads as kKJMissingInt.
    EXPECT_EQ(vars.At(0)->FData, (std::vector<std::int32_t>{1, kj::kKJMissingInt, 2}));
    ASSERT_EQ(vars.WeightCount(), 2);
    // The comma in "1,5" is read as a decimal separator.
    EXPECT_EQ(vars.FRecWeightList->At(0)->FData, (std::vector<double>{0.5, 1.5, 1.0}));
    // The market weight keeps Len 0 and reads nothing from the records.
    EXPECT_EQ(vars.FRecWeightList->At(1)->FLen, 0);

    const kj::TKJConj& conj = *project->FConj;
    EXPECT_TRUE(conj.FAllowUserRep);
    EXPECT_FALSE(conj.FAllowAvgUtils);
    EXPECT_TRUE(conj.FAllowCostRep);
    EXPECT_EQ(conj.FCostRepMinPerc, 10);
    EXPECT_EQ(conj.FCostRepMaxPerc, 25);
    EXPECT_EQ(conj.FCostRepAttrIdx, 1);
    ASSERT_EQ(conj.Count(), 2);
    const kj::TKJConjAttr& brand = *conj.At(0);
    EXPECT_EQ(brand.FLvlIDs, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(brand.FLvlCost, (std::vector<double>{0, 1.25}));
    // FLvlData is indexed by level, then by record.
    EXPECT_EQ(brand.FLvlData[0], (std::vector<double>{1, 0.5, 2}));
    // GetUtil takes level then record: level B, record 1 is "2.25", and record 2 was empty, giving
    // kKJMissingValue.
    EXPECT_EQ(brand.GetUtil(1, 1), 2.25);
    EXPECT_EQ(brand.GetUtil(1, 2), kj::kKJMissingValue);
    // Checked before use, so a null result stops the test instead of being dereferenced.
    const kj::TKJConjAttrNUM* price = conj.At(1)->AsNUM();
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->FLvlValue, (std::vector<double>{9.99, 19.5}));
    EXPECT_EQ(price->FLvlCost, (std::vector<double>{0.1, 0.125}));
    EXPECT_EQ(price->FAllowed, (std::vector<std::vector<std::int32_t>>{{0, 1}, {1}}));
    EXPECT_EQ(price->FIncValue, 0.5);
    EXPECT_EQ(price->FDecimals, 2);
    EXPECT_EQ(price->FPostfix, " zł");
    EXPECT_EQ(price->FLvlData[0], (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_TRUE(dialogs->Calls().empty());
}

// The loaded project keeps the container as loading opened it: its logo and descriptions are read
// through it without a second look at the file (renamed here, a stranger under its old name).
TEST(ProjectWriter, LoadedProjectReadsItsOtherBlocksThroughTheOpenedContainer) {
    xr::TXRScriptedDialogsScope dialogs;
    TKJProjectWriter writer;
    ASSERT_TRUE(writer.Write(TinyProject()));
    // These four bytes are the form SetLogo accepts as an image; the refusal cases below show its
    // limits.
    const std::string jpeg = "\xFF\xD8\xFF\xE0 image";
    ASSERT_TRUE(writer.SetLogo(jpeg));
    // The English description is accepted because it opens as RTF.
    ASSERT_TRUE(writer.SetInfo(kj::kBlockInfoEN, "{\\rtf1 English}"));
    const std::optional<std::string> bytes = writer.ContainerBytes();
    ASSERT_TRUE(bytes.has_value());
    const testfiles::TTempDir dir;
    testfiles::WriteFileBytes(dir / "tiny.ztw", *bytes);
    const auto project = kj::TKJProject::LoadProject((dir / "tiny.ztw").string());
    // The file is renamed and other bytes put under its old name, so opening by name again would
    // fail. The reads below can only come from the container that loading kept.
    std::filesystem::rename(dir / "tiny.ztw", dir / "moved.ztw");
    testfiles::WriteFileBytes(dir / "tiny.ztw", "not a container");

    EXPECT_EQ(project->ReadContainerBlock(kj::kBlockLogo), std::optional<std::string>(jpeg));
    EXPECT_EQ(project->ReadContainerBlock(kj::kBlockInfoEN), std::optional<std::string>("{\\rtf1 English}"));
    // A block never set reads as nullopt, not as empty text.
    EXPECT_EQ(project->ReadContainerBlock(kj::kBlockInfoPL), std::nullopt);
    // The definitions block holds the same text the writer produced.
    EXPECT_EQ(project->ReadContainerBlock(kj::kBlockDefinitions), std::optional<std::string>(writer.Definitions()));
    EXPECT_TRUE(dialogs->Calls().empty());
    // A project not loaded from a container has none.
    EXPECT_EQ(kj::TKJProject().ReadContainerBlock(kj::kBlockDefinitions), std::nullopt);
}

// The block identifiers of a container in directory order, and each block decrypted.
std::vector<kj::TKJBinBlock> ContainerBlocks(const std::string& AContainer) {
    std::vector<kj::TKJBinBlock> blocks;
    // The byte at offset 13 is taken as the number of directory entries; the cast to unsigned char
    // keeps counts above 127 from turning negative.
    const auto count = static_cast<unsigned char>(AContainer[13]);
    for (std::size_t i = 0; i < count; ++i) {
        // Directory entries follow the header kBinDirEntrySize bytes apart, and each starts with
        // its block ID.
        const auto id = static_cast<std::uint8_t>(AContainer[kj::kBinHeaderSize + i * kj::kBinDirEntrySize]);
        std::string plain;
        // Each block decrypts with the viewer's password and the project file ID. A failure is
        // reported, but the loop goes on and stores empty plaintext.
        EXPECT_TRUE(kj::TKJBinFile::ExtractBlockFromBytes(AContainer, plain, id, xr::TXRAppVersion::Viewer().FAppPass,
                                                          kj::ProjectFileID()));
        blocks.push_back({id, plain});
    }
    return blocks;
}

TEST(ProjectWriter, OptionalBlocksFollowInContainerOrder) {
    TKJProjectWriter writer;
    ASSERT_TRUE(writer.Write(TinyProject()));
    const std::string jpeg = "\xFF\xD8\xFF\xE0 image";
    // Set in another order than they are written.
    ASSERT_TRUE(writer.SetInfo(kj::kBlockInfoPL, "{\\rtf1 Polski}"));
    ASSERT_TRUE(writer.SetLogo(jpeg));
    ASSERT_TRUE(writer.SetInfo(kj::kBlockInfo, "{\\rtf1 Any}"));
    const std::optional<std::string> bytes = writer.ContainerBytes();
    ASSERT_TRUE(bytes.has_value());
    const std::vector<kj::TKJBinBlock> blocks = ContainerBlocks(*bytes);
    // Definitions and records from Write, plus the three optional blocks.
    ASSERT_EQ(blocks.size(), 5u);
    // Optional blocks come out as logo, info, then Polish info, whatever order they were set in.
    const std::pair<std::uint8_t, std::string> expected[] = {{kj::kBlockDefinitions, writer.Definitions()},
                                                             {kj::kBlockData, writer.Records()},
                                                             {kj::kBlockLogo, jpeg},
                                                             {kj::kBlockInfo, "{\\rtf1 Any}"},
                                                             {kj::kBlockInfoPL, "{\\rtf1 Polski}"}};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].FBlockID, expected[i].first) << i;
        EXPECT_EQ(blocks[i].FPlain, expected[i].second) << i;
    }
}

TEST(ProjectWriter, RefusesWhatIsNotAJpegImageOrAnRtfDocument) {
    struct TCase {
        const char* FName;
        std::function<bool(TKJProjectWriter&)> FSet;
        bool FAccepted;
        std::uint8_t FBlockID;
    };
    // Each case sets one block on a fresh writer and states whether it must be accepted and which
    // block ID to look for. The three-byte logo is the accepted logo's first three bytes alone,
    // and the last case shows SetInfo refusing the logo ID even for RTF.
    const TCase cases[] = {
        {"jpeg", [](TKJProjectWriter& AW) { return AW.SetLogo("\xFF\xD8\xFF\xDB"); }, true, kj::kBlockLogo},
        {"gif", [](TKJProjectWriter& AW) { return AW.SetLogo("GIF89a"); }, false, kj::kBlockLogo},
        {"jpeg marker alone", [](TKJProjectWriter& AW) { return AW.SetLogo("\xFF\xD8\xFF"); }, false, kj::kBlockLogo},
        {"rtf", [](TKJProjectWriter& AW) { return AW.SetInfo(kj::kBlockInfoEN, "{\\rtf1 x}"); }, true,
         kj::kBlockInfoEN},
        {"plain text", [](TKJProjectWriter& AW) { return AW.SetInfo(kj::kBlockInfoEN, "plain"); }, false,
         kj::kBlockInfoEN},
        {"rtf as logo block", [](TKJProjectWriter& AW) { return AW.SetInfo(kj::kBlockLogo, "{\\rtf1 x}"); }, false,
         kj::kBlockLogo},
    };
    for (const TCase& c : cases) {
        // A new writer per case, so blocks accepted in earlier cases cannot be counted.
        TKJProjectWriter writer;
        ASSERT_TRUE(writer.Write(TinyProject()));
        EXPECT_EQ(c.FSet(writer), c.FAccepted) << c.FName;
        const std::vector<kj::TKJBinBlock> blocks = writer.Blocks();
        const bool present = std::any_of(blocks.begin(), blocks.end(),
                                         [&](const kj::TKJBinBlock& AB) { return AB.FBlockID == c.FBlockID; });
        // A refused block must not appear at all, not even empty.
        EXPECT_EQ(present, c.FAccepted) << c.FName;
        // Write gives two blocks; an accepted set adds a third.
        EXPECT_EQ(blocks.size(), c.FAccepted ? 3u : 2u) << c.FName;
    }
}

} // namespace
