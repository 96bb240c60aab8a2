#!/usr/bin/env bash
# Starts cupsd with the project's capture queue for the printer tests (as root).
# Usage: scripts/test-printer.sh start
# The queue "Tessaly_Test" passes documents through unchanged to our capture
# backend, which keeps each job's PDF and options in /var/spool/tessaly-capture
# (see platform/README.md). Safe to run again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
queue=Tessaly_Test
capture=/var/spool/tessaly-capture

start() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "test-printer.sh: needs root to start cupsd and install the backend" >&2
        return 1
    fi
    command -v cupsd >/dev/null || { echo "test-printer.sh: cupsd is not installed" >&2; return 1; }
    local backend_dir
    backend_dir=$(cups-config --serverbin 2>/dev/null || echo /usr/lib/cups)/backend
    [ -d "$backend_dir" ] || backend_dir=/usr/lib/cups/backend
    install -m 0700 -o root -g root "$here/cups/tessaly-capture" "$backend_dir/tessaly-capture"
    install -d -m 0755 "$capture"

    if ! lpstat -r 2>/dev/null | grep -q "is running"; then
        mkdir -p /run/cups /var/spool/cups /var/cache/cups /var/log/cups
        cupsd
        for _ in $(seq 50); do
            lpstat -r 2>/dev/null | grep -q "is running" && break
            sleep 0.1
        done
        lpstat -r 2>/dev/null | grep -q "is running" || { echo "test-printer.sh: cupsd did not start" >&2; return 1; }
    fi

    # Set up every time (quick, and a changed PPD takes effect). The PPD names no
    # filter for PDF, so the document reaches the backend exactly as sent, while
    # CUPS still reports media with margins, trays, qualities and colour.
    lpadmin -p "$queue" -E -v tessaly-capture:/ -P "$here/cups/tessaly-test.ppd" \
        -D "Tessaly test printer" 2>/dev/null
    cupsenable "$queue"
    cupsaccept "$queue"
    echo "test-printer.sh: queue $queue ready, jobs captured in $capture"
}

case "${1:-start}" in
    start) start ;;
    *) echo "usage: $0 start" >&2; exit 2 ;;
esac
