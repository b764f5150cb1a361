#!/usr/bin/env python3
"""Uses korvane as a blind user does: with Orca, the desktop's screen reader,
and the keyboard alone, and reports what Orca said after each step.

Runs inside the test bed's app host, under an X server and a session bus of
its own (xvfb-run, dbus-run-session), as root. It starts Orca with speech and
braille off (Orca still writes every utterance to its debug log as a
"SPEECH OUTPUT" line, which is what a user would hear), the simulated devices
(--devices, a shell-quoted command line) and korvane with a desktop that has
no web browser. The update folder's host resolves to a server on 127.0.0.1 of
this host alone: korvane runs in a mount namespace of its own whose /etc/hosts
says so. Then it plays the steps (--steps, JSON): each presses keys with
xdotool, pressing its "seek" keys first until Orca names the control "reach",
and waits until Orca says an utterance that holds its "expect" (that is
it, with "exact"), or its log shows a line that holds its "event", for what
Orca sees but does not say; then it lists what korvane's windows show of
the step's "absent" words over the accessibility bus. A step with
"second_visit" first starts korvane again, with its history, beside the
devices of --devices-second-visit only; one with "fewer_devices" leaves
korvane running and only the devices change so. A step waits "within"
seconds at most, when it says so, for a search that comes by itself.
korvane starts with the settings file --settings, when given.
It prints as JSON
what Orca said in each step and where the step began in the utterances of
the run, the discovery requests the devices heard during it, every utterance
of the run, and Orca's whole debug log.
"""

import argparse
import http.server
import json
import os
import pty
import re
import select
import shlex
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty
import urllib.parse

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, os.pardir, "support"))
sys.path.insert(0, os.path.join(here, os.pardir, "console_e2e"))
from atspi_driver import Deadline, application, find_all, stop  # noqa: E402
from console_e2e import desktop  # noqa: E402

# One utterance a line, quoted, then what Orca knew of the speech server.
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(?:\{[^{}]*\})?$", re.MULTILINE)
# The longest one step waits for what it expects.
STEP_BOUND = 30.0
# What Orca echoes for a key press: a key's name and a space.
ECHO = re.compile(r"^[a-z0-9]+( [a-z0-9]+)? $")


class OrcaLog:
    """Orca's debug log, read as it is written. Orca writes it line-buffered
    only to a terminal, so it gets one (a pseudo-terminal) and this keeps all
    it wrote, waking those who wait on an utterance."""

    def __init__(self):
        self.master, slave = pty.openpty()
        tty.setraw(slave)
        self.path = os.ttyname(slave)
        self._slave = slave
        self.text = ""
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:  # every writer has gone
                chunk = b""
            if not chunk:
                break
            with self.changed:
                self.text += chunk.decode("utf-8", errors="replace").replace("\r", "")
                self.changed.notify_all()

    def utterances(self):
        with self.changed:
            return [m.group(1) for m in SPEECH.finditer(self.text)]

    def wait(self, check, timeout):
        """Waits until check(utterances) is true, or the time is out; gives the utterances."""
        end = time.monotonic() + timeout
        with self.changed:
            while True:
                said = [m.group(1) for m in SPEECH.finditer(self.text)]
                left = end - time.monotonic()
                if check(said) or left <= 0:
                    return said
                self.changed.wait(left)

    def length(self):
        with self.changed:
            return len(self.text)

    def wait_logged(self, line, since, timeout):
        """Waits until the log holds `line` after offset `since`; whether it does."""
        with self.changed:
            return self.changed.wait_for(lambda: line in self.text[since:], timeout)

    def close(self):
        os.close(self._slave)
        self.reader.join(timeout=10)


class Requests:
    """Counts the discovery requests the simulated devices heard: they write
    one byte each to a pipe."""

    def __init__(self):
        self.read_end, self.write_end = os.pipe()
        self.count = 0
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            chunk = os.read(self.read_end, 4096)
            if not chunk:
                break
            with self.lock:
                self.count += len(chunk)

    def seen(self):
        with self.lock:
            return self.count


def children_of(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(child) for child in f.read().split()]
    except (FileNotFoundError, ProcessLookupError):
        return []


