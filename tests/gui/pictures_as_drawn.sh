#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The stand pictures kept with the program are the ones its painting code
# draws today, to the pixel: the Russian one, and the English one with the
# translated captions.
# Usage: pictures_as_drawn.sh KVARNEL-ARTGEN PICTURE-DIR
set -eu
artgen=$1
pictures=$2
if ! command -v compare >/dev/null; then
    echo "ImageMagick missing: skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$artgen" --stand "$work/stand.png" --stand-en "$work/stand-en.png"
for picture in stand.png stand-en.png; do
    differ=$(compare -metric AE "$work/$picture" "$pictures/$picture" null: 2>&1 || true)
    [ "$differ" = 0 ] || {
        echo "$picture: $differ pixels differ from what kvarnel-artgen draws; draw it again with kvarnel-artgen"
        exit 1
    }
done
echo "both stand pictures as drawn"
