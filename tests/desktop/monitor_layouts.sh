#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on real RandR outputs (Xorg with the dummy driver): two
# monitors side by side with the primary on the left and on the right, a
# mirrored projector of the same size with and without 800x600, a laptop's
# 1920x1080 panel with a 1024x768 projector mirrored from its origin (both
# listing 800x600, or the laptop already at 800x600; the projector with a
# monitor of its own without 800x600, or with it among its own modes and
# probed again while the stand runs, as a desktop's display settings do), a
# custom 50 Hz mode, a monitor list that differs from the outputs (xrandr
# --setmonitor), and -display naming a second server while DISPLAY names
# the first. Each layout is ended by the exit key (through the contact box),
# by SIGTERM and by SIGKILL (the guardian restores); after each end every
# output has exactly the mode id and position it had, and the screen its
# size and primary. While it runs, the stand lies exactly on the switched
# outputs, or, where nothing can switch, scaled over what every output
# mirrored from the stand's origin shows; the contact box is centred on the
# stand to the pixel and transient for it, and keeps its size under Xft.dpi
# 192 and QT_SCALE_FACTOR=2. Each layout's outputs are kept as pictures,
# SCREENSHOT_DIR/CASE-OUTPUT.png.
# Usage: monitor_layouts.sh KVARNEL SCREENSHOT_DIR
set -uo pipefail
kvarnel=$1
shots=$2
mkdir -p "$shots"
. "$(dirname "$0")/../support/desktop.sh"
for tool in Xorg xrandr xdotool xwininfo xprop xrdb xdpyinfo import; do
    command -v "$tool" >/dev/null || { echo "$tool missing: skipped"; exit 77; }
done
[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] || { echo "Xorg's dummy driver missing: skipped"; exit 77; }
[ "$(id -u)" = 0 ] || { echo "Xorg needs root here: skipped"; exit 77; }
cd "$(dirname "$kvarnel")" # the scene picture lies beside the program

