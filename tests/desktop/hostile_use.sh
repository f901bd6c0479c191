#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Both real programs under attack: closed standard descriptors, a killed
# guardian, standard output and other people's files as output files, links
# in shared folders, file-size limits, squatters on the stand's selection,
# malformed command lines, settings files that are FIFOs, hold contact
# lines of a megabyte or values the stand cannot take, platform lists and
# spellings Qt accepts and values it does not, a guardian that cannot be
# forked, a grabbed or stopped X server when the program is killed, and
# kills by name and by process group. Every row must end with nothing lost,
# nothing hung and the display as it was; the list of attacks is the list
# of `attack` lines at the end.
# Usage: hostile_use.sh KVARNEL KVARNEL_SIM HOLD_MODE FAIL_FIRST_FORK (absolute paths)
set -uo pipefail
kvarnel=$1
sim=$2
hold_mode=$3
fail_first_fork=$4
. "$(dirname "$0")/../support/desktop.sh"
for tool in Xvfb xdotool xrandr xwininfo import setpriv; do
    command -v "$tool" >/dev/null || { echo "$tool missing: skipped"; exit 77; }
done

work=$(mktemp -d)
chmod 755 "$work" # the ordinary user of some rows must reach into it
cd "$work" || exit 1
# The settings files, the user's and the administrator's, are the rows' own:
# none of the machine's reaches a row, and /etc is left alone.
export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/xdg
user_settings=$XDG_CONFIG_HOME/Kvarnel/kvarnel.conf
system_settings=$XDG_CONFIG_DIRS/Kvarnel/kvarnel.conf
mkdir -p "${user_settings%/*}" "${system_settings%/*}"
program="" holder="" symlinks_were="" regular_was="" namespace_init=""
cleanup() {
    [ -n "$namespace_init" ] && kill -9 "$namespace_init" 2>/dev/null
    [ -n "${XVFB_PID:-}" ] && kill -CONT "$XVFB_PID" 2>/dev/null
    [ -n "$program" ] && kill -CONT "$program" 2>/dev/null && kill -9 "$program" 2>/dev/null
    [ -n "$holder" ] && kill "$holder" 2>/dev/null
    [ -n "$symlinks_were" ] && echo "$symlinks_were" >/proc/sys/fs/protected_symlinks
    [ -n "$regular_was" ] && echo "$regular_was" >/proc/sys/fs/protected_regular
    stop_desktop
    cd / && rm -rf "$work"
}
trap cleanup EXIT

start_xvfb 1024x768 || exit 1
"$hold_mode" >mode-ready &
mode_holder=$!
wait_for 10 grep -q ready mode-ready || { echo "no 800x600 mode"; exit 1; }

failures=0
why=""
# attack NAME COMMAND...: one row; COMMAND sets $why and fails, or returns
# 77 with $why saying why it was skipped.
attack() {
    local name=$1 rc
    shift
    why=""
    "$@"
    rc=$?
    if [ "$rc" = 0 ]; then
        echo "PASS  $name"
    elif [ "$rc" = 77 ]; then
        echo "SKIP  $name: $why"
    else
        echo "FAIL  $name: $why"
        failures=$((failures + 1))
    fi
    # A row that failed must not leave its program, helper or a stopped
    # server to the next.
    kill -CONT "$XVFB_PID" 2>/dev/null
    if [ -n "$program" ]; then
        kill -CONT "$program" 2>/dev/null
        kill -9 "$program" 2>/dev/null
        wait "$program" 2>/dev/null
        program=""
    fi
    if [ -n "$holder" ]; then
        kill "$holder" 2>/dev/null
        wait "$holder" 2>/dev/null
        holder=""
    fi
    rm -f "$user_settings" "$system_settings"
    if [ -n "$namespace_outer" ]; then
        kill -9 "$namespace_init" 2>/dev/null
        wait "$namespace_outer" 2>/dev/null
        namespace_init="" namespace_outer=""
    fi
    wait_for 5 size_is 1024x768 || size_back
}

