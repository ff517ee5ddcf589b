/*
 * Puts the program's dialogs service on Qt widgets and gathers the small language helpers the
 * windows share. TKJVQtDialogs builds each dialog on the stack over DialogParent(), runs it with
 * exec() and turns the outcome into the service's result: a TXRModalResult for message boxes, or
 * std::nullopt for a cancelled input or file dialog. The kButtons table ties each service button
 * flag to its result, its Qt role and its two captions, so both message boxes and
 * DialogButtonCaption read the same rows. Captions and titles come from LangText when a dialog is
 * built, so a dialog shown after a language switch already uses the new language.
 */
#include "windows/common/KJVDialogs.h"

#include <memory>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTranslator>
#include <QWidget>

#include "yac/YACLangStr.h"

namespace kjv {
namespace {

// One row per service button: the flag tested in a button set, the result returned when that
// button is clicked, the role by which QMessageBox places it, and its two captions.
struct TButtonInfo {
    xr::TXRMsgDlgBtn FButton;
    xr::TXRModalResult FResult;
    QMessageBox::ButtonRole FRole;
    const char* FPolish;
    const char* FEnglish;
};

// Rows run in the order in which buttons are added to a message box, and the first one present
// becomes the default button, so Yes comes before No and OK before Cancel.
constexpr TButtonInfo kButtons[] = {
    {xr::mbYes, xr::TXRModalResult::Yes, QMessageBox::YesRole, "Tak", "Yes"},
    {xr::mbNo, xr::TXRModalResult::No, QMessageBox::NoRole, "Nie", "No"},
    {xr::mbOK, xr::TXRModalResult::OK, QMessageBox::AcceptRole, "OK", "OK"},
    {xr::mbCancel, xr::TXRModalResult::Cancel, QMessageBox::RejectRole, "Anuluj", "Cancel"},
    {xr::mbAbort, xr::TXRModalResult::Abort, QMessageBox::RejectRole, "Przerwij", "Abort"},
    {xr::mbRetry, xr::TXRModalResult::Retry, QMessageBox::AcceptRole, "Ponów", "Retry"},
    {xr::mbIgnore, xr::TXRModalResult::Ignore, QMessageBox::AcceptRole, "Ignoruj", "Ignore"},
    {xr::mbAll, xr::TXRModalResult::All, QMessageBox::YesRole, "Wszystkie", "All"},
    {xr::mbNoToAll, xr::TXRModalResult::NoToAll, QMessageBox::NoRole, "Nie dla wszystkich", "No to All"},
    {xr::mbYesToAll, xr::TXRModalResult::YesToAll, QMessageBox::YesRole, "Tak dla wszystkich", "Yes to All"},
    {xr::mbSave, xr::TXRModalResult::Save, QMessageBox::AcceptRole, "Zapisz", "Save"},
    {xr::mbDontSave, xr::TXRModalResult::DontSave, QMessageBox::DestructiveRole, "Nie zapisuj", "Don't save"},
};

// A box opened while a modal dialog is up is parented to that dialog, so it stays over it;
// otherwise it goes to the active window, which is null when no window of the program has focus.
QWidget* DialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return QApplication::activeWindow();
}

} // namespace

// Linear search of kButtons; a value equal to no row's flag gives an empty caption.
QString DialogButtonCaption(xr::TXRMsgDlgBtn AButton) {
    for (const TButtonInfo& info : kButtons) {
        if (info.FButton == AButton) {
            return LangText(info.FPolish, info.FEnglish);
        }
    }
    return {};
}

// Any kind outside the four named ones gets the application's display name as its title.
QString DialogTitle(xr::TXRMsgDlgType AKind) {
    switch (AKind) {
    case xr::TXRMsgDlgType::Warning:
        return LangText("Ostrzeżenie", "Warning");
    case xr::TXRMsgDlgType::Error:
        return LangText("Błąd", "Error");
    case xr::TXRMsgDlgType::Information:
        return LangText("Informacja", "Information");
    case xr::TXRMsgDlgType::Confirmation:
        return LangText("Potwierdzenie", "Confirm");
    default:
        return QApplication::applicationDisplayName();
    }
}

