#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program where no display exists: --version and --help answer on
# stdout with exit code 0, a mistake is one line on stderr with exit code 2.
program=$1
version=$2
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR \
        "$program" "$@" >"$out" 2>"$err"
}
out=$(mktemp) && err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT
fail() { echo "$*"; echo "stdout:"; cat "$out"; echo "stderr:"; cat "$err"; exit 1; }

run --version
[ $? -eq 0 ] || fail "--version: exit code not 0"
[ "$(head -n 1 "$out")" = "kvarnel $version" ] || fail "--version: first line is not 'kvarnel $version'"
[ ! -s "$err" ] || fail "--version: wrote to stderr"

run --help -platform xcb
[ $? -eq 0 ] || fail "--help: exit code not 0"
grep -q '^Usage: kvarnel' "$out" || fail "--help: no usage line"
[ ! -s "$err" ] || fail "--help: wrote to stderr"

for bad in "--bogus" "--keep-display --keep-display" "--version=2"; do
    # shellcheck disable=SC2086
    run $bad
    rc=$?
    [ $rc -eq 2 ] || fail "$bad: exit code $rc, not 2"
    [ "$(wc -l <"$err")" -eq 1 ] || fail "$bad: not one line on stderr"
    [ ! -s "$out" ] || fail "$bad: wrote to stdout"
done
# Qt's own -platform option reaches Qt, so no display is needed; started as
# from cron or ssh, without a runtime folder, Qt's warning about it must not
# appear. The window comes up off screen and waits for events; a crash on
# the way there, or on the way out after SIGTERM, shows in the exit code.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR \
    "$program" -platform offscreen >"$out" 2>"$err" &
pid=$!
quiet=0
# Waiting in poll() three looks in a row, 50 ms apart: past start-up and the
# first redraw, in the event loop.
idle() {
    kill -0 "$pid" 2>/dev/null || return 0
    if [ "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" = S ] && grep -q poll "/proc/$pid/wchan" 2>/dev/null; then
        quiet=$((quiet + 1))
    else
        quiet=0
    fi
    [ "$quiet" -ge 3 ]
}
deadline=$(($(date +%s) + 20))
until idle; do
    [ "$(date +%s)" -lt "$deadline" ] || { kill -9 "$pid"; fail "-platform offscreen: never reached its event loop"; }
    sleep 0.05
done
kill -0 "$pid" 2>/dev/null || { wait "$pid"; fail "-platform offscreen: ended by itself with exit code $?"; }
kill -TERM "$pid"
wait "$pid"
rc=$?
[ $rc -eq 143 ] || fail "-platform offscreen: exit code $rc after SIGTERM, not 143"
! grep -q 'no display' "$err" || fail "-platform offscreen did not reach Qt"
! grep -q XDG_RUNTIME_DIR "$err" || fail "Qt warned about XDG_RUNTIME_DIR"
echo "ok"
