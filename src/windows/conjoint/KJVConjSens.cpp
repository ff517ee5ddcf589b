/*
 * Builds the Sensitivity tab: a tornado chart above a table in a vertical splitter, and a tool
 * panel holding the chosen offer's label, a ranges note and the optimiser button. The chosen offer
 * follows the scenario grid's current row, falling back to the first active offer. RefreshView
 * runs CalcSensitivity as session work and numbers each request, so only the newest completed
 * answer lands in FSens. FillView then labels the offer and redraws both chart and table from
 * FSens. The optimiser dialog works on the chosen offer and hands an accepted candidate back to
 * the session.
 */
#include "windows/conjoint/KJVConjSens.h"

#include <memory>
#include <optional>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "model/data/KJConj.h"
#include "model/data/KJConjScenario.h"
#include "model/files/KJProject.h"
#include "model/results/KJResultTable.h"
#include "windows/common/KJVDialogs.h"
#include "windows/common/KJVText.h"
#include "windows/common/KJVTornado.h"
#include "windows/conjoint/KJVConjResultView.h"
#include "windows/conjoint/KJVConjTabCommon.h"
#include "windows/conjoint/KJVOptimizer_Form.h"
#include "windows/grid/KJVGrid.h"
#include "windows/grid/KJVGridTable.h"
#include "windows/main/KJVUser_Form.h"
#include "yac/YACLangStr.h"

