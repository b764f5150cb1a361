#!/usr/bin/env python3
"""Reads korvane's stale marks from outside, through the accessibility bus.

Runs inside the test bed's app host under an X server and a session bus of
its own. It starts korvane, waits until the list holds --rows rows, stops the
simulator --leaving-pid, presses the refresh button with real pointer input
and waits until a row's accessible description carries the mark; then starts
the --back command (that device again) and waits for its ready byte, presses
refresh again and waits until no row carries the mark. It prints as JSON each
row's accessible name and description, as seen after each of the two searches.
"""

import argparse
import json
import os
import signal
import sys

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from atspi_driver import (DEVICE_LIST, REFRESH_BUTTON, Deadline, appear, children, find_all, press,  # noqa: E402
                          ready_process, rows_become, run_korvane, wait_for)

MARK = " · không phản hồi"


def described_rows(app):
    """Each row as [accessible name, accessible description]."""
    lists = find_all(app, lambda a: a.getRole() == pyatspi.ROLE_LIST and a.name == DEVICE_LIST)
    if not lists:
        return []
    return [[item.name, item.description] for item in children(lists[0]) if item.getRole() == pyatspi.ROLE_LIST_ITEM]


def until(app, marked, deadline):
    """Waits until some row carries the mark (marked) or none does; gives the rows, or None."""
    def check():
        seen = described_rows(app)
        carries = any(description.endswith(MARK) for _, description in seen)
        return seen if seen and carries == marked else None
    return wait_for(check, deadline.left())


def drive(args, deadline, korvane):
    app, error = appear(korvane, deadline.left())
    if not app:
        return {"error": error}
    report = {}
    if rows_become(app, args.rows, deadline.left()) is None:
        report["error"] = f"the list never held {args.rows} rows"
        return report

    # At once: a simulator that lingers would still hold its port when it comes back.
    os.kill(args.leaving_pid, signal.SIGKILL)
    if not press(app, REFRESH_BUTTON):
        report["error"] = "no refresh button"
        return report
    report["marked"] = until(app, True, deadline) or described_rows(app)

    with ready_process(args.back, deadline.left()) as back:
        if not back:
            report["error"] = "the device did not start again"
            return report
        press(app, REFRESH_BUTTON)
        report["cleared"] = until(app, False, deadline) or described_rows(app)
        return report


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--korvane", required=True)
    parser.add_argument("--rows", type=int, required=True)
    parser.add_argument("--leaving-pid", type=int, required=True, help="the simulator to stop after the first search")
    parser.add_argument("--back", required=True, help="command line of that device again, without --ready-fd")
    parser.add_argument("--timeout", type=float, default=180, help="seconds the whole run may take")
    args = parser.parse_args()
    deadline = Deadline(args.timeout)

    print(json.dumps(run_korvane(args.korvane, lambda korvane: drive(args, deadline, korvane)), ensure_ascii=False))


if __name__ == "__main__":
    sys.exit(main())
