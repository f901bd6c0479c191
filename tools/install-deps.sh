#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what Kvarnel needs to build, run and test on Debian 12 (as root).
# Does nothing when everything is already there. fonts-liberation (the older
# release, which browsers pull in) is installed beside fonts-liberation2, so
# that the tests show the stand keeps its own font files. The web edition needs
# emscripten, and its tests two browsers (chromium without its recommended
# packages, which would change the system's fonts) driven by the npm packages
# pinned in tests/browser/package-lock.json.
set -eu
cd "$(dirname "$0")/.."

PACKAGES="build-essential cmake ninja-build pkg-config
qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libgl-dev libxrandr-dev libx11-dev
qt6-tools-dev qt6-l10n-tools
googletest libgtest-dev libbenchmark-dev
psmisc procps xvfb xserver-xorg-core xserver-xorg-video-dummy xauth xdotool x11-utils x11-xserver-utils imagemagick openbox tint2 dbus-daemon
at-spi2-core python3-pyatspi
weston xwayland qt6-wayland
fonts-dejavu-core fonts-liberation2 fonts-liberation qt6-translations-l10n
clang clang-format libclang-rt-14-dev
file lintian desktop-file-utils appstream acl
emscripten chromium firefox-esr"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
fi
# Node.js may come from elsewhere than Debian (a newer one with its own npm);
# Debian's is taken only when there is none.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends nodejs npm
fi
# The browser tests' packages, exactly as locked; again only when they differ.
if [ -f tests/browser/package-lock.json ] &&
    ! cmp -s tests/browser/package-lock.json tests/browser/node_modules/.installed-lock.json 2>/dev/null; then
    (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error && cp package-lock.json node_modules/.installed-lock.json)
fi
