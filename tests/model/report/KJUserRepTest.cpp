#include "model/report/KJUserRep.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/report/KJUserRepEquation.h"
#include "xr/XRLocale.h"
#include "yac/YACLangStr.h"
#include "yac/YACMsgList.h"
#include "yac/YDSScanner.h"
#include "yac/YDSWriter.h"

namespace {

using kj::TKJScenCalcKind;
using kj::TKJUserRep;
using kj::TKJUserRepField;
using kj::TKJUserRepFieldKind;
using kj::TKJUserRepInput;

constexpr double kInf = std::numeric_limits<double>::infinity();

class UserRepTest : public ::testing::Test {
protected:
    void SetUp() override {
        yac::SetCurrentLang(yac::LangEN);
        xr::SetDecimalMark('.');
    }
    void TearDown() override { yac::SetCurrentLang(yac::LangEN); }
};

// Three attributes: BRAND (categorical, 3 brands), ROAST (categorical), PRICE (numeric). Fixed fields
// F0..F4, then:
//   F5 InputG 10, F6 InputRT 0.5, F7 InputG 3.5, F8 InputA per brand {1.5, 2.5} (one value short),
//   F9 ShareA, F10 ShareB, F11 ShareDiff, F12 GrpCanibalRate, F13 section,
//   F14 equation under test, F15 "F7+1", F16 equation under test (second slot).
TKJUserRep MakeReport(const std::string& AEq14, const std::string& AEq16 = "1") {
    TKJUserRep rep;
    rep.AddFixedFields({"[PL]Marka[EN]Brand", "[PL]Palenie[EN]Roast", "[PL]Cena[EN]Price"});
    auto inputG = [&](double AV, bool ARt) {
        std::unique_ptr<kj::TKJUserRepField_InputG> f;
        if (ARt) {
            f = std::make_unique<kj::TKJUserRepField_InputRT>();
        } else {
            f = std::make_unique<kj::TKJUserRepField_InputG>();
        }
        f->FName = "[PL]W[EN]V";
        f->FValue = AV;
        rep.Add(std::move(f));
    };
    inputG(10, false);
    inputG(0.5, true);
    inputG(3.5, false);
    auto inputA = std::make_unique<kj::TKJUserRepField_InputA>();
    inputA->FAttrIdx = 0;
    inputA->FValueArr = {1.5, 2.5};
    rep.Add(std::move(inputA));
    for (auto kind : {TKJScenCalcKind::sckShareA, TKJScenCalcKind::sckShareB, TKJScenCalcKind::sckShareDiff,
                      TKJScenCalcKind::sckGrpCanibalRate}) {
        auto f = std::make_unique<kj::TKJUserRepField_ScenCalc>();
        f->FKind = kind;
        rep.Add(std::move(f));
    }
    rep.AddField_Section("[PL]Wyniki[EN]Results", true);
    for (const auto& text : {AEq14, std::string("F7+1"), AEq16}) {
        auto f = std::make_unique<kj::TKJUserRepField_Equation>();
        f->FEquation = text;
        rep.Add(std::move(f));
    }
    return rep;
}

// The shown scenario holds two offers: brand 1 (ROAST 0, PRICE 29.99) and brand 2 (ROAST 1, 19.5).
// Brand shares: shown 0.25 / current 0.20 for brand 1. The first product group puts brand 1 into
// item 1, whose share goes from 0.50 to 0.52.
TKJUserRepInput MakeInput(int AOfferIdx = 0) {
    (void)AOfferIdx;
    TKJUserRepInput in;
    in.FAllowUserRep = true;
    in.FHasScenario = true;
    in.FAttrNumeric = {false, false, true};
    in.FShown.FOfferAttrLvl = {{1, 0, 29.99}, {2, 1, 19.5}};
    in.FShown.FPrefByBrand = {0.30, 0.25, 0.45};
    in.FShown.FPrefGroup0 = {0.48, 0.52};
    in.FCurrent.FOfferAttrLvl = {{0, 0, 40}, {1, 1, 35.5}, {2, 0, 21}};
    in.FCurrent.FPrefByBrand = {0.35, 0.20, 0.45};
    in.FCurrent.FPrefGroup0 = {0.50, 0.50};
    in.FHasGroups = true;
    in.FGroup0ItemByBrand = {0, 1, 0};
    in.FLvlLabel = [](int AA, double AV) { return "A" + std::to_string(AA) + ":" + std::to_string(AV).substr(0, 5); };
    return in;
}

// ------------------------------------------------------------------ fixed leading fields

TEST_F(UserRepTest, FixedLeadingFieldsOfThreeAttributes) {
    TKJUserRep rep = MakeReport("1");
    EXPECT_EQ(rep.FixedFieldCount(), 5);
    EXPECT_EQ(rep.At(0)->Kind(), TKJUserRepFieldKind::Section);
    EXPECT_EQ(rep.At(0)->FName, "[PL]Dane scenariusza[EN]Scenario data");
    for (int a = 0; a < 3; ++a) {
        auto* f = dynamic_cast<kj::TKJUserRepField_Attribute*>(rep.At(a + 1));
        ASSERT_NE(f, nullptr) << a;
        EXPECT_EQ(f->FAttrIdx, a);
        EXPECT_EQ(f->FActScen, a != 0) << a;
    }
    EXPECT_EQ(rep.At(1)->FName, "[PL]Marka[EN]Brand[PL] (aktywny scenariusz)[EN] (active scenario)");
    EXPECT_EQ(yac::LangStr(rep.At(1)->FName), "Brand (active scenario)");
    EXPECT_EQ(rep.At(4)->Kind(), TKJUserRepFieldKind::Section);
    EXPECT_EQ(rep.At(4)->FName, "[PL]Raport[EN]Report");
    EXPECT_EQ(rep.At(5)->Kind(), TKJUserRepFieldKind::InputG);
    EXPECT_EQ(rep.Count(), 17);
    EXPECT_EQ(rep.GetVisibleCount(), 17);
    EXPECT_EQ(rep.GetEditElemCount(), 17 + 2);
}

// ------------------------------------------------------------------ equations in CalcRep

struct EqCase {
    const char* FEquation;
    double FExpected; // +inf: the evaluation fails
};

void ExpectEquation(const EqCase& AC, int AOfferIdx = 0) {
    TKJUserRep rep = MakeReport(AC.FEquation);
    rep.SetActOfferIdx(AOfferIdx);
    rep.CalcRep(MakeInput());
    const TKJUserRepField& f = *rep.At(14);
    EXPECT_TRUE(f.FCalculated) << AC.FEquation;
    if (std::isinf(AC.FExpected)) {
        EXPECT_TRUE(std::isinf(f.FCalcResult) && f.FCalcResult > 0) << AC.FEquation << " gave " << f.FCalcResult;
        EXPECT_EQ(f.FErrStr, "Unproper operation. Check your input data.") << AC.FEquation;
        EXPECT_TRUE(rep.FDirty) << AC.FEquation;
    } else {
        EXPECT_NEAR(f.FCalcResult, AC.FExpected, 1e-9) << AC.FEquation;
        EXPECT_EQ(f.FErrStr, "") << AC.FEquation;
        EXPECT_FALSE(rep.FDirty) << AC.FEquation;
    }
    // The fields after a failing one are still calculated.
    EXPECT_TRUE(rep.At(16)->FCalculated) << AC.FEquation;
    EXPECT_DOUBLE_EQ(rep.At(16)->FCalcResult, 1.0) << AC.FEquation;
}

TEST_F(UserRepTest, EquationValues) {
    const EqCase cases[] = {
        {"F7*2", 7.0},                             // InputG 3.5 times 2
        {"f7*2", 7.0},                             // either case
        {"F07*2", 7.0},                            // leading zero: the same field
        {"F15*2", 9.0},                            // a later equation, calculated on demand (3.5 + 1)
        {"F16+F15", 5.5},                          // two later fields
        {"F1+1", 1.0},                             // attribute field of a categorical attribute: 0
        {"F2", 0.0},                               // categorical, active scenario: number 0
        {"F3", 29.99},                             // numeric, active scenario: the offer's value
        {"F8", 2.5},                               // InputA: the value of brand 1
        {"F9", 25.0},                              // ShareA in percent
        {"F10", 20.0},                             // ShareB in percent
        {"F11", 0.05},                             // ShareDiff as a proportion
        {"F12", 60.0},                             // cannibalisation rate
        {"F13+2", 2.0},                            // a section has no number: 0
        {"F5*(1-F6)", 5.0},                        // input values
        {"ABC+1", 1.0},                            // a name that is no field reference counts 0
        {"PI", 3.14159265358979323846},            // predefined
        {"x+y+3", 3.0},                            // predefined X and Y are 0
        {"MAX(f7, 0)", 3.5},                       // function names in any case
        {"max(F7, 9, 4)", 9.0},                    // several arguments
        {"Min(F7, 9)", 3.5},                       //
        {"IF(F7>3, 1, 2)", 1.0},                   // comparison and IF
        {"IF(F7<=3, 1, 2)", 2.0},                  //
        {"2^3^2", 512.0},                          // power is right-associative
        {"-2^2", -4.0},                            // power before sign
        {"1+2*3-4/2", 5.0},                        // precedence
        {"SQR(3)+SQRT(16)", 13.0},                 //
        {"ABS(-2)+SIGN(-5)", 1.0},                 //
        {"TRUNC(-2.7)+CEIL(1.2)+FLOOR(1.8)", 1.0}, //
        {"MOD(7,3)", 1.0},                         //
        {"INTPOW(2,3.9)+POW(4,0.5)", 10.0},        //
        {"LOGN(2,8)+LOG(100)+LN(1)+EXP(0)", 6.0},  //
        {"1.5e1", 15.0},                           //
        {"1/0", kInf},                             // division by zero
        {"F7/(F5-10)", kInf},                      // division by zero through fields
        {"MOD(7,0)", kInf},                        //
        {"SQRT(-1)", kInf},                        //
        {"LN(0)", kInf},                           //
        {"1/LN(1)", kInf},                         // an inner failing operation is not hidden
        {"10^400", kInf},                          // overflow
        {"F7*", kInf},                             // syntax error
        {"", kInf},                                // empty text
        {"(F7", kInf},                             //
        {"1,5", kInf},                             // two expressions are not one equation
        {"F7 F5", kInf},                           //
        {"F99", kInf},                             // no such field
        {"FOO+1", kInf},                           // "F" followed by no number
        {"F14+1", kInf},                           // refers to itself
        {"NOSUCH(1)", kInf},                       // unknown function
        {"1+ź", kInf},                             // not a character of the syntax
    };
    for (const auto& c : cases) {
        ExpectEquation(c);
    }
}

TEST_F(UserRepTest, InputAShorterThanTheLevelsYieldsZero) {
    ExpectEquation({"F8", 0.0}, 1);    // offer 1 has brand 2; the list holds two values only
    ExpectEquation({"F3", 19.5}, 1);   // its price
    ExpectEquation({"F9", 45.0}, 1);   // its brand's share
    ExpectEquation({"F12", 0.0}, 1);   // share unchanged: rate 0
    ExpectEquation({"F9", 0.0}, 7);    // no such offer: no brand, share 0
    ExpectEquation({"F8+F3", 0.0}, 7); //
}

TEST_F(UserRepTest, ReferenceCycleAndFailedReferencesFail) {
    // F14 = F16 + 1, F16 = F14: both fail; F15 is sound.
    TKJUserRep rep = MakeReport("F16+1", "F14");
    rep.CalcRep(MakeInput());
    EXPECT_TRUE(std::isinf(rep.At(14)->FCalcResult));
    EXPECT_TRUE(std::isinf(rep.At(16)->FCalcResult));
    EXPECT_FALSE(rep.At(14)->FErrStr.empty());
    EXPECT_FALSE(rep.At(16)->FErrStr.empty());
    EXPECT_DOUBLE_EQ(rep.At(15)->FCalcResult, 4.5);
    EXPECT_TRUE(rep.FDirty);

    // An equation over a failed field fails as well.
    TKJUserRep rep2 = MakeReport("1/0", "MIN(F14, 2)");
    rep2.CalcRep(MakeInput());
    EXPECT_TRUE(std::isinf(rep2.At(16)->FCalcResult));
    EXPECT_EQ(rep2.At(16)->FErrStr, "Unproper operation. Check your input data.");
}

TEST_F(UserRepTest, LongChainOfReferences) {
    TKJUserRep rep;
    rep.AddFixedFields({"[PL]Marka[EN]Brand"});
    const int first = rep.FixedFieldCount();
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        auto f = std::make_unique<kj::TKJUserRepField_Equation>();
        f->FEquation = (i + 1 < n) ? "F" + std::to_string(first + i + 1) + "+1" : "1";
        rep.Add(std::move(f));
    }
    rep.CalcRep(MakeInput());
    EXPECT_DOUBLE_EQ(rep.At(first)->FCalcResult, n);
    EXPECT_FALSE(rep.FDirty);
}

