#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program in a Wayland session: weston's headless back end with
# Xwayland, as a desktop user has it. With DISPLAY and WAYLAND_DISPLAY both
# set the program runs on X11 and opens full-screen, scaled, since Xwayland
# refuses mode changes (after the display box); --keep-display needs no box;
# a signal ends it with 128 + signal. Without Xwayland (no DISPLAY) it runs
# natively on Wayland, scaled over the whole output.
# Usage: wayland_session.sh KVARNEL SCREENSHOT_DIR
set -uo pipefail
kvarnel=$1
shots=$2
mkdir -p "$shots"
. "$(dirname "$0")/../support/desktop.sh"
for tool in weston Xwayland xdotool weston-screenshooter convert compare; do
    command -v "$tool" >/dev/null || { echo "$tool missing: skipped"; exit 77; }
done
cd "$(dirname "$kvarnel")"

runtime=$(mktemp -d)
chmod 700 "$runtime"
weston_pid="" native_pid="" program=""
cleanup() {
    [ -n "$program" ] && kill -9 "$program" 2>/dev/null
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    [ -n "$native_pid" ] && kill "$native_pid" 2>/dev/null && wait "$native_pid" 2>/dev/null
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

# A Wayland session without Xwayland: no DISPLAY at all. The program runs
# natively, no mode to change and no box, and the stand covers the 4:3
# output, scaled. weston's screenshooter (allowed with --debug, and
# drawing only with a real renderer: pixman) shows it.
weston --backend=headless-backend.so --use-pixman --socket=wl-native --width=1024 --height=768 \
    --idle-time=0 --no-config --debug >"$runtime/native.log" 2>&1 &
native_pid=$!
mkdir -p "$runtime/shots"
# shoot FILE: a screenshot of the native session's output.
shoot() {
    rm -f "$runtime"/shots/wayland-screenshot*.png
    (cd "$runtime/shots" && WAYLAND_DISPLAY=wl-native weston-screenshooter >/dev/null 2>&1) || return 1
    local taken
    taken=$(ls "$runtime"/shots/wayland-screenshot*.png 2>/dev/null | head -n 1)
    [ -n "$taken" ] && mv "$taken" "$1"
}
wait_for 20 shoot "$runtime/empty.png" || fail "native: no screenshot of the empty session"
# The stand's grey face covers most of the output once it is up, and two
# screenshots in a row agree once it has settled.
stand_shown() {
    shoot "$runtime/now.png" || return 1
    local changed
    changed=$(compare -metric AE "$runtime/empty.png" "$runtime/now.png" null: 2>&1)
    [ "${changed%%.*}" -gt 600000 ] || return 1
    if [ -f "$runtime/last.png" ] &&
        [ "$(compare -metric AE "$runtime/last.png" "$runtime/now.png" null: 2>&1)" = 0 ]; then
        return 0
    fi
    mv "$runtime/now.png" "$runtime/last.png"
    return 1
}
env -u DISPLAY WAYLAND_DISPLAY=wl-native "$kvarnel" 2>"$runtime/native-stderr" &
program=$!
if wait_for 30 stand_shown; then
    cp "$runtime/now.png" "$shots/wayland-native.png"
    # The stand's grey at its scaled middle, the black of no bars: the whole
    # 1024x768 output is the stand.
    corner=$(convert "$runtime/now.png" -crop 4x4+0+0 +repage -format '%[fx:mean]' info:)
    awk -v m="$corner" 'BEGIN { exit !(m > 0.2) }' || fail "native: the stand does not reach the output's corner"
else
    fail "native: no stand on the output ($(cat "$runtime/native-stderr"))"
fi
kill -0 "$program" 2>/dev/null || fail "native: the program ended ($(cat "$runtime/native-stderr"))"
end_with_term "native Wayland"

[ "$failures" = 0 ] || exit 1
echo "the program runs in a Wayland session through Xwayland, in both modes, and natively without X"
