#pragma once

// The optimiser of one offer: the user ticks the attributes that may vary (only those the offer's brand
// allows more than one level of), picks the objective (share, revenue index or profit index with a typed
// unit cost) and the price step, and runs the search on a worker with progress and Cancel. The ten best
// candidates are listed; "Apply" puts the selected one into the scenario.

#include <memory>
#include <optional>
#include <vector>

#include <QDialog>

#include "model/analysis/KJOptimizer.h"
#include "model/engine/KJSimInput.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace kjv {

class TKJVOptimizer_Form final : public QDialog {
    Q_OBJECT

public:
    // AInput: the simulation of the scenario holding offer AOffer (it and what it points to must outlive the
    // dialog). ACanApply: whether a candidate may be put into the scenario (not into the current market).
    TKJVOptimizer_Form(const kj::TKJSimInput& AInput, int AOffer, bool ACanApply, QWidget* AParent = nullptr);

    // Runs the search with the dialog's choices; false (and the reason shown) when a choice is refused or
    // the search was cancelled.
    bool Run();
    const kj::TKJOptimizeResult& Result() const { return FResult; }
    // The candidate the user applied (after Accepted), else nullptr; the attributes it sets.
    const kj::TKJCandidate* Chosen() const { return FChosen ? &*FChosen : nullptr; }
    const std::vector<int>& Vary() const { return FResult.FVary; }
    // The search's settings as the controls give them; nothing, and the reason in AWhy, when refused.
    std::optional<kj::TKJOptimizeSpec> Spec(QString& AWhy) const;

    QListWidget* OptAttrs_List = nullptr;
    QLabel* OptObjective_Label = nullptr;
    QLabel* OptUnitCost_Label = nullptr;
    QLabel* OptPriceStep_Label = nullptr;
    QComboBox* OptObjective_ComboBox = nullptr;
    QLineEdit* OptUnitCost_Edit = nullptr;
    QLineEdit* OptPriceStep_Edit = nullptr;
    QPushButton* OptRun_Button = nullptr;
    QLabel* OptStatus_Label = nullptr;
    QTableWidget* OptResult_Table = nullptr;
    QPushButton* OptApply_Button = nullptr;
    QPushButton* OptClose_Button = nullptr;

private:
    void SetLangSet();
    void FillResult();
    void Apply();

    kj::TKJSimInput FInput;
    int FOffer;
    bool FCanApply;
    std::vector<int> FAttrOfRow; // attribute index of every row of the list
    kj::TKJOptimizeResult FResult;
    std::optional<kj::TKJCandidate> FChosen;
};

} // namespace kjv
