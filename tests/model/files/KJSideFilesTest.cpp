/*
 * Tests the three side files of a study (user report, scenario report and base scenario), each an
 * encrypted text tied to a survey identifier. The fixture builds the golden study from the
 * plaintext of its container's blocks and copies the golden side files into a temporary folder.
 * Loads and saves work on those copies and are compared with the golden plaintexts. Round trips
 * require the written text to match byte for byte. Refusals, parameterised over kind and fault,
 * require the objects to stay as they were; further tests cover reading notes, malformed text,
 * when saving asks for a path, and saves over folders or into missing ones.
 */
#include "model/files/KJSideFiles.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "model/data/KJConj.h"
#include "model/data/KJConjRep.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJGroup.h"
#include "model/data/KJStudyBuilder.h"
#include "model/engine/KJSimulate.h"
#include "model/report/KJUserRep.h"
#include "support/BinFileTestSupport.h"
#include "xr/XRAppVersion.h"
#include "xr/XRCrypt.h"
#include "xr/XRDialogs.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"
#include "yac/YDSWriter.h"

namespace {

namespace fs = std::filesystem;

// Survey identifier every side file here must carry. A text naming another survey is refused,
// while its lowercase form is accepted, as the empty-market test shows.
constexpr const char* kSurvey = "GOLDEN-COFFEE-2026";

// Every encrypted side file in these tests uses the viewer's application password.
std::string Password() {
    return xr::TXRAppVersion::Viewer().FAppPass;
}

// The golden study's survey and model, read from the plaintext of its container's blocks.
class GoldenSideFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // English is made current before any file is read, as the refusal test matches English
        // dialog texts.
        yac::SetCurrentLang(yac::LangEN);
        FDir = bintest::SamplesDir();
        // An empty samples path means the golden files are absent: GTEST_SKIP in SetUp skips the
        // test body, and no study is read.
        if (FDir.empty()) {
            GTEST_SKIP() << "the golden samples (" << QUANTELLO_SHARED_DIR << "/samples) are not on this machine";
        }
        // The study is built from the two block plaintexts under the container name golden.ztw;
        // Conj() and the simulation context both use it.
        FStudy = std::make_unique<kj::TKJStudy>(kj::ReadStudy(bintest::ReadFileBytes(FDir / "golden.block0.txt"),
                                                              bintest::ReadFileBytes(FDir / "golden.block1.txt"),
                                                              "golden.ztw"));
        // Tests work on copies: the samples are never opened for writing.
        for (const char* name : {"golden.zwa", "golden.zwp", "golden.zwn"}) {
            // copy_file fails if the target exists. Each test gets a new fixture and so a new
            // FTemp, so every test starts from the same three copies.
            fs::copy_file(FDir / name, FTemp / name);
        }
    }

    // Reads a golden sample from the samples folder, never the temporary copy.
    std::string Golden(const char* AName) const { return bintest::ReadFileBytes(FDir / AName); }
    // A const method handing out a mutable model: only the pointer is const, not the study it
    // points to.
    kj::TKJConj& Conj() const { return FStudy->FConj; }

    fs::path FDir;
    std::unique_ptr<kj::TKJStudy> FStudy;
    // Scripted dialogs live as long as the test, so tests can check which messages, if any, were
    // shown.
    xr::TXRScriptedDialogsScope FDialogs;
    bintest::TTempDir FTemp;
};

TEST_F(GoldenSideFiles, EncryptedGoldenFilesHoldTheirPlaintext) {
    const std::pair<const char*, kj::TFileKind> files[] = {
        {"golden.zwa", kj::TFileKind::UserReport},
        {"golden.zwp", kj::TFileKind::Report},
        {"golden.zwn", kj::TFileKind::Scenario},
    };
    for (const auto& [name, kind] : files) {
        std::string text;
        // Each golden file is decrypted with the file ID of its kind, and its plaintext must equal
        // the .txt sample beside it.
        ASSERT_TRUE(xr::LoadEncryptedFile(FDir / name, text, Password(), kj::FileID(kind))) << name;
        EXPECT_EQ(text, Golden((std::string(name) + ".txt").c_str())) << name;
    }
}

