// Hostile definition text and record table: reading a study must end in a study or a yac::EYAC, never a
// crash, a hang, an out-of-bounds read or an allocation far beyond the input's size. A study that reads
// is then simulated offer by offer over all its records. The input is the definitions, a NUL byte and
// the record table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/data/KJConj.h"
#include "model/data/KJConjOffer.h"
#include "model/data/KJGroup.h"
#include "model/data/KJStudyBuilder.h"
#include "model/data/KJVars.h"
#include "yac/YACClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view bytes(ASize == 0 ? "" : reinterpret_cast<const char*>(AData), ASize);
    const std::size_t nul = bytes.find('\0');
    const std::string_view defs = bytes.substr(0, nul);
    const std::string_view records = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);
    kj::TKJStudy study;
    try {
        study = kj::ReadStudy(defs, records, "fuzz.ztw");
    } catch (const yac::EYAC&) {
        if (study.FConj.Count() != 0 || study.FVars.Count() != 0) {
            std::abort(); // a refused study leaves nothing behind
        }
        return 0;
    }
    kj::TKJConj& conj = study.FConj;
    kj::TKJVars& vars = study.FVars;
    if (conj.Count() == 0 || !conj.At(0)->IsCAT() || vars.FRecCount <= 0) {
        std::abort(); // refused by the checks
    }
    conj.GetAttrUtils(vars);
    vars.SetFilter();
    vars.GetFreq();
    (void)vars.GetRecFilterText();
    (void)vars.GetRecWeightText();
    const int brands = conj.At(0)->FLvlCount;
    for (int b = 0; b < brands && b < 16; ++b) {
        kj::TKJConjOffer offer(conj);
        offer.AddBaseAttrLevels(b, true);
        offer.GetOfferCost();
        (void)offer.AlignOfferCostSilent();
        (void)offer.GetAllAttrText(-1);
        for (int a = 0; a < conj.Count(); ++a) {
            const kj::TKJAttrIntLvl t = offer.GetAttrLvlInt(a);
            if (t.FL1 < 0 || t.FL2 < 0 || t.FL1 >= conj.At(a)->FLvlCount || t.FL2 >= conj.At(a)->FLvlCount) {
                std::abort();
            }
            for (int r = 0; r < vars.FRecCount && r < 64; ++r) {
                (void)offer.GetRecAttrUtil(r, a);
            }
        }
    }
    return 0;
}
