#include "windows/common/KJVCheckedSpin.h"

#include <QFocusEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>

#include "windows/common/KJVDialogs.h"
#include "xr/XRDialogs.h"

namespace kjv {

TKJVCheckedSpin::TKJVCheckedSpin(QWidget* AParent) : QSpinBox(AParent) {
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (FMarked) {
            UpdateMark();
        }
    });
}

QString TKJVCheckedSpin::Problem() const {
    QString text = lineEdit()->text();
    int pos = 0;
    if ((!specialValueText().isEmpty() && text == specialValueText()) ||
        QSpinBox::validate(text, pos) == QValidator::Acceptable) {
        return {};
    }
    const QString name = accessibleName().isEmpty() ? objectName() : accessibleName();
    return LangText("„%1”: „%2” nie jest liczbą całkowitą od %3 do %4; wpisana wartość nie została przyjęta.",
                    "“%1”: “%2” is not a whole number from %3 to %4; the typed value was not taken.")
        .arg(name, lineEdit()->text())
        .arg(minimum())
        .arg(maximum());
}

bool TKJVCheckedSpin::CheckOrComplain() {
    UpdateMark();
    const QString problem = Problem();
    if (problem.isEmpty()) {
        return true;
    }
    xr::ShowErrorBox(problem.toStdString());
    setFocus();
    selectAll();
    return false;
}

QValidator::State TKJVCheckedSpin::validate(QString& AText, int& APos) const {
    // Every key is taken while typing; only a whole number within the range becomes the value.
    const QValidator::State state = QSpinBox::validate(AText, APos);
    return state == QValidator::Invalid ? QValidator::Intermediate : state;
}

void TKJVCheckedSpin::fixup(QString& /*AText*/) const {
    // A typed text is never altered (no clamping, no previous value put back).
}

void TKJVCheckedSpin::focusOutEvent(QFocusEvent* AEvent) {
    UpdateMark();
    if (FMarked) {
        // Leaving the box would put the previous value back; the typed text stays, marked, instead.
        QWidget::focusOutEvent(AEvent);
        return;
    }
    QSpinBox::focusOutEvent(AEvent);
}

void TKJVCheckedSpin::showEvent(QShowEvent* AEvent) {
    KeepRefusedText([&] { QSpinBox::showEvent(AEvent); });
}

void TKJVCheckedSpin::hideEvent(QHideEvent* AEvent) {
    KeepRefusedText([&] { QSpinBox::hideEvent(AEvent); });
}

void TKJVCheckedSpin::KeepRefusedText(const std::function<void()>& AEvent) {
    // Hidden or shown again (a page of a tab widget, say), a spin box writes its value over the text: a
    // refused text stays as typed.
    UpdateMark();
    const QString typed = lineEdit()->text();
    const bool marked = FMarked;
    AEvent();
    if (marked && lineEdit()->text() != typed) {
        lineEdit()->setText(typed);
    }
}

void TKJVCheckedSpin::keyPressEvent(QKeyEvent* AEvent) {
    if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) && !Problem().isEmpty()) {
        CheckOrComplain();
        AEvent->accept();
        return;
    }
    QSpinBox::keyPressEvent(AEvent);
}

void TKJVCheckedSpin::UpdateMark() {
    const QString problem = Problem();
    const bool marked = !problem.isEmpty();
    if (marked && !FMarked) {
        FPlainToolTip = toolTip();
    }
    if (marked) {
        setStyleSheet(QStringLiteral("QSpinBox { border: 2px solid #d00000; }"));
        setToolTip(problem);
    } else if (FMarked) {
        setStyleSheet(QString());
        setToolTip(FPlainToolTip);
    }
    FMarked = marked;
}

} // namespace kjv
