#!/usr/bin/env python3
"""One visit of korvane to a site, read from outside through the accessibility bus.

Runs inside the test bed's app host under an X server and a session bus of
its own, with the --state-home and XDG_CONFIG_HOME folders the caller chose,
so two visits in a row share a history and settings. It starts korvane,
waits until the list
holds --rows answering rows and the search has ended, and reports as JSON:
every row's accessible name and description, the status line, and for each
--select row (a prefix of its accessible name) the panel's shown texts and
its note and site name fields. With --status, the search's end is that
status text instead of the count. With --note, it then selects the --note-row
row and types the note into the panel's note field through the accessibility
bus (EditableText) and reports what the field holds.
"""

import argparse
import json
import os
import re
import sys

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from atspi_driver import (DEVICE_LIST, Deadline, appear, children, click, detail_lines, find_all, labels,  # noqa: E402
                          run_korvane, wait_for)

SEARCH_ENDED = re.compile(r"^Tìm thấy \d+ thiết bị")
NOTE_FIELD = "Ghi chú"
SITE_NAME_FIELD = "Tên mạng"

def device_list(app):
    lists = find_all(app, lambda a: a.getRole() == pyatspi.ROLE_LIST and a.name == DEVICE_LIST)
    return lists[0] if lists else None


def items(app):
    found = device_list(app)
    return [i for i in children(found) if i.getRole() == pyatspi.ROLE_LIST_ITEM] if found else []


def described_rows(app):
    """Each row as [accessible name, accessible description], in the list's order."""
    return [[item.name, item.description] for item in items(app)]


def showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def field(app, name):
    found = find_all(app, lambda a: a.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                     and a.name == name and showing(a))
    return found[0] if found else None


def note_field(app):
    return field(app, NOTE_FIELD)


def field_state(acc):
    """Whether the field takes input, and its accessible description (None without the field)."""
    if not acc:
        return None
    return {"enabled": acc.getState().contains(pyatspi.STATE_ENABLED), "description": acc.description}


def text_of(acc):
    text = acc.queryText()
    return text.getText(0, text.characterCount)


def panel(app):
    """The shown labels' texts and the details' lines, the note field's text
    (None without one), and both fields' states."""
    note = note_field(app)
    return {"labels": [a.name for a in find_all(app, lambda a: a.getRole() == pyatspi.ROLE_LABEL and showing(a))]
            + detail_lines(app),
            "note": text_of(note) if note else None,
            "note_field": field_state(note),
            "site_name_field": field_state(field(app, SITE_NAME_FIELD))}


def select(app, prefix, deadline):
    """Clicks the row whose accessible name starts with prefix and waits until
    the list says it is selected; gives that row, or None."""
    row = next((i for i in items(app) if i.name.startswith(prefix)), None)
    if not row:
        return None
    click(row)
    selected = wait_for(lambda: next((i for i in items(app) if i.name.startswith(prefix)
                                      and i.getState().contains(pyatspi.STATE_SELECTED)), None), deadline.left())
    return selected


def drive(args, deadline, korvane):
    app, error = appear(korvane, deadline.left())
    if not app:
        return {"error": error}
    report = {}
    ended = (lambda t: t == args.status) if args.status else SEARCH_ENDED.match
    status = wait_for(lambda: len([1 for name, _ in described_rows(app) if name]) >= args.rows
                      and next((t for t in labels(app) if ended(t)), None), deadline.left())
    if not status:
        report["error"] = f"the search never ended with {args.rows} rows: {labels(app)} {described_rows(app)}"
        return report
    # The rows of the devices that did not answer come once the search has ended.
    if args.stale_heading:
        wait_for(lambda: any(args.stale_heading in description for _, description in described_rows(app)),
                 deadline.left())
    report["status"] = next((t for t in labels(app) if ended(t)), status)
    report["rows"] = described_rows(app)
    report["labels"] = labels(app)

    report["panels"] = {}
    for prefix in args.select:
        if not select(app, prefix, deadline):
            report["error"] = f"could not select the row {prefix!r} in {described_rows(app)}"
            return report
        # The panel follows the selection on the UI thread's next turn.
        wanted = prefix.split(",")[0]
        wait_for(lambda: any(wanted in t for t in panel(app)["labels"]), deadline.left())
        report["panels"][prefix] = panel(app)

    if args.note is not None:
        if not select(app, args.note_row, deadline):
            report["error"] = f"could not select the row {args.note_row!r} in {described_rows(app)}"
            return report
        field = wait_for(lambda: note_field(app), deadline.left())
        if not field:
            report["error"] = f"no editable field {NOTE_FIELD!r} in the panel"
            return report
        field.queryEditableText().setTextContents(args.note)
        report["note_typed"] = wait_for(lambda: (lambda held: held if held == args.note else None)(text_of(field)),
                                        deadline.left()) or text_of(field)
    return report


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--korvane", required=True)
    parser.add_argument("--state-home", help="the state folder, the history's, which visits share")
    parser.add_argument("--rows", type=int, required=True, help="rows of answering devices to wait for")
    parser.add_argument("--stale-heading", help="the heading of the devices that did not answer, to wait for in a row")
    parser.add_argument("--status", help="the status text that ends the search, instead of the count")
    parser.add_argument("--select", action="append", default=[], help="a row to read the panel of, by name prefix")
    parser.add_argument("--note-row", help="the row to type the note into, by name prefix")
    parser.add_argument("--note", help="the note to type")
    parser.add_argument("--timeout", type=float, default=180, help="seconds the whole run may take")
    args = parser.parse_args()
    deadline = Deadline(args.timeout)
    print(json.dumps(run_korvane(args.korvane, lambda korvane: drive(args, deadline, korvane), keep_log=True,
                                 state_home=args.state_home), ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
