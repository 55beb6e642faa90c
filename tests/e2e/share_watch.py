"""The program watching a local folder and a folder on the slow share, for
the tests of a share that fails or stops answering."""

import os
import time

from desktop import DEADLINE, check, poll
from program import Program

INTERVAL = 5
# Two seconds from "Exit" to the program's end, whatever the share does.
EXIT_WITHIN = 2.0


def watch(session, desktop, exe, fs, name):
    """A copy of the program watching a local folder and a folder on the
    share, both named after the run and both holding a few files; answers the
    program and the two folders' slot texts once it watches from the tray."""
    local = session.path(f"{name}-local")
    share_backing = os.path.join(session.path("backing"), name)
    for folder in (local, share_backing):
        os.makedirs(folder)
        for n in range(3):
            open(os.path.join(folder, f"file{n}.txt"), "w").close()
    share = os.path.join(fs.mount_point, name)
    app = Program(session, desktop, exe, name=name)
    app.write_settings(dirs=[local + "/", share + "/"], nsecs=INTERVAL)
    app.start(log=name)
    app.wait_mapped()
    app.press("Return")  # "Activate"
    app.wait_unmapped()
    poll(app.docked, "the tray icon to dock")
    return app, local + "/", share + "/"


def hold_at_next_tick(fs, name):
    """Makes the share's folder hang; answers the time a tick's scan was
    seen stuck in it."""
    fs.command(f"hold /{name}")
    poll(lambda: fs.stats()["held"] >= 1, "a tick's scan to hang on the share",
         timeout=INTERVAL + DEADLINE)
    return time.monotonic()


def exit_from_tray_timed(app, desktop, when):
    """Opens the tray icon's menu and chooses "Exit"; checks the program is
    reaped with status 0 within EXIT_WITHIN of the choice."""
    app.open_tray_menu()
    desktop.x.key("Up")  # from nothing chosen, Up lands on the last item, "Exit"
    chosen = time.monotonic()
    desktop.x.key("Return")
    status = app.wait_exit(timeout=EXIT_WITHIN + 10)
    took = time.monotonic() - chosen
    print(f"{when}: ended {took:.2f} s after Exit was chosen")
    check(status == 0, f"{when}: Exit ended the program with status {status}")
    check(took <= EXIT_WITHIN, f"{when}: the program took {took:.2f} s to end after Exit")
