#!/usr/bin/env python3
"""Drives korvane's window from outside, as a user and their desktop would.

Runs inside the test bed's app host, under its own X server and session bus
(xvfb-run, dbus-run-session). It starts korvane with a desktop whose web
browser is the one the scenario names, clicks the row of the given device
and the console button with real pointer input, closes the dialog or ends
korvane by a signal while it is open (--end-with), and reports as JSON on
standard output what reached the browser, the clipboard (read by xclip) and
the screen (read through the accessibility bus).
"""

import argparse
import json
import os
import select
import signal
import subprocess
import sys
import tempfile

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from atspi_driver import Deadline, appear, click, detail_lines, find_all, stop, wait_for  # noqa: E402

CONSOLE_BUTTON = "Mở trang quản trị"
CHECKING = "Đang kiểm tra…"  # the details' console value while its check runs
SENTINEL = "clipboard before the press"


def log(*parts):
    print("console_e2e:", *parts, file=sys.stderr, flush=True)


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def clipboard():
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=60)
    return out.stdout.decode("utf-8") if out.returncode == 0 else None


def set_clipboard(text):
    # xclip stays behind serving the text until another program takes the clipboard.
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text.encode("utf-8"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)


def dialogs(app):
    return find_all(app, lambda a: a.getRole() == pyatspi.ROLE_DIALOG and showing(a))


def describe(dialog):
    named = lambda role: [a.name for a in find_all(dialog, lambda a: a.getRole() == role)]
    return {"title": dialog.name, "labels": named(pyatspi.ROLE_LABEL), "buttons": named(pyatspi.ROLE_PUSH_BUTTON)}


