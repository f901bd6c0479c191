#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and starts the installed window
# program from an empty folder on a fresh Xvfb: it must find its scene
# picture (no error box), and a run shows its particles in the chamber,
# which is composed from that picture. Screenshots are left in the folder
# given as $2.
#   installed_program.sh <build dir> <screenshot dir>
set -euo pipefail
build=$1
shots=$2
mkdir -p "$shots"
. "$(dirname "$0")/../support/desktop.sh"
require_desktop_tools

tmp=$(mktemp -d)
XVFB_PID=""
program=""
cleanup() {
    stop_desktop
    rm -rf "$tmp"
}
trap cleanup EXIT

"${CMAKE:-cmake}" --install "$build" --prefix "$tmp/prefix" >/dev/null
mkdir "$tmp/empty"

start_xvfb || exit 1

(cd "$tmp/empty" && exec "$tmp/prefix/bin/kvarnel") &
program=$!
# The picture is loaded before the window is shown; a box would come first.
error_box() { xdotool search --onlyvisible --name '^(Ошибка|Error)$' >/dev/null 2>&1; }
window_up() { xdotool search --onlyvisible --name '^KVARNEL$' >/dev/null 2>&1 || error_box; }
wait_for 20 window_up || { echo "nothing appeared"; exit 1; }
if error_box; then
    import -window root "$shots/installed.png"
    echo "the installed program showed an error box"
    exit 1
fi

wait_for 5 screen_settled || { echo "the stand never settled"; exit 1; }
import -window root "$shots/installed.png"
error_box && { echo "an error box appeared"; exit 1; }

# Without the picture a run composes nothing; with it, particles of the
# particle colour (0xA00505) appear in the chamber window.
particles_in_tube() {
    import -window root "$shots/installed-run.png" 2>/dev/null &&
        [ "$(convert "$shots/installed-run.png" -crop 512x70+280+510 +repage -fill black -opaque '#A00505' \
            -fill white +opaque black -format '%[fx:minima.r]' info:)" = 0 ]
}
xdotool mousemove 297 191 click 1
wait_for 10 particles_in_tube || { echo "no particles in the chamber"; exit 1; }
echo "the installed program, started from an empty folder, found its picture and ran"
