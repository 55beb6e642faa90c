#!/usr/bin/python3
"""A share unmounted under a watched folder leaves its empty mountpoint
behind: the next scan reports the folder unreachable, no longer mounted, and
not a "Deleted" line for every file that was on the share."""

import os

from desktop import DEADLINE, check, poll
from program import Program, run, slow_mount

INTERVAL = 5


def test(session, desktop, exe):
    backing = session.path("backing")
    os.makedirs(backing)
    for n in range(3):
        open(os.path.join(backing, f"file{n}.txt"), "w").close()
    fs = slow_mount(session, exe, backing)
    share = fs.mount_point + "/"
    app = Program(session, desktop, exe)
    app.write_settings(dirs=[share], nsecs=INTERVAL)
    app.start()
    app.wait_mapped()
    app.press("Return")  # "Activate"
    app.wait_unmapped()
    poll(app.docked, "the tray icon to dock")

    fs.close()  # unmounted, as autofs expiring it or umount would
    check(not fs.mounted() and os.listdir(fs.mount_point) == [],
          "the mountpoint is not left empty")
    app.wait_mapped(timeout=INTERVAL + DEADLINE)
    app.wait_report([f"Unreachable {share} (no longer mounted)"])
    app.press("Escape")
    check(app.wait_exit() == 0, "the program did not end cleanly")


if __name__ == "__main__":
    run(test, "unmounted_share")
