#!/usr/bin/env python3
"""Drives korvane on a real Wayland compositor from outside, as a user would.

Runs inside the test bed's app host under an X server and a session bus of
its own (xvfb-run, dbus-run-session). It starts Weston with its X11 back end
on that X server, which gives Weston a seat with a real keyboard (the
headless back end has no seat at all: no keyboard, no clipboard), and starts
korvane as a Wayland client (QT_QPA_PLATFORM=wayland, no DISPLAY: it cannot
reach the X server). Keys are typed with xdotool into Weston's own window,
and Weston hands them to korvane as any compositor hands a keyboard's keys.
It reports as JSON on standard output what it saw: the rows through the
accessibility bus, the window's size around F11, the console dialog and the
clipboard (read by wl-paste), and how a second start ended.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from atspi_driver import Deadline, appear, children, find_all, stop, wait_for  # noqa: E402

SOCKET = "korvane-wayland-test"
SCREEN = (1280, 800)


START = time.monotonic()


def log(*parts):
    print(f"wayland_e2e: {time.monotonic() - START:.1f}s:", *parts, file=sys.stderr, flush=True)


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def start_weston(work, runtime, deadline):
    """Weston on this X server; its process once its socket listens, or None."""
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    env.pop("WAYLAND_DISPLAY", None)
    with open(os.path.join(work, "weston.ini"), "w") as f:
        # No panel, no screen saver: nothing of the shell's own takes the keyboard.
        f.write("[core]\nidle-time=0\n[shell]\npanel-position=none\nlocking=false\n")
    weston = subprocess.Popen(["weston", "--backend=x11-backend.so", "--use-pixman", f"--socket={SOCKET}",
                               f"--width={SCREEN[0]}", f"--height={SCREEN[1]}",
                               f"--config={os.path.join(work, 'weston.ini')}",
                               f"--log={os.path.join(work, 'weston.log')}"],
                              env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    path = os.path.join(runtime, SOCKET)
    while not os.path.exists(path):
        if weston.poll() is not None or deadline.left() <= 0:
            return None
        time.sleep(0.05)
    return weston


def key(name):
    """A real key press and release (XTEST) on the X server. The pointer rests
    in Weston's window, which has the X keyboard focus while it does."""
    # XTEST events are handled in order, so the move lands before the key.
    subprocess.run(["xdotool", "mousemove", str(SCREEN[0] - 1), str(SCREEN[1] - 1), "key", name], check=True,
                   timeout=60)


def focused(app):
    return [a for a in find_all(app, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED))]


def dialogs(app):
    return find_all(app, lambda a: a.getRole() == pyatspi.ROLE_DIALOG and showing(a))


def describe(dialog):
    named = lambda role: [a.name for a in find_all(dialog, lambda a: a.getRole() == role)]
    return {"title": dialog.name, "labels": named(pyatspi.ROLE_LABEL), "buttons": named(pyatspi.ROLE_PUSH_BUTTON)}


