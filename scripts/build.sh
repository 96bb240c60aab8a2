#!/usr/bin/env bash
# Configures with Ninja and builds.
# Usage: scripts/build.sh [build-folder] [cmake options...]   (default folder: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
