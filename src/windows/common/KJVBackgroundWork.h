#pragma once

#include <functional>

#include <QString>

#include "model/engine/KJProgress.h"

class QWidget;

// Long work off the GUI thread: the work runs on a worker thread while the window keeps processing its
// events; after AShowAfterMs a window-modal progress dialog with Cancel shows the work's progress.
// Cancel asks the work to stop (TKJProgress::Cancel); the call returns once the work has returned.
namespace kjv {

// True when the work ran to its end, false when it was cancelled. An exception the work throws is
// thrown again here, on the GUI thread.
bool RunInBackground(QWidget* AParent, const QString& ALabel, const std::function<void(kj::TKJProgress&)>& AWork,
                     int AShowAfterMs = 200);

} // namespace kjv
