#!/usr/bin/python3
"""Names to ignore: with an Ignore list of a few patterns, new files whose
names match one of them, in other letter cases too, raise nothing for two
intervals; then a file that matches none alerts, its line alone in the
report."""

import os
import time

from desktop import DEADLINE, check
from program import run, started_watching

INTERVAL = 5
IGNORE = "~$*; *.tmp ;*.part; .~lock.*#"
IGNORED = ["~$Report.docx", "DATA.TMP", "movie.Part", ".~LOCK.report.odt#", "x.tmp"]


def test(session, desktop, exe):
    app, watched = started_watching(session, desktop, exe, nsecs=INTERVAL, ignore=IGNORE)
    app.press("Return")  # "Activate"
    app.wait_unmapped()
    for name in IGNORED:
        with open(os.path.join(watched, name), "w") as f:
            f.write("temporary")
    end = time.monotonic() + 2 * INTERVAL + 2
    while time.monotonic() < end:
        check(not desktop.x.is_viewable(app.window),
              "a name on the Ignore list raised the alert")
        time.sleep(0.25)

    added = os.path.join(watched, "report.docx")
    open(added, "w").close()
    app.wait_mapped(timeout=INTERVAL + DEADLINE)
    app.wait_report([f"Added {added}"])
    app.press("Escape")
    check(app.wait_exit() == 0, "the program did not end cleanly")
    with open(app.settings) as f:
        check(f"\nIgnore={IGNORE}\n" in f.read(), "the Ignore list was not saved as it was")


if __name__ == "__main__":
    run(test, "ignore_names")
