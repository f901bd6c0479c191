#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a fresh Xvfb with the keyboard alone: the stand shows
# no focus frame until a key is pressed; Tab reaches the start key, which
# then shows its frame; Space starts a run that animates; Enter on a zone
# button opens its notice, Esc closes it; Ctrl+S saves nothing outside the
# laboratory; Tab to the exit button and Enter end the program after the
# contact box. Screenshots are left in the folder given as $3.
set -euo pipefail
bin_dir=$1
picture=$2
shots=$3
mkdir -p "$shots"
. "$(dirname "$0")/../support/desktop.sh"
require_desktop_tools

XVFB_PID=""
program=""
trap stop_desktop EXIT

shot() { import -window root "$shots/$1.png"; }
# Whether rectangle $2 (WxH+X+Y) of screenshot $1 is the stand picture's own.
as_painted() { same_area "$shots/$1.png" "$picture" "$2"; }
particles_in_tube() {
    shot run && [ "$(convert "$shots/run.png" -crop 512x70+280+510 +repage -fill white +opaque '#A00505' \
        -fill black -opaque '#A00505' -format '%[fx:minima.r]' info:)" = 0 ]
}
box_up() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
box_gone() { ! box_up "$1"; }
window_up() { main_window=$(first_window --onlyvisible --name '^KVARNEL$'); }
program_gone() { ! kill -0 "$program" 2>/dev/null; }
start_key=31x30+282+176
keys="$start_key 31x30+331+176 23x21+252+97 23x21+252+123 23x21+142+286 23x21+275+286 23x21+142+312 23x21+275+313"

start_xvfb || exit 1
cd "$bin_dir"
./kvarnel &
program=$!
wait_for 20 window_up || { echo "window never appeared"; exit 1; }
# The keyboard's, with the pointer out of the way of every key.
xdotool mousemove 400 590
wait_for 5 screen_settled || { echo "the stand never settled"; exit 1; }
shot untouched
for key in $keys; do
    as_painted untouched "$key" || { echo "a frame on the key at $key before any key press"; exit 1; }
done

# Pump up has the focus; two Tabs on, the start key shows its frame.
xdotool key Tab Tab
framed() { shot start-focused && ! as_painted start-focused "$start_key"; }
wait_for 10 framed || { echo "no focus frame on the start key"; exit 1; }
as_painted start-focused 23x21+252+97 || { echo "the first key kept a frame"; exit 1; }

# Outside the laboratory Ctrl+S keeps nothing.
xdotool key ctrl+s
xdotool key space
wait_for 10 particles_in_tube || { echo "Space on the start key started no run"; exit 1; }
for title in 'Сохранить диаграмму' 'Save the chart'; do
    ! box_up "$title" || { echo "Ctrl+S opened a save box outside the laboratory"; exit 1; }
done

# The stop key has the focus now: six Tabs on lies "Зона II".
xdotool key Tab Tab Tab Tab Tab Tab Return
wait_for 10 box_up Предупреждение || { echo "Enter on Зона II opened no notice"; exit 1; }
shot notice
xdotool key Escape
wait_for 10 box_gone Предупреждение || { echo "Esc did not close the notice"; exit 1; }

# Three Tabs on lies the exit button; a close during a run is refused, so
# first the run must end.
bars() {
    shot result && [ "$(convert "$shots/result.png" -crop 280x183+467+81 +repage -fuzz 10% -fill white \
        +opaque '#FF0000' -fill black -opaque '#FF0000' -format '%[fx:minima.r]' info:)" = 0 ]
}
wait_for 90 bars || { echo "the run never ended"; exit 1; }
xdotool key Tab Tab Tab Return
wait_for 10 box_up Информация || { echo "Enter on the exit button showed no contact box"; exit 1; }
xdotool key Return
wait_for 10 program_gone || { echo "the program did not end"; exit 1; }
wait "$program" && rc=0 || rc=$?
program=""
[ "$rc" = 0 ] || { echo "exit code $rc"; exit 1; }
echo "frames, run, notice and close all by keyboard"
