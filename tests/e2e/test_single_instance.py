#!/usr/bin/python3
"""One copy at a time: a second copy leaves at once, silently, with status 0,
whatever the first is doing; a copy that crashed does not block the next."""

import os
import signal

from desktop import check, poll
from program import run, started_watching


def test(session, desktop, exe):
    app, watched = started_watching(session, desktop, exe)

    def second_copy_leaves(when):
        stamp = app.settings_stamp()
        second = app.start(log=f"second copy {when}")
        status = app.wait_exit(second)
        check(status == 0, f"{when}: the second copy ended with status {status}")
        check(app.running(), f"{when}: the first copy ended too")
        check(app.settings_stamp() == stamp, f"{when}: the second copy touched the settings")

    second_copy_leaves("while setting up")
    check(desktop.x.is_viewable(app.window), "the first copy's window went away")

    app.press("Return")
    app.wait_unmapped()
    poll(app.docked, "the tray icon to dock")
    second_copy_leaves("while watching")
    check(not desktop.x.is_viewable(app.window), "the second copy brought the window back")
    check(len(app.docked()) == 1, f"{len(app.docked())} tray icons docked")

    # A crash leaves the lock file behind; the next start must see it is stale.
    crashed = app.proc
    os.kill(crashed.pid, signal.SIGKILL)
    crashed.wait()
    app.start(log="after the crash")
    app.wait_mapped()

    # After an ordinary end (Esc closes the window), the program starts again.
    app.press("Escape")
    status = app.wait_exit()
    check(status == 0, f"Esc ended the program with status {status}")
    app.start(log="after Esc")
    app.wait_mapped()


if __name__ == "__main__":
    run(test, "single_instance")
