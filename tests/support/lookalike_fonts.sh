#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on a machine whose fonts lie: every family name the stand
# was ever lettered by (DejaVu Sans, Liberation Sans, Liberation Serif,
# DejaVu Sans Mono, MS Sans Serif, Times New Roman) leads to a font of
# another look, and the real DejaVu and Liberation files are left out of the
# font list (they can still be read by path). Only the command's own
# fontconfig sees this.
# Usage: lookalike_fonts.sh COMMAND [ARG...]
set -eu
dejavu=/usr/share/fonts/truetype/dejavu
liberation=/usr/share/fonts/truetype/liberation2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rules=""

# lookalike NAME FAMILY FILE: FILE, listed as a font of FAMILY.
lookalike() {
    [ -r "$3" ] || { echo "lookalike_fonts.sh: $3 is missing" >&2; exit 1; }
    mkdir -p "$work/fonts/$1"
    ln -s "$3" "$work/fonts/$1/"
    rules="$rules
  <match target=\"scan\">
    <test name=\"file\" compare=\"contains\"><string>/fonts/$1/</string></test>
    <edit name=\"family\" mode=\"assign_replace\"><string>$2</string></edit>
  </match>"
}

lookalike sans "DejaVu Sans" "$liberation/LiberationSerif-Regular.ttf"
lookalike sans-bold "DejaVu Sans" "$liberation/LiberationSerif-Bold.ttf"
lookalike condensed "Liberation Sans" "$dejavu/DejaVuSerif.ttf"
lookalike condensed-bold "Liberation Sans" "$dejavu/DejaVuSerif-Bold.ttf"
lookalike serif "Liberation Serif" "$liberation/LiberationMono-Regular.ttf"
lookalike serif-bold "Liberation Serif" "$liberation/LiberationMono-Bold.ttf"
lookalike mono "DejaVu Sans Mono" "$liberation/LiberationSans-Regular.ttf"
lookalike mono-bold "DejaVu Sans Mono" "$liberation/LiberationSans-Bold.ttf"
lookalike ms-sans "MS Sans Serif" "$dejavu/DejaVuSerif.ttf"
lookalike times "Times New Roman" "$dejavu/DejaVuSans.ttf"

# The cache folder comes first, so that the look-alikes' cache is written
# there and not into the machine's.
cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>$work/cache</cachedir>
  <include ignore_missing="no">/etc/fonts/fonts.conf</include>
  <dir>$work/fonts</dir>
  <selectfont><rejectfont><glob>$dejavu/*</glob><glob>$liberation/*</glob></rejectfont></selectfont>$rules
</fontconfig>
EOF
status=0
FONTCONFIG_FILE="$work/fonts.conf" KVARNEL_LOOKALIKE_FONTS=1 "$@" || status=$?
exit "$status"
