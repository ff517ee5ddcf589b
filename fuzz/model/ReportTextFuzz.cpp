// Hostile text as a decrypted report file over a small coffee study: reading ends in a report, in a
// refusal the user is told about (another survey) or in a yac::EYAC, never a crash or a hang. A report
// that reads is simulated scenario by scenario, written back, and the written text reads again to as
// many scenarios.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "model/data/KJConj.h"
#include "model/data/KJConjRep.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/engine/KJSimulate.h"
#include "model/files/KJProject.h"
#include "xr/XRDialogs.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"

namespace {

constexpr std::string_view kSurvey = "GOLDEN-COFFEE-2026";

std::unique_ptr<kj::TKJProject> CoffeeProject() {
    kj::TKJStudyBuilder builder(6);
    builder.SurveyID(std::string(kSurvey));
    builder.CatAttr("BRAND", {"Zorza", "Bean&Co", "Mocca", "NewBrew"}, {}, {"ZORZA", "BEAN", "MOCCA", "NEWBREW"});
    builder.CatAttr("SIZE", {"250 g", "500 g", "1 kg"}, {}, {"G250", "G500", "KG1"});
    builder.CatAttr("ROAST", {"light", "medium", "dark"}, {}, {"LIGHT", "MEDIUM", "DARK"});
    builder.NumAttr("PRICE", {19.99, 22.00, 24.50, 29.99, 45.00, 49.99}, {}, 2, {}, " zl",
                    {"19.99", "22.00", "24.50", "29.99", "45.00", "49.99"});
    for (int rec = 0; rec < 6; ++rec) {
        std::vector<double> row;
        for (int k = 0; k < 4 + 3 + 3 + 6; ++k) {
            row.push_back(((rec * 7 + k * 3) % 11) / 5.0 - 1.0);
        }
        builder.UtilRow(rec, row);
    }
    return kj::TKJProject::FromStudy(builder.Build());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    static const bool quiet = [] {
        xr::SetDialogs(std::make_unique<xr::TXRScriptedDialogs>());
        return true;
    }();
    (void)quiet;
    if (ASize > 65536) {
        return 0; // reports are small; bound the time per input
    }
    auto& dialogs = static_cast<xr::TXRScriptedDialogs&>(xr::Dialogs());
    dialogs.Clear();
    const std::string_view text(AData == nullptr ? "" : reinterpret_cast<const char*>(AData), ASize);
    const std::unique_ptr<kj::TKJProject> project = CoffeeProject();
    kj::TKJConj& conj = *project->FConj;
    std::unique_ptr<kj::TKJConjRep> report;
    kj::TKJReadNotes notes;
    try {
        report = kj::TKJConjRep::ReadReportText(text, kSurvey, "fuzz.zwp", conj, &notes);
        // What did not fit the project is listed, every note saying something, in both languages.
        for (const std::uint8_t lang : {yac::LangPL, yac::LangEN}) {
            if (!notes.empty() && kj::TKJConjRep::ReadNotesText(notes, lang).empty()) {
                std::abort();
            }
        }
    } catch (const yac::EYAC& e) {
        if (e.Text().empty()) {
            std::abort(); // a refusal says why
        }
        return 0;
    }
    if (!report) {
        if (dialogs.Calls().empty()) {
            std::abort(); // another survey's report is refused visibly
        }
        return 0;
    }
    const kj::TKJSimResult market = kj::Simulate(project->SimInput(*project->FMarket, {}));
    for (int i = 0; i < report->FScenarioList.Count(); ++i) {
        (void)kj::Simulate(project->SimInput(*report->FScenarioList.At(i), market.Choices()));
    }
    const std::string written = report->MakeReportText(kSurvey);
    const std::unique_ptr<kj::TKJConjRep> again = kj::TKJConjRep::ReadReportText(written, kSurvey, "again.zwp", conj);
    if (!again || again->FScenarioList.Count() != report->FScenarioList.Count()) {
        std::abort();
    }
    return 0;
}
