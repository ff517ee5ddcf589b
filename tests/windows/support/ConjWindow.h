#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <QTimer>

class QWidget;

#include "model/settings/KJUser.h"
#include "xr/XRDialogs.h"

namespace kj {
class TKJProject;
}

namespace kjv {
class TKJVConjSession;
class TKJVGrid;
class TKJVConjMain_Form;
} // namespace kjv

namespace guitest {

// The conjoint window over a project, shown at 1300 × 700 with rows of 20 pixels, its program folder a
// temporary one and its dialogs scripted.
struct TConjWindow {
    explicit TConjWindow(std::unique_ptr<kj::TKJProject> AProject);
    ~TConjWindow();
    TConjWindow(const TConjWindow&) = delete;
    TConjWindow& operator=(const TConjWindow&) = delete;

    kjv::TKJVGrid& Scen() const;
    // Adds a saved scenario (a copy of the current market) with this name, shown at once.
    void AddScenario(const std::string& AName);

    QTemporaryDir FFolder;
    xr::TXRScriptedDialogsScope FDialogs;
    kj::TKJVUser FUser;
    std::unique_ptr<kj::TKJProject> FProject;
    std::unique_ptr<kjv::TKJVConjMain_Form> FForm;
};

// Watches the session's work on the worker: how often the event loop's timer (every 5 ms) fired while
// ATicking held, and every run's end (completed or not) with the run's done part at that moment.
struct TRunWatch {
    TRunWatch(kjv::TKJVConjSession& ASession, std::function<bool()> ATicking);

    int FTicks = 0;
    std::vector<bool> FFinished;
    double FFractionAtEnd = -1;
    QTimer FTicker;
};

// For a look at the window: QUANTELLO_SHOTS_DIR names a folder for pictures (the whole screen under a
// display server such as Xvfb, else the window) named "<language>-<AName>.png"; QUANTELLO_SHOTS_LANG=pl
// asks the tests that read it to run in Polish. Nothing without the folder.
void Shoot(QWidget& AWindow, const char* AName);

} // namespace guitest
