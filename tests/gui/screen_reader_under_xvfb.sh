#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a screen reader reads: the real program on a fresh Xvfb, with a
# private session bus and the accessibility bus that Orca uses, walked over
# AT-SPI. Every key has its painted caption as its name and a description,
# the displays their values, and after a run the chart its bars as text.
# The trees are left in the folder given as $2.
set -euo pipefail
bin_dir=$1
out=$2
mkdir -p "$out"
. "$(dirname "$0")/../support/desktop.sh"
require_desktop_tools
walker=$(dirname "$0")/atspi_tree.py
launcher=/usr/libexec/at-spi-bus-launcher
if [ ! -x "$launcher" ] || ! command -v dbus-run-session >/dev/null || ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    echo "at-spi2-core, dbus-daemon or python3-pyatspi missing: skipped"
    exit 77
fi

# Everything below runs on a session bus of its own.
if [ -z "${KVARNEL_PRIVATE_BUS:-}" ]; then
    export KVARNEL_PRIVATE_BUS=1
    exec dbus-run-session -- bash "$0" "$@"
fi

XVFB_PID=""
program=""
bus=""
trap 'stop_desktop; [ -n "$bus" ] && kill "$bus" 2>/dev/null || true' EXIT
start_xvfb || exit 1
"$launcher" --launch-immediately >/dev/null 2>&1 &
bus=$!

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
cd "$bin_dir"
LANG=C.UTF-8 ./kvarnel &
program=$!

tree() { timeout 20 /usr/bin/python3 "$walker" kvarnel >"$out/$1.txt" 2>/dev/null; }
# The whole window is on the bus once its exit button is.
tree_up() { tree "$1" && grep -q '^push button|Завершение работы|' "$out/$1.txt"; }
wait_for 30 tree_up before-run || { echo "the program's tree never appeared on the accessibility bus"; exit 1; }

missing=0
expect() {
    grep -qxF -- "$2" "$out/$1.txt" || grep -q -- "^$2" "$out/$1.txt" || { echo "not read: $2"; missing=1; }
}
for line in 'push button|Пуск|Начинает опыт' 'push button|Стоп|Останавливает опыт' \
    'push button|Частота насоса: больше|' 'push button|Частота насоса: меньше|' \
    'push button|Плотность частиц: больше|' 'push button|Плотность частиц: меньше|' \
    'push button|Диаметр частиц: больше|' 'push button|Диаметр частиц: меньше|' \
    'push button|Зона I|' 'push button|Зона II|' 'push button|Зона III|' 'push button|На выходе|' \
    'push button|Завершение работы|Завершает работу программы' \
    'label|Жидкость: Вода, плотность 1000 кг/м³, вязкость 0,001 Па·с|' \
    'label|Частота насоса: 50,0 Гц|50,0 Гц' 'label|Плотность частиц: 1300 кг/м³|' \
    'label|Диаметр частиц: 1,12 мм|' 'label|Расход: 540 л/ч|540 л/ч' \
    'label|Осаждение твёрдых частиц в горизонтальной отстойной камере|'; do
    expect before-run "$line"
done
# No key goes unnamed.
if grep -q '^push button||' "$out/before-run.txt"; then
    echo "a button without a name"
    missing=1
fi
[ "$missing" = 0 ] || exit 1

# A run from the start key; its end gives the chart's bars in words.
window_up() { main_window=$(first_window --onlyvisible --name '^KVARNEL$'); }
wait_for 20 window_up || { echo "window never appeared"; exit 1; }
xdotool mousemove 297 191 click 1 mousemove 400 590
charted() { tree after-run && grep -q '^chart|Результаты опыта: частицы по размерам|Число частиц по классам размеров: <4: [0-9]*; 4: [0-9]*; 8: .*32: 0$' "$out/after-run.txt"; }
wait_for 90 charted || { echo "the chart never told its bars"; exit 1; }
grep 'Число частиц' "$out/after-run.txt"
echo "every key, display and the chart's data are read"
