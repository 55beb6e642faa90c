#!/usr/bin/python3
"""Without a notification area, activation minimises the window (it keeps its
taskbar entry, which leads to the installed desktop entry) instead of hiding
it, and the alert brings it back."""

import configparser
import os

from desktop import DEADLINE, HERE, check, poll
from program import ACTIVATE_CENTRE, run, started_watching

INTERVAL = 5


def watching_minimised(app, desktop):
    poll(lambda: desktop.x.wm_state(app.window) == "Iconic", "the window to be minimised")
    state = desktop.x.net_wm_state(app.window)
    check("_NET_WM_STATE_HIDDEN" in state, f"minimised window's state is {sorted(state)}")
    check("_NET_WM_STATE_SKIP_TASKBAR" not in state,
          "the minimised window has no taskbar entry, so nothing can reach it")
    check(app.window in desktop.x.stacking(), "the minimised window is no longer managed")


def taskbar_finds_desktop_entry(app, desktop):
    """On X11 a taskbar finds the desktop entry, for the icon and the name, by
    the window's class, which the entry names as StartupWMClass (Qt 6.4 gives
    the desktop file name to Wayland only)."""
    path = os.path.join(HERE, "../../packaging/example.brenlow.Vestrel.desktop")
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    wm_class = entry["Desktop Entry"]["StartupWMClass"]
    classes = desktop.x.prop(app.window, "WM_CLASS")
    check(classes.endswith(f', "{wm_class}"'), f"{classes!r} is not the entry's {wm_class!r}")


def alert_shows(app, desktop, report):
    """Waits until the report reads report, then checks the alerted window."""
    app.wait_report(report, timeout=INTERVAL + DEADLINE)
    check(desktop.x.is_viewable(app.window), "the alerted window is not shown")
    check(desktop.x.wm_state(app.window) == "Normal", "the alerted window is not restored")
    state = desktop.x.net_wm_state(app.window)
    check("_NET_WM_STATE_ABOVE" in state, f"the alerted window is not stay-on-top: {sorted(state)}")
    check(app.normal_stack()[-1] == app.window, "the alerted window is not in front")


def test(session, desktop, exe):
    app, watched = started_watching(session, desktop, exe, nsecs=INTERVAL)

    app.press("Return")
    watching_minimised(app, desktop)
    taskbar_finds_desktop_entry(app, desktop)
    added = os.path.join(watched, "new.txt")
    open(added, "w").close()
    app.wait_mapped(timeout=INTERVAL + DEADLINE)
    alert_shows(app, desktop, ["Added " + added])

    # Restored by hand while watching, the window stays as it is and the
    # watch goes on.
    app.click(ACTIVATE_CENTRE)  # "Reactivate"
    watching_minimised(app, desktop)
    desktop.x.activate(app.window)
    app.wait_mapped()
    os.remove(added)
    alert_shows(app, desktop, ["Deleted " + added])


if __name__ == "__main__":
    run(test, "no_tray", desktop_options={"tray": False})
