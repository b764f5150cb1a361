#!/usr/bin/env python3
"""Reads what korvane's window tells of each device, from outside, through
the accessibility bus.

Runs inside the test bed's app host under an X server and a session bus of
its own. It starts korvane, waits until the list holds --rows rows, and
selects each row with real pointer input (turning the wheel first where the
row lies beyond the list's edge): once the panel's console check has
ended it records the row's accessible description and the panel's lines. On
the row of --foreign it presses "Chép lệnh" and runs the copied command here
(less its sudo: the driver is root in the namespace). It then stops the
simulator --renamed-pid, starts --again (that device under its new name) and
waits for its ready byte, presses refresh, and records the rows named in
--after once the foreign console has answered. With --pictures it writes a
picture of the panel of each row named in a --picture ROW=FILE.

Prints the report as JSON on its last line.
"""

import argparse
import json
import os
import shlex
import signal
import subprocess
import sys

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from atspi_driver import (DEVICE_LIST, REFRESH_BUTTON, Deadline, appear, children, click, detail_lines,  # noqa: E402
                          find_all, press, ready_process, rows_become, run_korvane, wait_for)

PANEL = "Thiết bị đã chọn"
COPY_COMMAND = "Chép lệnh"
CONSOLE_BUTTON = "Mở trang quản trị"
CONSOLE_CAPTION = "Trang quản trị"
# The console's value before its check has ended.
UNCHECKED = ("Đang kiểm tra…", "—")


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def panel_of(app):
    panes = find_all(app, lambda a: a.name == PANEL and a.getRole() != pyatspi.ROLE_LABEL)
    return panes[0] if panes else None


def panel_lines(app):
    """The panel as a screen reader reads it: each line of the details, then
    its shown buttons other than the console's as "[name]"."""
    panel = panel_of(app)
    if not panel:
        return []
    lines = detail_lines(app)
    for acc in find_all(panel, lambda a: showing(a) and a.getRole() == pyatspi.ROLE_PUSH_BUTTON):
        if acc.name != CONSOLE_BUTTON:
            lines.append(f"[{acc.name}]")
    return lines


def device_list(app):
    return next(iter(find_all(app, lambda a: a.getRole() == pyatspi.ROLE_LIST and a.name == DEVICE_LIST)), None)


def list_items(app):
    found = device_list(app)
    return [item for item in children(found) if item.getRole() == pyatspi.ROLE_LIST_ITEM] if found else []


def item(app, name):
    return next((row for row in list_items(app) if row.name == name), None)


def read_row(app, name, deadline, settled=lambda lines: True):
    """Selects the row and waits until the panel shows it with its console
    checked (and `settled`); its description and panel lines, or None."""
    row = item(app, name)
    if row is None or not scroll_into_view(device_list(app), row, deadline):
        return None
    click(row)
    shown, address = name.rsplit(", ", 1)

    def ready():
        lines = panel_lines(app)
        console = next((line for line in lines if line.startswith(CONSOLE_CAPTION + " ")), None)
        if f"Tên hiển thị {shown}" not in lines or f"Địa chỉ {address}" not in lines or console is None:
            return None
        if console[len(CONSOLE_CAPTION) + 1:] in UNCHECKED or not settled(lines):
            return None
        # The row's mark comes with the same answer as the panel's line.
        now = item(app, name)
        if now is None or console[len(CONSOLE_CAPTION) + 1:] not in now.description:
            return None
        return {"description": now.description, "panel": lines}
    return wait_for(ready, deadline.left())