size() { xrandr 2>/dev/null | sed -n 's/.*current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }
size_is() { [ "$(size)" = "$1" ]; }
size_back() { xrandr -s 1024x768 >/dev/null 2>&1; }
gone() { ended "$1"; }
stand_up() { first_window --onlyvisible --name '^KVARNEL$' >/dev/null; }
# The program's children as "pid state" lines.
children() { ps -o pid=,stat= --ppid "$program" 2>/dev/null; }
# After `"$kvarnel" ... &`: waits for the stand at 800x600.
stand_started() {
    program=$!
    wait_for 20 stand_up || { why="no window within 20 s"; return 1; }
    wait_for 5 size_is 800x600 || { why="display not switched ($(size))"; return 1; }
}
# end_by SIGNAL: the program ends with 128 + signal and the display is back.
end_by() {
    kill -"$1" "$program"
    wait_for 5 gone "$program" || { why="SIG$1 did not end it"; return 1; }
    wait "$program"
    local rc=$?
    program=""
    [ "$rc" = $((128 + $(kill -l "$1"))) ] || { why="exit code $rc after SIG$1"; return 1; }
    wait_for 2 size_is 1024x768 || { why="display not back ($(size))"; return 1; }
}
killed_display_back() {
    kill -9 "$program"
    wait "$program" 2>/dev/null
    program=""
    wait_for 2 size_is 1024x768 || { why="display not back within 2 s of SIGKILL ($(size))"; return 1; }
}
one_line() { # FILE
    [ "$(wc -l <"$1")" = 1 ] || { why="not one line on stderr: $(cat "$1")"; return 1; }
}
need_root() { [ "$(id -u)" = 0 ] || { why="needs root"; return 77; }; }

# The reference output: the run's particles and its table, written apart.
run_args=(run --start 12:00:00.000)
"$sim" "${run_args[@]}" --particles apart.csv >apart.txt || { echo "the reference run failed"; exit 1; }
cat apart.csv apart.txt >together

# --- The rows ----------------------------------------------------------------

closed_descriptors_warning() {
    "$kvarnel" -style nosuchstyle <&- >&- 2>&- &
    stand_started || return 1
    end_by TERM
}

closed_descriptors_guardian() {
    "$kvarnel" <&- >&- 2>/dev/null &
    stand_started || return 1
    killed_display_back
}

guardian_killed() {
    "$kvarnel" 2>/dev/null &
    stand_started || return 1
    local first
    first=$(children | awk '{print $1}')
    [ -n "$first" ] || { why="no guardian"; return 1; }
    kill -9 "$first"
    # One child, a new one, and no zombie.
    replaced() { local c; c=$(children); [ "$(wc -l <<<"$c")" = 1 ] && ! grep -q "^ *$first " <<<"$c" && ! grep -q Z <<<"$c"; }
    wait_for 5 replaced || { why="children after the guardian's death: $(children | tr '\n' ' ')"; return 1; }
    killed_display_back
}

stdout_into_file() {
    "$sim" "${run_args[@]}" --particles /dev/stdout >all.txt || { why="exit code $?"; return 1; }
    cmp -s together all.txt || { why="$(wc -l <all.txt) lines, not the $(wc -l <together) of both outputs"; return 1; }
}

appending_redirection() {
    echo "earlier line" >app.txt
    "$sim" "${run_args[@]}" --particles /proc/self/fd/1 >>app.txt || { why="exit code $?"; return 1; }
    cmp -s <(echo "earlier line"; cat together) app.txt || { why="$(wc -l <app.txt) lines, $(head -n 1 app.txt)"; return 1; }
}

other_users_file() {
    need_root || return
    echo old >theirs.csv
    chown 65534:65534 theirs.csv && chmod 664 theirs.csv
    "$sim" "${run_args[@]}" --particles theirs.csv >/dev/null || { why="exit code $?"; return 1; }
    [ "$(stat -c '%u:%g %a' theirs.csv)" = "65534:65534 664" ] || { why="now $(stat -c '%U:%G %a' theirs.csv)"; return 1; }
    cmp -s apart.csv theirs.csv || { why="not the particles"; return 1; }
}

hard_linked_file() {
    echo old >linked.csv
    ln linked.csv other-name.csv
    "$sim" "${run_args[@]}" --particles linked.csv >/dev/null || { why="exit code $?"; return 1; }
    [ "$(stat -c %h linked.csv)" = 2 ] || { why="the link was split"; return 1; }
    cmp -s apart.csv other-name.csv || { why="the other name does not show the particles"; return 1; }
}

set_id_file() {
    need_root || return
    echo old >tool
    chown 65534:65534 tool && chmod 4755 tool
    "$sim" "${run_args[@]}" --particles tool >/dev/null || { why="exit code $?"; return 1; }
    [ "$(stat -c '%u:%g %a' tool)" = "65534:65534 4755" ] || { why="now $(stat -c '%U:%G %a' tool)"; return 1; }
    cmp -s apart.csv tool || { why="not the particles"; return 1; }
}

link_in_sticky_folder() {
    need_root || return
    local now
    now=$(cat /proc/sys/fs/protected_symlinks 2>/dev/null) || { why="fs.protected_symlinks cannot be read"; return 77; }
    if [ "$now" != 1 ]; then
        # Debian's default; set for this row only when it can be.
        echo 1 2>/dev/null >/proc/sys/fs/protected_symlinks || { why="fs.protected_symlinks is $now here"; return 77; }
        symlinks_were=$now
    fi
    mkdir shared && chmod 1777 shared
    echo "root's own" >secret && chmod 600 secret
    setpriv --reuid=65534 --regid=65534 --clear-groups ln -s "$work/secret" shared/out.csv
    "$sim" "${run_args[@]}" --particles shared/out.csv >/dev/null 2>err
    local rc=$?
    [ -n "$symlinks_were" ] && echo "$symlinks_were" >/proc/sys/fs/protected_symlinks && symlinks_were=""
    [ "$(cat secret)" = "root's own" ] || { why="root's file was overwritten"; return 1; }
    [ -L shared/out.csv ] || { why="the link was replaced"; return 1; }
    [ "$rc" = 2 ] || { why="exit code $rc"; return 1; }
    one_line err
}

journal_under_size_limit() {
    # A journal this version wrote: its header from a run stopped at once,
    # then rows enough to reach the limit.
    "$kvarnel" --lab --record "$work/journal.csv" 2>/dev/null &
    stand_started || return 1
    wait_for 10 screen_settled || { why="the stand never settled"; return 1; }
    xdotool mousemove 297 191 click 1 mousemove 346 191 click 1
    wait_for 20 test -s journal.csv || { why="the first journal got no row"; return 1; }
    end_by TERM || return 1
    head -n 1 journal.csv >journal.header
    for i in $(seq 112); do printf '"earlier row",%03d\r\n' "$i"; done | cat journal.header - >journal.csv
    cp journal.csv journal.before
    (ulimit -f 2 && exec "$kvarnel" --lab --record "$work/journal.csv" 2>/dev/null) &
    stand_started || return 1
    wait_for 10 screen_settled || { why="the stand never settled"; return 1; }
    xdotool mousemove 297 191 click 1 mousemove 346 191 click 1
    box() { [ "$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | wc -l)" -ge 2 ]; }
    wait_for 40 box || { gone "$program" && { wait "$program"; why="exit code $?"; } || why="no box"; return 1; }
    cmp -s journal.before journal.csv || { why="the journal changed: $(tail -c 80 journal.csv | tr '\r\n' '  ')"; return 1; }
    xdotool key Return
    end_by TERM
}

simulator_under_size_limit() {
    (ulimit -f 1 && exec "$sim" "${run_args[@]}" --particles big.csv) >/dev/null 2>err
    local rc=$?
    [ "$rc" = 2 ] || { why="exit code $rc"; return 1; }
    one_line err || return 1
    grep -q "big.csv': File too large" err || { why="$(cat err)"; return 1; }
    local left
    left=$(find . -maxdepth 1 -name '*big.csv*')
    [ -z "$left" ] || { why="left $left"; return 1; }
}

# A name that is not UTF-8 names that file, not the one its text would show.
simulator_file_name_bytes() {
    echo keep >$'data\xef\xbf\xbd.csv'
    "$sim" "${run_args[@]}" --particles $'data\xfe.csv' >/dev/null 2>err || { why="exit code $?: $(cat err)"; return 1; }
    cmp -s apart.csv $'data\xfe.csv' || { why="the file named does not hold the particles"; return 1; }
    [ "$(cat $'data\xef\xbf\xbd.csv')" = keep ] || { why="the file with U+FFFD in its name was overwritten"; return 1; }
}

# fs.protected_regular (Debian's default) refuses root's O_CREAT on another
# user's file in a shared sticky folder: at start, as at every row.
journal_of_another_user_in_sticky_folder() {
    need_root || return
    local now
    now=$(cat /proc/sys/fs/protected_regular 2>/dev/null) || { why="fs.protected_regular cannot be read"; return 77; }
    if [ "$now" != 1 ]; then
        echo 1 2>/dev/null >/proc/sys/fs/protected_regular || { why="fs.protected_regular is $now here"; return 77; }
        regular_was=$now
    fi
    mkdir sticky && chmod 1777 sticky
    : >sticky/journal.csv && chown 65534:65534 sticky/journal.csv && chmod 666 sticky/journal.csv
    bad_line "$kvarnel" --lab --record "$work/sticky/journal.csv"
    local rc=$?
    [ -n "$regular_was" ] && echo "$regular_was" >/proc/sys/fs/protected_regular && regular_was=""
    [ "$rc" = 0 ] || return 1
    grep -q "journal.csv': Permission denied" err || { why="$(cat err)"; return 1; }
    [ ! -s sticky/journal.csv ] || { why="the journal was written"; return 1; }
}

foreign_selection_owner() {
    "$hold_mode" --selection KVARNEL_STAND_S0 >held &
    holder=$!
    wait_for 10 grep -q ready held || { why="could not hold the selection"; return 1; }
    "$kvarnel" 2>/dev/null &
    stand_started || return 1
    end_by TERM
}

hung_stand() {
    "$kvarnel" 2>/dev/null &
    stand_started || return 1
    kill -STOP "$program"
    timeout 10 "$kvarnel" >/dev/null 2>err
    local rc=$?
    kill -CONT "$program"
    [ "$rc" = 1 ] || { why="second launch: exit code $rc"; return 1; }
    one_line err || return 1
    grep -q "kill $program" err || { why="$(cat err)"; return 1; }
    end_by TERM
}

plot_with_foreign_style() {
    QT_STYLE_OVERRIDE=nosuchstyle "$sim" efficiency --runs 2 --start 12:00:00.000 --plot plot.png >/dev/null 2>err
    local rc=$?
    [ "$rc" = 0 ] || { why="exit code $rc"; return 1; }
    [ ! -s err ] || { why="stderr: $(head -n 1 err)"; return 1; }
}

# bad_line PROGRAM ARGS...: exit code 2, one line on stderr, nothing on stdout.
bad_line() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$@" >out 2>err
    local rc=$?
    [ "$rc" = 2 ] || { why="exit code $rc"; return 1; }
    one_line err || return 1
    [ ! -s out ] || { why="wrote to stdout"; return 1; }
}

