#!/usr/bin/python3
"""A watched folder on a share that fails or stops answering, beside a local
one: a failure is reported as the share being unreachable, not as everything
in it deleted; while the share hangs, the tray menu still opens, a change in
the local folder still raises the alert, and "Exit" ends the program at once."""

import os
import time

from desktop import DEADLINE, check
from program import run, slow_mount
from share_watch import INTERVAL, exit_from_tray_timed, hold_at_next_tick, watch

# The alert comes within one interval and a few seconds of the change.
ALERT_WITHIN = INTERVAL + 5


def outage(session, desktop, exe, fs):
    """The share fails: one line says it cannot be reached, and why."""
    app, _, share = watch(session, desktop, exe, fs, "failing")
    fs.command("fail /failing EIO")
    app.wait_mapped(timeout=INTERVAL + DEADLINE)
    app.wait_report([f"Unreachable {share} (Input/output error)"])
    fs.command("clear /failing")
    app.exit_from_tray()
    check(app.wait_exit() == 0, "Exit after the outage's alert failed")


def hang_while_watching(session, desktop, exe, fs):
    """The share hangs under a tick's scan: the tray menu opens, and "Exit"
    ends the program though one of its threads is stuck in the share."""
    app, _, _ = watch(session, desktop, exe, fs, "hanging")
    hold_at_next_tick(fs, "hanging")
    exit_from_tray_timed(app, desktop, "hanging, watching")
    stats = fs.stats()
    check(stats["held"] == 0 and stats["interrupted"] >= 1,
          f"the program's stuck scan was not let go at its end: {stats}")


def hang_and_local_change(session, desktop, exe, fs):
    """While the share hangs, a file added to the local folder raises the
    alert with that one line, well before the share counts as silent."""
    app, local, _ = watch(session, desktop, exe, fs, "stuck")
    hold_at_next_tick(fs, "stuck")
    added = local + "added.txt"
    open(added, "w").close()
    changed = time.monotonic()
    app.wait_mapped(timeout=ALERT_WITHIN)
    print(f"hanging share: the local change was alerted after {time.monotonic() - changed:.1f} s")
    app.wait_report([f"Added {added}"])
    check(fs.stats()["held"] >= 1, "the share's scan stopped hanging")
    exit_from_tray_timed(app, desktop, "hanging, alerted")


def test(session, desktop, exe):
    os.makedirs(session.path("backing"))
    fs = slow_mount(session, exe, session.path("backing"))
    for scenario in (outage, hang_while_watching, hang_and_local_change):
        scenario(session, desktop, exe, fs)


if __name__ == "__main__":
    run(test, "slow_mount")
