/*
 * A modal dialog that asks for one name in English and in Polish and returns it as a single
 * bilingual string. The constructor builds the form, fills both edits from ARenText when renaming,
 * and only then connects the signals, so the first filling runs none of the handlers. Every edit
 * of either name, and every toggle of the = EN box, ends in UpdateOKButton, which decides whether
 * OK is enabled and shows why not. GroupInputQuery runs the form and joins the names with
 * MakeLangStr, Polish first.
 */
#include "windows/common/KJVGroupInput_Form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "windows/common/KJVDialogs.h"
#include "yac/YACCodePage.h"
#include "yac/YACLangStr.h"

namespace kjv {

namespace {

// The size of both flag pixmaps drawn next to the name edits.
constexpr int kFlagWidth = 22;
constexpr int kFlagHeight = 14;

QPixmap PolishFlag() {
    QPixmap flag(kFlagWidth, kFlagHeight);
    QPainter painter(&flag);
    // The top half is white and the bottom half the other colour; for an odd height the bottom
    // part gets the extra row.
    painter.fillRect(0, 0, kFlagWidth, kFlagHeight / 2, Qt::white);
    painter.fillRect(0, kFlagHeight / 2, kFlagWidth, kFlagHeight - kFlagHeight / 2, QColor(0xDC, 0x14, 0x3C));
    painter.setPen(QColor(0x90, 0x90, 0x90));
    // The outline is drawn at width-1 and height-1 so its right and bottom lines fall inside the
    // pixmap.
    painter.drawRect(0, 0, kFlagWidth - 1, kFlagHeight - 1);
    return flag;
}

QPixmap EnglishFlag() {
    QPixmap flag(kFlagWidth, kFlagHeight);
    flag.fill(QColor(0x01, 0x21, 0x69));
    QPainter painter(&flag);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3));
    // The antialiased diagonals, 3 pixels wide, are drawn first; the cross then goes over them
    // with antialiasing off so its bars stay sharp.
    painter.drawLine(0, 0, kFlagWidth, kFlagHeight);
    painter.drawLine(0, kFlagHeight, kFlagWidth, 0);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The white bars are 6 pixels wide around the centre (x 8 to 13 for width 22), and the
    // coloured bars 3 pixels wide inside them (x 10 to 12).
    painter.fillRect(kFlagWidth / 2 - 3, 0, 6, kFlagHeight, Qt::white);
    painter.fillRect(0, kFlagHeight / 2 - 3, kFlagWidth, 6, Qt::white);
    painter.fillRect(kFlagWidth / 2 - 1, 0, 3, kFlagHeight, QColor(0xC8, 0x10, 0x2E));
    painter.fillRect(0, kFlagHeight / 2 - 1, kFlagWidth, 3, QColor(0xC8, 0x10, 0x2E));
    return flag;
}

QString PromptText(TGroupInputKind AKind) {
    switch (AKind) {
    case TGroupInputKind::gikAddGroup:
        return LangText("Wpisz nazwę grupy", "Input group name");
    case TGroupInputKind::gikRenGroup:
        return LangText("Wpisz nową nazwę grupy", "Input group new name");
    case TGroupInputKind::gikAddGroupItem:
        return LangText("Wpisz nazwę elementu grupy", "Input group item name");
    case TGroupInputKind::gikRenGroupItem:
        return LangText("Wpisz nową nazwę elementu grupy", "Input group item new name");
    // Renaming a report field and any kind not listed share this prompt.
    case TGroupInputKind::gikRenReportField:
    default:
        return LangText("Wpisz nową nazwę pola raportu", "Input report field new name");
    }
}

} // namespace