def environment(work, runtime):
    """korvane's session: Wayland only (no DISPLAY), folders of its own, and a
    desktop without any web browser, so the console button falls back."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "XAUTHORITY", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                        "XDG_SESSION_DESKTOP", "BROWSER")}
    folders = {name: os.path.join(work, name) for name in ("home", "config", "data", "share", "etc")}
    for path in folders.values():
        os.makedirs(path, mode=0o700, exist_ok=True)
    env.update(HOME=folders["home"], XDG_CONFIG_HOME=folders["config"], XDG_DATA_HOME=folders["data"],
               XDG_DATA_DIRS=folders["share"], XDG_CONFIG_DIRS=folders["etc"], XDG_RUNTIME_DIR=runtime,
               XDG_CURRENT_DESKTOP="X-Generic", XDG_SESSION_TYPE="wayland", WAYLAND_DISPLAY=SOCKET,
               QT_QPA_PLATFORM="wayland", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               # xdg-open's last resort: a browser that never starts, so that nothing else does.
               BROWSER=os.path.join(work, "no-such-browser"))
    return env


def window_size(app):
    windows = children(app)
    return list(windows[0].queryComponent().getExtents(pyatspi.WINDOW_COORDS)[2:]) if windows else None


def focus_list(app, deadline):
    """Tabs through the window until the device list has the keyboard focus."""
    for _ in range(12):
        if any(a.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_ITEM) for a in focused(app)):
            return True
        before = [a.name for a in focused(app)]
        key("Tab")
        wait_for(lambda: [a.name for a in focused(app)] != before, min(10.0, deadline.left()))
    return False


def drive(args, deadline, korvane, env):
    report = {}
    app, error = appear(korvane, deadline.left())
    if not app:
        report["error"] = error
        return report
    row = wait_for(lambda: next(iter(find_all(app, lambda a: a.getRole() == pyatspi.ROLE_LIST_ITEM
                                              and args.address in a.name and showing(a))), None), deadline.left())
    if not row:
        report["error"] = f"no row for {args.address} in the device list"
        return report
    report["row"] = row.name

    log("row listed")
    # Keys go where Weston sends the keyboard: to this window once it is active.
    if not wait_for(lambda: any(w.getState().contains(pyatspi.STATE_ACTIVE) for w in children(app)),
                    min(30.0, deadline.left())):
        report["error"] = "the window never became active"
        return report

    # F11 in, F11 out: the window fills the screen, then has its size again.
    before = window_size(app)
    key("F11")
    report["size_full_screen"] = wait_for(lambda: (lambda s: s if s == list(SCREEN) else None)(window_size(app)),
                                          min(30.0, deadline.left())) or window_size(app)
    log("full screen")
    key("F11")
    report["size_windowed"] = wait_for(lambda: (lambda s: s if s == before else None)(window_size(app)),
                                       min(30.0, deadline.left())) or window_size(app)
    report["size_before"] = before

    log("windowed again")
    # The console of the row, by keys: the list, the first row, Enter.
    if not focus_list(app, deadline):
        report["error"] = "Tab never reached the device list"
        return report
    log("list focused")
    key("Down")
    key("Return")
    dialog = wait_for(lambda: next(iter(dialogs(app)), None), deadline.left())
    log("dialog")
    paste = subprocess.run(["wl-paste", "--no-newline"], env=env, capture_output=True, timeout=60)
    report["clipboard"] = paste.stdout.decode("utf-8") if paste.returncode == 0 else None
    if not dialog:
        report["error"] = "no dialog after a launch that started no handler"
        return report
    report["dialog"] = describe(dialog)
    log("pasted")
    # Escape goes to the window that has the keyboard: the dialog, once Weston gave it the focus.
    report["dialog_focused"] = bool(wait_for(lambda: dialog.getState().contains(pyatspi.STATE_ACTIVE)
                                             or any(showing(a) for a in focused(dialog)), min(30.0, deadline.left())))
    key("Escape")
    report["dialog_closed"] = bool(wait_for(lambda: not dialogs(app), min(30.0, deadline.left())))

    log("dialog closed")
    # A second start hands its launch to this one and ends.
    try:
        second = subprocess.run([args.korvane], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=max(1.0, min(60.0, deadline.left())))
        report["second_status"] = second.returncode
        report["second_log"] = second.stderr.decode("utf-8", errors="replace")
    except subprocess.TimeoutExpired:
        report["second_status"] = "running"
    log("second start ended")
    report["still_listed"] = wait_for(lambda: children(app) and row.name in [a.name for a in find_all(
        app, lambda a: a.getRole() == pyatspi.ROLE_LIST_ITEM)], min(10.0, deadline.left())) is True
    return report


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--korvane", required=True)
    parser.add_argument("--address", required=True)
    parser.add_argument("--timeout", type=float, default=180, help="seconds the whole run may take")
    args = parser.parse_args()
    deadline = Deadline(args.timeout)

    report = {}
    with tempfile.TemporaryDirectory(prefix="korvane-wayland-") as work:
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        weston = start_weston(work, runtime, deadline)
        try:
            if not weston:
                report["error"] = "Weston did not come up"
            else:
                env = environment(work, runtime)
                korvane = subprocess.Popen([args.korvane], env=env, stdin=subprocess.DEVNULL)
                try:
                    report = drive(args, deadline, korvane, env)
                finally:
                    report["korvane_status"] = stop(korvane)
        finally:
            # Before the X server goes: without it Weston's X11 back end spins.
            if weston:
                weston.terminate()
                try:
                    weston.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    weston.kill()
                    weston.wait()
            if report.get("error"):
                with open(os.path.join(work, "weston.log"), errors="replace") as f:
                    report["weston_log"] = f.read()[-4000:]
    print(json.dumps(report, ensure_ascii=False))


if __name__ == "__main__":
    main()
