#pragma once

// The Comparison tab of the conjoint window: the switching table between the shown scenario (one row
// per offer, beside the scenario grid) and the compared one (one column per offer, its description
// written upwards in the header): the percentage of the sample that prefers the row's offer in the
// shown scenario and the column's offer in the compared one. Cells of two offers of one brand are
// tinted. While nothing is compared a prompt stands in for the table.

#include <optional>

#include <QString>

#include "model/results/KJResultTable.h"
#include "windows/conjoint/KJVConjResultView.h"

class QAction;
class QLabel;
class QStackedWidget;

namespace kjv {

class TKJVConjCompView final : public TKJVConjResultView {
    Q_OBJECT

public:
    TKJVConjCompView(const TKJVConjPane& APane, QWidget* AParent);

    void RefreshView(bool ARebuild) override;
    void FillView(bool ARebuild) override;
    void SetLangSet() override;
    void RefreshGrids() override;
    QString TabCaption() const override;
    QString ScenarioGroupCaption() const override;
    void FillCopyMenu(QMenu& AMenu) override;
    TKJVExportTables ExportTables() const override;
    void ApplyHeaderHeights() override;

    void FillCompGrid();
    // The comparison table as tab-separated text, the scenario's attribute columns first (a compared
    // offer's description on one line, " / " between its levels); then a line feed and the weight and
    // filter descriptions.
    QString CompCopyText() const;
    // Whether the table (rather than the prompt) is shown.
    bool TableShown() const;

    // Controls (named as in the window's design; read by tests).
    QWidget* ConjComp_Page = nullptr;
    TKJVGrid* ConjComp_Grid = nullptr;
    QLabel* ConjComp_Label = nullptr;
    QAction* CopyComp_MenuItem = nullptr;

private:
    QStackedWidget* FStack = nullptr;
    std::optional<kj::TKJComparisonTable> FTable; // what the grid shows; nothing without two scenarios
};

} // namespace kjv
