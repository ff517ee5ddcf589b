#pragma once

// The user report page of the conjoint window: the offer the report is calculated for (one entry per
// offer of the shown scenario) and the calculated preview, whose run-time values may be changed.

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;

namespace kjv {

class TKJVGrid;
class TKJVConjSession;

class TKJVConjUserRepPage final : public QWidget {
public:
    TKJVConjUserRepPage(TKJVConjSession& ASession, QWidget* AParent);

    // The offer list entries of the shown scenario: the label of each offer's brand, a repetition
    // directly after the same label with " (n)" appended, n counting from 1 within the run.
    QStringList OfferEntries() const;
    // Rebuilds the offer list, keeping the chosen offer while the scenario still has it.
    void FillOfferList();
    // Recalculates the report for the chosen offer and refills the preview (empty while none is
    // chosen), keeping the scroll position and the selected row.
    void RefreshPreview();
    void SetLangSet();
    void RefreshGrids();

    // Controls (read by tests).
    QLabel* ConjRepOffer_Label = nullptr;
    QComboBox* ConjRepOffer_ComboBox = nullptr;
    QLabel* ConjRepErr_Label = nullptr;
    TKJVGrid* ConjRepPreview_Grid = nullptr;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void OfferChosen(int AIndex);
    void PreviewEditDone(int ARow, int ACol);

    TKJVConjSession& FSession;
};

} // namespace kjv
