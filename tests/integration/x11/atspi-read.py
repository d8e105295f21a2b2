#!/usr/bin/python3
"""Reads the Orvantis window through AT-SPI, as a screen reader does, and prints what it finds.

Output lines: "unnamed ROLE PATH" for a control without a name, "item NAME" for each menu item,
"row NAME|DESCRIPTION" for each page list item, "figures DESCRIPTION" for the footer's figures, "controls N" for the number of controls.
Exits 2 when the application does not appear on the accessibility bus in time.
"""
import sys
import time

import os

import pyatspi

DUMP = os.environ.get("ORVANTIS_ATSPI_DUMP") == "1"

CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON: "button",
    pyatspi.ROLE_TOGGLE_BUTTON: "button",
    pyatspi.ROLE_CHECK_BOX: "check box",
    pyatspi.ROLE_MENU_ITEM: "menu item",
    pyatspi.ROLE_CHECK_MENU_ITEM: "menu item",
    pyatspi.ROLE_RADIO_MENU_ITEM: "menu item",
    pyatspi.ROLE_MENU: "menu item",
    pyatspi.ROLE_LIST_ITEM: "list item",
}


def find_app(name, deadline):
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    return None


def walk(node, path, found):
    try:
        role = node.getRole()
        name = node.name or ""
        description = node.description or ""
    except Exception:
        return
    if DUMP:
        print(f"node {path} {node.getRoleName()} {name!r} {description[:40]!r} {node.childCount}")
    if role in CONTROL_ROLES:
        found["controls"] += 1
        if not name.strip():
            print(f"unnamed {CONTROL_ROLES[role]} {path}")
        elif CONTROL_ROLES[role] == "menu item":
            print(f"item {name}")
    if role == pyatspi.ROLE_LIST_ITEM:
        print(f"row {name}|{description}")
    if role == pyatspi.ROLE_LIST:
        found["lists"] += 1
    if description.startswith(("Memory Load:", "Obciążenie pamięci:")):
        print(f"figures {description}")
    for index in range(node.childCount):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        if child is not None:
            walk(child, f"{path}/{index}:{name[:20]}", found)


def main():
    app = find_app(sys.argv[1] if len(sys.argv) > 1 else "Orvantis", time.time() + 30)
    if app is None:
        print("no application on the accessibility bus")
        return 2
    # The window's figures arrive with the first samples.
    time.sleep(2)
    found = {"controls": 0, "lists": 0}
    walk(app, "app", found)
    print(f"controls {found['controls']}")
    print(f"lists {found['lists']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
