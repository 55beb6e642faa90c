#!/usr/bin/python3
"""Without a notification server the alert is what it always was and nothing
waits for one: with no session bus, with a bus on which nobody serves
notifications, and with a bus that stops answering while the program
watches."""

import os

from desktop import DEADLINE, check, poll
from notifications import NotifyMonitor, SessionBus
from program import Program, run

INTERVAL = 5
CASES = (("no session bus", None),
         ("a session bus without a notification server", "idle"),
         ("a session bus that stops answering", "stopped"))


def watch_and_alert(session, desktop, exe, case, label):
    watched = session.path(f"watched-{case}")
    os.makedirs(watched)
    app = Program(session, desktop, exe, name=f"app-{case}")
    app.write_settings(dirs=[watched + "/"], nsecs=INTERVAL)
    app.start()
    app.wait_mapped()
    app.press("Return")
    app.wait_unmapped()
    poll(app.docked, f"{label}: the tray icon to dock")
    return app, watched


def check_alert(app, desktop, added, label):
    app.wait_mapped(timeout=INTERVAL + DEADLINE)
    state = desktop.x.net_wm_state(app.window)
    check("_NET_WM_STATE_ABOVE" in state, f"{label}: the alerted window is not stay-on-top")
    check(app.normal_stack()[-1] == app.window, f"{label}: the alerted window is not in front")
    # The report is read through the clipboard, which the window serves
    # itself: it answers while the bus does not.
    app.wait_report(["Added " + added])


def test(session, desktop, exe):
    for case, (label, bus_kind) in enumerate(CASES):
        bus = monitor = None
        if bus_kind:
            bus = SessionBus(session, desktop, name=f"bus-{case}")
            monitor = NotifyMonitor(session, bus)
        else:
            desktop.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + session.path("no-bus")
        app, watched = watch_and_alert(session, desktop, exe, case, label)
        if bus_kind == "stopped":
            bus.stop_answering()
        added = os.path.join(watched, "new.txt")
        open(added, "w").close()
        check_alert(app, desktop, added, label)

        app.exit_from_tray()
        check(app.wait_exit() == 0, f"{label}: Exit from the tray menu failed")
        if bus:
            bus.resume()
            poll(lambda: monitor.calls("GetCapabilities"),
                 f"{label}: the program to look for a notification server")
            check(not monitor.calls("Notify"), f"{label}: a notification was sent to nobody")


if __name__ == "__main__":
    run(test, "notifications_absent")
