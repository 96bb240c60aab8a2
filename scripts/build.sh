#!/usr/bin/env bash
# Configures with Ninja and builds.
# Usage: scripts/build.sh [build-folder] [cmake options...]   (default folder: build)
# Builds with as many jobs as there are cores, or CMAKE_BUILD_PARALLEL_LEVEL.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