def scroll_into_view(view, acc, deadline):
    """Turns the mouse wheel over view until acc lies inside it, as a user
    scrolls to what lies beyond a list's edge; False if it never does."""
    box = lambda what: what.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    area = box(view)
    over = [str(area.x + area.width // 2), str(area.y + area.height // 2)]
    for _ in range(30):
        now = box(acc)
        if now.y >= area.y and now.y + now.height <= area.y + area.height:
            return True
        button = "4" if now.y < area.y else "5"  # up, down
        subprocess.run(["xdotool", "mousemove", "--sync", *over, "click", button], check=True, timeout=60)
        wait_for(lambda: box(acc).y != now.y, min(5, deadline.left()))
    return False


def picture(app, path, deadline):
    """The panel, its console button included, cut from the screen: where
    each kind of device has its own lines."""
    box = panel_of(app).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    margin = 6
    left, top = box.x - margin, box.y - margin
    subprocess.run(["import", "-window", "root", "-crop", f"{box.width + 2 * margin}x{box.height + 2 * margin}+{left}+{top}",
                    "+repage", "-strip", path], check=True, timeout=60)


def clipboard():
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=60)
    return out.stdout.decode("utf-8") if out.returncode == 0 else None


def drive(args, deadline, korvane):
    app, error = appear(korvane, deadline.left())
    if not app:
        return {"error": error}
    report = {"first": {}, "after": {}}
    if rows_become(app, args.rows, deadline.left()) is None:
        report["error"] = f"the list never held {args.rows} rows"
        return report
    pictures = dict(entry.split("=", 1) for entry in args.picture)

    for row in list_items(app):
        name = row.name
        seen = read_row(app, name, deadline)
        if seen is None:
            report["error"] = f"the panel never showed the checked console of {name}"
            report["rows_then"] = [[row.name, row.description] for row in list_items(app)]
            report["panel_then"] = panel_lines(app)
            return report
        report["first"][name] = seen
        if args.pictures and name in pictures:
            picture(app, os.path.join(args.pictures, pictures.pop(name)), deadline)
        if not name.endswith(", " + args.foreign):
            continue
        copy = next(iter(find_all(app, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == COPY_COMMAND)),
                    None)
        if copy is None or not scroll_into_view(panel_of(app), copy, deadline):
            report["error"] = "no «Chép lệnh» in sight in the panel"
            return report
        click(copy)
        copied = wait_for(lambda: (lambda text: text if text and text.startswith("sudo ") else None)(clipboard()),
                          min(20, deadline.left()))
        report["clipboard"] = copied
        if not copied:
            report["error"] = "nothing was copied"
            return report
        added = subprocess.run(shlex.split(copied)[1:], capture_output=True, text=True, timeout=60)
        report["route_added"] = added.returncode == 0 or added.stderr

    os.kill(args.renamed_pid, signal.SIGKILL)
    with ready_process(args.again, deadline.left()) as again:
        if not again:
            report["error"] = "the renamed device did not start"
            return report
        press(app, REFRESH_BUTTON)
        for name in args.after:
            # The foreign console answers at this search's check, not the first's.
            seen = wait_for(lambda: item(app, name), deadline.left()) and read_row(
                app, name, deadline,
                lambda lines: not name.endswith(", " + args.foreign) or "Trả lời HTTP" in " ".join(lines))
            if seen is None:
                report["error"] = f"after the refresh, no settled panel for {name}"
                report["rows_then"] = [[row.name, row.description] for row in list_items(app)]
                report["panel_then"] = panel_lines(app)
                return report
            report["after"][name] = seen
            if args.pictures and name in pictures:
                picture(app, os.path.join(args.pictures, pictures.pop(name)), deadline)
        report["rows_after"] = [row.name for row in list_items(app)]
    return report


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--korvane", required=True)
    parser.add_argument("--rows", type=int, required=True)
    parser.add_argument("--foreign", required=True, help="the address of the device outside the subnets")
    parser.add_argument("--renamed-pid", type=int, required=True, help="the simulator to stop after the first search")
    parser.add_argument("--again", required=True, help="command line of that device renamed, without --ready-fd")
    parser.add_argument("--after", action="append", default=[], help="a row to read after the refresh")
    parser.add_argument("--pictures", help="folder to write the panels' pictures to")
    parser.add_argument("--picture", action="append", default=[], help="ROW=FILE: a row whose panel to picture")
    parser.add_argument("--timeout", type=float, default=180, help="seconds the whole run may take")
    args = parser.parse_args()
    deadline = Deadline(args.timeout)

    print(json.dumps(run_korvane(args.korvane, lambda korvane: drive(args, deadline, korvane)), ensure_ascii=False))


if __name__ == "__main__":
    sys.exit(main())
