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
# A look-up that died on a window destroyed meanwhile fails, so that the
# wait around it tries again.
visible_windows() {
    local w ids geometry
    ids=$(xdotool search --onlyvisible --name '.' 2>/dev/null) || return 1
    for w in $ids; do
        geometry=$(xdotool getwindowgeometry "$w" 2>/dev/null) || return 1
        echo "$w $(echo "$geometry" | grep -o 'Geometry: [0-9x]*' | cut -d' ' -f2)"
    done
}
a_box() { local list; list=$(visible_windows) && grep -qv ' 1024x768$' <<<"$list"; }
stand_full_screen() { local list; list=$(visible_windows) && grep -q ' 1024x768$' <<<"$list"; }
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
box=""
box_up() { local list; list=$(visible_windows) && box=$(grep -v ' 1024x768$' <<<"$list" | head -n 1 | cut -d' ' -f1) && [ -n "$box" ]; }
if wait_for 20 box_up; then
    # Xwayland without a seat loses its pointer to a synthetic click, so the
    # box's OK is pressed from the keyboard; xdotool's focus complaint about
    # the headless server is noise.
    xdotool key --window "$box" Return 2>/dev/null
else
    fail "default mode: no display box, though Xwayland refuses the mode change"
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