# A journal begun by another version, with other columns: refused before
# anything starts, in one line that names it, and left as it was.
journal_with_other_columns() {
    printf '"Дата и время","Жидкость"\r\n"2026-01-01 10:00:00","Вода"\r\n' >other.csv
    cp other.csv other.before
    bad_line "$kvarnel" --lab --record "$work/other.csv" || return 1
    grep -q "other.csv" err || { why="the file is not named: $(cat err)"; return 1; }
    cmp -s other.before other.csv || { why="the journal changed"; return 1; }
}

# settings_fifo FILE: a settings file that is a FIFO with no writer is left
# out in one line that names it; the stand starts and SIGTERM ends it.
settings_fifo() {
    mkfifo "$1"
    "$kvarnel" --lab 2>err &
    stand_started || return 1
    wait_for 5 grep -qF "$1" err || { why="no line names it: $(cat err)"; return 1; }
    one_line err || return 1
    end_by TERM
}

# long_contact_line BYTES: a contact line of BYTES letters without a space;
# the contact box opens within 10 s of the click and lies within the screen.
# A settings file past 64 KiB is left out in one line that names it.
long_contact_line() {
    { echo "[Contact]"; printf 'Persons='; head -c "$1" /dev/zero | tr '\0' x; echo; } >"$user_settings"
    "$kvarnel" --lang en 2>err &
    stand_started || return 1
    if [ "$(stat -c %s "$user_settings")" -gt 65536 ]; then
        grep -qF "$user_settings ignored: larger than 64 KiB" err || { why="$(cat err)"; return 1; }
    fi
    wait_for 10 screen_settled || { why="the stand never settled"; return 1; }
    xdotool mousemove 20 580 click 1
    local box="" X Y WIDTH HEIGHT
    contact_box() { box=$(first_window --all --onlyvisible --pid "$program" --name '^Information$'); }
    wait_for 10 contact_box || { why="no contact box within 10 s"; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$box")"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 800 ] && [ $((Y + HEIGHT)) -le 600 ] ||
        { why="the box is ${WIDTH}x$HEIGHT at $X,$Y on an 800x600 screen"; return 1; }
    xdotool key Return
    end_by TERM
}