TEST_F(UserRepTest, ErrorTextInPolish) {
    yac::SetCurrentLang(yac::LangPL);
    TKJUserRep rep = MakeReport("1/0");
    rep.CalcRep(MakeInput());
    EXPECT_EQ(rep.At(14)->FErrStr, "Niewłaściwa operacja. Sprawdź wprowadzone dane.");
}

// ------------------------------------------------------------------ share fields

struct ShareCase {
    double FShownBrand, FCurrentBrand, FShownItem, FCurrentItem;
    bool FGroups;
    TKJScenCalcKind FKind;
    double FExpected;
};

TEST_F(UserRepTest, ShareFields) {
    const ShareCase cases[] = {
        {0.25, 0.20, 0.52, 0.50, true, TKJScenCalcKind::sckShareA, 25.0},
        {0.25, 0.20, 0.52, 0.50, true, TKJScenCalcKind::sckShareB, 20.0},
        {0.25, 0.20, 0.52, 0.50, true, TKJScenCalcKind::sckShareDiff, 0.05},
        {0.25, 0.20, 0.52, 0.50, true, TKJScenCalcKind::sckGrpCanibalRate, 60.0},
        {0.20, 0.20, 0.52, 0.50, true, TKJScenCalcKind::sckGrpCanibalRate, 0.0},
        {0.10, 0.20, 0.40, 0.50, true, TKJScenCalcKind::sckGrpCanibalRate, 0.0},
        {0.25, 0.20, 0.50, 0.50, true, TKJScenCalcKind::sckGrpCanibalRate, 100.0},
        {0.25, 0.20, 0.52, 0.50, false, TKJScenCalcKind::sckGrpCanibalRate, -1.7e308},
        // A brand that lost share while its item gained (a new brand joined its segment): the rate is
        // still 100 (a - g) / a, above 100 %: the loss went to its own segment and more came to it.
        {0.19, 0.20, 0.5684, 0.50, true, TKJScenCalcKind::sckGrpCanibalRate, 784.0},
        // A loss half of which its segment kept.
        {0.18, 0.20, 0.49, 0.50, true, TKJScenCalcKind::sckGrpCanibalRate, 50.0},
        {0.18, 0.20, 0.49, 0.50, true, TKJScenCalcKind::sckShareDiff, -0.02},
    };
    for (const auto& c : cases) {
        TKJUserRep rep;
        rep.AddFixedFields({"[PL]Marka[EN]Brand"});
        auto f = std::make_unique<kj::TKJUserRepField_ScenCalc>();
        f->FKind = c.FKind;
        rep.Add(std::move(f));
        TKJUserRepInput in = MakeInput();
        in.FShown.FPrefByBrand = {0.1, c.FShownBrand};
        in.FCurrent.FPrefByBrand = {0.1, c.FCurrentBrand};
        in.FShown.FPrefGroup0 = {0.3, c.FShownItem};
        in.FCurrent.FPrefGroup0 = {0.3, c.FCurrentItem};
        in.FHasGroups = c.FGroups;
        rep.CalcRep(in);
        EXPECT_NEAR(rep.At(3)->FCalcResult, c.FExpected, 1e-9) << static_cast<int>(c.FKind);
    }
}