namespace kjv {

namespace {

constexpr int kOfferLabelWidth = 300; // pixels of the tool panel for the chosen offer

// The utility terms of a sensitivity (as the session counts a simulation's): one sweep per attribute over
// its levels, with a price attribute about as many again, and with ranges a replicate per record and
// attribute.
double SensitivityTerms(const kj::TKJProject& AProject, const kj::TKJConjScenario& AShown, bool ARanges) {
    const kj::TKJConj& conj = *AProject.FConj;
    // Attribute 0 adds no levels. For example, 200 records, 3 offers and 4 attributes of which the
    // last three have 3 levels each give levels 9 and 200 × 3 × 4 × 9 × 2 = 43200 sweeps. Ranges
    // then add 200 × replicates × 4.
    double levels = 0;
    for (int a = 1; a < conj.Count(); ++a) {
        levels += conj.At(a)->FLvlCount;
    }
    const double records = AProject.FVars->FRecCount;
    const double sweeps = records * AShown.Count() * conj.Count() * levels * 2;
    return sweeps + (ARanges ? records * kj::TKJBootOptions{}.FReplicates * conj.Count() : 0.0);
}

} // namespace

TKJVConjSensView::TKJVConjSensView(const TKJVConjPane& APane, QWidget* AParent) : TKJVConjResultView(APane, AParent) {
    ConjSens_Page = this;
    setObjectName(QStringLiteral("ConjSens_Page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    FSplitter = new QSplitter(Qt::Vertical, this);
    ConjSens_Chart = new TKJVTornado(FSplitter);
    ConjSens_Chart->setObjectName(QStringLiteral("ConjSens_Chart"));
    ConjSens_Grid = new TKJVGrid(FSplitter);
    ConjSens_Grid->setObjectName(QStringLiteral("ConjSens_Grid"));
    FSplitter->addWidget(ConjSens_Chart);
    FSplitter->addWidget(ConjSens_Grid);
    // The chart gets three fifths of the height and the table two fifths.
    FSplitter->setStretchFactor(0, 3);
    FSplitter->setStretchFactor(1, 2);
    column->addWidget(FSplitter);

    // The tool panel is created without a parent, and ToolPanel() hands it out.
    FToolPanel = new QWidget();
    FToolPanel->setObjectName(QStringLiteral("ConjSensTool_Panel"));
    auto* tools = new QHBoxLayout(FToolPanel);
    tools->setContentsMargins(0, 0, 0, 0);
    ConjSensOffer_Label = new QLabel(FToolPanel);
    ConjSensOffer_Label->setObjectName(QStringLiteral("ConjSensOffer_Label"));
    ConjSensRanges_Label = new QLabel(FToolPanel);
    ConjSensRanges_Label->setObjectName(QStringLiteral("ConjSensRanges_Label"));
    // The ranges note stays hidden until FillView decides it applies.
    ConjSensRanges_Label->setVisible(false);
    ConjSensOptimize_Button = new QPushButton(FToolPanel);
    ConjSensOptimize_Button->setObjectName(QStringLiteral("ConjSensOptimize_Button"));
    tools->addWidget(ConjSensOffer_Label);
    tools->addWidget(ConjSensRanges_Label);
    tools->addWidget(ConjSensOptimize_Button);

    CopyTable_MenuItem = new QAction(this);
    CopyTable_MenuItem->setObjectName(QStringLiteral("ConjSensCopy_MenuItem"));
    connect(CopyTable_MenuItem, &QAction::triggered, this, [this] { CopyTextToClipboard(TableCopyText()); });
    connect(ConjSensOptimize_Button, &QPushButton::clicked, this, &TKJVConjSensView::OpenOptimizer);
    // Another offer chosen in the scenario grid: the tab follows it while it is shown.
    connect(&FScen, &TKJVGrid::CurrentRowChanged, this, [this](int, int) {
        // A hidden tab ignores row changes, and a row that resolves to the offer already shown
        // asks for nothing.
        if (isVisible() && ChosenOffer() != FShownOffer) {
            RefreshView(false);
        }
    });
}

QString TKJVConjSensView::TabCaption() const {
    return LangText("Wrażliwość", "Sensitivity");
}

QString TKJVConjSensView::ScenarioGroupCaption() const {
    return LangQStr("[PL]Scenariusze: Wrażliwość[EN]Scenarios: Sensitivity");
}

void TKJVConjSensView::SetLangSet() {
    ConjSensOptimize_Button->setText(LangText("Optymalizuj...", "Optimise..."));
    SetControlHint(ConjSensOptimize_Button, LangText("Optymalizator", "Optimiser"),
                   LangText("Szuka poziomów wybranej oferty dających największy udział, przychód albo zysk",
                            "Searches the chosen offer's levels for the highest share, revenue or profit"));
    SetControlHint(ConjSens_Chart, LangText("Wykres tornado", "Tornado chart"),
                   LangText("Dla każdego atrybutu: udział oferty od najniższego do najwyższego poziomu, wokół "
                            "obecnego udziału",
                            "For every attribute: the offer's share from its lowest to its highest level, around "
                            "the current share"));
    SetControlHint(ConjSens_Grid, LangText("Tabela wrażliwości", "Sensitivity table"),
                   LangText("Udział oferty przy każdym poziomie i gotowość zapłaty",
                            "The offer's share at every level, and the willingness to pay"));
    SetControlHint(ConjSensRanges_Label, LangText("Przedziały wrażliwości", "Sensitivity ranges"),
                   LangText("Przedziały udziałów przy poziomach liczy się tylko dla reguły pierwszego wyboru",
                            "The intervals of the shares at the levels are calculated under the first-choice rule "
                            "only"));
    ConjSensRanges_Label->setText(
        LangText("Przedziały: tylko przy regule pierwszego wyboru", "Ranges: under the first-choice rule only"));
    SetControlHint(ConjSensOffer_Label, LangText("Wybrana oferta", "Chosen offer"),
                   LangText("Wybierz ofertę w siatce scenariusza", "Choose the offer in the scenario grid"));
    CopyTable_MenuItem->setText(
        LangText("Kopiuj tabelę wrażliwości do schowka jako TXT", "Copy sensitivity table to clipboard as TXT"));
    FillView(false);
}

void TKJVConjSensView::RefreshGrids() {
    ApplyGridLook(*ConjSens_Grid, FSession.User());
}

void TKJVConjSensView::FillCopyMenu(QMenu& AMenu) {
    AMenu.addAction(CopyTable_MenuItem);
}

void TKJVConjSensView::ApplyHeaderHeights() {
    FScen.SetRowHeight(0, FSession.User().FRowSize);
}

// Returns the current row's offer when it is active. Otherwise it returns the first active offer,
// and -1 when there is none or no scenario is shown. For example, with offer 0 inactive and offers
// 1 and 2 active, choosing offer 0 gives 1 and choosing offer 2 gives 2.
int TKJVConjSensView::ChosenOffer() const {
    const kj::TKJConjScenario* shown = FSession.ScenMain();
    if (shown == nullptr) {
        return -1;
    }
    const kj::TKJConjOffer* chosen = RowOffer(FScen.CurrentRow());
    int first = -1;
    for (int i = 0; i < shown->Count(); ++i) {
        if (!shown->Offer(i)->FActive) {
            continue;
        }
        if (shown->Offer(i) == chosen) {
            return i;
        }
        first = first < 0 ? i : first;
    }
    return first;
}

void TKJVConjSensView::RefreshView(bool ARebuild) {
    // The figures of the offer chosen before stay until the new ones are in; a refresh asked for while
    // the work runs (another row chosen, an edit) cancels it and runs after it.
    FShownOffer = ChosenOffer();
    kj::TKJConjScenario* shown = FSession.ScenMain();
    // With no scenario or no active offer, the figures are cleared and the empty view is drawn.
    if (shown == nullptr || FShownOffer < 0) {
        FSens = {};
        FillView(false);
        return;
    }
    // With ranges on, the same replicates, seed and level as the window's other ranges.
    const std::optional<kj::TKJBootOptions> ranges =
        FSession.ShowRanges() ? std::optional(FSession.RangeOptions()) : std::nullopt;
    // The result lives behind a shared pointer so that the work and its completion, which run
    // apart, fill and read the same object.
    auto sens = std::make_shared<kj::TKJSensitivity>();
    const int offer = FShownOffer;
    FWorking = true;
    FSession.RunShownWork(
        LangText("Liczenie wrażliwości…", "Calculating sensitivity…"),
        SensitivityTerms(FSession.Project(), *shown, ranges.has_value()),
        [sens, offer, ranges](const kj::TKJSimInput& AInput, kj::TKJProgress& AProgress) {
            *sens = kj::CalcSensitivity(AInput, offer, &AProgress, ranges ? &*ranges : nullptr);
        },
        [this, sens, request = ++FRequests](bool ACompleted) {
            if (request != FRequests) {
                return; // a newer request cancelled this one; its answer follows
            }
            FWorking = false;
            // A run that did not complete keeps the previous figures. FWorking is still cleared so
            // that the chart stops saying the work runs.
            if (ACompleted) {
                FSens = std::move(*sens);
            }
            FillView(false);
        });
    // FWorking is still true only if the completion has not already run during RunShownWork.
    if (FWorking) {
        FillView(false); // the chart says what runs until the figures are in
    }
}

void TKJVConjSensView::FillView(bool ARebuild) {
    const kj::TKJConjScenario* shown = FSession.ScenMain();
    // The label describes the offer of the figures in FSens, which can differ from the row now
    // chosen while new work runs.
    const kj::TKJConjOffer* offer = shown != nullptr ? shown->Offer(FSens.FOffer) : nullptr;
    // The offer's levels elided to the label's room (the window would otherwise widen past the screen),
    // whole in its accessible description.
    const QString offerText = offer != nullptr
                                  ? LangText("Oferta %1: %2", "Offer %1: %2")
                                        .arg(FSens.FOffer + 1)
                                        .arg(Q(offer->GetAllAttrText(1)).replace('\n', QStringLiteral(": ")))
                                  : LangText("Brak aktywnej oferty", "No active offer");
    ConjSensOffer_Label->setText(
        ConjSensOffer_Label->fontMetrics().elidedText(offerText, Qt::ElideRight, kOfferLabelWidth));
    ConjSensOffer_Label->setAccessibleDescription(offerText);
    ConjSensOptimize_Button->setEnabled(offer != nullptr);
    // The note appears only when ranges are on and the project's rule is something other than
    // first choice.
    ConjSensRanges_Label->setVisible(FSession.ShowRanges() &&
                                     FSession.Project().FShareRule != kj::TKJShareRuleKind::FirstChoice);
    DrawChart();
    FillTable();
}

void TKJVConjSensView::DrawChart() {
    const kj::TKJConj& conj = *FSession.Project().FConj;
    // A negative offer means there are no figures yet. The message depends on whether work is
    // running.
    if (FSens.FOffer < 0) {
        ConjSens_Chart->SetMessage(FWorking ? LangText("Liczenie wrażliwości…", "Calculating sensitivity…")
                                            : LangText("Wybierz aktywną ofertę w siatce scenariusza.",
                                                       "Choose an active offer in the scenario grid."));
        return;
    }
    std::vector<TKJVTornado::TBar> bars;
    for (const kj::TKJSensAttr* attr : kj::TornadoOrder(FSens)) {
        const kj::TKJConjAttr& a = *conj.At(attr->FAttrIdx);
        TKJVTornado::TBar bar{Q(a.GetName()), attr->FMinShare, attr->FMaxShare, Q(a.GetLvlLabelEx(attr->FMinLvl)),
                              Q(a.GetLvlLabelEx(attr->FMaxLvl))};
        const kj::TKJRange& low = attr->FLevels[static_cast<std::size_t>(attr->FMinLvl)].FRange;
        const kj::TKJRange& high = attr->FLevels[static_cast<std::size_t>(attr->FMaxLvl)].FRange;
        // Interval whiskers are drawn only when ranges were calculated and both the lowest and the
        // highest level have a valid range.
        if (FSens.FRanges && low.Valid() && high.Valid()) {
            bar.FLowFrom = low.FLow;
            bar.FLowTo = low.FHigh;
            bar.FHighFrom = high.FLow;
            bar.FHighTo = high.FHigh;
        }
        bars.push_back(std::move(bar));
    }
    ConjSens_Chart->SetBars(FSens.FShare, std::move(bars));
}

void TKJVConjSensView::FillTable() {
    TKJVGrid& grid = *ConjSens_Grid;
    // The table is rebuilt from FSens on every fill, so it always matches the chart.
    const kj::TKJResultTable table = kj::SensitivityTable(FSens, *FSession.Project().FConj, *FSession.Project().FVars);
    TKJVGridUpdate lock(grid);
    grid.Reset(table.RowCount() + 1, table.ColCount(), 1, 0);
    for (int c = 0; c < table.ColCount(); ++c) {
        grid.SetText(0, c, Q(table.Header(c)));
        grid.SetAlign(0, c, Qt::AlignCenter);
    }
    SetGridRows(grid, table, 1, 0);
    for (int c = 0; c < table.ColCount(); ++c) {
        grid.FitCol(c, {Q(table.Header(c))}, 60);
    }
}

QString TKJVConjSensView::TableCopyText() const {
    // Unlike the Segments tab, the copy text comes from the grid's own text, followed by the
    // weight and filter line.
    return ConjSens_Grid->TabText() + WeightAndFilterLine(FSession.Project());
}

void TKJVConjSensView::OpenOptimizer() {
    kj::TKJConjScenario* shown = FSession.ScenMain();
    const int offer = ChosenOffer();
    if (shown == nullptr || offer < 0) {
        return;
    }
    // The market is simulated before the scenario's input is taken for the dialog.
    FSession.SimulateMarketNow();
    TKJVOptimizer_Form dialog(FSession.InputFor(*shown), offer, !FSession.ShowsCurrentMarket(), window());
    // The candidate is applied only when the dialog is accepted and a candidate was chosen.
    if (dialog.exec() == QDialog::Accepted && dialog.Chosen() != nullptr) {
        FSession.ApplyOfferCandidate(offer, dialog.Vary(), *dialog.Chosen());
    }
}

TKJVExportTables TKJVConjSensView::ExportTables() const {
    TKJVExportTables tables;
    // The export always holds the sensitivity table, even when FSens holds no figures.
    tables.emplace_back(LangText("Wrażliwość", "Sensitivity").toStdString(),
                        kj::SensitivityTable(FSens, *FSession.Project().FConj, *FSession.Project().FVars));
    return tables;
}

} // namespace kjv
