#pragma once

// The Sensitivity tab of the conjoint window: for the offer chosen in the scenario grid, its share at every
// level of every attribute the brand allows, the other offers and attributes as they are. A tornado chart
// shows one bar per attribute from its lowest to its highest share around the current share (widest
// first); the table below lists every level with its share and, when the project has a numeric price, the
// willingness to pay. With the window's ranges on, each bar's end carries its interval and the table its low
// and high (first choice only; under another rule the tool panel says there are none). The tool panel names
// the offer and opens the optimiser.

#include <QString>

#include "model/analysis/KJSensitivity.h"
#include "windows/conjoint/KJVConjResultView.h"

class QAction;
class QLabel;
class QPushButton;
class QSplitter;

namespace kjv {

class TKJVTornado;

class TKJVConjSensView final : public TKJVConjResultView {
    Q_OBJECT

public:
    TKJVConjSensView(const TKJVConjPane& APane, QWidget* AParent);

    void RefreshView(bool ARebuild) override;
    void FillView(bool ARebuild) override;
    void SetLangSet() override;
    void RefreshGrids() override;
    QString TabCaption() const override;
    QString ScenarioGroupCaption() const override;
    QWidget* ToolPanel() const override { return FToolPanel; }
    void FillCopyMenu(QMenu& AMenu) override;
    TKJVExportTables ExportTables() const override;
    void ApplyHeaderHeights() override;

    // The offer the tab shows: the scenario grid's current row when it holds an active offer, else the
    // shown scenario's first active offer; -1 without any.
    int ChosenOffer() const;
    const kj::TKJSensitivity& Sensitivity() const { return FSens; }
    // The table as tab-separated text with the weight and filter line.
    QString TableCopyText() const;
    // Opens the optimiser for the chosen offer.
    void OpenOptimizer();

    QWidget* ConjSens_Page = nullptr;
    QWidget* FToolPanel = nullptr;
    QLabel* ConjSensOffer_Label = nullptr;
    QLabel* ConjSensRanges_Label = nullptr; // ranges on under a rule without them
    QPushButton* ConjSensOptimize_Button = nullptr;
    QSplitter* FSplitter = nullptr;
    TKJVTornado* ConjSens_Chart = nullptr;
    TKJVGrid* ConjSens_Grid = nullptr;
    QAction* CopyTable_MenuItem = nullptr;

private:
    void FillTable();
    void DrawChart();

    kj::TKJSensitivity FSens;
    int FShownOffer = -1;
    bool FWorking = false; // the figures of the offer are computed on the session's worker
    int FRequests = 0;     // the refreshes asked for so far: only the last one's answer is shown
};

} // namespace kjv