TKJVGroupInputMain_Form::TKJVGroupInputMain_Form(TGroupInputKind AKind, std::string ARenText, QWidget* AParent)
    : QDialog(AParent), FInputKind(AKind), FRenText(std::move(ARenText)) {
    setObjectName(QStringLiteral("KJVGroupInputMain_Form"));
    setModal(true);
    // Removes the context-help button from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* column = new QVBoxLayout(this);
    Prompt_Label = new QLabel(this);
    Prompt_Label->setObjectName(QStringLiteral("Prompt_Label"));
    column->addWidget(Prompt_Label);

    auto* names = new QGridLayout();
    FlagEN_Image = new QLabel(this);
    FlagEN_Image->setObjectName(QStringLiteral("FlagEN_Image"));
    FlagEN_Image->setPixmap(EnglishFlag());
    NameEN_Edit = new QLineEdit(this);
    NameEN_Edit->setObjectName(QStringLiteral("NameEN_Edit"));
    NameEN_Edit->setMinimumWidth(280);
    FlagPL_Image = new QLabel(this);
    FlagPL_Image->setObjectName(QStringLiteral("FlagPL_Image"));
    FlagPL_Image->setPixmap(PolishFlag());
    NamePL_Edit = new QLineEdit(this);
    NamePL_Edit->setObjectName(QStringLiteral("NamePL_Edit"));
    EqualEN_Check = new QCheckBox(QStringLiteral("= EN"), this);
    EqualEN_Check->setObjectName(QStringLiteral("EqualEN_Check"));
    names->addWidget(FlagEN_Image, 0, 0);
    names->addWidget(NameEN_Edit, 0, 1);
    names->addWidget(FlagPL_Image, 1, 0);
    names->addWidget(NamePL_Edit, 1, 1);
    names->addWidget(EqualEN_Check, 1, 2);
    column->addLayout(names);
    Problem_Label = new QLabel(this);
    Problem_Label->setObjectName(QStringLiteral("Problem_Label"));
    Problem_Label->setStyleSheet(QStringLiteral("color: #D00000;"));
    Problem_Label->setWordWrap(true);
    Problem_Label->setVisible(false);
    column->addWidget(Problem_Label);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    OK_Button = new QPushButton(QStringLiteral("OK"), this);
    OK_Button->setObjectName(QStringLiteral("OK_Button"));
    OK_Button->setDefault(true);
    Cancel_Button = new QPushButton(this);
    Cancel_Button->setObjectName(QStringLiteral("Cancel_Button"));
    buttons->addWidget(OK_Button);
    buttons->addWidget(Cancel_Button);
    column->addLayout(buttons);

    SetLangSet();
    // When renaming, each edit gets its own language's part of ARenText. Equal parts tick = EN and
    // lock the Polish edit by hand, since EqualEN_CheckClick is not connected yet.
    if (!FRenText.empty()) {
        const std::string en = yac::LangStrFor(FRenText, yac::LangEN);
        const std::string pl = yac::LangStrFor(FRenText, yac::LangPL);
        NameEN_Edit->setText(QString::fromStdString(en));
        NamePL_Edit->setText(QString::fromStdString(pl));
        EqualEN_Check->setChecked(en == pl);
        NamePL_Edit->setReadOnly(en == pl);
    }
    // Called directly for the same reason, so OK starts disabled while a name is missing.
    UpdateOKButton();

    connect(NameEN_Edit, &QLineEdit::textChanged, this, &TKJVGroupInputMain_Form::NameEN_EditChange);
    connect(NamePL_Edit, &QLineEdit::textChanged, this, &TKJVGroupInputMain_Form::UpdateOKButton);
    connect(EqualEN_Check, &QCheckBox::toggled, this, &TKJVGroupInputMain_Form::EqualEN_CheckClick);
    connect(OK_Button, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);
}

