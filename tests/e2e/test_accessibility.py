#!/usr/bin/python3
"""The main window as a screen reader meets it over AT-SPI: every control
named, the interval a spin button with its range, the alert told in the
notification's words, and what the report panel covers out of reach.
A second argument names the widget test program whose check of Qt's
accessibility events needs a live accessibility bus: it is run here too."""

import json
import os
import subprocess
import sys

from desktop import DEADLINE, Skipped, check, poll
from notifications import SessionBus
from program import Program, run

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_probe.py")
PYTHON = "/usr/bin/python3"  # pyatspi is a Debian package of this interpreter

NAMED = [
    ("text", "Directory 1"), ("text", "Directory 5"),
    ("push button", "Choose folder for directory 1"),
    ("push button", "Choose folder for directory 5"),
    ("text", "WAV file"), ("push button", "Choose WAV file"),
    ("spin button", "Scan interval in seconds"),
    ("check box", "Start watching when I log in"),
    ("push button", "Help"), ("push button", "About"), ("push button", "Activate"),
    ("push button", "Exit"), ("push button", "Test WAV file"),
]


def start_accessibility_bus(session, desktop):
    """The session bus and the accessibility bus launcher on it; skips where
    the machine has neither the launcher nor pyatspi."""
    if not os.path.exists(LAUNCHER):
        raise Skipped(f"{LAUNCHER} is missing (package at-spi2-core)")
    if subprocess.run([PYTHON, "-c", "import pyatspi"], capture_output=True).returncode:
        raise Skipped("pyatspi is missing (package python3-pyatspi)")
    SessionBus(session, desktop)
    session.spawn("at-spi-bus-launcher", [LAUNCHER, "--launch-immediately"], env=desktop.env)


def read_tree(desktop, pid):
    result = subprocess.run([PYTHON, PROBE, "tree", str(pid)], env=desktop.env,
                            capture_output=True, text=True, timeout=DEADLINE)
    lines = [json.loads(line) for line in result.stdout.splitlines() if line.startswith("{")]
    if not lines or "error" in lines[0]:
        return None
    return lines


def find(tree, role, name):
    return next((e for e in tree if e["role"] == role and e["name"] == name), None)


def showing(entry):
    return entry is not None and "showing" in entry["states"]


class Listener:
    """The probe listening for the program's events in the background."""

    def __init__(self, session, desktop, pid):
        self.session = session
        self.log = "atspi-events"
        session.spawn(self.log, [PYTHON, "-u", PROBE, "listen", str(pid)], env=desktop.env)
        poll(lambda: "listening" in self._text(), "the event listener")

    def _text(self):
        try:
            with open(self.session.path(f"{self.log}.log")) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def events(self):
        return [json.loads(line) for line in self._text().splitlines() if line.startswith("{")]


def test(session, desktop, exe):
    start_accessibility_bus(session, desktop)
    watched = session.path("watched")
    os.makedirs(watched)
    app = Program(session, desktop, exe)
    app.own_env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    app.write_settings(dirs=[watched + "/"], nsecs=5)
    app.start()
    app.wait_mapped()

    tree = poll(lambda: read_tree(desktop, app.proc.pid), "the program on the accessibility bus")
    for role, name in NAMED:
        entry = find(tree, role, name)
        check(showing(entry), f"no showing {role} named {name!r}")
    interval = find(tree, "spin button", "Scan interval in seconds")
    check((interval.get("value"), interval.get("minimum"), interval.get("maximum"))
          == (5, 5, 600), f"the interval reads {interval}")
    check({"Increase", "Decrease"} <= set(interval.get("actions", [])),
          f"the interval's actions are {interval.get('actions')}")

    listener = Listener(session, desktop, app.proc.pid)
    app.press("Return")  # Activate
    app.wait_unmapped()
    with open(os.path.join(watched, "new.txt"), "w") as f:
        f.write("x\n")
    app.wait_mapped(timeout=5 + DEADLINE)

    def announced():
        return any(e["type"] == "object:state-changed:showing" and e["detail"] == 1
                   and e["role"] == "alert" and e["name"] == "Vestrel: 1 change"
                   for e in listener.events())

    poll(announced, "the alert 'Vestrel: 1 change' told to screen readers")

    def report_focused():
        tree = read_tree(desktop, app.proc.pid) or []
        report = find(tree, "text", "Change report")
        return tree if report and "focused" in report["states"] else None

    tree = poll(report_focused, "the focus in the change report")
    check(showing(find(tree, "heading",
                       "The following files have been changed, added or deleted.")),
          "the panel's heading is not read as one heading")
    for name in ("Directory 1", "WAV file"):
        check(not showing(find(tree, "text", name)), f"{name!r} is under the panel but showing")
    check(showing(find(tree, "push button", "Print")), "Print is not showing")

    app.press("alt+x")  # the mnemonic of Exit
    check(app.wait_exit() == 0, "Alt+X did not end the program")

    if len(sys.argv) > 2:
        widget_test_hears_the_alert(desktop, sys.argv[2])


def widget_test_hears_the_alert(desktop, widget_test):
    """The widget test that watches Qt's own accessibility events, which
    flow only while a reader listens: here, on X and the accessibility bus."""
    name = "theAlertEventReachesAnUpdateHandler"
    env = dict(desktop.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    result = subprocess.run([widget_test, name], env=env, capture_output=True, text=True,
                            timeout=DEADLINE)
    check(result.returncode == 0 and f"PASS   : KeyboardAccessTest::{name}" in result.stdout,
          f"{name} did not pass on X with an accessibility bus:\n{result.stdout}{result.stderr}")


if __name__ == "__main__":
    run(test, "accessibility")