work=$(mktemp -d)
mkdir -p "$work/a" "$work/b"
servers=() program="" box_size=""
cleanup() {
    [ -n "$program" ] && kill -9 "$program" 2>/dev/null
    local p
    for p in "${servers[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${servers[@]}"; do wait "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
start_xorg "$work/a" || exit 1
servers+=("$XORG_PID")
first=$XORG_DISPLAY
start_xorg "$work/b" || exit 1
servers+=("$XORG_PID")
second=$XORG_DISPLAY
export DISPLAY=$first

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
gone() { ended "$1"; }

# Never probe the outputs (xrandr --current): a probe would hand a lit but
# unplugged dummy output the driver's whole mode list.
randr() { xrandr --current "$@"; }
# One line per lit output: name, geometry, mode id, and "primary"; then the
# screen's size.
outputs() {
    randr --verbose | awk '
        /^Screen [0-9]+:/ { s = $0; sub(/.*current /, "", s); sub(/,.*/, "", s); gsub(/ /, "", s); screen = s }
        /^[A-Z]+[0-9]+ / {
            g = ""; m = ""
            for (i = 2; i <= NF; i++) {
                if ($i ~ /^[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+$/) g = $i
                else if ($i ~ /^\(0x[0-9a-f]+\)$/) m = $i
            }
            if (g != "") print $1, g, m, ($3 == "primary" ? "primary" : "")
        }
        END { print "screen", screen }'
}
# The size of every mode an output lists, one WxH a line.
modes_of() { # output name
    randr --verbose | awk -v o="$1" '
        /^[A-Za-z]+[0-9]* / { here = ($1 == o) }
        here && /^ +h: +width/ { w = $3 }
        here && /^ +v: +height/ { print w "x" $3 }'
}
lists() { # output WxH
    modes_of "$1" | grep -qx "$2"
}
geometry_of() { # output name
    outputs | awk -v o="$1" '$1 == o { print $2 }'
}
window_geometry() { # id -> "x y w h"
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}

# Layouts, always from DUMMY0 alone at 1024x768; DUMMY1 only gets the modes
# named for it.
reset_layout() {
    randr --delmonitor ELSEWHERE >/dev/null 2>&1
    randr --output DUMMY1 --off --output DUMMY0 --mode 1024x768 --pos 0x0 --primary --rotate normal
}
if ! randr --newmode 1920x1080_50 141.50 1920 2032 2232 2544 1080 1083 1088 1114 -hsync +vsync ||
    ! randr --addmode DUMMY0 1920x1080_50; then
    echo "cannot make the custom 50 Hz mode"
    exit 1
fi
randr --addmode DUMMY1 1920x1080
# offer OUTPUT MODE: the output lists the mode (once).
offer() { randr --addmode "$1" "$2" 2>/dev/null || true; }
# On a server where DUMMY1 has a monitor of its own: DUMMY1 lit, then
# probed, so that it lists that monitor's modes as a projector lists its
# EDID's, and shown in its own 1024x768 mode at 60 Hz, mirrored from the
# origin of DUMMY0 at 1920x1080.
projector() {
    offer DUMMY1 1024x768 &&
        randr --output DUMMY0 --mode 1920x1080 --output DUMMY1 --mode 1024x768 --same-as DUMMY0 &&
        xrandr >/dev/null && randr --output DUMMY1 --mode 1024x768 --rate 60 --same-as DUMMY0
}
layout() { # name
    reset_layout
    case $1 in
    side-left)
        offer DUMMY1 800x600
        randr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0
        ;;
    side-right)
        offer DUMMY1 800x600
        randr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0 --primary
        ;;
    mirror)
        offer DUMMY1 1024x768 && offer DUMMY1 800x600 &&
            randr --output DUMMY1 --mode 1024x768 --same-as DUMMY0
        ;;
    mirror-no-800x600)
        randr --delmode DUMMY1 800x600 2>/dev/null
        offer DUMMY1 1024x768 && randr --output DUMMY1 --mode 1024x768 --same-as DUMMY0 &&
            ! { lists DUMMY1 800x600 && echo "DUMMY1 still lists 800x600"; }
        ;;
    mirror-sizes)
        # A laptop's panel and a smaller projector showing its top left.
        offer DUMMY1 1024x768 && offer DUMMY1 800x600 &&
            randr --output DUMMY0 --mode 1920x1080 --output DUMMY1 --mode 1024x768 --same-as DUMMY0 &&
            lists DUMMY1 800x600
        ;;
    laptop-at-800x600)
        # Only the projector is not at 800x600 yet.
        offer DUMMY1 1024x768 && offer DUMMY1 800x600 &&
            randr --output DUMMY0 --mode 800x600 --output DUMMY1 --mode 1024x768 --same-as DUMMY0
        ;;
    projector-800x600) projector && lists DUMMY1 800x600 ;;
    projector-no-800x600) projector && ! { lists DUMMY1 800x600 && echo "DUMMY1 lists 800x600"; } ;;
    custom-50Hz) randr --output DUMMY0 --mode 1920x1080_50 ;;
    monitor-list)
        # The monitor list says DUMMY1 lies at the origin: Qt's screens
        # follow it, the server's outputs do not.
        offer DUMMY1 800x600
        randr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0 --primary &&
            randr --setmonitor ELSEWHERE 1920/500x1080/280+0+0 DUMMY1 >/dev/null
        ;;
    esac
}

