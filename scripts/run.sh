#!/usr/bin/env bash
# Installs what is missing, builds and starts Tessaly. Arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
exec "$root/build/bin/tessaly" "$@"
