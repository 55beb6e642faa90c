#!/usr/bin/python3
"""An alert while watching: its record in the history file (after a record cut
short by an earlier crash), `--history` as text and as JSON from a second copy
while the first one watches, the alert command with the report on its input,
and the History window from the tray menu."""

import json
import os
import subprocess

from desktop import DEADLINE, check, poll
from program import started_watching, run

INTERVAL = 5


def history(app, *options):
    """Runs another copy with the options beside the watching one; answers
    its standard output and error."""
    done = subprocess.run([app.exe, "--history", *options], env=dict(app.desktop.env),
                          cwd=app.folder, capture_output=True, text=True, timeout=DEADLINE,
                          stdin=subprocess.DEVNULL)
    check(done.returncode == 0, f"--history {options} ended with status {done.returncode}: "
                                f"{done.stderr!r}")
    return done.stdout, done.stderr


def test(session, desktop, exe):
    app, watched = started_watching(session, desktop, exe, nsecs=INTERVAL)
    received = session.path("received")
    with open(app.settings, "a") as f:
        f.write(f"AlertCommand=cat > '{received}'; echo \"$VESTREL_CHANGES\" > '{received}.count'\n")
    record_file = os.path.join(desktop.env["HOME"], ".local/state/vestrel/history.jsonl")
    os.makedirs(os.path.dirname(record_file))
    with open(record_file, "w") as f:
        f.write('{"time":"2026-01-02T03:04:05+00:00","folders":[],"lines":["Added /cut')

    app.press("Return")
    app.wait_unmapped()
    added = os.path.join(watched, "a, \"b\".txt")
    with open(added, "w") as f:
        f.write("new\n")
    app.wait_mapped(timeout=INTERVAL + DEADLINE)

    # The record is written once the folder has settled.
    poll(lambda: len(open(record_file).read().splitlines()) == 2, "the history record")
    with open(record_file) as f:
        lines = f.read().splitlines()
    check(len(lines) == 2 and lines[0].endswith("/cut"),
          f"the new record did not start on a line of its own: {lines!r}")
    records = [json.loads(lines[1])]
    changes = records[0]["records"]
    check([(c["kind"], c["slot"], c["path"]) for c in changes] == [("Added", 1, added)]
          and changes[0]["after"]["size"] == 4 and changes[0]["after"]["type"] == "file"
          and changes[0]["after"]["inode"] == os.stat(added).st_ino
          and changes[0]["after"]["device"] == os.stat(watched).st_dev,
          f"the record holds {changes!r}")
    check(records[0]["folders"] == [watched + "/"], f"the record names {records[0]['folders']!r}")

    text, note = history(app)
    check(f"1 change in {watched}/\n  Added {added}\n" in text, f"--history printed {text!r}")
    check(text.startswith(records[0]["time"]), f"--history does not start with the time: {text!r}")
    check("1 line could not be read" in note, f"--history said nothing of the damage: {note!r}")
    out, _ = history(app, "--json")
    check([json.loads(line) for line in out.splitlines()] == records,
          f"--history --json printed {out!r}")

    poll(lambda: os.path.exists(received + ".count"), "the alert command to run")
    with open(received) as f:
        check(f.read() == f"Added {added}\n", "the alert command did not get the report")
    with open(received + ".count") as f:
        check(f.read() == "1\n", "the alert command did not get VESTREL_CHANGES=1")

    # "History" in the tray menu: the item above "Exit".
    app.open_tray_menu()
    desktop.x.key("Up", "Up", "Return")
    poll(lambda: desktop.x.search("--onlyvisible", "--name", "^Vestrel - History$"),
         "the History window")

    check(app.running(), "the program ended")
    app.exit_from_tray()
    check(app.wait_exit() == 0, "Exit from the tray menu failed")


if __name__ == "__main__":
    run(test, "history")