TEST_F(GoldenSideFiles, UserReportRoundTripsByteForByte) {
    kj::TKJUserRep rep;
    // Loaded from the copy and bound to the model's attributes through Conj().
    ASSERT_EQ(kj::LoadUserReport(FTemp / "golden.zwa", kSurvey, Password(), Conj(), rep), kj::TKJSideFileLoad::Loaded);
    // Four attributes: F0 to F5 are built, the twelve stored fields follow.
    EXPECT_EQ(rep.FixedFieldCount(), 6);
    // Six built fields plus twelve stored ones make 18.
    ASSERT_EQ(rep.Count(), 18);
    EXPECT_EQ(rep.At(6)->FName, "[PL]Założenia[EN]Assumptions");
    // The cast holds only because field 17 of the golden report is an equation field.
    EXPECT_EQ(static_cast<kj::TKJUserRepField_Equation*>(rep.At(17))->FEquation, "MAX(f16, 0)");
    for (int i = 0; i < rep.Count(); ++i) {
        if (rep.At(i)->Kind() == kj::TKJUserRepFieldKind::Equation) {
            // An empty text from TestEquation counts as no error for that equation.
            EXPECT_EQ(rep.TestEquation(i), "") << i;
        }
    }
    // The report in memory turns back into the golden text exactly.
    EXPECT_EQ(kj::MakeUserReportText(kSurvey, rep), Golden("golden.zwa.txt"));

    // Saved and read back through the encrypted file: the same text again.
    const fs::path path = FTemp / "golden.zwa";
    // Saving overwrites the copy; a second load and the decrypted file must both give the golden
    // text.
    kj::SaveUserReport(path, kSurvey, Password(), rep);
    kj::TKJUserRep again;
    ASSERT_EQ(kj::LoadUserReport(path, kSurvey, Password(), Conj(), again), kj::TKJSideFileLoad::Loaded);
    EXPECT_EQ(kj::MakeUserReportText(kSurvey, again), Golden("golden.zwa.txt"));
    std::string plain;
    ASSERT_TRUE(xr::LoadEncryptedFile(path, plain, Password(), kj::UserReportFileID()));
    EXPECT_EQ(plain, Golden("golden.zwa.txt"));
}

