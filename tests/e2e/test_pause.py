#!/usr/bin/python3
""""Pause for 1 hour" from the tray menu: a change made while paused raises no
alert; "Resume now" reports it at the next scan, against the activation's
snapshot."""

import os
import time

from desktop import DEADLINE, check
from program import started_watching, run

INTERVAL = 5


def choose_first_tray_item(app, desktop):
    """The pause item, "Pause for 1 hour" or "Resume now", opens the menu."""
    app.open_tray_menu()
    desktop.x.key("Down", "Return")


def test(session, desktop, exe):
    app, watched = started_watching(session, desktop, exe, nsecs=INTERVAL)
    app.press("Return")
    app.wait_unmapped()

    choose_first_tray_item(app, desktop)  # Pause for 1 hour
    added = os.path.join(watched, "made while paused.txt")
    with open(added, "w") as f:
        f.write("new\n")
    # Three intervals and more without an alert.
    end = time.monotonic() + 3 * INTERVAL + 2
    while time.monotonic() < end:
        check(not desktop.x.is_viewable(app.window), "an alert came while paused")
        time.sleep(0.5)

    choose_first_tray_item(app, desktop)  # Resume now
    app.wait_mapped(timeout=INTERVAL + DEADLINE)
    app.wait_report(["Added " + added])

    app.exit_from_tray()
    check(app.wait_exit() == 0, "Exit from the tray menu failed")


if __name__ == "__main__":
    run(test, "pause")
