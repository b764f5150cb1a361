#!/usr/bin/env python3
"""Floods korvane from a device host of the test bed and reads from outside,
through the accessibility bus, what the window shows.

Runs inside the bed's app host under an X server and a session bus of its own
(xvfb-run, dbus-run-session). --sender is the command line that runs the
flood tool on a device host (without its flood arguments). In order:

1. a million malformed datagrams of every kind: nothing may be listed;
2. one good reply from a new address: it is listed;
3. spoofed valid replies from --spoofed-sources distinct addresses, sent in
   rounds until the list stops growing: the rows stop at the cap;
4. one more reply from the first listed address with another name: nothing
   changes.

While each flood runs it times accessibility round trips (what a screen
reader waits for) and samples korvane's resident memory. Prints one JSON
report on standard output.
"""

import argparse
import json
import os
import shlex
import statistics
import subprocess
import sys
import time

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from atspi_driver import DEVICE_LIST, Deadline, appear, find_all, labels, run_korvane, wait_for  # noqa: E402

GOOD_SOURCE = "10.1.200.1"


def rss_kib(pid, field="VmRSS"):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class Probe:
    """Times accessibility round trips and samples memory while a flood runs."""

    def __init__(self, pid, target):
        self.pid, self.target = pid, target
        self.trips, self.rss = [], []

    def once(self):
        start = time.monotonic()
        try:
            count = self.target.childCount
        except Exception:
            count = None
        self.trips.append(time.monotonic() - start)
        rss = rss_kib(self.pid)
        if rss:
            self.rss.append(rss)
        return count

    def summary(self):
        if not self.trips:
            return {}
        return {"round_trips": len(self.trips), "longest_ms": round(max(self.trips) * 1000, 1),
                "median_ms": round(statistics.median(self.trips) * 1000, 2),
                "peak_rss_kib": max(self.rss) if self.rss else None,
                "sending_seconds": round(getattr(self, "seconds", 0), 2)}


def flood(args, probe, flood_args, deadline):
    """Runs the sender while probing; its exit status and output."""
    start = time.monotonic()
    sender = subprocess.Popen(shlex.split(args.sender) + flood_args, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    while sender.poll() is None and deadline.left() > 0:
        probe.once()
        time.sleep(0.01)  # spacing of the probes, not a wait for an event
    if sender.poll() is None:
        sender.kill()
    out, err = sender.communicate()
    probe.seconds = getattr(probe, "seconds", 0) + time.monotonic() - start
    return sender.returncode, out.strip(), err.strip()


def rows(target):
    try:
        return target.childCount
    except Exception:
        return None


def settle(target, probe, deadline, quiet=2.0):
    """Waits until the row count stops changing for `quiet` seconds (bounded)."""
    last, since = rows(target), time.monotonic()
    while deadline.left() > 0 and time.monotonic() - since < quiet:
        now = probe.once()
        if now != last:
            last, since = now, time.monotonic()
        time.sleep(0.05)  # spacing of the probes
    return last


def row_name(target, index):
    try:
        return target.getChildAtIndex(index).name
    except Exception:
        return None


def drive(args, deadline, korvane):
    report = {}
    app, error = appear(korvane, deadline.left())
    if not app:
        report["error"] = error
        return report
    target = wait_for(lambda: next(iter(find_all(app, lambda a: a.getRole() == pyatspi.ROLE_LIST
                                                 and a.name == DEVICE_LIST)), None), deadline.left())
    if not target:
        report["error"] = "no device list"
        return report
    report["rss_start_kib"] = rss_kib(korvane.pid)

    garbage = Probe(korvane.pid, target)
    status, out, err = flood(args, garbage, ["--garbage", str(args.garbage)], deadline)
    report["garbage"] = dict(garbage.summary(), sent=out, sender_status=status, sender_error=err)

    good = Probe(korvane.pid, target)
    status, out, err = flood(args, good, ["--replies", GOOD_SOURCE, "1", "--name", "tamble-good"], deadline)
    report["good_listed"] = bool(wait_for(lambda: rows(target) == 1, min(20.0, deadline.left())))
    report["rows_after_garbage_and_good"] = rows(target)
    report["first_row"] = row_name(target, 0)

    spoofed = Probe(korvane.pid, target)
    rounds = []
    while deadline.left() > args.reserve:
        status, out, err = flood(args, spoofed, ["--replies", args.spoofed_first, str(args.spoofed_sources),
                                                 "--rate", str(args.rate)], deadline)
        count = settle(target, spoofed, Deadline(min(args.quiet * 10, deadline.left() - args.reserve)),
                       args.quiet)
        rounds.append({"sent": out, "sender_status": status, "sender_error": err, "rows": count})
        if count is None or count >= args.cap or (len(rounds) > 1 and rounds[-2]["rows"] == count):
            break
    report["spoofed"] = dict(spoofed.summary(), rounds=rounds)
    report["rows_at_cap"] = rows(target)
    report["rss_at_cap_kib"] = rss_kib(korvane.pid)
    report["peak_rss_kib"] = rss_kib(korvane.pid, "VmHWM")

    again = Probe(korvane.pid, target)
    flood(args, again, ["--replies", GOOD_SOURCE, "1", "--name", "ruskel<Other>z"], deadline)
    # A bounded look for what must not come: a change after a listed address answered again.
    settle(target, again, Deadline(min(5.0, deadline.left())), 1.5)
    report["rows_after_listed_reply"] = rows(target)
    report["first_row_after_listed_reply"] = row_name(target, 0)
    report["labels"] = labels(app)
    return report


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--korvane", required=True)
    parser.add_argument("--sender", required=True, help="command line of the flood tool on a device host")
    parser.add_argument("--garbage", type=int, default=1000000)
    parser.add_argument("--spoofed-first", default="10.200.0.0")
    parser.add_argument("--spoofed-sources", type=int, default=70000)
    parser.add_argument("--rate", type=int, default=50000, help="spoofed replies per second")
    parser.add_argument("--cap", type=int, default=65536)
    parser.add_argument("--quiet", type=float, default=2.0, help="seconds without change that end a round")
    parser.add_argument("--reserve", type=float, default=20.0, help="seconds kept for the last steps")
    parser.add_argument("--timeout", type=float, default=240, help="seconds the whole run may take")
    args = parser.parse_args()
    deadline = Deadline(args.timeout)

    report = run_korvane(args.korvane, lambda korvane: drive(args, deadline, korvane), keep_log=True)
    print(json.dumps(report, ensure_ascii=False))


if __name__ == "__main__":
    sys.exit(main())
