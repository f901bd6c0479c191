#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real program on a fresh Xvfb, as a user would from its folder:
# the stand appears, the start key runs a run with particles in the tube,
# the chart fills, and the exit button's contact box then ends the program.
# Screenshots are left in the folder given as $2 for people to look at.
set -euo pipefail
bin_dir=$1
shots=$2
mkdir -p "$shots"
. "$(dirname "$0")/../support/desktop.sh"
require_desktop_tools

XVFB_PID=""
program=""
trap stop_desktop EXIT

pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info:; }
# Any pixel of the particle colour (0xA00505) inside the chamber window?
particles_in_tube() {
    import -window root "$shots/run.png" 2>/dev/null &&
        [ "$(convert "$shots/run.png" -crop 512x70+280+510 +repage -fill white +opaque '#A00505' \
            -fill black -opaque '#A00505' -format '%[fx:minima.r]' info:)" = 0 ]
}
# Sets $main_window once the stand's window is mapped.
window_up() { main_window=$(first_window --onlyvisible --name '^KVARNEL$'); }
program_gone() { ! kill -0 "$program" 2>/dev/null; }

start_xvfb || exit 1
cd "$bin_dir"
./kvarnel &
program=$!
wait_for 20 window_up || { echo "window never appeared"; exit 1; }
# Titles as a window manager shows them: nothing appended to the caption.
title_of() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
[ "$(title_of "$main_window")" = KVARNEL ] || { echo "caption: $(title_of "$main_window")"; exit 1; }
wait_for 5 screen_settled || { echo "the stand never settled"; exit 1; }
import -window root "$shots/stand.png"
[ "$(identify -format '%wx%h' "$shots/stand.png")" = 800x600 ] || { echo "screenshot size"; exit 1; }
colours=$(identify -format '%k' "$shots/stand.png")
[ "$colours" -gt 500 ] || { echo "the stand looks blank ($colours colours)"; exit 1; }

xdotool mousemove 297 191 click 1
start=$(date +%s%N)
wait_for 10 particles_in_tube || { echo "no particles in the tube"; exit 1; }
echo "particles in the tube after $((($(date +%s%N) - start) / 1000000)) ms"

# The chart fills at the end of the run: its red bars appear on the monitor
# (a run lasts some 10 s, several times that under a sanitizer).
bars() {
    import -window root "$shots/result.png" 2>/dev/null &&
        [ "$(convert "$shots/result.png" -crop 280x183+467+81 +repage -fuzz 10% -fill white +opaque '#FF0000' \
            -fill black -opaque '#FF0000' -format '%[fx:minima.r]' info:)" = 0 ]
}
wait_for 90 bars || { echo "the chart never showed bars"; exit 1; }
echo "chart filled $((($(date +%s%N) - start) / 1000000)) ms after the click"

xdotool mousemove 624 428 click 1
# Titled in the stand's language, which the desktop's chooses.
box_up() { xdotool search --onlyvisible --name '^(Информация|Information)$' >/dev/null 2>&1; }
wait_for 10 box_up || { echo "no box titled Информация or Information"; exit 1; }
wait_for 5 screen_settled || { echo "the box never settled"; exit 1; }
import -window root "$shots/contact.png"
xdotool key Return
wait_for 10 program_gone || { echo "the program did not end after the contact box"; exit 1; }
wait "$program" && rc=0 || rc=$?
program=""
[ "$rc" = 0 ] || { echo "exit code $rc"; exit 1; }
echo "stand, run, chart and close all seen"
