/*
 * Shows, for one chosen attribute of a conjoint project, how each ticked offer's preference share
 * changes across that attribute's levels, as a line chart with optional shaded bands. The view
 * pairs a one-column grid of tick boxes, kept row-aligned with the scenario grid, with a stacked
 * area that shows either the chart or a message label. RefreshView asks the session for the chosen
 * attribute's sweep; when the session emits FlexReady for this view, FlexIn draws it. Bands reach
 * FBands through AskBands or RangesIn, and DrawChart reads them per offer. The offers' FFlexSel
 * flags hold the ticks and decide which curves are drawn and copied, while FCurves keeps each
 * drawn curve's title and points for hover tips, naming and the accessors.
 */
#include "windows/conjoint/KJVConjFlex.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include "model/analysis/KJScenarioRanges.h"
#include "model/data/KJConj.h"
#include "model/data/KJConjOffer.h"
#include "model/data/KJConjScenario.h"
#include "model/files/KJProject.h"
#include "model/results/KJResultTable.h"
#include "windows/common/KJVDialogs.h"
#include "windows/common/KJVExport.h"
#include "windows/common/KJVText.h"
#include "windows/conjoint/KJVConjResultView.h"
#include "windows/conjoint/KJVConjTabCommon.h"
#include "windows/grid/KJVGrid.h"
#include "windows/grid/KJVGridTable.h"
#include "windows/main/KJVUser_Form.h"
#include "xr/XRDialogs.h"
#include "xr/XRLocale.h"
#include "xr/XRStrings.h"
#include "yac/YACLangStr.h"

namespace kjv {

namespace {

// The selection grid has this one column, holding the tick boxes; kSelWidth is its pixel width
// and, with the frame on both sides, the grid's fixed width.
constexpr int kSelCol = 0;
constexpr int kSelWidth = 35;
// How long the mouse rests on a point before its tip shows.
constexpr int kTipDelayMs = 200;
// A hovered position counts as on a point when it is this close to the point's level (in levels).
constexpr double kOnPoint = 0.2;

// The colours of the curves, in the order the curves are drawn.
QColor CurveColor(int AIdx) {
    // Ten fixed colours; a curve and its band share the same index, so a band takes its curve's
    // hue at a lower alpha.
    static const QColor colors[] = {QColor(0xE0, 0x20, 0x20), QColor(0x20, 0x60, 0xD0), QColor(0x20, 0xA0, 0x30),
                                    QColor(0xF0, 0x90, 0x00), QColor(0x80, 0x30, 0xB0), QColor(0x00, 0xA0, 0xB0),
                                    QColor(0xA0, 0x60, 0x20), QColor(0xE0, 0x40, 0xA0), QColor(0x60, 0x60, 0x60),
                                    QColor(0x90, 0xB0, 0x10)};
    constexpr int kCount = static_cast<int>(std::size(colors));
    // The double modulo keeps the index in range for any int: 12 gives 2, and -1 gives ((-1 % 10)
    // + 10) % 10 = 9 instead of a negative index.
    QColor color = colors[((AIdx % kCount) + kCount) % kCount];
    color.setAlpha(128); // half transparent, so crossing curves stay readable
    return color;
}

// The header picture of the selection column: a small rising line.
QPixmap ChartGlyph() {
    // A 14 by 12 transparent pixmap with a four-point polyline; it is set as the header image of
    // the selection column.
    QPixmap image(14, 12);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x20, 0x60, 0xD0), 2));
    const QPointF points[] = {{1, 10}, {5, 6}, {8, 8}, {13, 2}};
    painter.drawPolyline(points, 4);
    return image;
}

// A vertical axis step that gives at most about ten lines up to AMax.
// The axis reaches this much above the highest point, so that its marker is drawn whole.
constexpr double kAxisHeadroom = 1.05;

// The first step from the list that splits AMax into at most ten parts wins: AMax 40 gives 40/1 =
// 40 and 40/2 = 20, both too many, then 40/5 = 8, so 5. Anything above 500 falls through to 100.
double AxisStep(double AMax) {
    for (const double step : {1.0, 2.0, 5.0, 10.0, 20.0, 25.0, 50.0}) {
        if (AMax / step <= 10) {
            return step;
        }
    }
    return 100;
}

} // namespace