TEST_F(UserRepTest, PreviewTexts) {
    TKJUserRep rep = MakeReport("F7*2");
    EXPECT_EQ(rep.At(14)->GetGridCalcText(), ""); // not calculated yet
    rep.CalcRep(MakeInput());
    EXPECT_EQ(rep.At(14)->GetGridCalcText(), "7.00");
    EXPECT_EQ(rep.At(11)->GetGridCalcText(), "0.05");
    xr::SetDecimalMark(',');
    EXPECT_EQ(rep.At(14)->GetGridCalcText(), "7,00");
    EXPECT_EQ(rep.At(0)->GetGridCalcText(), "");
    EXPECT_EQ(rep.At(1)->GetGridCalcText(), "A0:1.000"); // the brand field names the picked offer's brand
    EXPECT_EQ(rep.At(2)->GetGridCalcText(), "A1:0.000");
    EXPECT_EQ(rep.At(3)->GetGridCalcText(), "A2:29.99");
    // Without product groups the cannibalisation field holds the marker and shows nothing.
    TKJUserRepInput in = MakeInput();
    in.FHasGroups = false;
    rep.CalcRep(in);
    EXPECT_EQ(rep.At(12)->GetGridCalcText(), "");
    // Editor texts.
    EXPECT_EQ(rep.At(5)->GetGridEditText(rep), "10,00");
    EXPECT_EQ(rep.At(8)->GetGridEditText(rep), "per Brand");
    yac::SetCurrentLang(yac::LangPL);
    EXPECT_EQ(rep.At(8)->GetGridEditText(rep), "wg atrybutu: Marka");
    yac::SetCurrentLang(yac::LangEN);
    EXPECT_EQ(rep.At(9)->GetGridEditText(rep), "<<offer dependent>>");
    EXPECT_EQ(rep.At(14)->GetGridEditText(rep), "F7*2");
    EXPECT_EQ(rep.At(13)->GetGridEditText(rep), "");
}

