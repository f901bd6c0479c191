# SPDX-License-Identifier: GPL-3.0-or-later
# For the scripts that drive the real program on an Xvfb of their own; they
# source this file.

# Exits with 77 (skipped) when the desktop tools are missing.
require_desktop_tools() {
    if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null || ! command -v import >/dev/null; then
        echo "Xvfb, xdotool or ImageMagick missing: skipped"
        exit 77
    fi
}

# wait_for SECONDS COMMAND...: runs COMMAND until it succeeds, polling, or
# fails once the deadline has passed.
wait_for() {
    local deadline=$(($(date +%s) + $1))
    shift
    until "$@"; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# start_xvfb FILE: starts an 800x600 Xvfb on a display it picks itself,
# which it writes to FILE; sets XVFB_PID (for the caller to end) and
# exports DISPLAY once the server answers.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$1" >/dev/null 2>&1 &
    XVFB_PID=$!
    wait_for 10 test -s "$1" || { echo "Xvfb did not start"; return 1; }
    export DISPLAY=":$(head -n 1 "$1")"
    wait_for 10 xdpyinfo >/dev/null 2>&1 || { echo "Xvfb does not answer"; return 1; }
}
