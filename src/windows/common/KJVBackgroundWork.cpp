/*
 * Runs the work on a std::async thread while the GUI thread runs a local event loop. Every 30 ms
 * the loop updates a window-modal progress dialog and passes on a cancel request. It returns false
 * when the work was cancelled.
 */
#include "windows/common/KJVBackgroundWork.h"

#include <chrono>
#include <exception>
#include <future>

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include "windows/common/KJVDialogs.h"

namespace kjv {

bool RunInBackground(QWidget* AParent, const QString& ALabel, const std::function<void(kj::TKJProgress&)>& AWork,
                     int AShowAfterMs) {
    kj::TKJProgress progress;
    // The reference captures stay valid because the function waits on the future before its locals
    // go away.
    std::future<void> done = std::async(std::launch::async, [&progress, &AWork] { AWork(progress); });

    constexpr int kSteps = 1000;
    QProgressDialog dialog(ALabel, LangText("Anuluj", "Cancel"), 0, kSteps, AParent);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(AShowAfterMs);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setAccessibleName(ALabel);
    dialog.setToolTip(ALabel);
    QObject::connect(&dialog, &QProgressDialog::canceled, [&progress] { progress.Cancel(); });

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(30);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            loop.quit();
            return;
        }
        if (dialog.wasCanceled()) {
            progress.Cancel();
        }
        // A fraction of 0..1 maps to 0..999; for example, 0.5 gives 499.
        dialog.setValue(static_cast<int>(progress.Fraction() * (kSteps - 1)));
    });
    poll.start();
    // Work that is already done skips the loop, since the timer can only quit a loop that is
    // running.
    if (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        loop.exec();
    }
    poll.stop();
    dialog.reset();
    done.get(); // rethrows what the work threw
    return !progress.Cancelled();
}

} // namespace kjv
