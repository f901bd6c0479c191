#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program in a Wayland session: weston's headless back end with
# Xwayland, as a desktop user has it. With DISPLAY and WAYLAND_DISPLAY both
# set the program runs on X11 and opens full-screen (after the display box,
# since Xwayland refuses mode changes); --keep-display needs no box; a
# signal ends it with 128 + signal.
# Usage: wayland_session.sh KVARNEL
set -uo pipefail
kvarnel=$1
. "$(dirname "$0")/../support/desktop.sh"
for tool in weston Xwayland xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool missing: skipped"; exit 77; }
done
cd "$(dirname "$kvarnel")"

runtime=$(mktemp -d)
chmod 700 "$runtime"
weston_pid="" program=""
cleanup() {
    [ -n "$program" ] && kill -9 "$program" 2>/dev/null
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$runtime
weston --backend=headless-backend.so --xwayland --socket=wl-kvarnel --width=1024 --height=768 \
    --idle-time=0 --no-config >"$runtime/weston.log" 2>&1 &
weston_pid=$!
x_listening() { grep -q 'xserver listening on display' "$runtime/weston.log"; }
wait_for 20 x_listening || { echo "weston gave no Xwayland display"; cat "$runtime/weston.log"; exit 1; }
export WAYLAND_DISPLAY=wl-kvarnel
export DISPLAY=$(grep -o 'xserver listening on display :[0-9]*' "$runtime/weston.log" | head -n 1 | grep -o ':[0-9]*')
unset QT_QPA_PLATFORM

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# xdotool matches names without regard to case: windows are told apart by size.
visible_windows() {
    local w
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
        echo "$w $(xdotool getwindowgeometry "$w" | grep -o 'Geometry: [0-9x]*' | cut -d' ' -f2)"
    done
}
a_box() { visible_windows | grep -qv ' 1024x768$'; }
stand_full_screen() { visible_windows | grep -q ' 1024x768$'; }
end_with_term() { # what
    kill -TERM "$program"
    local rc=0
    wait "$program" || rc=$?
    program=""
    [ "$rc" = 143 ] || fail "$1: ended with $rc, not 143"
}

# Default mode: on X11 through Xwayland. The mode change is refused there, so
# the display box comes first; after OK the stand covers the screen.
"$kvarnel" 2>"$runtime/stderr" &
program=$!
if wait_for 20 a_box; then
    read -r box _ < <(visible_windows | grep -v ' 1024x768$' | head -n 1)
    # Xwayland without a seat loses its pointer to a synthetic click, so the
    # box's OK is pressed from the keyboard; xdotool's focus complaint about
    # the headless server is noise.
    xdotool key --window "$box" Return 2>/dev/null
fi
wait_for 20 stand_full_screen || fail "default mode: no full-screen stand on Xwayland"
end_with_term "default mode"
grep -qi 'reinstalling\|could not load the qt platform' "$runtime/stderr" && fail "Qt's plugin message on stderr"

# Kept resolution: no display change, so no box, straight to the stand.
"$kvarnel" --keep-display &
program=$!
wait_for 20 stand_full_screen || fail "--keep-display: no full-screen stand on Xwayland"
a_box && fail "--keep-display showed a box"
end_with_term "--keep-display"

[ "$failures" = 0 ] || exit 1
echo "the program runs in a Wayland session through Xwayland, in both modes"
