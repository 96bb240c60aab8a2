#!/usr/bin/env bash
# The project's capture queue for the printer tests. Setting it up needs root;
# once it is there, "start" as another user only checks it.
# Usage: scripts/test-printer.sh [start|stop|remove]
#   start   starts cupsd if it is not running and sets up the queue "Tessaly_Test"
#           (safe to run again); the queue stays until it is taken away
#   stop    takes the queue away (cupsd keeps running); printer tests then skip
#   remove  takes the queue away and removes the capture backend and captured jobs
# The queue passes documents through unchanged to our capture backend, which
# keeps each job's PDF and options in /var/spool/tessaly-capture (see
# platform/README.md). That folder is sticky and open to all, like /tmp: a
# job's files belong to the user who sent it and only that user (and root) may
# read them, so a test run by any user removes its own jobs, and only those.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
queue=Tessaly_Test
capture=/var/spool/tessaly-capture

start() {
    if [ "$(id -u)" -ne 0 ]; then
        # Set up before (by root): nothing to do.
        if lpstat -r 2>/dev/null | grep -q "is running" && lpstat -p "$queue" >/dev/null 2>&1; then
            # A capture folder set up by an older version of this script keeps
            # jobs that only root can remove.
            if [ -d "$capture" ] && [ -k "$capture" ] && [ -w "$capture" ]; then
                echo "test-printer.sh: queue $queue ready, jobs captured in $capture"
                return 0
            fi
            echo "test-printer.sh: $capture keeps jobs this user cannot remove; set it up again: sudo $0 start" >&2
            return 1
        fi
        echo "test-printer.sh: no queue $queue; setting it up needs root, once for the machine: sudo $0 start" >&2
        return 1
    fi
    command -v cupsd >/dev/null || { echo "test-printer.sh: cupsd is not installed" >&2; return 1; }
    install -m 0700 -o root -g root "$here/cups/tessaly-capture" "$(backend_path)"
    install -d -m 1777 -o root -g root "$capture"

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

backend_path() {
    local dir
    dir=$(cups-config --serverbin 2>/dev/null || echo /usr/lib/cups)/backend
    [ -d "$dir" ] || dir=/usr/lib/cups/backend
    echo "$dir/tessaly-capture"
}

stop() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "test-printer.sh: needs root to change the print server" >&2
        return 1
    fi
    if lpstat -p "$queue" >/dev/null 2>&1; then
        lpadmin -x "$queue"
        echo "test-printer.sh: queue $queue removed"
    else
        echo "test-printer.sh: no queue $queue"
    fi
}

remove() {
    stop
    rm -f "$(backend_path)"
    rm -rf "$capture"
    echo "test-printer.sh: capture backend and $capture removed"
}

case "${1:-start}" in
    start) start ;;
    stop) stop ;;
    remove) remove ;;
    *) echo "usage: $0 [start|stop|remove]" >&2; exit 2 ;;
esac
