#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on Xvfb servers of this test's own, each with an extra
# 800x600 mode held by a helper:
#  - every end by a signal (TERM, INT, HUP, QUIT, KILL), idle and during a
#    run, a crash and a lost X connection bring back the size the display
#    had at start (the program itself, or its guardian for SIGKILL, SIGSEGV
#    and the lost connection), and a signal during a modal box ends it too;
#  - a second launch leaves the display and the first stand alone, and
#    brings the stand to the front;
#  - the priority box of an ordinary user lies on the 800x600 screen;
#  - Qt's scaling settings do not scale the stand, and a panel does not
#    cover it, nor while a box is open (the box is transient for the stand);
#  - --keep-display scales the stand into a 1024x768 screen, and its start
#    key there starts a run.
# Usage: desktop_safety.sh KVARNEL HOLD_MODE SCREENSHOT_DIR
set -uo pipefail
kvarnel=$1
hold_mode=$2
shots=$3
mkdir -p "$shots"
. "$(dirname "$0")/../support/desktop.sh"
for tool in Xvfb xdotool xwininfo xprop xkill xrandr xrdb import convert compare setpriv openbox tint2; do
    command -v "$tool" >/dev/null || { echo "$tool missing: skipped"; exit 77; }
done
cd "$(dirname "$kvarnel")" # the scene picture lies beside the program

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

xvfb="" holder="" extra_pids=()
start_x() { # WxH
    start_xvfb "$1" || exit 1
    xvfb=$XVFB_PID
    local ready
    ready=$(mktemp)
    "$hold_mode" >"$ready" &
    holder=$!
    wait_for 10 grep -q ready "$ready" || { echo "no 800x600 mode"; exit 1; }
    rm -f "$ready"
}
stop_x() {
    local p
    for p in "${extra_pids[@]}" $holder $xvfb; do kill "$p" 2>/dev/null; done
    for p in "${extra_pids[@]}" $holder $xvfb; do wait "$p" 2>/dev/null; done
    extra_pids=() holder="" xvfb=""
}
program=""
trap 'kill -9 $program 2>/dev/null; stop_x' EXIT

