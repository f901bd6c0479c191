#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what Kvarnel needs to build, run and test on Debian 12 (as root).
# Does nothing when everything is already there. fonts-liberation (the older
# release, which browsers pull in) is installed beside fonts-liberation2, so
# that the tests show the stand keeps its own font files.
set -eu
PACKAGES="build-essential cmake ninja-build pkg-config
qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libgl-dev libxrandr-dev libx11-dev
qt6-tools-dev qt6-l10n-tools
googletest libgtest-dev libbenchmark-dev
psmisc procps xvfb xserver-xorg-core xserver-xorg-video-dummy xauth xdotool x11-utils x11-xserver-utils imagemagick openbox tint2 dbus-daemon
at-spi2-core python3-pyatspi
weston xwayland qt6-wayland
fonts-dejavu-core fonts-liberation2 fonts-liberation qt6-translations-l10n
clang clang-format libclang-rt-14-dev
file lintian desktop-file-utils appstream acl"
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
