#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program in laboratory mode on a fresh Xvfb, with a journal: two
# clicks on the pump's down key change the frequency display and the flow
# reading without a box, a click on "Глицерин" changes the liquid's display,
# a run in glycerin charts nothing in hopper I and the outlet's classes
# under "На выходе", Ctrl+S saves that chart with its caption as a PNG in
# the user's Pictures folder, a name typed without ".png" getting it, Ctrl+P
# opens the print dialog, and the journal holds the header and the run's row.
# Qt's dialogs and the boxes speak the stand's Russian.
# Screenshots are left in the folder given as $2.
set -euo pipefail
bin_dir=$1
shots=$2
mkdir -p "$shots"

. "$(dirname "$0")/../support/desktop.sh"
require_desktop_tools

work=$(mktemp -d)
XVFB_PID=""
program=""
trap 'stop_desktop; rm -rf "$work"' EXIT

shot() { import -window root "$shots/$1.png"; }
# Whether a rectangle (WxH+X+Y) differs between two screenshots.
differs() { ! same_area "$shots/$1.png" "$shots/$2.png" "$3"; }
# Takes screenshot $2 and tells whether rectangle $3 differs from screenshot $1.
changed() { shot "$2" && differs "$1" "$2" "$3"; }
# Any red bar on the chart of screenshot $1?
bars() {
    [ "$(convert "$shots/$1.png" -crop 280x183+467+81 +repage -fuzz 10% -fill white +opaque '#FF0000' \
        -fill black -opaque '#FF0000' -format '%[fx:minima.r]' info:)" = 0 ]
}
shot_with_bars() { shot "$1" && bars "$1"; }
box_up() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# Visible only: Qt keeps a second, never-mapped window of the same name,
# which comes first in the tree once the stand has been raised.
window_up() { main_window=$(first_window --onlyvisible --name '^KVARNEL$'); }
# The keyboard is back on the stand once a box has closed.
stand_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$main_window" ]; }
# Asked again until it holds: while the box is still going away the server
# may refuse it.
focus_stand() { xdotool windowfocus "$main_window" 2>/dev/null; stand_focused; }
journal_rows() { [ -f "$work/journal.csv" ] && [ "$(wc -l <"$work/journal.csv")" -ge "$1" ]; }
program_gone() { ! kill -0 "$program" 2>/dev/null; }
# A click, then the pointer out of the way so no key shows its hover frame.
click() { xdotool mousemove "$1" "$2" click 1 mousemove 400 590; }

start_xvfb || exit 1
cd "$work"
# A home of its own, with a Pictures folder and no user-dirs file.
mkdir -p home/Pictures
pictures=$work/home/Pictures
HOME=$work/home env -u XDG_CONFIG_HOME "$bin_dir/kvarnel" --lab --record journal.csv &
program=$!
wait_for 20 window_up || { echo "window never appeared"; exit 1; }
xdotool mousemove 400 590
painted() { shot lab-idle && [ "$(identify -format '%k' "$shots/lab-idle.png")" -gt 500 ]; }
wait_for 10 painted || { echo "the stand looks blank"; exit 1; }

# Pump frequency down twice: each click shows on the display, and no box opens.
click 263 133
wait_for 10 changed lab-idle lab-45hz 63x46+184+98 || { echo "the frequency display did not change"; exit 1; }
click 263 133
wait_for 10 changed lab-45hz lab-40hz 63x46+184+98 || { echo "the second click did not change it"; exit 1; }
wait_for 10 changed lab-idle lab-40hz 50x17+58+277 || { echo "the flow reading did not change"; exit 1; }
for title in Предупреждение Информация Ошибка; do
    ! box_up "$title" || { echo "a box ($title) opened on the pump's key"; exit 1; }
done

# Glycerin by its name: the liquid's data and the knob.
click 100 129
wait_for 10 changed lab-40hz lab-glycerin 136x40+22+150 || { echo "the liquid's display did not change"; exit 1; }
differs lab-40hz lab-glycerin 54x54+31+71 || { echo "the knob did not turn"; exit 1; }

# A run: it ends by itself; the row marks its end, the chart's labels its fill.
click 297 191
wait_for 40 journal_rows 2 || { echo "the run's row never reached the journal"; exit 1; }
wait_for 10 changed lab-glycerin lab-hopper1 280x183+467+81 || { echo "the chart never filled"; exit 1; }
! bars lab-hopper1 || { echo "hopper I charted particles in glycerin"; exit 1; }
click 719 388
wait_for 10 shot_with_bars lab-outlet || { echo "the outlet's classes are not charted"; exit 1; }

# The chart kept: Ctrl+S asks where, in Pictures; a bare name typed over the
# suggested one.
box_gone() { ! box_up "$1"; }
xdotool key ctrl+s
wait_for 10 box_up 'Сохранить диаграмму' || { echo "Ctrl+S opened no save box"; exit 1; }
# Typed only once the box has painted and holds still: keys that come while
# it is still being built are lost (slowly so under a sanitizer).
wait_for 20 screen_settled || { echo "the save box never settled"; exit 1; }
shot save-dialog
xdotool key ctrl+a
xdotool type --delay 5 chart
xdotool key Return
wait_for 30 test -s "$pictures/chart.png" || { echo "the chart was not saved as Pictures/chart.png"; exit 1; }
cp "$pictures/chart.png" "$shots/saved-chart.png"
wait_for 10 box_gone 'Сохранить диаграмму' || { echo "the save box stayed"; exit 1; }
size=$(identify -format '%w %h' "$pictures/chart.png")
width=${size% *}
height=${size#* }
[ "$width" -ge 560 ] && [ "$height" -ge 450 ] || { echo "saved chart ${width}x${height}"; exit 1; }
[ "$(convert "$pictures/chart.png" -fuzz 10% -fill white +opaque '#FF0000' -fill black -opaque '#FF0000' \
    -format '%[fx:minima.r]' info:)" = 0 ] || { echo "the saved chart has no bars"; exit 1; }
# Without a window manager the program asks for the keyboard back itself,
# but the X server may refuse a request older than the box's last focus
# change; the test hands it over so that Ctrl+P reaches the stand.
wait_for 10 focus_stand || { echo "the keyboard did not come back to the stand"; exit 1; }
xdotool key ctrl+p
wait_for 10 box_up Печать || { echo "Ctrl+P opened no print dialog"; exit 1; }
wait_for 20 screen_settled || { echo "the print dialog never settled"; exit 1; }
shot print-dialog
xdotool key Escape
wait_for 10 box_gone Печать || { echo "Esc did not close the print dialog"; exit 1; }

[ "$(wc -l <journal.csv)" = 2 ] || { echo "journal: $(wc -l <journal.csv) lines"; exit 1; }
head -n 1 journal.csv | grep -q '^"Дата и время","Жидкость",' || { echo "journal: no header"; exit 1; }
sed -n 2p journal.csv | grep -q ',"Глицерин",1261,1.412,1350,40,432,1.12,1876,0,"стенд","стенд",' ||
    { echo "journal: row $(sed -n 2p journal.csv)"; exit 1; }
cp journal.csv "$shots/journal.csv"

click 624 428
wait_for 10 box_up Информация || { echo "no contact box"; exit 1; }
xdotool key Return
wait_for 10 program_gone || { echo "the program did not end"; exit 1; }
wait "$program" && rc=0 || rc=$?
program=""
[ "$rc" = 0 ] || { echo "exit code $rc"; exit 1; }
echo "settings, displays, run, zone chart and journal all seen"
