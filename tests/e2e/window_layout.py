#!/usr/bin/env python3
"""Checks korvane's first window on the screen it runs on, from outside,
through the accessibility bus, and can take its picture.

Runs inside the test bed's app host under an X server and a session bus of
its own (xvfb-run, dbus-run-session). It starts korvane (with the dark desktop
palette for --palette dark, at QT_SCALE_FACTOR when set, which the
caller exports), waits until the list
holds --rows rows, selects the first (or the --select row) with a real click
and waits for the console button; with --note it types that note into the
panel's note field. It then prints as JSON the screen and window extents,
every shown control that reaches outside the window, or the window outside
the screen ("clipped"), and every two shown controls that lie over each other
("overlapping"); with --screenshot it also writes a picture of the window,
once the search has ended and the status line says how many it found. The
list's rows are left out: they scroll, and say so.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from atspi_driver import DEVICE_LIST, Deadline, appear, children, click, find_all, labels, stop, wait_for  # noqa: E402

CONSOLE_BUTTON = "Mở trang quản trị"
SEARCH_ENDED = re.compile(r"Tìm thấy \d+ thiết bị")
CONTROLS = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_LABEL, pyatspi.ROLE_LIST,
            pyatspi.ROLE_SCROLL_PANE, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_STATUS_BAR}
SCROLLING = {pyatspi.ROLE_LIST, pyatspi.ROLE_SCROLL_PANE}
NOTE_FIELD = "Ghi chú"

# A desktop's dark palette, as a person sets it with the Qt settings tool.
DARK_SETTINGS = """[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
"""


def extents(acc):
    x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return [x, y, w, h]


def inside(inner, outer):
    return (inner[0] >= outer[0] and inner[1] >= outer[1] and inner[0] + inner[2] <= outer[0] + outer[2]
            and inner[1] + inner[3] <= outer[1] + outer[3])


def showing(acc):
    states = acc.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def shown_controls(window):
    """Every shown control with the controls it holds, outside anything that scrolls."""
    found, stack = [], [(window, ())]
    while stack:
        acc, holders = stack.pop()
        try:
            role = acc.getRole()
            if acc is not window and role in CONTROLS and showing(acc):
                found.append((acc, holders))
                holders = holders + (acc,)
            if role in SCROLLING:
                continue
        except Exception:  # the object went away while we looked
            continue
        stack.extend((child, holders) for child in children(acc))
    return found


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def overlapping(controls):
    """Each two shown controls that lie over each other, but a control and a part of its own."""
    boxes = [(acc, holders, extents(acc)) for acc, holders in controls]
    found = []
    for i, (a, a_holders, a_box) in enumerate(boxes):
        for b, b_holders, b_box in boxes[i + 1:]:
            if a in b_holders or b in a_holders or not overlap(a_box, b_box):
                continue
            found.append(f"{a.getRoleName()} {a.name!r} at {a_box} and {b.getRoleName()} {b.name!r} at {b_box}")
    return found


def scale():
    return float(os.environ.get("QT_SCALE_FACTOR") or 1)


def screen_size():
    """In Qt's pixels, as the accessibility bus gives every extent."""
    out = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True, check=True, timeout=30)
    width, height = out.stdout.split()
    return [0, 0, int(int(width) / scale()), int(int(height) / scale())]


