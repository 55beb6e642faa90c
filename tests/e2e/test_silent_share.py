#!/usr/bin/python3
"""A share that stays silent: once its scan has made no headway for 30 s, the
alert names it unreachable with no answer; no tick nor a new activation
starts a second scan of it while the first is out, the new activation is not
held up by it, and the local folder is watched on."""

import os
import time

from desktop import DEADLINE, check
from program import ACTIVATE_CENTRE, run, slow_mount
from share_watch import INTERVAL, exit_from_tray_timed, hold_at_next_tick, watch

SILENCE = 30  # seconds without headway that make a share unreachable


def one_scan_out(fs, when):
    """The one scan stuck in the share is still there, and no other came."""
    stats = fs.stats()
    check(stats["held"] == 1 and stats["held_total"] == 1,
          f"{when}: {stats['held_total']} requests were held, {stats['held']} still are; "
          "one scan of the share should be out")


def test(session, desktop, exe):
    os.makedirs(session.path("backing"))
    fs = slow_mount(session, exe, session.path("backing"))
    app, local, share = watch(session, desktop, exe, fs, "silent")
    hung = hold_at_next_tick(fs, "silent")
    app.wait_mapped(timeout=SILENCE + INTERVAL + DEADLINE / 2)
    print(f"silent share: reported {time.monotonic() - hung:.1f} s after its scan hung")
    app.wait_report([f"Unreachable {share} (no answer for {SILENCE} s)"])
    one_scan_out(fs, "after the ticks")

    # The stuck scan is still out: "Reactivate" does not wait for it again.
    app.click(ACTIVATE_CENTRE)
    app.wait_unmapped()
    added = local + "added.txt"
    open(added, "w").close()
    app.wait_mapped(timeout=INTERVAL + DEADLINE)
    app.wait_report([f"Added {added}"])
    one_scan_out(fs, "after the new activation")
    exit_from_tray_timed(app, desktop, "silent share, alerted")


if __name__ == "__main__":
    run(test, "silent_share")
