#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Every C++ source of the tree is formatted as .clang-format says.
# Usage: format_check.sh CLANG_FORMAT SOURCE_DIR
set -eu
cd "$2"
find app bench model platform resources tests tools view web \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 "$1" --dry-run --Werror
echo "every source formatted"
