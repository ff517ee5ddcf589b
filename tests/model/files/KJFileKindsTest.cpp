/*
 * Checks the table of the four file kinds: each maps to a 13-character identifier and an
 * extension, given bare and with a leading dot. The named identifier functions must return the
 * same strings. FileID with an explicit version keeps four characters of it, cutting or padding
 * with spaces.
 */
#include "model/files/KJFileKinds.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct KindCase {
    kj::TFileKind FKind;
    const char* FFileID;
    const char* FExtension;
};

// Names the row in test listings.
void PrintTo(const KindCase& AX, std::ostream* AOs) {
    *AOs << AX.FExtension;
}

class FileKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileKinds, IdentifierAndExtension) {
    EXPECT_EQ(kj::FileID(GetParam().FKind), GetParam().FFileID);
    EXPECT_EQ(kj::FileExtension(GetParam().FKind), GetParam().FExtension);
    EXPECT_EQ(kj::FileExtensionWithDot(GetParam().FKind), std::string(".") + GetParam().FExtension);
}

INSTANTIATE_TEST_SUITE_P(All, FileKinds,
                         ::testing::Values(KindCase{kj::TFileKind::Project, "ORVA ZTW 1.60", "ztw"},
                                           KindCase{kj::TFileKind::Report, "ORVA ZWP 1.60", "zwp"},
                                           KindCase{kj::TFileKind::Scenario, "ORVA ZWN 1.60", "zwn"},
                                           KindCase{kj::TFileKind::UserReport, "ORVA ZWA 1.60", "zwa"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.FExtension); });

TEST(FileKinds, NamedIdentifiers) {
    EXPECT_EQ(kj::ProjectFileID(), "ORVA ZTW 1.60");
    EXPECT_EQ(kj::ReportFileID(), "ORVA ZWP 1.60");
    EXPECT_EQ(kj::ScenarioFileID(), "ORVA ZWN 1.60");
    EXPECT_EQ(kj::UserReportFileID(), "ORVA ZWA 1.60");
}

// Nine characters of prefix plus four of version: "1.60.0211" is cut to "1.60", and "2" gets three
// trailing spaces.
TEST(FileKinds, IdentifierIsCutOrPaddedToThirteenCharacters) {
    EXPECT_EQ(kj::FileID(kj::TFileKind::Report, "1.60.0211"), "ORVA ZWP 1.60");
    EXPECT_EQ(kj::FileID(kj::TFileKind::Report, "2"), "ORVA ZWP 2   ");
}

} // namespace
