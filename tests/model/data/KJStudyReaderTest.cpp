// Reading a record table on several threads and in pieces gives the study (and the errors) of reading it
// whole on one thread; plain decimals read bit for bit as the library reads them.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/data/KJRecordTable.h"
#include "model/data/KJStudyBuilder.h"
#include "yac/YACClasses.h"

namespace {

// One variable (columns 1-2), one weight (3-8), a brand attribute of 2 levels and a size attribute of 3
// (6 characters each from column 9), then CR LF: 40 characters per record.
std::string Definitions(int ARecords) {
    // BRAND's levels take columns 9-14 and 15-20, and SIZE's take 21-26, 27-32 and 33-38. Records
    // produces fields in exactly that order.
    return "Set ZTWProject\r\n  SurveyID = \"READER\";\r\n  Set VarsDef\r\n    RecCount = " + std::to_string(ARecords) +
           ";\r\n    Set VarsCATDef\r\n      Id = \"V\";\r\n      Name = \"V\";\r\n      Len = 2;\r\n      Pos = 1;\r\n"
           "      ValCount = 3;\r\n      ValValue = 1, 2, 3;\r\n      ValLabel = \"a\", \"b\", \"c\";\r\n    End;\r\n"
           "    Set RecWeight\r\n      Name = \"W\";\r\n      Len = 6;\r\n      Pos = 3;\r\n    End;\r\n  End;\r\n"
           "  Set ConjDef\r\n    AllowAvgUtils = 1;\r\n    AllowNegUtils = 1;\r\n    AllowUserRep = 0;\r\n"
           "    AllowCostRep = 0;\r\n    Set ConjCATDef\r\n      ID = \"BRAND\";\r\n      Label = \"Brand\";\r\n"
           "      LvlCount = 2;\r\n      LvlLen = 6;\r\n      LvlPos = 9, 15;\r\n      LvlIDs = \"A\", \"B\";\r\n"
           "      LvlLabel = \"A\", \"B\";\r\n    End;\r\n    Set ConjCATDef\r\n      ID = \"SIZE\";\r\n"
           "      Label = \"Size\";\r\n      LvlCount = 3;\r\n      LvlLen = 6;\r\n      LvlPos = 21, 27, 33;\r\n"
           "      Allowed0 = 0, 1, 2;\r\n      Allowed1 = 0, 1, 2;\r\n      LvlIDs = \"S\", \"M\", \"L\";\r\n"
           "      LvlLabel = \"S\", \"M\", \"L\";\r\n    End;\r\n  End;\r\nEnd;\r\n";
}

// Must equal the record length that Records produces, or WithField would change the wrong field.
constexpr int kWidth = 40;

// ARecords records of random codes, weights and utilities (some missing, negative ones too).
std::string Records(int ARecords) {
    // The fixed seed makes the records identical on every run, so the record numbers in the error
    // tests always name the same fields.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> code(1, 3);
    std::uniform_int_distribution<int> pct(0, 99);
    std::uniform_real_distribution<double> util(-3.0, 9.0);
    std::string text;
    char field[16];
    for (int r = 0; r < ARecords; ++r) {
        std::snprintf(field, sizeof field, "%2d", code(rng));
        // About 5% of codes are left blank; "%2d" turns codes 1..3 into " 1".." 3".
        text += pct(rng) < 5 ? "  " : field;
        // Weights between 0.5 and 1.49 print as six characters, such as " 1.230".
        std::snprintf(field, sizeof field, "%6.3f", 0.5 + pct(rng) / 100.0);
        text += field;
        for (int c = 0; c < 5; ++c) {
            // Utilities lie in [-3, 9), so both formats stay six wide; "-2.999" fits exactly.
            // About 3% are left blank.
            std::snprintf(field, sizeof field, pct(rng) < 50 ? "%6.3f" : "%6.2f", util(rng));
            text += pct(rng) < 3 ? "      " : field;
        }
        text += "\r\n";
    }
    return text;
}

// Data are compared exactly, so every way of reading must give bit-identical values, including the
// raw level data of each attribute.
void ExpectSameStudy(const kj::TKJStudy& ALeft, const kj::TKJStudy& ARight) {
    EXPECT_EQ(ALeft.FVars.FRecCount, ARight.FVars.FRecCount);
    EXPECT_EQ(ALeft.FVars.At(0)->FData, ARight.FVars.At(0)->FData);
    EXPECT_EQ(ALeft.FVars.FRecWeightList->At(0)->FData, ARight.FVars.FRecWeightList->At(0)->FData);
    EXPECT_EQ(ALeft.FConj.FMinUtil, ARight.FConj.FMinUtil);
    for (int a = 0; a < ALeft.FConj.Count(); ++a) {
        EXPECT_EQ(ALeft.FConj.At(a)->FLvlData, ARight.FConj.At(a)->FLvlData) << "attribute " << a;
    }
}

// The study read whole on one thread, on two threads, and in pieces of APiece bytes on two threads.
struct TReadings {
    // The reader learns the total size up front and is then fed consecutive pieces; a piece may
    // end inside a record or a field. Finish returns the study.
    static kj::TKJStudy Pieces(const std::string& ADefs, const std::string& ARecords, std::size_t APiece) {
        kj::TKJStudyReader reader(ADefs, ARecords.size(), "pieces.ztw", 2);
        for (std::size_t at = 0; at < ARecords.size(); at += APiece) {
            reader.Add(std::string_view(ARecords).substr(at, APiece));
        }
        return reader.Finish();
    }
};

TEST(KJStudyReaderTest, ThreadsAndPiecesReadTheSameStudy) {
    const int records = 20000;
    const std::string defs = Definitions(records);
    const std::string text = Records(records);
    // The reference reading: whole text, one thread.
    const kj::TKJStudy one = kj::ReadStudy(defs, text, "one.ztw", 1);
    EXPECT_LT(one.FConj.FMinUtil, 0); // the utilities were shifted
    ExpectSameStudy(one, kj::ReadStudy(defs, text, "two.ztw", 2));
    // A 7-byte piece splits nearly every 40-byte record. 8192 is not a multiple of 40. 1 << 22
    // exceeds the 800000 bytes of the table, so that text arrives as a single piece.
    for (const std::size_t piece : {std::size_t{7}, std::size_t{8192}, std::size_t{1} << 22}) {
        ExpectSameStudy(one, TReadings::Pieces(defs, text, piece));
    }
}

// The message of reading ARecords whole on one thread; every other way must give the same.
void ExpectSameError(const std::string& ADefs, const std::string& ARecords, const std::string& AExpectedPart) {
    // FAIL() leaves this helper on a successful read, so expected is filled only by a thrown
    // yac::EYAC.
    std::string expected;
    try {
        (void)kj::ReadStudy(ADefs, ARecords, "bad.ztw", 1);
        FAIL() << "no error";
    } catch (const yac::EYAC& e) {
        expected = e.Text();
    }
    EXPECT_NE(expected.find(AExpectedPart), std::string::npos) << expected;
    // Turns a reading into its message, or into "no error", so a reading that succeeds fails the
    // comparison instead of passing unnoticed.
    const auto textOf = [](auto&& ARead) {
        try {
            ARead();
        } catch (const yac::EYAC& e) {
            return std::string(e.Text());
        }
        return std::string("no error");
    };
    EXPECT_EQ(textOf([&] { (void)kj::ReadStudy(ADefs, ARecords, "bad.ztw", 2); }), expected);
    EXPECT_EQ(textOf([&] {
                  kj::TKJStudyReader reader(ADefs, ARecords.size(), "bad.ztw", 2);
                  // With 8192-byte pieces, a malformed record can straddle two pieces.
                  for (std::size_t at = 0; at < ARecords.size(); at += 8192) {
                      reader.Add(std::string_view(ARecords).substr(at, 8192));
                  }
                  (void)reader.Finish();
              }),
              expected);
}

// Replaces the field of AColumn (1-based) of record ARecord (0-based) by AText.
std::string WithField(std::string ARecords, int ARecord, int AColumn, const std::string& AText) {
    // The offset is record times 40 plus column minus 1; record 15000, column 27 gives 600026.
    // Exactly AText.size() characters are replaced, so AText must be as wide as the field: 6 for
    // utilities and weights, 2 for codes.
    ARecords.replace(static_cast<std::size_t>(ARecord) * kWidth + static_cast<std::size_t>(AColumn - 1), AText.size(),
                     AText);
    return ARecords;
}

// Messages give 1-based record numbers, so 0-based record 15000 appears as "Record 15001". The bad
// brand level in record 101 comes before the bad code in record 17001, yet the code's error is
// reported. The weight "1,2,3 " fills exactly the weight's six columns.
TEST(KJStudyReaderTest, TheFirstMalformedRecordIsReportedAndTheSurveysBeforeTheModels) {
    const int records = 20000;
    const std::string defs = Definitions(records);
    const std::string text = Records(records);
    // Two bad utilities: the earlier one.
    ExpectSameError(defs, WithField(WithField(text, 16000, 21, "  x.1 "), 15000, 27, " 1..2 "), "Record 15001");
    // A bad utility early and a bad code late: the survey's comes first.
    ExpectSameError(defs, WithField(WithField(text, 100, 9, "  ?   "), 17000, 1, "x1"), "Record 17001");
    // A bad weight.
    ExpectSameError(defs, WithField(text, 12345, 3, "1,2,3 "), "Record 12346");
}

// Texts get a sign half the time and a comma a quarter of the time. The parser must give the same
// bits as std::from_chars does on the text with commas turned into points. memcmp is used because
// == would accept -0 for 0.
TEST(KJRecordFieldTest, PlainDecimalsReadBitForBitAsTheLibraryReadsThem) {
    std::vector<std::string> texts = {"-0",
                                      "0",
                                      "1.",
                                      ".5",
                                      "-.5",
                                      "007.50",
                                      "0,25",
                                      "-3,125",
                                      "123456789012345",
                                      "1234567890123456",
                                      "0.0000000000000000000001",
                                      "0.00000000000000000000001",
                                      "9.999999999999999"};
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; ++i) {
        // Between 1 and 17 digits and between 0 and 23 decimals.
        const int digits = 1 + static_cast<int>(rng() % 17);
        const int decimals = static_cast<int>(rng() % 24);
        std::string text = rng() % 2 == 0 ? "-" : "";
        std::string number;
        for (int d = 0; d < digits; ++d) {
            number += static_cast<char>('0' + rng() % 10);
        }
        if (decimals > 0) {
            // Pads with zeros until a digit stands before the mark: "42" with 3 decimals becomes
            // "0042", then "0.042".
            while (static_cast<int>(number.size()) <= decimals) {
                number.insert(number.begin(), '0');
            }
            number.insert(number.end() - decimals, rng() % 4 == 0 ? ',' : '.');
        }
        texts.push_back(text + number);
    }
    for (const std::string& text : texts) {
        double value = 0;
        // ASSERT stops at the first refused text, since the bit comparison would be meaningless
        // without a value.
        ASSERT_TRUE(kj::ParseFloatAnySep(text, value)) << text;
        std::string dotted = text;
        std::replace(dotted.begin(), dotted.end(), ',', '.');
        double expected = 0;
        std::from_chars(dotted.data(), dotted.data() + dotted.size(), expected);
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text << ": " << value << " against " << expected;
    }
}

} // namespace
