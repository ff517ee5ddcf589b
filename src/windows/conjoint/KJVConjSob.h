#pragma once

// The SOB (source of business) tab of the conjoint window: beside the scenario grid, for every offer,
// how the respondents who prefer it spread over the categories of every survey variable, with the
// unweighted number of those respondents behind an icon that warns when it is small. Two header rows:
// the variables' names over their categories, then the category labels; a narrow separator column
// between two variables. The tool panel chooses how a value shows (number, bar, both).

#include <optional>
#include <vector>

#include <QString>

#include "model/results/KJResultTable.h"
#include "windows/conjoint/KJVConjResultView.h"

class QAction;
class QComboBox;
class QLabel;

namespace kjv {

class TKJVConjSofBView final : public TKJVConjResultView {
    Q_OBJECT

public:
    // How a value shows in its cell.
    enum TShowMode { ShowValue = 0, ShowBar = 1, ShowValueAndBar = 2 };

    TKJVConjSofBView(const TKJVConjPane& APane, QWidget* AParent);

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

    void FillSofBGrid();
    // The SOB table as tab-separated text, the scenario's attribute columns first; then a line feed and
    // the weight and filter descriptions.
    QString SofBCopyText() const;

    // Controls (named as in the window's design; read by tests).
    QWidget* ConjSofB_Page = nullptr;
    QWidget* FToolPanel = nullptr;
    QLabel* ConjSofBShow_Label = nullptr;
    QComboBox* ConjSofBShow_Combo = nullptr;
    TKJVGrid* ConjSofB_Grid = nullptr;
    QAction* CopySofB_MenuItem = nullptr;

private:
    void ConjSofBShow_ComboChange(int AIndex);
    // An offer's cell as the display mode shows it: the share in whole percents, or the bar's position.
    void FillOfferCell(int ARow, int ACol, const kj::TKJCell& ACell);
    QString OfferCellText(const kj::TKJCell& ACell) const;
    static int BarPosition(double AShare);

    std::optional<kj::TKJSofBTable> FTable; // what the grid shows; nothing without a shown scenario
    std::vector<int> FTableCols;            // per grid column: its table column, -1 for none
};

} // namespace kjv