TEST_F(UserRepTest, AttributeFieldOfCurrentMarket) {
    // A numeric attribute field that is not of the active scenario reads the current market's first
    // offer of the picked offer's brand.
    TKJUserRep rep;
    rep.AddField_Attribute("[PL]Cena[EN]Price", 2, false, true);
    rep.AddField_Attribute("[PL]Marka[EN]Brand", 0, false, true);
    rep.CalcRep(MakeInput());
    EXPECT_DOUBLE_EQ(rep.At(0)->FCalcResult, 35.5);
    EXPECT_EQ(rep.At(0)->GetGridCalcText(), "A2:35.50");
    rep.SetActOfferIdx(1);
    rep.CalcRep(MakeInput());
    EXPECT_DOUBLE_EQ(rep.At(0)->FCalcResult, 21.0);
    EXPECT_EQ(rep.At(0)->FActOfferIdx, 1);
}

// The brand field "Brand (active scenario)" shows the picked offer's brand, whatever the offer.
TEST_F(UserRepTest, BrandFieldNamesThePickedOffersBrand) {
    const std::pair<int, const char*> cases[] = {{0, "A0:1.000"}, {1, "A0:2.000"}, {7, ""}};
    for (const auto& [offer, text] : cases) {
        TKJUserRep rep = MakeReport("1");
        rep.SetActOfferIdx(offer);
        rep.CalcRep(MakeInput());
        EXPECT_EQ(rep.At(1)->GetGridCalcText(), text) << offer;
        EXPECT_EQ(rep.At(1)->FCalcResult, 0.0) << offer; // a categorical attribute's number stays 0
    }
}

