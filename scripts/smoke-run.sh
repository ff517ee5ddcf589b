#!/usr/bin/env bash
# Checks the README's run command as a newcomer would use it: starts ./run, waits until the viewer
# process is up, checks that it stays up for a while, optionally takes a screenshot of the virtual
# screen, then ends it. Prints how long it took until the viewer was up.
#   scripts/smoke-run.sh [SECONDS_UP] [SCREENSHOT.png]
# Inside a fresh root: ../shared/tools/fresh-debian -- scripts/smoke-run.sh
set -uo pipefail
cd "$(dirname "$0")/.."
up_seconds=${1:-20}
shot=${2:-}
start=$(date +%s)
log=$(mktemp)
setsid ./run >"$log" 2>&1 &
run_pid=$!
finish() {
    kill -- -"$run_pid" 2>/dev/null
    sleep 1
    kill -9 -- -"$run_pid" 2>/dev/null
    rm -f "$log"
}
trap finish EXIT
# No procps on a minimal system: look for the process in /proc.
find_viewer() {
    local d
    for d in /proc/[0-9]*; do
        [[ $(cat "$d/comm" 2>/dev/null) == quantello-view* ]] && { echo "${d#/proc/}"; return; }
    done
}
viewer=""
for ((i = 0; i < 3600; i++)); do
    viewer=$(find_viewer)
    [[ -n $viewer ]] && break
    if ! kill -0 "$run_pid" 2>/dev/null; then
        echo "smoke-run: ./run ended before the viewer started"; tail -n 40 "$log"; exit 1
    fi
    sleep 1
done
[[ -n $viewer ]] || { echo "smoke-run: the viewer did not start within an hour"; tail -n 40 "$log"; exit 1; }
echo "smoke-run: viewer up after $(($(date +%s) - start)) s (install, build and start)"
sleep "$up_seconds"
if ! kill -0 "$viewer" 2>/dev/null; then
    echo "smoke-run: the viewer ended within ${up_seconds} s"; tail -n 40 "$log"; exit 1
fi
if [[ -n $shot ]]; then
    # xvfb-run keeps its authority file in a temporary folder; find the display it made.
    display=$(tr '\0' '\n' <"/proc/$viewer/environ" | sed -n 's/^DISPLAY=//p')
    xauth_file=$(tr '\0' '\n' <"/proc/$viewer/environ" | sed -n 's/^XAUTHORITY=//p')
    if command -v import >/dev/null && [[ -n $display ]]; then
        DISPLAY=$display XAUTHORITY=$xauth_file import -window root "$shot" && echo "smoke-run: screenshot $shot"
    fi
fi
echo "smoke-run: viewer still up after ${up_seconds} s"
