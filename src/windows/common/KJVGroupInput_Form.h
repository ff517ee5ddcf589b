#pragma once

// The bilingual name dialog: asks for a name in English and in Polish (a product group, a group item,
// a report field). "= EN" makes the Polish name follow the English one; OK is possible only while both
// names hold text other than blanks.

#include <string>

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kjv {

// What the name is asked for.
enum class TGroupInputKind { gikAddGroup, gikRenGroup, gikAddGroupItem, gikRenGroupItem, gikRenReportField };

class TKJVGroupInputMain_Form : public QDialog {
    Q_OBJECT

public:
    // ARenText: the current bilingual name when a name is changed; empty when a new one is asked for.
    TKJVGroupInputMain_Form(TGroupInputKind AKind, std::string ARenText, QWidget* AParent = nullptr);

    // "[PL]" + the Polish name + "[EN]" + the English name, as typed.
    std::string ResultName() const;

    QLabel* Prompt_Label = nullptr;
    QLabel* FlagEN_Image = nullptr;
    QLineEdit* NameEN_Edit = nullptr;
    QLabel* FlagPL_Image = nullptr;
    QLineEdit* NamePL_Edit = nullptr;
    QCheckBox* EqualEN_Check = nullptr;
    QPushButton* OK_Button = nullptr;
    QPushButton* Cancel_Button = nullptr;
    // Why OK is not offered (a name blank or outside the files' code page); hidden while it is.
    QLabel* Problem_Label = nullptr;

    TGroupInputKind FInputKind;
    std::string FRenText;

private:
    void SetLangSet();
    void NameEN_EditChange();
    void EqualEN_CheckClick();
    void UpdateOKButton();
};

// Shows the dialog modally: the new bilingual name, or an empty text when the user cancels.
std::string GroupInputQuery(TGroupInputKind AKind, const std::string& ARenText, QWidget* AParent = nullptr);

} // namespace kjv