def update_server(url):
    """Serves a page that lists no build for every GET on the port of the
    update folder, on 127.0.0.1 of this host: the check then finds the running
    build the newest. Plain HTTP: an https folder's check fails instead."""
    port = urllib.parse.urlsplit(url).port or (443 if url.startswith("https:") else 80)

    class Page(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = b"<html><body>no builds</body></html>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *_):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def own_hosts(work, url):
    """A hosts file that puts the update folder's host on 127.0.0.1."""
    path = os.path.join(work, "hosts")
    with open(path, "w") as f:
        f.write(f"127.0.0.1 localhost {urllib.parse.urlsplit(url).hostname}\n")
    return path


def start_devices(command, requests, timeout):
    read_end, write_end = os.pipe()
    process = subprocess.Popen(shlex.split(command) + ["--ready-fd", str(write_end),
                                                       "--requests-fd", str(requests.write_end)],
                               pass_fds=(write_end, requests.write_end), stdin=subprocess.DEVNULL)
    os.close(write_end)
    ready, _, _ = select.select([read_end], [], [], timeout)
    ok = bool(ready) and os.read(read_end, 1)
    os.close(read_end)
    return process if ok else None


def replace_devices(devices, command, requests, deadline):
    devices.send_signal(signal.SIGTERM)
    devices.wait(timeout=30)
    devices = start_devices(command, requests, deadline.left())
    if not devices:
        raise RuntimeError("the remaining devices never became ready")
    return devices


def press(keys):
    for key in keys:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=60)


