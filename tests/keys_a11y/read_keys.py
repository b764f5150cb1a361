#!/usr/bin/env python3
"""Reads korvane's keys as a screen reader does, over the accessibility bus,
then presses two of them as a keyboard does, with real X key events.

Runs under the same X server and session bus as the process it drives (the
test that starts it). Reports as one line of JSON on standard output: the
refresh button's name and its press action's key binding, the search field's
name and description, whether the keys were sent, and the entry a row's
context menu starts on, opened with Shift+F10 and with the menu key.
"""

import argparse
import json
import os
import subprocess
import sys

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from atspi_driver import (DEVICE_LIST, REFRESH_BUTTON, Deadline, application, children, click, find_all,  # noqa: E402
                          wait_for)

SEARCH_FIELD = "Tìm theo tên hoặc địa chỉ"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    deadline = Deadline(args.timeout)
    report = {}
    try:
        app = wait_for(lambda: application(args.pid), deadline.left())
        if not app:
            raise RuntimeError("the test process never appeared on the accessibility bus")

        def named(role, name):
            found = find_all(app, lambda a: a.getRole() == role and a.name == name)
            return found[0] if found else None

        button = wait_for(lambda: named(pyatspi.ROLE_PUSH_BUTTON, REFRESH_BUTTON), deadline.left())
        if not button:
            raise RuntimeError(f"no push button named {REFRESH_BUTTON!r}")
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        press = [i for i, name in enumerate(names) if name.lower() == "press"]
        if not press:
            raise RuntimeError(f"no press action among {names}")
        report["button"] = {"name": button.name, "key_binding": action.getKeyBinding(press[0])}
        field = named(pyatspi.ROLE_TEXT, SEARCH_FIELD) or named(pyatspi.ROLE_ENTRY, SEARCH_FIELD)
        if not field:
            raise RuntimeError(f"no field named {SEARCH_FIELD!r}")
        report["field"] = {"name": field.name, "description": field.description}

        # Real key presses, to the window that has the keyboard's focus.
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^korvane$"], capture_output=True,
                               text=True, timeout=30)
        ids = found.stdout.split()
        if not ids:
            raise RuntimeError("no X window named korvane")
        subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]], check=True, timeout=30)
        for key in ("alt+l", "F5"):
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=30)
        report["sent"] = ["alt+l", "F5"]

        # A row's context menu opened from the keyboard: the entry it starts on.
        lists = find_all(app, lambda a: a.getRole() == pyatspi.ROLE_LIST and a.name == DEVICE_LIST)
        items = [i for i in children(lists[0]) if i.getRole() == pyatspi.ROLE_LIST_ITEM] if lists else []
        if not items:
            raise RuntimeError("the list holds no row")
        click(items[0])
        # Menus are windows of their own, off the application's tree: a reader
        # learns of the entry from the focus event, as this listener does.
        heard = {}

        def focused(event):
            try:
                if event.detail1 and event.source.getRole() == pyatspi.ROLE_MENU_ITEM:
                    heard.setdefault("entry", event.source.name)
            except Exception:  # the object went away while we looked
                pass

        kinds = ["object:state-changed:focused", "object:state-changed:selected"]
        pyatspi.Registry.registerEventListener(focused, *kinds)
        report["menu_entry"] = {}
        try:
            for key in ("shift+F10", "Menu"):
                heard.clear()
                subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=30)
                report["menu_entry"][key] = wait_for(lambda: heard.get("entry"), min(deadline.left(), 20))
                subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=True, timeout=30)
        finally:
            pyatspi.Registry.deregisterEventListener(focused, *kinds)
    except Exception as error:  # reported, so the test says what went wrong
        report["error"] = str(error)
    print(json.dumps(report, ensure_ascii=False), flush=True)
    print(json.dumps(report, ensure_ascii=False), file=sys.stderr)


if __name__ == "__main__":
    main()
