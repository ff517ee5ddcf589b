#!/usr/bin/env bash
# Renders the application icon's PNG sizes of the hicolor theme from icons/quantello-viewer.svg. Run it
# by hand after changing the SVG and commit the PNGs: the build and the installation only copy them,
# so they need no SVG renderer. Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/icons"
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "hicolor/${size}x${size}"
    rsvg-convert --width "$size" --height "$size" --format png quantello-viewer.svg \
        --output "hicolor/${size}x${size}/quantello-viewer.png"
done
