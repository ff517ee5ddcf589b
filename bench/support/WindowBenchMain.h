#pragma once

#include <cstdlib>

#include <benchmark/benchmark.h>

#include <QApplication>

#include "xr/XRDialogs.h"

namespace bench {

// The main of a window benchmark: the windows on the offscreen platform, no question waiting for a
// person (the dialogs are scripted), the benchmarks, then AReleaseWindows() so that the windows go
// before the application object.
template <typename ReleaseWindows>
int RunWindowBenchmarks(int AArgc, char** AArgv, ReleaseWindows&& AReleaseWindows) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(AArgc, AArgv);
    const xr::TXRScriptedDialogsScope dialogs;
    benchmark::Initialize(&AArgc, AArgv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AReleaseWindows();
    return 0;
}

} // namespace bench
