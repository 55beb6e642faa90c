#!/usr/bin/python3
"""SIGTERM, SIGINT and SIGHUP end the program as Exit would from where it
stands, with status 0: alerted or watching, as the tray's Exit (the settings
file stays as Activate saved it); otherwise as the window's Exit, which saves
the settings shown. The record of an alert just raised, and its report on the
alert command's input, are written before the end."""

import json
import os
import signal

from desktop import DEADLINE, check, poll
from program import EDIT1_CENTRE, Program, run

INTERVAL = 5
# Long names, so that the report is more than a pipe holds.
NAME = "n" * 200

CASES = [
    (signal.SIGTERM, "alerted"),
    (signal.SIGINT, "alerted"),
    (signal.SIGHUP, "alerted"),
    (signal.SIGTERM, "not watching"),
    (signal.SIGINT, "not watching"),
    (signal.SIGHUP, "not watching"),
    (signal.SIGTERM, "watching"),
]


def started(session, desktop, exe, name):
    """A copy with a folder to watch and a state folder of its own, its
    window shown; answers it, the folder and its history file."""
    watched = session.path(f"{name}-watched")
    os.makedirs(watched)
    state = session.path(f"{name}-state")
    app = Program(session, desktop, exe, name=name)
    app.own_env["XDG_STATE_HOME"] = state
    app.write_settings(dirs=[watched + "/"], nsecs=INTERVAL)
    app.start()
    app.wait_mapped()
    return app, watched, os.path.join(state, "vestrel/history.jsonl")


def ends_well(app, sig):
    os.kill(app.proc.pid, sig)
    status = app.wait_exit(timeout=DEADLINE)
    check(status == 0, f"{sig.name} ended the program with status {status}")


def alerted(session, desktop, exe, name, sig):
    app, watched, history = started(session, desktop, exe, name)
    received = session.path(f"{name}-received")
    with open(app.settings, "a") as f:
        # It reads its input only after a while: the report waits in the pipe.
        f.write(f"AlertCommand=sleep 1; cat > '{received}'\n")
    app.press("Return")
    app.wait_unmapped()
    stamp = app.settings_stamp()
    for i in range(2000):
        open(os.path.join(watched, f"{i:04}{NAME}"), "w").close()
    app.wait_mapped(timeout=INTERVAL + DEADLINE)
    ends_well(app, sig)

    check(os.path.exists(history), f"{sig.name} right after the alert: no history record")
    with open(history) as f:
        records = [json.loads(line) for line in f]
    check(len(records) == 1 and records[0]["records"], f"the history holds {records!r}")
    lines = [c["kind"] + " " + c["path"] for c in records[0]["records"]]
    print(f"  {len(lines)} lines in the report", flush=True)
    poll(lambda: os.path.exists(received) and os.path.getsize(received) > 0,
         "the alert command's input")
    expected = "".join(line + "\n" for line in lines)
    poll(lambda: open(received).read() == expected,
         f"the alert command's whole input ({len(lines)} lines)")
    check(app.settings_stamp() == stamp, "the settings file changed after the activation")


def not_watching(session, desktop, exe, name, sig):
    app, _, _ = started(session, desktop, exe, name)
    shown = session.path(f"{name}-shown")
    os.makedirs(shown)
    app.click(EDIT1_CENTRE)
    desktop.x.key("ctrl+a")
    app.type_text(shown)
    poll(lambda: app.slot_text() == shown, "the typed folder in the first slot")
    ends_well(app, sig)
    with open(app.settings) as f:
        saved = f.read()
    check(f"Dir1={shown}" in saved, f"{sig.name} did not save the settings shown: {saved!r}")


def watching(session, desktop, exe, name, sig):
    app, _, _ = started(session, desktop, exe, name)
    app.press("Return")
    app.wait_unmapped()
    stamp = app.settings_stamp()
    ends_well(app, sig)
    check(app.settings_stamp() == stamp, "the settings file changed after the activation")


def test(session, desktop, exe):
    steps = {"alerted": alerted, "not watching": not_watching, "watching": watching}
    for sig, state in CASES:
        name = f"{sig.name.lower()}-{state.replace(' ', '-')}"
        print(f"{sig.name} {state}", flush=True)
        steps[state](session, desktop, exe, name, sig)


if __name__ == "__main__":
    run(test, "termination_signals")
