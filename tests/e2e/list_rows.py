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
import shlex
import signal
import subprocess
import sys
import tempfile

import pyatspi
from gi.repository import GLib

REFRESH_BUTTON = "Làm mới"


def children(acc):
    try:
        return [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except Exception:  # the object went away while we looked
        return []


def find_all(root, pred):
    found, stack = [], [root]
    while stack:
        acc = stack.pop()
        if acc is None:
            continue
        try:
            if pred(acc):
                found.append(acc)
        except Exception:
            continue
        stack.extend(reversed(children(acc)))
    return found


def wait_for(check, timeout):
    """Runs the accessibility event loop until check() gives a value or the
    timeout passes (then None); checked on every event and every 100 ms."""
    result = check()
    if result:
        return result
    box = {"live": True}

    def finish():
        if box["live"]:
            box["live"] = False
            pyatspi.Registry.stop()

    def again(*_):
        if not box["live"]:
            return False
        value = check()
        if value:
            box["value"] = value
            finish()
        return box["live"]

    def expire():
        finish()
        return False

    kinds = ["object:children-changed", "object:state-changed", "object:property-change", "window:create"]
    pyatspi.Registry.registerEventListener(again, *kinds)
    tick = GLib.timeout_add(100, again)
    deadline = GLib.timeout_add(int(timeout * 1000), expire)
    try:
        pyatspi.Registry.start()
    finally:
        pyatspi.Registry.deregisterEventListener(again, *kinds)
        context = GLib.MainContext.default()
        for source in (tick, deadline):
            if context.find_source_by_id(source):
                GLib.source_remove(source)
    return box.get("value")


def application(pid):
    for app in children(pyatspi.Registry.getDesktop(0)):
        try:
            if app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def rows(app):
    lists = find_all(app, lambda a: a.getRole() == pyatspi.ROLE_LIST and a.name == "Danh sách thiết bị")
    if not lists:
        return None
    return [item.name for item in children(lists[0]) if item.getRole() == pyatspi.ROLE_LIST_ITEM]


def rows_become(app, count, timeout):
    return wait_for(lambda: (lambda seen: seen if seen is not None and len(seen) >= count else None)(rows(app)),
                    timeout)


def click(acc):
    x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if w <= 0 or h <= 0:
        raise RuntimeError(f"{acc.name!r} has no area on screen")
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "1"],
                   check=True, timeout=10)


def drive(args, korvane):
    report = {}
    app = wait_for(lambda: application(korvane.pid), args.timeout)
    if not app:
        report["error"] = "korvane never appeared on the accessibility bus"
        return report
    first = rows_become(app, args.rows, args.timeout)
    report["first"] = first if first is not None else rows(app)
    if first is None:
        report["error"] = f"the list never held {args.rows} rows"
        return report

    read_end, write_end = os.pipe()
    late = subprocess.Popen(shlex.split(args.late) + ["--ready-fd", str(write_end)], pass_fds=(write_end,),
                            stdin=subprocess.DEVNULL)
    os.close(write_end)
    try:
        if not os.read(read_end, 1):
            report["error"] = "the late device did not start"
            return report
        button = find_all(app, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == REFRESH_BUTTON)
        if not button:
            report["error"] = "no refresh button"
            return report
        click(button[0])
        second = rows_become(app, args.rows + 1, args.timeout)
        report["second"] = second if second is not None else rows(app)
        if second is None:
            report["error"] = "the refresh added no row"
        return report
    finally:
        os.close(read_end)
        late.send_signal(signal.SIGTERM)
        late.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--korvane", required=True)
    parser.add_argument("--rows", type=int, required=True)
    parser.add_argument("--late", required=True, help="command line of the late device, without --ready-fd")
    parser.add_argument("--timeout", type=float, default=30)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="korvane-list-") as work:
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", XDG_RUNTIME_DIR=runtime)
        korvane = subprocess.Popen([args.korvane], env=env, stdin=subprocess.DEVNULL)
        report = {}
        try:
            report = drive(args, korvane)
        finally:
            korvane.send_signal(signal.SIGTERM)
            try:
                report["korvane_status"] = korvane.wait(timeout=10)
            except subprocess.TimeoutExpired:
                korvane.kill()
                report["korvane_status"] = "killed"
    print(json.dumps(report, ensure_ascii=False))


if __name__ == "__main__":
    sys.exit(main())