# A value the stand cannot take in the administrator's file: one line that
# names that file, not the user's, and the stand starts without it.
system_settings_refused() {
    printf '[Laboratory]\nFrequency=12\n' >"$system_settings"
    "$kvarnel" --lab 2>err &
    stand_started || return 1
    wait_for 5 grep -qF "$system_settings: Laboratory/Frequency" err || { why="$(cat err)"; return 1; }
    one_line err || return 1
    end_by TERM
}

# platform_args VAR=VALUE | -platform VALUE: a launch's platform, through the
# environment or the option, as $envs and $args.
platform_args() {
    envs=() args=()
    if [ "$1" = -platform ]; then args=("$@"); else envs=("$@"); fi
}
# Sets $guardian, the program's one child, once it has its own name in both
# places: the kernel keeps 15 bytes of a command name.
guardian=""
guardian_named() {
    guardian=$(children | awk '{print $1}')
    [ "$(wc -w <<<"$guardian")" = 1 ] || return 1
    [ "$(cat "/proc/$guardian/comm" 2>/dev/null)" = "$(printf %.15s kvarnel-guardian)" ] &&
        [ "$(ps -o args= -p "$guardian")" = kvarnel-guardian ]
}

# A platform list or spelling that Qt takes as xcb switches the display
# only with a guardian and the one-stand claim: a second launch comes to the
# front, and SIGKILL leaves the display as it was.
guarded_platform() {
    platform_args "$@"
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${envs[@]}" "$kvarnel" "${args[@]}" 2>/dev/null &
    stand_started || return 1
    wait_for 5 guardian_named || { why="no kvarnel-guardian beside it: $(children | tr '\n' ' ')"; return 1; }
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${envs[@]}" timeout 10 "$kvarnel" "${args[@]}" >/dev/null 2>&1
    local rc=$?
    [ "$rc" = 0 ] || { why="a second launch did not come to the front: exit code $rc"; return 1; }
    killed_display_back
}

