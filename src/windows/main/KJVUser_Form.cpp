/*
 * Builds and runs the modal user-settings dialog over a kj::TKJVUser held by reference. The
 * constructor lays out two tabs, seeds the spin boxes from the user object and the two colour
 * members from its colours, wires the buttons and the live-preview handlers, and ends with
 * FormShow. FormShow fills the remaining controls and the sample preview grid, then calls
 * SetLangSet for every caption. Colour picks and size changes touch only FFixedColor,
 * FActiveRowColor and the preview grid's look. accept checks every spin box and the epsilon text
 * before it copies all values into the user object in one pass, so a cancel or a failed check
 * leaves that object unchanged.
 */
#include "windows/main/KJVUser_Form.h"

#include <cstdio>

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "windows/common/KJVCheckedSpin.h"
#include "windows/common/KJVDialogs.h"
#include "windows/grid/KJVGrid.h"
#include "xr/XRDialogs.h"
#include "xr/XRLocale.h"
#include "yac/YACLangStr.h"

namespace kjv {
namespace {

// Every spin box of the dialog is made here as a TKJVCheckedSpin and returned as a plain QSpinBox;
// accept casts the spins back, which holds only because all of them come from this function.
QSpinBox* MakeSpin(QWidget* AParent, const char* AName, int AMin, int AMax, int AStep, int AValue) {
    auto* spin = new TKJVCheckedSpin(AParent);
    spin->setObjectName(QString::fromLatin1(AName));
    spin->setRange(AMin, AMax);
    spin->setSingleStep(AStep);
    // The range is set before the value, so QSpinBox clamps the stored setting into [AMin, AMax];
    // with the order swapped, the value would be clamped to the default range first.
    spin->setValue(AValue);
    return spin;
}

// Names a widget and hands back the same typed pointer, so creating, naming and storing a control
// fit in one expression.
template <typename T>
T* Named(T* AWidget, const char* AName) {
    AWidget->setObjectName(QString::fromLatin1(AName));
    return AWidget;
}

} // namespace

// Shared with the main window's filter grid: the whole look comes from AUser.GridLook(), and the
// active row is always shown.
void ApplyGridLook(TKJVGrid& AGrid, const kj::TKJVUser& AUser) {
    AGrid.ApplyLook(AUser.GridLook());
    AGrid.SetShowActiveRow(true);
}

// The colours are converted to QColor once here; the colour buttons edit these members, and the
// user object gets them back only in accept.
TKJVUserMain_Form::TKJVUserMain_Form(kj::TKJVUser& AUser, QWidget* AParent)
    : QDialog(AParent), FUser(AUser), FFixedColor(ToQColor(AUser.FFixedColor)),
      FActiveRowColor(ToQColor(AUser.FActiveRowColor)) {
    setObjectName(QStringLiteral("KJVUserMain_Form"));
    setModal(true);
    // Clears only the context-help flag and keeps every other flag the platform set.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* main = new QVBoxLayout(this);
    // With SetFixedSize the dialog takes its layouts' size hint and cannot be resized by the user.
    main->setSizeConstraint(QLayout::SetFixedSize);
    FPages = Named(new QTabWidget(this), "Pages");
    main->addWidget(FPages);

    // Calculation page.
    Calc_Page = Named(new QWidget(FPages), "Calc_Page");
    auto* calc = new QVBoxLayout(Calc_Page);
    Calc_Panel = Named(new QLabel(Calc_Page), "Calc_Panel");
    // The bold font is a copy of the label's own font; Grid_Panel reuses it on the table page.
    QFont bold = Calc_Panel->font();
    bold.setBold(true);
    Calc_Panel->setFont(bold);
    calc->addWidget(Calc_Panel);
    Calc1_Group = Named(new QGroupBox(Calc_Page), "Calc1_Group");
    auto* calc1 = new QHBoxLayout(Calc1_Group);
    CalcEpsilon_Label = Named(new QLabel(Calc1_Group), "CalcEpsilon_Label");
    CalcEpsilon_Edit = Named(new QLineEdit(Calc1_Group), "CalcEpsilon_Edit");
    // The validator admits only digits, '.' and ',' (empty text too), so either decimal mark can
    // be typed; it does not reject text such as "1..2", which is why accept parses again with
    // ParseEpsilon.
    CalcEpsilon_Edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), CalcEpsilon_Edit));
    calc1->addWidget(CalcEpsilon_Label);
    calc1->addWidget(CalcEpsilon_Edit);
    calc->addWidget(Calc1_Group);
    // What the shares are proportions of (kj::TKJShareBase, in its order).
    auto* shareBase = new QHBoxLayout();
    ShareBase_Label = Named(new QLabel(Calc_Page), "ShareBase_Label");
    ShareBase_Combo = Named(new QComboBox(Calc_Page), "ShareBase_Combo");
    // Two empty items whose texts SetLangSet fills; index 0 means Filtered and index 1 means
    // Sample, and FormShow and accept both rely on this order.
    ShareBase_Combo->addItem(QString());
    ShareBase_Combo->addItem(QString());
    ShareBase_Label->setBuddy(ShareBase_Combo);
    shareBase->addWidget(ShareBase_Label);
    shareBase->addWidget(ShareBase_Combo, 1);
    calc->addLayout(shareBase);

    Calc2_Group = Named(new QGroupBox(Calc_Page), "Calc2_Group");
    auto* calc2 = new QGridLayout(Calc2_Group);
    FilterN_Label = Named(new QLabel(Calc2_Group), "FilterN_Label");
    FilterNW_Label = Named(new QLabel(Calc2_Group), "FilterNW_Label");
    FilterNA_Label = Named(new QLabel(Calc2_Group), "FilterNA_Label");
    OfferN_Label = Named(new QLabel(Calc2_Group), "OfferN_Label");
    OfferNW_Label = Named(new QLabel(Calc2_Group), "OfferNW_Label");
    OfferNA_Label = Named(new QLabel(Calc2_Group), "OfferNA_Label");
    using U = kj::TKJVUser;
    // All four level spins share the level range and step constants; their start values are the
    // user's current levels.
    FilterNW_Spin = MakeSpin(Calc2_Group, "FilterNW_Spin", U::kLevelMin, U::kLevelMax, U::kLevelStep, FUser.FFilterNW);
    FilterNA_Spin = MakeSpin(Calc2_Group, "FilterNA_Spin", U::kLevelMin, U::kLevelMax, U::kLevelStep, FUser.FFilterNA);
    OfferNW_Spin = MakeSpin(Calc2_Group, "OfferNW_Spin", U::kLevelMin, U::kLevelMax, U::kLevelStep, FUser.FOfferNW);
    OfferNA_Spin = MakeSpin(Calc2_Group, "OfferNA_Spin", U::kLevelMin, U::kLevelMax, U::kLevelStep, FUser.FOfferNA);
    // Grid: a heading spanning all four columns on rows 0 and 2, and each heading followed by a
    // row of warning label, warning spin, alert label and alert spin.
    calc2->addWidget(FilterN_Label, 0, 0, 1, 4);
    calc2->addWidget(FilterNW_Label, 1, 0);
    calc2->addWidget(FilterNW_Spin, 1, 1);
    calc2->addWidget(FilterNA_Label, 1, 2);
    calc2->addWidget(FilterNA_Spin, 1, 3);
    calc2->addWidget(OfferN_Label, 2, 0, 1, 4);
    calc2->addWidget(OfferNW_Label, 3, 0);
    calc2->addWidget(OfferNW_Spin, 3, 1);
    calc2->addWidget(OfferNA_Label, 3, 2);
    calc2->addWidget(OfferNA_Spin, 3, 3);
    calc->addWidget(Calc2_Group);

    // The threads of the simulations and of loading a project; 0 shows as "every core".
    Threads_Group = Named(new QGroupBox(Calc_Page), "Threads_Group");
    auto* threads = new QHBoxLayout(Threads_Group);
    Threads_Label = Named(new QLabel(Threads_Group), "Threads_Label");
    // Step 1 over the thread range; SetLangSet gives this spin a special value text, which
    // QSpinBox shows in place of the number at the minimum, kThreadsMin.
    Threads_Spin = MakeSpin(Threads_Group, "Threads_Spin", U::kThreadsMin, U::kThreadsMax, 1, FUser.FThreads);
    Threads_Label->setBuddy(Threads_Spin);
    threads->addWidget(Threads_Label);
    threads->addWidget(Threads_Spin);
    threads->addStretch(1);
    calc->addWidget(Threads_Group);
    calc->addStretch(1);
    // The tab title stays empty here; SetLangSet finds the tab by indexOf(Calc_Page) and names it.
    FPages->addTab(Calc_Page, QString());

    // Table page.
    Grid_Page = Named(new QWidget(FPages), "Grid_Page");
    auto* gridPage = new QVBoxLayout(Grid_Page);
    Grid_Panel = Named(new QLabel(Grid_Page), "Grid_Panel");
    Grid_Panel->setFont(bold);
    gridPage->addWidget(Grid_Panel);
    auto* row = new QHBoxLayout();
    Size_Group = Named(new QGroupBox(Grid_Page), "Size_Group");
    auto* size = new QGridLayout(Size_Group);
    FontSize_Label = Named(new QLabel(Size_Group), "FontSize_Label");
    RowSize_Label = Named(new QLabel(Size_Group), "RowSize_Label");
    FontSize_Spin = MakeSpin(Size_Group, "FontSize_Spin", U::kFontSizeMin, U::kFontSizeMax, 1, FUser.FFontSize);
    RowSize_Spin = MakeSpin(Size_Group, "RowSize_Spin", U::kRowSizeMin, U::kRowSizeMax, 1, FUser.FRowSize);
    size->addWidget(FontSize_Label, 0, 0);
    size->addWidget(FontSize_Spin, 0, 1);
    size->addWidget(RowSize_Label, 1, 0);
    size->addWidget(RowSize_Spin, 1, 1);
    row->addWidget(Size_Group);
    Color_Group = Named(new QGroupBox(Grid_Page), "Color_Group");
    auto* colors = new QGridLayout(Color_Group);
    Fixed_Label = Named(new QLabel(Color_Group), "Fixed_Label");
    Active_Label = Named(new QLabel(Color_Group), "Active_Label");
    Fixed_Color = Named(new QPushButton(Color_Group), "Fixed_Color");
    ActiveRow_Color = Named(new QPushButton(Color_Group), "ActiveRow_Color");
    colors->addWidget(Fixed_Label, 0, 0);
    colors->addWidget(Fixed_Color, 0, 1);
    colors->addWidget(Active_Label, 1, 0);
    colors->addWidget(ActiveRow_Color, 1, 1);
    row->addWidget(Color_Group);
    gridPage->addLayout(row);
    Preview_Group = Named(new QGroupBox(Grid_Page), "Preview_Group");
    auto* preview = new QVBoxLayout(Preview_Group);
    Table_Grid = Named(new TKJVGrid(Preview_Group), "Table_Grid");
    // Keeps the preview readable even though the dialog itself is sized only by its layouts.
    Table_Grid->setMinimumSize(300, 160);
    preview->addWidget(Table_Grid);
    gridPage->addWidget(Preview_Group);
    FPages->addTab(Grid_Page, QString());

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    // Literal captions until SetLangSet replaces them with DialogButtonCaption texts.
    Accept_Button = Named(new QPushButton(QStringLiteral("OK"), this), "Accept_Button");
    Accept_Button->setDefault(true);
    Cancel_Button = Named(new QPushButton(QStringLiteral("Cancel"), this), "Cancel_Button");
    buttons->addWidget(Accept_Button);
    buttons->addWidget(Cancel_Button);
    main->addLayout(buttons);

    // OK reaches the accept override, so the checks there run before the dialog can close with
    // Accepted.
    connect(Accept_Button, &QPushButton::clicked, this, &TKJVUserMain_Form::accept);
    connect(Cancel_Button, &QPushButton::clicked, this, &TKJVUserMain_Form::reject);
    // One slot for both buttons; the flag tells PickColor which colour to start from and which
    // setter to call.
    connect(Fixed_Color, &QPushButton::clicked, this, [this] { PickColor(true); });
    connect(ActiveRow_Color, &QPushButton::clicked, this, [this] { PickColor(false); });
    // Live preview; nothing is stored until OK.
    connect(FontSize_Spin, &QSpinBox::valueChanged, this, [this](int AValue) {
        kj::TKJGridLook look = Table_Grid->Look();
        look.FFontSize = AValue;
        Table_Grid->ApplyLook(look);
    });
    connect(RowSize_Spin, &QSpinBox::valueChanged, this, [this](int AValue) {
        kj::TKJGridLook look = Table_Grid->Look();
        look.FRowSize = AValue;
        Table_Grid->ApplyLook(look);
    });

    // Called last, once every widget exists, because FormShow and SetLangSet touch all of them.
    FormShow();
}

