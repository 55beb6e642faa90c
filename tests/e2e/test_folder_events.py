#!/usr/bin/python3
"""Changes the kernel tells of: with the longest interval, a file added to a
local folder raises the alert within seconds, and a file renamed there is told
as one Renamed line. On the slow FUSE mount, where
the kernel cannot tell of a file added behind the mount's back, the scan at
the interval still finds it."""

import os
import subprocess
import time

from desktop import DEADLINE, check, poll
from program import Program, run, slow_mount

# From the write of a new file in a local folder to the alert on screen.
LOCAL_ALERT_WITHIN = 3.0
SHARE_INTERVAL = 5


def watching(session, desktop, exe, name, folder, interval):
    """A copy of the program watching folder (with a few files in it) from the
    tray."""
    for n in range(3):
        open(os.path.join(folder, f"file{n}.txt"), "w").close()
    app = Program(session, desktop, exe, name=name)
    app.write_settings(dirs=[folder + "/"], nsecs=interval)
    app.start(log=name)
    app.wait_mapped()
    app.press("Return")  # "Activate"
    app.wait_unmapped()
    poll(app.docked, "the tray icon to dock")
    return app


def exits(app, when):
    app.exit_from_tray()
    check(app.wait_exit() == 0, f"Exit after the alert {when} failed")


def local_folder(session, desktop, exe):
    folder = session.path("watched")
    os.makedirs(folder)
    app = watching(session, desktop, exe, "local", folder, interval=600)
    added = os.path.join(folder, "added.txt")
    written = time.monotonic()
    with open(added, "w") as f:
        f.write("new")
    app.wait_mapped(timeout=LOCAL_ALERT_WITHIN)
    print(f"local folder: the alert came {time.monotonic() - written:.2f} s after the write")
    app.wait_report([f"Added {added}"])
    exits(app, "on the local folder")


def renamed_in_a_local_folder(session, desktop, exe):
    folder = session.path("drafts")
    os.makedirs(folder)
    with open(os.path.join(folder, "draft.txt"), "w") as f:
        f.write("draft")
    app = watching(session, desktop, exe, "renamed", folder, interval=600)
    subprocess.run(["mv", "draft.txt", "final.txt"], cwd=folder, check=True)
    app.wait_mapped(timeout=LOCAL_ALERT_WITHIN)
    app.wait_report([f"Renamed {folder}/draft.txt to {folder}/final.txt"])
    exits(app, "on the rename")


def behind_the_mount(session, desktop, exe):
    backing = session.path("backing")
    os.makedirs(os.path.join(backing, "shared"))
    fs = slow_mount(session, exe, backing)
    folder = os.path.join(fs.mount_point, "shared")
    app = watching(session, desktop, exe, "share", folder, interval=SHARE_INTERVAL)
    poll(lambda: "network or FUSE" in session.log_tail("share"),
         "the line saying the mount gets no watch")

    written = time.monotonic()
    with open(os.path.join(backing, "shared", "added.txt"), "w") as f:
        f.write("new")
    app.wait_mapped(timeout=SHARE_INTERVAL + DEADLINE)
    print(f"behind the mount: the alert came {time.monotonic() - written:.2f} s after the write")
    app.wait_report([f"Added {folder}/added.txt"])
    exits(app, "on the mount")


def test(session, desktop, exe):
    local_folder(session, desktop, exe)
    renamed_in_a_local_folder(session, desktop, exe)
    behind_the_mount(session, desktop, exe)


if __name__ == "__main__":
    run(test, "folder_events")