void TKJVGroupInputMain_Form::SetLangSet() {
    // Each tooltip repeats the accessible name, so the hover text and the screen reader say the
    // same.
    const QString prompt = PromptText(FInputKind);
    Prompt_Label->setText(prompt);
    setWindowTitle(prompt);
    Cancel_Button->setText(LangText("Anuluj", "Cancel"));
    NameEN_Edit->setAccessibleName(LangText("Nazwa angielska", "English name"));
    NameEN_Edit->setToolTip(NameEN_Edit->accessibleName());
    NamePL_Edit->setAccessibleName(LangText("Nazwa polska", "Polish name"));
    NamePL_Edit->setToolTip(NamePL_Edit->accessibleName());
    FlagEN_Image->setAccessibleName(LangText("angielski", "English"));
    FlagEN_Image->setToolTip(FlagEN_Image->accessibleName());
    FlagPL_Image->setAccessibleName(LangText("polski", "Polish"));
    FlagPL_Image->setToolTip(FlagPL_Image->accessibleName());
    EqualEN_Check->setAccessibleName(
        LangText("Nazwa polska taka sama jak angielska", "Polish name the same as the English one"));
    EqualEN_Check->setToolTip(EqualEN_Check->accessibleName());
    OK_Button->setAccessibleName(QStringLiteral("OK"));
    OK_Button->setToolTip(LangText("Zatwierdź nazwę", "Accept the name"));
    Cancel_Button->setAccessibleName(Cancel_Button->text());
    Cancel_Button->setToolTip(LangText("Zamknij bez zmian", "Close without changes"));
}

std::string TKJVGroupInputMain_Form::ResultName() const {
    // The texts are taken as typed, without trimming.
    return yac::MakeLangStr(NamePL_Edit->text().toStdString(), NameEN_Edit->text().toStdString());
}

void TKJVGroupInputMain_Form::NameEN_EditChange() {
    if (EqualEN_Check->isChecked()) {
        // This setText fires the Polish edit's textChanged, so UpdateOKButton also runs from
        // there.
        NamePL_Edit->setText(NameEN_Edit->text());
    }
    UpdateOKButton();
}

void TKJVGroupInputMain_Form::EqualEN_CheckClick() {
    const bool equal = EqualEN_Check->isChecked();
    // Unticking leaves the copied text in the Polish edit and only makes it editable again.
    NamePL_Edit->setReadOnly(equal);
    if (equal) {
        NamePL_Edit->setText(NameEN_Edit->text());
    }
    UpdateOKButton();
}

void TKJVGroupInputMain_Form::UpdateOKButton() {
    // Blank means empty after trimming, so a name made only of spaces counts as missing.
    const bool blank = NameEN_Edit->text().trimmed().isEmpty() || NamePL_Edit->text().trimmed().isEmpty();
    const bool fits =
        yac::FitsAnsi(NameEN_Edit->text().toStdString()) && yac::FitsAnsi(NamePL_Edit->text().toStdString());
    QString problem;
    // A character outside the code page outranks a missing name, so only one reason shows at a
    // time.
    if (!fits) {
        problem = LangText("Nazwa zawiera znaki spoza strony kodowej Windows-1250, w której zapisywane są pliki "
                           "(format pliku ją ustala); użyj liter polskich, łacińskich lub środkowoeuropejskich.",
                           "The name holds characters outside the Windows-1250 code page, in which the files are "
                           "written (the file format fixes it); use Polish, Latin or Central European letters.");
    } else if (blank) {
        problem = LangText("Wpisz obie nazwy, polską i angielską.", "Enter both names, Polish and English.");
    }
    Problem_Label->setText(problem);
    // The reason stays hidden while both edits are wholly empty, so a fresh Add form does not open
    // with a red message, though OK stays disabled. A single space in one edit already shows it.
    Problem_Label->setVisible(!problem.isEmpty() &&
                              !(blank && fits && NameEN_Edit->text().isEmpty() && NamePL_Edit->text().isEmpty()));
    OK_Button->setEnabled(problem.isEmpty());
    OK_Button->setToolTip(problem.isEmpty() ? LangText("Zatwierdź nazwę", "Accept the name") : problem);
}

std::string GroupInputQuery(TGroupInputKind AKind, const std::string& ARenText, QWidget* AParent) {
    TKJVGroupInputMain_Form form(AKind, ARenText, AParent);
    // An empty string tells the caller the dialog was cancelled or closed.
    if (form.exec() != QDialog::Accepted) {
        return {};
    }
    return form.ResultName();
}

} // namespace kjv