xr::TXRModalResult TKJVQtDialogs::ShowMessageBox(const std::string& AText, xr::TXRMsgDlgType AKind,
                                                 xr::TXRMsgDlgButtons AButtons) {
    QMessageBox box(DialogParent());
    box.setObjectName(QStringLiteral("KJVMessage_Box"));
    box.setWindowTitle(DialogTitle(AKind));
    box.setText(QString::fromStdString(AText));
    // The icon follows the kind; any other kind shows no icon.
    switch (AKind) {
    case xr::TXRMsgDlgType::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case xr::TXRMsgDlgType::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case xr::TXRMsgDlgType::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case xr::TXRMsgDlgType::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    default:
        break;
    }
    // An empty button set still gives one OK button, so the box can always be closed with a
    // button.
    if (AButtons == 0) {
        AButtons = xr::mbOK;
    }
    std::vector<std::pair<QAbstractButton*, xr::TXRModalResult>> added;
    QAbstractButton* escape = nullptr;
    for (const TButtonInfo& info : kButtons) {
        if ((AButtons & info.FButton) == 0) {
            continue;
        }
        QPushButton* button = box.addButton(LangText(info.FPolish, info.FEnglish), info.FRole);
        added.emplace_back(button, info.FResult);
        // Default example: mbYes|mbNo|mbCancel adds Yes, No and Cancel in table order, and Yes,
        // the first one, becomes the default.
        if (added.size() == 1) {
            box.setDefaultButton(button);
        }
        // Escape goes to the last Cancel or No button added, or to the one button when the set is
        // a single flag: mbYes|mbNo|mbCancel gives Cancel, mbOK alone gives OK, and mbYes|mbAll
        // gives no escape button.
        if (info.FResult == xr::TXRModalResult::Cancel || info.FResult == xr::TXRModalResult::No ||
            (escape == nullptr && AButtons == info.FButton)) {
            escape = button;
        }
    }
    if (escape != nullptr) {
        box.setEscapeButton(escape);
    }
    box.exec();
    // The clicked button is matched against the buttons added here; when it is none of them, None
    // is returned.
    for (const auto& [button, result] : added) {
        if (box.clickedButton() == button) {
            return result;
        }
    }
    return xr::TXRModalResult::None;
}

