#!/usr/bin/env python3
"""Presses korvane's update button the way a screen reader does: through the
button's accessible action on the accessibility bus, without pointer or keys.

Runs under the same X server and session bus as the process it drives (the
test that starts it). Reports as one line of JSON on standard output: the
button's role, its actions, whether it is checkable, and what happened.
"""

import argparse
import json
import os
import sys

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from atspi_driver import Deadline, application, find_all, wait_for  # noqa: E402

UPDATE_BUTTON = "Kiểm tra cập nhật"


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

        def button():
            found = find_all(app, lambda a: a.name == UPDATE_BUTTON)
            return found[0] if found else None

        target = wait_for(button, deadline.left())
        if not target:
            raise RuntimeError(f"no control named {UPDATE_BUTTON!r}")
        report["role"] = target.getRoleName()
        report["checkable"] = target.getState().contains(pyatspi.STATE_CHECKABLE)
        action = target.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        report["actions"] = names
        press = [i for i, name in enumerate(names) if name.lower() == "press"]
        if not press:
            raise RuntimeError(f"no press action among {names}")
        report["pressed"] = bool(action.doAction(press[0]))
    except Exception as error:  # reported, so the test says what went wrong
        report["error"] = str(error)
    print(json.dumps(report), flush=True)


if __name__ == "__main__":
    main()
