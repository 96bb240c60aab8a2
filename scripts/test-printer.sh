#!/usr/bin/env bash
# Starts cupsd with the project's capture queue for the printer tests.
# Usage: scripts/test-printer.sh start
# (Filled in with the printer wrapper; until then there is nothing to start.)
set -euo pipefail
case "${1:-start}" in
    start) exit 0 ;;
    *) echo "usage: $0 start" >&2; exit 2 ;;
esac
