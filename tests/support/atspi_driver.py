"""Finds, waits for and presses korvane's widgets through the accessibility
bus, as the end-to-end drivers do from outside the application.

Imported by the drivers under /usr/bin/python3, which has pyatspi.
"""

import contextlib
import os
import select
import shlex
import signal
import subprocess
import tempfile
import time

import pyatspi
from gi.repository import GLib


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
    """Runs the accessibility event loop until check() gives a value, or the
    timeout passes (then None). Checked on every event the application sends,
    and every 100 ms for what sends none (a process appearing on the bus)."""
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


class Deadline:
    """One bound for a whole run: every wait in it gets what is left, so a
    slow step leaves the others their share and the run ends in time to report."""

    def __init__(self, seconds):
        self.end = time.monotonic() + seconds

    def left(self):
        return max(0.0, self.end - time.monotonic())


def application(pid):
    for app in children(pyatspi.Registry.getDesktop(0)):
        try:
            if app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def appear(process, timeout):
    """Waits until the process shows on the accessibility bus. Gives its
    application, or None and why not: a process that ends first (it could not
    reach its display, say) is reported at once with its status."""
    app = wait_for(lambda: application(process.pid) or process.poll() is not None, timeout)
    if app is True:
        return None, f"korvane ended with status {process.returncode} before it appeared on the accessibility bus"
    if not app:
        return None, "korvane never appeared on the accessibility bus"
    return app, None


DEVICE_LIST = "Danh sách thiết bị"
REFRESH_BUTTON = "Làm mới"


def rows(app):
    """The device list's rows as their accessible texts ("name, address"), or
    None while the list is not on the bus."""
    lists = find_all(app, lambda a: a.getRole() == pyatspi.ROLE_LIST and a.name == DEVICE_LIST)
    if not lists:
        return None
    return [item.name for item in children(lists[0]) if item.getRole() == pyatspi.ROLE_LIST_ITEM]


def rows_become(app, count, timeout):
    """Waits until the list holds at least count rows; gives them, or None."""
    return wait_for(lambda: (lambda seen: seen if seen is not None and len(seen) >= count else None)(rows(app)),
                    timeout)


def labels(app):
    """The names of every label and of the status line (a status bar), in the
    order the bus lists them."""
    return [a.name for a in find_all(app, lambda a: a.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATUS_BAR))]


DETAILS = "Thông tin thiết bị"


def detail_lines(app):
    """The lines of the selected device's details as a screen reader reads
    them, each value after its caption; [] without a selection."""
    found = find_all(app, lambda a: a.name == DETAILS and a.getRole() == pyatspi.ROLE_TEXT)
    if not found or not found[0].getState().contains(pyatspi.STATE_SHOWING):
        return []
    text = found[0].queryText()
    return text.getText(0, text.characterCount).split("\n")


def press(app, name):
    """Presses the push button of that name with real pointer input; False when there is none."""
    buttons = find_all(app, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == name)
    if not buttons:
        return False
    click(buttons[0])
    return True


def click(acc, scale=1.0):
    """A real click in the middle of acc. Qt gives extents in its own pixels,
    which are `scale` (QT_SCALE_FACTOR) screen pixels each."""
    x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if w <= 0 or h <= 0:
        raise RuntimeError(f"{acc.name!r} has no area on screen")
    at = [str(round((x + w // 2) * scale)), str(round((y + h // 2) * scale))]
    subprocess.run(["xdotool", "mousemove", "--sync", *at, "click", "1"], check=True, timeout=60)


def stop(process):
    """Ends the process as the desktop would at logout; its exit status, or
    "killed" when it did not end by itself."""
    process.send_signal(signal.SIGTERM)
    try:
        return process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        return "killed"


def run_korvane(korvane, drive, keep_log=False, state_home=None):
    """Starts korvane on this display and bus with runtime and state folders of its own,
    runs drive(process) for a report (a dict), then ends korvane and adds its
    exit status to the report as "korvane_status". With keep_log, what korvane
    wrote to standard error (its last 8000 characters) goes in as "korvane_log".
    state_home, when given, is the state folder instead: for runs that share a
    history on purpose."""
    with tempfile.TemporaryDirectory(prefix="korvane-driver-") as work:
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        # A history of its own: no run reads or grows the user's, or another run's
        # (a flood's spoofed devices would be listed as remembered in the next).
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", XDG_RUNTIME_DIR=runtime,
                   XDG_STATE_HOME=state_home or os.path.join(work, "state"))
        log_path = os.path.join(work, "korvane.log")
        # A file, not a pipe: a full pipe would stop korvane at its next log line.
        with open(log_path, "w") as log:
            process = subprocess.Popen([korvane], env=env, stdin=subprocess.DEVNULL, stderr=log if keep_log else None)
        report = {}
        try:
            report = drive(process)
        finally:
            report["korvane_status"] = stop(process)
            if keep_log:
                with open(log_path, errors="replace") as log:
                    report["korvane_log"] = log.read()[-8000:]
    return report


@contextlib.contextmanager
def ready_process(command, timeout):
    """Starts command (a shell-quoted line; --ready-fd N is added) and waits
    for its ready byte. Gives the process once ready, or None when it ended or
    the time ran out first; ends it on leaving."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(shlex.split(command) + ["--ready-fd", str(write_end)], pass_fds=(write_end,),
                               stdin=subprocess.DEVNULL)
    os.close(write_end)
    try:
        ready, _, _ = select.select([read_end], [], [], timeout)
        yield process if ready and os.read(read_end, 1) else None
    finally:
        os.close(read_end)
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=30)
