#pragma once

// The Flexibility tab of the conjoint window: how the share of the ticked offers would move if one
// attribute of each offer, on its own, took each of the attribute's levels. Beside the scenario grid a
// narrow column of check boxes (the ticks live in the offers, FFlexSel) chooses the offers; the chart
// draws one line per ticked offer over the attribute's levels, with gaps where the offer's brand does
// not allow a level. The tool panel chooses the attribute and copies the chart as a picture; the copy
// menu copies the curves of all or of the ticked offers as text.

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "model/analysis/KJBootstrap.h"
#include "windows/conjoint/KJVConjResultView.h"

class QAction;
class QBarCategoryAxis;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QStackedWidget;
class QTimer;
class QToolButton;
class QValueAxis;

namespace kjv {

class TKJVConjFlexView final : public TKJVConjResultView {
    Q_OBJECT

public:
    TKJVConjFlexView(const TKJVConjPane& APane, QWidget* AParent);

    void RefreshView(bool ARebuild) override;
    void FillView(bool ARebuild) override;
    void SetLangSet() override;
    void RefreshGrids() override;
    void FormShow() override;
    QString TabCaption() const override;
    QString ScenarioGroupCaption() const override;
    QWidget* ToolPanel() const override { return FToolPanel; }
    void FillCopyMenu(QMenu& AMenu) override;
    TKJVExportTables ExportTables() const override;
    void ApplyHeaderHeights() override;

    // The attribute whose levels are swept (index into the model's attributes), or -1 when the project
    // has no attribute besides the brand.
    int FlexAttrIdx() const;
    // Rebuilds the selection column (ARebuildSel) and draws the chart (ADraw) from the last results.
    void FillFlexView(bool ARebuildSel, bool ADraw);

    // The curves as tab-separated text: every offer (or only the ticked ones), every level of the
    // attribute; then a line feed and the weight and filter descriptions.
    QString FlexCopyText(bool ASelOnly) const;
    // Puts the chart on the clipboard as a picture on a white background.
    void CopyChartToClipboard();
    // Asks for the file (and for a PNG the size) and saves the chart there.
    void SaveChartAs(bool ASvg);
    // Saves the chart on a white background: PNG at ASize or SVG, by APath's extension; false with
    // AError when it cannot be written. The default PNG size is twice the chart's size on screen.
    bool SaveChartTo(const std::string& APath, const QSize& ASize, std::string* AError);
    QSize DefaultPictureSize() const;

    // What the chart shows (read by tests): the title of every curve, in order; the vertical axis's
    // maximum; whether the chart (rather than the message) is shown.
    QStringList CurveTitles() const;
    double AxisMax() const;
    bool ChartShown() const;
    // How many confidence bands the chart draws (one per run of allowed levels of a curve, while the
    // window shows ranges).
    int BandCount() const { return FBandCount; }
    // The points of curve ACurve, one per level: the share in percent, or nothing at a gap.
    std::vector<std::optional<double>> CurvePoints(int ACurve) const;
    // The tip of a point: the curve's title, a blank, the value ("#,##0.##") and "%".
    static QString PointTip(const QString& ATitle, double AValue);
    // The smallest whole number at least 5 % above the largest plotted value, so that the highest point
    // is drawn whole (at least 1, so an all-zero chart still has an axis).
    static double AxisMaxFor(double ALargest);

    // Controls (named as in the window's design; read by tests).
    QWidget* ConjFlex_Page = nullptr;
    QWidget* FToolPanel = nullptr;
    QLabel* ConjFlexAttr_Label = nullptr;
    QComboBox* ConjFlexAttr_ComboBox = nullptr;
    QToolButton* ConjFlexChartCopy_Button = nullptr;
    QMenu* ConjFlexChart_Menu = nullptr; // the chart button's menu: copy, save as PNG, save as SVG
    QAction* CopyChart_MenuItem = nullptr;
    QAction* SaveChartPng_MenuItem = nullptr;
    QAction* SaveChartSvg_MenuItem = nullptr;
    TKJVGrid* ConjFlex_Grid = nullptr;
    QStackedWidget* FChartStack = nullptr;
    QChartView* ConjFlex_Chart = nullptr;
    QLabel* ConjFlex_Label = nullptr;
    QAction* CopyAll_MenuItem = nullptr;
    QAction* CopySelected_MenuItem = nullptr;

protected:
    void RangesIn() override;

private:
    struct TCurve {
        QString FTitle;
        std::vector<std::optional<double>> FPoints;
        std::vector<QLineSeries*> FSegments; // one line per run of allowed levels
    };

    // The sweep asked for ended on the worker: its bands are asked for and the chart drawn (or, cancelled,
    // the chart says so).
    void FlexIn();
    // Asks the session for the confidence bands of the curves held (FBands; empty while they run).
    void AskBands();
    void ConjFlexAttr_ComboBoxChange(int AIndex);
    void ConjFlex_GridCheckToggled(int ARow, int ACol, bool AChecked);
    void FillAttrList();
    void BuildSelectionColumn();
    void DrawChart();
    // The chart's title (the scenario and how many offers it shows) and its axis titles.
    void NameChart();
    void ClearChart();
    void AddCurve(const QString& ATitle, const std::vector<std::optional<double>>& APoints, int AColorIdx);
    // The band of offer AOffer's ranges around its curve (levels where APoints has a value), in the
    // curve's colour, translucent.
    void AddBand(int AOffer, const std::vector<std::optional<double>>& APoints, int AColorIdx);
    void ShowChart(bool AShow);
    void PointHovered(const QString& ATitle, const QPointF& APoint, bool AState);

    QChart* FChart = nullptr;
    QValueAxis* FAxisY = nullptr;
    QBarCategoryAxis* FAxisX = nullptr;
    std::vector<TCurve> FCurves;
    // Per offer and level the curves' ranges (empty while ranges are not shown).
    std::vector<std::vector<kj::TKJRange>> FBands;
    int FBandCount = 0;
    QTimer* FTipTimer = nullptr;
    QString FTipText;
};

} // namespace kjv