# Starts the program ($program) and waits for the stand ($stand) with
# every output as expected ("switched OUTPUT..." or "kept").
stand_up() { stand=$(first_window --onlyvisible --name '^KVARNEL$'); }
start_program() { # extra arguments...
    DISPLAY=${PROGRAM_DISPLAY:-$DISPLAY} "$kvarnel" "$@" >>"$work/program.log" 2>&1 &
    program=$!
    wait_for 20 stand_up
}
# The stand's output: where the stand must lie.
placed() { # x y w h
    [ "$(window_geometry "$stand")" = "$*" ]
}
# Exit key at (624,428) of the stand, wherever and however large it is shown.
press_exit_key() {
    local x y w h
    read -r x y w h <<<"$(window_geometry "$stand")"
    read -r px py <<<"$(awk -v x="$x" -v y="$y" -v w="$w" -v h="$h" 'BEGIN {
        s = w / 800 < h / 600 ? w / 800 : h / 600
        printf "%d %d\n", x + (w - 800 * s) / 2 + 624 * s, y + (h - 600 * s) / 2 + 428 * s }')"
    xdotool mousemove "$px" "$py" click 1
}
box_up() {
    local ids w
    ids=$(xdotool search --onlyvisible --pid "$program" 2>/dev/null) || return 1
    for w in $ids; do
        [ "$w" != "$stand" ] && box=$w && return 0
    done
    return 1
}
# The contact box: centred on the stand within a pixel and transient for it.
check_box() { # case
    local bx by bw bh sx sy sw sh
    read -r bx by bw bh <<<"$(window_geometry "$box")"
    read -r sx sy sw sh <<<"$(window_geometry "$stand")"
    local dx=$(((2 * bx + bw) - (2 * sx + sw))) dy=$(((2 * by + bh) - (2 * sy + sh)))
    { [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ]; } ||
        fail "$1: box at $bx,$by ${bw}x$bh is not centred on the stand at $sx,$sy ${sw}x$sh"
    local owner
    owner=$(xprop -id "$box" WM_TRANSIENT_FOR 2>/dev/null | grep -o '0x[0-9a-f]*')
    [ -n "$owner" ] && [ $((owner)) = $((stand)) ] || fail "$1: box transient for '$owner', not the stand $stand"
    box_size="${bw}x$bh"
}
end_program() { # case how
    local rc=0
    case $2 in
    close)
        press_exit_key
        if wait_for 10 box_up; then
            check_box "$1"
            xdotool key Return
        else
            fail "$1: no contact box"
        fi
        ;;
    TERM) kill -TERM "$program" ;;
    KILL) kill -KILL "$program" ;;
    esac
    wait_for 10 gone "$program" || { fail "$1: the program did not end"; kill -9 "$program"; }
    wait "$program" 2>/dev/null || rc=$?
    program=""
    local expected=0
    [ "$2" = close ] || expected=$((128 + $(kill -l "$2")))
    [ "$rc" = "$expected" ] || fail "$1: exit code $rc, not $expected"
}
state_is() { [ "$(outputs)" = "$1" ]; }

# Runs one case: layout, expectation, every end.
#   run_case NAME LAYOUT "X Y W H" SWITCHED-OUTPUTS [program arguments...]
# The stand must lie at X,Y WxH; the outputs named switch to 800x600 there,
# all others stay as they are.
run_case() {
    local name=$1 layout_name=$2 where=$3 switched=$4
    shift 4
    layout "$layout_name" || { fail "$name: cannot make the layout"; return; }
    local before
    before=$(outputs)
    echo "$name: before: $(echo $before)"
    local how
    for how in ${ENDS:-close TERM KILL}; do
        local case="$name/$how"
        start_program "$@" || { fail "$case: the window never appeared"; continue; }
        local o during=""
        for o in $switched; do
            wait_for 5 test "$(geometry_of "$o")" = "800x600+${where%% *}+$(echo "$where" | cut -d' ' -f2)" ||
                fail "$case: $o at $(geometry_of "$o"), not switched"
        done
        during=$(outputs)
        [ -n "$switched" ] || [ "$during" = "$before" ] || fail "$case: the outputs changed: $(echo $during)"
        wait_for 5 placed $where || fail "$case: the stand at $(window_geometry "$stand"), not at $where"
        if [ "$how" = close ]; then
            wait_for 10 screen_settled || fail "$case: the screen never settled"
            import -window root "$shots/$name.png" 2>/dev/null
            outputs | while read -r o g _; do
                [ "$o" = screen ] || convert "$shots/$name.png" -crop "$g" +repage "$shots/$name-$o.png"
            done
            echo "$name: during: $(echo $during)"
        fi
        if [ -n "${PROBE_WHILE_RUNNING:-}" ]; then
            xrandr >/dev/null || fail "$case: the outputs could not be probed"
            echo "$case: probed; DUMMY0 lists $(modes_of DUMMY0 | wc -l) modes$(lists DUMMY0 1920x1080 || echo ', no 1920x1080')"
        fi
        end_program "$case" "$how"
        wait_for 3 state_is "$before" || fail "$case: after the end: $(echo $(outputs)), not $(echo $before)"
    done
    echo "$name: after every end: $(echo $(outputs))"
}