TEST_F(GoldenSideFiles, ReportRoundTrips) {
    // Loading keeps the path it read from in FFileName.
    auto report = kj::TKJConjRep::LoadReportFile(FTemp / "golden.zwp", kSurvey, Password(), Conj());
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->FFileName, (FTemp / "golden.zwp").string());
    ASSERT_EQ(report->FScenarioList.Count(), 2);
    EXPECT_EQ(report->FScenarioList.At(0)->Count(), 5);
    EXPECT_EQ(report->FScenarioList.At(1)->Count(), 3);
    // Scenarios are written with the model's attribute order: the second scenario, which names the
    // attributes in another order in the file, comes out reordered; everything else byte for byte.
    std::string expected = Golden("golden.zwp.txt");
    // Each pair rewrites the second scenario's attribute list, and its three offers' values, into
    // the model's order BRAND, SIZE, ROAST, PRICE. Only the first occurrence is replaced.
    const std::pair<const char*, const char*> reordered[] = {
        {"\"PRICE\", \"BRAND\", \"ROAST\", \"SIZE\"", "\"BRAND\", \"SIZE\", \"ROAST\", \"PRICE\""},
        {"\"29.99\", \"ZORZA\", \"MEDIUM\", \"G500\"", "\"ZORZA\", \"G500\", \"MEDIUM\", \"29.99\""},
        {"\"22.00\", \"BEAN\", \"LIGHT\", \"G250\"", "\"BEAN\", \"G250\", \"LIGHT\", \"22.00\""},
        {"\"49.99\", \"MOCCA\", \"DARK\", \"KG1\"", "\"MOCCA\", \"KG1\", \"DARK\", \"49.99\""},
    };
    for (const auto& [from, to] : reordered) {
        const auto at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, std::string(from).size(), to);
    }
    const std::string written = report->MakeReportText(kSurvey);
    EXPECT_EQ(written, expected);

    // "Save as" asks, saved, reopened and written again: unchanged.
    const fs::path path = FTemp / "copy.zwp";
    int asked = 0;
    // Save as (true) calls the path callback once even though the report already has a file name;
    // the returned path becomes FFileName.
    ASSERT_TRUE(report->SaveReport(true, kSurvey, Password(), [&]() -> std::optional<fs::path> {
        ++asked;
        return path;
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(report->FFileName, path.string());
    // The reopened report must write the same text, and its scenarios must have the same active
    // flags and levels.
    auto reopened = kj::TKJConjRep::LoadReportFile(path, kSurvey, Password(), Conj());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->MakeReportText(kSurvey), written);
    for (int s = 0; s < 2; ++s) {
        const kj::TKJConjScenario& a = *report->FScenarioList.At(s);
        const kj::TKJConjScenario& b = *reopened->FScenarioList.At(s);
        EXPECT_EQ(a.FName, b.FName);
        ASSERT_EQ(a.Count(), b.Count());
        for (int o = 0; o < a.Count(); ++o) {
            EXPECT_EQ(a.Offer(o)->FActive, b.Offer(o)->FActive);
            EXPECT_EQ(a.Offer(o)->FAttrLvl, b.Offer(o)->FAttrLvl);
        }
    }
}

TEST_F(GoldenSideFiles, BaseScenarioRoundTripsByteForByte) {
    kj::TKJConjScenario market(Conj(), "[PL]Aktualny rynek[EN]Current market");
    // The market starts with the base-levels offer; after loading it holds four offers, the fourth
    // of them inactive.
    market.AddBaseAttrLevelsOffer();
    kj::TKJAttrGroupList groups;
    ASSERT_EQ(kj::LoadBaseScenario(FTemp / "golden.zwn", kSurvey, Password(), market, groups),
              kj::TKJSideFileLoad::Loaded);
    ASSERT_EQ(market.Count(), 4);
    EXPECT_FALSE(market.Offer(3)->FActive);
    EXPECT_DOUBLE_EQ(market.Offer(3)->FBaseParams[4], 80.0);
    ASSERT_EQ(groups.Count(), 2);
    EXPECT_EQ(groups.At(1)->Count(), 2);
    // Market and groups written back give the golden text.
    EXPECT_EQ(kj::MakeBaseScenarioText(kSurvey, market, groups), Golden("golden.zwn.txt"));

    const fs::path path = FTemp / "again.zwn";
    kj::SaveBaseScenario(path, kSurvey, Password(), market, groups);
    std::string plain;
    ASSERT_TRUE(xr::LoadEncryptedFile(path, plain, Password(), kj::ScenarioFileID()));
    EXPECT_EQ(plain, Golden("golden.zwn.txt"));

    // Without product groups no "ConjUserDef" is written.
    const std::string noGroups = kj::MakeBaseScenarioText(kSurvey, market, kj::TKJAttrGroupList());
    EXPECT_EQ(noGroups.find("ConjUserDef"), std::string::npos);
    EXPECT_EQ(noGroups, Golden("golden.zwn.txt").substr(0, noGroups.size()));
}

TEST_F(GoldenSideFiles, BaseScenarioWithoutScenarioEmptiesTheMarket) {
    kj::TKJConjScenario market(Conj(), "[PL]Aktualny rynek[EN]Current market");
    market.AddBaseAttrLevelsOffer();
    kj::TKJAttrGroupList groups;
    groups.Add(kj::TKJAttrGroup("[PL]G[EN]G"));
    // The survey ID is lowercase here yet accepted, and ConjBaseDef holds no scenario.
    const std::string text = "SurveyID = \"golden-coffee-2026\";\r\nSet ConjBaseDef\r\nEnd;\r\n";
    ASSERT_TRUE(kj::ReadBaseScenarioText(text, kSurvey, "t.zwn", market, groups));
    // An empty ConjBaseDef removes every offer and group but keeps the scenario's name.
    EXPECT_EQ(market.Count(), 0);
    EXPECT_EQ(market.FName, "[PL]Aktualny rynek[EN]Current market");
    EXPECT_EQ(groups.Count(), 0);
}

// The golden user report over the golden study: the current market and the launch scenario simulated,
// the report calculated for the new brand's offer.
TEST_F(GoldenSideFiles, GoldenUserReportCalculatesFromTheSimulation) {
    kj::TKJConjScenario market(Conj(), "[PL]Aktualny rynek[EN]Current market");
    market.AddBaseAttrLevelsOffer();
    kj::TKJAttrGroupList groups;
    ASSERT_EQ(kj::LoadBaseScenario(FTemp / "golden.zwn", kSurvey, Password(), market, groups),
              kj::TKJSideFileLoad::Loaded);
    auto report = kj::TKJConjRep::LoadReportFile(FTemp / "golden.zwp", kSurvey, Password(), Conj());
    ASSERT_NE(report, nullptr);
    kj::TKJUserRep rep;
    ASSERT_EQ(kj::LoadUserReport(FTemp / "golden.zwa", kSurvey, Password(), Conj(), rep), kj::TKJSideFileLoad::Loaded);

    kj::TKJSimContext context;
    context.FVars = &FStudy->FVars;
    context.FCurrentMarket = &market;
    context.FGroups = &groups;
    // The current market is simulated first, because its choices feed the shown scenario's
    // simulation.
    const kj::TKJSimResult marketResult = kj::Simulate(market.SimInput(context));
    kj::TKJConjScenario& shown = *report->FScenarioList.At(0);
    kj::TKJSimInput shownInput = shown.SimInput(context);
    shownInput.FCurrentMarketChoices = marketResult.Choices(); // the new brand's reach reads them
    const kj::TKJSimResult shownResult = kj::Simulate(shownInput);

    rep.SetActOfferIdx(4); // NewBrew, brand level 3
    rep.CalcRep(kj::MakeUserRepInput(Conj(), &shown, &shownResult, market, marketResult, &groups));
    EXPECT_FALSE(rep.FDirty);
    // Shares of brand index 3 from both simulations, against which the report's fields are
    // checked.
    const double shareS = shown.GetPrefByAttr0Idx(shownResult, 3);
    const double shareC = market.GetPrefByAttr0Idx(marketResult, 3);
    EXPECT_GT(shareS, 0.0);
    // Fields 11 and 12 hold the shares as percentages, and field 13 holds their difference as a
    // fraction.
    EXPECT_DOUBLE_EQ(rep.At(11)->FCalcResult, 100 * shareS);
    EXPECT_DOUBLE_EQ(rep.At(12)->FCalcResult, 100 * shareC);
    EXPECT_DOUBLE_EQ(rep.At(13)->FCalcResult, shareS - shareC);
    // NewBrew is in the "Economy" item (1) of the first group.
    const double a = shareS - shareC;
    // g is the change in the preference for the group item; field 14 is 100 × (a − g) / a, so a =
    // 0.05 and g = 0.02 would give 60.
    const double g = shownResult.FPrefGroupArr[0][1] - marketResult.FPrefGroupArr[0][1];
    EXPECT_NEAR(rep.At(14)->FCalcResult, 100 * (a - g) / a, 1e-9);
    EXPECT_DOUBLE_EQ(rep.At(9)->FCalcResult, 8.00); // unit cost of brand level 3
    EXPECT_DOUBLE_EQ(rep.At(4)->FCalcResult, 24.5); // PRICE of the offer
    // The grid text of the price field is the model's own label for 24.5.
    EXPECT_EQ(rep.At(4)->GetGridCalcText(), Conj().At(3)->GetLvlLabel(24.5));
    EXPECT_EQ(rep.At(2)->GetGridCalcText(), "500 g"); // SIZE of the offer
    // Field 15 is 1200 times the percent share over 100. Field 16 multiplies it by 24.5 × (1 −
    // 0.30) − 8.0 = 9.15 per unit, and field 17 clamps that at zero as MAX(f16, 0).
    const double volume = 1200.0 * (100 * shareS) / 100;
    EXPECT_NEAR(rep.At(15)->FCalcResult, volume, 1e-9);
    const double profit = volume * (24.5 * (1 - 0.30) - 8.0);
    EXPECT_NEAR(rep.At(16)->FCalcResult, profit, 1e-9);
    EXPECT_NEAR(rep.At(17)->FCalcResult, std::max(profit, 0.0), 1e-9);
}

// ---- refusals ------------------------------------------------------------------------------------

enum class TBad { WrongID, OtherSurvey, Malformed, Missing };

// One refusal case: the side-file kind, and the fault from TBad. WrongID saves the text under
// another kind's file ID, OtherSurvey names a different survey, Malformed breaks the body, and
// Missing writes no file.
struct RefusalCase {
    kj::TFileKind FKind;
    TBad FBad;
};

// Runs on the golden fixture, once for each case instantiated below.
class SideFileRefusals : public GoldenSideFiles, public ::testing::WithParamInterface<RefusalCase> {};

// A text of the kind whose body breaks at line 4, column 13 when malformed.
std::string BadText(kj::TFileKind AKind, TBad ABad) {
    const std::string survey = ABad == TBad::OtherSurvey ? "OTHER-SURVEY" : kSurvey;
    std::string text = "SurveyID = \"" + survey + "\";\r\n";
    switch (AKind) {
    case kj::TFileKind::UserReport:
        text += "Set ConjUserRep\r\n  Set UserRepInputG\r\n    Value = oops;\r\n  End;\r\nEnd;\r\n";
        break;
    case kj::TFileKind::Report:
        text += "Set ConjReport\r\n  Set ConjScenario\r\n    Name = 5;\r\n  End;\r\nEnd;\r\n";
        break;
    default:
        text += "Set ConjBaseDef\r\n  Set ConjScenario\r\n    Name = 5;\r\n  End;\r\nEnd;\r\n";
        break;
    }
    if (ABad != TBad::Malformed) {
        // Only the survey identifier: the caller appends a sound body.
        text = text.substr(0, text.find("\r\n") + 2);
    }
    return text;
}

TEST_P(SideFileRefusals, LeaveTheObjectsAsTheyWere) {
    const RefusalCase c = GetParam();
    // The file is named bad. with the kind's extension, in the temporary folder.
    const fs::path path = FTemp / ("bad." + std::string(kj::FileExtension(c.FKind)));
    std::string text = BadText(c.FKind, c.FBad);
    if (c.FBad != TBad::Malformed) {
        // A sound body: the golden text without its own SurveyID line, appended after the case's
        // SurveyID line.
        const std::string golden =
            Golden((std::string("golden.") + std::string(kj::FileExtension(c.FKind)) + ".txt").c_str());
        text += golden.substr(golden.find("\r\n") + 2);
    }
    if (c.FBad != TBad::Missing) {
        // WrongID saves a report as a user report and the other kinds as a report, so the file ID
        // never matches the kind being loaded.
        const kj::TFileKind written =
            c.FBad == TBad::WrongID
                ? (c.FKind == kj::TFileKind::Report ? kj::TFileKind::UserReport : kj::TFileKind::Report)
                : c.FKind;
        // Skipped for Missing, so the path does not exist.
        kj::SaveSideFile(path, written, text, Password());
    }

    // The objects before: a report with one scenario, a market of one offer and one group, a user
    // report with one field.
    kj::TKJConjScenario market(Conj(), "M");
    market.AddNew().AddBaseAttrLevels(1, true);
    kj::TKJAttrGroupList groups;
    groups.Add(kj::TKJAttrGroup("[PL]G[EN]G"));
    kj::TKJUserRep rep;
    rep.AddField_Section("S", true);
    kj::TKJConjRep report(Conj());
    report.FScenarioList.Add(std::make_unique<kj::TKJConjScenario>(Conj(), "kept"));

    // Every branch of load overwrites this; the initial Loaded only remains if load throws.
    kj::TKJSideFileLoad result = kj::TKJSideFileLoad::Loaded;
    std::unique_ptr<kj::TKJConjRep> opened;
    auto load = [&] {
        switch (c.FKind) {
        case kj::TFileKind::UserReport:
            result = kj::LoadUserReport(path, kSurvey, Password(), Conj(), rep);
            break;
        case kj::TFileKind::Report:
            opened = kj::TKJConjRep::LoadReportFile(path, kSurvey, Password(), Conj());
            // LoadReportFile gives only a pointer, so the result is derived: null with an existing
            // file counts as Refused, null without one as Missing.
            result = opened ? kj::TKJSideFileLoad::Loaded
                            : (fs::exists(path) ? kj::TKJSideFileLoad::Refused : kj::TKJSideFileLoad::Missing);
            break;
        default:
            result = kj::LoadBaseScenario(path, kSurvey, Password(), market, groups);
            break;
        }
    };
    // Malformed text throws EYAC carrying the file and the place of the fault, and shows no
    // dialog.
    if (c.FBad == TBad::Malformed) {
        try {
            load();
            ADD_FAILURE() << "malformed text accepted";
        } catch (const yac::EYAC& e) {
            EXPECT_EQ(e.File(), path.string());
            EXPECT_EQ(e.Line(), 4);
            // Column 13 for oops and 12 for the number in the other two kinds, as BadText lays
            // them out.
            EXPECT_EQ(e.Column(), c.FKind == kj::TFileKind::UserReport ? 13 : 12);
        }
        EXPECT_TRUE(FDialogs->Calls().empty());
    } else {
        load();
        // A missing file is not an error worth showing: Missing, and no dialog.
        if (c.FBad == TBad::Missing) {
            EXPECT_EQ(result, kj::TKJSideFileLoad::Missing);
            EXPECT_TRUE(FDialogs->Calls().empty());
        } else {
            EXPECT_EQ(result, kj::TKJSideFileLoad::Refused);
            // A refusal shows exactly one dialog whose text starts with the reason; rfind at
            // position 0 tests that prefix.
            ASSERT_EQ(FDialogs->Calls().size(), 1u);
            const std::string& shown = FDialogs->Calls()[0].FText;
            EXPECT_EQ(
                shown.rfind(c.FBad == TBad::WrongID ? "Invalid file identifier!" : "Invalid survey identifier!", 0), 0u)
                << shown;
        }
    }
    // Whatever the fault, no report is opened and every object keeps the state it had before.
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(market.Count(), 1);
    EXPECT_EQ(market.FName, "M");
    EXPECT_EQ(groups.Count(), 1);
    EXPECT_EQ(rep.Count(), 1);
    EXPECT_EQ(report.FScenarioList.Count(), 1);
}

// All twelve combinations: three kinds times four faults.
INSTANTIATE_TEST_SUITE_P(AllKinds, SideFileRefusals,
                         ::testing::Values(RefusalCase{kj::TFileKind::UserReport, TBad::WrongID},
                                           RefusalCase{kj::TFileKind::UserReport, TBad::OtherSurvey},
                                           RefusalCase{kj::TFileKind::UserReport, TBad::Malformed},
                                           RefusalCase{kj::TFileKind::UserReport, TBad::Missing},
                                           RefusalCase{kj::TFileKind::Report, TBad::WrongID},
                                           RefusalCase{kj::TFileKind::Report, TBad::OtherSurvey},
                                           RefusalCase{kj::TFileKind::Report, TBad::Malformed},
                                           RefusalCase{kj::TFileKind::Report, TBad::Missing},
                                           RefusalCase{kj::TFileKind::Scenario, TBad::WrongID},
                                           RefusalCase{kj::TFileKind::Scenario, TBad::OtherSurvey},
                                           RefusalCase{kj::TFileKind::Scenario, TBad::Malformed},
                                           RefusalCase{kj::TFileKind::Scenario, TBad::Missing}));

// The line and column of the first occurrence of AAt in AText (1-based).
std::pair<int, int> PositionOf(const std::string& AText, const std::string& AAt) {
    // Absent text gives {0, 0}, and callers assert a positive line before using it.
    const auto at = AText.find(AAt);
    if (at == std::string::npos) {
        return {0, 0};
    }
    const auto lineStart = AText.rfind('\n', at);
    const int line = 1 + static_cast<int>(std::count(AText.begin(), AText.begin() + static_cast<long>(at), '\n'));
    const int column = static_cast<int>(at - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 1;
    return {line, column};
}

// A report saved before the project changed still opens: what the project lacks is skipped or replaced
// by level 0, numbers are read as written (a price the cost range moves is told), and each change is
// one note at the value it concerns. Every other scenario of the file reads as saved.
TEST_F(GoldenSideFiles, ReportNamingWhatTheProjectLacksOpensWithNotes) {
    struct Case {
        const char* FName;
        const char* FFrom; // replaced once in the golden report text
        const char* FTo;
        const char* FAt;        // the text the note points at (its first occurrence after the change)
        const char* FMessage;   // the note's English text starts so
        int FAttr;              // the attribute of the first scenario's first offer checked after loading
        double FValue;          // its value there
        std::size_t FNotes = 1; // a replaced level can move the price into the new cost range: a second note
    };
    const Case cases[] = {
        {"attribute", "\"ROAST\", \"PRICE\";", "\"ROAST\", \"PRICE\", \"COLOUR\";", "\"COLOUR\"",
         "Skipped the attribute \"COLOUR\": the project has no such attribute", 3, 29.99},
        {"brand", "\"ZORZA\", \"G500\", \"MEDIUM\", \"29.99\"", "\"ROYAL\", \"G500\", \"MEDIUM\", \"29.99\"",
         "\"ROYAL\"", "The project has no brand \"ROYAL\": brand \"ZORZA\" taken instead.", 0, 0},
        {"level", "\"ZORZA\", \"G500\", \"MEDIUM\", \"29.99\"", "\"ZORZA\", \"G750\", \"MEDIUM\", \"29.99\"",
         "\"G750\"", "Attribute \"SIZE\" has no level \"G750\": level \"G250\" taken instead.", 1, 0, 2},
        {"more values than attributes", "\"MEDIUM\", \"29.99\"", "\"MEDIUM\", \"29.99\", \"X\"", "\"X\"",
         "Skipped the value \"X\": the scenario names no attribute for it.", 3, 29.99},
        {"no brand attribute", "\"BRAND\", \"SIZE\", \"ROAST\", \"PRICE\"", "\"MARKA\", \"SIZE\", \"ROAST\", \"PRICE\"",
         "\"MARKA\"", "The scenario does not name the brand attribute \"BRAND\": every offer takes brand \"ZORZA\".", 0,
         0, 3}, // the skipped attribute, the brand, a price moved into the cost range of brand ZORZA
        {"price outside the cost range", "\"MEDIUM\", \"29.99\"", "\"MEDIUM\", \"99.00\"",
         "AttrLvlIDs = \"ZORZA\", \"G500\"", "The price of offer 1 (\"PRICE\") was adjusted from 99.00 to ", 1, 1},
    };
    const std::string golden = Golden("golden.zwp.txt");
    const fs::path goldenPath = FTemp / "golden.zwp";
    kj::TKJReadNotes goldenNotes;
    // The unchanged golden report must load without a single note; its scenarios are the reference
    // for the unchanged ones.
    const auto saved = kj::TKJConjRep::LoadReportFile(goldenPath, kSurvey, Password(), Conj(), &goldenNotes);
    ASSERT_NE(saved, nullptr);
    for (const yac::EYAC& note : goldenNotes) {
        ADD_FAILURE() << "the golden report itself: " << note.TextFor(yac::LangEN);
    }
    for (const Case& c : cases) {
        std::string text = golden;
        const auto from = text.find(c.FFrom);
        ASSERT_NE(from, std::string::npos) << c.FName;
        // Only the first occurrence changes, in a fresh copy of the golden text for each case.
        text.replace(from, std::string(c.FFrom).size(), c.FTo);
        // The position is taken after the change, which is where the note must point.
        const auto [line, column] = PositionOf(text, c.FAt);
        ASSERT_GT(line, 0) << c.FName;
        const fs::path path = FTemp / "names.zwp";
        // The same path is rewritten for each case.
        kj::SaveSideFile(path, kj::TFileKind::Report, text, Password());
        kj::TKJReadNotes notes;
        std::unique_ptr<kj::TKJConjRep> report;
        // A refusal counts as a failure here, and the loop moves on to the next case.
        try {
            report = kj::TKJConjRep::LoadReportFile(path, kSurvey, Password(), Conj(), &notes);
        } catch (const yac::EYAC& e) {
            ADD_FAILURE() << c.FName << ": refused: " << e.TextFor(yac::LangEN);
            continue;
        }
        ASSERT_NE(report, nullptr) << c.FName;
        // The count includes follow-on notes: a replaced level moves the price into the new cost
        // range, and the missing brand attribute gives three notes.
        ASSERT_EQ(notes.size(), c.FNotes) << c.FName << ": " << kj::TKJConjRep::ReadNotesText(notes, yac::LangEN);
        // The case's note, wherever the reading order puts it.
        const auto found = std::find_if(notes.begin(), notes.end(), [&](const yac::EYAC& ANote) {
            return ANote.TextFor(yac::LangEN).rfind(c.FMessage, 0) == 0;
        });
        ASSERT_NE(found, notes.end()) << c.FName << ": " << kj::TKJConjRep::ReadNotesText(notes, yac::LangEN);
        const yac::EYAC& note = *found;
        EXPECT_EQ(note.File(), path.string()) << c.FName;
        EXPECT_EQ(note.Line(), line) << c.FName;
        EXPECT_EQ(note.Column(), column) << c.FName;
        EXPECT_EQ(note.TextFor(yac::LangEN).rfind(c.FMessage, 0), 0u) << c.FName << ": " << note.TextFor(yac::LangEN);
        // Each note also has a Polish text of its own.
        EXPECT_FALSE(note.TextFor(yac::LangPL).empty()) << c.FName;
        EXPECT_NE(note.TextFor(yac::LangPL), note.TextFor(yac::LangEN)) << c.FName;
        // One warning names the file, line and column in each language.
        const std::string warningEN = kj::TKJConjRep::ReadNotesText(notes, yac::LangEN);
        // The combined warning names the line and column in English, and "wiersz" with the line in
        // Polish.
        const std::string where = "line " + std::to_string(line) + ", column " + std::to_string(column);
        EXPECT_NE(warningEN.find(where), std::string::npos) << c.FName << ": " << warningEN;
        EXPECT_NE(kj::TKJConjRep::ReadNotesText(notes, yac::LangPL).find("wiersz " + std::to_string(line)),
                  std::string::npos)
            << c.FName;
        // Every scenario is there; the changed offer holds the replacement, the rest is as saved.
        ASSERT_EQ(report->FScenarioList.Count(), saved->FScenarioList.Count()) << c.FName;
        const kj::TKJConjOffer& offer = *report->FScenarioList.At(0)->Offer(0);
        // The price case checks only that the price dropped below 99 and that the note shows it
        // with two decimals. Every other case checks one attribute value of the first offer.
        if (std::string(c.FName) == "price outside the cost range") {
            const double price = offer.FAttrLvl[3];
            EXPECT_LT(price, 99.0) << c.FName;
            EXPECT_NE(note.TextFor(yac::LangEN).find(yac::YDSFloatToDotStr(price, 2)), std::string::npos) << c.FName;
        } else {
            EXPECT_DOUBLE_EQ(offer.FAttrLvl[static_cast<std::size_t>(c.FAttr)], c.FValue) << c.FName;
        }
        // Scenarios after the first must read exactly as the golden file saved them.
        for (int s = 1; s < saved->FScenarioList.Count(); ++s) {
            const kj::TKJConjScenario& got = *report->FScenarioList.At(s);
            const kj::TKJConjScenario& want = *saved->FScenarioList.At(s);
            ASSERT_EQ(got.Count(), want.Count()) << c.FName;
            for (int o = 0; o < got.Count(); ++o) {
                EXPECT_EQ(got.Offer(o)->FAttrLvl, want.Offer(o)->FAttrLvl) << c.FName << " scenario " << s;
            }
        }
    }
    // Notes are collected, never shown as dialogs.
    EXPECT_TRUE(FDialogs->Calls().empty());
}

// Malformed text stays refused at the offending place, and nothing is read.
TEST_F(GoldenSideFiles, MalformedReportIsRefused) {
    struct Case {
        const char* FName;
        const char* FFrom;
        const char* FTo;
        const char* FAt;
        const char* FMessage;
    };
    // Each case breaks the golden text so that loading must throw at the changed text: a
    // misspelled set name, and a price with a comma and a trailing letter.
    const Case cases[] = {
        {"no report definition", "Set ConjReport", "Set ConjRaport", "Set ConjRaport",
         "The \"ConjReport\" definition is expected."},
        {"price not a number", "\"MEDIUM\", \"29.99\"", "\"MEDIUM\", \"29,99x\"", "\"29,99x\"",
         "The value \"29,99x\" of attribute \"PRICE\" is not a number."},
    };
    for (const Case& c : cases) {
        std::string text = Golden("golden.zwp.txt");
        const auto from = text.find(c.FFrom);
        ASSERT_NE(from, std::string::npos) << c.FName;
        text.replace(from, std::string(c.FFrom).size(), c.FTo);
        const auto [line, column] = PositionOf(text, c.FAt);
        const fs::path path = FTemp / "names.zwp";
        kj::SaveSideFile(path, kj::TFileKind::Report, text, Password());
        kj::TKJReadNotes notes;
        try {
            (void)kj::TKJConjRep::LoadReportFile(path, kSurvey, Password(), Conj(), &notes);
            // Reaching this line means the broken text was accepted.
            ADD_FAILURE() << c.FName << ": accepted";
        } catch (const yac::EYAC& e) {
            // The exception names the file, the line and column of the changed text, and the
            // reason.
            EXPECT_EQ(e.File(), path.string()) << c.FName;
            EXPECT_EQ(e.Line(), line) << c.FName;
            EXPECT_EQ(e.Column(), column) << c.FName;
            EXPECT_EQ(e.TextFor(yac::LangEN).rfind(c.FMessage, 0), 0u) << c.FName << ": " << e.TextFor(yac::LangEN);
        }
    }
    EXPECT_TRUE(FDialogs->Calls().empty());
}

// ---- saving the report ---------------------------------------------------------------------------

TEST_F(GoldenSideFiles, SavingTheReportAsksOnlyWhenItMust) {
    kj::TKJConjRep report(Conj());
    report.FScenarioList.Add(std::make_unique<kj::TKJConjScenario>(Conj(), "[PL]A[EN]A"));
    // Answers in call order: a cancel, then r1.zwp, then r2.zwp. The ask callback uses its call
    // count as the index.
    std::vector<std::optional<fs::path>> answers = {std::nullopt, FTemp / "r1.zwp", FTemp / "r2.zwp"};
    int asked = 0;
    auto ask = [&]() -> std::optional<fs::path> { return answers[static_cast<std::size_t>(asked++)]; };
    // Marked as modified, so only a successful save may clear the flag.
    report.FModified = true;

    // Never saved: asks; cancelled: nothing written, no file name, still modified.
    EXPECT_FALSE(report.SaveReport(false, kSurvey, Password(), ask));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(report.FFileName.empty());
    EXPECT_TRUE(report.FModified);
    EXPECT_FALSE(fs::exists(FTemp / "r1.zwp"));
    // Asks again and writes: no longer modified.
    EXPECT_TRUE(report.SaveReport(false, kSurvey, Password(), ask));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(report.FFileName, (FTemp / "r1.zwp").string());
    EXPECT_FALSE(report.FModified);
    // Saving again writes to the same file without asking.
    report.FScenarioList.Add(std::make_unique<kj::TKJConjScenario>(Conj(), "[PL]B[EN]B"));
    // The scenario added before this save must show in the reopened file.
    EXPECT_TRUE(report.SaveReport(false, kSurvey, Password(), ask));
    EXPECT_EQ(asked, 2);
    auto reopened = kj::TKJConjRep::LoadReportFile(FTemp / "r1.zwp", kSurvey, Password(), Conj());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->FScenarioList.Count(), 2);
    // "Save as" always asks.
    EXPECT_TRUE(report.SaveReport(true, kSurvey, Password(), ask));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(report.FFileName, (FTemp / "r2.zwp").string());
    EXPECT_TRUE(FDialogs->Calls().empty());
}

TEST_F(GoldenSideFiles, SavesAreAtomic) {
    kj::TKJUserRep rep;
    ASSERT_EQ(kj::LoadUserReport(FTemp / "golden.zwa", kSurvey, Password(), Conj(), rep), kj::TKJSideFileLoad::Loaded);
    const fs::path path = FTemp / "golden.zwa";
    // The copy's bytes before overwriting, to show that the same text is encrypted anew.
    const std::string before = bintest::ReadFileBytes(path);
    // A folder where the file should be: the save fails and leaves the folder as it was.
    fs::create_directory(FTemp / "taken.zwa");
    bintest::WriteFileBytes(FTemp / "taken.zwa" / "inside", "x");
    // Saving onto a folder throws EYAC, and the folder keeps its content.
    EXPECT_THROW(kj::SaveUserReport(FTemp / "taken.zwa", kSurvey, Password(), rep), yac::EYAC);
    EXPECT_EQ(bintest::ReadFileBytes(FTemp / "taken.zwa" / "inside"), "x");
    // A missing folder: fails, nothing created.
    EXPECT_THROW(kj::SaveUserReport(FTemp / "no" / "x.zwa", kSurvey, Password(), rep), yac::EYAC);
    // The missing parent folder is not created either.
    EXPECT_FALSE(fs::exists(FTemp / "no"));
    // Overwriting: the new file is complete, no temporary file stays behind.
    kj::SaveUserReport(path, kSurvey, Password(), rep);
    EXPECT_NE(bintest::ReadFileBytes(path), before); // a fresh seed
    std::string plain;
    ASSERT_TRUE(xr::LoadEncryptedFile(path, plain, Password(), kj::UserReportFileID()));
    EXPECT_EQ(plain, Golden("golden.zwa.txt"));
    int files = 0;
    // Counts the entries left in the temporary folder; a temporary file left by the save would
    // raise the count above four.
    for (const auto& entry : fs::directory_iterator(FTemp.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 4); // the three copies and the folder
}

TEST(SideFilePaths, ProjectFolderAndName) {
    // The path joins the folder, the project name and the kind's extension, keeping the spaces in
    // the name.
    EXPECT_EQ(kj::SideFilePath("/p/q", "Kawa Zorza", kj::TFileKind::Scenario), fs::path("/p/q/Kawa Zorza.zwn"));
    // A non-ASCII name comes back unchanged in the string form.
    EXPECT_EQ(kj::SideFilePath("/p", "ż", kj::TFileKind::UserReport).string(), "/p/ż.zwa");
}

} // namespace
