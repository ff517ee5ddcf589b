#pragma once

// The Segments tab of the conjoint window: the shown scenario's shares per value of a categorical survey
// variable chosen above the table, side by side (Total, then one column per value, each with its number
// of respondents, its weighted and its effective number, and its confidence ranges while ranges are
// shown). A segment with few respondents carries the low-base mark of the user settings in its header.

#include <optional>

#include <QString>

#include "model/results/KJResultTable.h"
#include "windows/conjoint/KJVConjResultView.h"

class QAction;
class QComboBox;
class QLabel;

namespace kj {
struct TKJScenarioRanges;
} // namespace kj

namespace kjv {

class TKJVConjSegView final : public TKJVConjResultView {
    Q_OBJECT

public:
    TKJVConjSegView(const TKJVConjPane& APane, QWidget* AParent);

    void RefreshView(bool ARebuild) override;
    void FillView(bool ARebuild) override;

protected:
    void ResultsIn(bool ARebuild) override;
    void RangesIn() override;

public:
    void SetLangSet() override;
    void RefreshGrids() override;
    QString TabCaption() const override;
    QString ScenarioGroupCaption() const override;
    QWidget* ToolPanel() const override { return FToolPanel; }
    void FillCopyMenu(QMenu& AMenu) override;
    TKJVExportTables ExportTables() const override;
    void ApplyHeaderHeights() override;

    // The table as tab-separated text: the headers, the rows, then a line feed and the weight and filter
    // descriptions.
    QString SegCopyText() const;
    // What the grid shows; nothing before the first fill.
    const std::optional<kj::TKJResultTable>& Table() const { return FTable; }

    // Controls (named as in the window's design; read by tests).
    TKJVGrid* ConjSeg_Grid = nullptr;
    QLabel* SegVar_Label = nullptr;
    QComboBox* SegVar_ComboBox = nullptr;
    QAction* CopySeg_MenuItem = nullptr;

private:
    void FillVariables();
    void FillSegGrid(const kj::TKJScenarioRanges* ARanges);

    QWidget* FToolPanel = nullptr;
    std::optional<kj::TKJResultTable> FTable;
};

} // namespace kjv
