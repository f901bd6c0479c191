#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The stand pictures kept with the program are the ones its painting code
# draws today, to the pixel: the Russian one, and the English one with the
# translated captions. They stay so where the fonts' family names lead to
# other fonts, since the painting loads its font files by path.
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
for fonts in installed lookalike; do
    mkdir "$work/$fonts"
    if [ "$fonts" = installed ]; then
        QT_QPA_PLATFORM=offscreen "$artgen" --stand "$work/$fonts/stand.png" --stand-en "$work/$fonts/stand-en.png"
    else
        QT_QPA_PLATFORM=offscreen sh "$(dirname "$0")/../support/lookalike_fonts.sh" \
            "$artgen" --stand "$work/$fonts/stand.png" --stand-en "$work/$fonts/stand-en.png"
    fi
    for picture in stand.png stand-en.png; do
        differ=$(compare -metric AE "$work/$fonts/$picture" "$pictures/$picture" null: 2>&1 || true)
        [ "$differ" = 0 ] && continue
        if [ "$fonts" = installed ]; then
            echo "$picture: $differ pixels differ from what kvarnel-artgen draws; draw it again with kvarnel-artgen"
        else
            echo "$picture: $differ pixels differ where look-alikes carry the fonts' family names:" \
                "the painting does not draw from its own font files"
        fi
        exit 1
    done
done
echo "both stand pictures as drawn, with the installed fonts and with look-alikes"
