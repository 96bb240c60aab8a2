#!/usr/bin/env bash
# Installs what is missing, builds, sets up the test printer where it can, and
# runs the whole test suite. Extra arguments go to ctest (for example -L unit).
# Tests run as many at a time as there are cores, or CTEST_PARALLEL_LEVEL.
# With CI=true a test that skips fails (tests/support/TestSupport.h).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
if ! bash "$root/scripts/test-printer.sh" start; then
    echo "test.sh: no test printer; tests labelled 'printer' will be skipped (and fail under CI=true)" >&2
fi
ctest --test-dir "$root/build" --output-on-failure --no-tests=error --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@"