def refocus():
    """Gives the keyboard back to korvane's window, as a desktop's window
    manager does when a dialog closes: this X server has none."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^korvane$"], capture_output=True,
                           text=True, timeout=60)
    for window in found.stdout.split()[:1]:
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=60)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "50", text], check=True, timeout=60)


def heard_since(said, start, text, exact=False):
    # Orca ends each utterance with a full stop of its own.
    return any(line.removesuffix(".") == text if exact else text in line for line in said[start:])


def shown_words(pid, words):
    """Every name, description or read-only text in korvane's windows that
    holds one of words, as the accessibility bus gives them."""
    app = application(pid)
    if not app:
        return ["korvane is not on the accessibility bus"]
    found = []
    for acc in find_all(app, lambda a: True):
        try:
            texts = [acc.name or "", acc.description or ""]
            role = acc.getRoleName()
            if acc.getState().contains(pyatspi.STATE_READ_ONLY) and acc.getRole() == pyatspi.ROLE_TEXT:
                text = acc.queryText()
                texts.append(text.getText(0, text.characterCount))
        except Exception:  # the object went away while we looked
            continue
        found += [f"{role} {text!r}" for text in texts if any(word in text for word in words)]
    return found


def play(step, orca, requests, deadline, korvane):
    """One step: reaches its control, presses its keys, waits for what it expects."""
    start = before = len(orca.utterances())
    # Where in the run's utterances the step began: what Orca says from here
    # to the next step's start is the step's, however late it comes.
    result = {"name": step["name"], "found": False, "said_from": start}
    if step.get("reach"):
        # Each press moves on one control; Orca names the new one.
        for _ in range(12):
            before = len(orca.utterances())
            press(step["seek"])
            said = orca.wait(lambda s: heard_since(s, before, step["reach"]), min(6.0, deadline.left()))
            if heard_since(said, before, step["reach"]):
                break
        else:
            result["heard"] = orca.utterances()[start:]
            result["error"] = f"never reached {step['reach']!r} with {step['seek']}"
            return result
    bound = min(step.get("within") or STEP_BOUND, deadline.left())
    # A step without keys expects what reaching its control made Orca say.
    before_keys = len(orca.utterances()) if step.get("keys") or step.get("type") or not step.get("reach") else before
    logged = orca.length()
    pinged = requests.seen()
    if step.get("refocus"):
        refocus()
    press(step.get("keys", []))
    if step.get("type"):
        type_text(step["type"])
    if step.get("event"):
        result["found"] = orca.wait_logged(step["event"], logged, bound)
        said = orca.utterances()
    else:
        exact = step.get("exact", False)
        said = orca.wait(lambda s: heard_since(s, before_keys, step["expect"], exact), bound)
        result["found"] = heard_since(said, before_keys, step["expect"], exact)
    # What the step's keys made Orca say, without the echo of the keys themselves.
    result["heard"] = [line for line in said[before_keys:] if not ECHO.match(line)]
    result["requests"] = requests.seen() - pinged
    if step.get("absent"):
        result["shown"] = shown_words(korvane.pid, step["absent"])
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--korvane", required=True)
    parser.add_argument("--devices", required=True, help="the simulator's command line; --ready-fd and --requests-fd are added")
    parser.add_argument("--devices-second-visit",
                        help="the devices still there at a step with \"second_visit\" or \"fewer_devices\"")
    parser.add_argument("--update-url", required=True)
    parser.add_argument("--settings", help="korvane.conf's text as korvane first starts")
    parser.add_argument("--steps", required=True)
    parser.add_argument("--timeout", type=float, default=120)
    args = parser.parse_args()
    deadline = Deadline(args.timeout)
    steps = json.loads(args.steps)

    report = {"steps": []}
    with tempfile.TemporaryDirectory(prefix="korvane-orca-") as work:
        env, _ = desktop(work, "none")
        if args.settings:
            folder = os.path.join(env["XDG_CONFIG_HOME"], "korvane")
            os.makedirs(folder, mode=0o700)
            with open(os.path.join(folder, "korvane.conf"), "w") as f:
                f.write(args.settings)
        env.update(no_proxy="*", NO_PROXY="*")
        for proxy in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(proxy, None)
        prefs = os.path.join(work, "orca")
        os.makedirs(prefs)
        orca_log = OrcaLog()
        # The session's own environment: Orca needs the system's data folders,
        # which korvane's desktop leaves out so that no browser is found.
        orca_env = dict(os.environ, HOME=env["HOME"], XDG_RUNTIME_DIR=env["XDG_RUNTIME_DIR"],
                        XDG_CONFIG_HOME=env["XDG_CONFIG_HOME"])
        # A process namespace of its own: --replace ends every Orca of this
        # user that it can see, and on a shared machine those are others'.
        orca = subprocess.Popen(["unshare", "--pid", "--fork", "--mount-proc", "--kill-child",
                                 "orca", "--replace", "-d", "speech", "-d", "braille", "-d", "braille-monitor",
                                 "-d", "main-window", "-d", "splash-window", "-u", prefs,
                                 "--debug-file", orca_log.path],
                                env=orca_env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        requests = Requests()
        server = update_server(args.update_url)
        devices = korvane = None
        try:
            with orca_log.changed:
                orca_log.changed.wait_for(lambda: "ORCA: Starting registry" in orca_log.text
                                          or orca.poll() is not None, deadline.left())
            if orca.poll() is not None:
                raise RuntimeError(f"Orca ended with status {orca.returncode} as it started")
            if "ORCA: Starting registry" not in orca_log.text:
                raise RuntimeError("Orca never started")
            devices = start_devices(args.devices, requests, deadline.left())
            if not devices:
                raise RuntimeError("the simulated devices never became ready")
            hosts = own_hosts(work, args.update_url)

            def start_korvane():
                return subprocess.Popen(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                                         'mount --bind "$1" /etc/hosts && shift && exec "$@"', "sh", hosts,
                                         args.korvane], env=env, stdin=subprocess.DEVNULL)

            korvane = start_korvane()
            # On after a step that failed: each later one reaches its control itself.
            for step in steps:
                if deadline.left() <= 0:
                    break
                if step.get("second_visit"):
                    # The same history and site, fewer devices: the rest are away.
                    report["first_korvane_status"] = stop(korvane)
                    korvane = None
                    devices = replace_devices(devices, args.devices_second_visit, requests, deadline)
                    korvane = start_korvane()
                elif step.get("fewer_devices"):
                    devices = replace_devices(devices, args.devices_second_visit, requests, deadline)
                report["steps"].append(play(step, orca_log, requests, deadline, korvane))
        except Exception as error:  # reported, so the test says what went wrong
            report["error"] = str(error)
        finally:
            if korvane:
                report["korvane_status"] = stop(korvane)
            # SIGINT: Orca ends cleanly and its log is complete. To Orca
            # itself, which unshare forked. It sometimes stays on; what it
            # said is read already, so it is not waited for long.
            for child in children_of(orca.pid):
                os.kill(child, signal.SIGINT)
            try:
                orca.wait(timeout=5)
            except subprocess.TimeoutExpired:
                orca.kill()
                orca.wait()
            if devices:
                devices.send_signal(signal.SIGTERM)
                devices.wait(timeout=30)
            server.shutdown()
            orca_log.close()
            report["said"] = orca_log.utterances()
            report["orca_log"] = orca_log.text
    print(json.dumps(report, ensure_ascii=False))


if __name__ == "__main__":
    sys.exit(main())