// Formats with kEpsilonDecimals fixed decimals, trims trailing zeros and then a bare point, then
// puts the locale's mark in place of '.'; with 8 decimals, 0.0001 gives "0.00010000", then
// "0.0001", shown as "0,0001" where the mark is a comma; 2.0 gives "2.00000000", then "2.", then
// "2".
QString TKJVUserMain_Form::EpsilonDisplayText(double AValue) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", kj::TKJVUser::kEpsilonDecimals, AValue);
    QString text = QString::fromLatin1(buffer);
    // Trimming runs only when there is a point, so text without decimals, such as "100" from 0
    // decimals, keeps its zeros instead of becoming "1".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text.replace(QLatin1Char('.'), QLatin1Char(xr::DecimalMark()));
}

// The preview look, epsilon and share base come from the user object; the colour buttons come from
// the member copies, which match it when the dialog opens.
void TKJVUserMain_Form::FormShow() {
    ApplyGridLook(*Table_Grid, FUser);
    CalcEpsilon_Edit->setText(EpsilonDisplayText(FUser.FCalcEpsilon));
    // Any share base other than Sample selects item 0, the filtered sample.
    ShareBase_Combo->setCurrentIndex(FUser.FShareBase == kj::TKJShareBase::Sample ? 1 : 0);
    UpdateColorButton(Fixed_Color, FFixedColor);
    UpdateColorButton(ActiveRow_Color, FActiveRowColor);

    // The lock object lives until the method returns, so it spans both the grid filling below and
    // SetLangSet.
    TKJVGridUpdate lock(*Table_Grid);
    // The loop below writes rows 0 to 5 and columns 0 to 2, so these must stay within the size set
    // here.
    Table_Grid->Reset(6, 3, 1, 1);
    Table_Grid->SetColWidth(0, 25);
    Table_Grid->SetColWidth(1, 110);
    // Column 2 takes the remaining width beside the fixed 25 and 110 wide columns.
    Table_Grid->SetStretchCol(2);
    Table_Grid->SetText(0, 1, LangQStr("[PL]Kolumna 1[EN]Column 1"));
    Table_Grid->SetText(0, 2, LangQStr("[PL]Kolumna 2[EN]Column 2"));
    const QString cell = LangQStr("[PL]Komórka[EN]Cell");
    // Row r gets its number in column 0 and two sample cells; for r = 3 these read "Cell [1,3]"
    // and "Cell [2,3]" in English.
    for (int r = 1; r <= 5; ++r) {
        Table_Grid->SetText(r, 0, QString::number(r));
        Table_Grid->SetText(r, 1, cell + QStringLiteral(" [1,%1]").arg(r));
        Table_Grid->SetText(r, 2, cell + QStringLiteral(" [2,%1]").arg(r));
    }
    SetLangSet();
}

