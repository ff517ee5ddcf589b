#pragma once

// The main window's filter panel: a tree of the survey's variables, each value with its weighted
// share and a check box; buttons that expand or collapse every variable and choose every value; and
// the filter text that the main window shows under its client area. A check box asks the project to
// choose or clear its value, then the boxes show what the project's filter holds (the last chosen
// value of a variable stays chosen, so clearing it checks its box again).

#include <QDockWidget>

class QLabel;
class QToolButton;

namespace kj {
class TKJProject;
class TKJVars;
} // namespace kj

namespace kjv {

class TKJVGrid;

class TKJVFilterPanel : public QDockWidget {
    Q_OBJECT

public:
    explicit TKJVFilterPanel(QWidget* AParent = nullptr);

    // The project whose filter the panel shows and changes (nullptr: none). Builds the grid and shows
    // the filter text. The project must outlive its use here.
    void SetProject(kj::TKJProject* AProject);
    // Builds the grid from the survey, or only rewrites its texts and the values' shares (check boxes
    // and collapsed variables stay). Nothing happens while the survey has no variables.
    void FillFilterGrid(bool ARebuild);
    // Relabels the panel (its title, the names and hints of its controls), its grid and the filter
    // text for the current language.
    void SetLangSet();
    // The check-all button: chooses every value of every variable, with one recompute.
    void FilterAllCheck_ButtonClick();

    TKJVGrid* Grid() const { return MainFilter_Grid; }
    // The filter text with its icon; the main window places it under its client area.
    QWidget* InfoPanel() const { return FilterInfo_Panel; }

signals:
    // The project's filter changed through the panel (its numbers are recomputed already).
    void FilterChanged();

private:
    void MainFilter_GridCheck(int ARow, int ACol, bool AChecked);
    // The check boxes of variable AVarIdx (of every variable for -1) as the project's filter holds them.
    void ShowChoices(int AVarIdx);
    void ShowFilterText();
    void ChoiceMade(bool AChanged, int AVarIdx);
    kj::TKJVars* Vars() const;

    kj::TKJProject* FProject = nullptr;
    QLabel* FilterMain_Title = nullptr;
    QToolButton* FilterMain_Close = nullptr;
    QToolButton* FilterAllExpand_Button = nullptr;
    QToolButton* FilterAllCollapse_Button = nullptr;
    QToolButton* FilterAllCheck_Button = nullptr;
    TKJVGrid* MainFilter_Grid = nullptr;
    QWidget* FilterInfo_Panel = nullptr;
    QLabel* FilterInfo_Label = nullptr;
};

} // namespace kjv
