#!/usr/bin/env bash
# Screenshots of every window of the viewer on a virtual 1366 x 768 screen, for looking at them as a
# user would: the main window with the filter panel, the conjoint window on each tab, the market
# window, a file dialog, the settings window and the project picker.
#   scripts/screenshots.sh OUTPUT_FOLDER [pl|en] [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: scripts/screenshots.sh OUTPUT_FOLDER [pl|en] [BUILD_FOLDER]}
lang=${2:-pl}
build=${3:-build/release}
cmake --build "$build" --target viewer_screenshots
mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1366x768x24" "$build/tests/viewer_screenshots" "$out" "$lang"
