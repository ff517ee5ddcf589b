// Hostile user report text: reading the "ConjUserRep" body must end in a report or a yac::EYAC that
// leaves the report as it was; a report that reads is then tested (every equation) and calculated, and
// the whole input is also evaluated as one equation. No crash, hang or unbounded recursion on any input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/report/KJUserRep.h"
#include "model/report/KJUserRepEquation.h"
#include "yac/YACClasses.h"
#include "yac/YACMsgList.h"
#include "yac/YDSScanner.h"
#include "yac/YDSWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    if (ASize > 16384) {
        return 0; // reports are small; bound the time per input
    }
    const std::string text(ASize == 0 ? "" : reinterpret_cast<const char*>(AData), ASize);

    kj::TKJUserRepInput in;
    in.FAllowUserRep = true;
    in.FHasScenario = true;
    in.FAttrNumeric = {false, true};
    in.FShown.FOfferAttrLvl = {{1, 20.5}, {0, 10}};
    in.FShown.FPrefByBrand = {0.4, 0.6};
    in.FShown.FPrefGroup0 = {0.7};
    in.FCurrent.FOfferAttrLvl = {{0, 10}, {1, 30}};
    in.FCurrent.FPrefByBrand = {0.5, 0.5};
    in.FCurrent.FPrefGroup0 = {0.6};
    in.FHasGroups = true;
    in.FGroup0ItemByBrand = {0, 0};
    in.FLvlLabel = [](int, double AValue) { return std::to_string(AValue); };

    // The input as one equation.
    {
        kj::TKJUserRepEquation eq;
        if (eq.Parse(text)) {
            for (std::size_t i = 0; i < eq.VarNames().size(); ++i) {
                eq.SetVarValue(i, 1.5);
            }
            (void)eq.Eval();
        }
    }

    // The input as a stored report.
    kj::TKJUserRep rep;
    rep.AddFixedFields({"[PL]Marka[EN]Brand", "[PL]Cena[EN]Price"});
    const int fixed = rep.Count();
    try {
        yac::TYACMsgList messages(0, 1);
        yac::TYDSScanner scanner(messages, text, "fuzz.zwa");
        scanner.NextToken();
        if (!scanner.AcceptDef("ConjUserRep")) {
            return 0;
        }
        rep.LoadStream(scanner);
    } catch (const yac::EYAC&) {
        if (rep.Count() != fixed) {
            std::abort(); // a refused text leaves the report as it was
        }
        return 0;
    }
    int tested = 0;
    for (int i = 0; i < rep.Count() && tested < 64; ++i) {
        if (rep.At(i)->Kind() == kj::TKJUserRepFieldKind::Equation) {
            (void)rep.TestEquation(i);
            ++tested;
        }
    }
    for (int offer = -1; offer <= 2; ++offer) {
        rep.SetActOfferIdx(offer);
        rep.CalcRep(in);
        for (int i = 0; i < rep.Count(); ++i) {
            if (!rep.At(i)->FCalculated) {
                std::abort(); // every field is calculated
            }
            (void)rep.At(i)->GetGridCalcText();
            (void)rep.At(i)->GetGridEditText(rep);
        }
    }
    yac::TYDSWriter writer;
    rep.SaveStream(writer);
    return 0;
}
