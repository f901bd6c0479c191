#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Qt's -display and -platform options naming something unusable: one line
# on stderr and exit code 2 (a wrong command line), never Qt's abort, with a
# working DISPLAY beside them; where there is no display at all, the one-line
# no-display message and exit code 1.
# Usage: bad_display_options.sh KVARNEL
set -uo pipefail
kvarnel=$1
. "$(dirname "$0")/../support/desktop.sh"
command -v Xvfb >/dev/null && command -v xdpyinfo >/dev/null || { echo "Xvfb missing: skipped"; exit 77; }
start_xvfb || exit 1
trap 'kill $XVFB_PID 2>/dev/null' EXIT
err=$(mktemp)
failures=0
expect() { # exit code, arguments...
    local want=$1 rc=0
    shift
    timeout 20 env -u QT_QPA_PLATFORM "$kvarnel" "$@" >/dev/null 2>"$err" || rc=$?
    if [ "$rc" != "$want" ] || [ "$(wc -l <"$err")" != 1 ]; then
        echo "FAIL: kvarnel $* (DISPLAY=${DISPLAY:-}): exit code $rc, not $want, stderr:"
        cat "$err"
        failures=$((failures + 1))
    else
        echo "kvarnel $*: $rc: $(cat "$err")"
    fi
}
expect 2 -display :999
expect 2 -display "$DISPLAY.5"
expect 2 -display ''
expect 2 -platform ''
expect 2 -platform nosuch
expect 2 -platform xcbfoo
expect 2 --platform nosuch
(
    unset DISPLAY WAYLAND_DISPLAY
    failures=0
    expect 1 -platform xcb
    expect 1 -platform wayland
    expect 2 -platform nosuch
    exit "$failures"
) || failures=$((failures + $?))
rm -f "$err"
[ "$failures" = 0 ] || exit 1
echo "every unusable -display and -platform said so in one line"
