#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

// Progress and cancellation of long work, shared between the thread doing it and the one showing it.
// The work sets its total once, advances as it goes and looks at Cancelled() between chunks (never in
// the middle of a sum); the watcher reads Fraction() and may Cancel() at any time. Every member is safe
// to call from any thread.
namespace kj {

class TKJProgress {
public:
    void SetTotal(std::int64_t ATotal) { FTotal.store(std::max<std::int64_t>(ATotal, 0), std::memory_order_relaxed); }
    void Advance(std::int64_t ASteps = 1) { FDone.fetch_add(ASteps, std::memory_order_relaxed); }
    // Done steps over the total, within [0, 1]; 0 while no total is set.
    double Fraction() const {
        const std::int64_t total = FTotal.load(std::memory_order_relaxed);
        if (total <= 0) {
            return 0;
        }
        const double f = static_cast<double>(FDone.load(std::memory_order_relaxed)) / static_cast<double>(total);
        return std::clamp(f, 0.0, 1.0);
    }
    void Cancel() { FCancelled.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> FTotal{0};
    std::atomic<std::int64_t> FDone{0};
    std::atomic<bool> FCancelled{false};
};

// Work given no progress to report to: never cancelled.
inline bool Cancelled(const TKJProgress* AProgress) {
    return AProgress != nullptr && AProgress->Cancelled();
}

} // namespace kj
