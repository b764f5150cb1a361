#!/usr/bin/env python3
"""Reads korvane's status text and device list from outside, through the
accessibility bus.

Runs inside the test bed's app host under an X server and a session bus of
its own (xvfb-run, dbus-run-session). It starts korvane and waits until the
list holds --rows rows and a label reads --status. With --end-pid it then
ends that process (SIGTERM) and waits until it is gone, presses the refresh
button with real pointer input, and waits for --rows-after rows and the label
--status-after. It prints as JSON, for each of these steps, the rows and the
labels seen when it ended.
"""

import argparse
import json
import os
import select
import signal
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from atspi_driver import REFRESH_BUTTON, Deadline, appear, labels, press, rows, run_korvane, wait_for  # noqa: E402


def seen(app):
    return {"rows": rows(app) or [], "labels": labels(app)}


def reads(label, status):
    """The label says status, maybe followed by what the history adds to a
    count (" · 1 mới")."""
    return label == status or label.startswith(status + " \u00b7 ")


def reaches(app, count, status, timeout):
    """Waits until the list holds at least count rows and a label reads status;
    gives what was seen then, and whether both held."""
    def check():
        now = seen(app)
        return now if len(now["rows"]) >= count and any(reads(label, status) for label in now["labels"]) else None

    found = wait_for(check, timeout)
    return (found, True) if found else (seen(app), False)


def gone(pid, timeout):
    """Waits until the process has ended (a pidfd turns readable at its exit,
    before its parent reaps it); a process already reaped counts as gone."""
    try:
        fd = os.pidfd_open(pid)
    except ProcessLookupError:
        return True
    try:
        ready, _, _ = select.select([fd], [], [], timeout)
        return bool(ready)
    finally:
        os.close(fd)


def drive(args, deadline, korvane):
    report = {"steps": []}
    app, error = appear(korvane, deadline.left())
    if not app:
        report["error"] = error
        return report
    step, ok = reaches(app, args.rows, args.status, deadline.left())
    report["steps"].append(step)
    if not ok:
        report["error"] = f"never {args.rows} rows with the status {args.status!r}"
        return report
    if args.end_pid is None:
        return report

    os.kill(args.end_pid, signal.SIGTERM)
    if not gone(args.end_pid, deadline.left()):
        report["error"] = f"process {args.end_pid} did not end"
        return report
    if not press(app, REFRESH_BUTTON):
        report["error"] = "no refresh button"
        return report
    step, ok = reaches(app, args.rows_after, args.status_after, deadline.left())
    report["steps"].append(step)
    if not ok:
        report["error"] = f"after the refresh never {args.rows_after} rows with the status {args.status_after!r}"
    return report


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--korvane", required=True)
    parser.add_argument("--rows", type=int, required=True)
    parser.add_argument("--status", required=True)
    parser.add_argument("--end-pid", type=int, help="a process to end (one of the caller's, not a child) before a refresh")
    parser.add_argument("--rows-after", type=int, default=0)
    parser.add_argument("--status-after", default="")
    parser.add_argument("--timeout", type=float, default=120, help="seconds the whole run may take")
    args = parser.parse_args()
    deadline = Deadline(args.timeout)
    print(json.dumps(run_korvane(args.korvane, lambda korvane: drive(args, deadline, korvane)), ensure_ascii=False))


if __name__ == "__main__":
    sys.exit(main())
