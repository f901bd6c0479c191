#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a fresh Xvfb, once on an English desktop and once told
# to speak Russian there: each shows its own stand picture to the pixel
# wherever no control lies over it, and the two differ in their captions;
# each titles its contact box in its own language.
# Both screenshots and the two side by side are left in the folder given as $3.
set -euo pipefail
bin_dir=$1
pictures=$2
shots=$3
mkdir -p "$shots"
. "$(dirname "$0")/../support/desktop.sh"
require_desktop_tools

XVFB_PID=""
program=""
trap stop_desktop EXIT

window_up() { main_window=$(first_window --onlyvisible --name '^KVARNEL$'); }
# By the title that window managers show, _NET_WM_NAME, in UTF-8: WM_NAME,
# which xdotool matches, holds Cyrillic only where the program's locale
# exists on this machine, and the English desktop's may not.
box_up() {
    local ids w
    ids=$(xdotool search --onlyvisible --name . 2>/dev/null) || return 1
    for w in $ids; do
        [ "$(LC_ALL=C.UTF-8 xprop -id "$w" _NET_WM_NAME 2>/dev/null)" = "_NET_WM_NAME(UTF8_STRING) = \"$1\"" ] && return 0
    done
    return 1
}
program_gone() { ! kill -0 "$program" 2>/dev/null; }
# Panels with captions and no control over them: the selector, the pump,
# the flow meter's head, the particles, the name plate, the tube's captions.
panels="164x212+8+8 206x174+178+54 86x36+40+238 268x106+130+244 280x70+144+372 532x24+262+468"

# stand NAME TITLE ARGS...: starts the program with the environment and
# options given, takes the screenshot NAME.png and closes it again through
# the contact box, which must be titled TITLE.
stand() {
    local name=$1 title=$2
    shift 2
    env "$@" &
    program=$!
    wait_for 20 window_up || { echo "$name: window never appeared"; return 1; }
    xdotool mousemove 400 590
    wait_for 5 screen_settled || { echo "$name: the stand never settled"; return 1; }
    import -window root "$shots/$name.png"
    xdotool mousemove 624 428 click 1
    wait_for 10 box_up "$title" || { echo "$name: no contact box titled $title"; return 1; }
    xdotool key Return
    wait_for 10 program_gone || { echo "$name: the program did not end"; return 1; }
    program=""
}

start_xvfb || exit 1
cd "$bin_dir"
stand english Information LANGUAGE= LC_ALL= LC_MESSAGES= LANG=en_US.UTF-8 ./kvarnel
stand russian Информация LANGUAGE= LC_ALL= LC_MESSAGES= LANG=en_US.UTF-8 ./kvarnel --lang ru
convert "$shots/russian.png" "$shots/english.png" +append "$shots/side-by-side.png"

for panel in $panels; do
    same_area "$shots/english.png" "$pictures/stand-en.png" "$panel" || { echo "English stand: $panel is not the picture's"; exit 1; }
    same_area "$shots/russian.png" "$pictures/stand.png" "$panel" || { echo "Russian stand: $panel is not the picture's"; exit 1; }
    ! same_area "$shots/english.png" "$shots/russian.png" "$panel" || { echo "the same captions in both at $panel"; exit 1; }
done
echo "English and Russian stands each as painted"
