#!/usr/bin/python3
"""A file whose name holds a line break and a made-up report line: the alert
command gets exactly one line for it, escaped, and the exact name in the
records file that VESTREL_RECORDS names; `--history` prints it on one line."""

import json
import os
import subprocess

from desktop import DEADLINE, check, poll
from program import started_watching, run

INTERVAL = 5


def test(session, desktop, exe):
    app, watched = started_watching(session, desktop, exe, nsecs=INTERVAL)
    received = session.path("received")
    with open(app.settings, "a") as f:
        f.write(f"AlertCommand=cp \"$VESTREL_RECORDS\" '{received}.jsonl'; "
                f"cat > '{received}'; echo done > '{received}.done'\n")

    app.press("Return")
    app.wait_unmapped()
    # No "/" in a name: the made-up line names a file of the same folder.
    forged = os.path.join(watched, "x\nDeleted payroll.db")
    with open(forged, "w") as f:
        f.write("new\n")
    app.wait_mapped(timeout=INTERVAL + DEADLINE)

    poll(lambda: os.path.exists(received + ".done"), "the alert command to run")
    with open(received, "rb") as f:
        got = f.read()
    check(got == f"Added {watched}/x\\nDeleted payroll.db\n".encode(),
          f"the alert command got {got!r}")
    with open(received + ".jsonl") as f:
        records = [json.loads(line) for line in f]
    check([(r["kind"], r["path"], r["slot"], r["after"]["size"]) for r in records]
          == [("Added", forged, 1, 4)], f"VESTREL_RECORDS held {records!r}")

    done = subprocess.run([app.exe, "--history"], env=dict(app.desktop.env), cwd=app.folder,
                          capture_output=True, timeout=DEADLINE, stdin=subprocess.DEVNULL)
    text = done.stdout.decode()
    check(text.count("\n") == 2 and "\n  Added " + watched + "/x\\nDeleted payroll.db\n"
          in text, f"--history printed {text!r}")

    app.exit_from_tray()
    check(app.wait_exit() == 0, "Exit from the tray menu failed")


if __name__ == "__main__":
    run(test, "forged_name")