std::optional<std::string> TKJVQtDialogs::AskText(const std::string& ACaption, const std::string& APrompt,
                                                  const std::string& ADefaultText) {
    // Cancel or closing the dialog gives nullopt; OK gives the text as typed, even when it is
    // empty.
    QInputDialog dialog(DialogParent());
    dialog.setObjectName(QStringLiteral("KJVInput_Box"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(QString::fromStdString(ACaption));
    dialog.setLabelText(QString::fromStdString(APrompt));
    dialog.setTextValue(QString::fromStdString(ADefaultText));
    dialog.setOkButtonText(DialogButtonCaption(xr::mbOK));
    dialog.setCancelButtonText(DialogButtonCaption(xr::mbCancel));
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue().toStdString();
}

std::optional<std::string> TKJVQtDialogs::AskCheckedText(const std::string& ACaption, const std::string& APrompt,
                                                         const std::string& ADefaultText, const TTextCheck& ACheck) {
    QInputDialog dialog(DialogParent());
    dialog.setObjectName(QStringLiteral("KJVInput_Box"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(QString::fromStdString(ACaption));
    dialog.setTextValue(QString::fromStdString(ADefaultText));
    dialog.setOkButtonText(DialogButtonCaption(xr::mbOK));
    dialog.setCancelButtonText(DialogButtonCaption(xr::mbCancel));
    const QString question = QString::fromStdString(APrompt);
    // Runs on every change of the text. An empty answer from ACheck clears the warning, the red
    // frame and the tooltip and enables OK; a non-empty answer is appended under the prompt and
    // disables OK. A null ACheck never reports a problem.
    const auto check = [&dialog, &ACheck, question](const QString& AText) {
        const QString problem = ACheck ? QString::fromStdString(ACheck(AText.toStdString())) : QString();
        dialog.setLabelText(problem.isEmpty() ? question : question + QStringLiteral("\n\n⚠ ") + problem);
        if (auto* edit = dialog.findChild<QLineEdit*>()) {
            edit->setToolTip(problem);
            edit->setStyleSheet(problem.isEmpty() ? QString() : QStringLiteral("border: 2px solid #D00000;"));
        }
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
            if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) {
                ok->setEnabled(problem.isEmpty());
            }
        }
    };
    // The dialog is also the context object, so the connection ends with the dialog and the
    // captured references never outlive it.
    QObject::connect(&dialog, &QInputDialog::textValueChanged, &dialog, check);
    dialog.show(); // the buttons exist from here on
    check(dialog.textValue());
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const std::string text = dialog.textValue().toStdString();
    // The text is checked once more after OK, so a text that still has a problem is refused with
    // nullopt, the same result as a cancel.
    if (ACheck && !ACheck(text).empty()) {
        return std::nullopt;
    }
    return text;
}

namespace {

// Shared by the open and the save question: open asks for an existing file, save for any name.
std::optional<std::string> RunFileDialog(QFileDialog::AcceptMode AMode, const std::string& ACaption,
                                         const std::string& AFolder, const std::string& AFilterName,
                                         const std::string& AExtension) {
    const bool open = AMode == QFileDialog::AcceptOpen;
    QFileDialog dialog(DialogParent(), QString::fromStdString(ACaption), QString::fromStdString(AFolder));
    dialog.setObjectName(open ? QStringLiteral("KJVOpenFile_Dialog") : QStringLiteral("KJVSaveFile_Dialog"));
    dialog.setAcceptMode(AMode);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The filter shows as "Projects (*.ztw)"; the pattern behind it (the last parentheses, hidden) takes
    // any letter case.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // For AFilterName "Projects" and AExtension "ztw" the filter reads "Projects (*.ztw)
    // (*.[zZ][tT][wW])".
    dialog.setNameFilter(QString::fromStdString(AFilterName + " (*." + AExtension + ") (") +
                         AnyCasePattern(AExtension) + QLatin1Char(')'));
    if (!open) {
        // A name typed without an extension gets AExtension appended, and replacing an existing
        // file is set to ask for confirmation first.
        dialog.setDefaultSuffix(QString::fromStdString(AExtension));
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // Only the first selected file is returned; the file modes used here let the user pick one.
    return dialog.selectedFiles().front().toStdString();
}

} // namespace

std::optional<std::string> TKJVQtDialogs::AskOpenFileName(const std::string& ACaption, const std::string& AFolder,
                                                          const std::string& AFilterName,
                                                          const std::string& AExtension) {
    return RunFileDialog(QFileDialog::AcceptOpen, ACaption, AFolder, AFilterName, AExtension);
}

std::optional<std::string> TKJVQtDialogs::AskSaveFileName(const std::string& ACaption, const std::string& AFolder,
                                                          const std::string& AFilterName,
                                                          const std::string& AExtension) {
    return RunFileDialog(QFileDialog::AcceptSave, ACaption, AFolder, AFilterName, AExtension);
}

// Characters whose lower and upper case are the same, such as digits, stay as they are: "x3d"
// gives "*.[xX]3[dD]".
QString AnyCasePattern(const std::string& AExtension) {
    QString pattern = QStringLiteral("*.");
    for (const QChar c : QString::fromStdString(AExtension)) {
        if (c.toLower() == c.toUpper()) {
            pattern += c;
        } else {
            pattern += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        }
    }
    return pattern;
}

bool ApplyToolkitLanguage(std::uint8_t ALang) {
    // One translator for the whole program, removed before another language is loaded into it.
    static QPointer<QTranslator> translator;
    // The translator is made once and owned by the application object; if that object deletes it,
    // the QPointer becomes null and the next call makes a new one.
    if (translator.isNull()) {
        translator = new QTranslator(QCoreApplication::instance());
    }
    // Removed first in every case, so switching to English leaves the toolkit's texts
    // untranslated, and loading Polish again never installs the translator twice.
    QCoreApplication::removeTranslator(translator);
    if (ALang != yac::LangPL) {
        return true;
    }
    // Only Polish has a catalogue to load; when the load fails the translator stays removed and
    // the call returns false.
    if (!translator->load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void NameTabScrollButtons(QWidget* ARoot) {
    // A null root names nothing.
    if (ARoot == nullptr) {
        return;
    }
    for (QTabBar* bar : ARoot->findChildren<QTabBar*>()) {
        const QList<QToolButton*> arrows = bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
        for (QToolButton* arrow : arrows) {
            // The bar gives its arrows their direction as an arrow type.
            const bool left = arrow->arrowType() == Qt::LeftArrow || arrow->arrowType() == Qt::UpArrow;
            // Left and Up arrows both scroll back, so the up arrow of a vertical bar is also named
            // "scroll left"; every other arrow is named "scroll right".
            SetControlHint(arrow, left ? LangText("Przewiń w lewo", "Scroll left")
                                       : LangText("Przewiń w prawo", "Scroll right"));
        }
    }
}

void InstallQtDialogs() {
    // Ownership of the new service passes to SetDialogs through the unique_ptr.
    xr::SetDialogs(std::make_unique<TKJVQtDialogs>());
}

QString LangText(const char* APolish, const char* AEnglish) {
    // Both literals are read as UTF-8 bytes, and Bilingual picks one of them by the current
    // language.
    return QString::fromStdString(yac::Bilingual(APolish, AEnglish));
}

QString LangQStr(const std::string& ATagged) {
    return QString::fromStdString(yac::LangStr(ATagged));
}

void SetControlHint(QWidget* AControl, const QString& AName, const QString& AHint) {
    // AControl must not be null; an empty AHint makes the tooltip repeat the name.
    AControl->setAccessibleName(AName);
    AControl->setToolTip(AHint.isEmpty() ? AName : AHint);
}

} // namespace kjv
