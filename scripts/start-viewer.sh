#!/usr/bin/env bash
# Starts the viewer from a build folder. Without a display (a server, a container) it runs on a
# virtual X server so that the program still starts; install xvfb for that.
set -euo pipefail
dir=$1
shift
viewer="$dir/quantello-viewer"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    if ! command -v xvfb-run >/dev/null; then
        echo "No display found: installing xvfb to run the viewer on a virtual screen."
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xvfb xauth >/dev/null
    fi
    echo "No display found: the viewer runs on a virtual X server (xvfb-run)."
    exec xvfb-run -a -s "-screen 0 1280x900x24" "$viewer" "$@"
fi
exec "$viewer" "$@"
