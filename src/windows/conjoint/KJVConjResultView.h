#pragma once

// One result tab of the conjoint window (Preferences; Flexibility, SOB and Comparison plug in the same
// way). The session (KJVConjSession.h) owns the scenarios and their results, the window the scenario
// grid; a view asks the session for the results of the shown and compared scenarios, fills its grids
// row by row beside the scenario grid when they are in, and says how the window's shared controls serve
// it (its tool panel, its copy menu, the header height). A view never reaches the window itself.

#include <QString>
#include <QWidget>

#include "windows/common/KJVExport.h"
#include "windows/conjoint/KJVConjSession.h"
#include "windows/conjoint/KJVConjTabCommon.h"

class QMenu;

namespace kjv {

class TKJVGrid;

// What a result view works with: the session, and the scenario grid it stands beside with the grid of
// the offers' cost ranges (the window fills both before a view fills its own).
struct TKJVConjPane {
    TKJVConjSession& FSession;
    TKJVGrid& FScen;
    TKJVGrid& FInfo;
};

class TKJVConjResultView : public QWidget {
public:
    ~TKJVConjResultView() override = default;

    // Asks the session for the results this view needs and refills when they are in (at once, or when
    // the session's run ends). ARebuild: the scenario grid was rebuilt, the view's grids take its rows.
    virtual void RefreshView(bool ARebuild) = 0;
    // Refills from the last results without recalculating (the table look changed, or the results came).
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
    TKJVConjResultView(const TKJVConjPane& APane, QWidget* AParent)
        : QWidget(AParent), FSession(APane.FSession), FScen(APane.FScen), FInfo(APane.FInfo) {
        connect(&FSession, &TKJVConjSession::ResultsReady, this, [this](const QObject* ARequester) {
            if (ARequester == this) {
                const bool rebuild = FRebuildPending;
                FRebuildPending = false;
                ResultsIn(rebuild);
            }
        });
        connect(&FSession, &TKJVConjSession::RangesReady, this, [this](const QObject* ARequester) {
            if (ARequester == this) {
                RangesIn();
            }
        });
    }

    // Asks the session for the current market's, the shown scenario's and (with ACompared) the compared
    // scenario's results; ResultsIn follows once they are in.
    void RequestResults(bool ACompared, bool ARebuild) {
        FRebuildPending = FRebuildPending || ARebuild;
        FSession.RequestResults(ACompared, this);
    }
    // The results asked for are in the scenarios: refills.
    virtual void ResultsIn(bool ARebuild) {
        FillView(ARebuild);
        ApplyHeaderHeights();
    }
    // The ranges this view asked the session for (RequestRanges, RequestFlexRanges) came from the
    // worker: refills.
    virtual void RangesIn() {}
    // The offer of a scenario-grid row; nullptr for the header or a row without an offer.
    kj::TKJConjOffer* RowOffer(int ARow) const { return ScenarioRowOffer(FScen, FSession.ScenMain(), ARow); }

    TKJVConjSession& FSession;
    TKJVGrid& FScen;
    TKJVGrid& FInfo;

private:
    bool FRebuildPending = false;
};

} // namespace kjv
