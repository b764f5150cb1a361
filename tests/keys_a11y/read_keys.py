#!/usr/bin/env python3
"""Reads korvane's keys as a screen reader does, over the accessibility bus,
then presses two of them as a keyboard does, with real X key events.

Runs under the same X server and session bus as the process it drives (the
test that starts it). Reports as one line of JSON on standard output: the
refresh button's name and its press action's key binding, the search field's
name and description, and whether the keys were sent.
"""

import argparse
import json
import os
import subprocess
import sys

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from atspi_driver import REFRESH_BUTTON, Deadline, application, find_all, wait_for  # noqa: E402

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
    except Exception as error:  # reported, so the test says what went wrong
        report["error"] = str(error)
    print(json.dumps(report, ensure_ascii=False), flush=True)
    print(json.dumps(report, ensure_ascii=False), file=sys.stderr)


if __name__ == "__main__":
    main()