// Lays out the tick grid on the left and the chart/message stack on the right, builds the chart
// and its axes, the copy button with its menu, the text-copy actions and the tip timer, then
// starts on the message.
TKJVConjFlexView::TKJVConjFlexView(const TKJVConjPane& APane, QWidget* AParent) : TKJVConjResultView(APane, AParent) {
    ConjFlex_Page = this;
    setObjectName(QStringLiteral("ConjFlex_Page"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    ConjFlex_Grid = new TKJVGrid(this);
    ConjFlex_Grid->setObjectName(QStringLiteral("ConjFlex_Grid"));
    // Both scroll bars are off because the grid's rows follow the scenario grid rather than
    // scrolling on their own.
    ConjFlex_Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ConjFlex_Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ConjFlex_Grid->SetShowActiveRow(false);
    row->addWidget(ConjFlex_Grid);

    FChartStack = new QStackedWidget(this);
    FChart = new QChart();
    FChart->legend()->setAlignment(Qt::AlignBottom);
    FChart->setBackgroundRoundness(0);
    // The category axis holds level labels, set anew by each DrawChart; the value axis is in
    // percent, starts at 0 and gets its range and tick interval in DrawChart.
    FAxisX = new QBarCategoryAxis(FChart);
    FAxisX->setLabelsAngle(-90);
    FAxisY = new QValueAxis(FChart);
    FAxisY->setMin(0);
    // Dynamic ticks anchored at 0 put a grid line on every multiple of the interval AxisStep
    // gives.
    FAxisY->setTickType(QValueAxis::TicksDynamic);
    FAxisY->setTickAnchor(0);
    FAxisY->setLabelFormat(QStringLiteral("%.0f"));
    FChart->addAxis(FAxisX, Qt::AlignBottom);
    FChart->addAxis(FAxisY, Qt::AlignLeft);
    ConjFlex_Chart = new QChartView(FChart, FChartStack);
    ConjFlex_Chart->setObjectName(QStringLiteral("ConjFlex_Chart"));
    ConjFlex_Chart->setRenderHint(QPainter::Antialiasing);
    // A redraw while the window's painting is suspended would otherwise leave pieces of the old curves.
    ConjFlex_Chart->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    ConjFlex_Label = new QLabel(FChartStack);
    ConjFlex_Label->setObjectName(QStringLiteral("ConjFlex_Label"));
    ConjFlex_Label->setAlignment(Qt::AlignCenter);
    ConjFlex_Label->setWordWrap(true);
    // The label is added before the chart view; ShowChart picks the page by widget, so this order
    // only decides which one shows before the first ShowChart.
    FChartStack->addWidget(ConjFlex_Label);
    FChartStack->addWidget(ConjFlex_Chart);
    row->addWidget(FChartStack, 1);

    FToolPanel = new QWidget();
    FToolPanel->setObjectName(QStringLiteral("ConjFlexTool_Panel"));
    auto* tools = new QHBoxLayout(FToolPanel);
    tools->setContentsMargins(0, 0, 0, 0);
    ConjFlexAttr_Label = new QLabel(FToolPanel);
    ConjFlexAttr_Label->setObjectName(QStringLiteral("ConjFlexAttr_Label"));
    ConjFlexAttr_ComboBox = new QComboBox(FToolPanel);
    ConjFlexAttr_ComboBox->setObjectName(QStringLiteral("ConjFlexAttr_ComboBox"));
    ConjFlexAttr_ComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ConjFlexAttr_Label->setBuddy(ConjFlexAttr_ComboBox);
    ConjFlexChartCopy_Button = new QToolButton(FToolPanel);
    ConjFlexChartCopy_Button->setObjectName(QStringLiteral("ConjFlexChartCopy_Button"));
    ConjFlexChartCopy_Button->setText(QStringLiteral("BMP"));
    ConjFlexChartCopy_Button->setAutoRaise(true);
    // A click copies the chart; the arrow's menu also saves it as PNG or SVG.
    ConjFlexChart_Menu = new QMenu(ConjFlexChartCopy_Button);
    ConjFlexChart_Menu->setObjectName(QStringLiteral("ConjFlexChart_Menu"));
    CopyChart_MenuItem = ConjFlexChart_Menu->addAction(QString());
    CopyChart_MenuItem->setObjectName(QStringLiteral("ConjFlexCopyChart_MenuItem"));
    SaveChartPng_MenuItem = ConjFlexChart_Menu->addAction(QString());
    SaveChartPng_MenuItem->setObjectName(QStringLiteral("ConjFlexSaveChartPng_MenuItem"));
    SaveChartSvg_MenuItem = ConjFlexChart_Menu->addAction(QString());
    SaveChartSvg_MenuItem->setObjectName(QStringLiteral("ConjFlexSaveChartSvg_MenuItem"));
    ConjFlexChartCopy_Button->setMenu(ConjFlexChart_Menu);
    ConjFlexChartCopy_Button->setPopupMode(QToolButton::MenuButtonPopup);
    // The button's click and its first menu item both copy the chart as a picture.
    connect(CopyChart_MenuItem, &QAction::triggered, this, &TKJVConjFlexView::CopyChartToClipboard);
    connect(SaveChartPng_MenuItem, &QAction::triggered, this, [this] { SaveChartAs(false); });
    connect(SaveChartSvg_MenuItem, &QAction::triggered, this, [this] { SaveChartAs(true); });
    tools->addWidget(ConjFlexAttr_Label);
    tools->addWidget(ConjFlexAttr_ComboBox);
    tools->addWidget(ConjFlexChartCopy_Button);

    CopyAll_MenuItem = new QAction(this);
    CopyAll_MenuItem->setObjectName(QStringLiteral("ConjFlexCopyAll_MenuItem"));
    CopySelected_MenuItem = new QAction(this);
    CopySelected_MenuItem->setObjectName(QStringLiteral("ConjFlexCopySelected_MenuItem"));
    // Both text copies go through FlexCopyText; the flag limits the rows to ticked offers.
    connect(CopyAll_MenuItem, &QAction::triggered, this, [this] { CopyTextToClipboard(FlexCopyText(false)); });
    connect(CopySelected_MenuItem, &QAction::triggered, this, [this] { CopyTextToClipboard(FlexCopyText(true)); });
    connect(ConjFlexChartCopy_Button, &QToolButton::clicked, this, &TKJVConjFlexView::CopyChartToClipboard);
    connect(ConjFlexAttr_ComboBox, &QComboBox::currentIndexChanged, this,
            &TKJVConjFlexView::ConjFlexAttr_ComboBoxChange);
    connect(ConjFlex_Grid, &TKJVGrid::CheckToggled, this, &TKJVConjFlexView::ConjFlex_GridCheckToggled);
    // The session emits FlexReady for every requester; only the sweep this view asked for is drawn
    // here, so another view's request causes no redraw.
    connect(&FSession, &TKJVConjSession::FlexReady, this, [this](const QObject* ARequester) {
        if (ARequester == this) {
            FlexIn();
        }
    });

    // Single shot: each hover restarts or stops it, and on timeout the tip shows FTipText at the
    // cursor's current position.
    FTipTimer = new QTimer(this);
    FTipTimer->setSingleShot(true);
    FTipTimer->setInterval(kTipDelayMs);
    connect(FTipTimer, &QTimer::timeout, this,
            [this] { QToolTip::showText(QCursor::pos(), FTipText, ConjFlex_Chart); });

    FScen.SyncRowsWith(ConjFlex_Grid, 0);
    // Starts on the message page with the copy button disabled until a chart is drawn.
    ShowChart(false);
}

// ---- the window's calls ----------------------------------------------------------------------------------

void TKJVConjFlexView::FormShow() {
    // The list holds every attribute but the first (the brand), so a one-attribute project leaves
    // it empty.
    FillAttrList();
    const bool any = ConjFlexAttr_ComboBox->count() > 0;
    {
        // Blocked so that choosing the first entry does not fire ConjFlexAttr_ComboBoxChange and a
        // sweep request while the page is only being shown.
        const QSignalBlocker block(ConjFlexAttr_ComboBox);
        ConjFlexAttr_ComboBox->setCurrentIndex(any ? 0 : -1);
    }
    // A project whose only attribute is the brand has nothing to sweep: the message stands in for the
    // chart and there is nothing to choose or tick.
    ConjFlexAttr_Label->setVisible(any);
    ConjFlexAttr_ComboBox->setVisible(any);
    ConjFlex_Grid->setVisible(any);
}

QString TKJVConjFlexView::TabCaption() const {
    return LangText("Elastyczność", "Flexibility");
}

QString TKJVConjFlexView::ScenarioGroupCaption() const {
    return LangQStr("[PL]Scenariusze: Elastyczność[EN]Scenarios: Flexibility");
}

// Rewrites every caption and hint in the current language, refills the attribute list with names
// in that language, and renames the chart only when curves are drawn.
void TKJVConjFlexView::SetLangSet() {
    ConjFlexAttr_Label->setText(LangText("Wybierz atrybut: ", "Select attribute: "));
    SetControlHint(ConjFlexAttr_ComboBox, LangText("Atrybut elastyczności", "Flexibility attribute"),
                   LangText("Atrybut, którego poziomy zmienia wykres", "The attribute whose levels the chart sweeps"));
    SetControlHint(ConjFlexChartCopy_Button,
                   LangText("Kopiuj wykres do schowka jako BMP", "Copy chart to clipboard as BMP"));
    CopyChart_MenuItem->setText(LangText("Kopiuj wykres do schowka jako BMP", "Copy chart to clipboard as BMP"));
    SaveChartPng_MenuItem->setText(LangText("Zapisz wykres jako PNG...", "Save chart as PNG..."));
    SaveChartPng_MenuItem->setToolTip(LangText("Obraz w wybranym rozmiarze (domyślnie dwa razy większy niż na ekranie)",
                                               "A picture at a chosen size (twice the screen's by default)"));
    SaveChartSvg_MenuItem->setText(LangText("Zapisz wykres jako SVG...", "Save chart as SVG..."));
    SaveChartSvg_MenuItem->setToolTip(
        LangText("Rysunek wektorowy, ostry w każdym rozmiarze", "A vector drawing, sharp at every size"));
    ConjFlexChart_Menu->setToolTipsVisible(true);
    ConjFlexChart_Menu->setAccessibleName(LangText("Wykres: kopiuj lub zapisz", "Chart: copy or save"));
    CopyAll_MenuItem->setText(
        LangText("Kopiuj cały scenariusz do schowka jako TXT", "Copy whole scenario to clipboard as TXT"));
    CopySelected_MenuItem->setText(
        LangText("Kopiuj wybrane oferty do schowka jako TXT", "Copy selected offers to clipboard as TXT"));
    SetControlHint(
        ConjFlex_Grid, LangText("Oferty na wykresie", "Offers in the chart"),
        LangText("Zaznacz oferty, których krzywe pokazuje wykres", "Tick the offers whose curves the chart shows"));
    SetControlHint(ConjFlex_Chart, LangText("Wykres elastyczności", "Flexibility chart"),
                   LangText("Udział oferty przy każdym poziomie atrybutu", "The offer's share at each level of the "
                                                                           "attribute"));
    ConjFlex_Label->setAccessibleName(LangText("Komunikat wykresu", "Chart message"));
    FillAttrList();
    if (!FCurves.empty()) {
        NameChart();
    }
}

void TKJVConjFlexView::RefreshGrids() {
    // Re-applies the user's grid look and then hides the active-row mark again, since the tick
    // grid never marks a current row.
    ApplyGridLook(*ConjFlex_Grid, FSession.User());
    ConjFlex_Grid->SetShowActiveRow(false);
}

void TKJVConjFlexView::FillCopyMenu(QMenu& AMenu) {
    AMenu.addAction(CopyAll_MenuItem);
    AMenu.addAction(CopySelected_MenuItem);
}

// Gives the header row of the scenario grid and of the tick grid the same user height, so that
// their offer rows line up.
void TKJVConjFlexView::ApplyHeaderHeights() {
    const int height = FSession.User().FRowSize;
    FScen.SetRowHeight(0, height);
    ConjFlex_Grid->SetRowHeight(0, height);
}

// The attribute names in the current language; the chosen entry stays.
void TKJVConjFlexView::FillAttrList() {
    // Entry e of the list is attribute e + 1: attribute 0 is left out.
    const kj::TKJConj& conj = *FSession.Project().FConj;
    const QSignalBlocker block(ConjFlexAttr_ComboBox);
    const int chosen = ConjFlexAttr_ComboBox->currentIndex();
    ConjFlexAttr_ComboBox->clear();
    for (int a = 1; a < conj.Count(); ++a) {
        ConjFlexAttr_ComboBox->addItem(Q(conj.At(a)->GetName()));
    }
    // Clamping keeps the earlier choice when it still exists: a choice of 3 with two entries
    // becomes 1, and an empty list or no earlier choice gives -1.
    ConjFlexAttr_ComboBox->setCurrentIndex(std::min(chosen, ConjFlexAttr_ComboBox->count() - 1));
}

int TKJVConjFlexView::FlexAttrIdx() const {
    const int entry = ConjFlexAttr_ComboBox->currentIndex();
    // Returns the attribute index for the chosen entry (entry 0 gives attribute 1), or -1 when
    // nothing is chosen or the entry lies past the project's attributes.
    return entry >= 0 && entry + 1 < FSession.Project().FConj->Count() ? entry + 1 : -1;
}

// ---- refresh ---------------------------------------------------------------------------------------------

void TKJVConjFlexView::RefreshView(bool ARebuild) {
    // The session gives the shown scenario's curves when it holds them or sweeps them at once; else the
    // chart says they are being calculated until FlexIn. Nothing while no scenario is shown.
    FBands.clear();
    // FBands was emptied first, so bands of an earlier attribute or scenario are never drawn;
    // bands are asked for only when the curves are already available.
    if (FSession.ScenMain() != nullptr && FSession.RequestFlex(FlexAttrIdx(), this) != nullptr) {
        AskBands();
    }
    // FillView rebuilds the tick column and draws or shows the message; the header heights are
    // applied after that rebuild.
    FillView(ARebuild);
    ApplyHeaderHeights();
}

// Runs when the session has the curves this view asked for: fetches the bands and redraws without
// rebuilding the tick column.
void TKJVConjFlexView::FlexIn() {
    AskBands();
    FillFlexView(false, true);
}

void TKJVConjFlexView::AskBands() {
    // Held or small: the bands come with the curves; else RangesIn draws them when they are in.
    const auto* bands = FSession.RequestFlexRanges(FlexAttrIdx(), this);
    // With no bands the chart is drawn with curves alone.
    FBands = bands != nullptr ? *bands : std::vector<std::vector<kj::TKJRange>>{};
}

void TKJVConjFlexView::RangesIn() {
    // Only reads the bands the session holds for the chosen attribute, without asking again, and
    // redraws.
    const auto* bands = FSession.FlexRangesFor(FlexAttrIdx());
    FBands = bands != nullptr ? *bands : std::vector<std::vector<kj::TKJRange>>{};
    FillFlexView(false, true);
}

void TKJVConjFlexView::FillView(bool ARebuild) {
    FillFlexView(true, true);
}

// A new attribute needs a new sweep, so the whole request-and-draw path runs again.
void TKJVConjFlexView::ConjFlexAttr_ComboBoxChange(int) {
    RefreshView(false);
}

// A tick is stored on the offer itself (FFlexSel), which DrawChart, the text copy and the next
// rebuild of the column read.
void TKJVConjFlexView::ConjFlex_GridCheckToggled(int ARow, int ACol, bool AChecked) {
    kj::TKJConjOffer* offer = RowOffer(ARow);
    // Ticks in any other column, or on rows with no offer such as the header, change nothing.
    if (ACol != kSelCol || offer == nullptr) {
        return;
    }
    offer->FFlexSel = AChecked;
    if (FSession.FlexResult(FlexAttrIdx()) == nullptr && !FSession.FlexPending()) {
        RefreshView(false); // a cancelled sweep is asked for again
        return;
    }
    // When the sweep is still running, this redraw shows the calculating message; when it is held,
    // it redraws the curves for the new set of ticks.
    FillFlexView(false, true);
}

// Mirrors the scenario grid: the same row count and fixed rows, the chart glyph in the header, and
// a tick box with a hint for each row that has an offer.
void TKJVConjFlexView::BuildSelectionColumn() {
    TKJVGrid& grid = *ConjFlex_Grid;
    const TKJVGrid& scen = FScen;
    const kj::TKJConjScenario* shown = FSession.ScenMain();
    {
        TKJVGridUpdate lock(grid);
        if (shown == nullptr) {
            // With no scenario the grid shrinks to a single cell with nothing in it.
            grid.Reset(1, 1, 0, 0);
        } else {
            grid.Reset(scen.RowCount(), 1, scen.FixedRows(), 0);
            grid.SetColWidth(kSelCol, kSelWidth);
            grid.SetImage(0, kSelCol, ChartGlyph());
            grid.SetHint(0, kSelCol, LangText("Oferty na wykresie", "Offers in the chart"));
            grid.SetRowHeight(0, scen.RowHeight(0));
            for (int r = 1; r < scen.RowCount(); ++r) {
                const kj::TKJConjOffer* offer = RowOffer(r);
                if (offer != nullptr) {
                    grid.AddCheckBox(r, kSelCol, offer->FFlexSel);
                    // The hint numbers the offer by its grid row, so the offer in row 1 is called
                    // offer 1.
                    grid.SetHint(r, kSelCol,
                                 LangText("Pokaż ofertę %1 na wykresie", "Show offer %1 in the chart").arg(r));
                }
            }
            CopyOfferRowHeights(grid, scen, 0);
        }
    }
    // The width is fixed after the update lock ends, to the column plus the frame on both sides.
    grid.setFixedWidth(kSelWidth + 2 * grid.frameWidth());
    FollowScenarioGrid(grid, scen, 0);
}

// The message depends on the case, checked in this order: no attribute to vary; fewer than two
// active offers; a sweep still running or cancelled; otherwise the chart is drawn. The chart is
// shown only when DrawChart made at least one curve, so with a sweep ready and no offer ticked the
// label keeps its request to select offers.
void TKJVConjFlexView::FillFlexView(bool ARebuildSel, bool ADraw) {
    if (ARebuildSel) {
        BuildSelectionColumn();
    }
    const kj::TKJConjScenario* shown = FSession.ScenMain();
    bool drawn = false;
    if (FlexAttrIdx() < 0) {
        ConjFlex_Label->setText(
            LangText("Projekt ma tylko jeden atrybut (markę): nie ma czego zmieniać na wykresie elastyczności.",
                     "The project has only one attribute (the brand): there is nothing for a flexibility chart to "
                     "vary."));
    } else {
        ConjFlex_Label->setText(LangQStr("[PL]Zaznacz ofertę lub oferty![EN]Select product(s)!"));
        if (ADraw && shown != nullptr) {
            if (shown->GetActiveCount() < 2) {
                ConjFlex_Label->setText(
                    LangQStr("[PL]Aby policzyć elastyczność, w scenariuszu muszą być aktywne co najmniej dwie "
                             "oferty![EN]At least two products should be set active in scenario to calculate a "
                             "flexibility!"));
            } else if (FSession.FlexResult(FlexAttrIdx()) == nullptr) {
                // The sweep runs on the worker (the status line shows its progress), or was cancelled.
                ConjFlex_Label->setText(FSession.FlexPending()
                                            ? LangText("Liczenie elastyczności…", "Calculating flexibility…")
                                            : LangText("Elastyczność nie została policzona (anulowano).",
                                                       "The flexibility was not calculated (cancelled)."));
            } else {
                DrawChart();
                drawn = !FCurves.empty();
            }
        }
    }
    // Any case that does not draw also removes the old series, so a hidden chart never keeps stale
    // curves.
    if (!drawn) {
        ClearChart();
    }
    ShowChart(drawn);
}

// ---- the chart -------------------------------------------------------------------------------------------

void TKJVConjFlexView::ClearChart() {
    // Stopping the timer keeps a tip for a removed curve from appearing after the redraw.
    FTipTimer->stop();
    FChart->removeAllSeries();
    FCurves.clear();
    FBandCount = 0;
}

// Expects a shown scenario, a valid attribute and a held sweep result, all of which FillFlexView
// checks before calling. Builds one curve, and a band when bands are held, for each ticked offer,
// then fits the value axis.
void TKJVConjFlexView::DrawChart() {
    ClearChart();
    const kj::TKJConjScenario& shown = *FSession.ScenMain();
    const kj::TKJConj& conj = *FSession.Project().FConj;
    const int a = FlexAttrIdx();
    const kj::TKJConjAttr& attr = *conj.At(a);
    const kj::TKJConjAttr& brandAttr = *conj.At(0);
    const int levels = attr.FLvlCount;

    // Level labels name the categories; two levels with the same label still get a place each.
    QStringList categories;
    for (int f = 0; f < levels; ++f) {
        QString label = Q(attr.GetLvlLabelEx(f));
        // QBarCategoryAxis keys categories by text, so repeated labels get zero-width spaces: two
        // levels both labelled "1" become "1" and "1" plus one invisible character, still looking
        // alike.
        while (categories.contains(label)) {
            label += QChar(0x200B);
        }
        categories << label;
    }
    FAxisX->clear();
    FAxisX->append(categories);

    const std::vector<std::vector<double>>& flex = FSession.FlexResult(a)->FPrefArr; // FillFlexView made sure of it
    double largest = 0;
    for (int i = 0; i < shown.Count(); ++i) {
        const kj::TKJConjOffer& offer = *shown.Offer(i);
        if (!offer.FFlexSel) {
            continue;
        }
        const auto ii = static_cast<std::size_t>(i);
        const int brand = offer.GetBrandLvl();
        std::vector<std::optional<double>> points;
        // The x coordinate of each point is the level's index, which is the position of its
        // category on the axis.
        for (int f = 0; f < levels; ++f) {
            if (!attr.IsAllowed(brand, f)) {
                points.emplace_back(); // a gap: the brand cannot take this level
                continue;
            }
            const auto fi = static_cast<std::size_t>(f);
            // Shares are stored as fractions and drawn as percent; a level missing from the result
            // is drawn at 0.
            const double value = ii < flex.size() && fi < flex[ii].size() ? flex[ii][fi] * 100 : 0.0;
            points.emplace_back(value);
            largest = std::max(largest, value);
        }
        // The band is added with the same colour index as the curve that follows, since FCurves
        // has not yet grown.
        AddBand(i, points, static_cast<int>(FCurves.size()));
        // The curve's title is the label of the offer's brand level, its first attribute level;
        // PointHovered looks curves up by this title.
        AddCurve(Q(brandAttr.GetLvlLabel(offer.FAttrLvl.empty() ? 0.0 : offer.FAttrLvl[0])), points,
                 static_cast<int>(FCurves.size()));
        // Band tops count toward the largest value, so the axis fits the bands as well as the
        // curves.
        if (ii < FBands.size()) {
            for (std::size_t f = 0; f < FBands[ii].size(); ++f) {
                if (FBands[ii][f].Valid()) {
                    largest = std::max(largest, FBands[ii][f].FHigh * 100);
                }
            }
        }
    }
    // For example, a largest value of 37.2 gives 37.2 × 1.05 = 39.06, rounded up to 40, and
    // AxisStep(40) gives lines every 5.
    const double top = AxisMaxFor(largest);
    FAxisY->setRange(0, top);
    FAxisY->setTickInterval(AxisStep(top));
    NameChart();
}

// Titles the axes and the chart from the chosen attribute, the scenario's name and the count of
// drawn curves; does nothing without a scenario or attribute.
void TKJVConjFlexView::NameChart() {
    const kj::TKJConjScenario* shown = FSession.ScenMain();
    const int a = FlexAttrIdx();
    if (shown == nullptr || a < 0) {
        return;
    }
    const kj::TKJConjAttr& attr = *FSession.Project().FConj->At(a);
    // The unit of a numeric attribute is what its values are written with ("zł", "ml").
    QString unit;
    // Only a numeric attribute has a prefix and postfix; joined and trimmed, a non-empty result is
    // added to the axis title in square brackets.
    if (const kj::TKJConjAttrNUM* num = attr.AsNUM()) {
        unit = (Q(num->FPrefix) + Q(num->FPostfix)).trimmed();
    }
    FAxisX->setTitleText(unit.isEmpty() ? Q(attr.GetName())
                                        : Q(attr.GetName()) + QStringLiteral(" [") + unit + QLatin1Char(']'));
    FAxisY->setTitleText(LangText("Udział w preferencjach [%]", "Preference share [%]"));
    // The count of curves picks the noun form in each language.
    const std::string offers = yac::CountedNoun(static_cast<long long>(FCurves.size()), {"oferta", "oferty", "ofert"},
                                                {"offer", "offers", "offers"});
    FChart->setTitle(
        LangText("Elastyczność: %1 (%2)", "Flexibility: %1 (%2)").arg(Q(yac::LangStr(shown->FName)), LangQStr(offers)));
}

// Stores the curve's title and points in FCurves and draws it as one or more line series of one
// colour.
void TKJVConjFlexView::AddCurve(const QString& ATitle, const std::vector<std::optional<double>>& APoints,
                                int AColorIdx) {
    TCurve curve;
    curve.FTitle = ATitle;
    curve.FPoints = APoints;
    const QColor color = CurveColor(AColorIdx);
    // Every new segment gets the same pen, markers and axes, and its own hover link; the lambda
    // captures the title by value, since the series outlives this call.
    const auto newSegment = [&] {
        auto* series = new QLineSeries();
        series->setName(ATitle);
        QPen pen(color);
        pen.setWidth(2);
        series->setPen(pen);
        series->setPointsVisible(true);
        series->setMarkerSize(7);
        FChart->addSeries(series);
        series->attachAxis(FAxisX);
        series->attachAxis(FAxisY);
        connect(series, &QLineSeries::hovered, this,
                [this, ATitle](const QPointF& APoint, bool AState) { PointHovered(ATitle, APoint, AState); });
        curve.FSegments.push_back(series);
        return series;
    };
    // Qt's lines cannot skip a point: every run of allowed levels is its own line of the same colour.
    QLineSeries* segment = nullptr;
    // For points 5, gap, 7, 8 this makes two series, {(0, 5)} and {(2, 7), (3, 8)}; a run of one
    // point shows as a lone marker.
    for (std::size_t f = 0; f < APoints.size(); ++f) {
        if (!APoints[f]) {
            segment = nullptr;
            continue;
        }
        if (segment == nullptr) {
            segment = newSegment();
        }
        segment->append(static_cast<double>(f), *APoints[f]);
    }
    if (curve.FSegments.empty()) {
        newSegment(); // a curve with no allowed level keeps its place in the legend
    }
    // One legend entry per curve.
    for (std::size_t s = 1; s < curve.FSegments.size(); ++s) {
        for (QLegendMarker* marker : FChart->legend()->markers(curve.FSegments[s])) {
            marker->setVisible(false);
        }
    }
    FCurves.push_back(std::move(curve));
}

// Adds a shaded area between each level's low and high bound for one offer, in the curve's colour
// at a lower alpha; does nothing when no bands are held for that offer.
void TKJVConjFlexView::AddBand(int AOffer, const std::vector<std::optional<double>>& APoints, int AColorIdx) {
    const auto oi = static_cast<std::size_t>(AOffer);
    if (oi >= FBands.size()) {
        return;
    }
    const std::vector<kj::TKJRange>& ranges = FBands[oi];
    QColor color = CurveColor(AColorIdx);
    color.setAlpha(60);
    QLineSeries* upper = nullptr;
    QLineSeries* lower = nullptr;
    // Closes the current run: wraps its upper and lower lines in an area series, hides its legend
    // marker, counts it in FBandCount, and starts over. Does nothing when no run is open.
    const auto close = [&] {
        if (upper == nullptr) {
            return;
        }
        auto* band = new QAreaSeries(upper, lower);
        band->setBrush(color);
        band->setPen(Qt::NoPen);
        FChart->addSeries(band);
        band->attachAxis(FAxisX);
        band->attachAxis(FAxisY);
        for (QLegendMarker* marker : FChart->legend()->markers(band)) {
            marker->setVisible(false);
        }
        ++FBandCount;
        upper = nullptr;
        lower = nullptr;
    };
    // Like the curves, one band per run of allowed levels.
    for (std::size_t f = 0; f < APoints.size(); ++f) {
        // A run also ends where the curve has a gap or the bound is missing or not valid: valid
        // bounds at levels 0 and 1 with an invalid one at level 2 give one band over levels 0 to
        // 1.
        if (!APoints[f] || f >= ranges.size() || !ranges[f].Valid()) {
            close();
            continue;
        }
        if (upper == nullptr) {
            upper = new QLineSeries(this);
            lower = new QLineSeries(this);
        }
        upper->append(static_cast<double>(f), ranges[f].FHigh * 100);
        lower->append(static_cast<double>(f), ranges[f].FLow * 100);
    }
    // The last run is closed after the loop, since it may reach the final level.
    close();
}

// Switches the stack between chart and message; the copy button is enabled only with the chart,
// and the copy and save calls check ChartShown as well.
void TKJVConjFlexView::ShowChart(bool AShow) {
    FChartStack->setCurrentWidget(AShow ? static_cast<QWidget*>(ConjFlex_Chart) : ConjFlex_Label);
    ConjFlexChartCopy_Button->setEnabled(AShow);
}

// Shows a delayed tip with the curve's title and value when the mouse rests on a drawn point. Any
// earlier tip and pending timer are dropped first.
void TKJVConjFlexView::PointHovered(const QString& ATitle, const QPointF& APoint, bool AState) {
    FTipTimer->stop();
    QToolTip::hideText();
    if (!AState) {
        return;
    }
    // The tip belongs to a point, not to the line between two points.
    const double level = std::round(APoint.x());
    // The hovered position may lie on the line between levels: x = 1.15 rounds to level 1 and
    // counts as on the point, while x = 1.3 is 0.3 away and gets no tip.
    if (std::fabs(APoint.x() - level) > kOnPoint) {
        return;
    }
    for (const TCurve& curve : FCurves) {
        if (curve.FTitle != ATitle || level < 0 || level >= static_cast<double>(curve.FPoints.size())) {
            continue;
        }
        const std::optional<double>& value = curve.FPoints[static_cast<std::size_t>(level)];
        // The height must also match, within 5% of the axis top or 0.5, whichever is larger; with
        // an axis of 40 that is 2 points. Curves that share a title are each tried until one has a
        // point there.
        if (value && std::fabs(*value - APoint.y()) <= std::max(FAxisY->max() * 0.05, 0.5)) {
            FTipText = PointTip(ATitle, *value);
            FTipTimer->start();
            return;
        }
    }
}

// Writes the value with at most two decimals in the locale's decimal mark, with thousands grouped,
// after the curve's title.
QString TKJVConjFlexView::PointTip(const QString& ATitle, double AValue) {
    // "#,##0.##": at most two decimals, none when they are zero.
    QString number = Q(xr::FloatToFixedStr(AValue, 2));
    const QChar mark = QLatin1Char(xr::DecimalMark());
    // Trailing zeros are cut only after a decimal mark: a text of "12.50" becomes "12.5", and
    // "30.00" becomes "30." and then "30". Text without a mark is left alone.
    if (number.contains(mark)) {
        while (number.endsWith(QLatin1Char('0'))) {
            number.chop(1);
        }
        if (number.endsWith(mark)) {
            number.chop(1);
        }
    }
    // Thousands separated by the other mark, as the locale writes them (a share never needs one).
    const QChar thousands = mark == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    int end = number.indexOf(mark);
    if (end < 0) {
        end = static_cast<int>(number.size());
    }
    const int first = number.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Marks go every three digits leftward from the decimal mark, never before the first digit:
    // "1234.5" becomes "1,234.5", and "-1234" becomes "-1,234" because the sign is skipped.
    for (int pos = end - 3; pos > first; pos -= 3) {
        number.insert(pos, thousands);
    }
    return ATitle + QLatin1Char(' ') + number + QLatin1Char('%');
}

// The top is at least 1, so an all-zero chart still has a range. Without the small subtraction, a
// product that comes out as 21.000000000004 would round up to 22 instead of 21.
double TKJVConjFlexView::AxisMaxFor(double ALargest) {
    // A product that is a whole number but for the last bits of its binary fraction keeps that number.
    return std::max(1.0, std::ceil(ALargest * kAxisHeadroom - 1e-9));
}

QStringList TKJVConjFlexView::CurveTitles() const {
    QStringList titles;
    for (const TCurve& curve : FCurves) {
        titles << curve.FTitle;
    }
    return titles;
}

// Returns a copy of the drawn points of one curve, or an empty list for an index outside the drawn
// curves.
std::vector<std::optional<double>> TKJVConjFlexView::CurvePoints(int ACurve) const {
    return ACurve >= 0 && static_cast<std::size_t>(ACurve) < FCurves.size()
               ? FCurves[static_cast<std::size_t>(ACurve)].FPoints
               : std::vector<std::optional<double>>();
}

double TKJVConjFlexView::AxisMax() const {
    return FAxisY->max();
}

bool TKJVConjFlexView::ChartShown() const {
    return FChartStack->currentWidget() == ConjFlex_Chart;
}

// ---- copies ------------------------------------------------------------------------------------------------

TKJVExportTables TKJVConjFlexView::ExportTables() const {
    // Gives one table, titled with the attribute's name, when a scenario is shown and the chosen
    // attribute's sweep is held; otherwise the list is empty.
    TKJVExportTables tables;
    const kj::TKJConjScenario* shown = FSession.ScenMain();
    const int a = FlexAttrIdx();
    // FlexAttrIdx gives -1 or at least 1, so the test a > 0 only rules out the no-attribute case.
    const kj::TKJSimResult* sweep = a > 0 ? FSession.FlexResult(a) : nullptr;
    if (shown != nullptr && sweep != nullptr) {
        const kj::TKJConjAttr& attr = *FSession.Project().FConj->At(a);
        tables.emplace_back(LangText("Elastyczność", "Flexibility").toStdString() + " " + attr.GetName(),
                            kj::NumberedRows(kj::FlexTable(*shown, *sweep, attr, *FSession.Project().FVars)));
    }
    return tables;
}

// Builds tab-separated text: the scenario's attribute cells for each offer, followed by the
// sweep's columns when a sweep is held. With ASelOnly, offers without a tick are left out.
QString TKJVConjFlexView::FlexCopyText(bool ASelOnly) const {
    const TKJVGrid& scen = FScen;
    const kj::TKJConjScenario* shown = FSession.ScenMain();
    const int a = FlexAttrIdx();
    const kj::TKJConjAttr* attr = a > 0 ? FSession.Project().FConj->At(a) : nullptr;
    const kj::TKJSimResult* sweep = a > 0 ? FSession.FlexResult(a) : nullptr;
    const kj::TKJVars& vars = *FSession.Project().FVars;
    std::vector<QStringList> rows;
    QStringList header = ScenarioAttrCells(scen, 0);
    if (shown == nullptr || attr == nullptr || sweep == nullptr) {
        // No curves (or not yet): the attribute names and the offers' levels alone.
        rows.push_back(header);
        // Row i + 1 of the scenario grid holds offer i, since row 0 is the header.
        for (int i = 0; shown != nullptr && i < shown->Count(); ++i) {
            if (!ASelOnly || shown->Offer(i)->FFlexSel) {
                rows.push_back(ScenarioAttrCells(scen, i + 1));
            }
        }
        return JoinTabText(rows) + WeightAndFilterLine(FSession.Project());
    }
    const kj::TKJResultTable table = kj::FlexTable(*shown, *sweep, *attr, vars);
    for (int f = 0; f < table.ColCount(); ++f) {
        header << QString::fromStdString(table.Header(f));
    }
    rows.push_back(header);
    for (int i = 0; i < table.RowCount(); ++i) {
        const kj::TKJConjOffer& offer = *shown->Offer(i);
        if (ASelOnly && !offer.FFlexSel) {
            continue;
        }
        QStringList cells = ScenarioAttrCells(scen, i + 1);
        for (const kj::TKJCell& cell : table.FRows[static_cast<std::size_t>(i)]) {
            // An offer that is not active has no share, so each of its sweep cells reads "-".
            cells << (offer.FActive ? CellText(cell) : QStringLiteral("-"));
        }
        rows.push_back(cells);
    }
    return JoinTabText(rows) + QString::fromStdString(table.NotesLine());
}

// The default picture is twice the chart's on-screen size in each direction.
QSize TKJVConjFlexView::DefaultPictureSize() const {
    return ConjFlex_Chart->size() * 2;
}

// Saves the chart on a white background, putting both earlier backgrounds back whether or not the
// save succeeds.
bool TKJVConjFlexView::SaveChartTo(const std::string& APath, const QSize& ASize, std::string* AError) {
    const QBrush chartBack = FChart->backgroundBrush();
    const QBrush viewBack = ConjFlex_Chart->backgroundBrush();
    FChart->setBackgroundBrush(Qt::white);
    ConjFlex_Chart->setBackgroundBrush(Qt::white);
    const bool saved = SaveWidgetPicture(*ConjFlex_Chart, APath, ASize, AError);
    FChart->setBackgroundBrush(chartBack);
    ConjFlex_Chart->setBackgroundBrush(viewBack);
    return saved;
}

// A PNG needs a size, asked for with the default size already filled in; an SVG uses the default
// size without asking. Cancelling either dialog ends the call with nothing saved.
void TKJVConjFlexView::SaveChartAs(bool ASvg) {
    if (!ChartShown()) {
        return;
    }
    QSize size = DefaultPictureSize();
    if (!ASvg) {
        // The size is taken exactly as typed ("1600x900") or refused.
        const std::optional<std::string> typed = xr::AskText(
            yac::LangStr("[PL]Zapisz wykres jako PNG[EN]Save chart as PNG"),
            yac::LangStr("[PL]Rozmiar w pikselach (szerokość x wysokość):[EN]Size in pixels (width x height):"),
            std::to_string(size.width()) + "x" + std::to_string(size.height()));
        if (!typed) {
            return;
        }
        // Splits on a lower-case x after trimming, and each part is trimmed too: "1600 x 900"
        // passes, while "1600X900" leaves a single part and is refused.
        const QStringList parts = QString::fromStdString(*typed).trimmed().split(QLatin1Char('x'));
        bool okW = false;
        bool okH = false;
        const int width = parts.size() == 2 ? parts[0].trimmed().toInt(&okW) : 0;
        const int height = parts.size() == 2 ? parts[1].trimmed().toInt(&okH) : 0;
        // Both numbers must parse and lie between 16 and 16000 pixels; anything else shows the
        // typed text back in the error.
        if (!okW || !okH || width < 16 || height < 16 || width > 16000 || height > 16000) {
            xr::ShowErrorBox(
                yac::LangStr("[PL]Rozmiar \"" + *typed +
                             "\" odrzucony: podaj szerokość x wysokość, od 16 do 16000 pikseli[EN]Size \"" + *typed +
                             "\" refused: give width x height, 16 to 16000 pixels"));
            return;
        }
        size = QSize(width, height);
    }
    const std::string extension = ASvg ? "svg" : "png";
    const std::optional<std::string> path =
        xr::AskSaveFileName(ASvg ? yac::LangStr("[PL]Zapisz wykres jako SVG[EN]Save chart as SVG")
                                 : yac::LangStr("[PL]Zapisz wykres jako PNG[EN]Save chart as PNG"),
                            FSession.Project().FProjectFolder, ASvg ? "SVG" : "PNG", extension);
    if (!path) {
        return;
    }
    std::string error;
    if (!SaveChartTo(*path, size, &error)) {
        xr::ShowErrorBox(yac::LangStr(error));
    }
}

// Grabs the chart view at its on-screen size on a white background, puts both backgrounds back,
// and places the image on the clipboard.
void TKJVConjFlexView::CopyChartToClipboard() {
    if (!ChartShown()) {
        return;
    }
    // The picture goes on a white background, whatever the chart's own look.
    const QBrush chartBack = FChart->backgroundBrush();
    const QBrush viewBack = ConjFlex_Chart->backgroundBrush();
    FChart->setBackgroundBrush(Qt::white);
    ConjFlex_Chart->setBackgroundBrush(Qt::white);
    const QImage image = ConjFlex_Chart->grab().toImage();
    FChart->setBackgroundBrush(chartBack);
    ConjFlex_Chart->setBackgroundBrush(viewBack);
    QGuiApplication::clipboard()->setImage(image);
}

} // namespace kjv
