"""Checks tests/e2e/slowfs.py: a mount that mirrors, fails and holds on
command, and that close() ends a held stat and leaves no mount behind.
Exits 77 (skipped) where nothing can be mounted."""

import errno
import os
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from slowfs import CommandFailed, SlowFs, Unavailable, mount_device  # noqa: E402

PATIENCE = 60.0  # a loaded two-core machine: generous waits, nothing timed


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def eventually(probe, what):
    end = time.monotonic() + PATIENCE
    while not probe():
        check(time.monotonic() < end, f"timed out waiting for {what}")
        time.sleep(0.02)


def stat_errno(path):
    try:
        os.stat(path)
        return 0
    except OSError as e:
        return e.errno


class BackgroundStat(threading.Thread):
    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.result = None
        self.start()

    def run(self):
        self.result = stat_errno(self.path)


def run(root):
    backing, mnt = os.path.join(root, "backing"), os.path.join(root, "mnt")
    os.makedirs(os.path.join(backing, "dir"))
    os.makedirs(os.path.join(backing, "held"))
    for name, text in (("a.txt", "alpha"), ("dir/f", "f"), ("held/f", "h")):
        with open(os.path.join(backing, name), "w") as f:
            f.write(text)
    try:
        fs = SlowFs(backing, mnt, rules=["delay / 500"])
    except Unavailable as e:
        print(f"SKIP slowfs_py: {e}")
        return 77
    with fs:
        with open(os.path.join(mnt, "a.txt")) as f:
            check(f.read() == "alpha", "the mount mirrors the backing directory")
        check(fs.stats()["delayed"] > 0, "the delay rule from the command line applies")
        try:
            fs.command("fail /dir EWHATEVER")
            check(False, "an unknown errno is refused")
        except CommandFailed:
            pass
        for name, code in (("EIO", errno.EIO), ("ESTALE", errno.ESTALE)):
            fs.command(f"fail /dir {name}")
            check(stat_errno(os.path.join(mnt, "dir", "f")) == code, f"fail gives {name}")
        fs.command("clear /dir")
        check(stat_errno(os.path.join(mnt, "dir", "f")) == 0, "clear lifts the failure")

        fs.command("hold /held")
        held = BackgroundStat(os.path.join(mnt, "held", "f"))
        eventually(lambda: fs.stats()["held"] == 1, "the stat to be held")
        check(held.is_alive(), "a held stat waits")
        fs.command("release /held")
        held.join(PATIENCE)
        check(held.result == 0, f"a released stat succeeds, got {held.result}")

        # Left held: close() must let it go.
        fs.command("hold /held")
        held = BackgroundStat(os.path.join(mnt, "held", "f"))
        eventually(lambda: fs.stats()["held"] == 1, "the stat to be held again")
    held.join(PATIENCE)
    check(not held.is_alive(), "close() ends a held stat")
    check(not mount_device(os.path.realpath(mnt)), "no mount is left behind")
    print("ok")
    return 0


def main():
    root = tempfile.mkdtemp(prefix="vestrel-slowfs-py-")
    try:
        return run(root)
    finally:
        if not mount_device(os.path.realpath(os.path.join(root, "mnt"))):
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