TEST_F(UserRepTest, NothingIsCalculatedWithoutScenarioOrPermission) {
    TKJUserRep rep = MakeReport("F7*2");
    TKJUserRepInput in = MakeInput();
    in.FHasScenario = false;
    rep.CalcRep(in);
    EXPECT_FALSE(rep.At(14)->FCalculated);
    EXPECT_EQ(rep.At(14)->GetGridCalcText(), "");

    rep.CalcRep(MakeInput());
    ASSERT_TRUE(rep.At(14)->FCalculated);
    in = MakeInput();
    in.FAllowUserRep = false;
    rep.CalcRep(in); // does nothing at all: the last results stay
    EXPECT_TRUE(rep.At(14)->FCalculated);
}

TEST_F(UserRepTest, CalcEquationOnItsOwn) {
    TKJUserRep rep = MakeReport("F7*2");
    const TKJUserRepInput in = MakeInput();
    EXPECT_EQ(rep.CalcEquation("F15*10", in).value_or(-1), 45.0);
    EXPECT_FALSE(rep.CalcEquation("F15/0", in).has_value());
    EXPECT_FALSE(rep.CalcEquation("F99", in).has_value());
}

// ------------------------------------------------------------------ equation test

struct TestCase {
    const char* FEquation;
    const char* FExpected;
};

TEST_F(UserRepTest, TestEquationTexts) {
    // 17 fields: F0..F16.
    const TestCase cases[] = {
        {"F7*2", ""},
        {"f7+F007+F15", ""},
        {"F12+F9*F10/F11", ""},
        {"MAX(F7, 0)", ""},
        {"F7*", "Syntax error"},
        {"", "Syntax error"},
        {"1,2", "Syntax error"},
        {"F99", "Field F99 does not exists"},
        {"f17", "Field f17 does not exists"},
        {"F99999999999", "Unproper field definition: F99999999999"},
        {"ABC+F7", "Unproper field definition: ABC"},
        {"F7+ABC", "Unproper field definition: ABC"},
        {"PI*2", "Unproper field definition: PI"},
        {"x", "Unproper field definition: x"},
        {"F_1", "Unproper field definition: F_1"},
        {"F13", "Field F13 does not have a value (section field)"},
        {"F0+1", "Field F0 does not have a value (section field)"},
        {"F14+1", "Circular reference in F14"},
        {"F16", "Circular reference in F16"}, // F16 = "F14*2"
    };
    for (const auto& c : cases) {
        TKJUserRep rep = MakeReport(c.FEquation, "F14*2");
        const std::string text = rep.TestEquation(14);
        EXPECT_EQ(text, c.FExpected) << c.FEquation;
        EXPECT_EQ(rep.At(14)->FErrStr, c.FExpected) << c.FEquation;
        EXPECT_EQ(static_cast<kj::TKJUserRepField_Equation*>(rep.At(14))->FEquation, c.FEquation);
    }
}

