#!/usr/bin/env bash
# Installs the Debian packages Tessaly needs to build, run and test.
# Only what is missing is installed; the package lists are refreshed once.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | tr -s ' \t' '\n' | grep -v '^$')

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

# A decimal-comma locale for the tests that prove number text ignores the locale.
need_locale=0
locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' || need_locale=1

if ((${#missing[@]} == 0 && need_locale == 0)); then
    echo "install-deps: all ${#wanted[@]} packages present"
    exit 0
fi

# What is missing, named before anything is asked for.
((${#missing[@]} == 0)) || echo "install-deps: missing packages: ${missing[*]}"
((need_locale == 0)) || echo "install-deps: missing locale: de_DE.UTF-8 (the number-text tests need it)"

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    # sudo only when it can do the work: without a password, or with a terminal
    # to ask for one. Otherwise the one command that does it is said.
    if command -v sudo >/dev/null && { sudo -n true 2>/dev/null || [[ -t 0 ]]; }; then
        sudo_cmd=(sudo)
    else
        this=$(printf '%q' "$here/install-deps.sh")
        if command -v sudo >/dev/null; then
            echo "install-deps: installing needs root; sudo needs a password and there is no terminal to type it." >&2
            echo "install-deps: install them with: sudo bash $this" >&2
        else
            echo "install-deps: installing needs root, and sudo is not installed." >&2
            echo "install-deps: install them as root with: bash $this" >&2
        fi
        exit 1
    fi
fi

if ((${#missing[@]} > 0)); then
    echo "install-deps: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ((need_locale)); then
    echo "install-deps: generating the de_DE.UTF-8 locale"
    "${sudo_cmd[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo_cmd[@]}" locale-gen >/dev/null
fi
