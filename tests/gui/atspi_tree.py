#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the accessible tree of the running application named $1, as a
# screen reader sees it over AT-SPI: one line per object, "role|name|description".
# Exits 1 while no such application is on the bus.
import sys

import pyatspi


def walk(node, depth=0):
    if node is None or depth > 12:
        return
    try:
        role = node.getRoleName()
        name = node.name or ""
        description = node.description or ""
    except Exception:
        return
    print(f"{role}|{name}|{description}")
    for i in range(node.childCount):
        try:
            walk(node.getChildAtIndex(i), depth + 1)
        except Exception:
            pass


def main():
    wanted = sys.argv[1].lower()
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and (app.name or "").lower() == wanted:
            walk(app)
            return 0
    return 1


sys.exit(main())
