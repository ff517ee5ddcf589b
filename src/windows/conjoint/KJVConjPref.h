#pragma once

// The Preferences tab of the conjoint window: beside the scenario grid, row by row, each offer's share
// with a bar, its brand's difference against the compared scenario and (optionally) its three mean
// utilities; to the right the product groups' shares and the user report preview as sub-tabs.

#include <optional>

#include <QString>

#include "model/results/KJResultTable.h"
#include "windows/conjoint/KJVConjResultView.h"

class QAction;
class QCheckBox;
class QSplitter;
class QTabWidget;

namespace kjv {

class TKJVGrid;
class TKJVConjUserRepPage;

class TKJVConjPrefView final : public TKJVConjResultView {
public:
    TKJVConjPrefView(const TKJVConjPane& APane, QWidget* AParent);

    void RefreshView(bool ARebuild) override;
    void FillView(bool ARebuild) override;

protected:
    void ResultsIn(bool ARebuild) override;
    void RangesIn() override;

public:
    void SetLangSet() override;
    void RefreshGrids() override;
    void FormShow() override;
    QString TabCaption() const override;
    QString ScenarioGroupCaption() const override;
    QWidget* ToolPanel() const override { return FToolPanel; }
    void FillCopyMenu(QMenu& AMenu) override;
    TKJVExportTables ExportTables() const override;
    void ApplyHeaderHeights() override;

    void FillPrefGrid();
    void FillGroupGrid();
    // The sub-tab area is shown when a product group exists or the project allows the user report.
    void UpdateSubTabs();

    // The two copy texts: the tables as tab-separated text, a line feed, the weight and filter
    // descriptions.
    QString ScenarioCopyText() const;
    QString GroupsCopyText() const;

    // A share or difference as shown: × 100, two decimals, the locale's mark, "%" (a positive
    // difference with "+").
    static QString ShareText(double AValue, bool AWithSign = false);
    // The bar scale of a scenario whose largest share is AMaxPref: min(round(AMaxPref × 100) + 10, 100).
    static int BarScale(double AMaxPref);

    // Controls (read by tests).
    QWidget* ConjPref_Page = nullptr;
    QWidget* FToolPanel = nullptr;
    QCheckBox* ShowAU_CheckBox = nullptr;
    TKJVGrid* ConjPref_Grid = nullptr;
    QSplitter* ConjPref_Splitter = nullptr;
    QTabWidget* ConjPrefSub_PageControl = nullptr;
    QWidget* ConjGrp_Page = nullptr;
    TKJVGrid* ConjPrefGroup_Grid = nullptr;
    TKJVConjUserRepPage* ConjRep_Page = nullptr;
    QAction* CopyScenario_MenuItem = nullptr;
    QAction* CopyGroups_MenuItem = nullptr;

private:
    void ShowAU_CheckBoxClick();
    void FitGridWidth(TKJVGrid& AGrid, int AExtra);
    // Gives the shares grid what its columns need (the groups keep a third), until the user drags.
    void FitPrefPane();
    void resizeEvent(QResizeEvent* AEvent) override;

    bool FPrefDragged = false;

    std::optional<kj::TKJGroupsTable> FGroupsTable; // what the group grid shows; nothing without groups
};

} // namespace kjv
