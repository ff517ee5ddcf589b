#pragma once

#include <QColor>
#include <QDialog>

#include "model/settings/KJUser.h"

class QGroupBox;
class QLabel;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace kjv {

class TKJVGrid;

// Styles a table from the user settings: "Verdana" at the font size, the row height, the fixed-cell
// colour, the active row and the selection shown in the active-row colour.
void ApplyGridLook(TKJVGrid& AGrid, const kj::TKJVUser& AUser = kj::ViewerUser());

// The user settings window: a fixed-size modal dialog with the calculation page (epsilon, the
// sample-size levels and the threads of the simulations) and the table page (sizes, colours and a live preview). The
// settings object changes only when the window is accepted.
class TKJVUserMain_Form : public QDialog {
    Q_OBJECT

public:
    explicit TKJVUserMain_Form(kj::TKJVUser& AUser, QWidget* AParent = nullptr);

    void SetLangSet();

    // What a colour picker does when a colour is chosen (also used by tests instead of the picker).
    void SetFixedColor(const QColor& AColor);
    void SetActiveRowColor(const QColor& AColor);

    TKJVGrid* PreviewGrid() const { return Table_Grid; }

    // The epsilon as the window shows it: up to 8 decimals, the locale's decimal mark.
    static QString EpsilonDisplayText(double AValue);

public slots:
    void accept() override;

private:
    void FormShow();
    void PickColor(bool AFixed);
    void UpdateColorButton(QPushButton* AButton, const QColor& AColor);

    kj::TKJVUser& FUser;
    QColor FFixedColor;
    QColor FActiveRowColor;

    QTabWidget* FPages = nullptr;
    QWidget* Calc_Page = nullptr;
    QWidget* Grid_Page = nullptr;
    QLabel* Calc_Panel = nullptr;
    QLabel* Grid_Panel = nullptr;
    QGroupBox* Calc1_Group = nullptr;
    QGroupBox* Calc2_Group = nullptr;
    QGroupBox* Threads_Group = nullptr;
    QGroupBox* Size_Group = nullptr;
    QGroupBox* Color_Group = nullptr;
    QGroupBox* Preview_Group = nullptr;
    QLabel* CalcEpsilon_Label = nullptr;
    QLineEdit* CalcEpsilon_Edit = nullptr;
    QLabel* ShareBase_Label = nullptr;
    QComboBox* ShareBase_Combo = nullptr; // item 0: the filtered sample, item 1: the whole sample
    QLabel* FilterN_Label = nullptr;
    QLabel* FilterNW_Label = nullptr;
    QLabel* FilterNA_Label = nullptr;
    QLabel* OfferN_Label = nullptr;
    QLabel* OfferNW_Label = nullptr;
    QLabel* OfferNA_Label = nullptr;
    QSpinBox* FilterNW_Spin = nullptr;
    QSpinBox* FilterNA_Spin = nullptr;
    QSpinBox* OfferNW_Spin = nullptr;
    QSpinBox* OfferNA_Spin = nullptr;
    QLabel* Threads_Label = nullptr;
    QSpinBox* Threads_Spin = nullptr; // 0: every core
    QLabel* FontSize_Label = nullptr;
    QLabel* RowSize_Label = nullptr;
    QSpinBox* FontSize_Spin = nullptr;
    QSpinBox* RowSize_Spin = nullptr;
    QLabel* Fixed_Label = nullptr;
    QLabel* Active_Label = nullptr;
    QPushButton* Fixed_Color = nullptr;
    QPushButton* ActiveRow_Color = nullptr;
    TKJVGrid* Table_Grid = nullptr;
    QPushButton* Accept_Button = nullptr;
    QPushButton* Cancel_Button = nullptr;
};

} // namespace kjv