def write_executable(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


def desktop(work, handler):
    """A session of its own: home, XDG folders, and the web browser `handler`
    set as the desktop's default for http (none: no browser at all)."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP",
                        "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "WAYLAND_DISPLAY", "BROWSER")}
    folders = {name: os.path.join(work, name) for name in ("home", "config", "data", "share", "etc", "runtime")}
    for path in folders.values():
        os.makedirs(path, mode=0o700, exist_ok=True)
    env.update(HOME=folders["home"], XDG_CONFIG_HOME=folders["config"], XDG_DATA_HOME=folders["data"],
               XDG_DATA_DIRS=folders["share"], XDG_CONFIG_DIRS=folders["etc"], XDG_RUNTIME_DIR=folders["runtime"],
               XDG_CURRENT_DESKTOP="X-Generic", QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               # Where no desktop default answers, xdg-open tries $BROWSER, then any browser it
               # knows of on PATH: this one never starts, so that nothing else does either.
               BROWSER=os.path.join(work, "no-such-browser"))
    fifo = os.path.join(work, "handler-started")
    os.mkfifo(fifo)
    if handler == "none":
        return env, fifo
    program = os.path.join(work, "browser")
    if handler == "recorder":
        write_executable(program, f"""#!/bin/sh
printf '%s\\0' "$@" > '{work}/arguments'
echo "$PPID" > '{fifo}'
""")
    elif handler == "chromium":
        sandbox = "--no-sandbox" if os.geteuid() == 0 else ""
        write_executable(program, f"""#!/bin/sh
profile=$(mktemp -d)
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \\
  --disable-component-update --disable-sync {sandbox} --user-data-dir="$profile" --dump-dom "$1" \\
  > '{work}/dom' 2> '{work}/chromium.log'
status=$?
rm -rf "$profile"
printf '%s\\0' "$@" > '{work}/arguments'
echo "$PPID" > '{fifo}'
exit $status
""")
    applications = os.path.join(folders["data"], "applications")
    os.makedirs(applications)
    with open(os.path.join(applications, "korvane-test-browser.desktop"), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName=Test browser\nExec={program} %u\n"
                "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
    with open(os.path.join(folders["config"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/http=korvane-test-browser.desktop\n"
                "x-scheme-handler/https=korvane-test-browser.desktop\n")
    return env, fifo


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return None


def wait_readable(fd, timeout):
    readable, _, _ = select.select([fd], [], [], timeout)
    return bool(readable)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--korvane", required=True)
    parser.add_argument("--address", required=True)
    parser.add_argument("--handler", choices=["recorder", "chromium", "none"], required=True)
    parser.add_argument("--end-with", choices=["close", "TERM", "INT"], default="close",
                        help="with --handler none: close the dialog with its button, or end korvane by this signal")
    parser.add_argument("--timeout", type=float, default=180, help="seconds the whole run may take")
    args = parser.parse_args()
    deadline = Deadline(args.timeout)

    report = {}
    with tempfile.TemporaryDirectory(prefix="korvane-console-") as work:
        env, fifo = desktop(work, args.handler)
        # Read-write: opening never waits for the handler, and keeps what it writes.
        started = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
        korvane = subprocess.Popen([args.korvane], env=env, stdin=subprocess.DEVNULL)
        try:
            report = drive(args, deadline, korvane, started, work)
        finally:
            report["korvane_status"] = stop(korvane)
            os.close(started)
    print(json.dumps(report, ensure_ascii=False))


def end_with_signal(korvane, name, timeout):
    """Sends the signal while the dialog is open; korvane's exit status, or
    "running" when it has not ended within the bound."""
    korvane.send_signal(getattr(signal, "SIG" + name))
    try:
        return korvane.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return "running"


def drive(args, deadline, korvane, started, work):
    report = {}
    app, error = appear(korvane, deadline.left())
    if not app:
        report["error"] = error
        return report

    # The row comes from the first ping alone: nothing presses refresh.
    row = wait_for(lambda: next(iter(find_all(app, lambda a: a.getRole() == pyatspi.ROLE_LIST_ITEM
                                              and args.address in a.name and showing(a))), None), deadline.left())
    if not row:
        report["error"] = f"no row for {args.address} in the device list"
        return report
    report["row"] = row.name
    click(row)

    button = wait_for(lambda: next(iter(find_all(app, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                                 and a.name == CONSOLE_BUTTON and showing(a))), None), deadline.left())
    if not button:
        report["error"] = "the console button never showed after selecting the row"
        return report
    # Read once the console check has ended, as the panel's details tell it.
    def checked():
        lines = detail_lines(app)
        return lines if lines and not any(line.endswith(CHECKING) for line in lines) else None
    report["panel"] = wait_for(checked, deadline.left()) or detail_lines(app)

    set_clipboard(SENTINEL)
    click(button)

    if args.handler == "none":
        dialog = wait_for(lambda: next(iter(dialogs(app)), None), deadline.left())
        report["clipboard"] = clipboard()
        if not dialog:
            report["error"] = "no dialog after a launch that started no handler"
            return report
        report["dialog"] = describe(dialog)
        if args.end_with != "close":
            report["status_after_signal"] = end_with_signal(korvane, args.end_with, min(30.0, deadline.left()))
            return report
        close = find_all(dialog, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON)
        if close:
            click(close[0])
            report["dialog_closed"] = bool(wait_for(lambda: not dialogs(app), deadline.left()))
        return report

    # A headless browser on a loaded machine may take long to start; it shares the run's bound.
    if not wait_readable(started, deadline.left()):
        report["error"] = "the desktop's browser was never started"
        if args.handler == "chromium":
            report["error"] += f"; chromium said: {read_text(os.path.join(work, 'chromium.log'))}"
        return report
    opener = int(os.read(started, 64).split()[0])
    with open(os.path.join(work, "arguments"), "rb") as f:
        report["browser_arguments"] = [a.decode("utf-8") for a in f.read().split(b"\0")[:-1]]
    # The run is over once the opener has told korvane its answer.
    try:
        opener_done = os.pidfd_open(opener)
    except ProcessLookupError:
        opener_done = None
    if opener_done is not None:
        ended = wait_readable(opener_done, deadline.left())
        os.close(opener_done)
        if not ended:
            report["error"] = "the opener never ended after starting the browser"
            return report
    # Bounded look for what must not come: a dialog after a successful launch.
    report["dialogs_after_launch"] = [describe(d) for d in (wait_for(lambda: dialogs(app), 1.5) or [])]
    report["clipboard"] = clipboard()
    if args.handler == "chromium":
        report["dom"] = read_text(os.path.join(work, "dom"))
        report["chromium_log"] = read_text(os.path.join(work, "chromium.log"))
    return report


if __name__ == "__main__":
    main()