// Public so the texts can be set again in the current language; it changes only captions, hints
// and item texts, never values.
void TKJVUserMain_Form::SetLangSet() {
    setWindowTitle(LangText(" Ustawienia użytkownika...", " User settings..."));
    FPages->setTabText(FPages->indexOf(Calc_Page), LangText("Obliczenia", "Calculation"));
    Calc_Panel->setText(
        LangText("Ustawienia parametrów obliczeń i wyników", "Calculation parameters and results settings"));
    Calc1_Group->setTitle(LangText("Porównywanie użyteczności ofert", "Comparing offers utilities"));
    CalcEpsilon_Label->setText(LangText("Epsilon równości", "Equality epsilon"));
    ShareBase_Label->setText(LangText("Udziały z:", "Shares of:"));
    ShareBase_Combo->setItemText(0, LangText("przefiltrowanej próby", "the filtered sample"));
    ShareBase_Combo->setItemText(1, LangText("całej próby", "the whole sample"));
    ShareBase_Combo->setAccessibleName(LangText("Udziały z", "Shares of"));
    ShareBase_Combo->setToolTip(
        LangText("Przefiltrowana próba: udziały, udziały grup, elastyczność, porównanie i pola udziałów raportu "
                 "użytkownika są częściami ważonej liczby respondentów spełniających filtr (sumują się do 100%).\n"
                 "Cała próba: są częściami liczby wszystkich respondentów, bez wag i filtra.",
                 "The filtered sample: shares, group shares, flexibility, the comparison and the user report's "
                 "share fields are parts of the weighted count of the respondents passing the filter (they add "
                 "up to 100%).\nThe whole sample: they are parts of the count of all respondents, without weights "
                 "and filter."));
    Calc2_Group->setTitle(LangText("Ostrzeżenia i alarmy N", "N warnings and alerts"));
    FilterN_Label->setText(LangText("N filtra - poziom ostrzeżenia i alarmu", "Filter N - warning and alert levels"));
    FilterNW_Label->setText(LangText("Ostrzeżenie: N <= ", "Warning: N <= "));
    OfferNW_Label->setText(LangText("Ostrzeżenie: N <= ", "Warning: N <= "));
    FilterNA_Label->setText(LangText("Alarm: N <= ", "Alert: N <= "));
    OfferNA_Label->setText(LangText("Alarm: N <= ", "Alert: N <= "));
    OfferN_Label->setText(LangText("N oferty - poziom ostrzeżenia i alarmu", "Offer N - warning and alert levels"));
    Threads_Group->setTitle(LangText("Wątki obliczeń", "Calculation threads"));
    Threads_Label->setText(LangText("Liczba wątków:", "Number of threads:"));
    Threads_Spin->setSpecialValueText(LangText("wszystkie rdzenie", "every core"));
    // Wide enough for the words that stand for 0 and for the arrows.
    Threads_Spin->setMinimumWidth(Threads_Spin->fontMetrics().horizontalAdvance(Threads_Spin->specialValueText()) + 40);
    SetControlHint(Threads_Spin, LangText("Liczba wątków obliczeń", "Number of calculation threads"),
                   LangText("Na ilu wątkach działają symulacje i wczytywanie projektu (0: na wszystkich rdzeniach). "
                            "Zmienna środowiskowa QUANTELLO_THREADS może tę liczbę ograniczyć.",
                            "How many threads the simulations and the loading of a project run on (0: every core). "
                            "The environment variable QUANTELLO_THREADS may cap the number."));
    FPages->setTabText(FPages->indexOf(Grid_Page), LangText("Tabela", "Table"));
    Grid_Panel->setText(LangText("Ustawienia tabeli", "Table settings"));
    Size_Group->setTitle(LangText("Rozmiar czcionki i wiersza", "Font and row size"));
    FontSize_Label->setText(LangText("Rozmiar czcionki:", "Font size:"));
    RowSize_Label->setText(LangText("Wysokość wiersza:", "Row height:"));
    Color_Group->setTitle(LangText("Kolory", "Colors"));
    Fixed_Label->setText(LangText("Komórki nagłówków:", "Fixed cells:"));
    Active_Label->setText(LangText("Aktywny wiersz:", "Active row:"));
    Preview_Group->setTitle(LangText("Podgląd", "Preview"));
    // The captions follow the shared dialog-button texts, so they match the program's message
    // boxes.
    Accept_Button->setText(DialogButtonCaption(xr::mbOK));
    Cancel_Button->setText(DialogButtonCaption(xr::mbCancel));
    SetControlHint(Accept_Button, DialogButtonCaption(xr::mbOK),
                   LangText("Zapisz ustawienia i zamknij okno", "Keep the settings and close the window"));
    SetControlHint(Cancel_Button, DialogButtonCaption(xr::mbCancel),
                   LangText("Zamknij okno bez zmian", "Close the window without changes"));
}

