// Long work on a worker thread: the window's event loop keeps running (a timer fires) while it runs,
// Cancel in the progress dialog ends it between chunks, and what the work throws reaches the caller.

#include "windows/common/KJVBackgroundWork.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <QProgressDialog>
#include <QTimer>
#include <QtTest>

#include "support/ModalDialogs.h"

namespace {

// Chunks of about a millisecond until cancelled or AChunks are done.
void ChunkedWork(kj::TKJProgress& AProgress, int AChunks, std::atomic<int>& ADone) {
    AProgress.SetTotal(AChunks);
    for (int i = 0; i < AChunks && !AProgress.Cancelled(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ADone.fetch_add(1);
        AProgress.Advance();
    }
}

} // namespace

class KJVBackgroundWorkTest : public QObject {
    Q_OBJECT

private slots:
    // The work waits for the window's timer: it ends only if the event loop runs meanwhile (else after ten
    // seconds, and the test fails), however long the dialog takes to build.
    void EventsRunWhileTheWorkRuns() {
        std::atomic<int> ticks{0};
        QTimer timer;
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, [&ticks] { ticks.fetch_add(1); });
        timer.start();
        const bool finished = kjv::RunInBackground(
            nullptr, QStringLiteral("work"),
            [&ticks](kj::TKJProgress& AProgress) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (ticks.load() < 3 && std::chrono::steady_clock::now() < deadline && !AProgress.Cancelled()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            },
            10000);
        QVERIFY(finished);
        QVERIFY2(ticks.load() >= 3, qPrintable(QStringLiteral("timer fired %1 times").arg(ticks.load())));
    }

    void CancelEndsTheWorkWithinAChunk() {
        std::atomic<int> done{0};
        const int kChunks = 1000000;
        guitest::WhenModalOpens([](QWidget* AModal) {
            auto* dialog = qobject_cast<QProgressDialog*>(AModal);
            QVERIFY(dialog != nullptr);
            QVERIFY(!dialog->accessibleName().isEmpty());
            dialog->cancel();
        });
        const bool finished = kjv::RunInBackground(
            nullptr, QStringLiteral("work"),
            [&done, kChunks](kj::TKJProgress& AProgress) { ChunkedWork(AProgress, kChunks, done); }, 0);
        QVERIFY(!finished);
        QVERIFY(done.load() < kChunks);
    }

    void AnExceptionReachesTheCaller() {
        bool thrown = false;
        try {
            kjv::RunInBackground(nullptr, QStringLiteral("work"),
                                 [](kj::TKJProgress&) { throw std::runtime_error("broken"); });
        } catch (const std::runtime_error& e) {
            thrown = std::string(e.what()) == "broken";
        }
        QVERIFY(thrown);
    }
};

QTEST_MAIN(KJVBackgroundWorkTest)
#include "KJVBackgroundWorkTest.moc"
