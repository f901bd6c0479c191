#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The program started where no X display exists: one line that says so and
# how to run it under Xvfb, exit code 1, instead of Qt's abort; in a Wayland
# session without X as well.
check() {
    out=$("$@" 2>&1)
    rc=$?
    printf '%s\n' "$out"
    [ "$rc" -eq 1 ] || { echo "exit code $rc"; exit 1; }
    [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || { echo "more than one line"; exit 1; }
    printf '%s' "$out" | grep -q 'xvfb-run' || { echo "no hint how to run it"; exit 1; }
}
check env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1"
check env -u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY=wayland-0 "$1"
