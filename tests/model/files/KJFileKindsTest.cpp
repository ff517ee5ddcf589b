#include "model/files/KJFileKinds.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct KindCase {
    kj::FileKind kind;
    const char* fileID;
    const char* extension;
};

// Names the row in test listings.
void PrintTo(const KindCase& x, std::ostream* os) {
    *os << x.extension;
}

class FileKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileKinds, IdentifierAndExtension) {
    EXPECT_EQ(kj::FileID(GetParam().kind), GetParam().fileID);
    EXPECT_EQ(kj::FileExtension(GetParam().kind), GetParam().extension);
    EXPECT_EQ(kj::FileExtensionWithDot(GetParam().kind), std::string(".") + GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(All, FileKinds,
                         ::testing::Values(KindCase{kj::FileKind::Project, "ORVA ZTW 1.60", "ztw"},
                                           KindCase{kj::FileKind::Report, "ORVA ZWP 1.60", "zwp"},
                                           KindCase{kj::FileKind::Scenario, "ORVA ZWN 1.60", "zwn"},
                                           KindCase{kj::FileKind::UserReport, "ORVA ZWA 1.60", "zwa"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.extension); });

TEST(FileKinds, NamedIdentifiers) {
    EXPECT_EQ(kj::ProjectFileID(), "ORVA ZTW 1.60");
    EXPECT_EQ(kj::ReportFileID(), "ORVA ZWP 1.60");
    EXPECT_EQ(kj::ScenarioFileID(), "ORVA ZWN 1.60");
    EXPECT_EQ(kj::UserReportFileID(), "ORVA ZWA 1.60");
}

TEST(FileKinds, IdentifierIsCutOrPaddedToThirteenCharacters) {
    EXPECT_EQ(kj::FileID(kj::FileKind::Report, "1.60.0211"), "ORVA ZWP 1.60");
    EXPECT_EQ(kj::FileID(kj::FileKind::Report, "2"), "ORVA ZWP 2   ");
}

} // namespace