// An invalid colour, which QColorDialog::getColor returns on cancel, changes nothing; a valid one
// updates the member, the button and the preview look, but not the user object.
void TKJVUserMain_Form::SetFixedColor(const QColor& AColor) {
    if (!AColor.isValid()) {
        return;
    }
    FFixedColor = AColor;
    UpdateColorButton(Fixed_Color, AColor);
    kj::TKJGridLook look = Table_Grid->Look();
    look.FFixedColor = FromQColor(AColor);
    Table_Grid->ApplyLook(look);
}

// Same steps as SetFixedColor, for the active-row colour.
void TKJVUserMain_Form::SetActiveRowColor(const QColor& AColor) {
    if (!AColor.isValid()) {
        return;
    }
    FActiveRowColor = AColor;
    UpdateColorButton(ActiveRow_Color, AColor);
    kj::TKJGridLook look = Table_Grid->Look();
    look.FActiveRowColor = FromQColor(AColor);
    Table_Grid->ApplyLook(look);
}

void TKJVUserMain_Form::PickColor(bool AFixed) {
    // The picker opens on the colour currently chosen in this dialog, not the stored one.
    const QColor chosen = QColorDialog::getColor(AFixed ? FFixedColor : FActiveRowColor, this);
    if (AFixed) {
        SetFixedColor(chosen);
    } else {
        SetActiveRowColor(chosen);
    }
}

