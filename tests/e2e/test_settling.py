#!/usr/bin/python3
"""A burst of files in a watched local folder: the alert comes at the first,
the report takes in the rest while the folder settles, and only then do the
alert command and the history get the whole alert, once.  A SIGTERM while it
settles still leaves the alert in the history."""

import os
import signal
import time

from desktop import DEADLINE, check, poll
from program import started_watching, run
from test_history import history

INTERVAL = 60  # the interval scan plays no part: the folder's events do it all
PAGES = 8
APART = 0.3


def test(session, desktop, exe):
    app, watched = started_watching(session, desktop, exe, nsecs=INTERVAL)
    received = session.path("received")
    runs = session.path("runs")
    with open(app.settings, "a") as f:
        f.write(f"AlertCommand=cat > '{received}'; echo run >> '{runs}'\n")
    app.press("Return")
    app.wait_unmapped()

    pages = [os.path.join(watched, f"page{i}.pdf") for i in range(1, PAGES + 1)]
    up_before_last = False
    for page in pages:
        with open(page, "w") as f:
            f.write("scanned\n")
        up_before_last = up_before_last or desktop.x.is_viewable(app.window)
        time.sleep(APART)
    check(up_before_last, "the alert did not come while the pages were still coming")
    app.wait_report([f"Added {page}" for page in pages])

    poll(lambda: os.path.exists(runs), "the alert command to run")
    with open(received) as f:
        given = f.read().splitlines()
    check(given == [f"Added {page}" for page in pages],
          f"the alert command was given {given!r}")
    time.sleep(2)
    with open(runs) as f:
        check(f.read() == "run\n", "the alert command ran more than once")
    text, _ = history(app)
    check(f"{PAGES} changes in {watched}/\n" in text, f"--history printed {text!r}")

    # Reactivate, and a second burst ended by SIGTERM while it settles.
    app.press("Return")
    app.wait_unmapped()
    late = os.path.join(watched, "late1.pdf")
    open(late, "w").close()
    app.wait_mapped()
    open(os.path.join(watched, "late2.pdf"), "w").close()
    os.kill(app.proc.pid, signal.SIGTERM)
    status = app.wait_exit(timeout=DEADLINE)
    check(status == 0, f"SIGTERM ended the program with status {status}")
    text, _ = history(app)
    check(f"Added {late}\n" in text, f"the alert cut short is not in the history: {text!r}")
    check(text.count(" in ") == 2, f"--history does not hold two alerts: {text!r}")


if __name__ == "__main__":
    run(test, "settling")