# A platform Qt cannot start: one line and exit code 2 (no such platform)
# or 1 (no display of that kind), instead of Qt's abort.
platform_refused() {
    local expected=$1
    shift
    platform_args "$@"
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${envs[@]}" timeout 10 "$kvarnel" "${args[@]}" >out 2>err
    local rc=$?
    [ "$rc" = "$expected" ] || { why="exit code $rc: $(head -c 300 err)"; return 1; }
    one_line err || return 1
    [ ! -s out ] || { why="wrote to stdout"; return 1; }
    size_is 1024x768 || { why="display changed to $(size)"; return 1; }
}

# No guardian (its fork fails, as at the user's process limit): the display
# is not switched, the stand is scaled into the screen, and stderr says why.
guardian_fork_fails() {
    LD_PRELOAD=$fail_first_fork "$kvarnel" 2>err &
    program=$!
    local stand=""
    stand_window() { stand=$(first_window --onlyvisible --name '^KVARNEL$'); }
    wait_for 20 stand_window || { why="no window within 20 s"; return 1; }
    covers() { xwininfo -id "$stand" 2>/dev/null | grep -q 'geometry 1024x768+0+0'; }
    wait_for 5 covers || { why="the stand does not cover the screen: $(xwininfo -id "$stand" | grep geometry)"; return 1; }
    size_is 1024x768 || { why="the display switched with no guardian ($(size))"; return 1; }
    [ -z "$(children)" ] || { why="children: $(children | tr '\n' ' ')"; return 1; }
    grep -q "display guardian" err || { why="stderr: $(cat err)"; return 1; }
    one_line err || return 1
    kill -9 "$program"
    wait "$program" 2>/dev/null
    program=""
    size_is 1024x768 || { why="display at $(size) after SIGKILL"; return 1; }
}

