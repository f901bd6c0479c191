#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# kvarnel-frames-reference prints one "pass digest" line per pass asked for,
# in the order the run makes them, the same on every run of the same
# settings and start, different as the chamber fills; bad input is one line
# and exit 2, a pass the run never makes exit 1.
set -u
program=$1
fail() { echo "FAIL: $*"; exit 1; }

run() { "$program" --liquid oil --density 1300 --frequency 50 --diameter 0.56 --start 12:00:00.000 "$@"; }

out=$(run --passes 100,1,1501) || fail "the run failed"
printf '%s\n' "$out" | grep -Eqx '1 [0-9a-f]{16}' || fail "no line for pass 1: $out"
[ "$(printf '%s\n' "$out" | cut -d' ' -f1 | tr '\n' ' ')" = "1 100 1501 " ] || fail "passes out of order: $out"
[ "$(printf '%s\n' "$out" | cut -d' ' -f2 | sort -u | wc -l)" -eq 3 ] || fail "frames that should differ do not: $out"
again=$(run --passes 1,100,1501) || fail "the second run failed"
[ "$out" = "$again" ] || fail "the same run gave other frames: $out / $again"

# Another start makes other particles, so another last frame.
other=$("$program" --liquid oil --density 1300 --diameter 0.56 --start 12:00:00.001 --passes 1501) ||
    fail "the run from another start failed"
[ "$other" != "$(printf '%s\n' "$out" | tail -n 1)" ] || fail "another start gave the same frame"

expect_exit() {
    want=$1
    shift
    err=$("$program" "$@" 2>&1 >/dev/null)
    got=$?
    [ "$got" -eq "$want" ] || fail "exit $got instead of $want for: $*"
    [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "not one line for: $* ($err)"
}
expect_exit 2 --start 12:00:00.000 --passes 0
expect_exit 2 --start 12:00:00.000 --passes 1,x
expect_exit 2 --passes 1
expect_exit 2 --start 12:00:00.000
expect_exit 2 --start 12:00:00.000 --passes 1 --diameter 0.57
expect_exit 2 --start 12:00:00.000 --passes 1 --liquid mercury
expect_exit 1 --start 12:00:00.000 --passes 1502
echo "kvarnel-frames-reference: every check passed"
