#!/usr/bin/env python3
"""Reads korvane's device list from outside, through the accessibility bus.

Runs inside the test bed's app host under an X server and a session bus of
its own (xvfb-run, dbus-run-session). It starts korvane, waits until the list
holds --rows rows, starts the --late command (a device that was not there at
the first ping) and waits for its ready byte, presses the refresh button with
real pointer input, waits for one row more, and prints as JSON the rows seen
before and after the refresh. Each row is the list item's accessible text,
"name, address".
"""

import argparse
import json
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from atspi_driver import (REFRESH_BUTTON, Deadline, appear, press, ready_process, rows, rows_become,  # noqa: E402
                          run_korvane)


def drive(args, deadline, korvane):
    report = {}
    app, error = appear(korvane, deadline.left())
    if not app:
        report["error"] = error
        return report
    first = rows_become(app, args.rows, deadline.left())
    report["first"] = first if first is not None else rows(app)
    if first is None:
        report["error"] = f"the list never held {args.rows} rows"
        return report

    with ready_process(args.late, deadline.left()) as late:
        if not late:
            report["error"] = "the late device did not start"
            return report
        if not press(app, REFRESH_BUTTON):
            report["error"] = "no refresh button"
            return report
        second = rows_become(app, args.rows + 1, deadline.left())
        report["second"] = second if second is not None else rows(app)
        if second is None:
            report["error"] = "the refresh added no row"
        return report


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--korvane", required=True)
    parser.add_argument("--rows", type=int, required=True)
    parser.add_argument("--late", required=True, help="command line of the late device, without --ready-fd")
    parser.add_argument("--timeout", type=float, default=180, help="seconds the whole run may take")
    args = parser.parse_args()
    deadline = Deadline(args.timeout)

    print(json.dumps(run_korvane(args.korvane, lambda korvane: drive(args, deadline, korvane)), ensure_ascii=False))


if __name__ == "__main__":
    sys.exit(main())
