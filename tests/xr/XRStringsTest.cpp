/*
 * Tests number text under a decimal mark that is switched globally. Fixed-point output rounds to
 * 12 significant digits, rounds halves away from zero, never writes an exponent or a negative
 * zero, and caps the decimals. Percent strings follow the same rules. Lenient parsing accepts
 * either '.' or ',' but rejects mixed marks, special words, hex and overflow. Lists join with a
 * fixed '.' mark. TXRDecimalMarkScope sets the mark and puts the former one back when it ends.
 */
#include "xr/XRStrings.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "xr/XRLocale.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"
#include "yac/YACStrings.h"
#include "yac/YDSWriter.h"

namespace {

using MarkScope = xr::TXRDecimalMarkScope;

// TryRead turns the bool result and out parameter into an optional, so parse failures compare with
// EXPECT_EQ against nullopt.
std::optional<double> TryRead(std::string_view AText) {
    double value = 0;
    return yac::ParseFloatAnySep(AText, value) ? std::optional<double>(value) : std::nullopt;
}

struct FixedCase {
    double FValue;
    int FDecimals;
    const char* FDot; // with '.'; the ',' locale gives the same with ',' as the mark
};

// Each row is written with '.'. Rounding a value to zero drops its sign, a negative decimal count
// acts as 0, and NaN and infinities are written as words whatever the decimals.
const FixedCase kFixedCases[] = {
    {1234.5, 2, "1234.50"},
    {-0.5, 2, "-0.50"},
    {2, 0, "2"},
    {0, 2, "0.00"},
    {-0.0, 2, "0.00"},
    {-0.001, 2, "0.00"},  // rounds to zero: no sign
    {-0.005, 2, "-0.01"}, // halves away from zero
    {0.125, 2, "0.13"},   // exactly half in binary as well
    {1.005, 2, "1.01"},   // 1.00499999999999989… is 1.00500000000 at 12 digits
    {2.675, 2, "2.68"},
    {0.1 + 0.2, 2, "0.30"},
    {999.999, 2, "1000.00"},
    {9.5, 0, "10"},
    {0.5, 0, "1"},
    {0.004, 2, "0.00"},
    {0.005, 2, "0.01"},
    {1e-300, 2, "0.00"},
    {123456789012345.0, 2, "123456789012000.00"}, // 12 significant digits
    {1e12, 2, "1000000000000.00"},
    {0.000123456789012345, 15, "0.000123456789012"},
    {1.5, -3, "2"},                                // negative decimals: none
    {1.0, 40, "1.000000000000000000000000000000"}, // at most 30 decimals
    {std::numeric_limits<double>::quiet_NaN(), 2, "NAN"},
    {std::numeric_limits<double>::infinity(), 2, "INF"},
    {-std::numeric_limits<double>::infinity(), 2, "-INF"},
};

// Every '.' becomes ','. This is enough because no expected text holds a thousands separator.
std::string WithComma(std::string AS) {
    for (char& c : AS) {
        if (c == '.') {
            c = ',';
        }
    }
    return AS;
}

TEST(XRStrings, FloatToDotStrIsTheSameUnderBothMarks) {
    for (const char mark : {'.', ','}) {
        const MarkScope scope(mark);
        for (const FixedCase& c : kFixedCases) {
            // The explicit '.' argument overrides the locale mark, so the output is the same under
            // both scopes.
            EXPECT_EQ(yac::FloatToFixedStrWith(c.FValue, c.FDecimals, '.'), c.FDot) << c.FValue << " mark " << mark;
        }
    }
}

TEST(XRStrings, FloatToFixedStrUsesTheLocaleMark) {
    for (const char mark : {'.', ','}) {
        const MarkScope scope(mark);
        for (const FixedCase& c : kFixedCases) {
            const std::string expected = mark == ',' ? WithComma(c.FDot) : std::string(c.FDot);
            // Without an explicit mark, FloatToFixedStr writes the locale mark.
            EXPECT_EQ(xr::FloatToFixedStr(c.FValue, c.FDecimals), expected) << c.FValue << " mark " << mark;
        }
    }
}

TEST(XRStrings, HugeValuesAreWrittenWithAllTheirDigits) {
    EXPECT_EQ(yac::YDSFloatToDotStr(-1.7e308, 0), "-17" + std::string(307, '0'));
    EXPECT_EQ(yac::YDSFloatToDotStr(1.7e308, 2), "17" + std::string(307, '0') + ".00");
    // max() keeps the 12 significant digits 179769313486, and zeros fill the rest of its 309
    // integer digits.
    EXPECT_EQ(yac::YDSFloatToDotStr(std::numeric_limits<double>::max(), 0), "17976931348600" + std::string(295, '0'));
}

TEST(XRStrings, FloatToDotStrNeverWritesAnExponentAndReadsBack) {
    const double values[] = {1e12, 1e15, 1e20, 1.7e308, -1.7e308, 1e-20, 3.14159, -2.5e10, 123.456};
    for (const double v : values) {
        const std::string s = yac::YDSFloatToDotStr(v, 2);
        EXPECT_EQ(s.find_first_of("eE"), std::string::npos) << s;
        double back = 0;
        // from_chars must use up the whole text, which shows the output is a plain decimal that
        // reads back.
        const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), back);
        ASSERT_EQ(ec, std::errc()) << s;
        EXPECT_EQ(ptr, s.data() + s.size()) << s;
        // 12 significant digits, or the two decimals, whichever is coarser.
        EXPECT_LE(std::fabs(back - v), std::max(std::fabs(v) * 1e-11, 0.005)) << s;
    }
}

