#!/usr/bin/env bash
# Pictures of the main window for looking at: each tab at the default size and
# the "Print" tab with a previewed page of cards, written into a folder.
# Runs under xvfb-run when it is installed (the whole screen is taken too),
# else on Qt's offscreen platform.
# Usage: scripts/screenshots.sh [folder] [build-folder]   (defaults: ./screenshots, build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-screenshots}")
dir=${2:-$root/build}
mkdir -p "$out"
cmake -S "$root" -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" --target app_screenshots
if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1600x1200x24" "$dir/tests/app/app_screenshots" "$out"
else
    QT_QPA_PLATFORM=offscreen "$dir/tests/app/app_screenshots" "$out"
fi