TEST_F(UserRepTest, TestEquationCycleNamesTheReferringField) {
    // Three attributes: the stored fields begin at F5. F5 = F6 + 1, F6 = F5.
    TKJUserRep rep;
    rep.AddFixedFields({"[PL]A[EN]A", "[PL]B[EN]B", "[PL]C[EN]C"});
    for (const char* text : {"F6+1", "F5"}) {
        auto f = std::make_unique<kj::TKJUserRepField_Equation>();
        f->FEquation = text;
        rep.Add(std::move(f));
    }
    EXPECT_EQ(rep.TestEquation(5), "Circular reference in F6");
    // F6 then refers to a field with an error of its own.
    EXPECT_EQ(rep.TestEquation(6), "Unproper field definition: F5");
    // The tested field's own earlier error does not count: F5 again finds the cycle.
    yac::SetCurrentLang(yac::LangPL);
    rep.At(6)->FErrStr.clear();
    EXPECT_EQ(rep.TestEquation(5), "Odwołanie cykliczne w F6");
}

TEST_F(UserRepTest, TestEquationOverAFieldWithAnError) {
    TKJUserRep rep = MakeReport("F16+1", "F7*");
    EXPECT_EQ(rep.TestEquation(16), "Syntax error");
    EXPECT_EQ(rep.TestEquation(14), "Unproper field definition: F16");
    // Once F16 is mended and tested again, F14 is sound.
    static_cast<kj::TKJUserRepField_Equation*>(rep.At(16))->FEquation = "F7*2";
    EXPECT_EQ(rep.TestEquation(16), "");
    EXPECT_EQ(rep.TestEquation(14), "");
    EXPECT_EQ(rep.At(14)->FErrStr, "");
    // Not an equation field: nothing to test.
    EXPECT_EQ(rep.TestEquation(5), "");
    EXPECT_EQ(rep.TestEquation(-1), "");
    EXPECT_EQ(rep.TestEquation(99), "");
}

TEST_F(UserRepTest, TestEquationOnDiamondsIsQuick) {
    // Every field refers to the two before it: without remembering sound fields the test would
    // visit 2^n paths.
    TKJUserRep rep;
    rep.AddFixedFields({"[PL]A[EN]A"});
    const int first = rep.FixedFieldCount();
    auto f0 = std::make_unique<kj::TKJUserRepField_InputG>();
    rep.Add(std::move(f0));
    auto f1 = std::make_unique<kj::TKJUserRepField_InputG>();
    rep.Add(std::move(f1));
    for (int i = 2; i < 200; ++i) {
        auto f = std::make_unique<kj::TKJUserRepField_Equation>();
        f->FEquation = "F" + std::to_string(first + i - 1) + "+F" + std::to_string(first + i - 2);
        rep.Add(std::move(f));
    }
    EXPECT_EQ(rep.TestEquation(rep.Count() - 1), "");
}

TEST_F(UserRepTest, CopyIsDeep) {
    TKJUserRep rep = MakeReport("F7*2");
    TKJUserRep copy = rep;
    static_cast<kj::TKJUserRepField_InputG*>(rep.At(7))->FValue = 100;
    copy.CalcRep(MakeInput());
    EXPECT_DOUBLE_EQ(copy.At(14)->FCalcResult, 7.0);
    EXPECT_EQ(copy.FixedFieldCount(), 5);
    EXPECT_EQ(copy.AttrNames().size(), 3u);
}

TEST(UserRepEquationTest, FieldReferenceNumbers) {
    using E = kj::TKJUserRepEquation;
    EXPECT_EQ(E::FieldRefNumber("F7"), 7);
    EXPECT_EQ(E::FieldRefNumber("f07"), 7);
    EXPECT_EQ(E::FieldRefNumber("F"), std::nullopt);
    EXPECT_EQ(E::FieldRefNumber("G7"), std::nullopt);
    EXPECT_EQ(E::FieldRefNumber("F7a"), std::nullopt);
    EXPECT_EQ(E::FieldRefNumber("F99999999999"), std::nullopt);
}

