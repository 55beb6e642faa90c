#!/usr/bin/python3
"""One copy at a time: a second copy leaves at once, silently, with status 0,
whatever the first is doing; a copy that crashed does not block the next.
While the first is not watching, the second brings its window back in front;
while it watches, nothing shows.  Minimised before there is a tray icon, the
window keeps a taskbar entry until it is restored."""

import os
import signal
import time

from desktop import DEADLINE, check, poll
from program import run, started_watching

INTERVAL = 5
SKIP_TASKBAR = "_NET_WM_STATE_SKIP_TASKBAR"


def other_program_in_front(session, desktop):
    """Starts another program's window and gives it the focus; answers it."""
    session.spawn("xmessage", ["xmessage", "-center", "another program"], env=desktop.env)
    other = poll(lambda: desktop.x.search("--onlyvisible", "--class", "^Xmessage$"),
                 "the other program's window")[0]
    desktop.x.activate(other)
    return other


def check_in_front(app, desktop, when):
    def shown_in_front():
        window = app.window
        return (desktop.x.is_viewable(window) and desktop.x.wm_state(window) == "Normal"
                and app.normal_stack()[-1] == window)

    poll(shown_in_front, f"{when}: the first copy's window to be shown in front")
    poll(lambda: SKIP_TASKBAR in desktop.x.net_wm_state(app.window),
         f"{when}: the window to leave the taskbar")
    app.check_no_taskbar_entry(when)


def holds(probe, message, grace=3.0):
    """probe() stays true for a while: what the program does in answer comes
    a moment after what asks for it."""
    end = time.monotonic() + grace
    while time.monotonic() < end:
        check(probe(), message)
        time.sleep(0.2)


def minimised_has_taskbar_entry(app, desktop):
    """Minimised before activation, the window is on the taskbar; restored by
    hand (as from the taskbar), it leaves it again."""
    x = desktop.x
    x.minimise(app.window)
    poll(lambda: SKIP_TASKBAR not in x.net_wm_state(app.window),
         "the minimised window to get a taskbar entry")
    check(app.window in x.client_list(), "the minimised window is not in _NET_CLIENT_LIST")
    x.activate(app.window)
    poll(lambda: SKIP_TASKBAR in x.net_wm_state(app.window),
         "the restored window to leave the taskbar")


def test(session, desktop, exe):
    app, watched = started_watching(session, desktop, exe, nsecs=INTERVAL)
    x = desktop.x

    def second_copy_leaves(when):
        stamp = app.settings_stamp()
        second = app.start(log=f"second copy {when}")
        status = app.wait_exit(second)
        check(status == 0, f"{when}: the second copy ended with status {status}")
        check(app.running(), f"{when}: the first copy ended too")
        check(app.settings_stamp() == stamp, f"{when}: the second copy touched the settings")

    minimised_has_taskbar_entry(app, desktop)

    # Setting up, behind another window, then minimised: each time a second
    # copy brings the window back in front.
    other = other_program_in_front(session, desktop)
    check(app.normal_stack()[-1] == other, "the other program's window is not in front")
    second_copy_leaves("while setting up")
    check_in_front(app, desktop, "while setting up")
    x.minimise(app.window)
    second_copy_leaves("while setting up, minimised")
    check_in_front(app, desktop, "while setting up, minimised")

    app.press("Return")
    app.wait_unmapped()
    poll(app.docked, "the tray icon to dock")
    second_copy_leaves("while watching")
    holds(lambda: not x.is_viewable(app.window), "while watching, the second copy showed the window")
    check(len(app.docked()) == 1, f"{len(app.docked())} tray icons docked")

    # Alerted, then minimised: with the tray icon shown it stays off the
    # taskbar, and a second copy brings it back.
    open(os.path.join(watched, "new.txt"), "w").close()
    app.wait_mapped(timeout=INTERVAL + DEADLINE)
    x.minimise(app.window)
    holds(lambda: SKIP_TASKBAR in x.net_wm_state(app.window),
          "minimised with the tray icon shown, the window got a taskbar entry")
    x.activate(other)
    second_copy_leaves("alerted, minimised")
    check_in_front(app, desktop, "alerted, minimised")

    # A crash leaves the lock file behind; the next start must see it is stale.
    crashed = app.proc
    os.kill(crashed.pid, signal.SIGKILL)
    crashed.wait()
    app.start(log="after the crash")
    app.wait_mapped()
    # Its socket too: the new copy answers on it.
    x.activate(other)
    second_copy_leaves("after the crash")
    check_in_front(app, desktop, "after the crash")

    # After an ordinary end (Esc closes the window), the program starts again.
    app.press("Escape")
    status = app.wait_exit()
    check(status == 0, f"Esc ended the program with status {status}")
    app.start(log="after Esc")
    app.wait_mapped()


if __name__ == "__main__":
    run(test, "single_instance")
