# SPDX-License-Identifier: GPL-3.0-or-later
# For the scripts that drive the real program on a display server of their
# own; they source this file.

# A command that ends a script under `set -e` names itself, so that the
# output of a failed run says which step it was and not only what the
# program printed as the display went away.
failed_step() {
    echo "${BASH_SOURCE[1]##*/}: line $1: '$2' failed with $3" >&2
}
[[ $- == *e* ]] && trap 'failed_step "$LINENO" "$BASH_COMMAND" "$?"' ERR

# Exits with 77 (skipped) when the desktop tools are missing.
require_desktop_tools() {
    if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null || ! command -v import >/dev/null; then
        echo "Xvfb, xdotool or ImageMagick missing: skipped"
        exit 77
    fi
}

# wait_for SECONDS COMMAND...: runs COMMAND until it succeeds, polling, or
# fails once the deadline (whole seconds) has passed.
# The clock is bash's own, so that a poll forks no date command.
wait_for() {
    local deadline=$((${EPOCHREALTIME//[!0-9]/} + $1 * 1000000))
    shift
    until "$@"; do
        [ "${EPOCHREALTIME//[!0-9]/}" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# start_xvfb [WxH]: starts an Xvfb of that size (800x600 unless given) on a
# display it picks itself, sets XVFB_PID and exports DISPLAY once the server
# answers.
start_xvfb() {
    local number_file
    number_file=$(mktemp)
    # -noreset: a server resets when its last client leaves and refuses
    # connections meanwhile, so the program could miss the server that the
    # readiness probe below has just left.
    Xvfb -displayfd 3 -screen 0 "${1:-800x600}x24" -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
    XVFB_PID=$!
    wait_for 10 test -s "$number_file" || { rm -f "$number_file"; echo "Xvfb did not start"; return 1; }
    export DISPLAY=":$(head -n 1 "$number_file")"
    rm -f "$number_file"
    wait_for 10 xdpyinfo >/dev/null 2>&1 || { echo "Xvfb does not answer"; return 1; }
}

# start_xorg DIR [HSYNC]: starts a real X server (Xorg with the dummy video
# driver: sixteen RandR outputs DUMMY0..DUMMY15, full mode lists, clone and
# side-by-side layouts, no hardware) on a display it picks itself, with its
# configuration and log in DIR. With HSYNC ("37.5 - 48.6"), DUMMY1 is a
# projector with a monitor of its own, horizontal sync HSYNC kHz at 59-61 Hz:
# once lit and probed it lists only the modes that monitor takes. Sets
# XORG_PID and XORG_DISPLAY (DISPLAY is left alone) once the server answers.
# Needs root, as Xorg does here.
start_xorg() {
    local dir=$1 projector="" projector_option=""
    if [ -n "${2:-}" ]; then
        projector_option='    Option "Monitor-DUMMY1" "projector"'
        projector="Section \"Monitor\"
    Identifier \"projector\"
    HorizSync $2
    VertRefresh 59.0 - 61.0
EndSection"
    fi
    cat >"$dir/xorg.conf" <<CONF
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
$projector_option
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
$projector
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 4096 2160
    EndSubSection
EndSection
CONF
    : >"$dir/number"
    Xorg -displayfd 3 -config "$dir/xorg.conf" -noreset -nolisten tcp -logfile "$dir/xorg.log" \
        3>"$dir/number" >/dev/null 2>&1 &
    XORG_PID=$!
    wait_for 20 test -s "$dir/number" || { echo "Xorg did not start"; tail -n 5 "$dir/xorg.log"; return 1; }
    XORG_DISPLAY=":$(head -n 1 "$dir/number")"
    wait_for 10 xdpyinfo -display "$XORG_DISPLAY" >/dev/null 2>&1 || { echo "Xorg does not answer"; return 1; }
}

# first_window XDOTOOL-SEARCH-ARGS...: prints the first window that
# `xdotool search` finds. It fails both when nothing matches yet and when
# xdotool died walking the tree (Debian 12's xdotool exits on BadWindow when
# a window is destroyed meanwhile, as a panel's are at every size change),
# so use it inside a wait_for condition and keep the id it gave.
first_window() {
    local ids
    ids=$(xdotool search "$@" 2>/dev/null) || return 1
    ids=${ids%%$'\n'*}
    [ -n "$ids" ] || return 1
    echo "$ids"
}

# ended PID: the process has ended. An orphan (the guardian, once its
# program has gone) stays a zombie until PID 1 reaps it, which a container's
# PID 1 may do only now and then; a zombie has ended all the same.
ended() {
    local stat
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
    # The state follows the command name, which is in parentheses.
    stat=${stat##*) }
    [ "${stat:0:1}" = Z ]
}

# Ends the program ($program, once set) and the Xvfb.
stop_desktop() {
    [ -n "${program:-}" ] && kill "$program" 2>/dev/null || true
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
}

# screen_settled: succeeds once two screen captures in a row are the same,
# i.e. the window has painted and nothing is still arriving; use it with
# wait_for instead of pausing before a screenshot or a click.
screen_settled() {
    local now
    now=$(import -window root rgb:- 2>/dev/null | md5sum) || return 1
    if [ "$now" = "${SETTLE_LAST:-}" ]; then
        SETTLE_LAST=""
        return 0
    fi
    SETTLE_LAST=$now
    return 1
}

# same_area A.png B.png WxH+X+Y: succeeds when the rectangle is the same to
# the pixel in both pictures. (ImageMagick's policy refuses /dev/fd, so the
# crop is part of each file's name.)
same_area() {
    [ "$(compare -metric AE "$1[$3]" "$2[$3]" null: 2>&1)" = 0 ]
}