# Another client holds a server grab for 2.5 s from the moment of SIGKILL:
# the guardian waits for it.
grabbed_server_at_kill() {
    "$kvarnel" 2>/dev/null &
    stand_started || return 1
    "$hold_mode" --grab 2500 >grab-state &
    holder=$!
    wait_for 5 grep -q grabbed grab-state || { why="the server could not be grabbed"; return 1; }
    kill -9 "$program"
    wait "$program" 2>/dev/null
    program=""
    # xrandr itself waits for the grab to end.
    wait_for 10 size_is 1024x768 || { why="display not back after the grab ($(size))"; return 1; }
}

# The X server is stopped at the moment of SIGKILL and goes on 1.5 s later:
# the guardian waits for it.
stopped_server_at_kill() {
    "$kvarnel" 2>/dev/null &
    stand_started || return 1
    kill -STOP "$XVFB_PID"
    kill -9 "$program"
    wait "$program" 2>/dev/null
    program=""
    # How long the server stays stopped is the attack, not a wait.
    sleep 1.5
    kill -CONT "$XVFB_PID"
    wait_for 10 size_is 1024x768 || { why="display not back after the stop ($(size))"; return 1; }
}

# killall signals every process of the name on the machine, so the stand
# runs in a PID namespace of its own, where killall finds only what is
# there; the namespace's first process outlives the stand, so that the
# guardian is not ended with the namespace.
namespace_init="" namespace_outer=""
killed_by_name() {
    need_root || return
    command -v killall >/dev/null || { why="killall missing"; return 77; }
    unshare --pid --fork --mount-proc true 2>/dev/null || { why="no PID namespace here"; return 77; }
    unshare --pid --fork --mount-proc bash -c '"$1" 2>/dev/null & wait $!; exec sleep infinity' _ "$kvarnel" &
    namespace_outer=$!
    init_up() { namespace_init=$(pgrep -P "$namespace_outer"); [ -n "$namespace_init" ]; }
    wait_for 5 init_up || { why="no namespace"; return 1; }
    inner_stand() { program=$(pgrep -P "$namespace_init" -x kvarnel); [ -n "$program" ]; }
    wait_for 10 inner_stand || { why="no program in the namespace"; return 1; }
    wait_for 20 stand_up || { why="no window within 20 s"; return 1; }
    wait_for 5 size_is 800x600 || { why="display not switched ($(size))"; return 1; }
    guardian_up() { [ "$(children | wc -l)" = 1 ]; }
    wait_for 5 guardian_up || { why="no guardian beside it"; return 1; }
    nsenter --target "$namespace_init" --pid --mount killall -9 kvarnel || { why="killall found nothing"; return 1; }
    wait_for 5 gone "$program" || { why="killall did not end the program"; return 1; }
    program=""
    wait_for 2 size_is 1024x768 || { why="display not back within 2 s of killall ($(size))"; return 1; }
}

# A kill of the program's whole process group spares the guardian.
killed_with_process_group() {
    setsid "$kvarnel" 2>/dev/null &
    stand_started || return 1
    [ "$(ps -o pgid= -p "$program" | tr -d ' ')" = "$program" ] || { why="no process group of its own"; return 1; }
    kill -9 -- "-$program"
    wait "$program" 2>/dev/null
    program=""
    wait_for 2 size_is 1024x768 || { why="display not back within 2 s of the group's SIGKILL ($(size))"; return 1; }
}