def drive(args, deadline, korvane):
    report = {}
    app, error = appear(korvane, deadline.left())
    if not app:
        report["error"] = error
        return report

    def items():
        lists = find_all(app, lambda a: a.getRole() == pyatspi.ROLE_LIST and a.name == DEVICE_LIST)
        return [i for i in children(lists[0]) if i.getRole() == pyatspi.ROLE_LIST_ITEM] if lists else []

    def row_to_select():
        rows = items()
        if len(rows) < args.rows:
            return None
        return next((i for i in rows if i.name.startswith(args.select)), None) if args.select else rows[0]

    row = wait_for(row_to_select, deadline.left())
    if not row:
        report["error"] = f"the list never held {args.rows} rows" + (f" with {args.select!r}" if args.select else "")
        return report
    if args.screenshot:
        # A picture of the window as a search leaves it, not while it runs.
        ended = wait_for(lambda: next((t for t in labels(app) if SEARCH_ENDED.match(t)), None), deadline.left())
        if not ended:
            report["error"] = f"the search never ended; the status line said {labels(app)}"
            return report
        report["status"] = ended
    if args.wait_for:
        def shown():
            texts = [t for i in items() for t in (i.name, i.description)] + labels(app)
            return any(args.wait_for in t for t in texts)
        if not wait_for(shown, deadline.left()):
            report["error"] = f"{args.wait_for!r} never showed in the list or a label"
            return report
        # The rows below the answering ones come in as a new set of items.
        row = row_to_select()
    click(row, scale())

    def console_button():
        found = find_all(app, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == CONSOLE_BUTTON)
        return found[0] if found and showing(found[0]) else None

    button = wait_for(console_button, deadline.left())
    if not button:
        report["error"] = "the console button did not show after a selection"
        return report
    if args.note is not None:
        def enabled_note():
            found = find_all(app, lambda a: a.getRole() == pyatspi.ROLE_TEXT and a.name == NOTE_FIELD)
            return found[0] if found and found[0].getState().contains(pyatspi.STATE_ENABLED) else None
        note = wait_for(enabled_note, deadline.left())
        if not note:
            report["error"] = f"no enabled field {NOTE_FIELD!r} in the panel"
            return report
        note.queryEditableText().setTextContents(args.note)
        text = note.queryText()
        if not wait_for(lambda: text.getText(0, text.characterCount) == args.note, deadline.left()):
            report["error"] = "the note did not take the text typed"
            return report
    windows = [w for w in children(app) if w.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_FILLER)]
    if not windows:
        report["error"] = "no window"
        return report
    window = extents(windows[0])
    screen = screen_size()
    report.update(screen=screen, window=window, console=extents(button), clipped=[])
    if not inside(window, screen):
        report["clipped"].append(f"the window {window} reaches outside the screen {screen}")
    controls = shown_controls(windows[0])
    for control, _ in controls:
        box = extents(control)
        if not inside(box, window):
            report["clipped"].append(f"{control.getRoleName()} {control.name!r} at {box}")
    report["overlapping"] = overlapping(controls)
    report["shown"] = sorted({control.name for control, _ in controls if control.name})

    if args.screenshot:
        shown = next((t for t in labels(app) if SEARCH_ENDED.match(t)), None)
        if not shown:
            report["error"] = f"the status line no longer says how many the search found: {labels(app)}"
            return report
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^korvane$"], capture_output=True,
                               text=True, timeout=30)
        ids = found.stdout.split()
        if not ids:
            report["error"] = "no X window to take a picture of"
            return report
        subprocess.run(["import", "-window", ids[0], args.screenshot], check=True, timeout=60)
    return report


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--korvane", required=True)
    parser.add_argument("--rows", type=int, required=True)
    parser.add_argument("--palette", choices=["light", "dark"], default="light")
    parser.add_argument("--screenshot", help="PNG file to write the window's picture to")
    parser.add_argument("--select", help="the row to select, by the start of its accessible name (else the first)")
    parser.add_argument("--wait-for", help="a text a row or label shows before the picture is taken")
    parser.add_argument("--note", help="a note to type into the selected device's note field")
    parser.add_argument("--timeout", type=float, default=120, help="seconds the whole run may take")
    args = parser.parse_args()
    deadline = Deadline(args.timeout)

    with tempfile.TemporaryDirectory(prefix="korvane-layout-") as work:
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", XDG_RUNTIME_DIR=runtime)
        env.pop("QT_QPA_PLATFORMTHEME", None)
        if args.palette == "dark":
            os.makedirs(os.path.join(work, "config", "qt6ct"))
            with open(os.path.join(work, "config", "qt6ct", "qt6ct.conf"), "w", encoding="utf-8") as settings:
                settings.write(DARK_SETTINGS)
            env.update(QT_QPA_PLATFORMTHEME="qt6ct", XDG_CONFIG_HOME=os.path.join(work, "config"))
        korvane = subprocess.Popen([args.korvane], env=env, stdin=subprocess.DEVNULL)
        report = {}
        try:
            report = drive(args, deadline, korvane)
        finally:
            report["korvane_status"] = stop(korvane)
    print(json.dumps(report, ensure_ascii=False))


if __name__ == "__main__":
    sys.exit(main())