TEST(UserRepEquationTest, VariablesInOrderOfAppearance) {
    kj::TKJUserRepEquation eq;
    ASSERT_TRUE(eq.Parse("F9 + f2*MAX(F9, ab, F10)"));
    EXPECT_EQ(eq.VarNames(), (std::vector<std::string>{"F9", "f2", "ab", "F10"}));
}

} // namespace

// ------------------------------------------------------------------ stored form

namespace {

const char* const kStoredBody = "Set ConjUserRep\r\n"
                                "  Set UserRepSection\r\n"
                                "    Name = \"[PL]Za\xb3o\xbf"
                                "enia[EN]Assumptions\";\r\n"
                                "    Visible = 1;\r\n"
                                "  End;\r\n"
                                "  Set UserRepInputG\r\n"
                                "    Name = \"[PL]Rynek[EN]Market\";\r\n"
                                "    Visible = 1;\r\n"
                                "    Value = 1200.00;\r\n"
                                "  End;\r\n"
                                "  Set UserRepInputRT\r\n"
                                "    Name = \"[PL]Mar\xbf"
                                "a[EN]Margin\";\r\n"
                                "    Visible = 0;\r\n"
                                "    Value = 0.30;\r\n"
                                "  End;\r\n"
                                "  Set UserRepInputA\r\n"
                                "    Name = \"[PL]Koszt[EN]Cost\";\r\n"
                                "    Visible = 1;\r\n"
                                "    AttrIdx = 0;\r\n"
                                "    Values = 9.50, 7.25, 12.00;\r\n"
                                "  End;\r\n"
                                "  Set UserRepScenCalc\r\n"
                                "    Name = \"[PL]K[EN]C\";\r\n"
                                "    Visible = 1;\r\n"
                                "    Kind = GrpCanibalRate;\r\n"
                                "  End;\r\n"
                                "  Set UserRepEquation\r\n"
                                "    Name = \"[PL]Wolumen[EN]Volume\";\r\n"
                                "    Visible = 1;\r\n"
                                "    Equation = \"MAX(f6, 0)*\"\"\";\r\n"
                                "  End;\r\n"
                                "End;\r\n";

// Reads the text (Windows-1250) after accepting "ConjUserRep" into a report with the fixed fields of
// two attributes.
void ReadBody(const std::string& AText, TKJUserRep& ARep) {
    yac::TYACMsgList messages(0, 1);
    yac::TYDSScanner scanner(messages, AText, "t.zwa");
    scanner.NextToken();
    ASSERT_TRUE(scanner.AcceptDef("ConjUserRep"));
    ARep.LoadStream(scanner);
}

std::string WriteBody(const TKJUserRep& ARep) {
    yac::TYDSWriter writer;
    ARep.SaveStream(writer);
    return writer.TakeBytes();
}

} // namespace

TEST_F(UserRepTest, StoredFormReadsAndWritesBack) {
    TKJUserRep rep;
    rep.AddFixedFields({"[PL]Marka[EN]Brand", "[PL]Cena[EN]Price"});
    ReadBody(kStoredBody, rep);
    ASSERT_EQ(rep.Count(), 4 + 6);
    EXPECT_EQ(rep.At(4)->FName, "[PL]Założenia[EN]Assumptions");
    EXPECT_EQ(rep.At(5)->Kind(), TKJUserRepFieldKind::InputG);
    EXPECT_DOUBLE_EQ(static_cast<kj::TKJUserRepField_InputG*>(rep.At(5))->FValue, 1200);
    EXPECT_EQ(rep.At(6)->Kind(), TKJUserRepFieldKind::InputRT);
    EXPECT_FALSE(rep.At(6)->FVisible);
    auto* inputA = static_cast<kj::TKJUserRepField_InputA*>(rep.At(7));
    EXPECT_EQ(inputA->FValueArr, (std::vector<double>{9.5, 7.25, 12.0}));
    EXPECT_EQ(static_cast<kj::TKJUserRepField_ScenCalc*>(rep.At(8))->FKind, TKJScenCalcKind::sckGrpCanibalRate);
    EXPECT_EQ(static_cast<kj::TKJUserRepField_Equation*>(rep.At(9))->FEquation, "MAX(f6, 0)*\"");
    // Written again: the same bytes; the fixed fields are not written.
    EXPECT_EQ(WriteBody(rep), kStoredBody);
    // A report without fields writes an empty definition.
    EXPECT_EQ(WriteBody(TKJUserRep()), "Set ConjUserRep\r\nEnd;\r\n");
}