run_case side-left side-left "0 0 800 600" DUMMY0
plain_box=$box_size
run_case side-right side-right "1024 0 800 600" DUMMY1
run_case mirror mirror "0 0 800 600" "DUMMY0 DUMMY1"
run_case mirror-no-800x600 mirror-no-800x600 "0 0 1024 768" ""
run_case mirror-sizes mirror-sizes "0 0 800 600" "DUMMY0 DUMMY1"
run_case laptop-at-800x600 laptop-at-800x600 "0 0 800 600" "DUMMY0 DUMMY1"
run_case custom-50Hz custom-50Hz "0 0 800 600" DUMMY0
run_case monitor-list monitor-list "1024 0 800 600" DUMMY1

# A projector with a monitor of its own (its EDID) mirrored from the
# laptop's origin, each end on a new server, since an output given back a
# mode it had lost keeps listing it.
#   projector_case NAME HSYNC "X Y W H" SWITCHED-OUTPUTS
projector_case() {
    local how
    for how in close TERM KILL; do
        mkdir -p "$work/$1-$how"
        start_xorg "$work/$1-$how" "$2" || { fail "$1/$how: Xorg did not start"; continue; }
        servers+=("$XORG_PID")
        export DISPLAY=$XORG_DISPLAY
        ENDS=$how run_case "$1" "$1" "$3" "$4"
        kill "$XORG_PID"
        wait "$XORG_PID" 2>/dev/null
    done
    export DISPLAY=$first
}
# 800x600 at 60 Hz among the projector's own modes: both switch, and a probe
# while the stand runs, which hands the laptop a mode list without its
# 1920x1080, does not keep it from coming back.
PROBE_WHILE_RUNNING=1 projector_case projector-800x600 "37.5 - 48.6" "0 0 800 600" "DUMMY0 DUMMY1"
# No 800x600: nothing switches, and the projector shows the whole stand,
# scaled, as a projector at 800x600 shows it. Compared at a quarter of that
# size, where smoothing no longer matters: 0.016 whole, 0.19 for the stand
# 3 % smaller, 0.5 for the stand unscaled in the corner.
projector_case projector-no-800x600 "48.0 - 48.6" "0 0 1024 768" ""
convert "$shots/projector-no-800x600-DUMMY1.png" -resize '200x150!' "$work/projector-scaled.png"
convert "$shots/mirror-sizes-DUMMY1.png" -resize '200x150!' "$work/projector-switched.png"
distance=$(compare -metric RMSE "$work/projector-scaled.png" "$work/projector-switched.png" null: 2>&1 |
    sed -n 's/.*(\(.*\)).*/\1/p')
echo "projector without 800x600: its picture against one at 800x600: RMSE $distance"
awk -v d="${distance:-1}" 'BEGIN { exit !(d < 0.05) }' ||
    fail "projector without 800x600: the projector does not show the whole stand (RMSE ${distance:-?})"

# HiDPI settings: the box keeps the size it has without them.
layout side-left
echo 'Xft.dpi: 192' | xrdb -merge
QT_SCALE_FACTOR=2 start_program && {
    end_program "HiDPI settings" close
    [ "$box_size" = "$plain_box" ] || fail "HiDPI settings: contact box ${box_size}, not $plain_box as without them"
    echo "HiDPI settings: contact box $box_size as without them"
}
xrdb -remove
reset_layout

# -display names the second server: it alone is switched and restored.
first_before=$(outputs)
export DISPLAY=$second
offer DUMMY1 1920x1080
PROGRAM_DISPLAY=$first run_case second-server side-left "0 0 800 600" DUMMY0 -display "$second"
export DISPLAY=$first
[ "$(outputs)" = "$first_before" ] || fail "-display: DISPLAY's server changed: $(echo $(outputs))"
echo "-display: the server named by DISPLAY untouched"

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "every layout switched as expected and came back exactly"
