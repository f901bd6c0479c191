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
# A control character in a mistake is shown escaped, a C1 control (U+009B,
# a terminal's CSI) as well as a C0 one, so the line reaches the terminal as
# text.
csi=$(printf '\302\233')
run "--bad${csi}2Jname"
rc=$?
[ $rc -eq 2 ] || fail "U+009B in an option: exit code $rc, not 2"
grep -qF "'--bad\x9b2Jname'" "$err" || fail "U+009B in an option: not shown as \x9b"
! grep -qF "$csi" "$err" || fail "U+009B in an option: written as it is"

# A platform Qt does not have, through the option or the environment, is
# one line and exit code 2; a Wayland one with no compositor, or an X one
# with no X display, the no-display line and exit code 1; never Qt's abort.
for row in "2 -platform nosuch" "2 -platform nosuch;alsonot" "2 QT_QPA_PLATFORM=nosuch" "2 QT_QPA_PLATFORM=;" \
    "1 QT_QPA_PLATFORM=wayland" "1 QT_QPA_PLATFORM=XCB" "1 QT_QPA_PLATFORM=wayland;xcb:nograb"; do
    expected=${row%% *} given=${row#* }
    case $given in
    -platform*) run -platform "${given#-platform }" ;;
    *) env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "$given" "$program" >"$out" 2>"$err" ;;
    esac
    rc=$?
    [ $rc -eq "$expected" ] || fail "$given: exit code $rc, not $expected"
    [ "$(wc -l <"$err")" -eq 1 ] || fail "$given: not one line on stderr"
    [ ! -s "$out" ] || fail "$given: wrote to stdout"
done
# A lab journal that cannot be written is one line and exit code 2, before
# anything of the display is looked at (here there is none to find).
journal_dir=$(mktemp -d) || exit 1
trap 'rm -f "$out" "$err"; rm -rf "$journal_dir"' EXIT
for journal in "$journal_dir/missing/journal.csv" "$journal_dir"; do
    run --lab --record "$journal"
    rc=$?
    [ $rc -eq 2 ] || fail "--record $journal: exit code $rc, not 2"
    [ "$(wc -l <"$err")" -eq 1 ] || fail "--record $journal: not one line on stderr"
    grep -q "lab journal '$journal'" "$err" || fail "--record $journal: the line does not name the journal"
done
# A journal that can be written passes the check and is not left behind.
run --lab --record "$journal_dir/journal.csv"
grep -q 'lab journal' "$err" && fail "a writable journal was refused"
[ ! -e "$journal_dir/journal.csv" ] || fail "the check left an empty journal behind"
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