TEST_F(UserRepTest, SavedAndReloadedReportCalculatesTheSame) {
    TKJUserRep rep = MakeReport("F7*F9+F8", "F15-F11");
    rep.CalcRep(MakeInput());
    TKJUserRep again;
    again.AddFixedFields({"[PL]Marka[EN]Brand", "[PL]Palenie[EN]Roast", "[PL]Cena[EN]Price"});
    ReadBody(WriteBody(rep), again);
    ASSERT_EQ(again.Count(), rep.Count());
    again.CalcRep(MakeInput());
    for (int i = 5; i < rep.Count(); ++i) {
        EXPECT_EQ(again.At(i)->Kind(), rep.At(i)->Kind()) << i;
        EXPECT_DOUBLE_EQ(again.At(i)->FCalcResult, rep.At(i)->FCalcResult) << i;
    }
}

struct KindCase {
    const char* FText;
    TKJScenCalcKind FKind;
};

TEST_F(UserRepTest, ScenCalcKindsReadWithoutRegardToCase) {
    const KindCase cases[] = {
        {"ShareA", TKJScenCalcKind::sckShareA},       {"shareb", TKJScenCalcKind::sckShareB},
        {"SHAREDIFF", TKJScenCalcKind::sckShareDiff}, {"grpcanibalrate", TKJScenCalcKind::sckGrpCanibalRate},
        {"Other", TKJScenCalcKind::sckShareA},
    };
    for (const auto& c : cases) {
        TKJUserRep rep;
        ReadBody(std::string("Set ConjUserRep Set UserRepScenCalc Kind = ") + c.FText + "; End; End;", rep);
        ASSERT_EQ(rep.Count(), 1) << c.FText;
        EXPECT_EQ(static_cast<kj::TKJUserRepField_ScenCalc*>(rep.At(0))->FKind, c.FKind) << c.FText;
    }
}

struct BadCase {
    const char* FText;
    int FLine;
    int FColumn;
};

TEST_F(UserRepTest, MalformedStoredFormIsRefusedWithPositionAndLeavesTheReport) {
    const BadCase cases[] = {
        {"Set ConjUserRep\r\n  Set UserRepInputG\r\n    Value = abc;\r\n  End;\r\nEnd;", 3, 13},
        {"Set ConjUserRep\r\n  Set UserRepAttribute\r\n  End;\r\nEnd;", 2, 3},
        {"Set ConjUserRep\r\n  Set UserRepInputG\r\n    Visible = 1;\r\n    Name = \"a\";\r\n  End;\r\nEnd;", 4, 5},
        {"Set ConjUserRep\r\n  Set UserRepInputA\r\n    Values = 1, 2,;\r\n  End;\r\nEnd;", 3, 19},
        {"Set ConjUserRep\r\n  Set UserRepSection\r\n  End;\r\n", 4, 1},
        {"Set ConjUserRep\r\n  Set UserRepSection\r\n    Visible = 2;\r\n  End;\r\nEnd;", 3, 15},
    };
    for (const auto& c : cases) {
        TKJUserRep rep = MakeReport("F7");
        const int count = rep.Count();
        try {
            ReadBody(c.FText, rep);
            ADD_FAILURE() << "accepted: " << c.FText;
        } catch (const yac::EYAC& e) {
            EXPECT_EQ(e.Line(), c.FLine) << c.FText;
            EXPECT_EQ(e.Column(), c.FColumn) << c.FText;
            EXPECT_EQ(e.File(), "t.zwa");
        }
        EXPECT_EQ(rep.Count(), count) << c.FText;
    }
}

TEST_F(UserRepTest, PlainCopyIsWrittenAtomically) {
    const auto dir = std::filesystem::temp_directory_path() / "quantello_userrep_plain";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    TKJUserRep rep;
    rep.AddFixedFields({"[PL]Marka[EN]Brand", "[PL]Cena[EN]Price"});
    ReadBody(kStoredBody, rep);
    std::string error;
    ASSERT_TRUE(rep.SaveUserReportFile(dir / "study.rep", &error)) << error;
    std::ifstream in(dir / "study.rep", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, kStoredBody);
    // A folder that does not exist: false with a message, nothing written.
    EXPECT_FALSE(rep.SaveUserReportFile(dir / "missing" / "study.rep", &error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}