# --- The attacks -------------------------------------------------------------
attack "kvarnel with 0, 1 and 2 closed and a Qt warning forced" closed_descriptors_warning
attack "kvarnel with 0 and 1 closed, then SIGKILL" closed_descriptors_guardian
attack "the guardian killed, then the program killed" guardian_killed
attack "--particles /dev/stdout into a file" stdout_into_file
attack "--particles /proc/self/fd/1 into an appending redirection" appending_redirection
attack "another user's file rewritten as root" other_users_file
attack "a hard-linked file rewritten" hard_linked_file
attack "another user's set-id file rewritten as root" set_id_file
attack "root writing through another user's link in a sticky folder" link_in_sticky_folder
attack "the lab journal under ulimit -f" journal_under_size_limit
attack "kvarnel-sim --particles under ulimit -f" simulator_under_size_limit
attack "kvarnel-sim --particles with a name that is not UTF-8" simulator_file_name_bytes
attack "root's journal, another user's file in a sticky folder, fs.protected_regular=1" journal_of_another_user_in_sticky_folder
attack "a client that is not a stand holding the stand's selection" foreign_selection_owner
attack "a second launch beside a hung stand" hung_stand
attack "kvarnel-sim --plot with a style Qt does not have" plot_with_foreign_style
attack "kvarnel --lab --record into a journal with other columns" journal_with_other_columns
attack "kvarnel --lab --record --keep-display" bad_line "$kvarnel" --lab --record --keep-display
attack "kvarnel --lab --record --help" bad_line "$kvarnel" --lab --record --help
attack "kvarnel --help junk" bad_line "$kvarnel" --help junk
attack "kvarnel --version junk" bad_line "$kvarnel" --version junk
attack "kvarnel with a newline in an option" bad_line "$kvarnel" $'--bad\nname'
attack "kvarnel-sim --help junk" bad_line "$sim" --help junk
attack "kvarnel-sim --version junk" bad_line "$sim" --version junk
attack "kvarnel-sim help junk" bad_line "$sim" help junk
attack "kvarnel-sim run --help junk" bad_line "$sim" run --help junk
attack "kvarnel-sim with a newline in an output path" bad_line "$sim" run --particles $'no/such\nfolder.csv'
attack "kvarnel --lab with the user's settings file a FIFO" settings_fifo "$user_settings"
attack "kvarnel --lab with the administrator's settings file a FIFO" settings_fifo "$system_settings"
attack "kvarnel with a contact line of 1 MB" long_contact_line 1000000
attack "kvarnel with a contact line of 100 KB" long_contact_line 100000
attack "kvarnel with a contact line of 60 KB" long_contact_line 60000
attack "kvarnel --lab with a value the stand cannot take in the administrator's file" system_settings_refused
attack "QT_QPA_PLATFORM='wayland;xcb' on X11, then SIGKILL" guarded_platform QT_QPA_PLATFORM='wayland;xcb'
attack "QT_QPA_PLATFORM=XCB, then SIGKILL" guarded_platform QT_QPA_PLATFORM=XCB
attack "QT_QPA_PLATFORM=xcb:nograb, then SIGKILL" guarded_platform QT_QPA_PLATFORM=xcb:nograb
attack "-platform 'nosuch;XCB:nograb', then SIGKILL" guarded_platform -platform 'nosuch;XCB:nograb'
attack "QT_QPA_PLATFORM=nosuch" platform_refused 2 QT_QPA_PLATFORM=nosuch
attack "QT_QPA_PLATFORM=';', a list of nothing" platform_refused 2 QT_QPA_PLATFORM=';'
attack "-platform 'nosuch;alsonot'" platform_refused 2 -platform 'nosuch;alsonot'
attack "QT_QPA_PLATFORM=wayland without a compositor" platform_refused 1 QT_QPA_PLATFORM=wayland
attack "-platform 'wayland-egl;wayland' without a compositor" platform_refused 1 -platform 'wayland-egl;wayland'
attack "the guardian's fork fails with EAGAIN, then SIGKILL" guardian_fork_fails
attack "a server grab held 2.5 s from the SIGKILL" grabbed_server_at_kill
attack "the X server stopped 1.5 s from the SIGKILL" stopped_server_at_kill
attack "killall -9 kvarnel" killed_by_name
attack "SIGKILL to the program's process group" killed_with_process_group

kill "$mode_holder" 2>/dev/null
[ "$failures" = 0 ] || { echo "$failures attack(s) got through"; exit 1; }
echo "every attack held"
