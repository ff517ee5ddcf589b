#include "ConjWindow.h"

#include <QToolButton>
#include <QtTest>

#include "model/files/KJProject.h"
#include "windows/conjoint/KJVConj_Form.h"

namespace guitest {

TConjWindow::TConjWindow(std::unique_ptr<kj::TKJProject> AProject) : Project(std::move(AProject)) {
    User.FRowSize = 20;
    Form = std::make_unique<kjv::TKJVConjMain_Form>(*Project, Folder.path().toStdString() + "/", User);
    Form->resize(1300, 700);
    Form->show();
    if (!QTest::qWaitForWindowExposed(Form.get())) {
        qWarning("window not exposed");
    }
}

TConjWindow::~TConjWindow() = default;

kjv::TKJVGrid& TConjWindow::Scen() const {
    return *Form->ConjScen_Grid;
}

void TConjWindow::AddScenario(const std::string& AName) {
    Dialogs->PushText(AName);
    Form->AddScenario_Button->click();
}

} // namespace guitest