TEST(XRStrings, PercentTexts) {
    struct Case {
        double FValue;
        int FDecimals;
        bool FSign;
        const char* FDot;
    };
    // Percents are the value times 100. The sign only appears when FSign is true and the rounded
    // text is not zero, so -0.00001 at 2 decimals becomes "0.00%".
    const Case cases[] = {
        {0.1234, 1, true, "+12.3%"}, {-0.1234, 1, true, "-12.3%"}, {0, 1, false, "0.0%"},        {0, 1, true, "0.0%"},
        {0.5, 2, false, "50.00%"},   {1, 0, true, "+100%"},        {-0.00001, 2, true, "0.00%"},
    };
    for (const char mark : {'.', ','}) {
        const MarkScope scope(mark);
        for (const Case& c : cases) {
            const std::string expected = mark == ',' ? WithComma(c.FDot) : std::string(c.FDot);
            EXPECT_EQ(xr::PercentStr(c.FValue, c.FDecimals, c.FSign), expected) << c.FValue << " mark " << mark;
        }
        // PercentNumStr gives the same number without the percent sign.
        EXPECT_EQ(xr::PercentNumStr(0.1234, 2), mark == ',' ? "12,34" : "12.34");
    }
}

TEST(XRStrings, StrToFloatAnySepReadsEitherMark) {
    struct Case {
        const char* FText;
        std::optional<double> FDotLocale;
        std::optional<double> FCommaLocale;
    };
    // Either mark is read under either locale, with surrounding spaces and exponents allowed. A
    // text holding both marks or two dots is refused, and so are overflow, inf, nan and hex.
    const Case cases[] = {
        {"0.001", 0.001, 0.001},
        {"0,001", 0.001, 0.001},
        {"-12.5", -12.5, -12.5},
        {"+3", 3.0, 3.0},
        {" 7,25 ", 7.25, 7.25},
        {"1e3", 1000.0, 1000.0},
        {".5", 0.5, 0.5},
        {"1.000,5", std::nullopt, std::nullopt},
        {"1,000.5", std::nullopt, std::nullopt},
        {"1.2.3", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"-inf", std::nullopt, std::nullopt},
        {"+-1", std::nullopt, std::nullopt},
        {"1e999", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        {
            const MarkScope scope('.');
            EXPECT_EQ(TryRead(c.FText), c.FDotLocale) << "'" << c.FText << "' with '.'";
        }
        {
            const MarkScope scope(',');
            EXPECT_EQ(TryRead(c.FText), c.FCommaLocale) << "'" << c.FText << "' with ','";
        }
    }
}

TEST(XRStrings, StrToFloatAnySepRaisesABilingualError) {
    const MarkScope scope(',');
    // A plain dot reads fine under the ',' locale. A failure throws EYAC that holds both an
    // English and a Polish text.
    EXPECT_DOUBLE_EQ(yac::StrToFloatAnySep("2.5"), 2.5);
    try {
        yac::StrToFloatAnySep("1.000,5");
        FAIL() << "no exception";
    } catch (const yac::EYAC& e) {
        EXPECT_EQ(e.TextFor(yac::LangEN), "'1.000,5' is not a valid number");
        EXPECT_EQ(e.TextFor(yac::LangPL), "'1.000,5' nie jest poprawną liczbą");
    }
}

TEST(XRStrings, JoiningNumbers) {
    const std::vector<int> ints{1, -2, 2147483647};
    EXPECT_EQ(yac::YDSJoinIntegers(ints, ", "), "1, -2, 2147483647");
    EXPECT_EQ(yac::YDSJoinIntegers(std::vector<int>{}, ", "), "");
    EXPECT_EQ(yac::YDSJoinIntegers(std::vector<int>{5}, ", "), "5");

    const MarkScope scope(',');
    const std::vector<double> floats{1, 2.5, -0.125};
    // YDSJoinFloats writes '.' even inside the ',' scope, and -0.125 rounds half away from zero to
    // -0.13.
    EXPECT_EQ(yac::YDSJoinFloats(floats, 2, ", "), "1.00, 2.50, -0.13");
}

} // namespace

namespace {

TEST(XRLocale, DecimalMarkScopeRestoresTheMark) {
    // The mark is set first so that the restore check has a known former value.
    xr::SetDecimalMark('.');
    {
        const xr::TXRDecimalMarkScope comma(',');
        EXPECT_EQ(xr::DecimalMark(), ',');
        EXPECT_EQ(xr::FloatToFixedStr(0.5, 1), "0,5");
    }
    EXPECT_EQ(xr::DecimalMark(), '.');
    // Any character other than ',' is taken as '.'.
    xr::SetDecimalMark(';'); // anything but ',' is '.'
    EXPECT_EQ(xr::DecimalMark(), '.');
}

} // namespace
