#pragma once

// One result tab of the conjoint window (Preferences; Flexibility, SOB and Comparison plug in the same
// way). The window owns the scenarios and the scenario grid; a view recalculates what it shows from the
// window's shown and compared scenarios, fills its grids row by row beside the scenario grid and says
// how the window's shared controls serve it (its tool panel, its copy menu, the header height).

#include <QString>
#include <QWidget>

#include "windows/common/KJVExport.h"

class QMenu;

namespace kjv {

class TKJVGrid;
class TKJVConjMain_Form;

class TKJVConjResultView : public QWidget {
public:
    ~TKJVConjResultView() override = default;

    // Recalculates (the simulations this view needs) and refills. With ARebuild the window's scenario
    // grid is rebuilt first, so the view's grids get the same rows.
    virtual void RefreshView(bool ARebuild) = 0;
    // Refills from the last results without recalculating (the table look changed).
    virtual void FillView(bool ARebuild) = 0;
    // Captions for the current language (the tab caption included).
    virtual void SetLangSet() = 0;
    // The user's table look for every grid of the view.
    virtual void RefreshGrids() = 0;
    // First showing of the window: the view's visibility rules.
    virtual void FormShow() {}

    // The tab caption and the scenario group caption while this view is active ("[PL]…[EN]…" resolved).
    virtual QString TabCaption() const = 0;
    virtual QString ScenarioGroupCaption() const = 0;
    // The tool panel shown above the grids while this view is active; nullptr when it has none.
    virtual QWidget* ToolPanel() const { return nullptr; }
    // Fills the copy menu of the window's table-copy button.
    virtual void FillCopyMenu(QMenu& AMenu) = 0;
    // The tables the copy menu copies, as the menu's "Export to file..." writes them (each with its
    // sheet name), from the last results.
    virtual TKJVExportTables ExportTables() const = 0;
    // Sets the scenario grid's header height for this view and the view's own header rows.
    virtual void ApplyHeaderHeights() = 0;

protected:
    TKJVConjResultView(TKJVConjMain_Form& AForm, QWidget* AParent) : QWidget(AParent), FForm(AForm) {}

    TKJVConjMain_Form& FForm;
};

} // namespace kjv