void TKJVUserMain_Form::UpdateColorButton(QPushButton* AButton, const QColor& AColor) {
    // The button shows the colour's hex name in capitals, for example "#FF8000", on a background
    // of that colour.
    AButton->setText(AColor.name(QColor::HexRgb).toUpper());
    AButton->setStyleSheet(QStringLiteral("background-color: %1;").arg(AColor.name(QColor::HexRgb)));
}

// Two gates before anything is written: every checked spin must report no problem, then the
// epsilon text must parse.
void TKJVUserMain_Form::accept() {
    // A number box whose typed text is not a number within its range: nothing is stored, the window stays.
    for (QSpinBox* spin :
         {FilterNW_Spin, FilterNA_Spin, OfferNW_Spin, OfferNA_Spin, Threads_Spin, FontSize_Spin, RowSize_Spin}) {
        // The cast holds because every spin in this list was created by MakeSpin.
        auto* checked = static_cast<TKJVCheckedSpin*>(spin);
        if (!checked->Problem().isEmpty()) {
            // Switches to the tab that holds the failing spin, so its complaint appears where the
            // user can see it; only the first failing spin in the list is reported.
            for (int i = 0; i < FPages->count(); ++i) {
                if (FPages->widget(i)->isAncestorOf(checked)) {
                    FPages->setCurrentIndex(i);
                }
            }
            // The spin reports its own problem, and the dialog stays open with nothing stored.
            checked->CheckOrComplain();
            return;
        }
    }
    // The epsilon first: a text that is not a number stores nothing and keeps the window open.
    double epsilon = 0;
    // The text goes to the model's parser as a std::string; on failure the error quotes what was
    // typed and focus returns to the edit.
    if (!kj::TKJVUser::ParseEpsilon(CalcEpsilon_Edit->text().toStdString(), epsilon)) {
        xr::ShowErrorBox((LangText("Nieprawidłowa wartość epsilon równości: ", "Invalid equality epsilon: ") +
                          CalcEpsilon_Edit->text())
                             .toStdString());
        CalcEpsilon_Edit->setFocus();
        return;
    }
    FUser.FCalcEpsilon = epsilon;
    // Item 1 stores Sample; any other index stores Filtered, matching the mapping in FormShow.
    FUser.FShareBase = ShareBase_Combo->currentIndex() == 1 ? kj::TKJShareBase::Sample : kj::TKJShareBase::Filtered;
    FUser.FFilterNW = FilterNW_Spin->value();
    FUser.FFilterNA = FilterNA_Spin->value();
    FUser.FOfferNW = OfferNW_Spin->value();
    FUser.FOfferNA = OfferNA_Spin->value();
    FUser.FFontSize = FontSize_Spin->value();
    FUser.FRowSize = RowSize_Spin->value();
    FUser.FThreads = Threads_Spin->value();
    FUser.FFixedColor = FromQColor(FFixedColor);
    FUser.FActiveRowColor = FromQColor(FActiveRowColor);
    // Closes with Accepted only after every field is written, so the caller can read the new
    // settings at once.
    QDialog::accept();
}

} // namespace kjv
