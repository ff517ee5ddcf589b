// The conjoint window's Flexibility and Comparison tabs, offscreen, on a generated study of 100,000
// respondents with 8 attributes of 10 levels (the last a numeric price) and scenarios of 20 offers (two
// per brand): switching to the Flexibility tab and changing its attribute, each until the window with
// its chart is painted; the comparison of the shown scenario with another 20-offer scenario, until the
// table is filled. Every step recalculates what the tab shows, as the window does: the current market
// and the shown scenario's flexibility, or the three scenarios of a comparison.
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include "model/data/KJConj.h"
#include "model/data/KJConjRep.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/files/KJProject.h"
#include "support/GeneratedStudy.h"
#include "support/WindowBenchMain.h"
#include "windows/conjoint/KJVConjCompare.h"
#include "windows/conjoint/KJVConjFlex.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/grid/KJVGrid.h"
#include "xr/XRAppVersion.h"

namespace {

constexpr int kRecords = 100'000;
constexpr int kAttrs = 8;
constexpr int kLevels = 10;
constexpr int kOffers = 20;
constexpr int kPriceAttr = kAttrs - 1;

struct TFixture {
    std::unique_ptr<kj::TKJProject> FProject;
    std::unique_ptr<QTemporaryDir> FFolder;
    std::unique_ptr<kjv::TKJVConjMain_Form> FForm;
    kjv::TKJVConjFlexView* FFlex = nullptr;
    kjv::TKJVConjCompView* FComp = nullptr;
};

// Twenty offers, two per brand, whose levels depend on AVariant: no two scenarios alike.
std::unique_ptr<kj::TKJConjScenario> Scenario(kj::TKJConj& AConj, const std::string& AName, int AVariant) {
    auto scenario = std::make_unique<kj::TKJConjScenario>(AConj, AName);
    for (int k = 0; k < kOffers; ++k) {
        kj::TKJConjOffer& o = scenario->AddNew();
        o.AddBaseAttrLevels(k / 2, true);
        for (int a = 1; a < kPriceAttr; ++a) {
            o.FAttrLvl[static_cast<std::size_t>(a)] = (k * 7 + a * 3 + AVariant) % kLevels;
        }
        o.FAttrLvl[kPriceAttr] = 10.0 + 4.5 * ((k + AVariant) % 20); // between levels: interpolated
    }
    return scenario;
}

// The window over the study, showing scenario S1 (opened from a report file with S2 and S3, as a user
// would) with every offer ticked for the chart, on the Preferences tab.
TFixture& Fixture() {
    static TFixture f = [] {
        TFixture x;
        x.FProject = kj::MakeStudyProject(bench::GeneratedStudy(kRecords, kAttrs, kLevels).Build());
        x.FFolder = std::make_unique<QTemporaryDir>();
        kj::TKJConj& conj = *x.FProject->FConj;
        kj::TKJConjRep report(conj);
        for (int s = 1; s <= 3; ++s) {
            report.FScenarioList.Add(Scenario(conj, "S" + std::to_string(s), s));
        }
        const std::filesystem::path path = x.FFolder->filePath(QStringLiteral("bench.zwp")).toStdString();
        report.SaveReport(false, "BENCH", xr::TXRAppVersion::Viewer().FAppPass, [&] { return path; });
        x.FForm = std::make_unique<kjv::TKJVConjMain_Form>(*x.FProject, x.FFolder->path().toStdString() + "/");
        x.FForm->resize(1400, 900);
        x.FForm->show();
        QApplication::processEvents();
        x.FForm->ConjRepLoad(path.string());
        x.FForm->ConjScen_ComboBox->setCurrentIndex(1);
        x.FFlex = x.FForm->findChild<kjv::TKJVConjFlexView*>();
        x.FComp = x.FForm->findChild<kjv::TKJVConjCompView*>();
        // A loaded scenario starts unticked: the ticks are made in the window.
        x.FForm->ConjR_PageControl->setCurrentWidget(x.FFlex);
        for (int r = 1; r <= kOffers; ++r) {
            x.FFlex->ConjFlex_Grid->SetChecked(r, 0, true, true);
        }
        x.FForm->ConjR_PageControl->setCurrentIndex(0);
        return x;
    }();
    return f;
}

// Paints the window now, the chart or the table included, as the screen would show it.
void Paint(TFixture& AF) {
    AF.FForm->repaint();
}

void BM_FlexTabShown(benchmark::State& AState) {
    TFixture& f = Fixture();
    f.FFlex->ConjFlexAttr_ComboBox->setCurrentIndex(kPriceAttr - 1);
    for (auto _ : AState) {
        AState.PauseTiming();
        f.FForm->ConjR_PageControl->setCurrentIndex(0);
        Paint(f);
        AState.ResumeTiming();
        f.FForm->ConjR_PageControl->setCurrentWidget(f.FFlex);
        Paint(f);
    }
    AState.counters["curves"] = static_cast<double>(f.FFlex->CurveTitles().size());
}

void BM_FlexAttrChanged(benchmark::State& AState) {
    TFixture& f = Fixture();
    f.FForm->ConjR_PageControl->setCurrentWidget(f.FFlex);
    int step = 0;
    for (auto _ : AState) {
        // A categorical attribute of 10 levels and the price (10 numeric levels) in turn.
        f.FFlex->ConjFlexAttr_ComboBox->setCurrentIndex(step++ % 2 == 0 ? 2 : kPriceAttr - 1);
        Paint(f);
    }
    AState.counters["curves"] = static_cast<double>(f.FFlex->CurveTitles().size());
}

void BM_ComparisonOfTwo20OfferScenarios(benchmark::State& AState) {
    TFixture& f = Fixture();
    f.FForm->ConjR_PageControl->setCurrentWidget(f.FComp);
    int step = 0;
    for (auto _ : AState) {
        // S1 compared with S2, then with S3 (entries 3 and 4 of the compare selector).
        f.FForm->ConjScenComp_ComboBox->setCurrentIndex(3 + step++ % 2);
    }
    AState.counters["cells"] =
        static_cast<double>(f.FComp->ConjComp_Grid->RowCount() - 2) * (f.FComp->ConjComp_Grid->ColCount() - 1);
}

BENCHMARK(BM_FlexTabShown)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FlexAttrChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ComparisonOfTwo20OfferScenarios)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    return bench::RunWindowBenchmarks(argc, argv, [] { Fixture().FForm.reset(); });
}
