#!/usr/bin/env bash
# Pictures of the main window for looking at: each tab at the default size and
# the "Print" tab with a previewed page of cards, written into a folder.
# Runs under xvfb-run when it is installed (the whole screen is taken too),
# else on Qt's offscreen platform. The default folder, screenshots/ in the
# project, is ignored by git. The build's and the program's messages go to
# screenshots.log in that folder; only the pictures written (and any that could
# not be) are listed here, and the end of the log when something fails.
# Usage: scripts/screenshots.sh [folder] [build-folder]   (defaults: screenshots, build in the project)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/screenshots}")
dir=${2:-$root/build}
mkdir -p "$out"
log="$out/screenshots.log"
failed() {
    echo "screenshots.sh: $1 failed; the end of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
}
{ cmake -S "$root" -B "$dir" -G Ninja && cmake --build "$dir" --target app_screenshots; } >"$log" 2>&1 ||
    failed "the build"
shots=("$dir/tests/app/app_screenshots" "$out")
if command -v xvfb-run >/dev/null; then
    shots=(xvfb-run -a -s "-screen 0 1600x1200x24" "${shots[@]}")
else
    export QT_QPA_PLATFORM=offscreen
fi
"${shots[@]}" >>"$log" 2>&1 || failed "taking the pictures"
grep -E '^(wrote|could not write) ' "$log" || true
