/*
 * Builds the frame shared by the analysis windows. A margin-free outer layout holds a panel, and
 * the panel's body layout starts with a header row of a bold title and a close button; subclasses
 * add their content under it. SetTitle keeps the header, the window title and the close button's
 * hint in step. CloseMe closes the enclosing MDI sub-window when there is one.
 */
#include "windows/main/KJVAnalysis_Form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QToolButton>
#include <QVBoxLayout>

#include "windows/common/KJVDialogs.h"

namespace kjv {

// Picks the Polish or the English text for the current language through LangText.
QString TKJVBilingual::Text() const {
    return LangText(FPolish, FEnglish);
}

TKJVAnalysisForm::TKJVAnalysisForm(const QString& AFormName, const QString& APanelName, QWidget* AParent)
    : QWidget(AParent) {
    setObjectName(AFormName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* panel = new QWidget(this);
    panel->setObjectName(APanelName + QStringLiteral("_Panel"));
    outer->addWidget(panel);
    FBodyLayout = new QVBoxLayout(panel);
    FBodyLayout->setContentsMargins(2, 2, 2, 2);

    auto* header = new QHBoxLayout();
    FTitleLabel = new QLabel(panel);
    FTitleLabel->setObjectName(APanelName + QStringLiteral("_Title"));
    QFont titleFont = FTitleLabel->font();
    titleFont.setBold(true);
    FTitleLabel->setFont(titleFont);
    FCloseButton = new QToolButton(panel);
    FCloseButton->setObjectName(APanelName + QStringLiteral("_Close"));
    FCloseButton->setText(QStringLiteral("✕"));
    FCloseButton->setAutoRaise(true);
    // The stretch factor 1 lets the title take the free width and pushes the close button to the
    // right edge.
    header->addWidget(FTitleLabel, 1);
    header->addWidget(FCloseButton);
    FBodyLayout->addLayout(header);

    connect(FCloseButton, &QToolButton::clicked, this, &TKJVAnalysisForm::CloseMe);
}

void TKJVAnalysisForm::SetTitle(const QString& ATitle) {
    FTitleLabel->setText(ATitle);
    setWindowTitle(ATitle);
    SetControlHint(FCloseButton, LangText("Zamknij: ", "Close: ") + ATitle,
                   LangText("Zamknij okno", "Close the window"));
}

// Walks up the parent chain to the nearest QMdiSubWindow and closes it, so the whole sub-window
// goes and no empty frame is left. A form that has no such ancestor deletes itself once control
// returns to the event loop.
void TKJVAnalysisForm::CloseMe() {
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
            sub->close();
            return;
        }
    }
    deleteLater();
}

} // namespace kjv