size() { xrandr 2>/dev/null | sed -n 's/.*current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }
size_is() { [ "$(size)" = "$1" ]; }
# Sets $stand, the stand's window, for the steps that follow.
window_up() { stand=$(first_window --onlyvisible --name '^KVARNEL$'); }
map_state() { xwininfo -id "$1" 2>/dev/null | sed -n 's/.*Map State: //p'; }
gone() { ended "$1"; }
geometry() { # window id -> XxY+WxH... as "x y w h"
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}
# Any pixel of the particle colour inside the given crop of the screen?
particles_in() { # crop, fuzz
    import -window root "$shots/run.png" 2>/dev/null &&
        [ "$(convert "$shots/run.png" -crop "$1" +repage -fuzz "$2" -fill black -opaque '#A00505' \
            -fill white +opaque black -format '%[fx:minima.r]' info:)" = 0 ]
}
start_stand() { # extra arguments...
    "$kvarnel" "$@" >>"$shots/program.log" 2>&1 &
    program=$!
    wait_for 20 window_up || { fail "the window never appeared ($*)"; return 1; }
}
end_stand() {
    kill -TERM "$program" 2>/dev/null
    wait_for 10 gone "$program" || kill -9 "$program"
    wait "$program" 2>/dev/null
    program=""
}

# --- Every end by a signal brings the display back -------------------------
start_x 1024x768
for signal in TERM INT HUP QUIT KILL SEGV; do
    for phase in idle run; do
        case=$signal/$phase
        start_stand || continue
        wait_for 5 size_is 800x600 || fail "$case: not switched to 800x600 ($(size))"
        guardian=$(pgrep -P "$program" | head -n 1)
        [ -n "$guardian" ] || fail "$case: no guardian"
        if [ "$phase" = run ]; then
            wait_for 5 screen_settled || fail "$case: the stand never settled"
            xdotool mousemove 297 191 click 1
            wait_for 10 particles_in 512x70+280+510 0% || fail "$case: no run"
        fi
        kill -"$signal" "$program"
        wait_for 2 size_is 1024x768 || fail "$case: display not back within 2 s ($(size))"
        wait_for 5 gone "$program" || fail "$case: the program did not end"
        wait "$program"
        rc=$?
        program=""
        expected=$((128 + $(kill -l "$signal")))
        # Under a sanitizer a crash ends in its report: AddressSanitizer
        # aborts, ThreadSanitizer exits with 66.
        if [ "$signal" = SEGV ] && { [ "$rc" = $((128 + $(kill -l ABRT))) ] || [ "$rc" = 66 ]; }; then
            expected=$rc
        fi
        [ "$rc" = "$expected" ] || fail "$case: exit code $rc, not $expected"
        [ -z "$guardian" ] || wait_for 2 gone "$guardian" || fail "$case: the guardian outlived the program"
        echo "$case: display back, exit code $rc"
    done
done

# --- A lost X connection, idle and during a run ------------------------------
# Qt ends the program with exit(1); during a run the worker is still drawing,
# and the end must neither crash nor hang.
for phase in idle run; do
    start_stand || continue
    wait_for 5 size_is 800x600 || fail "lost connection/$phase: not switched"
    if [ "$phase" = run ]; then
        wait_for 5 screen_settled || fail "lost connection/$phase: the stand never settled"
        xdotool mousemove 297 191 click 1
        wait_for 10 particles_in 512x70+280+510 0% || fail "lost connection/$phase: no run"
    fi
    xkill -id "$stand" >/dev/null
    wait_for 2 size_is 1024x768 || fail "lost connection/$phase: display not back within 2 s ($(size))"
    wait_for 5 gone "$program" || { fail "lost connection/$phase: the program did not end"; kill -9 "$program"; }
    wait "$program" 2>/dev/null && rc=0 || rc=$?
    program=""
    [ "$rc" = 1 ] || fail "lost connection/$phase: exit code $rc, not 1"
    echo "lost connection/$phase: display back, exit code $rc"
done

# --- A second launch on the same display ------------------------------------
start_stand && {
    wait_for 5 size_is 800x600 || fail "first launch: not switched"
    wait_for 5 screen_settled || fail "first launch: the stand never settled"
    import -window root "$shots/stand.png"
    first=$program
    timeout 10 "$kvarnel" >>"$shots/program.log" 2>&1
    rc=$?
    [ "$rc" = 0 ] || fail "second launch: exit code $rc"
    kill -0 "$first" 2>/dev/null || fail "second launch: the first stand has gone"
    size_is 800x600 || fail "second launch: display changed to $(size)"
    end_stand
    wait_for 2 size_is 1024x768 || fail "after both: display at $(size)"
    echo "second launch: exit code $rc, first stand untouched"
}
stop_x

# --- An ordinary user's priority box lies on the 800x600 screen -------------
start_x 1920x1080
setpriv --reuid=65534 --regid=65534 --clear-groups "$kvarnel" >>"$shots/program.log" 2>&1 &
program=$!
box_up() { box=$(first_window --onlyvisible --pid "$program"); }
if wait_for 20 box_up; then
    wait_for 5 screen_settled || fail "priority box: the screen never settled"
    import -window root "$shots/priority-box.png"
    read -r x y w h <<<"$(geometry "$box")"
    size_is 800x600 || fail "priority box: display at $(size)"
    { [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 800 ] && [ $((y + h)) -le 600 ]; } ||
        fail "priority box at $x,$y ${w}x$h is not inside 800x600"
    echo "priority box at $x,$y ${w}x$h"
else
    fail "no priority box for an ordinary user"
fi
# A signal while the modal box is open still ends the program cleanly.
kill -TERM "$program"
wait_for 2 size_is 1920x1080 || fail "priority box: display not back within 2 s of SIGTERM ($(size))"
wait_for 5 gone "$program" || { fail "priority box: SIGTERM did not end the program"; kill -9 "$program"; }
wait "$program"
rc=$?
program=""
[ "$rc" = 143 ] || fail "priority box: exit code $rc after SIGTERM"
stop_x

# --- Qt's scaling settings, and a panel -------------------------------------
start_x 1024x768
echo 'Xft.dpi: 192' | xrdb -merge
QT_SCALE_FACTOR=2 QT_SCREEN_SCALE_FACTORS=1.5 start_stand && {
    wait_for 5 screen_settled || fail "scaling settings: the stand never settled"
    import -window root "$shots/scaled-settings.png"
    read -r x y w h <<<"$(geometry "$stand")"
    [ "$x $y $w $h" = "0 0 800 600" ] || fail "with scaling settings the window is at $x,$y ${w}x$h"
    # The exit key at its place: a click there opens the contact box.
    xdotool mousemove 624 428 click 1
    contact() { [ "$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | wc -l)" -ge 2 ]; }
    wait_for 5 contact || fail "with scaling settings the exit key is not at its place"
    xdotool key Return
    wait_for 10 gone "$program" || fail "with scaling settings the program did not end"
    wait "$program" 2>/dev/null
    program=""
    echo "scaling settings: window 800x600 at 0,0, exit key in place"
}
xrdb -remove
openbox >/dev/null 2>&1 &
extra_pids+=($!)
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 10 wm_up || fail "openbox did not start"
tint2 >/dev/null 2>&1 &
extra_pids+=($!)
panel_up() { xdotool search --onlyvisible --class tint2 >/dev/null 2>&1; }
wait_for 10 panel_up || fail "tint2 did not start"
start_stand && {
    wait_for 5 size_is 800x600 || fail "panel: not switched"
    covered() { [ "$(geometry "$stand")" = "0 0 800 600" ]; }
    wait_for 5 covered || fail "panel: the window is at $(geometry "$stand")"
    full_screen() { xprop -id "$stand" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN; }
    wait_for 5 full_screen || fail "panel: not full-screen"
    wait_for 5 screen_settled || fail "panel: the screen never settled"
    import -window root "$shots/panel.png"
    convert "$shots/stand.png" -crop 800x40+0+560 +repage "$shots/bottom-alone.png"
    convert "$shots/panel.png" -crop 800x40+0+560 +repage "$shots/bottom-panel.png"
    difference=$(compare -metric AE "$shots/bottom-alone.png" "$shots/bottom-panel.png" null: 2>&1)
    [ "${difference%%.*}" -lt 400 ] || fail "panel: the bottom of the stand differs in $difference pixels"
    # A box (the picture's contact box) belongs to the stand: transient for
    # it, so the panel stays under the stand while the box is open.
    xdotool mousemove 700 470 click 1
    panel_box=""
    panel_box_up() {
        local w
        for w in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
            [ "$w" != "$stand" ] && panel_box=$w && return 0
        done
        return 1
    }
    if wait_for 5 panel_box_up; then
        owner=$(xprop -id "$panel_box" WM_TRANSIENT_FOR 2>/dev/null | grep -o '0x[0-9a-f]*')
        [ -n "$owner" ] && [ $((owner)) = $((stand)) ] || fail "panel: the box is transient for '$owner', not the stand"
        wait_for 5 screen_settled || fail "panel: the screen never settled with the box"
        import -window root "$shots/panel-box.png"
        convert "$shots/panel-box.png" -crop 800x40+0+560 +repage "$shots/bottom-box.png"
        difference=$(compare -metric AE "$shots/bottom-alone.png" "$shots/bottom-box.png" null: 2>&1)
        [ "${difference%%.*}" -lt 400 ] || fail "panel: with a box open the bottom differs in $difference pixels"
        xdotool key Return
        box_gone() { ! xdotool search --onlyvisible --pid "$program" 2>/dev/null | grep -qvx "$stand"; }
        wait_for 5 box_gone || fail "panel: the box did not close"
    else
        fail "panel: no contact box from the picture"
    fi
    # A second launch brings a minimised stand back.
    xdotool windowminimize "$stand"
    minimised() { [ "$(map_state "$stand")" != IsViewable ]; }
    wait_for 5 minimised || fail "panel: the stand could not be minimised"
    timeout 10 "$kvarnel" >>"$shots/program.log" 2>&1 || fail "panel: the second launch failed"
    shown() { [ "$(map_state "$stand")" = IsViewable ]; }
    wait_for 5 shown || fail "panel: the second launch did not bring the stand back"
    end_stand
    echo "panel: window full-screen over it, brought back by a second launch"
}
stop_x

# --- The kept resolution ----------------------------------------------------
start_x 1024x768
start_stand --keep-display && {
    wait_for 5 screen_settled || fail "keep-display: the stand never settled"
    size_is 1024x768 || fail "keep-display: display changed to $(size)"
    [ -z "$(pgrep -P "$program")" ] || fail "keep-display: a guardian was started"
    import -window root "$shots/keep-display.png"
    # The start key at its scaled place (1.28 x) starts a run.
    xdotool mousemove 380 244 click 1
    wait_for 10 particles_in 655x90+358+653 8% || fail "keep-display: the start key did not start a run"
    kill -TERM "$program"
    wait_for 5 gone "$program" || fail "keep-display: SIGTERM did not end the program"
    wait "$program"
    rc=$?
    program=""
    [ "$rc" = 143 ] || fail "keep-display: exit code $rc after SIGTERM"
    size_is 1024x768 || fail "keep-display: display at $(size) after the end"
    echo "keep-display: display kept, run started by the scaled start key, SIGTERM ends it with 143"
}
# Its exit key, scaled, closes through the contact box.
start_stand --keep-display && {
    wait_for 5 screen_settled || fail "keep-display: the stand never settled"
    xdotool mousemove 799 548 click 1
    contact() { [ "$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | wc -l)" -ge 2 ]; }
    wait_for 5 contact || fail "keep-display: no contact box from the scaled exit key"
    import -window root "$shots/keep-display-contact.png"
    xdotool key Return
    wait_for 10 gone "$program" || fail "keep-display: the program did not end after the contact box"
    wait "$program"
    rc=$?
    program=""
    [ "$rc" = 0 ] || fail "keep-display: exit code $rc after the contact box"
    echo "keep-display: the exit key closes through the contact box"
}
stop_x

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all desktop cases passed"
