/*
 * Test fixtures for the conjoint window: TConjWindow builds and shows the form over a project it
 * owns, TRunWatch counts timer ticks and run ends of a session, and Shoot saves a picture of a
 * window when a folder is set.
 */
#include "ConjWindow.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

#include "model/files/KJProject.h"
#include "windows/conjoint/KJVConjSession.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "yac/YACLangStr.h"

namespace guitest {

TConjWindow::TConjWindow(std::unique_ptr<kj::TKJProject> AProject) : FProject(std::move(AProject)) {
    FUser.FRowSize = 20;
    // The program folder is the temporary one with a trailing slash. FFolder, FDialogs and FUser
    // are declared before FForm, so they exist when the form is built and are destroyed after it.
    FForm = std::make_unique<kjv::TKJVConjMain_Form>(*FProject, FFolder.path().toStdString() + "/", FUser);
    FForm->resize(1300, 700);
    FForm->show();
    // This only warns: a window that isn't exposed leaves the test running.
    if (!QTest::qWaitForWindowExposed(FForm.get())) {
        qWarning("window not exposed");
    }
}

TConjWindow::~TConjWindow() = default;

kjv::TKJVGrid& TConjWindow::Scen() const {
    return *FForm->ConjScen_Grid;
}

void TConjWindow::AddScenario(const std::string& AName) {
    FDialogs->PushText(AName);
    FForm->AddScenario_Button->click();
}

TRunWatch::TRunWatch(kjv::TKJVConjSession& ASession, std::function<bool()> ATicking) {
    FTicker.setInterval(5);
    QObject::connect(&FTicker, &QTimer::timeout,
                     [this, aTicking = std::move(ATicking)] { FTicks += aTicking() ? 1 : 0; });
    FTicker.start();
    // Using FTicker as the context object ends this connection when the watch is destroyed, so the
    // lambda never touches a dead watch.
    QObject::connect(&ASession, &kjv::TKJVConjSession::RunFinished, &FTicker, [this, &ASession](bool ACompleted) {
        FFinished.push_back(ACompleted);
        FFractionAtEnd = ASession.RunFraction();
    });
}

void Shoot(QWidget& AWindow, const char* AName) {
    const QString folder = qEnvironmentVariable("QUANTELLO_SHOTS_DIR");
    if (folder.isEmpty()) {
        return;
    }
    const QString path =
        QStringLiteral("%1/%2-%3.png")
            .arg(folder, yac::CurrentLang() == yac::LangPL ? QStringLiteral("pl") : QStringLiteral("en"),
                 QString::fromUtf8(AName));
    QPixmap shot;
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        QTest::qWait(100); // the display server paints what the window just showed
        shot = QGuiApplication::primaryScreen()->grabWindow(0);
    }
    (shot.isNull() ? AWindow.grab() : shot).save(path);
}

} // namespace guitest
